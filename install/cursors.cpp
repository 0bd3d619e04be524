/*
 * Builds pointer shapes from ini entries and keeps each in a static list of boxes that pair a
 * cursor with its bitmap. The list is the only owner: the four globals merely point into it.
 * Freeing therefore looks a box up by its cursor's address, and whoever frees one must also clear
 * or refill the global that named it.
 */
#include "install/cursors.h"

#include <memory>
#include <string>
#include <vector>

#include "install/setupgfx.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/graphics.h"

CCursor* g_pCurArrow = nullptr;
CCursor* g_pCurBusy = nullptr;
CCursor* g_pCurPowerHand = nullptr;
CCursor* g_pCurIBeam = nullptr;

namespace {

// A cursor and the bitmap it shows, made and freed together.
struct TCursorBox {
    // Declared before the cursor so that it is constructed first, ready for the cursor's
    // constructor, and destroyed last.
    std::unique_ptr<CBitmap> bitmap;
    CCursor cursor;
    TCursorBox(std::unique_ptr<CBitmap> b, const TPoint* hot, u32 transparent)
        : bitmap(std::move(b)), cursor(bitmap.get(), hot, transparent)
    {
    }
};

// The boxes are held by pointer, so a cursor's address stays valid when the vector grows or closes
// a gap.
std::vector<std::unique_ptr<TCursorBox>>& Boxes()
{
    static std::vector<std::unique_ptr<TCursorBox>> boxes;
    return boxes;
}

bool Inside(const CBitmap& b, i32 x, i32 y) { return x >= 0 && y >= 0 && x < b.GetWidth() && y < b.GetHeight(); }

}  // namespace

CCursor* LoadSetupCursor(CIniText* pIni, const char* pSection, const char* pKey)
{
    std::string value;
    ReadIniValue(pIni, pSection, pKey, &value, 255);
    CTokens t(value.c_str());
    std::unique_ptr<CBitmap> bitmap;
    if (t.Count() >= 5 && *t[0])
        bitmap.reset(LoadBitmapFile(t[0]));
    const i32 hx = TextToNum(t[1]), hy = TextToNum(t[2]), tx = TextToNum(t[3]), ty = TextToNum(t[4]);
    // Too few tokens or an empty name left bitmap null, so they fail here just as a failed load
    // does. In a bitmap 32 wide, x may be 0 to 31.
    if (!bitmap || !Inside(*bitmap, hx, hy) || !Inside(*bitmap, tx, ty)) {
        ShowSetupMessage(ERR_LOADCURSOR, {pKey});
        return nullptr;
    }
    const TPoint hot{static_cast<i16>(hx), static_cast<i16>(hy)};
    // Must be read before the bitmap is moved into its box on the next line.
    const u32 transparent = bitmap->GetPixel(static_cast<i16>(tx), static_cast<i16>(ty));
    Boxes().push_back(std::make_unique<TCursorBox>(std::move(bitmap), &hot, transparent));
    return &Boxes().back()->cursor;
}

// Null, or a cursor that is not in the list, matches no box and changes nothing.
void FreeSetupCursor(CCursor* pCursor)
{
    auto& boxes = Boxes();
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
        if (&(*it)->cursor == pCursor) {
            boxes.erase(it);
            return;
        }
    }
}

bool LoadSetupCursors(CIniText* pIni)
{
    struct Slot {
        const char* key;
        CCursor** cursor;
    };
    const Slot slots[] = {{"CurBusy", &g_pCurBusy},
                          {"CurArrow", &g_pCurArrow},
                          {"CurPowerHand", &g_pCurPowerHand},
                          {"CurIBeam", &g_pCurIBeam}};
    bool ok = true;
    for (const Slot& s : slots) {
        std::string value;
        // Skips before the free below, so a missing entry leaves the slot as it was.
        if (ReadIniValue(pIni, "Cursors", s.key, &value, 255) != ERR_NOERR)
            continue;
        FreeSetupCursor(*s.cursor);
        *s.cursor = LoadSetupCursor(pIni, "Cursors", s.key);
        // A failure is remembered, but the remaining slots are still loaded.
        ok = ok && *s.cursor;
    }
    return ok;
}

void FreeSetupCursors()
{
    for (CCursor** c : {&g_pCurArrow, &g_pCurBusy, &g_pCurPowerHand, &g_pCurIBeam}) {
        FreeSetupCursor(*c);
        *c = nullptr;
    }
}
