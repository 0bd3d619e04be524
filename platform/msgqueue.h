// Inside the window system: the queue of posted and made messages.
#pragma once

namespace winimpl {

struct Wnd;

// Drops every queued message of a window that goes.
void ForgetWindowMessages(const Wnd* w);
// Automation's reset: nothing queued, no quit asked for.
void QueueReset();

}  // namespace winimpl
