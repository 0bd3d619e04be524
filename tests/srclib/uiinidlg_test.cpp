// Dialogs built from templates: the demo template set loaded into a window
// tree compared with its golden text dump, the template cases of styles,
// rectangles and ids, radio groups, pages and Tab, close buttons and border
// controls, and the resources the readers took given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/automation.h"
#include "platform/window.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiinidlg.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitext.h"
#include "srclib/ui/uitreebox.h"
#include "support/filelayer.h"
#include "support/memterm.h"
#include "support/rects.h"
#include "support/runprog.h"
#include "srclib/files/winfile.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;
using testsupport::RectText;

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Class, rectangle, style and id of every window below w, front-most first,
// indented by depth.
void Dump(CWindow* w, int depth, std::ostringstream& out)
{
    char line[160];
    const TRect& r = w->Rect();
    std::snprintf(line, sizeof line, "%*s%s %d,%d,%d,%d style=0x%X id=0x%X\n", depth * 2, "", w->GetClassName(),
                  r.left, r.top, r.right, r.bottom, w->Style(), w->GetId());
    out << line;
    for (CWindow* c = w->FirstChild(); c; c = c->NextSibling())
        Dump(c, depth + 1, out);
}

// The template folder copied to C:\tmpl\, the resource cache in front of the
// default loader, and a desktop.
class IniDialog : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        const std::string from = std::string(TEST_DATA_DIR) + "/tmpl";
        ASSERT_TRUE(std::filesystem::exists(from + "/demo.ini")) << "tests/data/tmpl/make_tmpl.py makes it";
        for (const auto& e : std::filesystem::directory_iterator(from))
            sb.Put("tmpl/" + e.path().filename().string(), Slurp(e.path().string()));
        sb.Put("tmpl/gen.fnt", Slurp(std::string(TEST_DATA_DIR) + "/fonts/gen.fnt"));
        g_pRLCache = &cache;
    }
    void TearDown() override
    {
        delete md;
        md = nullptr;
        cache.Purge(0);
        g_pRLCache = nullptr;
        FileLayerTest::TearDown();
    }
    CUIIniDialog* Load(const char* path, ERR expect = ERR_NOERR)
    {
        auto* d = new CUIIniDialog(md->desktop);
        EXPECT_EQ(d->Load(path), expect);
        return d;
    }

    CDefRL loader;
    CRLCache cache{&loader, 500, 0x100000, CRLCache::DefaultSize};
    MemDesktop* md = new MemDesktop(320, 240);
};

TEST_F(IniDialog, TheDemoTemplatesLoadIntoTheGoldenTree)
{
    CUIIniDialog* d = Load("C:/tmpl/demo.ini");
    std::ostringstream dump;
    Dump(d, 0, dump);
    const std::string golden = Slurp(std::string(TEST_DATA_DIR) + "/tmpl/demo.golden");
    EXPECT_EQ(dump.str(), golden) << "the tree as loaded:\n" << dump.str();

    // The dialog's own section.
    EXPECT_TRUE(d->IsVisible()) << "!HIDDEN shows it";
    EXPECT_EQ(d->Style() & DLG_MODAL, DLG_MODAL);
    EXPECT_EQ(d->GetMinSize().x, 100);
    EXPECT_EQ(d->GetEnterId(), 0x10081u) << "an identifier naming a section";
    EXPECT_EQ(d->GetEscId(), 0x10080u);
    // Parameters: from the Params template's own file.
    auto* box = d->GetChild<CUIControl>(0x1000001);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(RectText(box->Rect()), RectText(Rc(24, 14, 39, 29))) << "RectWH=%Gap%... from shared.ini";
    EXPECT_EQ(box->GetUserData(), 77u);
    EXPECT_EQ(box->GetHAlign()[1], 1);
    auto* cancel = d->GetChild<CUIButton>(0x10080);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->GetTargetId(), 0x10081u);
    EXPECT_EQ(d->GetChild<CUIButton>(0x10081)->GetRow(), 1);
    CUIDialog* inner = nullptr;
    for (CWindow* c = d->FirstChild(); c && !inner; c = c->NextSibling())
        inner = KindCast<CUIDialog>(c);
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->IsVisible()) << "a nested dialog that does not clear HIDDEN is hidden";

    // Texts: expanded values in a buffer of BufSize; none without a font.
    auto* title = d->GetChild<CUIText>(IDD_CAPTION);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->GetBuffer(), nullptr);
    EXPECT_STREQ(title->GetBuffer(), "Demo 100%% sure");
    auto* memo = d->GetChild<CUIText>(0x71);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->GetBuffer(), nullptr);

    d->InitControls();
    EXPECT_EQ(md->desktop->GetModalWindow(), d);
    EXPECT_EQ(md->desktop->GetFocus(), d->FindChild(0x10081));
    auto* tree = d->GetChild<CCommonTreeBox>(0x1000050);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetVScroll(), d->GetChild<CUIScroll>(0x40)) << "bound by id when the controls exist";
    EXPECT_FALSE(d->FindChild(0x2000051)->IsVisible()) << "page 2 is hidden on page 1";
    md->Pump(2);
    // The border control and the frame without a picture.
    TPoint onBorder{100, 165};
    EXPECT_EQ(d->NcHitTest(&onBorder, nullptr), 8);
    TPoint inside{30, 30};
    EXPECT_EQ(d->NcHitTest(&inside, nullptr), 0);
    delete d;
}

TEST_F(IniDialog, TheCaptionTextTitlesTheDialogsOwnWindow)
{
    CUIIniDialog* d = Load("C:/tmpl/demo.ini");
    auto* os = static_cast<testsupport::CMemOSWindow*>(md->terminal.CreateWindow());
    TRect r;
    SetRectWH(&r, 0, 0, 200, 160);
    os->SetPlacement(&r, true);
    os->SetBackBuffer(PF_8);
    ASSERT_EQ(d->AttachOSWindow(os), ERR_NOERR);
    d->InitControls();
    EXPECT_STREQ(os->m_szTitle, "Demo 100%% sure");
    delete d;

    // An editable caption: every change the user makes reaches the title.
    sb.Put("t/cap.ini", "[cap]\nType=Dialog\nStyle=!HIDDEN\nRectWH=0,0,100,40\n[cap Objects]\nName=\n"
                        "[Name]\nType=Edit\nId=0x1007F\nFont=C:\\tmpl\\gen.fnt\nRectWH=0,0,90,12\nText=Ab\n");
    d = Load("C:/t/cap.ini");
    os = static_cast<testsupport::CMemOSWindow*>(md->terminal.CreateWindow());
    os->SetPlacement(&r, true);
    os->SetBackBuffer(PF_8);
    ASSERT_EQ(d->AttachOSWindow(os), ERR_NOERR);
    d->InitControls();
    EXPECT_STREQ(os->m_szTitle, "Ab");
    CWindow* name = d->FindChild(IDD_CAPTION);
    name->GetDesktop()->SetFocus(name);
    name->OnKey(EV_CHAR, 'c', 'c');
    md->Pump(2);
    EXPECT_STREQ(os->m_szTitle, "cAb") << "typed at the caret, at the start";
    delete d;
}

// A dialog moved onto an OS window of its own before its controls are
// initialised (as the tool's palettes are) keeps them where the template
// puts them, relative to the dialog, stretched ones included.
TEST_F(IniDialog, AttachedBeforeInitTheControlsKeepTheirPlaces)
{
    sb.Put("t/pal.ini", "[pal]\nType=Dialog\nStyle=!HIDDEN\nRectWH=20,300,200,100\n[pal Objects]\nWell=\nKnob=\n"
                        "[Well]\nType=Background\nRectWH=4,20,180,70\nHAlign=0,1,0\nVAlign=0,1,0\n"
                        "[Knob]\nType=Background\nRectWH=188,4,8,8\nHAlign=1,0,0\n");
    CUIIniDialog* d = Load("C:/t/pal.ini");
    auto* os = static_cast<testsupport::CMemOSWindow*>(md->terminal.CreateWindow());
    TRect r;
    SetRectWH(&r, 0, 0, 200, 100);
    os->SetPlacement(&r, true);
    os->SetBackBuffer(PF_8);
    ASSERT_EQ(d->AttachOSWindow(os), ERR_NOERR);
    EXPECT_EQ(RectText(d->Rect()), RectText(Rc(0, 0, 199, 99)));
    std::vector<std::string> places;
    for (CWindow* c = d->FirstChild(); c; c = c->NextSibling())
        places.push_back(RectText(c->Rect()));
    EXPECT_EQ(places, (std::vector<std::string>{RectText(Rc(188, 4, 195, 11)), RectText(Rc(4, 20, 183, 89))}));
    delete d;
}

TEST_F(IniDialog, LoadErrors)
{
    struct Case {
        const char* what;
        const char* path;
        const char* text;
        ERR err;
    } cases[] = {
        {"no type", "C:/t/a.ini", "[a]\nRect=0,0,1,1\n", NOTFOUND},
        {"unknown type", "C:/t/b.ini", "[b]\nType=Gizmo\n", NOTFOUND},
        {"no section", "C:/t/c.ini", "[other]\nType=Dialog\n", BADPARAMS},
        {"scroll bar without ImageType", "C:/t/d.ini",
         "[d]\nType=Dialog\n[d Objects]\nS=\nGone=\n[S]\nType=Scroll\nRectWH=0,0,8,20\n", NOTFOUND},
        {"no file", "C:/t/none.ini", nullptr, FILENOTFOUND},
        // The strip stays the button's and goes back with it (a leak shows
        // in the sanitizer's report at exit).
        {"image button with a grid of no columns", "C:/t/e.ini",
         "[e]\nType=Dialog\n[e Objects]\nB=\n[B]\nType=ImageButton\nImage=C:\\tmpl\\strip.bmp,0,0\nXFrames=0\n",
         ERR_NOERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text)
            sb.Put(std::string("t/") + std::filesystem::path(c.path).filename().string(), c.text);
        CUIIniDialog* d = Load(c.path, c.err);
        delete d;
    }
    CUIIniDialog d(md->desktop);
    EXPECT_EQ(d.Load(""), BADPARAMS);
    EXPECT_EQ(d.Load(nullptr), BADPARAMS);
}

TEST_F(IniDialog, RadioGroupsPagesAndTab)
{
    CUIIniDialog* d = Load("C:/tmpl/paged.ini");
    d->InitControls();
    md->Pump();
    CWindow* a1 = d->FindChild(0x1000001);
    CWindow* a2 = d->FindChild(0x1000002);
    CWindow* b1 = d->FindChild(0x2000001);
    CWindow* hidden = d->FindChild(0x2000002);
    CWindow* shared = d->FindChild(0x5);
    EXPECT_EQ(d->GetPage(), 1u);
    EXPECT_TRUE(a1->IsVisible() && a2->IsVisible() && shared->IsVisible());
    EXPECT_FALSE(b1->IsVisible());
    EXPECT_EQ(b1->Style() & CTL_PAGEHIDDEN, CTL_PAGEHIDDEN);
    d->ShowPage(2);
    EXPECT_FALSE(a1->IsVisible());
    EXPECT_TRUE(b1->IsVisible());
    EXPECT_FALSE(hidden->IsVisible()) << "hidden by its template on every page";
    EXPECT_TRUE(shared->IsVisible());
    d->ShowPage(1);

    // Tab walks the TABSTOP children in template order, wrapping around
    // (the hidden ones too: the walk looks at TABSTOP only).
    md->desktop->SetFocus(a1);
    const CWindow* order[] = {a2, b1, hidden, shared, a1};
    for (const CWindow* next : order) {
        md->Input(MemInputKind::KeyDown, 0, 0, 9);
        md->Input(MemInputKind::KeyUp, 0, 0, 9);
        EXPECT_EQ(md->desktop->GetFocus(), next);
    }
    // Focus outside the dialog's children: Tab does nothing of its own.
    md->desktop->SetFocus(d);
    md->Input(MemInputKind::KeyDown, 0, 0, 9);
    md->Input(MemInputKind::KeyUp, 0, 0, 9);
    EXPECT_EQ(md->desktop->GetFocus(), d);

    // A click on member 3 of group 1 turns it on and the others off.
    auto* r0 = d->GetChild<CUIButton>(0x20100);
    auto* r3 = d->GetChild<CUIButton>(0x20103);
    d->SelectRadio(0x20100, 0);
    EXPECT_EQ(d->GetRadioValue(0x201FF), 0);
    md->Click(25, 65);
    md->Pump();
    EXPECT_EQ(r3->GetRow(), 1);
    EXPECT_EQ(r0->GetRow(), 0);
    EXPECT_EQ(d->GetRadioValue(0x20100), 3);
    EXPECT_EQ(d->GetButtonState(0x20103), r3->GetState());
    EXPECT_EQ(d->GetButtonState(0x777), -1);
    d->SelectRadio(0x20100, 0x55);
    EXPECT_EQ(d->GetRadioValue(0x20100), -1) << "no member 0x55: all off";
    delete d;
}

TEST_F(IniDialog, CloseButtonsCloseWithTheirNumber)
{
    // The dialog tells its parent when it closes.
    struct Owner : CWindow {
        explicit Owner(CWindow* p) : CWindow(p, nullptr, WS_VISIBLE) {}
        uintptr_t HandleMessage(TMessage* m) override
        {
            if (m->dwCode == MSG_DLGCLOSED)
                result = static_cast<i64>(m->dwParam1);
            return 0;
        }
        i64 result = -1;
    };
    auto* owner = new Owner(md->desktop);
    auto* d = new CUIIniDialog(owner);
    ASSERT_EQ(d->Load("C:/tmpl/demo.ini"), ERR_NOERR);
    d->InitControls();
    CUIDialog* watched = d;
    d->m_ppSelf = &watched;
    md->Pump();
    md->Click(165, 135);  // the Ok button, close id 0x10081
    md->Pump(2);
    EXPECT_EQ(watched, nullptr);
    EXPECT_EQ(owner->result, 1);
    delete owner;
}

// ---- The same dialog on a real X server ------------------------------------------------------

constexpr i16 kShotW = 320, kShotH = 240;

// A grey ramp, so that an 8-bit pixel i shows as i, i, i on any screen.
void GreyPalette(COSWindow* w)
{
    CPalette grey;
    grey.SetSize(256);
    for (u32 i = 0; i < 256; ++i) {
        const TColorRec c{static_cast<u8>(i), static_cast<u8>(i), static_cast<u8>(i), 0};
        grey.SetEntry(i, &c);
    }
    w->SetPalette(&grey, 0, 0, -1);
}

// A binary PPM of 0x00RRGGBB pixels.
bool WritePpm(const std::string& path, int w, int h, const std::vector<uint32_t>& px)
{
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    for (uint32_t p : px) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        f.write(rgb, 3);
    }
    return static_cast<bool>(f);
}

std::vector<uint32_t> ReadPpm(const std::string& path, int* w, int* h)
{
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    f >> magic >> *w >> *h >> maxval;
    f.get();
    std::vector<uint32_t> out;
    if (magic != "P6" || maxval != 255 || *w <= 0 || *h <= 0)
        return out;
    std::vector<unsigned char> raw(static_cast<size_t>(*w) * *h * 3);
    f.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!f)
        return out;
    for (size_t i = 0; i < raw.size(); i += 3)
        out.push_back(static_cast<uint32_t>(raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]));
    return out;
}

// Runs under Xvfb: the demo dialog on an SDL window of the platform's own
// display, photographed through the automation header into arg/.
CHILD_ROLE(tmpl_demo_on_x)
{
    if (FSInit(50) != ERR_NOERR || WinFSInit() != ERR_NOERR)
        return 10;
    int code = 0;
    {
        CDefRL loader;
        CRLCache cache(&loader, 500, 0x100000, CRLCache::DefaultSize);
        g_pRLCache = &cache;
        CDesktopQueue queue(100, 10);
        std::unique_ptr<CWinTerminal> term = CreateWinTerminal(&queue);
        if (!term)
            return 11;
        auto* w = static_cast<CWinOSWindow*>(term->CreateWindow());
        w->m_bFullScreen = 0;
        w->SetProperty(OSPROP_STYLE, 0x80000000);  // a popup
        TRect r;
        SetRectWH(&r, 40, 40, kShotW, kShotH);
        w->SetPlacement(&r, true);
        w->SetBackBuffer(PF_8);
        GreyPalette(w);
        auto* desktop = new CDesktop(w);
        desktop->Invalidate(nullptr, false);
        desktop->Redraw();
        if (w->Create() != ERR_NOERR)
            return 12;
        auto* d = new CUIIniDialog(desktop);
        if (d->Load("C:/tmpl/demo.ini") != ERR_NOERR)
            code = 13;
        d->InitControls();
        for (int i = 0; i < 20; ++i) {
            term->Pump();
            usleep(10000);
        }
        AutoWindowPicture pic;
        if (!AutoGetWindowPicture(PlatWindowNumber(w->m_hWnd), &pic) || pic.clientWidth != kShotW ||
            pic.clientHeight != kShotH)
            code = 14;
        std::vector<uint32_t> client;
        for (int y = 0; code == 0 && y < kShotH; ++y)
            for (int x = 0; x < kShotW; ++x)
                client.push_back(pic.pixels[static_cast<size_t>(pic.clientY + y) * pic.width + pic.clientX + x]);
        if (code == 0 && !WritePpm(arg + "/demo_dialog.ppm", kShotW, kShotH, client))
            code = 15;
        delete d;
        term.reset();
        g_pRLCache = nullptr;
    }
    WinFSDone();
    FSDone();
    return code;
}

TEST_F(IniDialog, TheDemoDialogOnAnXServerLooksAsOnTheMemoryDisplay)
{
    if (!testsupport::OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no picture from a real X server";
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir + "/demo_dialog.ppm");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child takes this test's drive map (and so the templates) along.
    const int code = testsupport::RunProgram({"xvfb-run", "-a", "-s", "-screen 0 640x480x24", self},
                                             {"MBTEST_CHILD_ROLE=tmpl_demo_on_x", "MBTEST_CHILD_ARG=" + dir,
                                              "SDL_VIDEODRIVER=x11"});
    ASSERT_EQ(code, 0) << "the program under Xvfb failed";
    int w = 0, h = 0;
    const std::vector<uint32_t> shot = ReadPpm(dir + "/demo_dialog.ppm", &w, &h);
    ASSERT_EQ(w, kShotW);
    ASSERT_EQ(h, kShotH);
    if (testsupport::OnPath("convert"))
        testsupport::RunProgram({"convert", dir + "/demo_dialog.ppm", dir + "/demo_dialog.png"});

    delete md;
    md = new MemDesktop(kShotW, kShotH);
    CUIIniDialog* d = Load("C:/tmpl/demo.ini");
    d->InitControls();
    md->Pump(3);
    const std::vector<u32> mem = md->ScreenPixels();
    ASSERT_EQ(mem.size(), shot.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < mem.size(); ++i)
        if (shot[i] != mem[i] * 0x010101u && differ++ == 0)
            first = i;
    EXPECT_EQ(differ, 0u) << "first at " << first % kShotW << ", " << first / kShotW;
    // Not a blank picture: the frame's edge, a button's cell and what lies
    // between them.
    auto at = [&](int x, int y) { return mem[static_cast<size_t>(y) * kShotW + x]; };
    EXPECT_EQ(at(20, 100), 230u);
    EXPECT_EQ(at(165, 135), 65u) << "the Ok button: cell 0 of row 1";
    EXPECT_NE(at(150, 100), 230u);
    delete d;
}

}  // namespace
