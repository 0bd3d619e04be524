// Builds a game project (.qpj) from the ini text of its value base.
//
//   projbuild OUT.qpj IN.ini
//
// IN.ini is the value base's ini text form (game/vbini.h), imported into a
// new project as the tool makes one from "blank.ini". Every script is then
// compiled as the game runs it: against its signature ("<name> Descr"
// beside it or in its template), the game's natives and the project's own
// variables ("/Globals", "/Inventory"). A script left without code is
// named with the reason and no project is written, since the game in play
// never compiles. A script that compiles with warnings is named with each
// of them (its line and column), and the project is written all the same.
// The project stores the natives' stamp as
// "ScriptVersion", so the game plays the stored code. OUT is written
// beside its name and takes its place only when whole. Paths are host
// paths, whatever PLAT_DRIVES says.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/natives/natives.h"
#include "game/project.h"
#include "game/vbcompile.h"
#include "hosttools/hosttool.h"
#include "script/callscript.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"
#include "srclib/files/bfhp.h"
#include "srclib/files/memfile.h"
#include "srclib/files/winfile.h"

namespace {

using hosttool::Fail;

constexpr char kUsage[] =
    "usage: projbuild OUT.qpj IN.ini\n"
    "Imports the value base's ini text IN.ini into a new project OUT.qpj and\n"
    "compiles every script against the game's natives; a script that does\n"
    "not compile is named and nothing is written, and each warning of the\n"
    "compiler is shown with its script, line and column. Paths are host paths.\n";

// The game's natives, registered in the order the game registers them: the
// stored code calls them by index.
const ScriptRegistrar kGameApi[] = {RegisterNativesModule2, RegisterNativesModule1};

// Compiles every script it passes and notes each one left without code,
// with the reason, instead of stopping at the first.
class CBuildCompiler : public CVBWalker {
public:
    using CVBWalker::CVBWalker;

    int Visit(CContainer* pContainer, const char* pszName, const TVBRecord* pRec) override
    {
        if (pRec->Type() != VBT_SCRIPT)
            return 0;
        ++m_dwScripts;
        if (!FindScriptDescr(pContainer, pszName, m_signature.data(), static_cast<u32>(m_signature.size()))) {
            Note(std::string("it has no signature (no \"") + pszName + " Descr\" beside it or in its template)");
            return 0;
        }
        TVBRecord* rec = const_cast<TVBRecord*>(pRec);
        const ERR err = CompileScriptRecord(m_pVB, pContainer, rec, m_signature.data());
        if (err == SYNTAX) {
            const char* why = g_ScriptRuntime.m_pCompiler ? g_ScriptRuntime.m_pCompiler->LastMessage() : "";
            Note(std::string("it does not compile: ") + (*why ? why : "no message"));
        } else if (err != ERR_NOERR) {
            Note(std::string("its source cannot be read: ") + ErrText(err));
        } else if (rec->Size() < 12 || ReadU32LE(rec->Payload() + 4) == 0) {
            Note("the project has no room for its code");
        } else if (g_ScriptRuntime.m_pCompiler) {
            for (const std::string& w : g_ScriptRuntime.m_pCompiler->Warnings())
                m_warnings.push_back(std::string(GetPath()) + ": " + w);
        }
        return 0;
    }

    u32 m_dwScripts = 0;
    std::vector<std::string> m_failed;
    // Scripts that compiled, but perhaps not as meant: a missing ";" drops
    // the call after it with no more than a warning.
    std::vector<std::string> m_warnings;

private:
    void Note(const std::string& why)
    {
        std::string line = GetPath();
        // A message that ends its line itself.
        std::string text = why;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        m_failed.push_back(line + ": " + text);
    }
    std::vector<char> m_signature = std::vector<char>(0x10000);
};

int Build(const std::string& out, const std::string& in)
{
    CHashIni ini(100, 1000);
    if (const ERR err = ini.Load(hosttool::WinPath(in).c_str()))
        return Fail("cannot read " + in + ": " + ErrText(err));

    if (const ERR err = g_ScriptRuntime.Start(kGameApi, 2))
        return Fail(std::string("the game's natives cannot be registered: ") + ErrText(err));

    std::unique_ptr<CHandlePool> storage;
    {
        auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
        CFile* mem = CMemFile::CMemFile2(0, 0x10000, 0xFFFFFFFF, 0x10000, TRUE);
        if (!mem)
            return Fail("out of memory");
        if (const ERR err = pool->Create(mem, PROJECT_BLOCK_SIZE, 0xFFFFFFFF))
            return Fail(std::string("cannot make the project's storage: ") + ErrText(err));
        storage.reset(pool.release());
    }
    ERR err = ERR_NOERR;
    CProject project(std::move(storage), &ini, &err);
    if (!project.GetValueBase())
        return Fail(in + " is not a value base's text: " + ErrText(err));

    CBuildCompiler walker(project.GetValueBase());
    walker.SetPath("/", 0);
    for (const std::string& line : walker.m_warnings)
        std::fprintf(stderr, "projbuild: %s: %s\n", in.c_str(), line.c_str());
    if (!walker.m_failed.empty()) {
        for (const std::string& line : walker.m_failed)
            std::fprintf(stderr, "projbuild: %s: %s\n", in.c_str(), line.c_str());
        return Fail(std::to_string(walker.m_failed.size()) + " of " + std::to_string(walker.m_dwScripts) +
                    " scripts left without code; " + out + " is not written");
    }
    project.StoreScriptVersion();
    if ((err = project.SaveAs(hosttool::WinPath(out).c_str())) != ERR_NOERR)
        return Fail("cannot write " + out + ": " + ErrText(err));
    const size_t warnings = walker.m_warnings.size();
    const std::string told = warnings == 0   ? ""
                             : warnings == 1 ? "; 1 warning above"
                                             : "; " + std::to_string(warnings) + " warnings above";
    std::printf("%s: %u scripts compiled, natives %u%s\n", out.c_str(), walker.m_dwScripts,
                g_ScriptRuntime.m_dwStamp, told.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    hosttool::Start("projbuild", argc, argv);
    if (hosttool::AsksHelp(argc, argv))
        return hosttool::Usage(kUsage, true);
    if (argc != 3)
        return hosttool::Usage(kUsage, false);
    FSInit(50);
    WinFSInit();
    const int rc = Build(argv[1], argv[2]);
    // Its messages were reported by script: no "comp_err.txt" in the
    // caller's folder.
    delete g_pScriptLog;
    g_pScriptLog = nullptr;
    g_ScriptRuntime.Stop();
    WinFSDone();
    FSDone();
    return rc;
}
