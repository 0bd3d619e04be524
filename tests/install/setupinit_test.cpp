/*
 * CSetupApp::Init runs here as a whole, from finding install.ini to measuring the files it lists,
 * against a small CD folder in the sandbox. SetUp lays out the font, palette picture, pak and data
 * file that BaseIni refers to; RunInit then builds the application and returns Init's result, and
 * the tests look at the application, the window title and the boxes. Snapshots of the folder taken
 * before and after show that Init writes nothing to disk. Between runs the application is dropped
 * first and the paks after it, as in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "install/cursors.h"
#include "install/pagedlzss.h"
#include "install/setupfiles.h"
#include "setupfixture.h"

namespace {

using setuptest::PutPacked;

using testsupport::SandboxDrives;
using testsupport::TempDir;

// Every file below a host folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder)
{
    // Keys are paths relative to the folder, and subfolders get a marker as their value, so
    // comparing two maps also notices an added, removed or renamed item, even an empty folder.
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        out[std::filesystem::relative(e.path(), folder).string()] =
            e.is_regular_file() ? SandboxDrives::Get(e.path().string()) : std::string("<folder>");
    return out;
}

// The extra text lands behind the CD1.Common entries, so it has to open with a section header of
// its own or its keys would join that section.
std::string BaseIni(const std::string& more = std::string())
{
    return "[MAIN]\r\nCAPTION = Marbleby Setup\r\nDEFAULTFONT = C:\\f.fnt\r\nPalfile = C:\\pal.bmp\r\n"
           "[CDS]\r\nCDNUM = 1\r\n"
           "[DIALOGS]\r\nSTANDART = dlg.pak\r\n"
           "[CD1.Common]\r\n1.a = a.bin USERDEFINED\\\r\n" +
           more;
}

class SetupInit : public setuptest::SetupTest {
protected:
    void SetUp() override
    {
        // Has to come first: it sets up the sandbox written to below and the volumes that
        // g_pPrgVol belongs to.
        SetupTest::SetUp();
        setuptest::SaveBlockFont("C:\\f.fnt");
        setuptest::SavePicture("C:\\pal.bmp", 4, 4, 16, [](int, int) -> u8 { return 1; });
        sb.Put("CD/dlg.pak", SandboxDrives::Get(TEST_DATA_DIR "/pack/game.pak"));
        sb.Put("CD/a.bin", std::string(70000, 'a'));
        // What setup's command line does: the CD's folder becomes the program's.
        ASSERT_NE(g_pPrgVol, nullptr);
        std::strcpy(g_pPrgVol->chPath, "C:\\CD\\");
    }
    void TearDown() override
    {
        FreeSetupCursors();
        SetupTest::TearDown();
    }
    // Unlike Start, this loads no text itself: Init has to find and read the named file. The
    // application stays in app after a failure too. Callers drop the previous one beforehand,
    // because reset would delete it only after the new one was constructed.
    u32 RunInit(const char* name = "install.ini")
    {
        auto* a = new CSetupApp(mem.desktop, name);
        app.reset(a);
        g_pMain = a;
        return a->Init();
    }
    std::string Entry(const char* section, const char* key)
    {
        char buf[300] = {};
        app->m_pIni->GetString(section, key, buf, sizeof buf);
        return buf;
    }
};

// The sizes are measured into the text in memory; the folder, which may be
// written (a copy of the CD on a disk), stays as it was to the byte.
TEST_F(SetupInit, ReadsPlainOrPackedAndMeasuresInMemoryOnly)
{
    const char* measured = "\"a.bin\" \"USERDEFINED\\\" \"70000\"";
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        // A size the file no longer has: the file's own is taken.
        const std::string text = BaseIni() + "[CD1.WIN95]\r\n1.b = a.bin USERDEFINED\\Sub\\ 12\r\n";
        if (packed)
            PutPacked("C:\\install.ini", text);
        else
            sb.Put("install.ini", text);
        // Taken after install.ini is in place, so a difference later can only come from the run.
        const auto before = FolderBytes(sb.c);
        EXPECT_EQ(RunInit(), 0u);
        EXPECT_TRUE(AutoBoxesShown().empty());
        EXPECT_EQ(app->m_chSourceDir, "C:\\CD\\");
        EXPECT_EQ(app->m_nCDs, 1u);
        EXPECT_EQ(Entry("CD1.Common", "1.a"), measured);
        EXPECT_EQ(Entry("CD1.WIN95", "1.b"), "\"a.bin\" \"USERDEFINED\\Sub\\\" \"70000\"");
        ASSERT_TRUE(app->m_pUninstIni);
        // The uninstaller's text exists after Init but has no content yet.
        EXPECT_TRUE(app->m_pUninstIni->IsEmpty());
        char title[64] = {};
        mem.window->GetTitle(title, sizeof title);
        EXPECT_STREQ(title, "Marbleby Setup");
        EXPECT_NE(app->Style() & WS_SETCURSOR, 0u);
        EXPECT_EQ(FolderBytes(sb.c), before);
        app.reset();
        ReleasePaks();
    }
}

TEST_F(SetupInit, AnEmulatedCdIsTheSourceAndACdIsNeverWritten)
{
    TempDir cd("mbsetupcd");
    std::filesystem::copy_file(sb.Host("CD/dlg.pak"), cd.path + "/dlg.pak");
    // Five bytes, against 70000 in the sandbox's CD folder: the size in the entry tells which of
    // the two files was measured.
    std::ofstream(cd.path + "/a.bin") << std::string(5, 'x');
    const std::string text = BaseIni();
    // Binary mode keeps the line ends as they are, as the comparison with text below needs.
    std::ofstream(cd.path + "/install.ini", std::ios::binary) << text;
    // The sandbox's drives, and D: a CD.
    const std::string drives = std::string(std::getenv("PLAT_DRIVES")) + ";D=" + cd.path + ":cdrom";
    testsupport::ScopedEnv withCd("PLAT_DRIVES", drives.c_str());
    // The changed variable takes effect in steps: drives are read again, then volumes are built
    // from them, and only then is the program folder set, on the volume that now counts.
    PlatReloadDrives();
    FSInitVolumes();
    ASSERT_NE(g_pPrgVol, nullptr);
    std::strcpy(g_pPrgVol->chPath, "D:\\");
    EXPECT_EQ(RunInit("D:\\install.ini"), 0u);
    EXPECT_EQ(app->m_chSourceDir, "D:\\");
    EXPECT_EQ(Entry("CD1.Common", "1.a"), "\"a.bin\" \"USERDEFINED\\\" \"5\"");
    EXPECT_EQ(SandboxDrives::Get(cd.path + "/install.ini"), text);  // the CD is unchanged
    app.reset();
    ReleasePaks();

    // CDEmulation1 replaces the source folder; install.ini stays as it was.
    sb.Put("install.ini", "[MAIN]\r\nDEFAULTFONT = C:\\f.fnt\r\nPalfile = C:\\pal.bmp\r\n[CDS]\r\nCDNUM = 1\r\n"
                          "CDEmulation1 = C:\\Emu\r\n[DIALOGS]\r\nSTANDART = dlg.pak\r\n"
                          "[CD1.Common]\r\n1.a = a.bin USERDEFINED\\\r\n");
    sb.Put("Emu/dlg.pak", SandboxDrives::Get(sb.Host("CD/dlg.pak")));
    sb.Put("Emu/a.bin", "12");
    const auto before = FolderBytes(sb.c);
    EXPECT_EQ(RunInit(), 0u);
    EXPECT_EQ(app->m_chSourceDir, "C:\\Emu\\");
    EXPECT_EQ(Entry("CD1.Common", "1.a"), "\"a.bin\" \"USERDEFINED\\\" \"2\"");
    EXPECT_EQ(FolderBytes(sb.c), before);
    char title[64] = {};
    mem.window->GetTitle(title, sizeof title);
    // This ini has no CAPTION, so the title falls back to the plain word.
    EXPECT_STREQ(title, "Setup");
}

TEST_F(SetupInit, MissingPiecesAreNamed)
{
    struct Case {
        std::string ini;
        u32 result;
        const char* box;
    };
    // The texts get more complete from case to case, which also fixes the order of the checks: a
    // bad CDNUM is reported although other sections are missing too, then the font, then the
    // palette. The last two are complete but list a bad file, and Init answers those with
    // SETUP_CANCEL instead of the file's own error.
    const Case cases[] = {
        {"[MAIN]\r\nDEFAULTFONT = C:\\f.fnt\r\n", ERR_MISSSEC, "Missing Section:\"CDS\" Entry:CDNUM."},
        {"[CDS]\r\nCDNUM = 0\r\n", ERR_INVALIDFORMAT, "Invlaid Format: \"0\" in section CDS entry CDNUM"},
        {"[CDS]\r\nCDNUM = 1\r\n[DIALOGS]\r\nSTANDART = dlg.pak\r\n", ERR_MISSSEC,
         "Missing Section:\"MAIN\" Entry:DEFAULTFONT."},
        {"[MAIN]\r\nDEFAULTFONT = C:\\none.fnt\r\n[CDS]\r\nCDNUM = 1\r\n[DIALOGS]\r\nSTANDART = dlg.pak\r\n",
         ERR_LOADFONT, "C:\\none.fnt"},
        {"[MAIN]\r\nDEFAULTFONT = C:\\f.fnt\r\n[CDS]\r\nCDNUM = 1\r\n[DIALOGS]\r\nSTANDART = dlg.pak\r\n",
         ERR_MISSSEC, "Missing Section:\"MAIN\" Entry:PalFile."},
        {BaseIni("[CD1.WIN95]\r\n1.b = gone.bin USERDEFINED\\\r\n"), SETUP_CANCEL, "File not found:C:\\CD\\gone.bin"},
        // 4 GB and more: readable, but no size the list can describe.
        {BaseIni("[CD1.WIN95]\r\n1.b = huge.bin USERDEFINED\\\r\n"), SETUP_CANCEL, "File C:\\CD\\huge.bin is not described"},
    };
    // Sparse: no disk space is taken.
    sb.Put("CD/huge.bin", "");
    // 0x100000000 is 4294967296, one more than 32 bits can hold; cut to 32 bits the size would be
    // 0.
    std::filesystem::resize_file(sb.Host("CD/huge.bin"), 0x100000000ull);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        AutoReset();
        sb.Put("install.ini", c.ini);
        EXPECT_EQ(RunInit(), c.result);
        const auto boxes = AutoBoxesShown();
        ASSERT_FALSE(boxes.empty());
        // The last box is the one that has to name the cause; earlier ones are allowed.
        EXPECT_NE(boxes.back().text.find(c.box), std::string::npos) << boxes.back().text;
        app.reset();
        ReleasePaks();
    }
    AutoReset();
    // Removes the text left by the last case, so that Init finds no install.ini at all.
    std::filesystem::remove(sb.Host("install.ini"));
    EXPECT_EQ(RunInit(), ERR_NOINI);
}

}  // namespace
