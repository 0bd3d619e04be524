/*
 * Records the messages that reach windows of the two test classes and feeds those windows input
 * through the automation layer. RecordingProc, the procedure of both classes, writes to one shared
 * log, then offers the message to the test's answer and after that to the default handling. Sdl
 * pumps after its push, while Key and Text leave the pumping to the caller. The log and the answer
 * outlive a test, so WindowTest clears them before and after.
 */
#include "winsys.h"

#include "platform/winmsg.h"

namespace winsys {

namespace {

Answer& TheAnswer()
{
    static Answer a;
    return a;
}

intptr_t RecordingProc(PlatWindow* w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    // Logged before the answer runs, so an answered message is recorded too. Bit 0x8000 of a key
    // state means the key is down.
    Log().push_back(Logged{w, m, wp, lp, (PlatGetKeyState(VK_SHIFT) & 0x8000) != 0,
                           (PlatGetKeyState(VK_CONTROL) & 0x8000) != 0});
    intptr_t r = 0;
    // An empty function counts as false, so after SetAnswer(nullptr) each message gets the default
    // handling.
    if (TheAnswer() && TheAnswer()(w, m, wp, lp, &r))
        return r;
    return PlatDefWindowProc(w, m, wp, lp);
}

}  // namespace

std::vector<Logged>& Log()
{
    static std::vector<Logged> log;
    return log;
}

void SetAnswer(Answer a) { TheAnswer() = std::move(a); }

void RegisterTestClasses()
{
    PlatRegisterClass("WinsysTest", CS_DBLCLKS, RecordingProc, 1);
    PlatRegisterClass("WinsysPlain", 0, RecordingProc, 1);
}

void Pump()
{
    PlatMsg m;
    // Two passes: input pushed to SDL is taken once per pass.
    for (int pass = 0; pass < 2; ++pass) {
        while (PlatPeekMessage(&m)) {
            PlatTranslateMessage(&m);
            PlatDispatchMessage(&m);
        }
    }
}

std::vector<Logged> Only(std::initializer_list<uint32_t> messages)
{
    std::vector<Logged> out;
    for (const Logged& l : Log())
        for (uint32_t m : messages)
            if (l.message == m)
                out.push_back(l);
    return out;
}

std::vector<uint32_t> Codes(const std::vector<Logged>& log)
{
    std::vector<uint32_t> out;
    for (const Logged& l : log)
        out.push_back(l.message);
    return out;
}

void Sdl(PlatWindow* w, AutoSdlKind kind, int x, int y, int clicks, int button, bool screen)
{
    AutoSdlEvent e;
    e.kind = kind;
    e.window = PlatWindowNumber(w);
    e.x = x;
    e.y = y;
    e.clicks = clicks;
    e.button = button;
    e.screen = screen;
    ASSERT_TRUE(AutoSdlPush(e));
    Pump();
}

void Key(PlatWindow* w, AutoSdlKind kind, const char* name)
{
    AutoSdlEvent e;
    e.kind = kind;
    e.window = PlatWindowNumber(w);
    e.key = name;
    ASSERT_TRUE(AutoSdlPush(e)) << name;
}

void Text(PlatWindow* w, const char* utf8)
{
    AutoSdlEvent e;
    e.kind = AutoSdlKind::Text;
    e.window = PlatWindowNumber(w);
    e.text = utf8;
    ASSERT_TRUE(AutoSdlPush(e));
}

void WindowTest::SetUp()
{
    AutoReset();
    RegisterTestClasses();
    Log().clear();
    SetAnswer(nullptr);
}

void WindowTest::TearDown()
{
    // The test body has returned, so an answer that captured its locals must go before the windows
    // are destroyed.
    SetAnswer(nullptr);
    for (PlatWindow* w : made)
        if (PlatIsWindow(w))
            PlatDestroyWindow(w);
    Pump();
    Log().clear();
    AutoReset();
}

PlatWindow* WindowTest::MakeWindow(uint32_t style, int x, int y, int w, int h, const char* cls, PlatMenu* menu)
{
    PlatWindow* win = PlatCreateWindow(0, cls, "test", style, x, y, w, h, nullptr, menu, nullptr);
    EXPECT_NE(win, nullptr);
    if (win)
        made.push_back(win);
    return win;
}

uint32_t WindowTest::ClientPixel(PlatWindow* w, int x, int y)
{
    AutoWindowPicture pic;
    if (!AutoGetWindowPicture(PlatWindowNumber(w), &pic))
        return 0xFFFFFFFF;
    // The bounds are those of the whole picture: with clientX 4, an x of -2 reads column 2,
    // outside the client area, while -5 gives 0xFFFFFFFF, which no 0x00RRGGBB pixel equals.
    int px = pic.clientX + x, py = pic.clientY + y;
    if (px < 0 || py < 0 || px >= pic.width || py >= pic.height)
        return 0xFFFFFFFF;
    return pic.pixels[static_cast<size_t>(py) * pic.width + px];
}

}  // namespace winsys
