// The ground the game world's suites stand on: a new project of the tool
// (made from the content's blank.ini in the program folder C:\Game of a
// sandbox), the game's open hook, the script runtime with the suite's
// registrars, the desktop queue and root view of a memory display and the
// resource cache. After each test the world and the project go, then the
// rest in reverse.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/gamemain.h"
#include "game/container.h"
#include "game/gamerl.h"
#include "game/log.h"
#include "game/openhook.h"
#include "game/project.h"
#include "game/valuebase.h"
#include "game/vobject.h"
#include "game/world.h"
#include "platform/automation.h"
#include "script/runtime.h"
#include "srclib/graphics.h"
#include "srclib/resload.h"
#include "support/filelayer.h"
#include "support/memterm.h"

namespace worldtest {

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
template <size_t N>
CPalette* NamedPalette(const TNamedColour (&named)[N])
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

    testsupport::MemDesktop md{640, 480};
    CGameRL loader;
    CRLCache cache{&loader, 500, 0x106000, GetGameResourceSize};

private:
    const ScriptRegistrar* m_pRegistrars;
    u32 m_dwRegistrars;
    const char* m_pszProject;
};

}  // namespace worldtest
