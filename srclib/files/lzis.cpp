/*
 * Turns a byte buffer into a self-contained bit stream and back, with LZ77 matches and two Huffman
 * codes. Compression takes two passes, since codes can be chosen only after the symbols are
 * counted: Tokenize asks a Matcher for earlier matches and records Tokens with their frequencies,
 * then lengths, canonical codes and finally bits are made from them. The stream stores code
 * lengths but no codes, so CanonicalCodes and Decoder::Build must number codes alike. The class
 * tables and the field order in PutTokens bind both directions in the same way.
 */
#include "srclib/files/lzis.h"

#include <cstring>
#include <utility>

#include "srclib/core/memalloc.h"
#include "srclib/data/containers.h"
#include "srclib/files/file.h"
#include "srclib/files/lzcommon.h"

namespace {

using lzcommon::BitWriter;
using lzcommon::CommonLength;
using lzcommon::CopyBack;

constexpr u32 kLitSymbols = 286;
// Thirty distance classes, each split in two by the lowest extra bit of the distance.
constexpr u32 kDistSymbols = 60;
constexpr u32 kEndSymbol = 285;
constexpr u32 kMaxCodeBits = 31;  // a length must fit the 5-bit field
constexpr u32 kMinMatch = 3;
constexpr u32 kMaxMatch = 258;
constexpr u32 kMaxDistance = 32768;
constexpr u32 kHashCount = 4096;

// Length classes; the extra entry is the upper bound of the last class.
constexpr u16 kLenBase[30] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
constexpr u8 kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr u32 kDistBase[31] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                               49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                               2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769};
constexpr u8 kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bits left over for a distance once its symbol carries the lowest one.
inline u32 DistRestBits(u32 cls) { return kDistExtra[cls] ? kDistExtra[cls] - 1u : 0u; }

// The size is computed in 64 bits and checked before it is narrowed for the pool. A null result
// therefore also means "too large": the token words of a source of 2^30 bytes or more are refused
// here.
template <class T>
T* PoolAlloc(u64 count)
{
    const u64 bytes = count * sizeof(T);
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        return nullptr;
    return static_cast<T*>(g_pPtrPool->Alloc(static_cast<u32>(bytes)));
}

// ---------------------------------------------------------------------------
// Encoder: matching

class Matcher {
public:
    // Each hash value owns a ring of 2^chainBits slots. chainBits may be at most 8, because a ring
    // index is kept in one byte.
    Matcher(const u8* src, u32 len, u32 chainBits, u32 good)
        : m_src(src), m_len(len), m_ring(1u << chainBits), m_chainBits(chainBits), m_good(good)
    {
    }
    ~Matcher()
    {
        g_pPtrPool->Free(m_slots);
        g_pPtrPool->Free(m_next);
    }
    bool Init()
    {
        m_slots = PoolAlloc<u32>(static_cast<u64>(kHashCount) << m_chainBits);
        m_next = PoolAlloc<u8>(kHashCount);
        // If just one table was obtained, the destructor releases it.
        if (!m_slots || !m_next)
            return false;
        std::memset(m_slots, 0, (kHashCount << m_chainBits) * sizeof(u32));
        std::memset(m_next, 0, kHashCount);
        return true;
    }

    // Longest earlier match at p (up to 258 bytes, at most 32768 back).
    u32 Search(u32 p, u32* pFrom) const
    {
        if (p >= m_len)
            return 0;
        const u32 limit = m_len - p < kMaxMatch ? m_len - p : kMaxMatch;
        const u32 h = Hash(p);
        // Candidates are visited from the newest entry backwards. Positions are entered in rising
        // order, so the first empty slot or the first one too far back ends the search: whatever
        // is older is empty or farther still.
        const u32* ring = m_slots + (h << m_chainBits);
        u32 at = m_next[h];
        u32 best = 0;
        for (u32 visited = 0; visited < m_ring; ++visited) {
            at = (at - 1) & (m_ring - 1);
            const u32 slot = ring[at];
            if (slot == 0)
                break;
            const u32 q = slot - 1;  // slots hold position + 1; 0 is empty
            if (p - q > kMaxDistance)
                break;
            // The compared ranges may overlap, so a match can be longer than its distance.
            // Different byte triples can share a hash, so n may also come out below 3; Tokenize
            // turns such results into literals.
            const u32 n = CommonLength(m_src + q, m_src + p, limit);
            // Strictly greater: among equal lengths the nearest one stays, which has the smaller
            // distance.
            if (n > best) {
                best = n;
                *pFrom = q;
            }
            // With a good length of 0 this stops after the first candidate, whatever its length.
            if (best >= m_good)
                break;
        }
        return best;
    }

    // Overwrites the oldest position once the ring is full. Calls must come with rising p, or the
    // early exits in Search no longer hold.
    void Enter(u32 p)
    {
        const u32 h = Hash(p);
        m_slots[(h << m_chainBits) + m_next[h]] = p + 1;
        m_next[h] = static_cast<u8>((m_next[h] + 1u) & (m_ring - 1));
    }

private:
    // Folds a byte to 4 bits, so that three bytes give 12 bits, one of the 4096 hash values. "abc"
    // folds to 7, 4, 5 and hashes to (4 * 16 + 5) * 16 + 7 = 1111.
    static u32 Fold(u32 b) { return (b & 15) ^ (b >> 4); }
    u32 Byte(u32 p) const { return p < m_len ? m_src[p] : 0u; }
    u32 Hash(u32 p) const { return (Fold(Byte(p + 1)) * 16 + Fold(Byte(p + 2))) * 16 + Fold(Byte(p)); }

    const u8* m_src;
    u32 m_len;
    u32 m_ring;
    u32 m_chainBits;
    u32 m_good;
    u32* m_slots = nullptr;
    u8* m_next = nullptr;
};

// Tokens as u16 words: a literal or end symbol is one word; a match is three:
// the length symbol, then the distance symbol << 8 | the length's extra bits,
// then the distance's remaining extra bits.
class Tokens {
public:
    // The word buffer belongs to the caller, must outlive this object and is not bounds-checked. A
    // token takes no more words than the source bytes it covers, plus one word for the end symbol.
    explicit Tokens(u16* words) : m_words(words) {}

    void Literal(u8 b)
    {
        m_words[m_count++] = b;
        ++m_litFreq[b];
    }
    // Needs len in 3..258 and dist in 1..32768; the extra last entry of each table stops the
    // loops. Distance 100 falls in class 13 (base 97), so e = 3, the symbol is 2 * 13 + 1 = 27 and
    // the remaining value is 1, written in 4 bits. The decoder gets back 97 + 1 + 2 * 1 = 100.
    void Match(u32 len, u32 dist)
    {
        u32 k = 0;
        while (kLenBase[k + 1] <= len)
            ++k;
        u32 c = 0;
        while (kDistBase[c + 1] <= dist)
            ++c;
        const u32 e = dist - kDistBase[c];
        const u32 dsym = 2 * c + (e & 1);
        m_words[m_count++] = static_cast<u16>(256 + k);
        m_words[m_count++] = static_cast<u16>(dsym << 8 | (len - kLenBase[k]));
        m_words[m_count++] = static_cast<u16>(e >> 1);
        ++m_litFreq[256 + k];
        ++m_distFreq[dsym];
    }
    void End()
    {
        m_words[m_count++] = kEndSymbol;
        ++m_litFreq[kEndSymbol];
    }

    const u16* Words() const { return m_words; }
    u64 Count() const { return m_count; }
    const u32* LitFreq() const { return m_litFreq; }
    const u32* DistFreq() const { return m_distFreq; }

private:
    u16* m_words;
    u64 m_count = 0;
    u32 m_litFreq[kLitSymbols] = {};
    u32 m_distFreq[kDistSymbols] = {};
};

// Cuts the source into literals and matches, which together cover each byte once. Lookups for p +
// 1 and p + b run before the bytes from p on are entered, so they see only positions before p.
void Tokenize(const u8* src, u32 len, Matcher& m, Tokens& out, u32 lazyLimit)
{
    u32 p = 0;
    while (p < len) {
        u32 q = 0;
        const u32 b = m.Search(p, &q);
        u32 next;
        if (b < kMinMatch) {
            out.Literal(src[p]);
            next = p + 1;
        } else if (b > lazyLimit) {
            out.Match(b, p - q);
            next = p + b;
        } else {
            // Is a match that starts one byte later worth a literal here?
            u32 unused = 0, q1 = 0;
            const u32 b2 = m.Search(p + b, &unused);
            const u32 b1 = m.Search(p + 1, &q1);
            // The later match must win by at least one byte, and must also make up for the match
            // b2 that could follow the current one. With b = 4 and b2 = 6 the threshold is 8; with
            // b2 = 0 it is 5. As b is at least 3 here, b - 2 cannot wrap.
            const u32 threshold = b + 1 > b - 2 + b2 ? b + 1 : b - 2 + b2;
            if (b1 >= threshold) {
                out.Literal(src[p]);
                out.Match(b1, p + 1 - q1);
                next = p + 1 + b1;
            } else {
                out.Match(b, p - q);
                next = p + b;
            }
        }
        // Positions inside a match are entered too, so later matches can start in the middle of
        // it.
        for (u32 r = p; r < next; ++r)
            m.Enter(r);
        p = next;
    }
    out.End();
}

// ---------------------------------------------------------------------------
// Encoder: Huffman code lengths

struct TFreqRec {
    u32 dwFreq;
    u32 dwSymbol;
};

// Equal frequencies compare as equal, so their order is up to QuickSort. It can change which
// symbol gets which length, but not the decoding, since the lengths travel in the stream.
i16 CompareFreqDescending(const void* a, const void* b)
{
    const u32 fa = static_cast<const TFreqRec*>(a)->dwFreq;
    const u32 fb = static_cast<const TFreqRec*>(b)->dwFreq;
    return fa > fb ? -1 : fa < fb ? 1 : 0;
}

// Lengths of a Huffman code for the frequencies: the two least frequent
// groups are merged until one is left; a merged group moves in front of every
// group that is less frequent (but behind equal ones).
void HuffmanLengths(const u32* freq, u32 n, u8* lengths)
{
    TFreqRec rec[kLitSymbols];
    u64 weight[kLitSymbols];
    // Each group is a linked list of symbols: head and tail are indexed by group, link by symbol,
    // and 0xFFFF ends a list.
    u16 head[kLitSymbols], tail[kLitSymbols], link[kLitSymbols];
    for (u32 i = 0; i < n; ++i) {
        rec[i] = {freq[i], i};
        lengths[i] = 0;
    }
    QuickSort(rec, sizeof(TFreqRec), n, CompareFreqDescending);
    u32 live = 0;
    while (live < n && rec[live].dwFreq)
        ++live;
    if (live == 0)
        return;
    // A single used symbol gets an unused partner, so that both receive length 1 and the code is
    // complete. Otherwise its length would stay 0 and it could not be written.
    if (live == 1) {
        rec[1].dwFreq = 1;
        live = 2;
    }
    for (u32 i = 0; i < live; ++i) {
        weight[i] = rec[i].dwFreq;
        head[i] = tail[i] = static_cast<u16>(rec[i].dwSymbol);
        link[rec[i].dwSymbol] = 0xFFFF;
    }
    // Groups stay sorted by falling weight, so the two lightest are the last two. Each merge puts
    // their symbols one level deeper. Frequencies 5, 2, 1, 1 merge to 5, 2, 2, then 5, 4, then 9,
    // and give lengths 1, 2, 3, 3.
    while (live > 1) {
        const u32 a = live - 2, b = live - 1;
        weight[a] += weight[b];
        for (u16 s = head[a]; s != 0xFFFF; s = link[s])
            ++lengths[s];
        for (u16 s = head[b]; s != 0xFFFF; s = link[s])
            ++lengths[s];
        link[tail[a]] = head[b];
        tail[a] = tail[b];
        --live;
        for (u32 i = a; i > 0 && weight[i - 1] < weight[i]; --i) {
            std::swap(weight[i - 1], weight[i]);
            std::swap(head[i - 1], head[i]);
            std::swap(tail[i - 1], tail[i]);
        }
    }
}

// As above; when a code would be longer than a length field can say (only a
// source of millions of bytes with skewed statistics comes near), the
// frequencies are halved until it fits.
void CodeLengths(const u32* freq, u32 n, u8* lengths)
{
    u32 f[kLitSymbols];
    std::memcpy(f, freq, n * sizeof(u32));
    for (;;) {
        HuffmanLengths(f, n, lengths);
        u32 longest = 0;
        for (u32 i = 0; i < n; ++i)
            longest = lengths[i] > longest ? lengths[i] : longest;
        if (longest <= kMaxCodeBits)
            return;
        // Setting the lowest bit keeps used symbols above zero, so none loses its code. Repeated
        // halving brings the frequencies toward 1, where 286 symbols need at most 9 bits, so the
        // loop ends.
        for (u32 i = 0; i < n; ++i)
            f[i] = f[i] ? (f[i] >> 1) | 1u : 0u;
    }
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
void CanonicalCodes(const u8* lengths, u32 n, u32* codes)
{
    u32 count[kMaxCodeBits + 1] = {};
    for (u32 i = 0; i < n; ++i)
        ++count[lengths[i]];
    // Unused symbols were counted under length 0 and would shift the first codes if left in.
    count[0] = 0;
    u32 next[kMaxCodeBits + 1];
    u32 code = 0;
    // The first code of a length follows the last code of the length before, with a zero bit
    // appended. Lengths 1, 2, 3, 3 give first codes 0, 2 and 6, hence the codes 0, 10, 110 and
    // 111.
    for (u32 len = 1; len <= kMaxCodeBits; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (u32 i = 0; i < n; ++i)
        codes[i] = lengths[i] ? next[lengths[i]]++ : 0;
}

bool PutLengths(BitWriter& bw, const u8* lengths, u32 n)
{
    u32 longest = 0;
    for (u32 i = 0; i < n; ++i)
        longest = lengths[i] > longest ? lengths[i] : longest;
    // Picks the narrowest field that holds the longest length: a longest length of 9 gives t = 2,
    // so each length takes 4 bits.
    const u32 t = longest < 4 ? 0 : longest < 8 ? 1 : longest < 16 ? 2 : 3;
    if (!bw.Put(t, 2))
        return false;
    for (u32 i = 0; i < n; ++i)
        if (!bw.Put(lengths[i], t + 2))
            return false;
    return true;
}

bool PutTokens(BitWriter& bw, const Tokens& tokens, const u8* litLen, const u32* litCode, const u8* distLen,
               const u32* distCode)
{
    const u16* w = tokens.Words();
    const u64 count = tokens.Count();
    for (u64 i = 0; i < count; ++i) {
        const u32 sym = w[i];
        if (!bw.Put(litCode[sym], litLen[sym]))
            return false;
        if (sym < 256 || sym == kEndSymbol)
            continue;
        const u32 k = sym - 256;
        const u32 dsym = w[i + 1] >> 8;
        // Length extra bits go before the distance code, in the order the decoder takes them.
        // Fields of zero width add nothing.
        if (!bw.Put(w[i + 1] & 0xFF, kLenExtra[k]) || !bw.Put(distCode[dsym], distLen[dsym]) ||
            !bw.Put(w[i + 2], DistRestBits(dsym >> 1)))
            return false;
        // Skips the two further words of a match; the loop itself steps over the third.
        i += 2;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Decoder

// Reads bits most significant first from a 64-bit window. Bytes past the end
// of the input read as zero; Pos() tells whether any of them were used.
class BitReader {
public:
    BitReader(const u8* src, u32 len) : m_src(src), m_len(len) { Refill(); }

    // Leaves at least 56 valid bits in the window, which covers the longest run taken between two
    // refills: a 31-bit distance code and 12 more bits.
    void Refill()
    {
        if (static_cast<u64>(m_next) + 8 <= m_len) {
            u64 v;
            std::memcpy(&v, m_src + m_next, 8);
            // The load may also bring in part of a byte that is not counted yet; the next refill
            // ORs the same bits over it. With 20 bits valid, 5 whole bytes are counted and 20 | 56
            // = 60 bits are valid.
            m_acc |= __builtin_bswap64(v) >> m_avail;
            m_next += (63 - m_avail) >> 3;
            m_avail |= 56;
        } else {
            while (m_avail <= 56) {
                const u64 b = m_next < m_len ? m_src[m_next] : 0u;
                m_acc |= b << (56 - m_avail);
                ++m_next;
                m_avail += 8;
            }
        }
    }
    u32 Peek(u32 bits) const { return static_cast<u32>(m_acc >> (64 - bits)); }
    void Skip(u32 bits)
    {
        m_acc <<= bits;
        m_avail -= bits;
    }
    // Bits 0 < n <= 32 (no refill: the caller keeps enough in the window).
    u32 Take(u32 bits)
    {
        // Peek(0) would shift a 64-bit value by 64, which is undefined.
        if (bits == 0)
            return 0;
        const u32 v = Peek(bits);
        Skip(bits);
        return v;
    }
    u64 Pos() const { return static_cast<u64>(m_next) * 8 - m_avail; }
    // Only bytes past the end (read as zero) can put the position past it.
    bool Overrun() const { return m_next > m_len && Pos() > static_cast<u64>(m_len) * 8; }

private:
    const u8* m_src;
    u32 m_len;
    u32 m_next = 0;   // next byte to load
    u32 m_avail = 0;  // valid bits at the top of m_acc
    u64 m_acc = 0;
};

constexpr u32 kRootBits = 10;
// Cannot be mistaken for a real length in the low byte of a table entry, as those end at 31.
constexpr u32 kLongMark = 0xFF;

// Canonical decoding: codes of up to kRootBits bits in one look-up, longer
// ones by length from the first code of each length.
class Decoder {
public:
    // FALSE unless the lengths make a complete code, a lone code of length
    // one, or no code at all.
    bool Build(const u8* lengths, u32 n)
    {
        u32 count[kMaxCodeBits + 1] = {};
        u32 used = 0;
        m_longest = 0;
        for (u32 i = 0; i < n; ++i) {
            ++count[lengths[i]];
            if (lengths[i]) {
                ++used;
                m_longest = lengths[i] > m_longest ? lengths[i] : m_longest;
            }
        }
        std::memset(m_root, 0, sizeof(m_root));
        // The cleared table makes Read answer -1 for whatever bits come. This is the normal
        // distance code of a stream that holds literals alone.
        if (used == 0)
            return true;
        // Counts the codes in units of the longest length; a complete code fills exactly
        // 2^m_longest. Lengths 1, 2, 3, 3 run through 1, 3, 8, and 8 = 2^3.
        u64 code = 0;
        for (u32 len = 1; len <= m_longest; ++len)
            code = code * 2 + count[len];
        const bool lone = used == 1 && m_longest == 1;
        if (code != (u64{1} << m_longest) && !lone)
            return false;

        u32 index = 0, first = 0;
        count[0] = 0;
        for (u32 len = 1; len <= kMaxCodeBits; ++len) {
            first = (first + count[len - 1]) << 1;
            m_first[len] = first;
            m_count[len] = count[len];
            m_index[len] = index;
            index += count[len];
        }
        u32 fill[kMaxCodeBits + 1];
        for (u32 len = 1; len <= kMaxCodeBits; ++len)
            fill[len] = m_index[len];
        for (u32 s = 0; s < n; ++s) {
            const u32 len = lengths[s];
            if (!len)
                continue;
            const u32 code0 = m_first[len] + (fill[len] - m_index[len]);
            m_sorted[fill[len]++] = static_cast<u16>(s);
            if (len <= kRootBits) {
                // A short code owns every table index that begins with it: 110 fills the 128
                // entries from 768 to 895.
                const u32 at = code0 << (kRootBits - len);
                for (u32 j = 0; j < (1u << (kRootBits - len)); ++j)
                    m_root[at + j] = s << 8 | len;
            } else {
                m_root[code0 >> (len - kRootBits)] = kLongMark;
            }
        }
        return true;
    }

    // The next symbol, or -1 for bits that are no code. The window must hold
    // at least m_longest bits.
    int Read(BitReader& br) const
    {
        const u32 e = m_root[br.Peek(kRootBits)];
        const u32 len = e & 0xFF;
        if (len == 0)
            return -1;
        if (len != kLongMark) {
            br.Skip(len);
            return static_cast<int>(e >> 8);
        }
        for (u32 l = kRootBits + 1; l <= m_longest; ++l) {
            // Shorter codes sort first, so the leading bits of a longer code lie past the last
            // code of length l. Bits below the first code wrap to a huge offset; both cases fail
            // the one comparison.
            const u32 off = br.Peek(l) - m_first[l];
            if (off < m_count[l]) {
                br.Skip(l);
                return m_sorted[m_index[l] + off];
            }
        }
        return -1;
    }

private:
    u32 m_root[1u << kRootBits];
    u32 m_first[kMaxCodeBits + 1];
    u32 m_count[kMaxCodeBits + 1];
    u32 m_index[kMaxCodeBits + 1];
    u16 m_sorted[kLitSymbols];
    u32 m_longest = 0;
};

bool ReadLengths(BitReader& br, u8* lengths, u32 n)
{
    br.Refill();
    const u32 bits = br.Take(2) + 2;
    for (u32 i = 0; i < n; ++i) {
        br.Refill();
        lengths[i] = static_cast<u8>(br.Take(bits));
    }
    return !br.Overrun();
}

}  // namespace

// After an error *pdwDst still holds the capacity, and dst may hold part of a stream.
ERR LzisCompress(const void* src, u32 srcLen, void* dst, u32* pdwDst, u8 A, u8 G, u8 Z)
{
    if (!pdwDst)
        return BADPARAMS;
    if (srcLen == 0) {
        *pdwDst = 0;
        return ERR_NOERR;
    }
    if (A == 0 || A > 8 || !src || !dst || G < Z)
        return BADPARAMS;
    const u32 cap = *pdwDst;
    if (cap < 6)
        return BUFFERTOOSMALL;
    std::memset(dst, 0, cap);
    const u8* s = static_cast<const u8*>(src);

    u16* words = PoolAlloc<u16>(static_cast<u64>(srcLen) * 2 + 1);
    if (!words)
        return NOTENOUGHMEM;
    // The block ends the Matcher's life, and frees its tables, before the coding starts.
    Tokens tokens(words);
    {
        Matcher m(s, srcLen, A, G);
        if (!m.Init()) {
            g_pPtrPool->Free(words);
            return NOTENOUGHMEM;
        }
        Tokenize(s, srcLen, m, tokens, Z);
    }

    u8 litLen[kLitSymbols], distLen[kDistSymbols];
    u32 litCode[kLitSymbols], distCode[kDistSymbols];
    CodeLengths(tokens.LitFreq(), kLitSymbols, litLen);
    // Without a match the distance frequencies are all zero; the lengths are then zero as well,
    // and the table is still written.
    CodeLengths(tokens.DistFreq(), kDistSymbols, distLen);
    CanonicalCodes(litLen, kLitSymbols, litCode);
    CanonicalCodes(distLen, kDistSymbols, distCode);

    BitWriter bw(static_cast<u8*>(dst), cap);
    const bool ok = PutLengths(bw, litLen, kLitSymbols) && PutLengths(bw, distLen, kDistSymbols) &&
                    PutTokens(bw, tokens, litLen, litCode, distLen, distCode);
    g_pPtrPool->Free(words);
    bw.Finish();
    if (!ok)
        return BUFFERTOOSMALL;
    *pdwDst = bw.Used();
    return ERR_NOERR;
}

ERR LzisDecompress(const void* src, u32 srcLen, void* dst, u32* pdwDst)
{
    if (!pdwDst)
        return BADPARAMS;
    const u32 cap = *pdwDst;
    *pdwDst = 0;
    if (srcLen == 0)
        return ERR_NOERR;
    if (!src || !dst)
        return BADPARAMS;
    if (srcLen < 6)
        return INVALIDFORMAT;

    BitReader br(static_cast<const u8*>(src), srcLen);
    u8 litLen[kLitSymbols], distLen[kDistSymbols];
    Decoder lit, dist;
    if (!ReadLengths(br, litLen, kLitSymbols) || !ReadLengths(br, distLen, kDistSymbols) ||
        !lit.Build(litLen, kLitSymbols) || !dist.Build(distLen, kDistSymbols))
        return INVALIDFORMAT;

    u8* out = static_cast<u8*>(dst);
    u32 pos = 0;
    // Applies to each way out of the loop that sets nothing else: bits that are no code, an
    // overrun or a distance too far back.
    ERR err = INVALIDFORMAT;
    br.Refill();
    int sym = lit.Read(br);
    if (sym == static_cast<int>(kEndSymbol))
        sym = -1;  // the encoder never makes an empty stream
    while (sym >= 0 && !br.Overrun()) {
        if (sym < 256) {
            if (pos >= cap) {
                err = BUFFERTOOSMALL;
                break;
            }
            out[pos++] = static_cast<u8>(sym);
        } else {
            // The end symbol is caught after each read, so k is at most 28 here.
            const u32 k = static_cast<u32>(sym) - 256;
            const u32 len = kLenBase[k] + br.Take(kLenExtra[k]);
            // Needed before the distance: the length code and its extra bits may have used up to
            // 36 bits of the window.
            br.Refill();
            const int ds = dist.Read(br);
            if (ds < 0)
                break;
            const u32 c = static_cast<u32>(ds) >> 1;
            const u32 d = kDistBase[c] + (static_cast<u32>(ds) & 1) + 2 * br.Take(DistRestBits(c));
            if (br.Overrun() || d > pos)
                break;
            // Compared by subtraction, as pos + len could wrap; pos never exceeds cap.
            if (len > cap - pos) {
                err = BUFFERTOOSMALL;
                break;
            }
            CopyBack(out + pos, d, len);
            pos += len;
        }
        br.Refill();
        sym = lit.Read(br);
        if (sym == static_cast<int>(kEndSymbol)) {
            *pdwDst = pos;
            // The end symbol must finish inside the last source byte. For 100 bytes, end must lie
            // in 793..800.
            const u64 end = br.Pos();
            if (br.Overrun() || end <= static_cast<u64>(srcLen - 1) * 8)
                return INVALIDFORMAT;
            return ERR_NOERR;
        }
    }
    *pdwDst = pos;
    return err;
}
