// The ground the game world's suites stand on: a new project of the tool
// (made from the content's blank.ini in the program folder C:\Game of a
// sandbox), the game's open hook, the script runtime with the suite's
// registrars, the desktop queue and root view of a memory display and the
// resource cache. After each test the world and the project go, then the
// rest in reverse. ViewWorldTest adds the plane views' ground: the display's
// clock and main window, the game's kinds of objects, pictures written with
// a palette of the suite's colours, frames presented and saved as PNG, and
// the native Note(str) through which scripts report.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/container.h"
#include "game/gamerl.h"
#include "game/log.h"
#include "game/openhook.h"
#include "game/planeview.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/valuebase.h"
#include "game/vobject.h"
#include "game/world.h"
#include "platform/automation.h"
#include "platform/pngfile.h"
#include "script/runtime.h"
#include "script/scriptstr.h"
#include "sound/mixer.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/resload.h"
#include "support/filelayer.h"
#include "support/memterm.h"

namespace worldtest {

// A w x h game cursor of colour 200 on a grey palette whose top-left pixel
// (the colour not drawn) is 9, saved as "C:\Game Interface\Cursors\<name>.bmp".
inline ERR PutCursorPicture(testsupport::SandboxDrives& sb, const char* name, i16 w, i16 h)
{
    auto* grey = new CPalette;  // the bitmap's
    grey->SetSize(256);
    for (u32 i = 0; i < 256; ++i) {
        const TColorRec c{static_cast<u8>(i), static_cast<u8>(i), static_cast<u8>(i), 0};
        grey->SetEntry(i, &c);
    }
    CBitmap b;
    if (ERR err = b.Create(w, h, PF_8, grey))
        return err;
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b.SetPixel(x, y, x == 0 && y == 0 ? 9 : 200);
    sb.Put("Game Interface/Cursors/.keep", "");
    return BMPSave(("C:\\Game Interface\\Cursors\\" + std::string(name) + ".bmp").c_str(), &b, BL_BACKWARD);
}

// The game's own script types that variables take.
inline u32 RegisterGameTypes(CScriptRuntime* rt)
{
    rt->RegisterType("TInvItem", STYPE_TINVITEM, 8);
    rt->RegisterType("item", STYPE_ITEM, 4);
    return 1;
}

// The live object of the world of that name (the newest), or null.
inline CVObject* LiveObject(const char* pszName)
{
    for (CVObject* o = g_pWorld ? g_pWorld->GetFirstObject() : nullptr; o; o = o->GetNext())
        if (std::strcmp(o->GetName(), pszName) == 0)
            return o;
    return nullptr;
}

// A palette of 256 greys (entry i = i, i, i) but for the named colours.
struct TNamedColour {
    u8 index, r, g, b;
};
inline CPalette* NamedPalette(const std::vector<TNamedColour>& named)
{
    auto* pal = new CPalette;
    pal->SetSize(256);
    for (u32 i = 0; i < 256; ++i) {
        const TColorRec c{static_cast<u8>(i), static_cast<u8>(i), static_cast<u8>(i), 0};
        pal->SetEntry(i, &c);
    }
    for (const TNamedColour& n : named) {
        TColorRec c{};
        c.red = n.r;
        c.green = n.g;
        c.blue = n.b;
        pal->SetEntry(n.index, &c);
    }
    return pal;
}
template <size_t N>
CPalette* NamedPalette(const TNamedColour (&named)[N])
{
    return NamedPalette(std::vector<TNamedColour>(named, named + N));
}

class GameWorldTest : public testsupport::FileLayerTest {
protected:
    // The registrars the runtime starts with and the new project's name.
    GameWorldTest(const ScriptRegistrar* pRegistrars, u32 dwRegistrars, const char* pszProject)
        : m_pRegistrars(pRegistrars), m_dwRegistrars(dwRegistrars), m_pszProject(pszProject)
    {
    }

    void SetUp() override
    {
        FileLayerTest::SetUp();
        AutoReset();
        AutoClockSet(1000 * 1000);
        FSSetProgramFolder("C:\\Game");
        FSInitVolumes();
        sb.Put("Game/blank.ini",
               testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/../../content/blank.ini"));
        g_bGameMode = 0;
        FreeLogBuffer();
        InstallOpenFileHook();
        ASSERT_EQ(g_ScriptRuntime.Start(m_pRegistrars, m_dwRegistrars), ERR_NOERR);
        g_pDesktopQueue = &md.queue;
        g_pRootView = md.desktop;
        g_pRLCache = &cache;
        g_pProject = new CProject(m_pszProject);
        ASSERT_NE(g_pProject->GetValueBase(), nullptr);
    }
    void TearDown() override
    {
        EndGame();
        cache.Purge(0);
        g_pRLCache = nullptr;
        g_pRootView = nullptr;
        g_pDesktopQueue = nullptr;
        g_ScriptRuntime.Stop();
        RemoveOpenFileHook();
        FreeLogBuffer();
        FSSetProgramFolder(nullptr);
        FileLayerTest::TearDown();
    }

    // The world deleted and the project closed (either may be gone already).
    static void EndGame()
    {
        delete g_pWorld;
        g_pWorld = nullptr;
        if (g_pProject) {
            g_pProject->Close();
            delete g_pProject;
            g_pProject = nullptr;
        }
    }

    static CValueBase* VB() { return g_pProject->GetValueBase(); }

    // Edits of the project's value base at a container's path; each
    // fails the test when the container is missing.
    static CContainer* At(const std::string& path) { return VB()->GetContainerByPath(path.c_str(), 0); }
    static void Set(const std::string& path, const char* name, const TVBRecordBuf& value)
    {
        CContainer* c = At(path);
        ASSERT_TRUE(c) << path;
        ASSERT_EQ(c->SetByName(name, value), ERR_NOERR);
        VB()->ReleaseContainer(c);
    }
    static void SetLong(const std::string& path, const char* name, i32 v) { Set(path, name, TVBRecordBuf::Long(v)); }
    static void SetString(const std::string& path, const char* name, const char* text)
    {
        CContainer* c = At(path);
        ASSERT_TRUE(c) << path;
        ASSERT_EQ(SetStringIn(c, name, text), ERR_NOERR);
        VB()->ReleaseContainer(c);
    }
    // The rect value of the container at the path itself (no template);
    // (0, 0, -1, -1) when it has none.
    static TRect OwnRect(const std::string& path, const char* name)
    {
        CContainer* c = At(path);
        const TVBRecord* r = c ? c->FindByName(name, VBT_RECT) : nullptr;
        TRect rc{0, 0, -1, -1};
        if (r)
            rc = {ReadI16LE(r->Payload()), ReadI16LE(r->Payload() + 2), ReadI16LE(r->Payload() + 4),
                  ReadI16LE(r->Payload() + 6)};
        if (c)
            VB()->ReleaseContainer(c);
        return rc;
    }
    // A script value of that source text.
    static void PutScript(const std::string& path, const char* name, const std::string& text)
    {
        CHandlePool* pool = VB()->GetStorage();
        const u32 h = pool->Alloc(static_cast<u32>(text.size() + 1));
        ASSERT_EQ(pool->Write(h, text.c_str(), 0, static_cast<u32>(text.size() + 1)), ERR_NOERR);
        Set(path, name, TVBRecordBuf::Script(h, 0));
    }
    // A container at parent + name whose "Template" is tmpl.
    static void AddNode(const std::string& parent, const char* name, const char* tmpl)
    {
        const u32 h = VB()->NewContainer();
        ASSERT_NE(h, 0u);
        ASSERT_EQ(VB()->AddChild(h, VB()->FindPath(parent.c_str(), static_cast<u32>(parent.size()), 0), name),
                  ERR_NOERR);
        SetString(parent + name + "/", "Template", tmpl);
    }

    CGameWorld* MakeWorld()
    {
        g_pWorld = new CGameWorld(g_pProject, g_pRootView);
        return g_pWorld;
    }
    static std::string Log() { return g_pszLogBuffer ? g_pszLogBuffer : ""; }
    // Locks of the cached resource.
    u16 Locks(u32 type, const std::string& locator)
    {
        u16 locks = 0, flags = 0;
        return cache.Peek(type, locator.c_str(), &locks, &flags) ? locks : 0;
    }

    testsupport::MemDesktop md{640, 480};
    CGameRL loader;
    CRLCache cache{&loader, 500, 0x106000, GetGameResourceSize};

private:
    const ScriptRegistrar* m_pRegistrars;
    u32 m_dwRegistrars;
    const char* m_pszProject;
};

// What the scripts reported through Note(str), in order.
inline std::vector<std::string>& Notes()
{
    static std::vector<std::string> notes;
    return notes;
}
inline u8* NativeNote(u8* sp, ScriptArg)
{
    SRef s;
    std::memcpy(&s, sp - 4, 4);
    Notes().push_back(ScriptStrText(s));
    ScriptStrRelease(s);
    return sp - 4;
}
// The game's types and Note.
inline u32 RegisterNote(CScriptRuntime* rt)
{
    RegisterGameTypes(rt);
    const u16 s = STYPE_STR;
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &s);
    return 100;
}
inline const ScriptRegistrar kNoteRegistrars[] = {RegisterNote};

class ViewWorldTest : public GameWorldTest {
protected:
    // The project's name and the colours of the suite's palette.
    ViewWorldTest(const char* pszProject, std::vector<TNamedColour> named)
        : GameWorldTest(kNoteRegistrars, 1, pszProject), m_named(std::move(named))
    {
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        g_pTerminal = &md.terminal;
        g_pMainWindow = md.window;
        g_pPlaneViewKinds = g_aPlaneViewKinds;
        Notes().clear();
        sb.Put("Pics/.keep", "");
    }
    void TearDown() override
    {
        GameWorldTest::TearDown();
        g_pTerminal = nullptr;
        g_pMainWindow = nullptr;
    }

    // A BMP at the path whose pixel (x, y) is fill(x, y): 8 bits with the
    // suite's palette, or another format without one.
    template <typename F>
    void Picture(const std::string& path, i16 w, i16 h, F fill, i16 format = PF_8)
    {
        CBitmap b;
        ASSERT_EQ(b.Create(w, h, format, format == PF_8 ? NamedPalette(m_named) : nullptr), ERR_NOERR);
        for (i16 y = 0; y < h; ++y)
            for (i16 x = 0; x < w; ++x)
                b.SetPixel(x, y, fill(x, y));
        ASSERT_EQ(BMPSave(path.c_str(), &b, BL_BACKWARD), ERR_NOERR);
    }
    // A plane view under "/World/" on a background of one colour.
    void SolidView(const char* name, u8 colour)
    {
        const std::string file = std::string("C:\\Pics\\") + name + ".bmp";
        Picture(file, 640, 480, [colour](i16, i16) { return colour; });
        AddNode("/World/", name, "PlaneView");
        SetString(std::string("/World/") + name + "/", "ImageName", file.c_str());
    }
    // A new world in that view.
    void EnterView(const char* name)
    {
        MakeWorld();
        ASSERT_EQ(g_pWorld->GoToView(name, nullptr, FALSE), ERR_NOERR);
    }
    // The window repainted and presented after a pump pass, saved as a PNG
    // beside the build through the palette the screen shows.
    const testsupport::MemFrame& Present(const char* png)
    {
        md.Pump();
        md.terminal.CaptureFrames(true);
        md.window->Repaint();
        md.terminal.CaptureFrames(false);
        const testsupport::MemFrame& f = md.terminal.Frames().back();
        std::vector<u32> rgb;
        for (u8 p : f.pixels)
            rgb.push_back((static_cast<u32>(f.palette[p].red) << 16) | (static_cast<u32>(f.palette[p].green) << 8) |
                          f.palette[p].blue);
        PlatWritePng(std::string(TEST_BINARY_DIR) + "/" + png, f.width, f.height, rgb);
        return f;
    }

private:
    std::vector<TNamedColour> m_named;
};

}  // namespace worldtest
