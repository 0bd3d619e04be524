#include "install/setupgfx.h"

#include <algorithm>
#include <vector>

#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/font.h"

namespace {

struct TCachedFont {
    std::string name;
    std::unique_ptr<CBMPFont> font;
};

std::vector<TCachedFont>& Cache()
{
    static std::vector<TCachedFont> cache;
    return cache;
}

CFont*& DefaultFont()
{
    static CFont* font = nullptr;
    return font;
}

i32 Width(CFont* font, const char* text, size_t len)
{
    return len == 0 ? 0 : font->GetTextWidth(text, static_cast<i32>(len));
}

}  // namespace

CBMPFont* GetFont(const char* pFile)
{
    if (!pFile)
        return nullptr;
    for (TCachedFont& f : Cache())
        if (f.name == pFile)
            return f.font.get();
    std::unique_ptr<CBMPFont> font(CBMPFont::Load(pFile));
    if (!font)
        return nullptr;
    Cache().push_back({pFile, std::move(font)});
    return Cache().back().font.get();
}

void FreeFontCache()
{
    Cache().clear();
    DefaultFont() = nullptr;
}

void SetDefaultFont(CFont* pFont) { DefaultFont() = pFont; }
CFont* GetDefaultFont() { return DefaultFont(); }

CFont* LoadIniFont(CIniText* pIni, const char* pSection, const char* pKey)
{
    std::string name;
    if (ReadIniValue(pIni, pSection, pKey, &name, 255) != ERR_NOERR)
        return GetDefaultFont();
    if (CBMPFont* font = GetFont(name.c_str()))
        return font;
    const u32 answer = ShowSetupMessage(ERR_LOADFONT, {name});
    return answer == MSG_CANCEL || answer == SETUP_CANCEL ? nullptr : GetDefaultFont();
}

CBitmap* LoadBitmapFile(const char* pName)
{
    if (!pName || !*pName)
        return nullptr;
    ERR err = ERR_NOERR;
    return BMPLoad(pName, &err, FALSE);
}

void DeleteBitmap(CBitmap* pBitmap) { delete pBitmap; }

u32 LoadIniBitmap(std::unique_ptr<CBitmap>* ppOut, CIniText* pIni, const char* pSection, const char* pKey,
                  bool bReportMissing)
{
    ppOut->reset();
    std::string name;
    if (ReadIniValue(pIni, pSection, pKey, &name, 255) != ERR_NOERR) {
        if (bReportMissing)
            ShowSetupMessage(ERR_MISSSEC, {pSection, pKey});
        return ERR_MISSSEC;
    }
    if (name == "0")
        return 0;
    ppOut->reset(LoadBitmapFile(name.c_str()));
    if (!*ppOut) {
        ShowSetupMessage(ERR_LOADBMP, {name});
        return 4;
    }
    return 0;
}

void DrawWrappedText(CDC* pDC, CFont* pFont, u32 dwPixel, const char* pText, const TRect& rc)
{
    if (!pDC || !pFont || !pText)
        return;
    const i32 width = rc.right - rc.left + 1;
    const i32 step = pFont->GetHeight() + 1;
    if (width <= 0 || step <= 0)
        return;
    static u32 s_ink[255];
    for (u32& p : s_ink)
        p = dwPixel;
    i32 y = rc.top;
    const char* p = pText;
    while (*p && y + pFont->GetHeight() - 1 <= rc.bottom) {
        const char* eol = p;
        while (*eol && *eol != '\n')
            ++eol;
        const i32 lineLen = static_cast<i32>(eol - p);
        i32 fit = pFont->FitText(static_cast<i16>(width > 32767 ? 32767 : width), p, lineLen);
        i32 len = fit;
        if (fit < lineLen) {
            // Back to the last blank that fits; a word longer than the line
            // is cut where it stops fitting.
            i32 b = fit;
            while (b > 0 && p[b] != ' ')
                --b;
            if (b > 0)
                len = b;
            if (len == 0)
                len = 1;
        }
        pFont->DrawGlyphs(pDC, rc.left, static_cast<i16>(y), p, len, s_ink, 255);
        p += len;
        if (*p == ' ' && len < lineLen)
            ++p;
        else if (*p == '\n')
            ++p;
        y += step;
    }
}

std::string FitPathToWidth(const char* pPath, const TRect& rc, CFont* pFont)
{
    const std::string path = pPath ? pPath : "";
    const i32 limit = rc.right - rc.left + 1;
    if (!pFont || Width(pFont, path.c_str(), path.size()) < limit)
        return path;
    const size_t first = path.find('\\');
    if (first == std::string::npos) {
        size_t n = 0;
        while (n < path.size() && Width(pFont, path.c_str(), n + 1) < limit)
            ++n;
        return path.substr(0, n);
    }
    const std::string head = path.substr(0, first + 1);
    // Whole leading components go one at a time; the tail keeps its
    // separator, so the shortened path still reads as one.
    for (size_t at = path.find('\\', first + 1); at != std::string::npos; at = path.find('\\', at + 1)) {
        const std::string s = head + "..." + path.substr(at);
        if (Width(pFont, s.c_str(), s.size()) < limit)
            return s;
    }
    return head + "...";
}

namespace {

// The path in lines narrower than the limit: broken after a backslash, and
// inside a name (at a blank where it has one) only where the name alone is
// wider than a line.
std::vector<std::string> PathLines(const std::string& path, i32 limit, CFont* font)
{
    auto fits = [&](const std::string& t) { return Width(font, t.c_str(), t.size()) < limit; };
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < path.size();) {
        const size_t slash = path.find('\\', at);
        const size_t end = slash == std::string::npos ? path.size() : slash + 1;
        std::string piece = path.substr(at, end - at);
        at = end;
        if (fits(line + piece)) {
            line += piece;
            continue;
        }
        if (!line.empty())
            lines.push_back(std::move(line));
        line.clear();
        while (!fits(piece)) {
            size_t n = 1;
            while (n + 1 < piece.size() && Width(font, piece.c_str(), n + 1) < limit)
                ++n;
            // A name of several words breaks at its last blank that fits.
            const size_t blank = piece.rfind(' ', n);
            const size_t skip = blank != std::string::npos && blank > 0 ? 1 : 0;
            if (skip)
                n = blank;
            lines.push_back(piece.substr(0, n));
            piece.erase(0, n + skip);
        }
        line = std::move(piece);
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

}  // namespace

std::string FitPathToRect(const char* pPath, const TRect& rc, CFont* pFont)
{
    const std::string path = pPath ? pPath : "";
    const i32 limit = rc.right - rc.left + 1;
    if (!pFont || limit <= 1)
        return path;
    // The lines DrawWrappedText fits into the rectangle, at least one.
    const i32 height = rc.bottom - rc.top + 1, step = pFont->GetHeight() + 1;
    const size_t held = static_cast<size_t>(std::max<i32>(1, (height - pFont->GetHeight()) / std::max(step, 1) + 1));
    std::vector<std::string> lines = PathLines(path, limit, pFont);
    const size_t first = path.find('\\');
    if (lines.size() > held && first != std::string::npos) {
        // As on one line: the first component, "..." and as many of the
        // last components as the lines take.
        const std::string head = path.substr(0, first + 1);
        // A closing backslash alone is no tail: the folder it closes shows.
        const size_t last = path.size() - (path.back() == '\\' ? 1 : 0);
        bool found = false;
        for (size_t at = path.find('\\', first + 1); at != std::string::npos && at < last; at = path.find('\\', at + 1)) {
            std::vector<std::string> cut = PathLines(head + "..." + path.substr(at), limit, pFont);
            if (cut.size() <= held) {
                lines = std::move(cut);
                found = true;
                break;
            }
        }
        if (!found) {
            // Not even the last folder fits whole: it shows from its start,
            // cut where the lines end, and "..." says that more follows.
            size_t at = last > first + 1 ? path.rfind('\\', last - 1) : first;
            if (at == std::string::npos || at < first)
                at = first;
            const std::string shown = head + "..." + path.substr(at, last - at);
            // One line is filled from the start; more break as a path does.
            lines = PathLines(shown, limit, pFont);
            if (held == 1 && lines.size() > 1)
                lines = {shown, ""};
            if (lines.size() > held) {
                lines.resize(held);
                std::string& end = lines.back();
                while (!end.empty() && Width(pFont, (end + "...").c_str(), end.size() + 3) >= limit)
                    end.pop_back();
                end += "...";
            }
        }
    }
    return JoinLines(lines, held);
}
