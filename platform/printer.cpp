#include "platform/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/automation.h"
#include "platform/canvas.h"
#include "platform/hostpath.h"
#include "platform/printcups.h"
#include "platform/remover.h"

namespace {

constexpr int kDpi = 300;
using winimpl::kFontAdvance;
using winimpl::kFontAscent;
using winimpl::kFontHeight;
constexpr int kWidth = 2480, kHeight = 3508;  // A4

struct Image {
    std::vector<uint8_t> rgb;
    int width, height;
};

struct Page {
    std::string content;
    std::vector<Image> images;
};

// The selected font: the platform's cell, each of its pixels scale x scale
// printer pixels.
struct Font {
    int scale = 5;  // 10 points at 300 pixels per inch
    uint32_t style = 0;
};

struct Printer {
    Font font;
    int fontsMade = 0;
    bool docOpen = false;
    bool pageOpen = false;
    std::vector<Page> pages;
    std::string lastFile;
};

Printer& P()
{
    static Printer* p = new Printer;
    return *p;
}

std::string Folder()
{
    const char* d = std::getenv("PLAT_PRINTDIR");
    if (!d || !*d)
        return {};
    struct stat st;
    if (stat(d, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return d;
}

// Printing goes to CUPS when a destination is configured, else to the folder.
bool Available()
{
    const std::string dest = printimpl::CupsDestination();
    return dest.empty() ? !Folder().empty() : printimpl::CupsFind(dest);
}

std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// The document as PDF: catalog, page tree, then for each page its object,
// its content and its pictures.
std::string BuildPdf(const std::vector<Page>& pages)
{
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    auto begin = [&](size_t n) {
        if (offsets.size() < n)
            offsets.resize(n);
        offsets[n - 1] = out.size();
        out += std::to_string(n) + " 0 obj\n";
    };
    const double pw = kWidth * 72.0 / kDpi, ph = kHeight * 72.0 / kDpi;
    // Numbering: 1 catalog, 2 pages, then per page: page, content, images.
    std::vector<size_t> pageObj;
    size_t next = 3;
    for (const Page& p : pages) {
        pageObj.push_back(next);
        next += 2 + p.images.size();
    }
    begin(1);
    out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin(2);
    out += "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [";
    for (size_t n : pageObj) {
        out += ' ';
        out += std::to_string(n);
        out += " 0 R";
    }
    out += " ] >>\nendobj\n";
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        const size_t n = pageObj[i];
        begin(n);
        out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(pw) + " " + Num(ph) + "] /Contents " +
               std::to_string(n + 1) + " 0 R /Resources << /XObject <<";
        for (size_t k = 0; k < p.images.size(); ++k)
            out += " /Im" + std::to_string(k + 1) + " " + std::to_string(n + 2 + k) + " 0 R";
        out += " >> >> >>\nendobj\n";
        begin(n + 1);
        out += "<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream\nendobj\n";
        for (size_t k = 0; k < p.images.size(); ++k) {
            const Image& im = p.images[k];
            begin(n + 2 + k);
            out += "<< /Type /XObject /Subtype /Image /Width " + std::to_string(im.width) + " /Height " +
                   std::to_string(im.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                   std::to_string(im.rgb.size()) + " >>\nstream\n";
            out.append(reinterpret_cast<const char*>(im.rgb.data()), im.rgb.size());
            out += "\nendstream\nendobj\n";
        }
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char b[24];
        std::snprintf(b, sizeof b, "%010zu 00000 n \n", off);
        out += b;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Each document under the first free name "print-NNNN.pdf", written whole
// before it takes that name (the platform's atomic writer): no document ever
// replaces another, and a stop halfway leaves none. A kill leaves at most
// the part file of the name the next document takes, which that one takes
// over.
bool Store(const std::string& folder, const std::string& pdf, std::string* name)
{
    const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    uint32_t err = PLATERR_FILE_EXISTS;
    for (int i = 1; i < 100000 && err == PLATERR_FILE_EXISTS; ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "print-%04d.pdf", i);
        err = PlatWriteNewFileAt(dir, b, pdf, 0644);
        if (err == PLATERR_NONE)
            *name = folder + "/" + b;
    }
    close(dir);
    return err == PLATERR_NONE;
}

}  // namespace

bool PlatPrinterOpen(PlatPrinterCaps* caps)
{
    if (!Available())
        return false;
    if (caps)
        *caps = {kDpi, kDpi, kWidth, kHeight};
    return true;
}

bool PlatPrinterStartDoc()
{
    Printer& p = P();
    if (p.docOpen || !Available())
        return false;
    p.docOpen = true;
    p.pages.clear();
    return true;
}

bool PlatPrinterEndDoc()
{
    Printer& p = P();
    if (!p.docOpen)
        return false;
    const std::string dest = printimpl::CupsDestination();
    std::string name;
    if (!dest.empty()) {
        const int job = printimpl::CupsPrint(dest, BuildPdf(p.pages));
        if (job <= 0)
            return false;
        name = dest + "-" + std::to_string(job);
    } else {
        const std::string folder = Folder();
        if (folder.empty() || !Store(folder, BuildPdf(p.pages), &name))
            return false;
    }
    p.lastFile = name;
    p.docOpen = false;
    p.pageOpen = false;
    p.pages.clear();
    return true;
}

bool PlatPrinterStartPage()
{
    Printer& p = P();
    if (!p.docOpen || p.pageOpen)
        return false;
    p.pages.emplace_back();
    p.pageOpen = true;
    return true;
}

bool PlatPrinterEndPage()
{
    Printer& p = P();
    if (!p.pageOpen)
        return false;
    p.pageOpen = false;
    return true;
}

int PlatPrinterDrawImage(const std::vector<uint8_t>& rgb, int width, int height, int x, int y, int w, int h)
{
    Printer& p = P();
    if (!p.pageOpen || width <= 0 || height <= 0 || w <= 0 || h <= 0 ||
        rgb.size() != size_t(width) * size_t(height) * 3 || autoimpl::PrinterRefusesDraw())
        return 0;
    Page& page = p.pages.back();
    page.images.push_back({rgb, width, height});
    const double k = 72.0 / kDpi;
    page.content += "q " + Num(w * k) + " 0 0 " + Num(h * k) + " " + Num(x * k) + " " + Num((kHeight - y - h) * k) +
                    " cm /Im" + std::to_string(page.images.size()) + " Do Q\n";
    return h;
}

namespace {

// Text is measured and fonts are made many times a page: within a document
// the printer was found when the document began, so the scheduler is not
// asked again for each of them.
bool Ready() { return P().docOpen || Available(); }

}  // namespace

bool PlatPrinterSetFont(const char* face, int charHeight, uint32_t style)
{
    if (!face || charHeight <= 0 || !Ready())
        return false;
    Printer& p = P();
    // The characters are the cell's rows without the two accent rows; the
    // nearest whole multiple, at least the cell itself.
    const int rows = kFontHeight - 2;
    p.font.scale = std::max(1, (charHeight + rows / 2) / rows);
    p.font.style = style;
    ++p.fontsMade;
    return true;
}

int PlatPrinterFontsMade() { return P().fontsMade; }

bool PlatPrinterTextMetrics(PlatTextMetrics* m)
{
    if (!m || !Ready())
        return false;
    const int s = P().font.scale;
    *m = {kFontHeight * s, kFontAscent * s, (kFontHeight - kFontAscent) * s};
    return true;
}

int PlatPrinterTextWidth(const char* text, int length)
{
    if (!text || !Ready())
        return -1;
    const size_t n = length < 0 ? std::strlen(text) : strnlen(text, size_t(length));
    return int(n) * kFontAdvance * P().font.scale;
}

bool PlatPrinterDrawText(const char* text, int length, int left, int top, int right, int bottom)
{
    Printer& p = P();
    if (!text || !p.pageOpen)
        return false;
    const size_t n = length < 0 ? std::strlen(text) : strnlen(text, size_t(length));
    const int s = p.font.scale;
    const double k = 72.0 / kDpi;
    // Printer pixels, top down, to points from the page's bottom.
    std::string c = "q " + Num(left * k) + " " + Num((kHeight - bottom) * k) + " " + Num((right - left) * k) + " " +
                    Num((bottom - top) * k) + " re W n 0 g\n";
    bool any = false;
    auto fill = [&](int x, int y, int w, int h) {
        any = true;
        c += Num(x * k) + " " + Num((kHeight - y - h) * k) + " " + Num(w * k) + " " + Num(h * k) + " re\n";
    };
    int x = left;
    for (size_t i = 0; i < n; ++i, x += kFontAdvance * s) {
        uint8_t rows[kFontHeight];
        winimpl::GlyphCell(static_cast<unsigned char>(text[i]), rows);
        for (int r = 0; r < kFontHeight; ++r) {
            // Bold doubles each stroke into the gap column; italic leans the
            // rows above the baseline right and those below left.
            const unsigned bits = (p.font.style & 1) ? (rows[r] << 1 | rows[r]) : unsigned(rows[r]) << 1;
            const int lean = (p.font.style & 2) ? (kFontAscent - r) * s / 4 : 0;
            for (int b = 0; b < kFontAdvance;) {
                if (!(bits & (0x20u >> b))) {
                    ++b;
                    continue;
                }
                int e = b;
                while (e < kFontAdvance && (bits & (0x20u >> e)))
                    ++e;
                fill(x + b * s + lean, top + r * s, (e - b) * s, s);
                b = e;
            }
        }
        if (p.font.style & 4)
            fill(x, top + kFontAscent * s, kFontAdvance * s, s);
    }
    // A blank text paints nothing and leaves the page as it was.
    if (any)
        p.pages.back().content += c + "f Q\n";
    return true;
}

std::string PlatPrinterLastFile() { return P().lastFile; }
