// The vocabulary of the window system: the message record, message numbers,
// window styles, hit-test codes, system commands and virtual-key codes. The
// numbers are those the library's window procedure was written against, so
// its tables read the same here.
#pragma once

#include <cstdint>

// Gives window procedures and the code that calls them one set of plain integers to talk in. A
// message number says how to read its two parameters, which often carry two 16-bit halves that the
// helpers below pack and split. PlatWindow stays incomplete here, and wndtable.cpp builds its
// pointers from a slot and a generation, so they are handles to look up and not addresses to read.
// There is no state, only constants and pure functions. Values repeat between groups: 1 is
// WM_CREATE, HTCLIENT and SIZE_MINIMIZED, so a number means something only within its own group.
struct PlatWindow;
struct PlatMenu;

// One message: the window it is for, its number and its two parameters.
struct PlatMsg {
    // The defaults describe a WM_NULL message for no window.
    PlatWindow* window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // 32 bits of milliseconds wrap after about 49.7 days, so measure an interval by unsigned
    // subtraction, which stays right across one wrap, rather than by comparing two times.
    uint32_t time = 0;  // millisecond clock when the message was made
};

// A window procedure answers every message of its windows.
using PlatWndProc = intptr_t (*)(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Rectangles of the window system are exclusive on the right and bottom.
struct PlatRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Negative when the edges are crossed, so check Empty() before using the result as a size or a
    // count.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // The exclusive edges let neighbours share a border without both claiming it: with left 0 and
    // right 10, x = 9 is inside and x = 10 belongs to the next rectangle. An empty rectangle
    // contains no point.
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    // True for crossed edges as well as for zero size, so a failed intersection needs no separate
    // test.
    bool Empty() const { return right <= left || bottom <= top; }
};

struct PlatPoint {
    int x = 0, y = 0;
};

// Packing of the two halves of a parameter.
inline constexpr uint32_t MakeLong(uint32_t lo, uint32_t hi) { return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16); }
// Unsigned, so it suits identifiers and flags. A packed x of -5 would come out as 65531 here;
// ParamX restores the sign.
inline constexpr uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
// Takes bits 16 to 31 only; whatever a 64-bit parameter holds above them is dropped.
inline constexpr uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
// A point in a parameter: signed 16-bit x in the low, y in the high half.
inline constexpr intptr_t PackPointParam(int x, int y) { return static_cast<intptr_t>(MakeLong(x, y)); }
// The cast through int16_t extends the sign, which matters for points left of or above the origin.
// PackPointParam(-5, 10) gives 0x000AFFFB, and its low half 0xFFFB reads back as -5. Coordinates
// outside -32768 to 32767 do not survive the round trip.
inline constexpr int ParamX(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
// The shift comes before the mask, so the sign is taken from bit 31 of the parameter: 0x000AFFFB
// gives 10.
inline constexpr int ParamY(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// ---- Messages
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_SETTEXT = 0x000C;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
inline constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr uint32_t WM_NCCREATE = 0x0081;
inline constexpr uint32_t WM_NCDESTROY = 0x0082;
// Stands out of numeric order in this list, so look for a value by searching and not by position.
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t WM_NCHITTEST = 0x0084;
inline constexpr uint32_t WM_NCPAINT = 0x0085;
inline constexpr uint32_t WM_NCACTIVATE = 0x0086;
inline constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
// Each button has three numbers in a row: down, up, double click. The right button's follow at +3
// and the middle button's at +6. Adding 0x160 to a non-client mouse message gives its client twin,
// as 0x00A1 + 0x160 = 0x0201.
inline constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
inline constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
inline constexpr uint32_t WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr uint32_t WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr uint32_t WM_NCMBUTTONUP = 0x00A8;
inline constexpr uint32_t WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
// The system key messages lie 4 above the plain ones: 0x0100, 0x0101 and 0x0102 become 0x0104,
// 0x0105 and 0x0106.
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SYSCHAR = 0x0106;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_HSCROLL = 0x0114;
inline constexpr uint32_t WM_VSCROLL = 0x0115;
inline constexpr uint32_t WM_INITMENU = 0x0116;
inline constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
inline constexpr uint32_t WM_MENUSELECT = 0x011F;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
inline constexpr uint32_t WM_EXITMENULOOP = 0x0212;
inline constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
inline constexpr uint32_t WM_PALETTECHANGED = 0x0311;
// The start of the range for a program's own messages; the system messages named above all lie
// below it.
inline constexpr uint32_t WM_USER = 0x0400;

// A range test that relies on the numbers being contiguous from 0x0200 to 0x0209. WM_MOUSEWHEEL,
// at 0x020A, falls just outside, so code that handles the wheel must test for it separately.
inline constexpr bool IsClientMouseMessage(uint32_t m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK; }
// Covers 0x00A0 to 0x00A9, the same ten kinds of event as the client range.
inline constexpr bool IsNonClientMouseMessage(uint32_t m) { return m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK; }

// WM_ACTIVATE states.
inline constexpr uint32_t WA_INACTIVE = 0;
// Both active states are nonzero, so a plain test against WA_INACTIVE tells gaining from losing
// activation.
inline constexpr uint32_t WA_ACTIVE = 1;
inline constexpr uint32_t WA_CLICKACTIVE = 2;

// WM_SIZE kinds.
inline constexpr uint32_t SIZE_RESTORED = 0;
inline constexpr uint32_t SIZE_MINIMIZED = 1;

// Mouse-key bits of the mouse messages' wParam.
inline constexpr uint32_t MK_LBUTTON = 0x01;
// These are bits to be combined and tested with &, unlike the VK_ codes: 0x04 is MK_SHIFT here but
// VK_MBUTTON there.
inline constexpr uint32_t MK_RBUTTON = 0x02;
inline constexpr uint32_t MK_SHIFT = 0x04;
inline constexpr uint32_t MK_CONTROL = 0x08;
inline constexpr uint32_t MK_MBUTTON = 0x10;

// ---- Window styles
inline constexpr uint32_t WS_OVERLAPPED = 0x00000000;
// The top bit of the word, so styles must stay in an unsigned 32-bit type; in a signed int this
// value would be negative.
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr uint32_t WS_SYSVISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME. Testing style & WS_CAPTION for nonzero also accepts a window
// with only a border; compare the masked result with WS_CAPTION to ask for a caption.
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_DLGFRAME = 0x00400000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_HSCROLL = 0x00100000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
// Extended styles belong in a word of their own, apart from the WS_ styles and the class styles:
// 0x00000008 is also the value of CS_DBLCLKS.
inline constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;

// Class styles.
inline constexpr uint32_t CS_DBLCLKS = 0x0008;

// Default position or size at creation.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- Hit-test codes (WM_NCHITTEST)
inline constexpr intptr_t HTERROR = -2;
// Negative codes are why hit-test results are kept in the signed intptr_t, the return type of a
// window procedure.
inline constexpr intptr_t HTTRANSPARENT = -1;
inline constexpr intptr_t HTNOWHERE = 0;
inline constexpr intptr_t HTCLIENT = 1;
inline constexpr intptr_t HTCAPTION = 2;
inline constexpr intptr_t HTSYSMENU = 3;
inline constexpr intptr_t HTMENU = 5;
inline constexpr intptr_t HTHSCROLL = 6;
inline constexpr intptr_t HTVSCROLL = 7;
// The eight sizing borders and corners run without a gap from 10 to 17, so a range test from
// HTLEFT to HTBOTTOMRIGHT finds them all.
inline constexpr intptr_t HTLEFT = 10;
inline constexpr intptr_t HTRIGHT = 11;
inline constexpr intptr_t HTTOP = 12;
inline constexpr intptr_t HTTOPLEFT = 13;
inline constexpr intptr_t HTTOPRIGHT = 14;
inline constexpr intptr_t HTBOTTOM = 15;
inline constexpr intptr_t HTBOTTOMLEFT = 16;
inline constexpr intptr_t HTBOTTOMRIGHT = 17;

// ---- System commands (WM_SYSCOMMAND; the low four bits are the system's)
inline constexpr uint32_t SC_SIZE = 0xF000;
// Mask the parameter with 0xFFF0 before comparing: 0xF012 & 0xFFF0 is 0xF010, which is SC_MOVE,
// while an unmasked comparison would miss it.
inline constexpr uint32_t SC_MOVE = 0xF010;
inline constexpr uint32_t SC_MINIMIZE = 0xF020;
inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_NEXTWINDOW = 0xF040;
inline constexpr uint32_t SC_PREVWINDOW = 0xF050;
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_MOUSEMENU = 0xF090;
inline constexpr uint32_t SC_KEYMENU = 0xF100;
inline constexpr uint32_t SC_RESTORE = 0xF120;
inline constexpr uint32_t SC_TASKLIST = 0xF130;
inline constexpr uint32_t SC_SCREENSAVE = 0xF140;
inline constexpr uint32_t SC_MONITORPOWER = 0xF170;

// ---- Scroll bars
inline constexpr int SB_HORZ = 0;
// Selects the bar, not an action: BarInImage compares its argument with this value and takes any
// other as the horizontal bar.
inline constexpr int SB_VERT = 1;
// The action codes start again from 0, so SB_LINEUP equals SB_HORZ and SB_LINEDOWN equals SB_VERT;
// do not mix the two sets.
inline constexpr uint32_t SB_LINEUP = 0;
inline constexpr uint32_t SB_LINEDOWN = 1;
inline constexpr uint32_t SB_PAGEUP = 2;
inline constexpr uint32_t SB_PAGEDOWN = 3;
inline constexpr uint32_t SB_THUMBPOSITION = 4;
inline constexpr uint32_t SB_THUMBTRACK = 5;
inline constexpr uint32_t SB_TOP = 6;
inline constexpr uint32_t SB_BOTTOM = 7;
inline constexpr uint32_t SB_ENDSCROLL = 8;

// ---- Menu item flags (WM_MENUSELECT's high word and the menu calls)
inline constexpr uint32_t MF_ENABLED = 0x0000;
// MF_ENABLED is 0 and cannot be tested with &; an item is enabled when neither this bit nor
// MF_DISABLED is set.
inline constexpr uint32_t MF_GRAYED = 0x0001;
inline constexpr uint32_t MF_DISABLED = 0x0002;
inline constexpr uint32_t MF_CHECKED = 0x0008;
inline constexpr uint32_t MF_POPUP = 0x0010;
inline constexpr uint32_t MF_HILITE = 0x0080;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;
// The highest flag that still fits a 16-bit half. MF_POPUP | MF_HILITE | MF_MOUSESELECT is 0x8090,
// which HiWord returns whole.
inline constexpr uint32_t MF_MOUSESELECT = 0x8000;

// ---- System metrics
enum PlatMetric : int {
    // The numbering has gaps, from 6 to 13 and from 15 to 36, so these values do not serve as
    // indexes into a dense table.
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_CYMENU = 15,
    SM_CXDOUBLECLK = 36,
    SM_CYDOUBLECLK = 37,
};

// ---- Virtual keys
inline constexpr uint32_t VK_LBUTTON = 0x01;
inline constexpr uint32_t VK_RBUTTON = 0x02;
inline constexpr uint32_t VK_MBUTTON = 0x04;
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_CLEAR = 0x0C;
inline constexpr uint32_t VK_RETURN = 0x0D;
// Stands for either Shift key; VK_LSHIFT and VK_RSHIFT tell the sides apart. VK_CONTROL and
// VK_MENU, the Alt key, work the same way.
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;
inline constexpr uint32_t VK_PAUSE = 0x13;
inline constexpr uint32_t VK_CAPITAL = 0x14;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
// Key codes are not characters: this one, Page Up, has the value of '!', and VK_DELETE that of
// '.'. Keep codes from key messages apart from the text of WM_CHAR.
inline constexpr uint32_t VK_PRIOR = 0x21;
inline constexpr uint32_t VK_NEXT = 0x22;
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_SNAPSHOT = 0x2C;
inline constexpr uint32_t VK_INSERT = 0x2D;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
inline constexpr uint32_t VK_LWIN = 0x5B;
inline constexpr uint32_t VK_RWIN = 0x5C;
inline constexpr uint32_t VK_APPS = 0x5D;
// The keypad digits follow in order, so digit d is VK_NUMPAD0 + d, up to 0x69 just below
// VK_MULTIPLY. Lowercase letters fall in this range: 'a' is 0x61, the code of keypad 1.
inline constexpr uint32_t VK_NUMPAD0 = 0x60;
inline constexpr uint32_t VK_MULTIPLY = 0x6A;
inline constexpr uint32_t VK_ADD = 0x6B;
inline constexpr uint32_t VK_SUBTRACT = 0x6D;
inline constexpr uint32_t VK_DECIMAL = 0x6E;
inline constexpr uint32_t VK_DIVIDE = 0x6F;
inline constexpr uint32_t VK_F1 = 0x70;  // to VK_F24 = 0x87
// Function key n is VK_F1 + n - 1: 0x70 + 3 = 0x73 for F4 and 0x70 + 9 = 0x79 for F10.
inline constexpr uint32_t VK_F4 = 0x73;
inline constexpr uint32_t VK_F10 = 0x79;
inline constexpr uint32_t VK_NUMLOCK = 0x90;
inline constexpr uint32_t VK_SCROLL = 0x91;
// Each side pair is left then right, so the right key's code is the left one's plus 1.
inline constexpr uint32_t VK_LSHIFT = 0xA0;
inline constexpr uint32_t VK_RSHIFT = 0xA1;
inline constexpr uint32_t VK_LCONTROL = 0xA2;
inline constexpr uint32_t VK_RCONTROL = 0xA3;
inline constexpr uint32_t VK_LMENU = 0xA4;
inline constexpr uint32_t VK_RMENU = 0xA5;
// The characters noted beside these codes are those of a US keyboard; other layouts put other
// characters on the same codes.
inline constexpr uint32_t VK_OEM_1 = 0xBA;       // ;:
inline constexpr uint32_t VK_OEM_PLUS = 0xBB;    // =+
inline constexpr uint32_t VK_OEM_COMMA = 0xBC;
inline constexpr uint32_t VK_OEM_MINUS = 0xBD;
inline constexpr uint32_t VK_OEM_PERIOD = 0xBE;
inline constexpr uint32_t VK_OEM_2 = 0xBF;       // /?
inline constexpr uint32_t VK_OEM_3 = 0xC0;       // `~
inline constexpr uint32_t VK_OEM_4 = 0xDB;       // [{
inline constexpr uint32_t VK_OEM_5 = 0xDC;       // \|
inline constexpr uint32_t VK_OEM_6 = 0xDD;       // ]}
inline constexpr uint32_t VK_OEM_7 = 0xDE;       // '"
inline constexpr uint32_t VK_OEM_102 = 0xE2;     // the extra key of 102-key boards
