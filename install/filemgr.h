// The file manager: the files of one installation choice, their bytes and
// clusters for the space checks, and the copy from the CDs to the
// destination in steps of 32,768 bytes, one step per pass of setup's
// message loop, so that the screen, the progress window and the background
// pictures stay alive while copying. It asks for CDs, answers read and write
// failures with Abort, Retry and Ignore, lets the user pause, and lists
// every installed file in zuninst.ini's [FILES].
//
// Each file is copied under its temporary name beside its destination
// (FSTempPath) and put in its place in one atomic step once it is whole, so
// no file is ever cut under its real name: a kill leaves at most that part
// file, which the next copy of the file takes over, and a copy that ends
// early deletes it.
//
// The file entries come from install.ini: keys, sources, destinations and
// sizes are taken as text and checked where they are used (a destination
// that would leave its folder names no file). Figures of progress and
// clusters are 64-bit and saturate: a copy of several gigabytes shows
// sensible percentages, and a total of 0 bytes is 100 % done.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "install/initext.h"
#include "install/setupdlg.h"
#include "install/setupmsg.h"
#include "srclib/files/file.h"

struct TComponentNode;
class CRunJournal;
class CWindow;

// What the copy shows of its progress: the progress window in the program.
class IFileProgress {
public:
    virtual ~IFileProgress() = default;
    // A new file: its destination (first line, 0 %) and source (second line).
    virtual void ShowFile(const char* pDest, const char* pSource) = 0;
    // The current file's percentage.
    virtual void ShowFilePercent(u32 nPercent) = 0;
    // The whole copy's percentage.
    virtual void ShowTotal(u32 nPercent) = 0;
};

// The screen a pause shows (the Exit screen unless set): its result; EXITBTN
// (7), a screen that fails (4), a quit (9) or SETUP_CANCEL ends the copy,
// anything else resumes it.
using PFNPAUSESCREEN = u32 (*)(CWindow* pParent, CIniText* pIni);

// The bytes one step copies at most.
inline constexpr u32 COPY_STEP = 32768;
// Distinct destination texts a file list may use.
inline constexpr u32 MAX_DEST_FOLDERS = 256;
// The read failure's error number, as OnError takes it.
inline constexpr u32 COPY_READERROR = 0xFFFF;
inline constexpr u32 COPY_WRITEERROR = 0xFFFD;

// Percentage of part in whole, 0 to 100 (a whole of 0 is all done).
u32 CopyPercent(u64 qwPart, u64 qwWhole);

class CFileMenager : public ISetupStepper {
public:
    CFileMenager(CWindow* pParent, CIniText* pIni);
    ~CFileMenager() override;
    CFileMenager(const CFileMenager&) = delete;
    CFileMenager& operator=(const CFileMenager&) = delete;

    // A file of the CD lists by key: counted again when it is in the list,
    // else found and added in key order. 0, or the id of the message shown
    // (FindCDFileEntry's results, ERR_INVALIDFORMAT for a value of fewer
    // than 2 tokens or a 257th destination text, ERR_FILENOTFOUND when the
    // size is missing).
    u32 AddFile(const char* pKey);
    // Counts the key's file once less; at 0 it leaves the totals but stays
    // listed. Unknown keys are ignored.
    void RemoveFile(const char* pKey);
    // AddFile for each key of a token line; the first failure is returned.
    u32 AddFiles(const char* pKeys);
    // Every file of the leaves below and at the node.
    u32 AddTree(const TComponentNode* pNode);
    void RemoveTree(const TComponentNode* pNode);

    // The percentages (a token line, or "0" for none) at which the
    // background changes. 0, or ERR_INVALIDTIMING (shown) for a token that
    // is no number from 0 to 100.
    u32 SetChangePoints(const char* pList);
    // Builds the progress window of section "Progress" over the parent,
    // owned by this manager and pausing it by its button; 0, or 4 when its
    // Init fails (reported).
    u32 ShowProgress();
    // Tests and other front ends show progress their own way.
    void SetProgress(std::unique_ptr<IFileProgress> pProgress);
    void SetPauseScreen(PFNPAUSESCREEN pfnScreen) { m_pfnPause = pfnScreen; }
    // What a change point does; the application's ChangeBackground unless
    // set. 0, or anything else to end the copy.
    void SetBackgroundChanger(std::function<u32()> fnChange) { m_fnChange = std::move(fnChange); }
    const std::vector<u8>& ChangePoints() const { return m_ChangePoints; }
    // The folders and files the copy makes go into this journal (none: not
    // noted).
    void SetJournal(CRunJournal* pJournal) { m_pJournal = pJournal; }
    // The file of this key is copied before all others.
    void SetFirstKey(const std::string& key) { m_chFirstKey = key; }
    // Called with each file's key once it is whole in its place; anything
    // but 0 ends the copy.
    void SetFileDone(std::function<u32(const std::string& key)> fnDone) { m_fnDone = std::move(fnDone); }
    // The destinations of the files still to copy, in copy order (a file
    // without one is left out).
    std::vector<std::string> PlannedDestinations() const;

    // Sets up the copy; ERR_NOTENOUGHMEMORY (shown) without a buffer.
    u32 Start();
    // One step of the copy: 0, or SETUP_CANCEL when it ended (reported).
    u32 Step() override;
    // A failure of the current file: ERR_CANNOTREAD (COPY_READERROR) or
    // ERR_CANNOTWRITE asked with Abort, Retry, Ignore. 0 or SETUP_CANCEL.
    u32 OnError(u32 dwError, const char* pSource, const char* pDest);
    // Clusters of every counted file with the current cluster size.
    void RecountClusters();

    // The progress window's button asks for this.
    void RequestPause() { m_bPause = true; }
    bool* PauseFlag() { return &m_bPause; }

    bool IsCopying() const { return m_bCopying; }
    u64 TotalBytes() const { return m_qwTotalBytes; }
    u64 TotalClusters() const { return m_qwTotalClusters; }
    u64 BytesDone() const { return m_qwBytesDone; }
    // Files still listed (counted or not), in key order.
    std::vector<std::string> ListedKeys() const;
    // Reference count of a key's file; 0 when it is not listed.
    u32 RefCount(const char* pKey) const;

private:
    struct TEntry {
        std::string source;  // relative to the CD
        u32 dwSize = 0;
        u32 dwClusters = 0;
        u8 btRef = 0;
        u8 btCD = 1;
        u16 wFolder = 0;
    };
    struct KeyLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using TList = std::map<std::string, TEntry, KeyLess>;

    u32 StepOnce();
    u32 OpenNext();
    TList::iterator NextEntry();
    // The destination of an entry; false when it has none.
    bool DestOf(const TEntry& e, std::string* pDest) const;
    u32 CopyBytes(u32 dwBytes);
    u32 ChangeBackgroundAtPoint();
    void NextChangePoint();
    // Closes both files; a destination that is not yet in its place is a
    // part file and goes.
    void CloseFiles();
    void DropCurrent();
    u32 EndFile();
    void ShowTotal();
    u32 Pause();
    // The CD of the next file is gone as a whole: ERR_INSERTCD until it is
    // back (0: the next step opens the file again) or cancelled
    // (SETUP_CANCEL).
    u32 AskForCD(u32 nCD);
    static u32 ClustersOf(u32 dwSize);

    CWindow* m_pParent;
    CIniText* m_pIni;
    TList m_Files;
    std::vector<std::string> m_Folders;
    u64 m_qwTotalBytes = 0, m_qwTotalClusters = 0;

    std::unique_ptr<CFile> m_pSource, m_pDest;
    std::string m_chSourcePath, m_chDestPath;
    std::string m_chPartPath;   // the destination's temporary name while it is written
    std::string m_chCurrentKey; // the entry being copied
    ERR m_errLast = ERR_NOERR;  // why the current file's last step failed
    bool m_bDestExisted = false;
    CRunJournal* m_pJournal = nullptr;
    std::string m_chFirstKey;
    // The destination folders known to be there: made once for all the
    // files they get, not once per file.
    std::unordered_set<std::string> m_FoldersThere;
    std::function<u32(const std::string&)> m_fnDone;
    u32 m_dwBlocks = 0, m_dwBlocksCopied = 0, m_dwStepBytes = COPY_STEP, m_dwFileSize = 0;
    u64 m_qwBytesDone = 0, m_qwFileStart = 0;

    std::vector<u8> m_ChangePoints;
    size_t m_nNextPoint = 0;
    u64 m_qwThreshold = 0;
    bool m_bHaveThreshold = false;

    bool m_bCopying = false;
    bool m_bPause = false;
    bool m_bStepper = false;  // the message loop steps this copy
    std::unique_ptr<IFileProgress> m_pProgress;
    PFNPAUSESCREEN m_pfnPause = nullptr;
    std::function<u32()> m_fnChange;
    u32 m_dwCounter = 0;
    std::unique_ptr<u8[]> m_pBuffer;
};
