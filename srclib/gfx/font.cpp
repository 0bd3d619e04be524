/*
 * Measures and draws text from a header of character widths and cell numbers plus one bitmap
 * holding the glyph cells stacked downwards. Colours are first turned into target pixels, then
 * into a level map or the glyph palette, and the bitmap font draws cell by cell through that. A
 * wrapping font hands the same calls to another font and adds its row offset. Header and glyphs
 * have to be in place, read from a file or handed over, before a bitmap font can draw.
 */
#include "srclib/gfx/font.h"

#include <cstdlib>
#include <cstring>

#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/bmp.h"

IMPLEMENT_GAME_CLASS(CFont, CObject)
IMPLEMENT_GAME_CLASS(CBMPFont, CFont)
IMPLEMENT_GAME_CLASS(COffFont, CFont)

// ---- Header -----------------------------------------------------------------

void TFontHeader::Load(const u8* p)
{
    // Each field is read at its fixed offset, so neither struct padding nor the machine's byte
    // order affects the stored layout.
    std::memcpy(abKeep, p, 32);
    wHeight = ReadU16LE(p + 32);
    wCellWidth = ReadU16LE(p + 34);
    nEstimate = ReadI16LE(p + 36);
    std::memcpy(abKeep2, p + 38, 2);
    nLineGap = ReadI16LE(p + 40);
    nGrowNegative = ReadI16LE(p + 42);
    nGrowPositive = ReadI16LE(p + 44);
    nSpacing = ReadI16LE(p + 46);
    // The count is signed: at zero or below, HasGlyph is false for every code.
    nGlyphs = ReadI16LE(p + 48);
    std::memcpy(abWidth, p + 50, 256);
    std::memcpy(abCell, p + 306, 256);
}

void TFontHeader::Store(u8* p) const
{
    std::memcpy(p, abKeep, 32);
    WriteU16LE(p + 32, wHeight);
    WriteU16LE(p + 34, wCellWidth);
    WriteI16LE(p + 36, nEstimate);
    std::memcpy(p + 38, abKeep2, 2);
    WriteI16LE(p + 40, nLineGap);
    WriteI16LE(p + 42, nGrowNegative);
    WriteI16LE(p + 44, nGrowPositive);
    WriteI16LE(p + 46, nSpacing);
    WriteI16LE(p + 48, nGlyphs);
    std::memcpy(p + 50, abWidth, 256);
    std::memcpy(p + 306, abCell, 256);
}

ERR ReadFontHeader(CFile* file, TFontHeader* out)
{
    // The bytes go through a local buffer, so out stays as it was when the read fails or ends
    // early.
    u8 raw[FONT_HEADER_SIZE];
    u32 got = 0;
    ERR e = file->Read(raw, FONT_HEADER_SIZE, &got);
    if (e)
        return e;
    if (got != FONT_HEADER_SIZE)
        return ERR_EOF;
    out->Load(raw);
    return ERR_NOERR;
}

ERR WriteFontHeader(CFile* file, const TFontHeader& h)
{
    u8 raw[FONT_HEADER_SIZE];
    h.Store(raw);
    u32 put = 0;
    ERR e = file->Write(raw, FONT_HEADER_SIZE, &put);
    if (e)
        return e;
    // A write that reports no error but stores fewer bytes still counts as a failure.
    return put == FONT_HEADER_SIZE ? ERR_NOERR : WRITEFAIL;
}

i32 FontTextLength(const char* text, i32 length)
{
    if (!text)
        return 0;
    if (length == -1)
        return static_cast<i32>(StrLen(text));
    return length < 0 ? 0 : length;
}

// ---- CFont ------------------------------------------------------------------

CFont::CFont() { std::memset(&m_Header, 0, sizeof m_Header); }

CFont::~CFont() = default;

// The base font holds no glyphs, so its storage calls report ERR_NOTIMPLEMENTED and its drawing
// calls do nothing; measuring works from the header alone.
ERR CFont::SetData(CBitmap*, const TFontHeader*) { return ERR_NOTIMPLEMENTED; }
ERR CFont::Read(CFile*) { return ERR_NOTIMPLEMENTED; }
ERR CFont::Write(CFile*) { return ERR_NOTIMPLEMENTED; }

i16 CFont::GetTextWidth(const char* text, i32 length)
{
    ASSERT_SETUP_AS(text, "pText");
    const i32 n = FontTextLength(text, length);
    // A negative spacing works in u16 too: -2 becomes 65534, and subtracting that adds 2 modulo
    // 65536.
    const u16 spacing = static_cast<u16>(m_Header.nSpacing);
    // 16-bit sums wrap as the stored fields do.
    u16 sum = 0;
    // Sums the advances, width less spacing. With spacing 1 and widths 5 and 6 this gives 4 + 5 =
    // 9, and the spacing added back at the end makes 10.
    for (i32 i = 0; i < n; ++i)
        sum = static_cast<u16>(sum + m_Header.abWidth[static_cast<u8>(text[i])] - spacing);
    // The game's library measures a text of no width as 0 wide; the
    // installer's still adds the spacing it took off the last character.
#ifndef VARIANT_SETUP
    if (sum == 0)
        return 0;
#endif
    // The last character counts with its whole width.
    return static_cast<i16>(sum + spacing);
}

// The mask keeps the index inside the table: 0x141 reads the entry of 0x41.
u16 CFont::GetCharWidth(u32 ch) { return m_Header.abWidth[ch & 0xFF]; }

i16 CFont::GetHeight() { return static_cast<i16>(m_Header.wHeight); }

i32 CFont::FitText(i16 width, const char* text, i32 length)
{
    ASSERT_SETUP_AS(text, "pText");
    const i32 n = FontTextLength(text, length);
    // Each character uses up its advance. For width 12, spacing 1 and character widths 5, 6 and 7
    // the rest goes 8, 3, -3, so two characters fit.
    i16 remaining = width;
    i32 count = 0;
    for (; count < n; ++count) {
        remaining = static_cast<i16>(remaining + m_Header.nSpacing - m_Header.abWidth[static_cast<u8>(text[count])]);
        if (remaining < 0)
            break;
    }
    return count;
}

void CFont::DrawTextMapped(CDC*, i16, i16, const char*, i32, TColorMap) {}
void CFont::DrawText(CDC*, i16, i16, const char*, i32, const TColorRec*, u32) {}
void CFont::DrawGlyphs(CDC*, i16, i16, const char*, i32, const u32*, u32) {}

void CFont::DrawMappedColors(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors,
                             u32 count)
{
    if (!dc || !colors)
        return;
    // The limit matches the local array below, which the mapping loop would otherwise overrun.
    if (count > 256)
        count = 256;
    u32 pixels[256];
    for (u32 i = 0; i < count; ++i)
        dc->MapColor(&colors[i], &pixels[i]);
    // This is a virtual call, so the derived font's own DrawGlyphs receives the mapped pixels.
    DrawGlyphs(dc, x, y, text, length, pixels, count);
}

// ---- CBMPFont ---------------------------------------------------------------

CBMPFont::CBMPFont() = default;

CBMPFont::~CBMPFont() { delete m_pFontImage; }

void CBMPFont::ReplaceGlyphs(CBitmap* glyphs)
{
    // Handing in the bitmap already held must not delete it, since it stays in use.
    if (m_pFontImage != glyphs)
        delete m_pFontImage;
    m_pFontImage = glyphs;
    // The background value belongs to the bitmap, so it is worked out again at every exchange.
    m_dwTransparent = !glyphs ? NO_TRANSPARENT : variant::kGlyphKeyFromCorner ? glyphs->GetPixel(0, 0) : 0;
}

ERR CBMPFont::SetData(CBitmap* glyphs, const TFontHeader* header)
{
    // A null header keeps the present one, which then has to describe the new glyphs.
    if (header)
        m_Header = *header;
    ReplaceGlyphs(glyphs);
    return ERR_NOERR;
}

ERR CBMPFont::CheckGlyphBitmap() const
{
    const CBitmap* b = m_pFontImage;
    // Refusing a negative count first keeps the product below from going negative; its largest
    // value, 32767 * 65535, still fits i32. Three glyphs of 10 rows need a bitmap at least 30 rows
    // high.
    if (!b || b->GetFormat() != PF_8 || m_Header.nGlyphs < 0)
        return BADFILEFORMAT;
    // A cell number past the count is a character without glyph; every
    // other one must lie inside the bitmap with its whole width.
    if (i32(m_Header.nGlyphs) * m_Header.wHeight > b->GetHeight())
        return BADFILEFORMAT;
    for (int c = 0; c < 256; ++c)
        if (m_Header.HasGlyph(static_cast<u8>(c)) && m_Header.abWidth[c] > b->GetWidth())
            return BADFILEFORMAT;
    return ERR_NOERR;
}

ERR CBMPFont::Read(CFile* file)
{
    // The old glyphs go first, because the header is overwritten next and would no longer describe
    // them if the read stopped halfway.
    ReplaceGlyphs(nullptr);
    if (ERR e = ReadFontHeader(file, &m_Header))
        return e;
    ERR e = ERR_NOERR;
    CBitmap* glyphs = BMPRead(file, &e, FALSE);
    // A missing bitmap without an error code still has to be reported as a failure.
    if (!glyphs)
        return e ? e : BADFILEFORMAT;
    ReplaceGlyphs(glyphs);
    if (ERR bad = CheckGlyphBitmap()) {
        ReplaceGlyphs(nullptr);
        return bad;
    }
    return ERR_NOERR;
}

ERR CBMPFont::Write(CFile* file)
{
    // Checked before anything is written, so a font without glyphs leaves the file untouched.
    if (!m_pFontImage)
        return ERR_UNKNOWN;
    if (ERR e = WriteFontHeader(file, m_Header))
        return e;
    return BMPWrite(file, m_pFontImage, BL_BACKWARD);
}

CBMPFont* CBMPFont::Load(const char* path) { return LoadFontFile<CBMPFont>(path); }

void CBMPFont::DrawTextMapped(CDC* dc, i16 x, i16 y, const char* text, i32 length, TColorMap map)
{
    ASSERT_SETUP_AS(text && m_pFontImage, "pText && m_pFontImage");
    const u32 transparent = m_dwTransparent;
    const i32 n = FontTextLength(text, length);
    if (!dc || !m_pFontImage || n == 0)
        return;
    const i16 height = static_cast<i16>(m_Header.wHeight);
    for (i32 i = 0; i < n; ++i) {
        const u8 c = static_cast<u8>(text[i]);
        if (!m_Header.HasGlyph(c))
            continue;  // no glyph: not drawn, and the pen stays
        const u8 w = m_Header.abWidth[c];
        // The cell number picks the source row: cell 3 of a font 10 rows high starts at row 30.
        dc->DrawBitmap(m_pFontImage, x, y, w, height, 0, static_cast<i16>(m_Header.abCell[c] * height), transparent,
                       map);
        x = static_cast<i16>(x + w - m_Header.nSpacing);
    }
}

void CBMPFont::DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors, u32 count)
{
    DrawMappedColors(dc, x, y, text, length, colors, count);
}

void CBMPFont::DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count)
{
    ASSERT_SETUP_AS(text && m_pFontImage, "pText && m_pFontImage");
    CBitmap* target = dc ? dc->GetBitmap() : nullptr;
    if (!target || !pixels || !m_pFontImage)
        return;
    // Glyph values are bytes: levels past 255 cannot occur.
    if (count > 255)
        count = 255;
    if (target->GetFormat() == PF_8) {
        // Pixels are shifted up by one because level 0 is background: pixels 17 and 40 go to
        // map[1] and map[2]. Levels past count map to 0.
        u8 map[256] = {};
        for (u32 k = 1; k <= count; ++k)
            map[k] = static_cast<u8>(pixels[k - 1]);
        DrawTextMapped(dc, x, y, text, length, TColorMap::Table(map));
        return;
    }
    // Other targets convert through the glyph palette: its entries for the
    // ink levels take the colours, and a 16-bit table already built takes
    // the exact pixels, so the converters reproduce them bit for bit.
    CPalette* pal = m_pFontImage->m_pPalette;
    if (!pal) {
        pal = new CPalette;
        m_pFontImage->m_pPalette = pal;
    }
    // One entry more than the colours, since entry 0 belongs to the background level.
    if (pal->GetCount() < count + 1 && pal->SetSize(count + 1) != ERR_NOERR)
        return;
    for (u32 k = 1; k <= count; ++k) {
        TColorRec c{};
        dc->UnmapColor(&pixels[k - 1], &c);
        pal->SetEntry(k, &c);
    }
    // The table handle is fetched after the palette calls, and its 16-bit entries are written
    // last; level 3 sits at byte 6.
    HMEM table = 0;
    if (target->GetFormat() == PF_555)
        table = pal->m_h555;
    // The installer's fonts fill the 5-5-5 table only.
#ifndef VARIANT_SETUP
    else if (target->GetFormat() == PF_565)
        table = pal->m_h565;
#endif
    if (table) {
        TLockedBlock t(table);
        if (t)
            for (u32 k = 1; k <= count; ++k)
                WriteU16LE(t.get() + 2 * k, static_cast<u16>(pixels[k - 1]));
    }
    DrawTextMapped(dc, x, y, text, length, TColorMap::None());
}

// ---- COffFont ---------------------------------------------------------------

COffFont::COffFont(CFont* inner, i16 offset) : m_pInner(inner), m_nOffset(offset) { CopyHeader(); }

COffFont::~COffFont() = default;

void COffFont::CopyHeader()
{
    if (!m_pInner)
        return;
    // Starting again from the inner header keeps the growth from adding up over repeated calls. A
    // height of 12 becomes 15 for offset 3 and for -3; the sign decides which grow field takes the
    // 3.
    m_Header = m_pInner->GetHeader();
    const i16 grow = static_cast<i16>(std::abs(m_nOffset));
    m_Header.wHeight = static_cast<u16>(m_Header.wHeight + grow);
    if (m_nOffset > 0)
        m_Header.nGrowPositive = static_cast<i16>(m_Header.nGrowPositive + grow);
    else
        m_Header.nGrowNegative = static_cast<i16>(m_Header.nGrowNegative + grow);
}

ERR COffFont::SetData(CBitmap* glyphs, const TFontHeader* header)
{
    ERR e = m_pInner->SetData(glyphs, header);
    CopyHeader();
    return e;
}

ERR COffFont::Read(CFile* file)
{
    // A failed read leaves the header copied earlier.
    ERR e = m_pInner->Read(file);
    if (!e)
        CopyHeader();
    return e;
}

// The inner font writes its own header without the growth, so reading the file back adds the
// offset once.
ERR COffFont::Write(CFile* file) { return m_pInner->Write(file); }

i16 COffFont::GetTextWidth(const char* text, i32 length) { return m_pInner->GetTextWidth(text, length); }

u16 COffFont::GetCharWidth(u32 ch) { return m_pInner->GetCharWidth(ch); }

i16 COffFont::GetHeight() { return static_cast<i16>(m_pInner->GetHeight() + std::abs(m_nOffset)); }

i32 COffFont::FitText(i16 width, const char* text, i32 length) { return m_pInner->FitText(width, text, length); }

void COffFont::DrawTextMapped(CDC* dc, i16 x, i16 y, const char* text, i32 length, TColorMap map)
{
    m_pInner->DrawTextMapped(dc, x, DrawY(y), text, length, map);
}

void COffFont::DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors, u32 count)
{
    // The colours are mapped here and reach the inner font through DrawGlyphs, where the row
    // offset is added once.
    DrawMappedColors(dc, x, y, text, length, colors, count);
}

void COffFont::DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count)
{
    m_pInner->DrawGlyphs(dc, x, DrawY(y), text, length, pixels, count);
}
