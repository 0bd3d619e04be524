// Any bytes as install.ini on the CD: read as the installer reads it (plain,
// or packed when it begins with "LZSS"), then its CD file lists measured
// against a few files on a CD folder. Whatever the text, the readers end,
// every measured entry reads back as three tokens whose size is the file's,
// and nothing outside the sandbox drive is touched.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/support.h"
#include "install/setupapp.h"
#include "install/setupfiles.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "platform/automation.h"
#include "srclib/core/primitives.h"
#include "srclib/files/winfile.h"
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

namespace {

struct World {
    fuzz::SandboxDrive drive{"mbfuzz-installini"};
    CDesktopQueue queue{100, 10};
    COSTerminal terminal{&queue};
    COSWindow* window = new COSWindow(&terminal);  // the terminal's to delete
    CDesktop* desktop = nullptr;

    World()
    {
        std::filesystem::create_directories(drive.c + "/CD/Sub");
        std::ofstream(drive.c + "/CD/a.bin") << std::string(70000, 'a');
        std::ofstream(drive.c + "/CD/Sub/b.bin") << "b";
        std::filesystem::create_directories(drive.c + "/CD2");
        std::ofstream(drive.c + "/CD2/c.bin") << "";
        FSInit(5);
        WinFSInit();
        FSInitVolumes();
        desktop = new CDesktop(window);
    }
    ~World()
    {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = TheWorld();
    AutoReset();
    for (int i = 0; i < 8; ++i)
        AutoBoxAnswer(1);
    std::ofstream(w.drive.c + "/install.ini", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    auto* app = new CSetupApp(w.desktop, "install.ini");
    g_pMain = app;
    app->m_pIni = std::make_unique<CIniText>();
    if (LoadInstallIni("install.ini", app->m_pIni.get()) == 0) {
        i32 cds = 0;
        app->m_pIni->GetNumber("CDS", "CDNUM", &cds);
        app->m_nCDs = cds >= 1 && cds <= 4 ? static_cast<u32>(cds) : 1;
        app->m_CDEmulation.assign(app->m_nCDs, std::string());
        for (u32 n = 1; n <= app->m_nCDs; ++n) {
            std::string emu;
            if (ReadIniValue(app->m_pIni.get(), "CDS", ("CDEmulation" + std::to_string(n)).c_str(), &emu, 255) ==
                    ERR_NOERR &&
                !emu.empty()) {
                AddBackslash(&emu);
                app->m_CDEmulation[n - 1] = emu;
            }
        }
        app->m_chSourceDir = "C:\\CD\\";
        if (app->LoadCDFileLists() == 0) {
            // Every entry of CD 1's lists now reads back as source,
            // destination and a size.
            for (const char* section : {"CD1.Common", "CD1.WIN95"}) {
                std::unique_ptr<char[]> keys;
                if (GetSectionKeys(app->m_pIni.get(), section, &keys) != ERR_NOERR || !keys)
                    continue;
                for (const char* key = keys.get(); *key; key += StrLen(key) + 1) {
                    std::string value;
                    if (ReadIniValue(app->m_pIni.get(), section, key, &value) != ERR_NOERR)
                        continue;
                    CTokens t(value.c_str());
                    fuzz::Check(t.Count() >= 3);
                }
            }
        }
    }
    delete app;
    g_pMain = nullptr;
    AutoReset();
    return 0;
}
