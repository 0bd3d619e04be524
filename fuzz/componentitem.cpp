// Any bytes as a component's item line of install.ini: parsed into a node,
// then as the root line of a small component tree that is built, summed and
// ticked. Whatever the text, the node holds one known state and at most one
// expand state, or nothing; and ticking and unticking the root leaves the
// sizes as they were.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/support.h"
#include "install/component.h"
#include "install/setupapp.h"
#include "install/tokens.h"
#include "platform/automation.h"
#include "srclib/core/primitives.h"
#include "srclib/files/memfile.h"
#include "srclib/files/winfile.h"
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

namespace {

const char kIni[] =
    "[Messages]\r\n"
    "[C]\r\n"
    "a = TIF_CHECK 0 a h TIF_OPEN\r\n"
    "b = TIF_UNCHECK 0 b h x\r\n"
    "[C.a]\r\nFILES = 1.x 1.y\r\n"
    "[C.b]\r\nFILES = 1.y\r\n"
    "[CD1.Common]\r\n"
    "1.x = x.bin USERDEFINED\\ 70000\r\n"
    "1.y = y.bin USERDEFINED\\ 4294967295\r\n";

struct World {
    fuzz::SandboxDrive drive{"mbfuzz-componentitem"};
    CDesktopQueue queue{100, 10};
    COSTerminal terminal{&queue};
    COSWindow* window = new COSWindow(&terminal);  // the terminal's to delete
    CDesktop* desktop = nullptr;
    CSetupApp* app = nullptr;

    World()
    {
        FSInit(5);
        WinFSInit();
        FSInitVolumes();
        desktop = new CDesktop(window);
        app = new CSetupApp(desktop, "install.ini");
        g_pMain = app;
        app->m_pIni = std::make_unique<CIniText>();
        CMemFile file(0, 0, 0xFFFFFFFF, 0x1000, TRUE);
        file.Write(kIni, static_cast<u32>(std::strlen(kIni)), nullptr);
        file.Seek(0, 0);
        if (app->m_pIni->Load(&file) != ERR_NOERR)
            __builtin_trap();
        app->m_nCDs = 1;
        app->m_CDEmulation.assign(1, std::string());
    }
    ~World()
    {
        delete app;
        g_pMain = nullptr;
        delete desktop;
        WinFSDone();
        FSDone();
    }
};

World& TheWorld()
{
    static World w;
    return w;
}

bool SoundFlags(u32 flags)
{
    const u32 state = flags & TIF_STATES, expand = flags & TIF_EXPANDSTATES;
    if (flags & ~static_cast<u32>(TIF_STATES | TIF_EXPANDSTATES))
        return false;
    if (state != 0 && state != TIF_CHECK && state != TIF_UNCHECK && state != TIF_GREY)
        return false;
    return expand != TIF_EXPANDSTATES;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = TheWorld();
    AutoReset();
    const std::string line(reinterpret_cast<const char*>(data), size);  // stops at a NUL as install.ini would

    TComponentNode node;
    const u32 r = ParseComponentItem(&node, line.c_str());
    if (!SoundFlags(node.dwFlags))
        __builtin_trap();
    if (r != 0 && (node.dwFlags || !node.text.empty() || !node.hint.empty() || node.pIcon))
        __builtin_trap();

    auto root = BuildComponentTree(w.app->m_pIni.get(), "C", line.c_str());
    if (!root)
        return 0;
    SumComponentSizes(w.app->m_pIni.get(), root.get(), 4096);
    const u64 kb = root->qwSizeKB, clusters = root->qwClusters;
    const bool ticked = root->pFirstChild->dwFlags & TIF_CHECK;
    UpdateTreeSizes(root->pFirstChild.get(), !ticked);
    UpdateTreeSizes(root->pFirstChild.get(), ticked);
    if (root->qwSizeKB != kb || root->qwClusters != clusters)
        __builtin_trap();
    FreeComponentTree(std::move(root));
    return 0;
}
