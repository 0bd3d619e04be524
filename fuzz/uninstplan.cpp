// Reads any bytes as zuninst.ini (packed when they start with "LZSS", as the
// uninstaller tells them apart) and builds the removal plan from it: the plan
// is made whole before anything is removed, so every removal it holds must
// lie where the uninstaller may remove: listed files below TARGET (when
// TARGET is the folder the list came from and no guarded folder), the
// Windows or the system folder, with no "." or ".." name; a tree only for
// such a TARGET; links and groups only with names that stay in their
// folders; the registry entry only by one plain name.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/listbytes.h"
#include "fuzz/support.h"
#include "install/uninstentry.h"
#include "uninstall/uninstall.h"
#include "uninstall/uninstplan.h"

namespace {

constexpr char kIniFolder[] = "C:\\Games\\Prod\\";

TUninstParts Parts(const char* path)
{
    TUninstParts p;
    fuzz::Check(UninstSplitPath(path, &p));
    return p;
}

const TUninstFolders& Folders()
{
    static TUninstFolders f = [] {
        TUninstFolders out;
        out.allowed = {Parts("C:\\Windows"), Parts("C:\\Windows\\SYSTEM")};
        out.guarded = out.allowed;
        out.guarded.push_back(Parts("C:\\Users\\Start Menu\\Programs"));
        out.guarded.push_back(Parts("C:\\Users\\Desktop"));
        out.guarded.push_back(Parts("C:\\Users"));
        return out;
    }();
    return f;
}

bool NoLinks(const std::string&) { return false; }

bool InsideAny(const TUninstParts& p, const std::vector<TUninstParts>& roots)
{
    for (const auto& r : roots)
        if (UninstInside(p, r, false))
            return true;
    return false;
}

void CheckPlan(CIniText* pIni, const TUninstPlan& plan)
{
    // A run that leaves files behind blanks the keys of those it removed:
    // each file's key must name that file.
    fuzz::Check(plan.fileKeys.size() == plan.files.size());
    for (size_t i = 0; i < plan.files.size() && i < plan.fileKeys.size(); ++i) {
        char value[1024];
        fuzz::Check(pIni->GetString("FILES", plan.fileKeys[i].c_str(), value, sizeof(value)) == ERR_NOERR &&
                    plan.files[i] == value);
    }
    const TUninstParts iniFolder = Parts(kIniFolder);
    std::vector<TUninstParts> allowed = Folders().allowed;
    if (plan.target == TUninstPlan::TARGET_OK) {
        fuzz::Check(UninstInside(plan.targetParts, iniFolder, true) && plan.targetParts.size() == iniFolder.size());
    }
    if (plan.treeAllowed) {
        fuzz::Check(plan.target == TUninstPlan::TARGET_OK);
        fuzz::Check(plan.targetParts.size() > 1 && !UninstGuarded(plan.targetParts, Folders()));
        allowed.push_back(plan.targetParts);
    }
    for (const auto& f : plan.files) {
        TUninstParts p;
        fuzz::Check(UninstSplitPath(f.c_str(), &p));
        for (const auto& name : p)
            fuzz::Check(name != "." && name != ".." && name.find_first_not_of(". ") != std::string::npos);
        fuzz::Check(InsideAny(p, allowed));
    }
    for (const auto& s : plan.shortcuts) {
        if (!s.bValid)
            continue;
        fuzz::Check(ShortcutNameValid(s.sct.chDescr) && ShortcutGroupValid(s.sct.chGroup));
        fuzz::Check(std::strlen(s.sct.chDescr) < 256 && std::strlen(s.sct.chGroup) < 256);
        fuzz::Check(!std::strpbrk(s.sct.chDescr, "\\/:") && !std::strchr(s.sct.chGroup, ':'));
    }
    if (plan.hasKey)
        fuzz::Check(UninstallKeyValid(plan.keyName.c_str()) && !std::strpbrk(plan.keyName.c_str(), "\\/"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CIniText ini;
    if (!fuzz::LoadListBytes(data, size, &ini))
        return 0;
    TUninstPlan plan;
    if (UninstBuildPlan(&ini, kIniFolder, Folders(), NoLinks, &plan) == ERR_NOERR)
        CheckPlan(&ini, plan);
    // Every message text is filled as text, whatever it holds.
    char text[256], caption[256];
    for (const char* key : {"ASKFORUNINSTALL", "REMOVEDIRECTORY", "CANNOTREMOVESHORTCUT", "ERRORNOTSECTION"})
        if (UninstGetMessage(&ini, key, text, caption))
            fuzz::Check(UninstFillMessage(text, "%n%s").size() < 256 * 4 + 8);
    return 0;
}
