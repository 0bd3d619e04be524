/*
 * Converts zero-terminated texts between code page 1252 and UTF-8, one character at a time. Both
 * directions go through code points and share one table for bytes 0x80 to 0x9F, read by index one
 * way and searched the other; the remaining bytes equal their code points. A null text gives an
 * empty string.
 */
#include "platform/codepage.h"

#include <cstdint>

namespace {

// 0x80..0x9F of code page 1252; the five unassigned bytes keep their C1
// control code point, as the system's own conversion does.
const uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are the longest form written, so cp must stay below 0x10000; the table's highest
// entry is 0x2122.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string PlatCodePageToUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        uint32_t cp = *p;
        // Byte 0x80 becomes 0x20AC, which is written as E2 82 AC.
        if (cp >= 0x80 && cp < 0xA0)
            cp = kHighControls[cp - 0x80];
        AppendUtf8(out, cp);
    }
    return out;
}

namespace {

// The code page byte of a code point; 0 when the code page has none.
unsigned char CodePageByte(uint32_t cp)
{
    // Code points 0x80 to 0x9F go to the table instead: 0x81 is found there, 0x80 is not and gives
    // 0.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == cp)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

}  // namespace

std::string PlatUtf8ToCodePage(const char* text)
{
    std::string out;
    if (!text)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t cp;
        int more;
        if (*p < 0x80) {
            cp = *p;
            // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, so they fall through to
            // '?'.
            more = 0;
        } else if ((*p & 0xE0) == 0xC0 && *p >= 0xC2) {
            cp = *p & 0x1F;
            more = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            more = 2;
        } else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4) {
            cp = *p & 0x07;
            more = 3;
        } else {
            out += '?';
            ++p;
            continue;
        }
        ++p;
        bool bad = false;
        for (int i = 0; i < more; ++i) {
            // The terminating zero fails this test too, so a sequence cut short never reads past
            // the end. The offending byte is not consumed: E2 82 41 gives "?A".
            if ((*p & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        // Overlong forms and surrogates are no characters.
        if (bad || (more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            out += '?';
            continue;
        }
        unsigned char b = CodePageByte(cp);
        out += b && cp != 0 ? static_cast<char>(b) : '?';
    }
    return out;
}
