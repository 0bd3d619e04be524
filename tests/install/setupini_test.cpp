/*
 * Install.ini text goes through LoadInstallIni, plain and packed, is written back by SaveSetupIni,
 * and has its CD file entries measured by LoadCDFileLists. The first group of tests works on files
 * in the sandbox or on a mounted CD; the second hands the text to Start and reads the rewritten
 * entries back from the application's m_pIni. Failures are judged by the returned code and the
 * boxes recorded, so the loops that expect boxes call AutoReset before a case to begin with none.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "install/pagedlzss.h"
#include "install/setupfiles.h"
#include "setupfixture.h"

namespace {

using setuptest::PutPacked;

using setuptest::SetupTest;
using testsupport::SandboxDrives;
using testsupport::TempDir;

const char kIni[] = "[MAIN]\r\nCAPTION = Marbleby Setup\r\n[CDS]\r\nCDNUM = 1\r\n";

// The text as a paged LZSS file, written by the paged file itself.
class InstallIni : public SetupTest {
protected:
    std::string Caption(CIniText* ini)
    {
        char buf[64] = {};
        ini->GetString("MAIN", "CAPTION", buf, sizeof buf);
        return buf;
    }
};

TEST_F(InstallIni, PlainAndPackedReadAlike)
{
    sb.Put("install.ini", kIni);
    PutPacked("C:\\packed.ini", kIni);
    for (const char* name : {"install.ini", "C:\\packed.ini"}) {
        CIniText ini;
        // Starts at false, so the packed pass succeeds only when the loader sets it.
        bool packed = false;
        EXPECT_EQ(LoadInstallIni(name, &ini, &packed), 0u) << name;
        EXPECT_EQ(Caption(&ini), "Marbleby Setup") << name;
        EXPECT_EQ(packed, std::string(name) == "C:\\packed.ini");
    }
    EXPECT_TRUE(AutoBoxesShown().empty());
}

TEST_F(InstallIni, FailuresAreReported)
{
    sb.Put("short.ini", "[M");
    // It begins like a packed file but does not go on as one, so the expected result is a damaged
    // file and not plain text.
    sb.Put("bad.ini", "LZSS\x01\x02\x03 not a paged file at all");
    struct Case {
        const char* name;
        u32 result;
        const char* box;  // each names its cause and the file
    };
    const Case cases[] = {
        {"missing.ini", ERR_NOINI, "File not found:C:\\missing.ini"},
        {"bad.ini", ERR_CORRUPTEDINI, "The C:\\bad.ini file is damaged or corrupted."},
    };
    for (const Case& c : cases) {
        AutoReset();
        CIniText ini;
        EXPECT_EQ(LoadInstallIni(c.name, &ini), c.result) << c.name;
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, c.box);
    }
    // A file shorter than the packed mark (empty, or cut within its first
    // line) is a short plain text, which reads: what it lacks is said where
    // it is looked for, not as a file that cannot be read.
    for (const char* text : {"[M", ""}) {
        AutoReset();
        sb.Put("short.ini", text);
        CIniText ini;
        EXPECT_EQ(LoadInstallIni("short.ini", &ini), 0u) << text;
        EXPECT_TRUE(AutoBoxesShown().empty()) << text;
    }
}

TEST_F(InstallIni, OnACdItIsRead)
{
    TempDir cd("mbsetupcd");
    std::ofstream(cd.path + "/install.ini") << kIni;
    // Declared after cd, so the drive goes away before the folder it stands on is deleted.
    SandboxDrives cdsb("D=" + cd.path + ":cdrom");
    CIniText ini;
    // Starts at true, so the check below proves that the loader clears it for a plain file.
    bool packed = true;
    EXPECT_EQ(LoadInstallIni("D:\\install.ini", &ini, &packed), 0u);
    EXPECT_FALSE(packed);
    EXPECT_EQ(Caption(&ini), "Marbleby Setup");
}

TEST_F(InstallIni, SavedBackWholeInItsOwnForm)
{
    for (bool packed : {false, true}) {
        Start(kIni);
        // The value has quotes of its own and a backslash right before one of them; both must
        // survive the way to the file and back.
        ASSERT_EQ(app->m_pIni->WriteString("CD1.Common", "1.a", "\"a\" \"USERDEFINED\\\" \"5\""), ERR_NOERR);
        ASSERT_EQ(SaveSetupIni(app->m_pIni.get(), "C:\\install.ini", packed), ERR_NOERR);
        CIniText back;
        // Starts at the opposite of what is expected, so an untouched flag fails in both passes.
        bool wasPacked = !packed;
        ASSERT_EQ(LoadInstallIni("install.ini", &back, &wasPacked), 0u);
        EXPECT_EQ(wasPacked, packed);
        char buf[64] = {};
        back.GetString("CD1.Common", "1.a", buf, sizeof buf);
        EXPECT_STREQ(buf, "\"a\" \"USERDEFINED\\\" \"5\"");
        // A finished save leaves nothing behind under this second name.
        EXPECT_EQ(SandboxDrives::Get(sb.Host("install.ini.new~")), "<missing>");
    }
}

class CdFileLists : public SetupTest {
protected:
    // Reads from the application's text in memory, so Start must have run first.
    std::string Entry(const char* section, const char* key)
    {
        char buf[300] = {};
        app->m_pIni->GetString(section, key, buf, sizeof buf);
        return buf;
    }
};

TEST_F(CdFileLists, EntriesGetTheirMeasuredSizes)
{
    // Sizes around the 16-bit limit: cut to 16 bits, 70000 would read as 4464 and 65536 as 0,
    // which only the empty b.bin may show.
    sb.Put("CD/a.bin", std::string(70000, 'a'));
    sb.Put("CD/Sub/b.bin", "");
    sb.Put("CD2/c.bin", std::string(65536, 'c'));
    // 1.a carries an outdated 17 that the measured 70000 replaces; 1.b has no size yet and needs
    // its quotes because of the space in the folder name.
    const std::string ini =
        "[CD1.Common]\r\n1.a = a.bin USERDEFINED\\ 17\r\n"
        "[CD1.WIN95]\r\n1.b = \"Sub\\b.bin\" \"USERDEFINED\\Data Files\\\"\r\n"
        "[cd1.common]\r\n1.x = gone.bin USERDEFINED\\\r\n"  // another section: names are case-sensitive
        "[CD2.Common]\r\n2.c = c.bin USERDEFINED\\\r\n";
    for (bool emulated : {false, true}) {
        SCOPED_TRACE(emulated);
        // The count of 2 also gives m_CDEmulation two empty strings, which the assignments below
        // rely on.
        Start(ini, 2);
        if (emulated) {
            app->m_CDEmulation[0] = "C:\\CD\\";
            app->m_CDEmulation[1] = "C:\\CD2\\";
        }
        EXPECT_EQ(app->LoadCDFileLists(), 0u);
        EXPECT_EQ(Entry("CD1.Common", "1.a"), "\"a.bin\" \"USERDEFINED\\\" \"70000\"");
        EXPECT_EQ(Entry("CD1.WIN95", "1.b"), "\"Sub\\b.bin\" \"USERDEFINED\\Data Files\\\" \"0\"");
        EXPECT_EQ(Entry("cd1.common", "1.x"), "gone.bin USERDEFINED\\");
        // Other CDs are measured only when they are emulated.
        EXPECT_EQ(Entry("CD2.Common", "2.c"),
                  emulated ? "\"c.bin\" \"USERDEFINED\\\" \"65536\"" : "c.bin USERDEFINED\\");
        EXPECT_TRUE(AutoBoxesShown().empty());
    }
}

TEST_F(CdFileLists, BadEntriesStopTheMeasuring)
{
    sb.Put("CD/a.bin", "x");
    struct Case {
        const char* entry;
        u32 result;
        const char* box;
    };
    // An entry without a target folder, one whose file is absent from the source folder C:\CD\,
    // and one with a quote inside a bare word.
    const Case cases[] = {
        {"1.a = a.bin", ERR_INVALIDFORMAT, "Invlaid Format: \"a.bin\" in section CD1.Common entry 1.a"},
        {"1.a = gone.bin USERDEFINED\\", ERR_FILENOTFOUND, "File not found:C:\\CD\\gone.bin"},
        {"1.a = a\"b USERDEFINED\\", ERR_INVALIDFORMAT, "Invlaid Format:"},
    };
    for (const Case& c : cases) {
        AutoReset();
        Start(std::string("[CD1.Common]\r\n") + c.entry + "\r\n");
        EXPECT_EQ(app->LoadCDFileLists(), c.result) << c.entry;
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 1u) << c.entry;
        // Only a part is compared, since the last case gives just the start of its message.
        EXPECT_NE(boxes[0].text.find(c.box), std::string::npos) << boxes[0].text;
    }
}

}  // namespace
