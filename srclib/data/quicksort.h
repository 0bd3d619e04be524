// The library's two in-place sorts as templates, so that C++ callers can
// have the comparison inlined. `BubbleSort` and `QuickSort` (containers.h) are
// these templates over records of a size given at run time with a comparator
// called through a pointer; `QuickSortOf` is the same sort over a typed
// array. Both leave equal items in exactly the same order, and that order is
// part of what callers see (Huffman code lengths of the LZIS encoder on equal
// frequencies, rectangle bands, sorted file lists), so the partition below is
// followed step by step, not replaced by a "better" one.
#pragma once

#include <cstring>
#include <utility>

#include "srclib/core/primitives.h"

namespace sortimpl {

// Records of a size known at run time.
struct TRecordSpan {
    u8* base;
    u32 size;

    u8* At(u32 i) const { return base + static_cast<size_t>(i) * size; }
    void Swap(u32 a, u32 b) const
    {
        u8* pa = At(a);
        u8* pb = At(b);
        // The common word sizes skip the byte loop.
        if (size == 4) {
            u32 x, y;
            std::memcpy(&x, pa, 4);
            std::memcpy(&y, pb, 4);
            std::memcpy(pa, &y, 4);
            std::memcpy(pb, &x, 4);
        } else if (size == 8) {
            u64 x, y;
            std::memcpy(&x, pa, 8);
            std::memcpy(&y, pb, 8);
            std::memcpy(pa, &y, 8);
            std::memcpy(pb, &x, 8);
        } else {
            MemSwap(pa, pb, size);
        }
    }
};

// A typed array.
template <class T>
struct TTypedSpan {
    T* base;

    T* At(u32 i) const { return base + i; }
    void Swap(u32 a, u32 b) const
    {
        using std::swap;
        swap(base[a], base[b]);
    }
};

// Passes over the first n - 1 neighbour pairs, n shrinking by one a pass,
// until a pass swaps nothing. Only a pair that compares positive is swapped,
// so equal items keep their order.
template <class Span, class Cmp>
void BubbleSortSpan(Span s, u32 count, Cmp& cmp)
{
    for (u32 n = count; n > 1; --n) {
        bool swapped = false;
        for (u32 i = 0; i + 1 < n; ++i)
            if (cmp(s.At(i), s.At(i + 1)) > 0) {
                s.Swap(i, i + 1);
                swapped = true;
            }
        if (!swapped)
            break;
    }
}

// The key is the middle item and travels with every swap it takes part in;
// both scans pass over items equal to it, so each part holds the equal items
// that were already on its side. Known cost: with few distinct keys, a key
// that is the smallest or largest of them splits off little more than the
// run of its equal items at one end, and the sort turns quadratic (see
// bench/sort). Recursing into the smaller part only keeps the stack depth
// logarithmic whatever the input.
template <class Span, class Cmp>
void QuickSortSpan(Span s, u32 count, Cmp& cmp)
{
    while (count > 7) {
        u32 left = 0, right = count - 1, key = count / 2;
        for (;;) {
            while (left != key && cmp(s.At(left), s.At(key)) <= 0)
                ++left;
            while (right != key && cmp(s.At(key), s.At(right)) <= 0)
                --right;
            // Each scan stops at the key at the latest, so they meet there.
            if (left >= right)
                break;
            s.Swap(left, right);
            if (key == left)
                key = right;
            else if (key == right)
                key = left;
        }
        const u32 leftCount = key;
        const u32 rightCount = count - leftCount - 1;
        Span rest = s;
        rest.base = s.At(key + 1);
        if (leftCount < rightCount) {
            QuickSortSpan(s, leftCount, cmp);
            s = rest;
            count = rightCount;
        } else {
            QuickSortSpan(rest, rightCount, cmp);
            count = leftCount;
        }
    }
    BubbleSortSpan(s, count, cmp);
}

}  // namespace sortimpl

// Sorts count items of a typed array in the order QuickSort gives them;
// cmp(const T*, const T*) answers negative, 0 or positive like a
// TCompareFunc.
template <class T, class Cmp>
void QuickSortOf(T* items, u32 count, Cmp cmp)
{
    sortimpl::QuickSortSpan(sortimpl::TTypedSpan<T>{items}, count, cmp);
}
