// Message boxes: a caption, a text, a set of buttons, and the button the user
// pressed. Shown with SDL where a display exists; without one the box becomes
// a line on stderr and is answered with its default button. Automation may
// answer it instead (platform/automation.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PlatWindow;

// Style word. The low four bits choose the buttons, the next four the icon;
// then the default button and the modality.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONSTOP = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFMASK = 0xF00;
inline constexpr uint32_t MB_APPLMODAL = 0x0000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;

// Answers: the button pressed. 0 means the box could not be shown.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows the box and waits for the answer. The owner (may be null) is the
// window the box belongs to and stays above; a box without one belongs to
// the program's active window. Texts are in the program's code page. A style
// whose button set is unknown shows nothing and answers 0.
int PlatMessageBox(PlatWindow* owner, const char* caption, const char* text, uint32_t style);

// The text as a box on the display shows it, in UTF-8. The box is as wide
// as its longest line, which may hold at most `columns` characters so that
// the box fits the screen: a longer line is wrapped at its last blank that
// fits, else after the last separator of a path ("\\" or "/") that fits,
// else where it is full. The window manager draws the caption in a title
// bar of the box's width beside its own buttons: a short text under a
// longer caption gets blanks on both sides of every line (so the lines keep
// their places to one another), enough for the whole caption to show as
// far as the columns allow.
std::string PlatBoxShownText(const std::string& caption, const std::string& text, size_t columns);
// The characters a line of a box holds on a screen of that width, the same
// for every program: about as many as a line of a book (a longer line is
// hard to read, and a box as wide as a large screen is not read at all),
// fewer where the screen is narrower than such a box.
size_t PlatBoxColumns(int screenWidth);

// The answer a box of this style gives when nobody presses a button: its
// default button, or the first button when the default names none; 0 for an
// unknown button set.
int PlatMessageBoxDefault(uint32_t style);
