// Decoration files come from where the scripts save them, so they may hold
// anything. Input: the bytes of a block, read into a decoration that holds
// two placed items. A refused block leaves both items as they were; a read
// one replaces them with still items of the pictures it names that exist
// (a.bmp and b.bmp beside it, under any spelling of their path), which
// written and read again stay the same.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/gamefiles.h"
#include "game/decoration.h"
#include "game/gamerl.h"
#include "game/valuebase.h"
#include "game/world.h"
#include "srclib/bmp.h"
#include "srclib/resload.h"

namespace {

struct Item {
    i16 x, y;
    std::string name;
    bool operator==(const Item&) const = default;
};

std::vector<Item> Items(const CDecoration& d)
{
    std::vector<Item> out;
    for (const TDecoItem* i = d.GetFirstItem(); i; i = i->pNext)
        out.push_back({i->rcItem.left, i->rcItem.top, i->szName});
    return out;
}

void PutPicture(const char* path, i16 w, i16 h, u8 colour)
{
    CBitmap b;
    auto* pal = new CPalette;
    pal->SetSize(256);
    fuzz::Check(b.Create(w, h, PF_8, pal) == ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b.SetPixel(x, y, colour);
    fuzz::Check(BMPSave(path, &b, BL_BACKWARD) == ERR_NOERR);
}

struct Fixture {
    fuzz::GameFiles files{"mbfuzz-deco"};
    CGameRL loader;
    CRLCache rl{&loader, 500, 0x106000, GetGameResourceSize};
    CPtrCache cache{500, 0x40000, 0x40000, 16, CValueBase::ReleaseCacheEntry};
    std::unique_ptr<CValueBase> vb;
    std::unique_ptr<CGameWorld> world;
    std::unique_ptr<CDecoration> deco;

    Fixture()
    {
        PutPicture("C:\\a.bmp", 4, 3, 5);
        PutPicture("C:\\b.bmp", 2, 6, 6);
        g_pRLCache = &rl;
        vb = fuzz::MemoryValueBase(&cache);
        world = std::make_unique<CGameWorld>(vb.get());
        const u32 hNode = vb->NewContainer();
        fuzz::Check(hNode && vb->AddChild(hNode, vb->GetRootContainer(), "deco") == ERR_NOERR);
        CContainer* node = vb->GetContainer(hNode);
        fuzz::Check(node && node->SetByName("Pos", TVBRecordBuf::Rect(0, 0, 31, 31)) == ERR_NOERR);
        fuzz::Check(node->SetByName("TColor", TVBRecordBuf::Long(0)) == ERR_NOERR);
        deco = std::make_unique<CDecoration>(world.get(), node, nullptr);
        vb->ReleaseContainer(node);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fx;
    if (size > 0x10000)
        return 0;
    CDecoration& d = *fx.deco;
    d.Clear();
    fuzz::Check(d.AddItem("a.bmp", 1, 2, DECO_STILL, 0, 0) == ERR_NOERR);
    fuzz::Check(d.AddItem("b.bmp", 3, 4, DECO_STILL, 0, 0) == ERR_NOERR);
    const std::vector<Item> before = Items(d);

    std::unique_ptr<CMemFile> in(fuzz::MemFileOf(data, size, static_cast<u32>(size)));
    fuzz::Check(in != nullptr);
    if (d.ReadItems(in.get()) != ERR_NOERR) {
        fuzz::Check(Items(d) == before);
        return 0;
    }
    const std::vector<Item> read = Items(d);
    fuzz::Check(read.size() <= (size - DCRN_HEADER_SIZE) / DCRN_ITEM_SIZE);
    // Whatever path named them (case and separators aside), only the two
    // pictures there are can be shown.
    for (const TDecoItem* i = d.GetFirstItem(); i; i = i->pNext)
        fuzz::Check(i->pBitmap && std::strlen(i->szName) < DCRN_NAME_SIZE &&
                    (i->pBitmap->GetWidth() == 4 || i->pBitmap->GetWidth() == 2));

    std::unique_ptr<CMemFile> out(CMemFile::CMemFile2(0, 0, 0xFFFFFFFF, 4096, TRUE));
    fuzz::Check(d.WriteItems(out.get()) == ERR_NOERR);
    fuzz::Check(out->Seek(0, 0) == ERR_NOERR);
    d.Clear();
    fuzz::Check(d.ReadItems(out.get()) == ERR_NOERR);
    fuzz::Check(Items(d) == read);
    return 0;
}
