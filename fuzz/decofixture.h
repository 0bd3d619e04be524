// What the targets over decoration files share: a decoration on a world of
// a memory value base that holds two placed items, and its items as
// comparable values. The pictures a.bmp (4 by 3) and b.bmp (2 by 6) lie at
// the root of the target's own drive C:.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/gamefiles.h"
#include "game/decoration.h"
#include "game/gamerl.h"
#include "game/valuebase.h"
#include "game/world.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/resload.h"

namespace fuzz {

struct Item {
    i16 x, y;
    std::string name;
    bool operator==(const Item&) const = default;
};

inline std::vector<Item> Items(const CDecoration& d)
{
    std::vector<Item> out;
    for (const TDecoItem* i = d.GetFirstItem(); i; i = i->pNext)
        out.push_back({i->rcItem.left, i->rcItem.top, i->szName});
    return out;
}

inline void PutPicture(const char* path, i16 w, i16 h, u8 colour)
{
    CBitmap b;
    auto* pal = new CPalette;
    pal->SetSize(256);
    Check(b.Create(w, h, PF_8, pal) == ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b.SetPixel(x, y, colour);
    Check(BMPSave(path, &b, BL_BACKWARD) == ERR_NOERR);
}

struct DecoFixture {
    GameFiles files;
    CGameRL loader;
    CRLCache rl{&loader, 500, 0x106000, GetGameResourceSize};
    CPtrCache cache{500, 0x40000, 0x40000, 16, CValueBase::ReleaseCacheEntry};
    std::unique_ptr<CValueBase> vb;
    std::unique_ptr<CGameWorld> world;
    std::unique_ptr<CDecoration> deco;

    explicit DecoFixture(const char* tag) : files(tag)
    {
        PutPicture("C:\\a.bmp", 4, 3, 5);
        PutPicture("C:\\b.bmp", 2, 6, 6);
        g_pRLCache = &rl;
        vb = MemoryValueBase(&cache);
        world = std::make_unique<CGameWorld>(vb.get());
        const u32 hNode = vb->NewContainer();
        Check(hNode && vb->AddChild(hNode, vb->GetRootContainer(), "deco") == ERR_NOERR);
        CContainer* node = vb->GetContainer(hNode);
        Check(node && node->SetByName("Pos", TVBRecordBuf::Rect(0, 0, 31, 31)) == ERR_NOERR);
        Check(node->SetByName("TColor", TVBRecordBuf::Long(0)) == ERR_NOERR);
        deco = std::make_unique<CDecoration>(world.get(), node, nullptr);
        vb->ReleaseContainer(node);
    }

    // The decoration emptied and given its two items again; what it holds.
    std::vector<Item> Reset()
    {
        deco->Clear();
        Check(deco->AddItem("a.bmp", 1, 2, DECO_STILL, 0, 0) == ERR_NOERR);
        Check(deco->AddItem("b.bmp", 3, 4, DECO_STILL, 0, 0) == ERR_NOERR);
        return Items(*deco);
    }
};

}  // namespace fuzz
