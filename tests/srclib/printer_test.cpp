// Printing into the file printer's folder; the PDF is read back here.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "platform/printer.h"
#include "srclib/gfx/printer.h"
#include "support/testsupport.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<CBitmap> Picture(i16 w, i16 h)
{
    auto b = std::make_unique<CBitmap>();
    auto* pal = new CPalette;
    pal->SetSize(4);
    const TColorRec colors[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {10, 20, 30, 0}};
    for (u32 i = 0; i < 4; ++i)
        pal->SetEntry(i, &colors[i]);
    EXPECT_EQ(b->Create(w, h, PF_8, pal, BL_FORWARD), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, u32((x + y) % 4));
    return b;
}

// One placement read from a page's content: "q w 0 0 h x y cm /ImN Do Q",
// in points (1/72 inch); the page is A4 at 300 pixels per inch.
struct Placed {
    double w, h, x, y;
};

std::vector<Placed> Placements(const std::string& pdf)
{
    std::vector<Placed> out;
    for (size_t at = pdf.find("\nq "); at != std::string::npos; at = pdf.find("\nq ", at + 1)) {
        Placed p{};
        char name[16] = {};
        if (std::sscanf(pdf.c_str() + at + 1, "q %lf 0 0 %lf %lf %lf cm /%15s Do Q", &p.w, &p.h, &p.x, &p.y, name) ==
            5)
            out.push_back(p);
    }
    return out;
}

double Px(double points) { return points * 300.0 / 72.0; }

}  // namespace

TEST(Printer, APictureIsPlacedAtOnePointASourcePixelAndCentred)
{
    testsupport::TempDir dir{"print"};
    testsupport::ScopedEnv env("PLAT_PRINTDIR", dir.path.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    EXPECT_EQ(PrinterGetDpiX(), 300);
    EXPECT_EQ(PrinterGetPageWidth(), 2480);
    EXPECT_EQ(PrinterGetPageHeight(), 3508);
    auto b = Picture(100, 50);
    ASSERT_EQ(PrinterStartDoc(), 0);
    EXPECT_EQ(PrinterStartDoc(), -1) << "one document at a time";
    ASSERT_EQ(PrinterStartPage(), 0);
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 100, 50, -1, -1, -1, -1), 208);
    EXPECT_LT(b->GetPitch(), 0) << "left with its rows bottom first";
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 100, 50, -5, 100, -1, -1), 208) << "x of -5 centres";
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 100, 50, 2400, 3400, -1, -1), 40) << "shrunk into what is left";
    ASSERT_EQ(PrinterNewPage(), 0);
    // A picture larger than the page keeps its proportions.
    auto wide = Picture(1000, 100);
    EXPECT_GT(PrinterDrawBitmap(wide.get(), 0, 0, 1000, 100, -1, -1, -1, -1), 0);
    ASSERT_EQ(PrinterEndPage(), 0);
    ASSERT_EQ(PrinterEndDoc(), 0);
    EXPECT_EQ(PrinterEndDoc(), -1);

    const std::string file = PlatPrinterLastFile();
    ASSERT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(dir.path));
    const std::string pdf = ReadAll(file);
    ASSERT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    EXPECT_NE(pdf.find("/Width 100 /Height 50"), std::string::npos);
    // The cross-reference table points at each object.
    const size_t sx = pdf.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    const size_t xref = std::stoul(pdf.substr(sx + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    int count = 0;
    ASSERT_EQ(std::sscanf(pdf.c_str() + xref, "xref\n0 %d", &count), 1);
    ASSERT_GT(count, 4);
    const size_t rows = pdf.find('\n', xref + 5) + 1 + 20;  // after the free entry
    for (int i = 1; i < count; ++i) {
        const size_t off = std::stoul(pdf.substr(rows + size_t(i - 1) * 20, 10));
        EXPECT_EQ(pdf.compare(off, std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0) << i;
    }
    const auto placed = Placements(pdf);
    ASSERT_EQ(placed.size(), 4u);
    // 100 x 50 at 300 dpi: 416 x 208, centred: (2480 - 416) / 2 = 1032 and
    // (3508 - 208) / 2 = 1650 from the top.
    EXPECT_NEAR(Px(placed[0].w), 416, 0.1);
    EXPECT_NEAR(Px(placed[0].h), 208, 0.1);
    EXPECT_NEAR(Px(placed[0].x), 1032, 0.1);
    EXPECT_NEAR(Px(placed[0].y), 3508 - 1650 - 208, 0.1);
    EXPECT_NEAR(Px(placed[1].x), 1032, 0.1);
    EXPECT_NEAR(Px(placed[1].y), 3508 - 100 - 208, 0.1);
    // At (2400, 3400) there are 80 x 108 pixels left: 80 wide, 40 high.
    EXPECT_NEAR(Px(placed[2].w), 80, 0.1);
    EXPECT_NEAR(Px(placed[2].x), 2400, 0.1);
    // 1000 x 100 is 4166 x 416 at one point a pixel: 2480 x 247 fits.
    EXPECT_NEAR(Px(placed[3].w), 2480, 0.1);
    EXPECT_NEAR(Px(placed[3].h), 247, 0.1);
    // The first picture's first pixel, red from palette entry 0.
    const size_t stream = pdf.find("/Width 100 /Height 50");
    const size_t data = pdf.find("stream\n", stream) + 7;
    EXPECT_EQ(pdf.substr(data, 3), std::string("\xFF\x00\x00", 3));
}

// A printer that refuses a picture is asked again with the picture fitted
// into nine tenths of the area, then of that, and so on; a centred picture
// stays centred on the page (or in what is left beside a given position).
TEST(Printer, APictureShrunkAfterARefusalStaysCentred)
{
    testsupport::TempDir dir{"print"};
    testsupport::ScopedEnv env("PLAT_PRINTDIR", dir.path.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    auto b = Picture(100, 50);
    ASSERT_EQ(PrinterStartDoc(), 0);
    ASSERT_EQ(PrinterStartPage(), 0);
    // 100 x 50 is 416 x 208 on the 2480 x 3508 page.
    struct Case {
        const char* what;
        i16 x, y;
        int refusals;
        double w, h, px, py;  // printer pixels, from the page's top left
    } cases[] = {
        {"once: fitted into 2232 x 3157", -1, -1, 1, 2232, 1116, 124, 1196},
        {"twice: fitted into 2008 x 2841", -1, -1, 2, 2008, 1004, 236, 1252},
        {"at x 100: fitted into 2142 x 3157 beside it, centred down the page", 100, -1, 1, 2142, 1071, 100, 1218},
        {"at y 200: centred across the page", -1, 200, 1, 2232, 1116, 124, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoPrinterRefuseDraws(c.refusals);
        EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 100, 50, c.x, c.y, -1, -1), int(c.h));
    }
    AutoPrinterRefuseDraws(0);
    ASSERT_EQ(PrinterEndPage(), 0);
    ASSERT_EQ(PrinterEndDoc(), 0);
    const auto placed = Placements(ReadAll(PlatPrinterLastFile()));
    ASSERT_EQ(placed.size(), std::size(cases)) << "a refused picture leaves nothing on the page";
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(Px(placed[i].w), cases[i].w, 0.1);
        EXPECT_NEAR(Px(placed[i].h), cases[i].h, 0.1);
        EXPECT_NEAR(Px(placed[i].x), cases[i].px, 0.1);
        EXPECT_NEAR(Px(placed[i].y), 3508 - cases[i].py - cases[i].h, 0.1);
    }
}

TEST(Printer, WithoutAPrinterEveryCallAnswersMinusOne)
{
    testsupport::ScopedEnv env("PLAT_PRINTDIR", "");
    EXPECT_EQ(PrinterInit(), 0);
    auto b = Picture(4, 4);
    EXPECT_EQ(PrinterStartDoc(), -1);
    EXPECT_EQ(PrinterStartPage(), -1);
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 4, 4, 0, 0, -1, -1), -1);
    EXPECT_EQ(PrinterNewPage(), -1);
    EXPECT_EQ(PrinterEndPage(), -1);
    EXPECT_EQ(PrinterEndDoc(), -1);
    EXPECT_EQ(PrinterGetDpiX(), -1);
    EXPECT_EQ(PrinterGetPageWidth(), -1);
}

TEST(Printer, ARefusingPrinterOrABitmapWithoutAPaletteGivesMinusOne)
{
    testsupport::TempDir dir{"print"};
    testsupport::ScopedEnv env("PLAT_PRINTDIR", dir.path.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    auto b = Picture(10, 10);
    // No page open: the printer refuses every size; the shrinking stops
    // when nothing is left.
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 10, 10, -1, -1, -1, -1), -1);
    CBitmap rgb;
    ASSERT_EQ(rgb.Create(4, 4, PF_24, nullptr, BL_FORWARD), ERR_NOERR);
    ASSERT_EQ(PrinterStartDoc(), 0);
    ASSERT_EQ(PrinterStartPage(), 0);
    EXPECT_EQ(PrinterDrawBitmap(&rgb, 0, 0, 4, 4, 0, 0, -1, -1), -1);
    EXPECT_EQ(PrinterDrawBitmap(nullptr, 0, 0, 4, 4, 0, 0, -1, -1), -1);
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 5, 5, 10, 10, 0, 0, -1, -1), -1) << "a source beyond the bitmap";
    EXPECT_EQ(PrinterEndPage(), 0);
    EXPECT_EQ(PrinterEndDoc(), 0);
}

namespace {

// The filled rectangles of the text blocks on a page, in printer pixels from
// the page's top: "q <clip> re W n 0 g", rectangles "x y w h re", "f Q".
struct Box {
    int x, y, w, h;
};

std::vector<Box> TextBoxes(const std::string& pdf)
{
    std::vector<Box> out;
    const size_t at = pdf.find(" re W n 0 g\n");
    if (at == std::string::npos)
        return out;
    const size_t end = pdf.find("f Q\n", at);
    size_t line = at + 12;
    while (line < end) {
        double x, y, w, h;
        if (std::sscanf(pdf.c_str() + line, "%lf %lf %lf %lf re", &x, &y, &w, &h) != 4)
            break;
        const int hp = int(std::lround(Px(h)));
        out.push_back({int(std::lround(Px(x))), 3508 - int(std::lround(Px(y))) - hp, int(std::lround(Px(w))), hp});
        line = pdf.find('\n', line) + 1;
    }
    return out;
}

}  // namespace

TEST(Printer, AFontChoiceIsMadeOnceUntilADocumentOrPageStarts)
{
    testsupport::TempDir dir{"print"};
    testsupport::ScopedEnv env("PLAT_PRINTDIR", dir.path.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    const int made = PlatPrinterFontsMade();
    EXPECT_EQ(PrinterSetFont("Arial", 12, 1), 0);
    EXPECT_EQ(PrinterSetFont("Arial", 12, 1), 0);
    EXPECT_EQ(PlatPrinterFontsMade(), made + 1) << "the same choice makes the font once";
    EXPECT_EQ(PrinterSetFontPixels("Arial", 12, 1), 0) << "12 pixels is another choice than 12 points";
    EXPECT_EQ(PlatPrinterFontsMade(), made + 2);
    ASSERT_EQ(PrinterStartDoc(), 0);
    EXPECT_EQ(PrinterSetFontPixels("Arial", 12, 1), 0);
    EXPECT_EQ(PlatPrinterFontsMade(), made + 3) << "a new document forgets the face";
    EXPECT_EQ(PrinterStartPage(), 0);
    EXPECT_EQ(PrinterStartPage(), -1);
    EXPECT_EQ(PrinterSetFontPixels("Arial", 12, 1), 0);
    EXPECT_EQ(PlatPrinterFontsMade(), made + 4) << "so does a page, also a refused one";

    const std::string face31(31, 'F'), face32(32, 'F');
    EXPECT_EQ(PrinterSetFont(face31.c_str(), 10, 0), 0);
    EXPECT_EQ(PrinterSetFont(face32.c_str(), 10, 0), -1);
    EXPECT_EQ(PrinterSetFont("Arial", 0, 0), -1);
    EXPECT_EQ(PrinterSetFontPixels("Arial", 0, 0), -1);
    EXPECT_EQ(PrinterSetFont(nullptr, 10, 0), -1);
    EXPECT_EQ(PlatPrinterFontsMade(), made + 5) << "refused choices make nothing";
    EXPECT_EQ(PrinterEndPage(), 0);
    EXPECT_EQ(PrinterEndDoc(), 0);
}

TEST(Printer, TextMetricsFollowTheChosenSize)
{
    testsupport::TempDir dir{"print"};
    testsupport::ScopedEnv env("PLAT_PRINTDIR", dir.path.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    // The platform's cell is 11 rows (2 of accents, 7 above the baseline, 2
    // below) and 6 columns; characters of 45 pixels are 5 cells' rows.
    struct Case {
        bool byPixels;
        u16 size;
        i32 height, ascent, descent, width3;
    };
    const Case cases[] = {
        {true, 45, 55, 45, 10, 90},
        {true, 1, 11, 9, 2, 18},     // never below the cell itself
        {false, 12, 66, 54, 12, 108},  // 12 points at 300 dpi: 50 pixels, 6 cells' rows
        {false, 72, 363, 297, 66, 594},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(c.byPixels ? PrinterSetFontPixels("Times", c.size, 0) : PrinterSetFont("Times", c.size, 0), 0);
        EXPECT_EQ(PrinterGetTextHeight(), c.height);
        EXPECT_EQ(PrinterGetTextAscent(), c.ascent);
        EXPECT_EQ(PrinterGetTextDescent(), c.descent);
        EXPECT_EQ(PrinterGetTextWidth("abcdef", 3), c.width3);
        EXPECT_EQ(PrinterGetTextWidth("ab", 3), c.width3 * 2 / 3) << "no further than the text";
    }
    EXPECT_EQ(PrinterGetTextWidth(nullptr, 3), -1);
    EXPECT_EQ(PrinterGetTextWidth("abc", 0), -1);
}

TEST(Printer, TextIsDrawnInThePlatformFontAndClippedToThePage)
{
    testsupport::TempDir dir{"print"};
    testsupport::ScopedEnv env("PLAT_PRINTDIR", dir.path.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    ASSERT_EQ(PrinterSetFontPixels("Courier", 18, 1), 0);  // two pixels a cell pixel, bold
    EXPECT_EQ(PrinterDrawText("I", 100, 200, 1), -1) << "no page open: the printer refuses";
    ASSERT_EQ(PrinterStartDoc(), 0);
    ASSERT_EQ(PrinterStartPage(), 0);
    ASSERT_EQ(PrinterSetFontPixels("Courier", 18, 1), 0);
    const i32 w = PrinterGetPageWidth(), h = PrinterGetPageHeight();
    struct Refused {
        const char* text;
        i32 x, y, length;
    };
    for (const Refused& r : {Refused{nullptr, 0, 0, 1}, Refused{"I", 0, 0, 0}, Refused{"I", w, 0, 1},
                             Refused{"I", 0, h, 1}}) {
        SCOPED_TRACE(r.x + r.y + r.length);
        EXPECT_EQ(PrinterDrawText(r.text, i16(r.x), i16(r.y), r.length), -1);
    }
    EXPECT_EQ(PrinterDrawText("I!", 100, 200, 1), 0);
    ASSERT_EQ(PrinterEndPage(), 0);
    ASSERT_EQ(PrinterEndDoc(), 0);

    const std::string pdf = ReadAll(PlatPrinterLastFile());
    // Clipped to the rest of the page from (100, 200).
    const size_t q = pdf.find(" re W n 0 g\n");
    ASSERT_NE(q, std::string::npos);
    double cx, cy, cw, ch;
    ASSERT_EQ(std::sscanf(pdf.c_str() + pdf.rfind("q ", q), "q %lf %lf %lf %lf", &cx, &cy, &cw, &ch), 4);
    EXPECT_NEAR(Px(cx), 100, 0.1);
    EXPECT_NEAR(Px(cy), 0, 0.1);
    EXPECT_NEAR(Px(cw), 2380, 0.1);
    EXPECT_NEAR(Px(ch), 3308, 0.1);
    // "I" only (length 1), bold: its bar rows 0x0E become four columns wide,
    // its stem two; the glyph starts below the two accent rows.
    const std::vector<Box> boxes = TextBoxes(pdf);
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_EQ(boxes[0].x, 102);
    EXPECT_EQ(boxes[0].y, 204);
    EXPECT_EQ(boxes[0].w, 8);
    EXPECT_EQ(boxes[0].h, 2);
    EXPECT_EQ(boxes[1].x, 104);
    EXPECT_EQ(boxes[1].w, 4);
    EXPECT_EQ(boxes[6].y, 216);
}

namespace {

bool OnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        if (access((dirs.substr(at, end - at) + "/" + name).c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// A program run for the test, stopped at the end.
struct Child {
    pid_t pid = -1;
    Child(std::vector<std::string> args, const std::vector<std::string>& env)
    {
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envs = env;
        for (char** e = environ; *e; ++e)
            envs.emplace_back(*e);
        for (std::string& e : envs)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // The printer's own chatter stays out of the test's output.
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool Listening(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

}  // namespace

// A user-level IPP printer keeps each job's document in its spool folder.
// It registers with DNS-SD through the system bus, which a test machine may
// not run: it gets a bus of its own.
TEST(Printer, DocumentsGoToACupsDestination)
{
    if (!OnPath("ippeveprinter"))
        GTEST_SKIP() << "ippeveprinter (package cups-ipp-utils) is not installed";
    ASSERT_TRUE(OnPath("dbus-daemon")) << "dbus-daemon (package dbus) is needed beside ippeveprinter";
    testsupport::TempDir dir{"cups"};
    const std::string bus = "unix:path=" + dir.path + "/bus";
    Child dbus({"dbus-daemon", "--session", "--nofork", "--address=" + bus}, {});
    ASSERT_GT(dbus.pid, 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.path + "/bus"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string spool = dir.path + "/spool";
    std::filesystem::create_directory(spool);
    const int port = FreePort();
    ASSERT_GT(port, 0);
    Child printer({"ippeveprinter", "-p", std::to_string(port), "-d", spool, "-k", "-f", "application/pdf", "-r",
                   "off", "-n", "localhost", "Test Printer"},
                  {"DBUS_SYSTEM_BUS_ADDRESS=" + bus});
    ASSERT_GT(printer.pid, 0);
    for (int i = 0; i < 400 && !Listening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(Listening(port)) << "ippeveprinter did not start";

    const std::string uri = "ipp://localhost:" + std::to_string(port) + "/ipp/print";
    testsupport::ScopedEnv noFolder("PLAT_PRINTDIR", "");
    testsupport::ScopedEnv dest("PLAT_PRINTER", uri.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    auto b = Picture(100, 50);
    ASSERT_EQ(PrinterStartDoc(), 0);
    ASSERT_EQ(PrinterStartPage(), 0);
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 100, 50, -1, -1, -1, -1), 208);
    EXPECT_EQ(PrinterDrawText("Hello", 100, 100, -1), 0);
    ASSERT_EQ(PrinterEndPage(), 0);
    ASSERT_EQ(PrinterEndDoc(), 0);
    EXPECT_EQ(PlatPrinterLastFile().rfind(uri + "-", 0), 0u);

    // The job's file holds our PDF, its picture placed as on the file printer.
    std::string pdf;
    for (int i = 0; i < 200 && pdf.empty(); ++i) {
        for (const auto& e : std::filesystem::directory_iterator(spool))
            if (e.is_regular_file() && e.path().extension() == ".pdf")
                pdf = ReadAll(e.path());
        if (pdf.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(pdf.empty()) << "no job arrived in " << spool;
    EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    const auto placed = Placements(pdf);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_NEAR(Px(placed[0].w), 416, 0.1);
    EXPECT_NEAR(Px(placed[0].x), 1032, 0.1);
    EXPECT_FALSE(TextBoxes(pdf).empty());

    // A printer that went away: the document is refused and stays open.
    kill(printer.pid, SIGTERM);
    waitpid(printer.pid, nullptr, 0);
    printer.pid = -1;
    ASSERT_EQ(PrinterStartDoc(), 0);
    ASSERT_EQ(PrinterStartPage(), 0);
    ASSERT_EQ(PrinterEndPage(), 0);
    EXPECT_EQ(PrinterEndDoc(), -1);
}
