#include "srclib/files/lzssfunc.h"

#include <cstring>

#include "srclib/core/memalloc.h"
#include "srclib/files/lzcommon.h"

namespace {

using lzcommon::BitWriter;
using lzcommon::CommonLength;
using lzcommon::CopyBack;

BOOL IsMode(u8 mode)
{
    const unsigned w = mode >> 4, l = mode & 15;
    return w >= 10 && w <= 12 && l >= 1 && l <= 5;
}

// ---------------------------------------------------------------------------
// Encoder

constexpr u16 NIL = 0xFFFF;     // no node
constexpr u16 ROOT = 0xFFFE;    // parent mark of the root
constexpr u16 OUTSIDE = 0xFFFD; // parent mark of a node that is in no tree

// A binary search tree over the strings that start at the last 2^W - 1
// positions. Node i stands for the position held in m_pos[i]; positions take
// nodes in a ring, so the node of the oldest position is the next one reused.
class MatchTree {
public:
    struct Result {
        u16 node;    // where the search ended: the matched node or the parent
        bool full;   // the whole limit matched at node
        bool right;  // side of node where the position belongs (not full)
        u32 len;     // best match length
        u32 from;    // position of the best match
    };

    bool Init(u32 nodes)
    {
        m_count = nodes;
        const u32 bytes = nodes * (3 * sizeof(u16) + sizeof(u32));
        m_block = static_cast<u8*>(g_pPtrPool->Alloc(bytes));
        if (!m_block)
            return false;
        std::memset(m_block, 0, bytes);
        m_pos = reinterpret_cast<u32*>(m_block);
        m_parent = reinterpret_cast<u16*>(m_pos + nodes);
        m_left = m_parent + nodes;
        m_right = m_left + nodes;
        return true;
    }
    ~MatchTree() { g_pPtrPool->Free(m_block); }

    void Start(u32 pos)
    {
        m_root = 0;
        m_parent[0] = ROOT;
        m_left[0] = m_right[0] = NIL;
        m_pos[0] = pos;
    }

    Result Search(const u8* src, u32 p, u32 limit) const
    {
        Result r{};
        u32 lenRight = 0, fromRight = 0, lenLeft = 0, fromLeft = 0;
        bool passedRight = false;
        u16 node = m_root;
        const u8* s = src + p;
        for (;;) {
            const u32 q = m_pos[node];
            const u8* t = src + q;
            const u32 i = CommonLength(s, t, limit);
            if (i == limit) {
                r.node = node;
                r.full = true;
                r.len = limit;
                r.from = q;
                return r;
            }
            u16 next;
            if (s[i] >= t[i]) {
                lenRight = i;
                fromRight = q;
                passedRight = true;
                next = m_right[node];
                r.right = true;
            } else {
                lenLeft = i;
                fromLeft = q;
                next = m_left[node];
                r.right = false;
            }
            if (next == NIL) {
                r.node = node;
                break;
            }
            node = next;
        }
        // Equal lengths: the greater-or-equal side wins.
        if (passedRight && lenRight >= lenLeft) {
            r.len = lenRight;
            r.from = fromRight;
        } else {
            r.len = lenLeft;
            r.from = fromLeft;
        }
        return r;
    }

    // Puts position p (already searched, result r) into the tree.
    void Insert(const u8* src, u32 p, u32 limit, Result r)
    {
        const u16 mine = static_cast<u16>(p % m_count);
        if (p >= m_count) {
            if (mine == r.node) {
                // The node to be reused is where the search ended: the new
                // position takes it over in place.
                m_pos[mine] = p;
                return;
            }
            if (m_parent[mine] != OUTSIDE)
                Remove(mine);
            // Removing a node with two children moves its predecessor; when
            // that was the parent found, its free side may now be taken.
            if (!r.full && (r.right ? m_right[r.node] : m_left[r.node]) != NIL)
                r = Search(src, p, limit);
        }
        m_pos[mine] = p;
        if (r.full) {
            // Among equal strings the newest is the one to find.
            const u16 old = r.node;
            m_left[mine] = m_left[old];
            m_right[mine] = m_right[old];
            if (m_left[mine] != NIL)
                m_parent[m_left[mine]] = mine;
            if (m_right[mine] != NIL)
                m_parent[m_right[mine]] = mine;
            Relink(old, mine);
            m_parent[old] = OUTSIDE;
            return;
        }
        m_left[mine] = m_right[mine] = NIL;
        m_parent[mine] = r.node;
        (r.right ? m_right : m_left)[r.node] = mine;
    }

private:
    // Makes `to` take `from`'s place below from's parent (or as the root).
    void Relink(u16 from, u16 to)
    {
        const u16 up = m_parent[from];
        if (to != NIL)
            m_parent[to] = up;
        if (up == ROOT)
            m_root = to;
        else if (m_left[up] == from)
            m_left[up] = to;
        else
            m_right[up] = to;
    }

    void Remove(u16 x)
    {
        if (m_left[x] == NIL) {
            Relink(x, m_right[x]);
        } else if (m_right[x] == NIL) {
            Relink(x, m_left[x]);
        } else {
            u16 pred = m_left[x];
            while (m_right[pred] != NIL)
                pred = m_right[pred];
            if (pred != m_left[x]) {
                const u16 up = m_parent[pred];
                m_right[up] = m_left[pred];
                if (m_left[pred] != NIL)
                    m_parent[m_left[pred]] = up;
                m_left[pred] = m_left[x];
                m_parent[m_left[x]] = pred;
            }
            m_right[pred] = m_right[x];
            m_parent[m_right[x]] = pred;
            Relink(x, pred);
        }
        m_parent[x] = OUTSIDE;
    }

    u8* m_block = nullptr;
    u16* m_parent = nullptr;
    u16* m_left = nullptr;
    u16* m_right = nullptr;
    u32* m_pos = nullptr;
    u32 m_count = 0;
    u16 m_root = NIL;
};

// ---------------------------------------------------------------------------
// Decoder

inline u32 LoadBE32(const u8* p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// The same, with the bytes past the end of the input read as zero.
inline u32 LoadBE32Tail(const u8* src, u32 srcLen, u32 at)
{
    u32 v = 0;
    for (u32 i = 0; i < 4; ++i)
        v = (v << 8) | (at + i < srcLen ? src[at + i] : 0u);
    return v;
}

enum class Step { Ok, Full, Bad };

template <unsigned W, unsigned L>
ERR DecodeMode(const u8* src, u32 srcLen, u8* dst, u32 cap, u32* pdwDst)
{
    constexpr u32 kWindow = 1u << W;
    constexpr unsigned kRefBits = 1 + W + L;
    const u64 stop = static_cast<u64>(srcLen - 1) * 8;  // tokens start before the last byte
    const u64 total = static_cast<u64>(srcLen) * 8;
    u64 bit = 0;
    u32 out = 0;
    ERR err = ERR_NOERR;

    auto token = [&](u32 look, bool tail) -> Step {
        if (look & 0x80000000u) {
            bit += 9;
            if (tail && bit > total)
                return Step::Bad;
            if (out >= cap)
                return Step::Full;
            dst[out++] = static_cast<u8>(look >> 23);
            return Step::Ok;
        }
        const u32 o = (look >> (31 - W)) & (kWindow - 1);
        const u32 n = ((look >> (31 - W - L)) & ((1u << L) - 1)) + 2;
        bit += kRefBits;
        if (tail && bit > total)
            return Step::Bad;
        if (n > cap - out)
            return Step::Full;
        if (o != 0) {
            const u32 dist = kWindow - o;
            if (dist > out)
                return Step::Bad;
            CopyBack(dst + out, dist, n);
        }
        out += n;
        return Step::Ok;
    };

    Step s = Step::Ok;
    // While four whole bytes remain, every token lies inside the look-ahead.
    while (bit < stop && (bit >> 3) + 4 <= srcLen) {
        const u32 look = LoadBE32(src + (bit >> 3)) << (bit & 7);
        if ((s = token(look, false)) != Step::Ok)
            break;
    }
    while (s == Step::Ok && bit < stop) {
        const u32 look = LoadBE32Tail(src, srcLen, static_cast<u32>(bit >> 3)) << (bit & 7);
        s = token(look, true);
    }
    if (s == Step::Full)
        err = BUFFERTOOSMALL;
    else if (s == Step::Bad)
        err = INVALIDFORMAT;
    *pdwDst = out;
    return err;
}

using DecodeFn = ERR (*)(const u8*, u32, u8*, u32, u32*);

template <unsigned W>
DecodeFn PickLength(unsigned l)
{
    switch (l) {
    case 1: return DecodeMode<W, 1>;
    case 2: return DecodeMode<W, 2>;
    case 3: return DecodeMode<W, 3>;
    case 4: return DecodeMode<W, 4>;
    default: return DecodeMode<W, 5>;
    }
}

}  // namespace

ERR LzssCompress(const void* src, u32 srcLen, void* dst, u32* pdwDst, u8 mode, const void* pRef)
{
    if (!pdwDst || (!dst && *pdwDst) || (!src && srcLen))
        return BADPARAMS;
    if (!IsMode(mode))
        return NOSUCHBITLENGTHS;
    const unsigned w = mode >> 4, l = mode & 15;
    const u32 window = 1u << w;
    const u32 maxLen = (1u << l) + 1;
    const u8* s = static_cast<const u8*>(src);
    const u8* ref = static_cast<const u8*>(pRef);
    const u32 cap = *pdwDst;

    if (cap)
        std::memset(dst, 0, cap);
    if (srcLen == 0) {
        *pdwDst = 0;
        return ERR_NOERR;
    }

    MatchTree tree;
    if (!tree.Init(window - 1))
        return ALLOCFAIL;
    BitWriter bw(static_cast<u8*>(dst), cap);

    if (!bw.Put(0x100u | s[0], 9)) {
        bw.Finish();
        return BUFFERTOOSMALL;
    }
    tree.Start(0);

    u32 p = 1;
    while (p < srcLen) {
        const u32 limit = srcLen - p < maxLen ? srcLen - p : maxLen;
        MatchTree::Result r = tree.Search(s, p, limit);
        u32 len = r.len;
        u32 dist = p - r.from;
        if (ref) {
            u32 same = 0;
            while (same < limit && s[p + same] == ref[p + same])
                ++same;
            if (same > len) {
                len = same;
                dist = window;
            }
        }
        bool ok;
        if (len >= 2)
            ok = bw.Put(((window - dist) << l) | (len - 2), 1 + w + l);
        else {
            ok = bw.Put(0x100u | s[p], 9);
            len = 1;
        }
        if (!ok) {
            bw.Finish();
            return BUFFERTOOSMALL;
        }

        tree.Insert(s, p, limit, r);
        for (u32 k = 1; k < len; ++k) {
            const u32 q = p + k;
            const u32 lim = srcLen - q < maxLen ? srcLen - q : maxLen;
            tree.Insert(s, q, lim, tree.Search(s, q, lim));
        }
        p += len;
    }
    bw.Finish();
    *pdwDst = bw.Used();
    return ERR_NOERR;
}

ERR LzssDecompress(const void* src, u32 srcLen, void* dst, u32* pdwDst, u8 mode)
{
    if (!pdwDst)
        return BADPARAMS;
    if (!IsMode(mode))
        return NOSUCHBITLENGTHS;
    const u32 cap = *pdwDst;
    *pdwDst = 0;
    if (srcLen == 0)
        return ERR_NOERR;
    if (!src || (!dst && cap))
        return BADPARAMS;
    const unsigned l = mode & 15;
    DecodeFn fn;
    switch (mode >> 4) {
    case 10: fn = PickLength<10>(l); break;
    case 11: fn = PickLength<11>(l); break;
    default: fn = PickLength<12>(l); break;
    }
    return fn(static_cast<const u8*>(src), srcLen, static_cast<u8*>(dst), cap, pdwDst);
}
