// A value base of 5,000 values (50 containers of 100 longs under the root,
// in a handle-block file in memory, as a project holds them) against
// std::unordered_map: finding every value by its name in its container
// (CContainer::FindByName: a look-up of the name's id, then a walk of the
// container's records, through the container's index of first records)
// against a map per container, the same right after a change of each value
// against a map's assignment, and a walk over the whole base (CVBWalker,
// which names every value by its id) against the same look-ups and against
// iterating the maps. A last pair shows why names are found by id through
// an index: a walk of the name table per id, as a plain Enumerate does it.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/valuebase.h"
#include "srclib/files/bfhp.h"
#include "srclib/files/memfile.h"

namespace {

constexpr int kContainers = 50;
constexpr int kPerContainer = 100;

struct Base {
    CPtrCache cache{500, 0x400000, 0x400000, 16, CValueBase::ReleaseCacheEntry};
    std::unique_ptr<CValueBase> vb;
    std::vector<CContainer*> containers;
    std::vector<std::string> names;  // value names, the same in each container
    std::vector<std::unordered_map<std::string, i32>> maps;

    Base()
    {
        HMEM h = HAlloc(1);
        auto* f = new CMemFile(h, 0, 0xFFFFFFFF, 0x10000, TRUE);
        auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
        pool->Create(f, 256, 0xFFFFFFFF);
        std::unique_ptr<CHandlePool> storage(pool.release());
        ERR err;
        vb = CValueBase::Open(storage, &cache, &err);
        for (int v = 0; v < kPerContainer; ++v)
            names.push_back("Value" + std::to_string(v * 7919 % 1000));
        maps.resize(kContainers);
        for (int c = 0; c < kContainers; ++c) {
            const std::string name = "Object" + std::to_string(c);
            const u32 hc = vb->NewContainer();
            vb->AddChild(hc, vb->GetRootContainer(), name.c_str());
            CContainer* cc = vb->GetContainer(hc);
            for (int v = 0; v < kPerContainer; ++v) {
                // Names of their own per container too, so that the table
                // holds some 5,000 names.
                const std::string own = name + "_" + std::to_string(v);
                cc->SetByName(own.c_str(), TVBRecordBuf::Long(v));
                cc->SetByName(names[v].c_str(), TVBRecordBuf::Long(c * kPerContainer + v));
                maps[c][own] = v;
                maps[c][names[v]] = c * kPerContainer + v;
            }
            containers.push_back(cc);
        }
        vb->Save();
    }
    ~Base()
    {
        for (CContainer* c : containers)
            vb->ReleaseContainer(c);
    }
};

Base& TheBase()
{
    static Base b;
    return b;
}

// One pass over every value of the base per iteration; the pass adds what
// it reads to the sum, so that nothing is optimised away.
template <class F>
void EveryValue(benchmark::State& state, F pass)
{
    for (auto _ : state) {
        i64 sum = 0;
        pass(sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kContainers * kPerContainer);
}

void FindByName(benchmark::State& state)
{
    Base& b = TheBase();
    EveryValue(state, [&](i64& sum) {
        for (CContainer* c : b.containers)
            for (const std::string& n : b.names)
                sum += ReadI32LE(c->FindByName(n.c_str(), 0)->Payload());
    });
}
BENCHMARK(FindByName);

void MapFind(benchmark::State& state)
{
    Base& b = TheBase();
    EveryValue(state, [&](i64& sum) {
        for (auto& m : b.maps)
            for (const std::string& n : b.names)
                sum += m.find(n)->second;
    });
}
BENCHMARK(MapFind);

// A value changed and read back at once, as a script does with its
// variables: the change keeps the container's index, so the look-up after
// it costs no walk of the records.
void SetThenFind(benchmark::State& state)
{
    Base& b = TheBase();
    std::vector<u32> ids;
    for (const std::string& n : b.names)
        ids.push_back(b.containers[0]->IdOf(n.c_str()));
    EveryValue(state, [&](i64& sum) {
        for (CContainer* c : b.containers)
            for (u32 i = 0; i < ids.size(); ++i) {
                c->SetById(ids[i], TVBRecordBuf::Long(static_cast<i32>(i)));
                sum += ReadI32LE(c->FindByName(b.names[i].c_str(), 0)->Payload());
            }
    });
}
BENCHMARK(SetThenFind);

void MapSetThenFind(benchmark::State& state)
{
    Base& b = TheBase();
    EveryValue(state, [&](i64& sum) {
        for (auto& m : b.maps)
            for (u32 i = 0; i < b.names.size(); ++i) {
                m[b.names[i]] = static_cast<i32>(i);
                sum += m.find(b.names[i])->second;
            }
    });
}
BENCHMARK(MapSetThenFind);

// Visits every value without stopping: one Walk runs over the whole base.
class CountWalker : public CVBWalker {
public:
    using CVBWalker::CVBWalker;
    int Visit(CContainer*, const char* name, const TVBRecord* r) override
    {
        count += r->Size() + name[0];
        return 0;
    }
    i64 count = 0;
};

void Walk(benchmark::State& state)
{
    Base& b = TheBase();
    for (auto _ : state) {
        CountWalker w(b.vb.get());
        w.SetPath("/", 0);
        benchmark::DoNotOptimize(w.count);
    }
    state.SetItemsProcessed(state.iterations() * kContainers * (2 * kPerContainer + 1));
}
BENCHMARK(Walk);

void MapWalk(benchmark::State& state)
{
    Base& b = TheBase();
    for (auto _ : state) {
        i64 count = 0;
        for (auto& m : b.maps)
            for (auto& [name, v] : m)
                count += v + name[0];
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kContainers * 2 * kPerContainer);
}
BENCHMARK(MapWalk);

// The name of every id, by the index and by a walk of the table.
void NameByIdIndexed(benchmark::State& state)
{
    Base& b = TheBase();
    const u32 n = b.vb->GetNames()->GetCount();
    for (auto _ : state) {
        char name[64];
        for (u32 id = VB_FIRSTID; id < VB_FIRSTID + n; ++id)
            GetValueName(b.vb.get(), id, name, sizeof name);
        benchmark::DoNotOptimize(name[0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(NameByIdIndexed);

void NameByIdLinear(benchmark::State& state)
{
    Base& b = TheBase();
    CHashDict* d = b.vb->GetNames();
    const u32 n = d->GetCount();
    for (auto _ : state) {
        char name[64];
        for (u32 id = VB_FIRSTID; id < VB_FIRSTID + n; ++id) {
            u8 key[4];
            WriteU32LE(key, id);
            name[0] = 0;
            d->Enumerate(
                name, sizeof name, nullptr,
                [](const char*, const void* v, uintptr_t k) {
                    return std::memcmp(v, reinterpret_cast<const u8*>(k), 4) == 0 ? 1 : 0;
                },
                reinterpret_cast<uintptr_t>(key));
        }
        benchmark::DoNotOptimize(name[0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(NameByIdLinear);

}  // namespace

int main(int argc, char** argv)
{
    TheBase();
    return RunWithRatios(argc, argv,
                         {
                             {"FindByName", "MapFind", "FindByName / unordered_map find, 5,000 values"},
                             {"SetThenFind", "MapSetThenFind", "set then find / unordered_map assign then find, 5,000 values"},
                             {"Walk", "MapFind", "full walk / unordered_map find of every name, 5,000 values"},
                             {"Walk", "MapWalk", "full walk / unordered_map iteration, 5,000 values"},
                             {"NameByIdIndexed", "NameByIdLinear", "name by id: index / walk of the table"},
                         });
}
