// Text objects (world-object kind "Text"): hot spots whose picture is one
// line of text in a font from the resource cache ("FontName"), in the
// colour "Color" on the transparent colour "TColor", with one letter
// ("LetterHL", counted from 1; 0 for none) in "HLColor". The picture is a
// private 8-bit bitmap exactly as wide as the text and as high as the font,
// and the object's rectangle follows its size whenever the text changes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "game/hotspot.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/memdc.h"

// Draws the text at (0, 0) of the context in colour, its letter n (from 1)
// in the highlight colour when n is within the text. The pieces before, at
// and after the letter are placed at the widths of their prefixes, so no
// kerning joins them.
void DrawHighlightedText(CDC* dc, CFont* pFont, const char* pszText, u32 dwColor, u32 dwHLColor, u32 dwLetterHL);

class CText : public CVHotSpot {
    DECLARE_CLASS(CText, 0)
public:
    // The font locked by "FontName" when there is one; "TColor" (0 when
    // missing), "Color" (255), "HLColor" (0) and "LetterHL" (0). No text and
    // no picture yet: entering sets "Text".
    CText(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView = nullptr);
    // The font back to the cache, the context and the picture deleted.
    ~CText() override;

    // The loader of kind "Text"; ALLOCFAIL in *pErr when it cannot be made.
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);

    // The hot spot's entry, then the text "Text" when the data has one.
    ERR Enter() override;

    // Keeps the text (null: none, the picture stays as it was) and, with a
    // font, draws it into a picture of exactly its size; the object moves
    // to that size through its view, which repaints the old and the new
    // place. An empty text measures 0: picture, rectangle and drawing stay,
    // but no drawing context remains, so Redraw does nothing until the next
    // text that has a size.
    void SetText(const char* pszText);
    // Draws the text again into the picture with the current colours and
    // highlight; the view is not invalidated.
    void Redraw();

    // The highlight the native sets before it redraws: the letter (from 1,
    // 0 none) and, when not negative, its colour.
    void SetHighlight(u32 dwLetter, i32 nColor);

    const char* GetText() const { return m_text ? m_text->c_str() : nullptr; }
    CFont* GetFont() const { return m_pFont; }
    u32 GetColor() const { return m_dwColor; }
    u32 GetHLColor() const { return m_dwHLColor; }
    u32 GetLetterHL() const { return m_dwLetterHL; }
    bool HasDrawingContext() const { return m_pDC != nullptr; }

private:
    void Paint();

    std::optional<std::string> m_text;
    std::string m_sFontName;
    CFont* m_pFont = nullptr;  // locked in the resource cache
    std::unique_ptr<CMemoryDC> m_pDC;
    std::unique_ptr<CBitmap> m_pPicture;
    u32 m_dwColor = 255;
    u32 m_dwHLColor = 0;
    u32 m_dwLetterHL = 0;
};
