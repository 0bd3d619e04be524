// Movable handles and the pointer pool beside the C library heap they stand
// on. The handle cases run with few and with many live handles: a lock is a
// table lookup, so its cost must not grow with the number of handles.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ratio.h"
#include "srclib/core/memalloc.h"

namespace {

// Keeps state.range(0) handles alive around the measured loop.
struct TLiveHandles {
    std::vector<HMEM> hs;
    explicit TLiveHandles(i64 n)
    {
        for (i64 i = 0; i < n; i++)
            hs.push_back(HAlloc(16));
    }
    ~TLiveHandles()
    {
        for (HMEM h : hs)
            HFree(h);
    }
};

void BM_HandleLockUnlock(benchmark::State& state)
{
    TLiveHandles live(state.range(0));
    HMEM h = live.hs[live.hs.size() / 2];
    for (auto _ : state) {
        auto* p = static_cast<u8*>(HLock(h));
        benchmark::DoNotOptimize(*p);
        HUnlock(h);
    }
}

// The peer: touching a block through its address.
void BM_PeerPointerTouch(benchmark::State& state)
{
    auto* p = static_cast<volatile u8*>(std::malloc(16));
    for (auto _ : state)
        benchmark::DoNotOptimize(*p);
    std::free(const_cast<u8*>(p));
}

void BM_HandleAllocFree(benchmark::State& state)
{
    TLiveHandles live(state.range(0));
    const u32 size = static_cast<u32>(state.range(1));
    for (auto _ : state) {
        HMEM h = HAlloc(size);
        benchmark::DoNotOptimize(h);
        HFree(h);
    }
}

void BM_PtrPoolAllocFree(benchmark::State& state)
{
    const u32 size = static_cast<u32>(state.range(0));
    for (auto _ : state) {
        void* p = g_pPtrPool->Alloc(size);
        benchmark::DoNotOptimize(p);
        g_pPtrPool->Free(p);
    }
}

void BM_PeerMallocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

void BM_PtrPoolRealloc(benchmark::State& state)
{
    void* p = g_pPtrPool->Alloc(64);
    u32 size = 64;
    for (auto _ : state) {
        size = size == 64 ? 4096 : 64;
        p = g_pPtrPool->Realloc(p, size);
        benchmark::DoNotOptimize(p);
    }
    g_pPtrPool->Free(p);
}

void BM_PeerRealloc(benchmark::State& state)
{
    void* p = std::malloc(64);
    size_t size = 64;
    for (auto _ : state) {
        size = size == 64 ? 4096 : 64;
        p = std::realloc(p, size);
        benchmark::DoNotOptimize(p);
    }
    std::free(p);
}

}  // namespace

BENCHMARK(BM_HandleLockUnlock)->Arg(10)->Arg(100000);
BENCHMARK(BM_PeerPointerTouch);
// With no other handle alive every pair also makes and drops the table.
BENCHMARK(BM_HandleAllocFree)->Args({0, 64})->Args({10, 64})->Args({100000, 64});
BENCHMARK(BM_PtrPoolAllocFree)->Arg(64)->Arg(4096);
BENCHMARK(BM_PeerMallocFree)->Arg(64)->Arg(4096);
BENCHMARK(BM_PtrPoolRealloc);
BENCHMARK(BM_PeerRealloc);

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {
                             {"BM_HandleLockUnlock/10", "BM_PeerPointerTouch", "lock and unlock, 10 handles"},
                             {"BM_HandleLockUnlock/100000", "BM_PeerPointerTouch", "lock and unlock, 100000 handles"},
                             {"BM_HandleAllocFree/0/64", "BM_PeerMallocFree/64", "handle alloc and free, first handle"},
                             {"BM_HandleAllocFree/10/64", "BM_PeerMallocFree/64", "handle alloc and free, 10 alive"},
                             {"BM_HandleAllocFree/100000/64", "BM_PeerMallocFree/64",
                              "handle alloc and free, 100000 alive"},
                             {"BM_PtrPoolAllocFree/64", "BM_PeerMallocFree/64", "pointer pool 64 bytes / malloc"},
                             {"BM_PtrPoolAllocFree/4096", "BM_PeerMallocFree/4096", "pointer pool 4096 bytes / malloc"},
                             {"BM_PtrPoolRealloc", "BM_PeerRealloc", "pointer pool realloc / realloc"},
                         });
}
