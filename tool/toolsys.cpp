#include "tool/toolsys.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/filedlg.h"
#include "platform/hostfile.h"
#include "platform/process.h"
#include "sound/mixer.h"
#include "srclib/core/primitives.h"
#include "srclib/files/transfs.h"
#include "srclib/win/oswnd.h"

namespace {

constexpr char kExeMount[] = "/EXE/";
// Room of the document's path, terminator included.
constexpr size_t kDocumentMax = 260;
char g_szDocument[kDocumentMax];

}  // namespace

void Beep() { PlatBeep(); }

ERR MountExeFolder()
{
    // The program's path, cut after its last backslash: its folder with the
    // separator, as a translated folder wants its prefix.
    const std::string program = PlatGetModuleFileName();
    const size_t cut = program.find_last_of('\\');
    const std::string folderText = cut == std::string::npos ? std::string() : program.substr(0, cut + 1);
    char* folder = new (std::nothrow) char[folderText.size() + 1];
    if (!folder)
        return NOTENOUGHMEM;
    std::memcpy(folder, folderText.c_str(), folderText.size() + 1);
    const char* rest = "";
    CFileService* windowsFiles = FSFindService(&rest, nullptr, nullptr);
    ERR err = ERR_NOERR;
    auto* trans = windowsFiles ? new (std::nothrow) CTransFS(folder, windowsFiles) : nullptr;
    if (!trans)
        err = windowsFiles ? NOTENOUGHMEM : NOTFOUND;
    else if ((err = FSMount(kExeMount, trans, 0)) != ERR_NOERR)
        delete trans;
    delete[] folder;
    return err;
}

ERR UnmountExeFolder()
{
    delete FSUnmount(kExeMount);
    return ERR_NOERR;
}

void OpenCommandLineDocument()
{
    // The program's path is not part of this platform's command line: what
    // is there is the argument, after its leading blanks.
    const char* line = PlatCommandLine();
    if (!line)
        return;
    while (*line == ' ')
        ++line;
    if (!*line || !g_pTerminal)
        return;
    std::strncpy(g_szDocument, line, kDocumentMax - 1);
    g_szDocument[kDocumentMax - 1] = '\0';
    // The last component as the file system spells it.
    std::string path = g_szDocument;
    const size_t cut = path.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? PlatGetCurrentDir() : path.substr(0, cut + 1);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    TFileFind find;
    if (!name.empty() && FSFindFirst(&find, folder.c_str()) == ERR_NOERR) {
        do {
            if (find.pName && !(find.dwAttrib & FA_DIRECTORY) && StrCmpI(find.pName, name.c_str()) == 0) {
                const std::string stored = (cut == std::string::npos ? std::string() : folder) + find.pName;
                if (stored.size() < kDocumentMax)
                    std::memcpy(g_szDocument, stored.c_str(), stored.size() + 1);
                break;
            }
        } while (FSFindNext(&find) == ERR_NOERR);
        FSFindClose(&find);
    }
    TMessage msg{};
    g_pTerminal->SendEvent(EV_OPENDOCUMENT, reinterpret_cast<uintptr_t>(g_szDocument), 0, &msg);
    if (g_pTerminal->m_pQueue)
        g_pTerminal->m_pQueue->Post(&msg);
}
