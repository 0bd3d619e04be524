// Tables and the pointer cache, each beside a peer in the same run:
// - cell reads of the current row against pread of the same bytes, with the
//   read system calls each cell read costs (from /proc/self/io);
// - an import of 10,000 delimited rows through CTable::SetText against a
//   plain writer that stores each row with one write;
// - look-ups in the game's CPtrCache (find, lock and unlock) against the
//   same two look-ups in std::unordered_map.
#include <benchmark/benchmark.h>

#include "bench/hostdrive.h"
#include "bench/ratio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "srclib/core/ptrcache.h"
#include "srclib/core/random.h"
#include "srclib/data/tabletext.h"

namespace {

struct Disk : HostDrive {
    Disk() { LangInit(); }
};

Disk& TheDisk()
{
    static Disk d;
    return d;
}

constexpr u16 kCreate = FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE;

CTable* NewTable(const char* name)
{
    ERR err = ERR_NOERR;
    std::string base = std::string("C:\\") + name;
    CFile* data = g_pfnFileOpen((base + ".dat").c_str(), kCreate, &err);
    CFile* index = g_pfnFileOpen((base + ".idx").c_str(), kCreate, &err);
    if (!data || !index)
        return nullptr;
    const TColumnDescr descr[] = {{1, TDT_WORD}, {3, TDT_DWORD}};
    return CTable::Create(data, index, TDT_WSTR, TDT_BSTR, TRUE, 2, descr);
}

// 10,000 rows of six cells: texts and numbers.
const std::string& ImportText()
{
    static std::string text = [] {
        std::mt19937 rng(5);
        std::string t;
        for (int r = 0; r < 10000; ++r) {
            for (int c = 0; c < 6; ++c) {
                if (c)
                    t += '\t';
                if (c == 1 || c == 3)
                    t += std::to_string(rng() % 60000);
                else
                    for (u32 n = 3 + rng() % 20; n; --n)
                        t += static_cast<char>('a' + rng() % 26);
            }
            t += "\r\n";
        }
        return t;
    }();
    return text;
}

u64 ReadCalls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    u64 value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return 0;
}

void CellReads(benchmark::State& state)
{
    TheDisk();
    CTable* t = NewTable("cells");
    if (!t) {
        state.SkipWithError("no table");
        return;
    }
    for (u32 r = 0; r < 50; ++r)
        for (u32 c = 0; c < 6; ++c)
            t->SetText(r, c, "a cell of text", 0xFFFFFFFF);
    char buf[64];
    t->GetText(20, 0, buf, sizeof buf);  // row 20 is the current row
    const u64 before = ReadCalls();
    u32 c = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->GetText(20, c, buf, sizeof buf));
        c = c == 5 ? 0 : c + 1;
    }
    state.counters["read_calls_per_read"] =
        static_cast<double>(ReadCalls() - before) / static_cast<double>(state.iterations());
    delete t;
}

// The least a read of a cell can cost: one pread of its bytes.
void CellPread(benchmark::State& state)
{
    TheDisk();
    const std::string path = TheDisk().root + "/pread.dat";
    std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
    int fd = open(path.c_str(), O_RDONLY);
    char buf[64];
    const u64 before = ReadCalls();
    u32 c = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pread(fd, buf, 14, 900 + 16 * c));
        c = c == 5 ? 0 : c + 1;
    }
    state.counters["read_calls_per_read"] =
        static_cast<double>(ReadCalls() - before) / static_cast<double>(state.iterations());
    close(fd);
}

void Import(benchmark::State& state)
{
    TheDisk();
    const std::string& text = ImportText();
    for (auto _ : state) {
        CTable* t = NewTable("import");
        if (!t || !TableImportText(text.data(), static_cast<u32>(text.size()), t, '\t', FALSE, nullptr) ||
            t->GetRowCount() != 10000)
            state.SkipWithError("import failed");
        delete t;
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

// Parses the same text and stores each row, cells with their lengths, with
// one write, then the row positions with one more.
void ImportPlain(benchmark::State& state)
{
    TheDisk();
    const std::string& text = ImportText();
    const std::string path = TheDisk().root + "/plain.dat";
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<u32> positions;
        std::string row;
        u32 pos = 0;
        size_t i = 0;
        while (i < text.size()) {
            size_t end = text.find("\r\n", i);
            row.assign(2, '\0');
            for (size_t a = i; a <= end;) {
                size_t b = text.find('\t', a);
                if (b == std::string::npos || b > end)
                    b = end;
                row += static_cast<char>(b - a);
                row.append(text, a, b - a);
                a = b + 1;
            }
            row[0] = static_cast<char>(row.size() - 2);
            row[1] = static_cast<char>((row.size() - 2) >> 8);
            positions.push_back(pos);
            if (write(fd, row.data(), row.size()) != static_cast<ssize_t>(row.size()))
                state.SkipWithError("write failed");
            pos += static_cast<u32>(row.size());
            i = end + 2;
        }
        if (write(fd, positions.data(), positions.size() * 4) < 0)
            state.SkipWithError("write failed");
        close(fd);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

// The game's cache: 500 buckets, 0x20000 bytes, empty names; entries of 64
// bytes inserted locked once and unlocked, then found, locked and unlocked.
constexpr u32 kEntries = 1500;

void CacheLookups(benchmark::State& state)
{
    CPtrCache cache(500, 0x20000, 0x20000, 1, nullptr);
    for (u32 i = 0; i < kEntries; ++i) {
        cache.Insert(i % 3, i, "", 0x10000 + 16 * i, 64, 0, 1);
        cache.Unlock(i % 3, 0x10000 + 16 * i);
    }
    u32 i = 0;
    for (auto _ : state) {
        uintptr_t data = 0;
        cache.FindLock(i % 3, i, "", &data);
        cache.Unlock(i % 3, data);
        i = i + 7 >= kEntries ? (i + 7) % kEntries : i + 7;
    }
}

struct PeerEntry {
    uintptr_t data;
    u32 locks;
};

void MapLookups(benchmark::State& state)
{
    std::unordered_map<u64, PeerEntry> byKey;
    std::unordered_map<uintptr_t, u64> byData;
    for (u32 i = 0; i < kEntries; ++i) {
        byKey[(static_cast<u64>(i % 3) << 32) | i] = {0x10000 + 16u * i, 0};
        byData[0x10000 + 16u * i] = (static_cast<u64>(i % 3) << 32) | i;
    }
    u32 i = 0;
    for (auto _ : state) {
        auto it = byKey.find((static_cast<u64>(i % 3) << 32) | i);
        ++it->second.locks;
        auto back = byData.find(it->second.data);
        --byKey.find(back->second)->second.locks;
        i = i + 7 >= kEntries ? (i + 7) % kEntries : i + 7;
    }
}

BENCHMARK(CellReads);
BENCHMARK(CellPread);
BENCHMARK(Import)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheLookups);
BENCHMARK(MapLookups);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"CellReads", "CellPread", "a cell of the current row / pread of its bytes"},
                          {"Import", "ImportPlain", "import of 10,000 rows / one write per row"},
                          {"CacheLookups", "MapLookups", "CPtrCache find, lock, unlock / std::unordered_map"}});
}
