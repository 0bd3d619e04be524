// Inside the window system: the queue of posted and made messages.
#pragma once

struct PlatWindow;

namespace winimpl {

// Drops every queued message of a window that goes.
void ForgetWindowMessages(const PlatWindow* w);
// Automation's reset: nothing queued, no quit asked for.
void QueueReset();

}  // namespace winimpl
