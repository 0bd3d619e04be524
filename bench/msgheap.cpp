// One post, one run of the first message and its processing, with 100
// messages waiting: the message queue against std::priority_queue holding
// the same messages by value under the same order.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstdio>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "srclib/win/msgheap.h"

namespace {

constexpr u32 kDepth = 100;

u64 g_sink;

uintptr_t Handler(TMessage* m)
{
    g_sink += m->dwCode;
    return 0;
}

// Delays drawn once, so both sides see the same stream.
const std::vector<u32>& Delays()
{
    // The fixed seed gives the same stream on each run. The size is a power of two so that callers
    // can wrap their index with & 4095.
    static const std::vector<u32> delays = [] {
        std::mt19937 rng(7);
        std::vector<u32> d(4096);
        // From 1 to 200 and not 0, so a message posted in the loop falls due after the one about
        // to run.
        for (u32& v : d)
            v = 1 + rng() % 200;
        return d;
    }();
    return delays;
}

TMessage MakeMessage(u32 due, u32 seq)
{
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord(Handler);
    m.dwCode = seq & 0xFF;
    m.dwTime = due;
    m.dwDueTime = due;
    m.dwSeq = seq;
    return m;
}

void BM_MsgHeap(benchmark::State& state)
{
    const std::vector<u32>& delays = Delays();
    // One more than kDepth because the loop posts before it runs: 101 messages wait for a moment,
    // then 100 again.
    CMsgHeap q(kDepth + 1, 10);
    u32 seq = 0;
    for (u32 i = 0; i < kDepth; ++i) {
        const TMessage m = MakeMessage(1 + delays[i], ++seq);
        q.Post(&m);
    }
    for (auto _ : state) {
        // The clock is simulated: it jumps to the earliest due time, so a message is due at once
        // and no waiting is measured.
        const u32 now = q.GetNextTime();
        ++seq;
        const TMessage m = MakeMessage(now + delays[seq & 4095], seq);
        q.Post(&m);
        q.RunDue(now, 1);
    }
    benchmark::DoNotOptimize(g_sink);
}

// std::priority_queue keeps its largest element on top, so the order is turned round to bring up
// the message that compares lowest.
struct Later {
    bool operator()(const TMessage& a, const TMessage& b) const { return CMsgHeap::CompareMessages(&a, &b) > 0; }
};

void BM_PriorityQueue(benchmark::State& state)
{
    const std::vector<u32>& delays = Delays();
    std::priority_queue<TMessage, std::vector<TMessage>, Later> q;
    u32 seq = 0;
    for (u32 i = 0; i < kDepth; ++i)
        q.push(MakeMessage(1 + delays[i], ++seq));
    for (auto _ : state) {
        const u32 now = q.top().dwDueTime;
        ++seq;
        q.push(MakeMessage(now + delays[seq & 4095], seq));
        // Copied because pop() destroys the element that top() refers to, while the handler still
        // needs the message.
        TMessage first = q.top();
        q.pop();
        if (CMsgHeap::IsDue(first.dwDueTime, now))
            reinterpret_cast<TMsgFunc>(first.dwTarget)(&first);
    }
    benchmark::DoNotOptimize(g_sink);
}

BENCHMARK(BM_MsgHeap);
BENCHMARK(BM_PriorityQueue);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"BM_MsgHeap", "BM_PriorityQueue",
                           "post-run-process at depth " + std::to_string(kDepth) +
                               ": CMsgHeap / std::priority_queue"}});
}
