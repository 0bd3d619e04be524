// The script arena's heap beside the C library's malloc for what scripts
// allocate most: string blocks of a few to a few hundred bytes. Both run the
// same sequence: a set of live blocks in which a random one is released and
// replaced by one of a random string size, the blocks touched as strings are.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ratio.h"
#include "script/arena.h"
#include "script/scriptstr.h"

namespace {

constexpr u32 kLive = 4096;

struct TSequence {
    std::vector<u32> slot, size;
    TSequence()
    {
        u32 s = 12345;
        for (u32 i = 0; i < 1 << 16; ++i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            slot.push_back(s % kLive);
            // Mostly short names and messages, now and then a long text.
            size.push_back(s >> 28 ? 6 + (s >> 8) % 60 : 64 + (s >> 8) % 700);
        }
    }
};
const TSequence g_seq;

void BM_ArenaAllocFree(benchmark::State& state)
{
    CScriptArena arena(1 << 16, 256u << 20);
    std::vector<SRef> live(kLive);
    for (u32 i = 0; i < kLive; ++i)
        live[i] = arena.Alloc(g_seq.size[i], AK_STRING);
    u32 i = 0;
    for (auto _ : state) {
        const u32 k = i & 0xFFFF;
        SRef& r = live[g_seq.slot[k]];
        arena.Free(r);
        r = arena.Alloc(g_seq.size[k], AK_STRING);
        *static_cast<u8*>(arena.Ptr(r, 1)) = 1;
        ++i;
    }
    for (SRef r : live)
        arena.Free(r);
}

void BM_PeerMallocFree(benchmark::State& state)
{
    std::vector<void*> live(kLive);
    for (u32 i = 0; i < kLive; ++i)
        live[i] = std::malloc(g_seq.size[i]);
    u32 i = 0;
    for (auto _ : state) {
        const u32 k = i & 0xFFFF;
        void*& p = live[g_seq.slot[k]];
        std::free(p);
        p = std::malloc(g_seq.size[k]);
        *static_cast<u8*>(p) = 1;
        benchmark::ClobberMemory();
        ++i;
    }
    for (void* p : live)
        std::free(p);
}

// Whole string blocks: made from a text and released, against a copy of the
// text on the C library heap.
void BM_ScriptStrCreateRelease(benchmark::State& state)
{
    std::vector<SRef> live(kLive);
    static char text[800];
    std::memset(text, 'a', sizeof text - 1);
    u32 i = 0;
    for (auto _ : state) {
        const u32 k = i & 0xFFFF;
        SRef& r = live[g_seq.slot[k]];
        ScriptStrRelease(r);
        text[g_seq.size[k] - 6] = 0;
        r = ScriptStrCreate(text);
        text[g_seq.size[k] - 6] = 'a';
        ++i;
    }
    for (SRef r : live)
        ScriptStrRelease(r);
}

void BM_PeerMallocCopy(benchmark::State& state)
{
    std::vector<char*> live(kLive);
    static char text[800];
    std::memset(text, 'a', sizeof text - 1);
    u32 i = 0;
    for (auto _ : state) {
        const u32 k = i & 0xFFFF;
        char*& p = live[g_seq.slot[k]];
        std::free(p);
        text[g_seq.size[k] - 6] = 0;
        const size_t n = std::strlen(text);
        p = static_cast<char*>(std::malloc(n + 5));
        std::memcpy(p + 4, text, n + 1);
        text[g_seq.size[k] - 6] = 'a';
        benchmark::ClobberMemory();
        ++i;
    }
    for (char* p : live)
        std::free(p);
}

BENCHMARK(BM_ArenaAllocFree);
BENCHMARK(BM_PeerMallocFree);
BENCHMARK(BM_ScriptStrCreateRelease);
BENCHMARK(BM_PeerMallocCopy);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"BM_ArenaAllocFree", "BM_PeerMallocFree", "arena alloc+free / malloc+free"},
                          {"BM_ScriptStrCreateRelease", "BM_PeerMallocCopy", "string create+release / malloc+copy"}});
}
