// What the installer's tests start from: a sandbox of drives with the file
// layer on it, a 640 x 480 memory display with the desktop, and the
// application object on an install.ini given as text. Pictures and fonts are
// written by the library's own writers into the sandbox.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "install/pagedlzss.h"
#include "install/setupapp.h"
#include "install/setupdlg.h"
#include "install/setupgfx.h"
#include "install/setuputil.h"
#include "platform/automation.h"
#include "srclib/files/memfile.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "support/filelayer.h"
#include "support/memterm.h"

namespace setuptest {

// A picture of w x h in 8 bits whose pixel (x, y) is pixel(x, y) and whose
// palette has `colours` entries, entry i = (i, 255 - i, i / 2).
inline std::unique_ptr<CBitmap> MakePicture(i16 w, i16 h, u32 colours, u8 (*pixel)(int, int))
{
    auto* pal = new CPalette;
    pal->SetSize(colours);
    for (u32 i = 0; i < colours; ++i) {
        const TColorRec c{static_cast<u8>(i / 2), static_cast<u8>(255 - i), static_cast<u8>(i), 0};
        pal->SetEntry(i, &c);
    }
    auto b = std::make_unique<CBitmap>();
    b->Create(w, h, PF_8, pal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel(static_cast<i16>(x), static_cast<i16>(y), pixel(x, y));
    return b;
}

inline void SavePicture(const std::string& path, i16 w, i16 h, u32 colours, u8 (*pixel)(int, int))
{
    auto b = MakePicture(w, h, colours, pixel);
    ASSERT_EQ(BMPSave(path.c_str(), b.get(), BL_BACKWARD), ERR_NOERR) << path;
}

// A font of fixed cells: every character 6 pixels wide (no spacing), 8
// high, drawn as a block of ink in rows 1 to 6 and columns 0 to 4.
inline void SaveBlockFont(const std::string& path)
{
    TFontHeader h{};
    h.wHeight = 8;
    h.wCellWidth = 6;
    h.nEstimate = 6;
    h.nSpacing = 0;
    h.nGlyphs = 1;
    for (int c = 0; c < 256; ++c) {
        h.abWidth[c] = 6;
        h.abCell[c] = 0;
    }
    auto* glyphs = new CBitmap;
    glyphs->Create(6, 8, PF_8, nullptr);
    for (i16 y = 0; y < 8; ++y)
        for (i16 x = 0; x < 6; ++x)
            glyphs->SetPixel(x, y, (y >= 1 && y <= 6 && x <= 4) ? 1 : 0);
    CBMPFont font;
    ASSERT_EQ(font.SetData(glyphs, &h), ERR_NOERR);
    ERR err = ERR_NOERR;
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
    ASSERT_TRUE(f) << path;
    ASSERT_EQ(font.Write(f.get()), ERR_NOERR);
}

// The user's next steps, one taken each time the setup's loop has nothing to
// do (the screens have settled): input is given in stages, as a user gives
// it. NextStep is the loop's wait (SetSetupWait); it moves the clock too.
inline std::deque<std::function<void()>>& Steps()
{
    static std::deque<std::function<void()>> steps;
    return steps;
}

inline void NextStep(u32 ms)
{
    AutoClockAdvance(static_cast<u64>(ms ? ms : 1) * 1000);
    if (!Steps().empty()) {
        auto step = std::move(Steps().front());
        Steps().pop_front();
        step();
    }
}

// What every screen test draws with: the user's steps from a clean start,
// a 200 x 100 background C:\bg.bmp, a 10 x 10 button C:\btn.bmp and the
// block font C:\f.fnt as the default font.
inline void PrepareScreens()
{
    SetSetupWait(NextStep);
    Steps().clear();
    SavePicture("C:\\bg.bmp", 200, 100, 8, [](int, int) -> u8 { return 5; });
    SavePicture("C:\\btn.bmp", 10, 10, 8, [](int, int) -> u8 { return 3; });
    SaveBlockFont("C:\\f.fnt");
    SetDefaultFont(GetFont("C:\\f.fnt"));
}

class SetupTest : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        FSInitVolumes();
        AutoReset();
        AutoClockSet(1000000);
        SetSetupWait(nullptr);
    }
    void TearDown() override
    {
        app.reset();
        FreeFontCache();
        ReleasePaks();
        AutoReset();
        FileLayerTest::TearDown();
    }

    // The application on this install.ini text, with n CDs.
    void Start(const std::string& ini, u32 cds = 1)
    {
        auto* a = new CSetupApp(mem.desktop, "install.ini");
        app.reset(a);
        g_pMain = a;
        a->m_pIni = std::make_unique<CIniText>();
        CMemFile file(0, 0, 0xFFFFFFFF, 0x1000, TRUE);
        file.Write(ini.data(), static_cast<u32>(ini.size()), nullptr);
        file.Seek(0, 0);
        ASSERT_EQ(a->m_pIni->Load(&file), ERR_NOERR);
        a->m_nCDs = cds;
        a->m_CDEmulation.assign(cds, std::string());
        a->m_chSourceDir = "C:\\CD\\";
    }

    testsupport::MemDesktop mem{640, 480, PF_8};
    struct AppDeleter {
        void operator()(CSetupApp* a) const { delete a; }
    };
    std::unique_ptr<CSetupApp, AppDeleter> app;
};

// Writes text as a paged LZSS file (a packed install.ini) at a Windows path.
inline void PutPacked(const std::string& path, const std::string& text)
{
    ERR err = ERR_NOERR;
    std::unique_ptr<CFile> media(g_pfnFileOpen(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
    ASSERT_TRUE(media) << path;
    CPagedLzssFile f(media.get(), FALSE, FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    ASSERT_EQ(err, ERR_NOERR);
    u32 put = 0;
    ASSERT_EQ(f.Write(text.data(), static_cast<u32>(text.size()), &put), ERR_NOERR);
    ASSERT_EQ(f.Flush(), ERR_NOERR);
}

}  // namespace setuptest
