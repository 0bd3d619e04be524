/*
 * Checks the small text files that setup writes at the end of an installation: the uninstall list,
 * the engine's Tool.ini and the file in the Windows folder that records the product's path. Each
 * test prepares input in the sandbox drives, starts the application through StartAt, calls one
 * writer and compares the result byte for byte with an expected text. Files are mostly read back
 * from the host side, past the code that wrote them. The name check that keeps a file inside its
 * folder has a table of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/pagedlzss.h"
#include "install/setupfiles.h"
#include "setupfixture.h"

namespace {

using setuptest::SetupTest;
using testsupport::SandboxDrives;
using testsupport::TempDir;

class EndFiles : public SetupTest {
protected:
    // Must come before any Write, since it replaces the uninstall list with an empty one. The
    // three globals outlast an application, so they are reset here; a test that needs other values
    // sets them after this call. The destination carries neither drive nor closing backslash:
    // volume 0 and this text together mean C:\Games\Marble.
    void StartAt(const std::string& ini)
    {
        Start(ini);
        app->m_chDestination = "Games\\Marble";
        app->m_btDestVolume = 0;  // C:
        app->m_pUninstIni = std::make_unique<CIniText>();
        g_bSlow = false;
        g_dwCDSpeed = 0;
        g_dwCPUSpeed = 0;
    }
    // The assertion ends only this helper when it fails, not the test that called it, though the
    // test is still marked as failed.
    void Write(const char* s, const char* k, const char* v)
    {
        ASSERT_EQ(app->m_pUninstIni->WriteString(s, k, v), ERR_NOERR);
    }
    // A packed file's contents, read through the paged file.
    std::string Unpacked(const std::string& path)
    {
        // Declared before the paged file that reads through it, so it is destroyed after it. The
        // marker texts returned on failure can't equal an expected content, and they show up in
        // the failure message.
        std::unique_ptr<CFile> media(Open(path));
        if (!media)
            return "<missing>";
        ERR err = ERR_NOERR;
        CPagedLzssFile f(media.get(), FALSE, FM_READ, &err);
        if (err != ERR_NOERR)
            return "<not packed>";
        // Sized by the unpacked length and filled with zeros. A read that stops short leaves zeros
        // at the end, and the comparison with the golden text fails.
        std::string s(f.GetSize(), '\0');
        u32 got = 0;
        f.Read(s.data(), static_cast<u32>(s.size()), &got);
        return s;
    }
};

// Sections and entries stand in the order in which the test writes them, with an empty line before
// every section but the first. The packed and the plain case share this text, since packing must
// not change the content.
const char kZuninstGolden[] =
    "[FILES]\r\n"
    "0 = C:\\Games\\Marble\\game\r\n"
    "1 = C:\\Games\\Marble\\Packs\\Pack2.pak\r\n"
    "\r\n[SHORTCUTS]\r\n"
    "0 = \"0\" \"Marbleby\" \"0\" \"0\" \"C:\\Games\\Marble\\game\" \"0\" \"Marbleby\" \"0\" \"0\" \"1\"\r\n"
    "\r\n[Uninstall]\r\n"
    "ERR_QUESTION = \"Remove Marbleby?\"\r\n"
    "\r\n[DESTINATION]\r\n"
    "TARGET = C:\\Games\\Marble\\\r\n"
    "\r\n[REGISTER]\r\n"
    "KEYNAME = Marbleby\r\n";

TEST_F(EndFiles, ZuninstIsWrittenWholePlainOrPacked)
{
    struct Case {
        const char* compress;  // [MAIN] COMPRESSINI, or null
        bool packed;
    };
    // Only the exact word TRUE packs the file. Lower case or a longer word that merely begins with
    // it gives the plain text, just as no entry does.
    const Case cases[] = {{nullptr, false}, {"TRUE", true}, {"true", false}, {"TRUE1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compress ? c.compress : "none");
        StartAt(std::string("[MAIN]\r\n") + (c.compress ? std::string("COMPRESSINI = ") + c.compress + "\r\n" : ""));
        sb.Put("Games/Marble/zuninst.ini", "old text that is longer than nothing");
        // The part file of a write that a kill cut short: taken over and gone.
        sb.Put("Games/Marble/zuninst.ini.new~", std::string(4096, 'x'));
        Write("FILES", "0", "C:\\Games\\Marble\\game");
        Write("FILES", "1", "C:\\Games\\Marble\\Packs\\Pack2.pak");
        Write("SHORTCUTS", "0",
              "\"0\" \"Marbleby\" \"0\" \"0\" \"C:\\Games\\Marble\\game\" \"0\" \"Marbleby\" \"0\" \"0\" \"1\"");
        Write("Uninstall", "ERR_QUESTION", "\"Remove Marbleby?\"");
        Write("DESTINATION", "TARGET", "C:\\Games\\Marble\\");
        Write("REGISTER", "KEYNAME", "Marbleby");
        EXPECT_EQ(app->WriteUninstallIni(), 0u);
        // The raw bytes are read from the host, so the plain case sees exactly what is on the
        // disk. The stale part file held 4096 bytes, far more than the golden text; any of them
        // left behind the new content would show here.
        const std::string raw = SandboxDrives::Get(sb.Host("Games/Marble/zuninst.ini"));
        if (c.packed) {
            // The signature proves that the file really is packed, and unpacking it proves that
            // the content is whole.
            EXPECT_EQ(raw.substr(0, 4), "LZSS");
            EXPECT_EQ(Unpacked("C:\\Games\\Marble\\zuninst.ini"), kZuninstGolden);
        } else {
            EXPECT_EQ(raw, kZuninstGolden);
        }
        EXPECT_EQ(SandboxDrives::Get(sb.Host("Games/Marble/zuninst.ini.new~")), "<missing>");
        EXPECT_TRUE(AutoBoxesShown().empty());
    }
}

TEST_F(EndFiles, ZuninstThatCannotBeWrittenIsReported)
{
    TempDir cd("mbsetupcd");
    SandboxDrives cdsb("D=" + cd.path + ":cdrom");
    // The volume table is built anew after drive D has been added; the search below relies on
    // finding it there.
    FSInitVolumes();
    StartAt("[MAIN]\r\n");
    Write("FILES", "0", "x");
    u8 cdVolume = 0;
    // If no volume is D, the loop stops at g_btVNum and the assertion below ends the test before
    // that number is used as a volume.
    while (cdVolume < g_btVNum && g_Volumes[cdVolume].chDrive != 'D')
        ++cdVolume;
    ASSERT_LT(cdVolume, g_btVNum);
    // Set after StartAt, which puts the destination back on drive C. With an empty folder name the
    // file belongs in the root, as D:\zuninst.ini in the message shows.
    app->m_btDestVolume = cdVolume;
    app->m_chDestination = "";
    EXPECT_EQ(app->WriteUninstallIni(), 17u);
    const auto boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    // The box says why (a disc is read-only) and what to do.
    EXPECT_EQ(boxes[0].text, "Cannot write file:D:\\zuninst.ini\n\nThe disk or folder is read-only. Make it writable, "
                             "then click Retry; or click Abort and install into a folder that may be written.");
    EXPECT_EQ(SandboxDrives::Get(cd.path + "/zuninst.ini"), "<missing>");
}

// Slow and /CD/ are present with values that must be replaced. The comment line, autorun, /Intro/
// and the Messages section must come through untouched.
const char kToolTemplate[] =
    "; engine configuration\r\n"
    "[main]\r\n"
    "autorun = SignIn\r\n"
    "Slow = 7\r\n"
    "[FS]\r\n"
    "/CD/ = Trans, D:\\old\\\r\n"
    "/Intro/ = Pack, intro.pak\r\n"
    "[Messages]\r\n"
    "Error = Error\r\n";

TEST_F(EndFiles, ToolIniKeepsTheTemplateAndSetsItsEntries)
{
    struct Case {
        bool slow;
        const char* golden;
    };
    // Replaced entries keep their line, while new ones go to the end of their own section: /HDD/
    // follows /Intro/ and stays ahead of [Messages]. A slow machine differs in two lines, Slow = 1
    // and the added AnimReadLimit.
    const Case cases[] = {
        {false,
         "; engine configuration\r\n"
         "[main]\r\n"
         "autorun = SignIn\r\n"
         "Slow = 0\r\n"
         "CDSpeed = 4000000000\r\n"
         "CPUSpeed = 166\r\n"
         "[FS]\r\n"
         "/CD/ = Trans, C:\\CD\\Packs/\r\n"
         "/Intro/ = Pack, intro.pak\r\n"
         "/HDD/ = Trans, .\\\r\n"
         "[Messages]\r\n"
         "Error = Error\r\n"},
        {true,
         "; engine configuration\r\n"
         "[main]\r\n"
         "autorun = SignIn\r\n"
         "Slow = 1\r\n"
         "AnimReadLimit = 32768\r\n"
         "CDSpeed = 4000000000\r\n"
         "CPUSpeed = 166\r\n"
         "[FS]\r\n"
         "/CD/ = Trans, C:\\CD\\Packs/\r\n"
         "/Intro/ = Pack, intro.pak\r\n"
         "/HDD/ = Trans, .\\\r\n"
         "[Messages]\r\n"
         "Error = Error\r\n"},
    };
    for (const Case& c : cases) {
        StartAt("[MAIN]\r\n");
        sb.Put("CD/Tool.ini", kToolTemplate);
        sb.Put("Games/Marble/Tool.ini", "an older one");
        g_bSlow = c.slow;
        // Larger than a signed 32-bit number can hold, so it must be written as unsigned; taken as
        // signed it would come out as -294967296.
        g_dwCDSpeed = 4000000000u;
        g_dwCPUSpeed = 166;
        EXPECT_EQ(app->WriteToolIni("C:\\Games\\Marble\\", "C:\\CD\\"), 0u);
        EXPECT_EQ(SandboxDrives::Get(sb.Host("Games/Marble/Tool.ini")), c.golden);
        EXPECT_EQ(SandboxDrives::Get(sb.Host("CD/Tool.ini")), kToolTemplate);  // the CD's stays
    }
    // Without a template nothing is written and nothing is said.
    AutoReset();
    StartAt("[MAIN]\r\n");
    // Putting a file there makes the target folder exist, so the absence of Tool.ini comes from
    // the missing template and not from a missing folder.
    sb.Put("Games/Other/x", "");
    EXPECT_EQ(app->WriteToolIni("C:\\Games\\Other\\", "C:\\NoCD\\"), SETUP_CANCEL);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Games/Other/Tool.ini")), "<missing>");
    EXPECT_TRUE(AutoBoxesShown().empty());
}

TEST_F(EndFiles, ProductPathIniFollowsAutorun)
{
    struct Case {
        const char* autorun;  // null: no autorun.ini
        const char* file;     // the file expected in the Windows folder, or null
        const char* text;
    };
    // The file is written only when section, File and EXE are all present under their exact names
    // and File is a bare name. EXE = Marble becomes the install folder, the name and .exe. In the
    // refused names, a separator, a drive or a dot name would lead away from the Windows folder.
    const Case cases[] = {
        {nullptr, nullptr, nullptr},
        {"[Config]\r\nFile = marble.ini\r\nEXE = Marble\r\n", "marble.ini",
         "[Marbleby]\r\nPath = C:\\Games\\Marble\\Marble.exe\r\n"},
        {"[Config]\r\nEXE = Marble\r\n", nullptr, nullptr},
        {"[Config]\r\nFile = marble.ini\r\n", nullptr, nullptr},
        {"[config]\r\nFile = marble.ini\r\nEXE = Marble\r\n", nullptr, nullptr},  // names are case-sensitive
        {"[Config]\r\nFile = ..\\escape.ini\r\nEXE = Marble\r\n", nullptr, nullptr},
        {"[Config]\r\nFile = sub/x.ini\r\nEXE = Marble\r\n", nullptr, nullptr},
        {"[Config]\r\nFile = C:x.ini\r\nEXE = Marble\r\n", nullptr, nullptr},
        {"[Config]\r\nFile = ..\r\nEXE = Marble\r\n", nullptr, nullptr},
        {"[Config]\r\nFile = .\r\nEXE = Marble\r\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autorun ? c.autorun : "none");
        const std::string windows = sb.c + "/Windows";
        // Everything an earlier case could have left is removed, autorun.ini too: the case without
        // one would otherwise read its predecessor's.
        std::filesystem::remove_all(windows);
        std::filesystem::create_directories(windows);
        std::filesystem::remove(sb.Host("autorun.ini"));
        std::filesystem::remove(sb.Host("escape.ini"));
        if (c.autorun)
            sb.Put("autorun.ini", c.autorun);
        StartAt("[MAIN]\r\n");
        app->WriteProductPath("C:\\Games\\Marble\\");
        std::vector<std::string> made;
        for (const auto& e : std::filesystem::directory_iterator(windows))
            if (e.is_regular_file())
                made.push_back(e.path().filename().string());
        if (!c.file) {
            EXPECT_TRUE(made.empty());
        } else {
            EXPECT_EQ(made, std::vector<std::string>{c.file});
            EXPECT_EQ(SandboxDrives::Get(windows + "/" + c.file), c.text);
        }
        // From the Windows folder, ..\escape.ini would land in the root of drive C, where listing
        // the Windows folder alone would not find it.
        EXPECT_EQ(SandboxDrives::Get(sb.Host("escape.ini")), "<missing>");
        EXPECT_TRUE(AutoBoxesShown().empty());
    }
}

TEST(PlainFileName, RefusesNamesThatLeaveTheFolder)
{
    // A colon is refused as well as both separators, because C:x names a file in drive C's current
    // folder. Only one or two dots alone have a special meaning, so three dots or a leading dot
    // make an ordinary name.
    const std::pair<const char*, bool> cases[] = {
        {"a.ini", true}, {"", false}, {".", false}, {"..", false}, {"a\\b", false},
        {"a/b", false},  {"C:x", false}, {"...", true}, {".hidden", true},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(IsPlainFileName(name), ok) << name;
}

}  // namespace
