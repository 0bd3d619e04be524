// Filling a list with 1,000 items: with a new layout after every insert (each
// one measures the laid-out items and posts MSG_LISTSCROLLED), and with the
// items inserted first and laid out once. The peer is a std::vector taking
// the same 1,000 items, the least any list of them costs.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <vector>

#include "srclib/ui/uilist.h"
#include "srclib/win/desktop.h"

namespace {

constexpr u32 kItems = 1000;

// A 640 x 480 desktop with a list of 60 x 20 cells, one per row, that shows
// 21 of them (as a sign-in list does).
struct Scene {
    Scene()
    {
        window = new COSWindow(&terminal);
        window->m_bFullScreen = 0;
        TRect area;
        SetRectWH(&area, 0, 0, 640, 480);
        window->SetPlacement(&area, true);
        window->SetBackBuffer(PF_8);
        desktop = new CDesktop(window);
    }
    ~Scene() { terminal.DestroyWindow(window); }

    CUISList* NewList()
    {
        TRect r;
        SetRectWH(&r, 10, 10, 200, 460);
        return new CUISList(desktop, &r, WS_VISIBLE | LS_ROWS | LS_SINGLE | LS_TEXTONLY, 1, 0, 0, 60, 20);
    }
    // The notifications the layouts posted.
    void Drain() { queue.CancelTarget(reinterpret_cast<uintptr_t>(static_cast<CWindow*>(desktop))); }

    CDesktopQueue queue{2 * kItems, 10};
    COSTerminal terminal{&queue};
    COSWindow* window;
    CDesktop* desktop;
};

char g_text[] = "Name";

void BM_ListFillLayoutEach(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        CUISList* list = s.NewList();
        for (u32 i = 0; i < kItems; ++i)
            list->InsertItem(g_text, nullptr, i, 0, LIST_NONE, true);
        benchmark::DoNotOptimize(list->GetVisible());
        delete list;
        s.Drain();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_ListFillLayoutOnce(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        CUISList* list = s.NewList();
        for (u32 i = 0; i < kItems; ++i)
            list->InsertItem(g_text, nullptr, i, 0, LIST_NONE, false);
        list->Layout(kItems, true);
        benchmark::DoNotOptimize(list->GetVisible());
        delete list;
        s.Drain();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_VectorFill(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<TListItem> items;
        for (u32 i = 0; i < kItems; ++i)
            items.push_back(TListItem{g_text, nullptr, 0, i, 0});
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_ListFillLayoutEach);
BENCHMARK(BM_ListFillLayoutOnce);
BENCHMARK(BM_VectorFill);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"BM_ListFillLayoutEach", "BM_ListFillLayoutOnce",
                           "1,000 inserts laid out each / laid out once"},
                          {"BM_ListFillLayoutOnce", "BM_VectorFill", "1,000 inserts laid out once / std::vector"},
                          {"BM_ListFillLayoutEach", "BM_VectorFill", "1,000 inserts laid out each / std::vector"}});
}
