// The plane view's z-buffer on a 640x480 view of 60 transparent sprites
// over an opaque background:
// - a 32x32 object moving across the view, the screen brought up to date
//   by repainting its old and new rectangles (cell mode, as the view does)
//   beside repainting the whole frame in z order; pixel mode's own redraw
//   and merged rectangles are measured beside the same full repaint;
// - the hit test through the point's cell beside a walk of every object
//   front to back with the same rules;
// - a full-screen drag (1,200 cells left and entered per step) with nodes
//   from the z-buffer's free list beside the same list work on nodes from
//   the general allocator.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <memory>
#include <random>
#include <vector>

#include "game/visobj.h"
#include "game/zbuffer.h"
#include "srclib/gfx/memdc.h"

namespace {

constexpr i16 W = 640, H = 480;
constexpr int SPRITES = 60;

std::unique_ptr<CBitmap> Ellipse(std::mt19937& rng, i16 w, i16 h)
{
    auto b = std::make_unique<CBitmap>();
    b->Create(w, h, PF_8, nullptr);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x) {
            const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            b->SetPixel(x, y, dx * dx + dy * dy < 0.95 ? 1 + rng() % 255 : 0);
        }
    return b;
}

struct Scene {
    std::mt19937 rng{7};
    CBitmap view, frame;
    std::unique_ptr<CBitmap> background, moverImage;
    std::vector<std::unique_ptr<CBitmap>> images;
    std::vector<std::unique_ptr<CZObj>> objs;
    ZBuffer zb;
    CZObj* mover = nullptr;
    CZObj* dragged = nullptr;

    explicit Scene(u32 mode, bool withDrag = false)
    {
        view.Create(W, H, PF_8, nullptr);
        frame.Create(W, H, PF_8, nullptr);
        zb.SetMode(mode);
        zb.Init(&view);
        background = std::make_unique<CBitmap>();
        background->Create(W, H, PF_8, nullptr);
        for (i16 y = 0; y < H; ++y)
            for (i16 x = 0; x < W; ++x)
                background->SetPixel(x, y, (x ^ y) & 0xFF);
        Add({0, 0, W - 1, H - 1}, 1, background.get(), NO_TRANSPARENT);
        for (int i = 0; i < SPRITES; ++i) {
            const i16 w = static_cast<i16>(32 + rng() % 65), h = static_cast<i16>(32 + rng() % 65);
            images.push_back(Ellipse(rng, w, h));
            const i16 x = static_cast<i16>(rng() % (W - w)), y = static_cast<i16>(rng() % (H - h));
            Add({x, y, static_cast<i16>(x + w - 1), static_cast<i16>(y + h - 1)}, static_cast<u8>(2 + rng() % 60),
                images.back().get(), 0);
        }
        moverImage = Ellipse(rng, 32, 32);
        mover = Add({0, 0, 31, 31}, 200, moverImage.get(), 0);
        if (withDrag)
            dragged = Add({0, 0, W - 1, H - 1}, 100, nullptr, 0);
        if (mode == ZBuffer::MODE_PIXEL) {
            zb.Update();
            zb.Invalidate(nullptr, nullptr);
        }
    }
    ~Scene()
    {
        for (auto& o : objs)
            zb.RemoveObject(o.get());
    }

    CZObj* Add(TRect rc, u8 z, CBitmap* img, u32 transparent)
    {
        objs.push_back(std::make_unique<CZObj>());
        CZObj* o = objs.back().get();
        o->InitPlace(rc, z);
        o->SetBitmap(img);
        o->SetTransparent(transparent);
        o->SetHitActive(true);
        zb.AddObject(o);
        return o;
    }

    // The mover's next place on a path that bounces off the edges.
    int step = 0;
    TRect Next()
    {
        ++step;
        const int span = W - 32, x = (step * 7) % (2 * span), y = (step * 5) % (2 * (H - 32));
        const i16 px = static_cast<i16>(x < span ? x : 2 * span - x);
        const i16 py = static_cast<i16>(y < H - 32 ? y : 2 * (H - 32) - y);
        return {px, py, static_cast<i16>(px + 31), static_cast<i16>(py + 31)};
    }
};

void Move_DirtyRects(benchmark::State& state)
{
    Scene s(ZBuffer::MODE_CELL);
    CMemoryDC dc(&s.frame);
    for (auto _ : state) {
        const TRect old = s.mover->GetObjRect(), now = s.Next();
        s.zb.MoveObject(s.mover, &now);
        s.zb.DrawObjects(&dc, &old);
        s.zb.DrawObjects(&dc, &now);
    }
}

void Move_FullFrame(benchmark::State& state)
{
    Scene s(ZBuffer::MODE_CELL);
    CMemoryDC dc(&s.frame);
    const TRect all{0, 0, W - 1, H - 1};
    for (auto _ : state) {
        const TRect now = s.Next();
        s.zb.MoveObject(s.mover, &now);
        s.zb.DrawObjects(&dc, &all);
    }
}

void Move_PixelMode(benchmark::State& state)
{
    Scene s(ZBuffer::MODE_PIXEL);
    CMemoryDC dc(&s.frame);
    struct Ctx {
        CMemoryDC* dc;
        CBitmap* view;
    } ctx{&dc, &s.view};
    for (auto _ : state) {
        const TRect now = s.Next();
        s.zb.MoveObject(s.mover, &now);
        if (s.zb.Update())
            s.zb.Invalidate(
                [](const TRect* rc, void* p) {
                    auto* c = static_cast<Ctx*>(p);
                    c->dc->DrawBitmap(c->view, rc->left, rc->top, RectWidth(*rc), RectHeight(*rc), rc->left, rc->top,
                                      NO_TRANSPARENT, TColorMap::None());
                },
                &ctx);
    }
}

std::vector<TPoint> Points()
{
    std::mt19937 rng(3);
    std::vector<TPoint> pts(4096);
    for (TPoint& p : pts)
        p = {static_cast<i16>(rng() % W), static_cast<i16>(rng() % H)};
    return pts;
}

void HitTest_Cells(benchmark::State& state)
{
    Scene s(ZBuffer::MODE_CELL);
    const std::vector<TPoint> pts = Points();
    size_t i = 0;
    for (auto _ : state) {
        const TPoint p = pts[i++ & 4095];
        benchmark::DoNotOptimize(s.zb.HitTest(p.x, p.y));
    }
}

// The same rules as the z-buffer's hit test, over the draw list.
CZObj* WalkHit(const ZBuffer& zb, i16 x, i16 y)
{
    const TPoint pt{x, y};
    for (const TZNode* n = zb.GetDrawHead(); n; n = n->pNext) {
        CZObj* o = n->pObj;
        if (!o->IsHitActive() || !PtInRect(o->GetObjRect(), pt))
            continue;
        if (o->IsSolid() || !o->GetImage())
            return o;
        if (!o->IsVisible())
            continue;
        const i32 ix = x - o->GetObjRect().left, iy = y - o->GetObjRect().top;
        if (ix < o->GetImage()->GetWidth() && iy < o->GetImage()->GetHeight() &&
            o->GetImage()->GetPixel(static_cast<i16>(ix), static_cast<i16>(iy)) != o->GetTransparent())
            return o;
    }
    return nullptr;
}

void HitTest_Walk(benchmark::State& state)
{
    Scene s(ZBuffer::MODE_CELL);
    const std::vector<TPoint> pts = Points();
    size_t i = 0;
    for (auto _ : state) {
        const TPoint p = pts[i++ & 4095];
        benchmark::DoNotOptimize(WalkHit(s.zb, p.x, p.y));
    }
}

void Drag_FreeList(benchmark::State& state)
{
    Scene s(ZBuffer::MODE_CELL, true);
    int k = 0;
    for (auto _ : state) {
        const i16 d = static_cast<i16>(++k & 1);
        const TRect rc{d, d, static_cast<i16>(W - 1 + d), static_cast<i16>(H - 1 + d)};
        s.zb.MoveObject(s.dragged, &rc);
    }
}

// The cell lists of the scene copied into nodes of the general allocator;
// a step does the z-buffer's work on them: each cell's node of the object
// found, unlinked and deleted, then a new one linked in by z.
struct HeapCells {
    std::vector<TZCell> cells;
    i16 cols, rows;

    explicit HeapCells(const ZBuffer& zb) : cols(zb.GetColumns()), rows(zb.GetRows())
    {
        cells.resize(static_cast<size_t>(cols) * rows);
        for (i16 r = 0; r < rows; ++r)
            for (i16 c = 0; c < cols; ++c) {
                TZCell& cell = cells[static_cast<size_t>(r) * cols + c];
                cell = {0, nullptr, nullptr};
                for (const TZNode* n = zb.GetCell(c, r)->pHead; n; n = n->pNext)
                    Link(cell, new TZNode{n->pObj, n->bCovers, nullptr, nullptr}, nullptr);
            }
    }
    ~HeapCells()
    {
        for (TZCell& c : cells)
            while (c.pHead) {
                TZNode* n = c.pHead;
                c.pHead = n->pNext;
                delete n;
            }
    }
    static void Link(TZCell& c, TZNode* n, TZNode* at)
    {
        n->pNext = at;
        n->pPrev = at ? at->pPrev : c.pTail;
        (n->pPrev ? n->pPrev->pNext : c.pHead) = n;
        (at ? at->pPrev : c.pTail) = n;
    }
    void Step(CZObj* obj)
    {
        for (TZCell& c : cells) {
            for (TZNode* n = c.pHead; n; n = n->pNext)
                if (n->pObj == obj) {
                    (n->pPrev ? n->pPrev->pNext : c.pHead) = n->pNext;
                    (n->pNext ? n->pNext->pPrev : c.pTail) = n->pPrev;
                    delete n;
                    break;
                }
        }
        for (TZCell& c : cells) {
            TZNode* at = c.pHead;
            while (at && at->pObj->GetZ() > obj->GetZ())
                at = at->pNext;
            Link(c, new TZNode{obj, 0, nullptr, nullptr}, at);
            benchmark::DoNotOptimize(c.pHead);
        }
    }
};

void Drag_Heap(benchmark::State& state)
{
    Scene s(ZBuffer::MODE_CELL, true);
    HeapCells heap(s.zb);
    for (auto _ : state)
        heap.Step(s.dragged);
}

BENCHMARK(Move_DirtyRects);
BENCHMARK(Move_FullFrame);
BENCHMARK(Move_PixelMode);
BENCHMARK(HitTest_Cells);
BENCHMARK(HitTest_Walk);
BENCHMARK(Drag_FreeList);
BENCHMARK(Drag_Heap);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv, {
        {"Move_DirtyRects", "Move_FullFrame", "32x32 move over 60 sprites, old and new rectangle repainted / whole frame"},
        {"Move_PixelMode", "Move_FullFrame", "the same move, pixel mode's redraw and merged rectangles / whole frame"},
        {"HitTest_Cells", "HitTest_Walk", "hit test through the point's cell / walk of all objects"},
        {"Drag_FreeList", "Drag_Heap", "full-screen drag step, free-list nodes / general allocator"},
    });
}
