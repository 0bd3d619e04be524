// A visual object's "Polygon" value is text from the project. Input: the
// text (to its first zero byte). The object built from it must hold no
// polygon or a whole closed one of 3 to 15 vertices inside its rectangle,
// which holds "Pos"; the point test must answer for points anywhere; and
// the shape saved into the object's data must read back as the same
// polygon and rectangle.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/gamefiles.h"
#include "game/valuebase.h"
#include "game/visobj.h"
#include "game/world.h"

namespace {

constexpr TRect kPos{20, 20, 30, 30};

struct Fixture {
    CPtrCache cache{500, 0x40000, 0x40000, 16, CValueBase::ReleaseCacheEntry};
    std::unique_ptr<CValueBase> vb;
    std::unique_ptr<CGameWorld> world;
    u32 hNode = 0;
    u32 idPolygon = 0;

    Fixture()
    {
        vb = fuzz::MemoryValueBase(&cache);
        world = std::make_unique<CGameWorld>(vb.get());
        hNode = vb->NewContainer();
        fuzz::Check(hNode && vb->AddChild(hNode, vb->GetRootContainer(), "thing") == ERR_NOERR);
        fuzz::Check(vb->NameToId("Polygon", TRUE, &idPolygon) == ERR_NOERR);
    }
};

bool Inside(const TRect& outer, const TRect& inner) { return RectContains(inner, outer); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fx;
    if (size > 4096)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text(bytes, size ? strnlen(bytes, size) : 0);

    CContainer* node = fx.vb->GetContainer(fx.hNode);
    fuzz::Check(node != nullptr);
    fuzz::Check(node->SetByName("Pos", TVBRecordBuf::Rect(kPos.left, kPos.top, kPos.right, kPos.bottom)) ==
                ERR_NOERR);
    fuzz::Check(node->SetTypedById(fx.idPolygon, VBT_STRING, text.c_str()) == ERR_NOERR);

    auto obj = std::make_unique<CVVisualObject>(fx.world.get(), node, nullptr);
    const TPolygon& poly = obj->GetPolygon();
    const TRect rc = obj->GetObjRect();
    fuzz::Check(poly.m_dwCount == 0 || (poly.m_dwCount >= 3 && poly.m_dwCount <= POLY_MAX_VERTICES));
    fuzz::Check(Inside(rc, kPos));
    if (poly.m_dwCount) {
        fuzz::Check(EqualPoint(poly.m_aPoints[poly.m_dwCount], poly.m_aPoints[0]));
        TRect bounds;
        poly.GetBounds(&bounds);
        fuzz::Check(Inside(rc, bounds));
    }

    // Every vertex, its neighbours, the corners of the coordinate range.
    for (u32 i = 0; i <= poly.m_dwCount; ++i) {
        for (int d = -1; d <= 1; ++d) {
            const TPoint p{static_cast<i16>(poly.m_aPoints[i].x + d), static_cast<i16>(poly.m_aPoints[i].y - d)};
            obj->ContainsPoint(&p);
        }
    }
    for (TPoint p : {TPoint{-32768, -32768}, TPoint{32767, 32767}, TPoint{-32768, 32767}, TPoint{0, 0}})
        obj->ContainsPoint(&p);

    fuzz::Check(obj->SaveShape() == ERR_NOERR);
    const char* saved = node->GetString("Polygon");
    if (!poly.m_dwCount) {
        fuzz::Check(saved == nullptr);
    } else {
        fuzz::Check(saved != nullptr);
        TPolygon again{};
        TRect rcAgain = kPos;
        fuzz::Check(CVVisualObject::ParsePolygon(saved, &again, &rcAgain));
        fuzz::Check(again.m_dwCount == poly.m_dwCount);
        for (u32 i = 0; i <= poly.m_dwCount; ++i)
            fuzz::Check(EqualPoint(again.m_aPoints[i], poly.m_aPoints[i]));
        fuzz::Check(EqualRect(rcAgain, rc));
    }
    fuzz::Check(EqualRect(node->GetRect("Pos"), rc));

    obj.reset();
    node->RemoveByName("Polygon");
    fx.vb->ReleaseContainer(node);
    return 0;
}
