/*
 * Runs the install copy engine on a sandboxed drive and checks the files it leaves, the progress
 * it reports, the message boxes it shows and the result codes it returns. A typical test puts
 * source files in the sandbox, calls StartWith to build an install.ini and a manager over it, adds
 * keys, calls Start, then drives Step, mostly through RunCopy, until the copy ends or a step
 * fails. Box answers, clock and clicks are scripted, so they must be queued before the step that
 * needs them. Tests that loop over cases share one fixture and have to clear or rebuild its state
 * between cases.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "install/component.h"
#include "install/filemgr.h"
#include "install/progress.h"
#include "install/tokens.h"
#include "platform/msgbox.h"
#include "setupfixture.h"

namespace {

using setuptest::SetupTest;
using testsupport::SandboxDrives;

// What the progress window would have shown, in order.
struct TShown {
    std::vector<std::string> files;  // destination of each file begun
    // One entry for each copy step and one more when the file is closed, run together over all
    // files of the copy.
    std::vector<u32> filePercents;
    std::vector<u32> totals;
};

// Turns the manager's progress calls into a list that can be compared. The manager owns this
// object through a unique_ptr, so the record itself is kept in the fixture, where it can still be
// read after the manager is reset.
class RecordProgress : public IFileProgress {
public:
    explicit RecordProgress(TShown* p) : m_p(p) {}
    void ShowFile(const char* pDest, const char*) override { m_p->files.push_back(pDest); }
    void ShowFilePercent(u32 n) override { m_p->filePercents.push_back(n); }
    void ShowTotal(u32 n) override { m_p->totals.push_back(n); }

private:
    // Not owned; points at the fixture's shown.
    TShown* m_p;
};

// Makes test data in which a misplaced block shows up. The term i * 7 alone repeats every 256
// bytes, so blocks 32768 bytes apart would be equal; i / 251 shifts them by 130 or 131. The seed
// makes files of different cases differ.
std::string Bytes(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
}

// Holds one manager and what it reported. Sizes, keys and destinations come from the ini text
// given to StartWith, so a test's entries must agree with the files it puts on the CD unless the
// mismatch is what it checks.
class FileMenager : public SetupTest {
protected:
    // install.ini with the CD file list given as entries of [CD1.Common].
    void StartWith(const std::string& entries, const std::string& more = std::string(), u32 cds = 1)
    {
        Start("[CD1.Common]\r\n" + entries + more, cds);
        app->m_chDestination = "Game\\";
        app->m_btDestVolume = 0;  // C:
        // A new, empty text each time, so the numbering that Listed reads starts at 0 again for
        // every case.
        app->m_pUninstIni = std::make_unique<CIniText>();
        // This is a global that a test may change, so it is set again here; the cluster counts
        // expected below rest on 4096.
        g_dwClusterBytes = 4096;
        fm = std::make_unique<CFileMenager>(app.get(), app->m_pIni.get());
        fm->SetProgress(std::make_unique<RecordProgress>(&shown));
    }
    // Steps until the copy ends; the sizes of the steps that copied bytes
    // are not visible, so the number of steps is answered.
    u32 RunCopy(u32* pSteps = nullptr, u32 limit = 100000)
    {
        u32 steps = 0, r = 0;
        // The limit keeps a copy that never finishes from hanging the run. A failing step is
        // counted too, and its code is the answer; reaching the limit answers 0, so the callers
        // also check the files or the progress.
        while (fm->IsCopying() && steps < limit) {
            r = fm->Step();
            ++steps;
            if (r != 0)
                break;
        }
        if (pSteps)
            *pSteps = steps;
        return r;
    }
    // Reads line n of the uninstall list's FILES section. The tests take an empty answer to mean
    // that there is no such line, which is also how the end of the list is found.
    std::string Listed(u32 n)
    {
        char buf[300] = {};
        app->m_pUninstIni->GetString("FILES", std::to_string(n).c_str(), buf, sizeof buf);
        return buf;
    }

    std::unique_ptr<CFileMenager> fm;
    TShown shown;
};

TEST_F(FileMenager, StepsPerFileFollowTheBlockSize)
{
    struct Case {
        u32 size;
        u32 steps;  // one to open, the copy steps, one to close
        std::vector<u32> percents;
    };
    // The figures follow from steps of 32768 bytes. For 70000 bytes the marks are 32768 (46 %),
    // 65536 (93 %) and 70000 (100 %), then 100 again on closing. A step that comes back short ends
    // the file, so an exact multiple such as 65536 needs one further step to find the end, and an
    // empty file still takes one.
    const Case cases[] = {
        {70000, 1 + 3 + 1, {46, 93, 100, 100}},
        {65536, 1 + 3 + 1, {50, 100, 100, 100}},  // two full steps, then one of 0 bytes
        {0, 1 + 1 + 1, {100, 100}},
        {32767, 1 + 1 + 1, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The record lives in the fixture and would otherwise still hold the previous case's
        // percentages.
        shown = TShown{};
        const std::string data = Bytes(c.size, 3);
        sb.Put("CD/f.bin", data);
        // The size is in quotes here and bare in the other tests; both forms have to be read
        // alike.
        StartWith("1.f = f.bin USERDEFINED\\Data\\ \"" + std::to_string(c.size) + "\"\r\n");
        ASSERT_EQ(fm->AddFile("1.f"), 0u);
        EXPECT_EQ(fm->TotalBytes(), c.size);
        ASSERT_EQ(fm->Start(), 0u);
        u32 steps = 0;
        EXPECT_EQ(RunCopy(&steps), 0u);
        EXPECT_EQ(steps, c.steps + 1);  // and the pass that finds nothing left
        EXPECT_EQ(shown.filePercents, c.percents);
        EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/Data/f.bin")), data);
        EXPECT_EQ(Listed(0), "C:\\Game\\Data\\f.bin");
        ASSERT_FALSE(shown.totals.empty());
        EXPECT_EQ(shown.totals.back(), 100u);
        // The manager was given plain pointers to the app and its ini, so it goes before the next
        // case sets these up again.
        fm.reset();
    }
}

// Follows the reference count of a key through adding and removing. Bytes and clusters change only
// when a count goes from 0 to 1 or back, and the copy takes only keys whose count is above 0.
TEST_F(FileMenager, SharedKeysCountOnceAndCopyOnce)
{
    sb.Put("CD/a.bin", Bytes(5000, 1));
    sb.Put("CD/b.bin", Bytes(9000, 2));
    sb.Put("CD/c.bin", Bytes(100, 3));
    StartWith("1.a = a.bin USERDEFINED\\ 5000\r\n"
              "1.b = b.bin USERDEFINED\\Sub\\b2.bin 9000\r\n"
              "1.c = c.bin USERDEFINED\\ 100\r\n");
    ASSERT_EQ(fm->AddFiles("1.b 1.a"), 0u);
    ASSERT_EQ(fm->AddFiles("1.a 1.c"), 0u);
    EXPECT_EQ(fm->TotalBytes(), 14100u);
    // Each file is rounded up to whole clusters by itself: with 4096 bytes, 5000 takes 2, 9000
    // takes 3 and 100 takes 1.
    EXPECT_EQ(fm->TotalClusters(), 2u + 3u + 1u);
    EXPECT_EQ(fm->RefCount("1.a"), 2u);
    fm->RemoveFile("1.c");
    // The count of 1.a drops from 2 to 1, so its 5000 bytes stay in the total; only the 100 bytes
    // of 1.c have left it.
    fm->RemoveFile("1.a");
    fm->RemoveFile("1.x");  // unknown: ignored
    EXPECT_EQ(fm->TotalBytes(), 14000u);
    // A key whose count has dropped to 0 stays in the list, so the length of the list is not the
    // number of files to copy.
    EXPECT_EQ(fm->ListedKeys(), (std::vector<std::string>{"1.a", "1.b", "1.c"}));
    fm->RemoveFile("1.c");  // already at 0: the totals stay
    EXPECT_EQ(fm->TotalBytes(), 14000u);
    g_dwClusterBytes = 512;
    // Needed after the cluster size changes, to bring the total up to date. At 512 bytes, 5000
    // takes 10 and 9000 takes 18; 1.c, at 0, adds nothing.
    fm->RecountClusters();
    EXPECT_EQ(fm->TotalClusters(), 10u + 18u);

    ASSERT_EQ(fm->Start(), 0u);
    EXPECT_EQ(RunCopy(), 0u);
    // Key order decides the copy order; the uncounted file is not copied.
    EXPECT_EQ(shown.files, (std::vector<std::string>{"C:\\Game\\a.bin", "C:\\Game\\Sub\\b2.bin"}));
    EXPECT_EQ(Listed(0), "C:\\Game\\a.bin");
    EXPECT_EQ(Listed(1), "C:\\Game\\Sub\\b2.bin");
    EXPECT_EQ(Listed(2), "");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/c.bin")), "<missing>");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/Sub/b2.bin")), Bytes(9000, 2));
}

TEST_F(FileMenager, AddFileRefusesEntriesItCannotUse)
{
    // 256 different folders fill the table of destination texts, so that the next new text has no
    // room while a repeated one still fits.
    std::string folders;
    for (int i = 0; i < 256; ++i)
        folders += "1.d" + std::to_string(1000 + i) + " = x USERDEFINED\\F" + std::to_string(i) + "\\ 1\r\n";
    StartWith("1.one = lonely\r\n"
              "1.nosize = x USERDEFINED\\\r\n"
              "1.badsize = x USERDEFINED\\ 12k\r\n"
              "1.over = x USERDEFINED\\Extra\\ 1\r\n"
              "1.same = y USERDEFINED\\F3\\ 1\r\n" +
              folders);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(fm->AddFile(("1.d" + std::to_string(1000 + i)).c_str()), 0u) << i;
    struct Case {
        const char* key;
        u32 result;
        const char* box;  // text of the box shown, or null
    };
    const Case cases[] = {
        // A key no list holds: install.ini lost its line, said with the file.
        {"1.missing", 4, "install.ini file is damaged or corrupted.\n\nC:\\install.ini names the file 1.missing to "
                         "install, but its lists of the CD's files (CD1.Common, CD1.WIN95) have no line for it: the "
                         "file was cut or damaged."},
        {"nodot", ERR_CDTYPE, "CD type"},
        {"1.one", ERR_INVALIDFORMAT, "Invlaid Format: \"lonely\" in section CD1.Common entry 1.one"},
        {"1.nosize", ERR_FILENOTFOUND, "File 1.nosize is not described"},
        {"1.badsize", ERR_FILENOTFOUND, "File 1.badsize is not described"},
        // A 257th destination text: refused, naming the key.
        {"1.over", ERR_INVALIDFORMAT, "Invlaid Format: \"x USERDEFINED\\Extra\\ 1\" in section CD1.Common entry 1.over"},
        {"1.same", 0, nullptr},  // a text already in the table
    };
    for (const Case& c : cases) {
        // Drops the boxes of the previous case, so that the count below is this case's alone.
        AutoReset();
        EXPECT_EQ(fm->AddFile(c.key), c.result) << c.key;
        const auto boxes = AutoBoxesShown();
        if (!c.box) {
            EXPECT_TRUE(boxes.empty()) << c.key;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.key;
            EXPECT_NE(boxes[0].text.find(c.box), std::string::npos) << boxes[0].text;
        }
    }
    // The 256 folder entries and 1.same have 1 byte each. The refused entries added nothing,
    // although some of them do have a readable size.
    EXPECT_EQ(fm->TotalBytes(), 257u);
}

TEST_F(FileMenager, ChangePointsSplitTheStepAtTheirBytes)
{
    sb.Put("CD/a.bin", Bytes(100000, 5));
    StartWith("1.a = a.bin USERDEFINED\\ 100000\r\n");
    struct Case {
        const char* list;
        u32 result;
        std::vector<u8> points;
    };
    // Accepted lists come out sorted and without duplicates, and a lone 0 means no points. A
    // refused list leaves none at all: the three points of the second case are gone after the
    // third. The last case stays in force for the copy below.
    const Case cases[] = {
        {"0", 0, {}},
        {"\"50 10 50 100\"", 0, {10, 50, 100}},
        {"10 101", ERR_INVALIDTIMING, {}},
        {"-5", ERR_INVALIDTIMING, {}},
        {"x", ERR_INVALIDTIMING, {}},
        {"25 75", 0, {25, 75}},
    };
    for (const Case& c : cases) {
        AutoReset();
        CTokens t(c.list);
        // A quoted list is a single token, and taking that token strips the quotes. A bare list of
        // several numbers splits into several tokens, so it is passed on whole.
        EXPECT_EQ(fm->SetChangePoints(t.Count() == 1 ? t[0] : c.list), c.result) << c.list;
        EXPECT_EQ(fm->ChangePoints(), c.points) << c.list;
    }
    // At each change the file's part holds exactly the bytes below the
    // point, under its temporary name: the part file a killed run left there
    // is taken over from its start. The final name comes only with the
    // whole file.
    sb.Put("Game/a.bin.new~", Bytes(200000, 9));
    std::vector<long> sizes;
    bool finalEarly = false;
    // Called in the middle of the copy, at each point. 25 % of 100000 is byte 25000, inside the
    // first 32768-byte block, and 75 % is byte 75000, inside the third, so both steps have to stop
    // short of their full block.
    fm->SetBackgroundChanger([&] {
        struct stat st {};
        // Once true it stays true, so a final file seen at either point is caught.
        finalEarly = finalEarly || ::stat(sb.Host("Game/a.bin").c_str(), &st) == 0;
        ::stat(sb.Host("Game/a.bin.new~").c_str(), &st);
        sizes.push_back(static_cast<long>(st.st_size));
        return 0u;
    });
    ASSERT_EQ(fm->AddFile("1.a"), 0u);
    ASSERT_EQ(fm->Start(), 0u);
    EXPECT_EQ(RunCopy(), 0u);
    EXPECT_EQ(sizes, (std::vector<long>{25000, 75000}));
    EXPECT_FALSE(finalEarly);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/a.bin")), Bytes(100000, 5));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/a.bin.new~")), "<missing>");
}

TEST_F(FileMenager, ReadErrorsAreRetriedIgnoredOrAbort)
{
    struct Case {
        std::vector<int> answers;
        u32 result;
        bool destLeft;
        std::vector<std::string> listed;
    };
    // The list grows each time a file is begun, which is why Retry lists short.bin twice. Abort
    // ends the copy before z.bin is begun, so z.bin is not listed.
    const Case cases[] = {
        // Retry copies the file again from its start (listed twice), then Ignore skips it.
        {{IDRETRY, IDIGNORE}, 0, false, {"C:\\Game\\short.bin", "C:\\Game\\short.bin", "C:\\Game\\z.bin"}},
        {{IDIGNORE}, 0, false, {"C:\\Game\\short.bin", "C:\\Game\\z.bin"}},
        {{IDABORT}, SETUP_CANCEL, false, {"C:\\Game\\short.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.size());
        AutoReset();
        shown = TShown{};
        // The source has 40000 bytes but its entry says 50000, so the data runs out before the
        // listed size is reached.
        sb.Put("CD/short.bin", Bytes(40000, 1));  // listed larger than it is
        sb.Put("CD/z.bin", Bytes(10, 2));
        StartWith("1.a = short.bin USERDEFINED\\ 50000\r\n1.z = z.bin USERDEFINED\\ 10\r\n");
        ::unlink(sb.Host("Game/short.bin").c_str());
        for (int a : c.answers)
            AutoBoxAnswer(a);
        ASSERT_EQ(fm->AddFiles("1.a 1.z"), 0u);
        ASSERT_EQ(fm->SetChangePoints("50 90"), 0u);
        // The points lie at 25005 and 45009 of 50010 bytes. The second is beyond the 40000 bytes
        // that exist, so it is reached only if the skipped file counts with its listed size. The
        // count is the same after a Retry, so a file begun again must not set off a point twice.
        u32 changes = 0;
        fm->SetBackgroundChanger([&] { return ++changes, 0u; });
        ASSERT_EQ(fm->Start(), 0u);
        EXPECT_EQ(RunCopy(), c.result);
        // Together with the count of boxes this shows that each answer met exactly one question.
        EXPECT_EQ(AutoBoxAnswersLeft(), 0u);
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), c.answers.size());
        EXPECT_EQ(boxes[0].text, "Cannot read file:C:\\CD\\short.bin\n\nThe file is shorter than the CD's list "
                                 "says: the CD was changed or is damaged. Put the whole CD in the drive, then click "
                                 "Retry.");
        std::vector<std::string> listed;
        for (u32 i = 0; !Listed(i).empty(); ++i)
            listed.push_back(Listed(i));
        EXPECT_EQ(listed, c.listed);
        // No part file stays, whatever the answer.
        struct stat st {};
        EXPECT_EQ(::stat(sb.Host("Game/short.bin").c_str(), &st) == 0, c.destLeft);
        EXPECT_NE(::stat(sb.Host("Game/short.bin.new~").c_str(), &st), 0);
        if (c.result == 0) {
            // The jump over the skipped file passes the 50 % point (of 50,010 bytes).
            EXPECT_EQ(changes, 2u);
            EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/z.bin")), Bytes(10, 2));
            EXPECT_EQ(shown.totals.back(), 100u);
        }
        fm.reset();
    }
}

TEST_F(FileMenager, MissingSourceOrUnusableDestinationEndsTheCopy)
{
    sb.Put("CD/here.bin", "x");
    sb.Put("Game/sub", "a file where a folder should be");
    struct Case {
        const char* entry;
        const char* box;
    };
    // Each names its own cause: the CD file that is not there, the entry
    // that names no place, the file that cannot be written (asked: Abort).
    const Case cases[] = {
        {"1.a = gone.bin USERDEFINED\\ 1\r\n", "File not found:C:\\CD\\gone.bin"},
        {"1.a = here.bin USERDEFINED\\..\\..\\x.bin 1\r\n", "File 1.a is not described"},
        {"1.a = here.bin USERDEFINED\\sub\\ 1\r\n",
         "Cannot write file:C:\\Game\\sub\\here.bin\n\nIts folder is not there, or a file stands where a folder of "
         "its path should be. Move what is in the way, then click Retry."},
    };
    for (const Case& c : cases) {
        AutoReset();
        AutoBoxAnswer(IDABORT);
        StartWith(c.entry);
        // Adding and starting succeed in all three cases. Neither looks at the source or at the
        // place the destination leads to; the first Step does, so that is where the error must
        // appear.
        ASSERT_EQ(fm->AddFile("1.a"), 0u);
        ASSERT_EQ(fm->Start(), 0u);
        EXPECT_EQ(fm->Step(), SETUP_CANCEL);
        EXPECT_FALSE(fm->IsCopying());
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        // A file gets its uninstall line only once its destination could be opened, so a copy that
        // fails before that leaves none.
        EXPECT_EQ(Listed(0), "");
        fm.reset();
    }
}

// The mode has to be carried over explicitly, since a newly created file does not take it from the
// source. Both directions are checked: run stays executable and doc.txt gets no execute bit for
// anyone.
TEST_F(FileMenager, CopiesKeepTheSourcesExecuteBit)
{
    sb.Put("CD/run", "#!/bin/sh\n");
    sb.Put("CD/doc.txt", "text");
    ::chmod(sb.Host("CD/run").c_str(), 0755);
    ::chmod(sb.Host("CD/doc.txt").c_str(), 0644);
    StartWith("1.a = run USERDEFINED\\ 10\r\n1.b = doc.txt USERDEFINED\\ 4\r\n");
    ASSERT_EQ(fm->AddFiles("1.a 1.b"), 0u);
    ASSERT_EQ(fm->Start(), 0u);
    EXPECT_EQ(RunCopy(), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(sb.Host("Game/run").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    ASSERT_EQ(::stat(sb.Host("Game/doc.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(FileMenager, FilesOfTheSecondCdAskForItOnce)
{
    sb.Put("CD/a.bin", "1");
    sb.Put("CD2/b.bin", "2");
    sb.Put("CD2/c.bin", "3");
    StartWith("1.a = a.bin USERDEFINED\\ 1\r\n",
              "[CD2.Common]\r\n2.b = b.bin USERDEFINED\\ 1\r\n2.c = c.bin USERDEFINED\\ 1\r\n", 2);
    // The index counts from 0, so entry 1 is the folder that stands for CD number 2.
    app->m_CDEmulation[1] = "C:\\CD2\\";
    AutoBoxAnswer(IDOK);
    // Given out of order on purpose. Key order puts 1.a first and the two files of CD 2 together,
    // so one question is enough.
    ASSERT_EQ(fm->AddFiles("2.c 1.a 2.b"), 0u);
    ASSERT_EQ(fm->Start(), 0u);
    EXPECT_EQ(RunCopy(), 0u);
    const auto boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Insert CD number 2");
    EXPECT_EQ(app->m_nCurrentCD, 2u);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/c.bin")), "3");

    // Cancel at the question ends the copy.
    AutoReset();
    fm.reset();
    StartWith("1.a = a.bin USERDEFINED\\ 1\r\n", "[CD2.Common]\r\n2.b = b.bin USERDEFINED\\ 1\r\n", 2);
    AutoBoxAnswer(IDCANCEL);
    ASSERT_EQ(fm->AddFiles("2.b"), 0u);
    ASSERT_EQ(fm->Start(), 0u);
    EXPECT_EQ(RunCopy(), SETUP_CANCEL);
}

// A CD gone as a whole (taken out, here its folder renamed) between two
// files is asked for again as a CD of another number is, as long as it is
// not back: once it is, the copy goes on with the file it stopped at; Cancel
// ends the copy. (A file missing on a CD that is there ends the copy as
// before: MissingSourceOrUnusableDestinationEndsTheCopy.)
TEST_F(FileMenager, ACdGoneAsAWholeIsAskedForUntilItIsBack)
{
    sb.Put("CD/a.bin", "1");
    sb.Put("CD/b.bin", "22");
    // The box watch below captures nothing, so what it uses is kept in statics.
    static std::string s_cd, s_away;
    static int s_boxes;
    s_cd = sb.Host("CD");
    s_away = sb.Host("CD-away");
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "put back");
        AutoReset();
        StartWith("1.a = a.bin USERDEFINED\\ 1\r\n1.b = b.bin USERDEFINED\\ 2\r\n");
        ASSERT_EQ(fm->AddFiles("1.a 1.b"), 0u);
        ASSERT_EQ(fm->Start(), 0u);
        // A finished file leaves the list, so a size of 1 means that a.bin is done and b.bin not
        // yet begun. The bound of 10 steps ends the loop if that never happens.
        for (int i = 0; i < 10 && fm->ListedKeys().size() == 2; ++i)
            ASSERT_EQ(fm->Step(), 0u);
        ASSERT_EQ(SandboxDrives::Get(sb.Host("Game/a.bin")), "1");
        ASSERT_EQ(::rename(s_cd.c_str(), s_away.c_str()), 0);
        // OK while it is still away asks again; the CD is back before the
        // second answer.
        s_boxes = 0;
        AutoBoxAnswer(IDOK);
        AutoBoxAnswer(cancel ? IDCANCEL : IDOK);
        // The first box leaves the CD away, so its OK has to lead to a second one. That second box
        // puts the folder back, also in the Cancel case, which shows that Cancel ends the copy
        // even though the CD has returned, and leaves the folder in place for the next pass.
        AutoBoxWatch([](const AutoBoxShown&) {
            if (++s_boxes == 2)
                ::rename(s_away.c_str(), s_cd.c_str());
        });
        EXPECT_EQ(RunCopy(), cancel ? SETUP_CANCEL : 0u);
        AutoBoxWatch(nullptr);
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 2u);
        for (const auto& b : boxes) {
            EXPECT_EQ(b.text, "Insert CD number 1");
            EXPECT_EQ(b.style & MB_TYPEMASK, MB_OKCANCEL);
        }
        EXPECT_FALSE(fm->IsCopying());
        if (cancel) {
            EXPECT_FALSE(std::filesystem::exists(sb.Host("Game/b.bin")));
        } else {
            EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/b.bin")), "22");
            EXPECT_EQ(Listed(1), "C:\\Game\\b.bin");
        }
        fm.reset();
        // Without this, the b.bin copied in the first pass would still be there when the Cancel
        // pass checks that none was written.
        std::filesystem::remove_all(sb.Host("Game"));
    }
}

TEST_F(FileMenager, PauseEndsOrResumesAndIsNotCopyTime)
{
    sb.Put("CD/a.bin", Bytes(100000, 9));
    struct Case {
        u32 screen;
        u32 result;
    };
    // The pause screen's answers 7 and SETUP_CANCEL both end the copy with SETUP_CANCEL; 8 lets it
    // go on.
    const Case cases[] = {{7, SETUP_CANCEL}, {SETUP_CANCEL, SETUP_CANCEL}, {8, 0}};
    for (const Case& c : cases) {
        StartWith("1.a = a.bin USERDEFINED\\ 100000\r\n");
        static u32 s_answer;
        s_answer = c.screen;
        fm->SetPauseScreen([](CWindow*, CIniText*) {
            AutoClockAdvance(5000000);  // five seconds in the pause
            return s_answer;
        });
        ASSERT_EQ(fm->AddFile("1.a"), 0u);
        g_dwCopyTime = 0;
        // Started by hand here, so that the copy time measured below begins at a known moment.
        g_dwCopyStart = mem.terminal.GetTime();
        ASSERT_EQ(fm->Start(), 0u);
        EXPECT_EQ(fm->Step(), 0u);  // opens
        EXPECT_EQ(fm->Step(), 0u);  // first block
        AutoClockAdvance(2000000);
        // Only leaves a request; the pause itself is held by the next Step, the first one RunCopy
        // makes.
        fm->RequestPause();
        EXPECT_EQ(RunCopy(), c.result);
        // The clock is advanced in microseconds and the copy time is kept in milliseconds: 2000000
        // before the pause gives 2000, and the five seconds inside it are left out.
        EXPECT_EQ(g_dwCopyTime, 2000u);
        if (c.result == 0) {
            EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/a.bin")), Bytes(100000, 9));
            // After resuming, the start is moved to the end of the pause. The scripted clock has
            // not moved since, so it still equals the present time.
            EXPECT_EQ(g_dwCopyStart, mem.terminal.GetTime());
        }
        fm.reset();
    }
}

TEST_F(FileMenager, TreesAddTheirLeavesFiles)
{
    StartWith("1.a = a USERDEFINED\\ 10\r\n1.b = b USERDEFINED\\ 20\r\n1.c = c USERDEFINED\\ 40\r\n",
              "[Leaf1]\r\nFILES = 1.a 1.b\r\n[Leaf2]\r\nFILES = 1.b 1.c\r\n");
    TComponentNode root;
    auto l1 = std::make_unique<TComponentNode>();
    l1->bLeaf = true;
    l1->section = "Leaf1";
    auto l2 = std::make_unique<TComponentNode>();
    l2->bLeaf = true;
    l2->section = "Leaf2";
    // The link has to be made before l1 is moved into the root; afterwards l1 is empty.
    l1->pNext = std::move(l2);
    root.pFirstChild = std::move(l1);
    ASSERT_EQ(fm->AddTree(&root), 0u);
    EXPECT_EQ(fm->TotalBytes(), 70u);  // the shared file once
    EXPECT_EQ(fm->RefCount("1.b"), 2u);
    // Takes only the first leaf and not its sibling: 1.a falls to 0 and 1.b to 1, so 70 - 10 = 60
    // bytes remain.
    fm->RemoveTree(root.pFirstChild.get());
    EXPECT_EQ(fm->TotalBytes(), 60u);
    // Goes over the first leaf a second time. 1.a is already at 0 and stays there, 1.b falls to 0,
    // and the second leaf then releases 1.c; no count may go below 0.
    fm->RemoveTree(&root);
    EXPECT_EQ(fm->TotalBytes(), 0u);
}

TEST(CopyPercent, SaturatesAndHandlesLargeFigures)
{
    struct Case {
        u64 part, whole;
        u32 want;
    };
    // Results are cut off, not rounded: 1 of 3 gives 33, and a share just under 50 % gives 49. In
    // the row with 2^62 the whole is one and a half times the part, so the answer is 66, though
    // 100 * 2^62 does not fit in 64 bits.
    const Case cases[] = {
        {0, 0, 100},                                      // nothing to copy is all done
        {5, 0, 100},
        {0, 10, 0},
        {1, 3, 33},
        {50000000, 100000000, 50},
        {4294967295ull, 4294967296ull * 2, 49},            // past the 32-bit range
        {u64{1} << 62, (u64{1} << 62) + (u64{1} << 61), 66},  // part * 100 would overflow
        {20, 10, 100},                                    // never above 100
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopyPercent(c.part, c.whole), c.want) << c.part << " of " << c.whole;
}

TEST_F(FileMenager, PercentagesOfALargeSparseFileNeverFall)
{
    // Just over 50 MB, because bytes * 100 passes the 32-bit range at about 42.9 million bytes. A
    // product kept in 32 bits would make the percentage fall back after some 81 % of this file.
    const u32 size = 50u * 1024 * 1024 + 123;
    sb.Put("CD/big.bin", "");
    // Extending the empty file gives it its full length without writing 50 MB of data.
    ASSERT_EQ(::truncate(sb.Host("CD/big.bin").c_str(), size), 0);
    sb.Put("CD/tail.bin", "tail");
    StartWith("1.a = big.bin USERDEFINED\\ " + std::to_string(size) + "\r\n1.b = tail.bin USERDEFINED\\ 4\r\n");
    ASSERT_EQ(fm->AddFiles("1.a 1.b"), 0u);
    ASSERT_EQ(fm->SetChangePoints("1 33 99"), 0u);
    u32 changes = 0;
    fm->SetBackgroundChanger([&] { return ++changes, 0u; });
    ASSERT_EQ(fm->Start(), 0u);
    EXPECT_EQ(RunCopy(), 0u);
    EXPECT_EQ(changes, 3u);
    // The large file alone takes 1600 full blocks and one of 123 bytes.
    ASSERT_GT(shown.totals.size(), 1600u);
    for (size_t i = 1; i < shown.totals.size(); ++i)
        ASSERT_GE(shown.totals[i], shown.totals[i - 1]) << i;
    // This holds across both files only because tail.bin fits in one step, so its first figure is
    // already 100.
    for (size_t i = 1; i < shown.filePercents.size(); ++i)
        ASSERT_GE(shown.filePercents[i], shown.filePercents[i - 1]) << i;
    EXPECT_EQ(shown.totals.back(), 100u);
    struct stat st {};
    ASSERT_EQ(::stat(sb.Host("Game/big.bin").c_str(), &st), 0);
    EXPECT_EQ(static_cast<u32>(st.st_size), size);
}

}  // namespace

namespace {

TEST_F(FileMenager, ProgressWindowShowsTheCopyAndItsButtonPauses)
{
    setuptest::SavePicture("C:\\p.bmp", 200, 60, 8, [](int, int) -> u8 { return 7; });
    setuptest::SavePicture("C:\\btn.bmp", 10, 10, 8, [](int, int) -> u8 { return 9; });
    setuptest::SaveBlockFont("C:\\f.fnt");
    sb.Put("CD/a.bin", Bytes(100000, 4));
    StartWith("1.a = a.bin USERDEFINED\\ 100000\r\n",
              "[Progress]\r\nBACKGROUND = C:\\p.bmp \"10 10\"\r\nFONT = C:\\f.fnt\r\nCLRFILL = 255,255,255\r\n"
              "CLREMPTY = 0,0,0\r\nEXITBTN = C:\\btn.bmp \"180 20\" 1\r\nDSTRECT = 5 5 184 14\r\n"
              "SRCRECT = 5 20 64 29\r\nTOTALRECT = 0 40 99 49\r\nCOLORTEXT = 128,128,128\r\n");
    ASSERT_EQ(fm->ShowProgress(), 0u);
    static int s_paused;
    s_paused = 0;
    fm->SetPauseScreen([](CWindow*, CIniText*) { return ++s_paused, 7u; });
    ASSERT_EQ(fm->AddFile("1.a"), 0u);
    ASSERT_EQ(fm->Start(), 0u);
    EXPECT_EQ(fm->Step(), 0u);
    EXPECT_EQ(fm->Step(), 0u);
    // The window's picture is placed at 10,10 and measures 200 by 60, so the point 20,20 lies on
    // it.
    auto* wnd = dynamic_cast<CProgressWnd*>(app->ChildFromPoint(TPoint{20, 20}));
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetLine2(), "C:\\...");  // the source, shortened to SRCRECT
    // One block of 32768 out of 100000 bytes is 32 %, for the file and, as it is the only file,
    // for the total as well.
    EXPECT_NE(wnd->GetLine1().find("[32%]"), std::string::npos) << wnd->GetLine1();
    EXPECT_EQ(wnd->GetTotal(), 32u);
    // The button is at 180,20 inside a window at 10,10, so it covers 190,30 to 200,40 on the
    // screen and this is its middle. The click only requests the pause; the next Step holds it.
    mem.Move(195, 35);
    mem.Click(195, 35);
    mem.Pump(2);
    EXPECT_EQ(fm->Step(), SETUP_CANCEL);
    EXPECT_EQ(s_paused, 1);
    fm.reset();  // takes its window along
    mem.Pump(1);

    // A progress section that does not load: 4, reported.
    AutoReset();
    StartWith("1.a = a.bin USERDEFINED\\ 100000\r\n", "[Progress]\r\n");
    EXPECT_EQ(fm->ShowProgress(), 4u);
    EXPECT_EQ(AutoBoxesShown().size(), 1u);
}

}  // namespace

namespace {

// The pause shows the real Exit screen: each wait of its loop takes the
// next queued click.
std::deque<std::pair<int, int>>& Clicks()
{
    static std::deque<std::pair<int, int>> clicks;
    return clicks;
}

TEST_F(FileMenager, PauseAsksTheExitScreen)
{
    static testsupport::MemDesktop* s_mem;
    s_mem = &mem;
    // Stands in for the wait of the Exit screen's loop. The clock moves at least 1 ms per call,
    // even for a wait of 0, so time never stands still, and one click at most is delivered per
    // wait.
    SetSetupWait([](u32 ms) {
        AutoClockAdvance(static_cast<u64>(ms ? ms : 1) * 1000);
        if (Clicks().empty())
            return;
        const auto [x, y] = Clicks().front();
        Clicks().pop_front();
        s_mem->terminal.Push({testsupport::MemInputKind::MouseMove, 0, x, y, 0});
        s_mem->terminal.Push({testsupport::MemInputKind::LeftDown, 0, x, y, 0});
        s_mem->terminal.Push({testsupport::MemInputKind::LeftUp, 0, x, y, 0});
    });
    setuptest::SavePicture("C:\\exit.bmp", 100, 60, 8, [](int, int) -> u8 { return 6; });
    setuptest::SavePicture("C:\\btn.bmp", 10, 10, 8, [](int, int) -> u8 { return 3; });
    setuptest::SaveBlockFont("C:\\f.fnt");
    SetDefaultFont(GetFont("C:\\f.fnt"));
    sb.Put("CD/a.bin", Bytes(100000, 2));
    const std::string exitSection = "[Exit]\r\nBACKGROUND = C:\\exit.bmp \"300 300\"\r\nRESUMEBTN = C:\\btn.bmp \"10 10\" 1\r\n"
                                    "EXITBTN = C:\\btn.bmp \"30 10\" 1\r\n";
    struct Case {
        bool section;
        int clickX;  // 0: no click
        u32 result;
    };
    // The Exit picture is at 300,300 with 10 by 10 buttons at 10,10 and 30,10, so 315,315 hits the
    // first and 335,315 the second.
    const Case cases[] = {
        {true, 300 + 15, 0},               // RESUMEBTN: the copy goes on with the same file
        {true, 300 + 35, SETUP_CANCEL},    // EXITBTN
        {false, 0, SETUP_CANCEL},          // no Exit screen to ask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clickX);
        AutoReset();
        Clicks().clear();
        StartWith("1.a = a.bin USERDEFINED\\ 100000\r\n", c.section ? exitSection : std::string());
        ASSERT_EQ(fm->AddFile("1.a"), 0u);
        ASSERT_EQ(fm->Start(), 0u);
        EXPECT_EQ(fm->Step(), 0u);
        EXPECT_EQ(fm->Step(), 0u);
        // The first block is already copied, so a resumed copy has to go on in the middle of the
        // file, and the comparison below would show a lost or doubled block.
        fm->RequestPause();
        if (c.clickX)
            Clicks().push_back({c.clickX, 300 + 15});
        EXPECT_EQ(RunCopy(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(SandboxDrives::Get(sb.Host("Game/a.bin")), Bytes(100000, 2));
        }
        // The Exit screen must be gone whichever way it was left, or it would go on holding the
        // input.
        EXPECT_EQ(mem.desktop->GetModalWindow(), nullptr);
        fm.reset();
    }
    // The wait hook uses this test's desktop through s_mem, so it must not stay set for the tests
    // that follow.
    SetSetupWait(nullptr);
}

}  // namespace
