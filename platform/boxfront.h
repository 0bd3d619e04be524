// A message box in front of everything until it is answered. The box
// is a window that SDL makes and maps on a connection of its own, so it is
// found on the display by what it shows (its caption, a dialog's type) among
// the windows made after the watch began. Under X the window manager is
// then told to keep it above other windows; a full-screen window, which a
// window manager raises over those too while it is the active one, loses the
// activation to the box again whenever it takes it. Nothing where the
// display is no X display.
#pragma once

#include <memory>
#include <string>

namespace winimpl {

class CBoxInFront {
public:
    // Starts watching for the box with this caption (UTF-8); make it before
    // the box is shown.
    explicit CBoxInFront(const std::string& caption);
    // Stops watching (the box is answered).
    ~CBoxInFront();
    CBoxInFront(const CBoxInFront&) = delete;
    CBoxInFront& operator=(const CBoxInFront&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

}  // namespace winimpl
