// The sample game's lettering: every letter and digit of its two fonts (the
// rooms' examine line and the sign-in's names), read and drawn by the
// game's own font code, is compared with the character it stands for as
// ImageMagick draws it from the DejaVu font it was made from at the same
// size. A glyph in the wrong cell, a cell cut short or a shape drawn
// wrongly matches another character better, or its own one badly. Every
// character each font is written in keeps as many separate parts as it has
// drawn four times as large.
//
// The alphabet as the game draws it stays in the build folder
// (artefacts/sample_alphabet.png) for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "srclib/drawtest.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/memdc.h"
#include "support/filelayer.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string Repo() { return fs::canonical(fs::path(TEST_DATA_DIR) / ".." / "..").string(); }

using Ink = std::set<std::pair<int, int>>;  // (x, y) of the drawn pixels

// The characters drawn on a sheet, one every `step` pixels, by ImageMagick
// from the font file at the size in points, with the game's fonts' own
// threshold; the ink of each, in sheet coordinates of its cell.
std::vector<Ink> Reference(const std::string& fontFile, int points, const std::string& chars,
                           const std::string& work)
{
    const int step = 2 * points;
    const std::string out = work + "/reference.pbm";
    std::vector<std::string> argv = {"convert", "-size", std::to_string(step * chars.size()) + "x" +
                                                             std::to_string(step),
                                     "xc:white", "-fill", "black", "-font", fontFile, "-pointsize",
                                     std::to_string(points)};
    for (size_t i = 0; i < chars.size(); ++i) {
        // -annotate reads '\\' as an escape and '%' as a format.
        const std::string text = chars[i] == '\\' ? "\\\\" : chars[i] == '%' ? "%%" : std::string(1, chars[i]);
        // A quarter of a cell in, as the hooks of "J" and "j" reach left.
        argv.insert(argv.end(),
                    {"-annotate", "+" + std::to_string(i * step + step / 4) + "+" + std::to_string(points), text});
    }
    argv.insert(argv.end(), {"-threshold", "55%", "-compress", "none", "pbm:" + out});
    EXPECT_EQ(testsupport::RunProgram(argv), 0);
    std::ifstream in(out);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    std::vector<Ink> inks(chars.size());
    for (int y = 0; y < h && in; ++y)
        for (int x = 0; x < w && in; ++x) {
            char bit = '0';
            in >> bit;
            if (bit == '1' && x / step < static_cast<int>(chars.size()))
                inks[static_cast<size_t>(x / step)].insert({x % step, y});
        }
    EXPECT_EQ(magic, "P1");
    return inks;
}

// The ink of one character as the font draws it.
Ink Drawn(CFont& font, char ch)
{
    const int w = font.GetHeader().wCellWidth + 4, h = font.GetHeight() + 4;
    std::unique_ptr<CBitmap> target(new CBitmap);
    EXPECT_EQ(target->Create(static_cast<i16>(w), static_cast<i16>(h), PF_24, nullptr), ERR_NOERR);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            target->SetPixel(i16(x), i16(y), 0);
    CMemoryDC dc(target.get());
    const TColorRec white = drawtest::Rgb(255, 255, 255);
    font.DrawText(&dc, 2, 2, &ch, 1, &white, 1);
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (target->GetPixel(i16(x), i16(y)) & 0xFFFFFF)
                ink.insert({x, y});
    return ink;
}

// How much two shapes overlap (shared ink over all ink), their ink's
// top-left corners laid on each other give or take a pixel, as two
// rasterisations of one shape may differ by one.
double Overlap(const Ink& a, const Ink& b)
{
    if (a.empty() || b.empty())
        return 0;
    auto corner = [](const Ink& s) {
        int x = s.begin()->first, y = s.begin()->second;
        for (const auto& p : s)
            y = std::min(y, p.second);
        return std::make_pair(x, y);
    };
    const auto ca = corner(a), cb = corner(b);
    double best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            size_t shared = 0;
            for (const auto& p : b)
                shared += a.count({p.first - cb.first + ca.first + dx, p.second - cb.second + ca.second + dy});
            best = std::max(best, static_cast<double>(shared) / static_cast<double>(a.size() + b.size() - shared));
        }
    return best;
}

// How many separate pieces the ink falls into, pixels touching at a corner
// counted as one piece.
int Pieces(Ink ink)
{
    int n = 0;
    while (!ink.empty()) {
        ++n;
        std::vector<std::pair<int, int>> todo = {*ink.begin()};
        ink.erase(ink.begin());
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (ink.erase({x + dx, y + dy}))
                        todo.push_back({x + dx, y + dy});
        }
    }
    return n;
}

class SampleFonts : public testsupport::FileLayerTest {
protected:
    drawtest::KeepHandleTable keep;
    testsupport::TempDir work{"mbfont"};
};

const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string Printable()
{
    std::string s;
    for (char c = 33; c < 127; ++c)
        s += c;
    return s;
}

TEST_F(SampleFonts, EveryGlyphIsItsOwnLetter)
{
    ASSERT_TRUE(testsupport::OnPath("convert")) << "ImageMagick is needed";
    const std::string made = work.path + "/sample";
    ASSERT_EQ(testsupport::RunProgram({"python3", Repo() + "/content/make_sample.py", made}), 0);
    const struct {
        const char* what;
        std::string file;
        const char* reference;
        int points;
        std::string written;  // every character the font is written in
    } fonts[] = {
        {"the rooms' font", made + "/Game Interface/Fonts/kids.fnt",
         "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14, Printable()},
        // Players' names, of the characters content/SignIn/Chars.ini allows.
        {"the sign-in's font", Repo() + "/content/SignIn/signin.fnt", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         14, std::string(kLetters) + " -.'!;&"},
    };
    const std::string chars = kLetters;
    std::vector<std::unique_ptr<CBMPFont>> loaded;
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.what);
        loaded.emplace_back(CBMPFont::Load(PlatHostToZ(f.file).c_str()));
        CBMPFont* font = loaded.back().get();
        ASSERT_NE(font, nullptr);
        const std::vector<Ink> reference = Reference(f.reference, f.points, chars, work.path);
        for (size_t i = 0; i < chars.size(); ++i) {
            const Ink ours = Drawn(*font, chars[i]);
            double own = Overlap(ours, reference[i]), other = 0;
            char like = '?';
            for (size_t j = 0; j < chars.size(); ++j)
                if (j != i && Overlap(ours, reference[j]) > other) {
                    other = Overlap(ours, reference[j]);
                    like = chars[j];
                }
            EXPECT_GT(own, 0.8) << "'" << chars[i] << "' is not drawn as DejaVu draws it";
            EXPECT_GT(own, other) << "'" << chars[i] << "' looks more like '" << like << "'";
        }
        // Parts that a character has apart stay apart, however small it is
        // drawn: the dot of "!" under its stroke, or it reads as an "l".
        const std::vector<Ink> large = Reference(f.reference, 4 * f.points, f.written, work.path);
        for (size_t i = 0; i < f.written.size(); ++i)
            EXPECT_EQ(Pieces(Drawn(*font, f.written[i])), Pieces(large[i]))
                << "'" << f.written[i] << "' has its parts joined or broken";
    }

    // The alphabet, drawn by both fonts, for people to look at.
    const char* lines[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", "0123456789 .,:;!?'\"-+()"};
    const int w = 640, lineHeight = 24, h = lineHeight * 7;
    std::unique_ptr<CBitmap> sheet(new CBitmap);
    ASSERT_EQ(sheet->Create(w, h, PF_24, nullptr), ERR_NOERR);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sheet->SetPixel(i16(x), i16(y), 0xFFFFFF);
    {
        CMemoryDC dc(sheet.get());
        const TColorRec ink = drawtest::Rgb(30, 40, 100);
        int y = 4;
        for (auto& font : loaded) {
            for (const char* line : lines) {
                font->DrawText(&dc, 8, static_cast<i16>(y), line, -1, &ink, 1);
                y += lineHeight;
            }
            y += lineHeight / 2;
        }
    }
    const std::string bmp = work.path + "/alphabet.bmp";
    ASSERT_EQ(BMPSave(PlatHostToZ(bmp).c_str(), sheet.get(), 0), ERR_NOERR);
    const std::string keep = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(keep);
    EXPECT_EQ(testsupport::RunProgram({"convert", bmp, keep + "/sample_alphabet.png"}), 0);
}

}  // namespace
