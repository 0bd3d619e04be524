// Natives of printing: a picture, a page of a book or two pictures above
// each other are composed into a page bitmap in the current view's colours
// and printed as a document of one page; RedrawView paints the screen at
// once.
#include "game/natives/natprint.h"

#include <algorithm>
#include <new>

#include "game/lentpalette.h"
#include "game/natives/natives.h"
#include "game/paint.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "game/sprite.h"
#include "game/world.h"
#include "srclib/gfx/memdc.h"
#include "srclib/gfx/printer.h"
#include "srclib/win/desktop.h"

namespace {

// An 8-bit page of the size with a copy of the palette, filled with the
// index; null when the size does not fit a bitmap or memory runs out.
std::unique_ptr<CBitmap> NewPage(int w, int h, const CPalette& palette, i32 nFill)
{
    if (w <= 0 || h <= 0 || w > INT16_MAX || h > INT16_MAX)
        return nullptr;
    auto page = std::unique_ptr<CBitmap>(new (std::nothrow) CBitmap);
    auto* copy = new (std::nothrow) CPalette(palette);
    if (!page || !copy || page->Create(static_cast<i16>(w), static_cast<i16>(h), PF_8, copy) != ERR_NOERR) {
        if (!page)
            delete copy;
        return nullptr;
    }
    CMemoryDC dc(page.get());
    const TRect all{0, 0, static_cast<i16>(w - 1), static_cast<i16>(h - 1)};
    dc.FillRect(&all, static_cast<u32>(nFill));
    return page;
}

void DrawOnPage(CBitmap* pPage, CBitmap* pImage, int x, int y, u32 dwTransparent)
{
    CMemoryDC dc(pPage);
    dc.DrawBitmap(pImage, static_cast<i16>(x), static_cast<i16>(y), pImage->GetWidth(), pImage->GetHeight(), 0, 0,
                  dwTransparent, TColorMap::None());
}

CBitmap* ImageOf(CZObj* pObject) { return pObject ? pObject->GetImage() : nullptr; }

}  // namespace

bool PrintPages(CBitmap* pPage)
{
    if (!g_bPrinterReady || !pPage || PrinterStartDoc() != 0)
        return false;
    bool ok = PrinterStartPage() == 0;
    if (ok) {
        ok = PrinterDrawBitmap(pPage, 0, 0, pPage->GetWidth(), pPage->GetHeight(), -1, -1, -1, -1) >= 0;
        ok = PrinterEndPage() == 0 && ok;
    }
    // Ended even after a failure: the printer takes one document at a time,
    // and one left open would refuse every later print.
    return PrinterEndDoc() == 0 && ok;
}

std::unique_ptr<CBitmap> RotatePage(CBitmap* pPage)
{
    if (!pPage || pPage->GetFormat() != PF_8)
        return nullptr;
    const int w = pPage->GetWidth(), h = pPage->GetHeight();
    CPalette* copy = nullptr;
    if (pPage->GetPalette() && !(copy = new (std::nothrow) CPalette(*pPage->GetPalette())))
        return nullptr;
    auto turned = std::unique_ptr<CBitmap>(new (std::nothrow) CBitmap);
    if (!turned) {
        delete copy;
        return nullptr;
    }
    if (turned->Create(static_cast<i16>(h), static_cast<i16>(w), PF_8, copy) != ERR_NOERR)
        return nullptr;
    {
        const CBitmapPixels src(pPage), dst(turned.get());
        if (!src || !dst)
            return nullptr;
        const ptrdiff_t dp = turned->GetPitch();
        // Source row y becomes target column h - 1 - y, read along the row.
        for (int y = 0; y < h; ++y) {
            const u8* s = src.Row(y);
            u8* d = dst.Row(0) + (h - 1 - y);
            for (int x = 0; x < w; ++x, d += dp)
                *d = s[x];
        }
    }
    return turned;
}

u8* N413_HavePrinter(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 0);
    return a.Bool(g_bPrinterReady != 0);
}

u8* N414_Print(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr name = a.Str();
    CBitmap* image = ImageOf(FindWorldObjectOf<CVVisualObject>(name.Text()));
    if (!image)
        return a.Void();
    // The printer leaves what it drew with its rows bottom first, and the
    // object's own drawing (a paint object's device context) may hold the
    // image in the layout it had: the image goes back to it.
    const i16 layout = image->GetPitch() < 0 ? BL_BACKWARD : BL_FORWARD;
    {
        CLentPalette lent(image, BackgroundPalette(CurrentPlaneView()));
        PrintPages(image);
    }
    image->SetBitsLayout(layout);
    return a.Void();
}

u8* N385_PrintBook(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    NativeStr pictureName = a.Str();
    NativeStr paintName = a.Str();
    NativeStr lowerName = a.Str();
    const i32 background = a.Int();
    CVSprite* pictureObject = FindWorldObjectOf<CVSprite>(pictureName.Text());
    CBitmap* picture = ImageOf(pictureObject);
    CVSprite* lowerObject = FindWorldObjectOf<CVSprite>(lowerName.Text());
    CPaint* paintObject = FindWorldObjectOf<CPaint>(paintName.Text());
    CPalette* palette = BackgroundPalette(CurrentPlaneView());
    if (!picture || !palette)
        return a.Bool(false);
    CBitmap* lower = ImageOf(lowerObject);
    CBitmap* paint = ImageOf(paintObject);
    const int w = picture->GetWidth(), h = picture->GetHeight();
    std::unique_ptr<CBitmap> page = NewPage(w, h + (lower ? lower->GetHeight() : 0), *palette, background);
    if (!page)
        return a.Bool(false);
    DrawOnPage(page.get(), picture, 0, 0, pictureObject->GetTransparent());
    if (paint)
        DrawOnPage(page.get(), paint, 0, 0, paintObject->GetTransparent());
    if (lower)
        DrawOnPage(page.get(), lower, (w - lower->GetWidth()) / 2, h, lowerObject->GetTransparent());
    // A book page lies on its side on the sheet.
    std::unique_ptr<CBitmap> turned = RotatePage(page.get());
    PrintPages(turned ? turned.get() : page.get());
    return a.Bool(false);
}

u8* N426_Print2(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    NativeStr upperName = a.Str();
    NativeStr lowerName = a.Str();
    const u32 transparent = static_cast<u32>(a.Int());
    const i32 background = a.Int();
    CBitmap* upper = ImageOf(FindWorldObjectOf<CVVisualObject>(upperName.Text()));
    CBitmap* lower = ImageOf(FindWorldObjectOf<CVVisualObject>(lowerName.Text()));
    CPalette* palette = BackgroundPalette(CurrentPlaneView());
    if (!upper || !lower || !palette)
        return a.Bool(false);
    // The two pictures stand 100 pixels apart.
    const int gap = 100;
    std::unique_ptr<CBitmap> page = NewPage(std::max(upper->GetWidth(), lower->GetWidth()),
                                            upper->GetHeight() + lower->GetHeight() + gap, *palette, background);
    if (!page)
        return a.Bool(false);
    DrawOnPage(page.get(), upper, 0, 0, transparent);
    DrawOnPage(page.get(), lower, 0, upper->GetHeight() + gap, transparent);
    return a.Bool(PrintPages(page.get()));
}

u8* N386_RedrawView(u8* sp, ScriptArg)
{
    if (CVPlaneViewWindow* view = CurrentPlaneView())
        view->FlushZBuffer();
    if (CDesktop* root = g_pWorld ? g_pWorld->GetRootView() : nullptr)
        root->Redraw();
    return NativeArgs(sp, 0).Void();
}
