/*
 * Checks the setup program's helper functions by running them on small install.ini texts and
 * comparing results, output values and the message boxes they leave behind. Nearly every test
 * begins with Start, which gives the fixture an app on that ini text; files that a test needs are
 * put into the sandbox that plays drive C:. Boxes are recorded instead of waiting for a user, and
 * answers are queued before the call that will ask. The recorded boxes, the clock and the mounted
 * paks outlive a single call, so the tests reset or release them between cases, and a box count
 * holds only from the last AutoReset.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "install/setupmsg.h"
#include "platform/msgbox.h"
#include "setupfixture.h"
#include "install/cursors.h"
#include "srclib/files/packfile.h"

namespace {

using setuptest::SetupTest;

// Writes left, top, right, bottom as one string, so a table can hold the wanted rectangle as text
// and a failed check prints all four sides.
std::string R(const TRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::vector<AutoBoxShown> Boxes() { return AutoBoxesShown(); }

class SetupUtil : public SetupTest {};

// Without a parent the words place the rectangle on a 640 x 480 screen; with one, inside the
// parent, whose right and bottom sides belong to it (100 to 299 is 200 wide).
TEST_F(SetupUtil, ParseRectForms)
{
    Start("[MAIN]\r\n");
    const TRect parent{100, 50, 299, 149};  // 200 x 100
    struct Case {
        const char* text;
        i32 w, h;
        const TRect* parent;
        bool ok;
        const char* want;
        bool boxed;  // ERR_COORD shown
    };
    // The forms count the far side differently. CENTERED, BEGIN and END give left + w: (640 - 200)
    // / 2 = 220, and 220 + 200 = 420. Two numbers give the last pixel: 10 with width 5 ends at 14.
    // With four numbers, w and h are no size but an offset added to both corners: 1 2 30 40 moved
    // by 5, 6 becomes 6,8,35,46. A wrong count of numbers or a reversed rectangle fails silently;
    // the other failures show a box.
    const Case cases[] = {
        {"CENTERED", 200, 100, nullptr, true, "220,190,420,290", false},
        {"CENTERED", 100, 50, &parent, true, "150,75,250,125", false},
        {"CENTERED", 800, 100, nullptr, true, "0,190,640,290", false},  // wider than the screen
        {"BEGIN", 30, 20, nullptr, true, "0,0,30,20", false},
        {"BEGIN", 30, 20, &parent, true, "100,50,130,70", false},
        {"BEGIN", 300, 20, &parent, true, "100,50,299,70", false},      // clipped to the parent
        {"END", 30, 20, nullptr, true, "610,460,640,480", false},
        {"END", 30, 20, &parent, true, "269,129,299,149", false},
        {"10 20", 5, 5, nullptr, true, "10,20,14,24", false},
        {"10 20", 5, 5, &parent, true, "110,70,114,74", false},
        {"1 2 3 4", 0, 0, nullptr, true, "1,2,3,4", false},
        {"1 2 30 40", 5, 6, nullptr, true, "6,8,35,46", false},
        {"30 2 3 4", 0, 0, nullptr, false, "", false},                  // right before left
        {"1 2 3", 5, 5, nullptr, false, "", false},
        {"10 20", 0, 0, nullptr, false, "", true},                      // no size, no parent
        {"CENTERED", 0, 0, nullptr, false, "", true},
        {"centered", 10, 10, nullptr, false, "", true},
        {"", 5, 5, nullptr, false, "", true},
        {"x 1", 5, 5, nullptr, false, "", true},
        {"99999 1", 5, 5, nullptr, false, "", true},                    // past 16 bits
    };
    for (const Case& c : cases) {
        AutoReset();
        TRect r{};
        EXPECT_EQ(ParseRect(c.text, &r, c.w, c.h, c.parent), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(R(r), c.want) << c.text;
        }
        EXPECT_EQ(Boxes().size(), c.boxed ? 1u : 0u) << c.text;
        // EXPECT_EQ goes on after a failure, so the list is checked again before its first element
        // is read.
        if (c.boxed && !Boxes().empty()) {
            EXPECT_EQ(Boxes()[0].text, std::string("Error Loading rect: ") + c.text + ".");
        }
    }
}

TEST_F(SetupUtil, ParseRGBAndColours)
{
    Start("[S]\r\nc1 = 10, 20, 30\r\nc2 = 77\r\nc3 = nothing\r\n");
    struct Case {
        const char* text;
        bool ok;
        u8 r, g, b;
    };
    // Blanks may follow a comma but not precede one, and each part must lie in 0 to 255. A refused
    // text returns ERR_INVALIDFORMAT and shows one box.
    const Case cases[] = {
        {"1,2,3", true, 1, 2, 3},        {" 255 ,\t0, 7", false, 0, 0, 0},  // blank before a comma
        {"255,\t0, \t7", true, 255, 0, 7}, {"1,2", false, 0, 0, 0},
        {"1,2,256", false, 0, 0, 0},    {"a,b,c", false, 0, 0, 0},
        {"-1,2,3", false, 0, 0, 0},     {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        AutoReset();
        // Filled with 9 so that the fourth byte, expected to be 0, proves that ParseRGB writes it.
        // The bytes come out blue, green, red: "1,2,3" gives 3, 2, 1, 0.
        u8 out[4] = {9, 9, 9, 9};
        EXPECT_EQ(ParseRGB(c.text, out), c.ok ? 0u : ERR_INVALIDFORMAT) << c.text;
        if (c.ok) {
            EXPECT_EQ(out[2], c.r);
            EXPECT_EQ(out[1], c.g);
            EXPECT_EQ(out[0], c.b);
            EXPECT_EQ(out[3], 0);
        }
        EXPECT_EQ(Boxes().size(), c.ok ? 0u : 1u) << c.text;
    }
    // Without a palette a colour is 0x00RRGGBB; with one, the nearest base colour.
    u32 colour = 0;
    EXPECT_EQ(ColourFromText("16,32,48", &colour), 0u);
    EXPECT_EQ(colour, 0x102030u);
    auto base = setuptest::MakePicture(2, 2, 4, [](int, int) -> u8 { return 0; });  // (0,255,0) (1,254,0) ...
    app->SetBasePalette(base.get());
    // The nearest of the four base colours is the last, (3,252,0), which is off by 2 in green and
    // 1 in blue; the result is its index, no longer an RGB value.
    EXPECT_EQ(ColourFromText("3,250,1", &colour), 0u);
    EXPECT_EQ(colour, 3u);
    // An ini colour may be a triple, which is matched to the palette, or a plain number, which is
    // taken as it is: 77 comes back although the palette ends at 3. Text that is neither yields 0
    // without an error, and only a missing key gives NOTFOUND.
    EXPECT_EQ(LoadIniColour(app->m_pIni.get(), "S", "c1", &colour), ERR_NOERR);
    EXPECT_LT(colour, 4u);
    EXPECT_EQ(LoadIniColour(app->m_pIni.get(), "S", "c2", &colour), ERR_NOERR);
    EXPECT_EQ(colour, 77u);
    EXPECT_EQ(LoadIniColour(app->m_pIni.get(), "S", "c3", &colour), ERR_NOERR);
    EXPECT_EQ(colour, 0u);
    EXPECT_EQ(LoadIniColour(app->m_pIni.get(), "S", "none", &colour), NOTFOUND);
}

TEST_F(SetupUtil, ResolveDestPathStaysInItsFolder)
{
    Start("[MAIN]\r\n");
    // The destination is kept without its drive; the root comes from the volume that
    // m_btDestVolume indexes, hence the check above the root that g_Volumes has an entry.
    app->m_chDestination = "Games\\";
    app->m_btDestVolume = 0;
    ASSERT_GT(g_btVNum, 0);
    const std::string root = g_Volumes[0].chPath;  // "C:\"
    app->m_chWindowsDir = "C:\\WIN\\";
    app->m_chSystemDir = "C:\\WIN\\SYSTEM\\";
    struct Case {
        std::string entry;
        std::string want;
    };
    // The first part must be one of the known folder words, in either case, and is replaced by
    // that folder. What follows may not climb with a ".." part, start with a slash or name a
    // drive. Only a whole part counts, so "a..b" is an ordinary name. An empty want marks an entry
    // that must be refused.
    const Case cases[] = {
        {"USERDEFINED\\Data\\x.dat", root + "Games\\Data\\x.dat"},
        {"userdefined\\x.dat", root + "Games\\x.dat"},
        {"WINDOWS\\a.ini", "C:\\WIN\\a.ini"},
        {"SYSTEM\\b.dll", "C:\\WIN\\SYSTEM\\b.dll"},
        {"USERDEFINED\\", root + "Games\\"},
        {"OTHER\\x.dat", ""},
        {"x.dat", ""},
        {"USERDEFINED\\..\\x.dat", ""},
        {"USERDEFINED\\a\\..\\..\\x.dat", ""},
        {"USERDEFINED\\\\x.dat", ""},
        {"USERDEFINED\\/x.dat", ""},
        {"WINDOWS\\C:x.dat", ""},
        {"USERDEFINED\\a..b\\x.dat", root + "Games\\a..b\\x.dat"},
        {"USERDEFINED\\" + std::string(300, 'a'), ""},
    };
    for (const Case& c : cases) {
        // Starts as junk to show that a refused entry clears the output instead of leaving an old
        // path in it.
        std::string out = "junk";
        EXPECT_EQ(ResolveDestPath(c.entry.c_str(), &out), !c.want.empty()) << c.entry;
        EXPECT_EQ(out, c.want) << c.entry;
    }
}

TEST_F(SetupUtil, CDNumbersAndSourcePaths)
{
    Start("[CD1.Common]\r\n1.a = \"a.dat\" \"USERDEFINED\\\\\"\r\n[CD2.WIN95]\r\n2.b = \"b.dat\" x\r\n", 2);
    // The array counts from 0 while CD numbers count from 1, so element 1 is the folder of CD 2.
    app->m_CDEmulation[1] = "C:\\Emu2\\";
    struct Case {
        const char* key;
        u32 result;
        u32 cd;
        const char* box;
    };
    // The digits before the dot are the CD number, leading zeros allowed, and whatever follows is
    // not looked up here. A well-formed number outside 1 to 2 is ERR_CDNOTEMULATED; no dot, no
    // digits or a number too big for 32 bits is ERR_CDTYPE.
    const Case cases[] = {
        {"1.a", 0, 1, nullptr},
        {"2.whatever", 0, 2, nullptr},
        {"02.x", 0, 2, nullptr},
        {"0.x", ERR_CDNOTEMULATED, 0, "CD 0 is not defined.(I don't know how to handle this \"0.x\")"},
        {"3.x", ERR_CDNOTEMULATED, 0, "CD 3 is not defined.(I don't know how to handle this \"3.x\")"},
        {"nodot", ERR_CDTYPE, 0, "CD type is incorrect: nodot"},
        {"a.x", ERR_CDTYPE, 0, "CD type is incorrect: a.x"},
        {".x", ERR_CDTYPE, 0, "CD type is incorrect: .x"},
        {"99999999999.x", ERR_CDTYPE, 0, "CD type is incorrect: 99999999999.x"},
    };
    for (const Case& c : cases) {
        AutoReset();
        u32 cd = 0;
        EXPECT_EQ(GetCDNumber(c.key, &cd), c.result) << c.key;
        if (c.result == 0) {
            EXPECT_EQ(cd, c.cd) << c.key;
        }
        ASSERT_EQ(Boxes().size(), c.box ? 1u : 0u) << c.key;
        if (c.box) {
            EXPECT_EQ(Boxes()[0].text, c.box);
        }
    }
    std::string value, path;
    u32 cd = 0;
    // The key's number picks the CD whose sections are searched: 1.a is found in CD1.Common, 2.b
    // in CD2.WIN95. The value is returned raw, with its quotes, for the caller to split.
    EXPECT_EQ(FindCDFileEntry(app->m_pIni.get(), "1.a", &value, &cd), 0u);
    EXPECT_EQ(cd, 1u);
    EXPECT_EQ(FindCDFileEntry(app->m_pIni.get(), "2.b", &value, &cd), 0u);
    EXPECT_EQ(value, "\"b.dat\" x");
    EXPECT_EQ(FindCDFileEntry(app->m_pIni.get(), "2.c", &value, &cd), 4u);
    EXPECT_TRUE(GetCDSourcePath("a.dat", &path, 1));
    EXPECT_EQ(path, "C:\\CD\\a.dat");
    EXPECT_TRUE(GetCDSourcePath("b.dat", &path, 2));
    EXPECT_EQ(path, "C:\\Emu2\\b.dat");
    EXPECT_FALSE(GetCDSourcePath("b.dat", &path, 3));
    EXPECT_FALSE(GetCDSourcePath("b.dat", &path, 0));

    // Asking for a CD: OK takes it, Cancel keeps the current one.
    AutoReset();
    AutoBoxAnswer(IDCANCEL);
    EXPECT_FALSE(EnsureCD(2));
    EXPECT_EQ(app->m_nCurrentCD, 1u);
    AutoBoxAnswer(IDOK);
    EXPECT_TRUE(EnsureCD(2));
    EXPECT_EQ(app->m_nCurrentCD, 2u);
    // CD 2 is already the current one, so nothing is asked; that is why two boxes are counted
    // after three calls.
    EXPECT_TRUE(EnsureCD(2));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].text, "Insert CD number 2");
    EXPECT_EQ(Boxes()[0].style & MB_TYPEMASK, MB_OKCANCEL);
}

TEST_F(SetupUtil, PakChoice)
{
    struct Case {
        std::vector<const char*> keys;
        i32 w, h;
        const char* want;  // the chosen key's value, or null for none
    };
    // A size fits when neither side exceeds the screen. Among those that fit the nearest wins, and
    // only if none fits is a larger one taken: for 640x480, 700x400 is off by 60 + 80 and 600x500
    // by 40 + 20, so the latter is chosen. 600x400 and 560x440 are both off by 120. STANDART is
    // preferred even to an exact match.
    const Case cases[] = {
        {{"640x480", "800x600"}, 640, 480, "640x480"},
        {{"800x600", "1024x768"}, 640, 480, "800x600"},
        {{"1024x768", "800x600"}, 640, 480, "800x600"},
        {{"640x480", "800x600"}, 1024, 768, "800x600"},
        {{"640X480", "STANDART", "800x600"}, 800, 600, "STANDART"},
        {{"320x200", "1024x768"}, 640, 480, "320x200"},    // any that fits beats one that does not
        {{"600x400", "560x440"}, 640, 480, "600x400"},     // equal distances: the first
        {{"700x400", "600x500"}, 640, 480, "600x500"},     // none fits: the nearest
        {{"VIRTUAL_ART_NAME", "x480", "640x"}, 640, 480, nullptr},
    };
    for (const Case& c : cases) {
        std::string ini = "[CDS]\r\n[CD1.BACKGROUNDS.TYPES]\r\n";
        for (const char* k : c.keys)
            ini += std::string(k) + " = " + k + ".pak\r\n";
        Start(ini);
        // Each candidate exists but holds no pack data, so the mount fails on whichever was chosen
        // and the box reveals the choice.
        for (const char* k : c.keys)
            sb.Put(std::string("CD/") + k + ".pak", "not a pak");
        AutoReset();
        const u32 r = SelectArtPak(1, c.w, c.h);
        ASSERT_EQ(Boxes().size(), 1u);
        if (c.want) {
            // The chosen file is no pack file: the failing mount names it.
            EXPECT_EQ(r, ERR_PAKFILE);
            // The value of STANDART is used as written, while that of a size key is joined to the
            // CD's folder.
            const std::string path = std::string(c.want) == "STANDART" ? "STANDART.pak" : std::string("C:\\CD\\") + c.want + ".pak";
            EXPECT_EQ(Boxes()[0].text, "Error initializing pak file " + path + ".") << c.want;
        } else {
            EXPECT_EQ(r, ERR_MISSSEC);
        }
        EXPECT_TRUE(MountedArtPak().empty());
    }
    Start("[CDS]\r\n");
    EXPECT_EQ(SelectArtPak(1, 640, 480), 0u);  // no section: nothing to mount
}

std::string GamePak()
{
    return testsupport::SandboxDrives::Get(TEST_DATA_DIR "/pack/game.pak");
}

// The dialog pak's file, read back through the mount.
std::string ReadMounted(const std::string& path)
{
    ERR err = ERR_NOERR;
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ, &err));
    if (!f)
        return "<missing>";
    std::string data(f->GetSize(), '\0');
    return FSReadAll(f.get(), data.data(), static_cast<u32>(data.size())) == ERR_NOERR ? data : "<unread>";
}

// With several CDs the dialog pak is read whole into memory: it stays
// readable while another CD is in the drive (another file at its path), and
// nothing of it is ever written on a drive, where a killed run would leave
// it with no list naming it. With one CD it is read from the CD.
TEST_F(SetupUtil, WithSeveralCDsTheDialogPakIsKeptInMemory)
{
    const std::string readme = testsupport::SandboxDrives::Get(TEST_DATA_DIR "/pack/files/readme.txt");
    for (int cds : {2, 1}) {
        SCOPED_TRACE(cds);
        Start("[DIALOGS]\r\n800x600 = dlg.pak\r\n640x480 = dlg.pak\r\nVIRTUAL_DIALOG_NAME = dlg:\\\r\n", cds);
        sb.Put("CD/dlg.pak", GamePak());
        // Collects names only, so overwriting dlg.pak below does not count as a change, but a
        // temporary copy anywhere on the drive would.
        auto onDisk = [this] {
            std::set<std::string> names;
            for (const auto& e : std::filesystem::recursive_directory_iterator(sb.c))
                names.insert(e.path().string());
            return names;
        };
        const std::set<std::string> before = onDisk();
        ASSERT_EQ(SelectDialogPak(640, 480), 0u);
        EXPECT_EQ(MountedDialogPak(), "dlg:\\");
        {
            // Replaces the file at the same path, as a change of CD would. The block closes the
            // stream, so the new bytes are on disk before the pak is read.
            std::ofstream other(sb.Host("CD/dlg.pak"), std::ios::binary | std::ios::trunc);
            other << "another CD's file";
        }
        // Compares two truths: with two CDs the text must match, and with one it must not, since
        // the read then goes to the overwritten file.
        EXPECT_EQ(ReadMounted("dlg:\\readme.txt") == readme, cds > 1);
        EXPECT_EQ(onDisk(), before);
        // Unmounts before the next round writes and mounts its own dlg.pak.
        ReleasePaks();
        EXPECT_TRUE(MountedDialogPak().empty());
    }
    // A file that is no pak (with several CDs as with one), or no key: named.
    const struct {
        const char* ini;
        u32 cds, result;
        const char* box;
    } failures[] = {
        {"[DIALOGS]\r\nSTANDART = dlg.pak\r\n", 2, ERR_PAKFILE, "Error initializing pak file C:\\CD\\dlg.pak."},
        {"[DIALOGS]\r\nVIRTUAL_DIALOG_NAME = x\r\n", 1, ERR_MISSSEC,
         "Missing Section:\"DIALOGS\" Entry:[<WidthxHeight>] [STANDART]."},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.box);
        Start(f.ini, f.cds);
        AutoReset();
        EXPECT_EQ(SelectDialogPak(640, 480), f.result);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, f.box);
        EXPECT_TRUE(MountedDialogPak().empty());
    }
}

TEST_F(SetupUtil, PathHelpers)
{
    Start("[MAIN]\r\n");
    std::string p = "C:\\Games";
    AddBackslash(&p);
    EXPECT_EQ(p, "C:\\Games\\");
    AddBackslash(&p);
    EXPECT_EQ(p, "C:\\Games\\");
    std::string empty;
    // An empty path stays empty; a backslash alone would turn "the current folder" into the root
    // of the drive.
    AddBackslash(&empty);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(JoinSetupPath("C:\\Games\\", "x"), "C:\\Games\\x");
    EXPECT_EQ(JoinSetupPath("C:\\Games", "x"), "C:\\Games\\x");
    EXPECT_EQ(JoinSetupPath("", "x"), "x");
    // The folder half keeps its backslash, so the two halves put together give the path again.
    EXPECT_EQ(SplitPathName("C:\\Games\\x.dat", true), "C:\\Games\\");
    EXPECT_EQ(SplitPathName("C:\\Games\\x.dat", false), "x.dat");
    EXPECT_EQ(SplitPathName("x.dat", true), "");
    EXPECT_EQ(SplitPathName("x.dat", false), "x.dat");
    i32 w = 0, h = 0;
    EXPECT_TRUE(ParseSizeKey("640x480", &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(ParseSizeKey("800X600", &w, &h));
    // The whole text must be two unsigned numbers around an x or X; trailing characters make it no
    // size.
    for (const char* bad : {"640x", "x480", "640*480", "640x480x", "STANDART", "-1x2", ""})
        EXPECT_FALSE(ParseSizeKey(bad, &w, &h)) << bad;
}

TEST_F(SetupUtil, CopyAndOpenReportByMessage)
{
    Start("[S]\r\nfile = C:\\in.txt\r\ngone = C:\\none.txt\r\n");
    // 70000 bytes is more than a 16-bit count can hold, so a copy that loses or repeats part of a
    // large file shows up.
    sb.Put("in.txt", std::string(70000, 'q'));
    EXPECT_EQ(CopySetupFile("C:\\in.txt", "C:\\out.txt"), 0u);
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("out.txt")), std::string(70000, 'q'));
    AutoReset();
    EXPECT_EQ(CopySetupFile("C:\\none.txt", "C:\\out2.txt"), ERR_FILENOTFOUND);
    CFile* f = nullptr;
    // The entry's value is the path to open. On success the caller owns the file and deletes it.
    EXPECT_EQ(OpenIniFile(app->m_pIni.get(), "S", "file", FM_READ, &f), 0u);
    ASSERT_TRUE(f);
    delete f;
    // A path that does not exist and a key that does not exist give different errors and different
    // boxes.
    EXPECT_EQ(OpenIniFile(app->m_pIni.get(), "S", "gone", FM_READ, &f), ERR_FILENOTFOUND);
    EXPECT_EQ(OpenIniFile(app->m_pIni.get(), "S", "nokey", FM_READ, &f), ERR_MISSSEC);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "File not found:C:\\none.txt");
    EXPECT_EQ(boxes[1].text, "File not found:C:\\none.txt");
    EXPECT_EQ(boxes[2].text, "Missing Section:\"S\" Entry:nokey.");
}

// A plain TEST, since the clock is asked of the platform and needs no app. AutoReset drops the
// value that was set, after which the real machine answers.
TEST(SetupSpeed, ProcessorClockIsAPlatformAnswer)
{
    AutoCpuClockSet(233);
    EXPECT_EQ(MeasureCPUClock(), 233u);
    AutoReset();
#if defined(__x86_64__)
    EXPECT_GT(MeasureCPUClock(), 100u);  // a real machine answers something plausible
#endif
}

}  // namespace

namespace {

TEST_F(SetupUtil, CursorsCheckTheirPoints)
{
    // Colour 1 throughout except the corner pixel at 15,15, which is 3, so the transparent colour
    // proves which pixel was read.
    setuptest::SavePicture("C:\\cur.bmp", 16, 16, 4, [](int x, int y) -> u8 { return x == 15 && y == 15 ? 3 : 1; });
    // An entry is the file, the hot spot's x and y, then the x and y of a pixel whose colour
    // becomes transparent. Valid points run from 0 to 15, so 16 is the first one outside.
    Start("[Cursors]\r\nCurArrow = C:\\cur.bmp 1 2 15 15\r\nCurBusy = C:\\cur.bmp 16 0 0 0\r\n"
          "CurIBeam = C:\\cur.bmp 0 0 0 16\r\nCurPowerHand = C:\\cur.bmp 1 2 3\r\n");
    CCursor* arrow = LoadSetupCursor(app->m_pIni.get(), "Cursors", "CurArrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->m_ptHotSpot.x, 1);
    EXPECT_EQ(arrow->m_ptHotSpot.y, 2);
    EXPECT_EQ(arrow->m_dwTransparent, 3u);
    FreeSetupCursor(arrow);
    AutoReset();
    // One bad cursor makes the result false but does not stop the others from loading. The boxes
    // follow the loader's own order, not the order of the ini.
    EXPECT_FALSE(LoadSetupCursors(app->m_pIni.get()));
    EXPECT_NE(g_pCurArrow, nullptr);
    EXPECT_EQ(g_pCurBusy, nullptr);       // hot spot outside the bitmap
    EXPECT_EQ(g_pCurIBeam, nullptr);      // transparent point outside
    EXPECT_EQ(g_pCurPowerHand, nullptr);  // four tokens
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Error loading cursor CurBusy");
    EXPECT_EQ(boxes[1].text, "Error loading cursor CurPowerHand");
    EXPECT_EQ(boxes[2].text, "Error loading cursor CurIBeam");
    FreeSetupCursors();
    EXPECT_EQ(g_pCurArrow, nullptr);
}

TEST_F(SetupUtil, FixedDrives)
{
    Start("[MAIN]\r\n");
    std::string root;
    EXPECT_EQ(FindFirstFixedDrive(&root), 0u);
    EXPECT_EQ(root, g_Volumes[app->m_btDestVolume].chPath);
    EXPECT_GT(g_dwClusterBytes, 0u);
    // Not 0, so that a call which leaves it alone cannot pass as having chosen the first volume.
    u8 vol = 0xFF;
    EXPECT_EQ(FindRoomiestDrive(&vol), 0u);
    EXPECT_TRUE(g_Volumes[vol].wFlags & VF_FIXED);
}

u32 g_lastWait = 0;
int g_waits = 0;
// Takes the place of the real sleep: it notes the wait and moves the test clock by the same time,
// so a delayed message falls due at once. The cast comes before the multiplication because a
// 32-bit product would wrap above 4294967 ms.
void RecordWait(u32 ms)
{
    g_lastWait = ms;
    ++g_waits;
    AutoClockAdvance(static_cast<u64>(ms) * 1000);
}

// A pass with nothing to do sleeps until the next due message instead of
// spinning; one with a due message does not sleep.
TEST_F(SetupUtil, PumpWaitsForTheNextDueMessage)
{
    Start("[MAIN]\r\n");
    SetSetupWait(RecordWait);
    // Works off what Start left queued, so that the posted message below is the only one that sets
    // the wait; the counter is cleared afterwards.
    mem.Pump(3);
    g_waits = 0;
    app->PostMessage(app.get(), 0x1234, 0, 0, 40);
    // Nothing is due yet, so this pass waits exactly the 40 ms of the posted delay, which brings
    // the clock to the message's time.
    EXPECT_EQ(PumpSetupMessage(), 0u);
    EXPECT_EQ(g_waits, 1);
    EXPECT_EQ(g_lastWait, 40u);
    EXPECT_EQ(PumpSetupMessage(), 0u);  // the message is due now and runs
    EXPECT_EQ(g_waits, 2);
    EXPECT_EQ(g_lastWait, 100u);        // nothing queued: at most 100 ms, or until input
    mem.terminal.Quit();
    EXPECT_EQ(PumpSetupMessage(), PUMP_QUIT);
    // Takes the recorder out again, as the hook is not part of the fixture's app. The checks above
    // are all EXPECTs, so a failing one cannot skip this line.
    SetSetupWait(nullptr);
}

}  // namespace
