// Colour quantizing: counting the distinct colours of a 15-bit or true-colour
// bitmap, reducing such a list (median cut, merging the least frequent colour
// into its nearest), turning it into a palette; and a neural-net quantizer
// (a self-organising map) that learns a palette from a 24-bit picture.
//
// Coordinates weigh the channels: red x 2, green x 3, blue x 1, so every
// extent, distance and midpoint counts a step of green three times and one
// of red twice as much as a step of blue.
//
// The routines check what their callers hand them (a rectangle inside the
// bitmap and not empty, a pixel size the counter reads, a chooser that finds
// a box to split, targets and counts in range) and answer BADPARAMS before
// touching anything. Lists and palettes handed out belong to the caller;
// lists are g_pPtrPool blocks.
#pragma once

#include "srclib/gfx/graphics.h"

// One colour of a list; lists are contiguous arrays of packed records.
struct __attribute__((packed)) TQuantColor {
    u16 wRed;    // red x 2
    u16 wGreen;  // green x 3
    u16 wBlue;   // blue
    u32 dwCount; // pixels of this colour, or of the colours merged into it
};
static_assert(sizeof(TQuantColor) == 10);

// One box of the median cut: the bounds of its entries in each coordinate,
// the sum of the squared extents, and where its entries lie in the list.
struct TQuantBox {
    u16 wMinRed, wMaxRed;
    u16 wMinGreen, wMaxGreen;
    u16 wMinBlue, wMaxBlue;
    u32 dwSpread;
    u32 dwCount;  // list entries (distinct colours), not pixels
    u32 dwFirst;
};

// Picks the box to split among boxes[0 .. k-1]; null when none can be split.
using PFNPICKBOX = TQuantBox* (*)(TQuantBox* boxes, u32 k, u32 wanted);

// The distinct colours of a 16-bit bitmap (read as 5-5-5, bit 15 ignored)
// or of the inclusive rectangle, in ascending order of the 15-bit value.
// Outputs are set only once the pixels are counted.
ERR CountColors15(TQuantColor** ppList, u32* pdwCount, CBitmap* pBitmap, const TRect* pRect);
// The same for a 24- or 32-bit bitmap, listed from the colour seen first
// last (newest first). ERR_NOTIMPLEMENTED for other formats.
ERR CountColors24(TQuantColor** ppList, u32* pdwCount, CBitmap* pBitmap, const TRect* pRect);

// Reorders the list in place and answers at most dwMax averaged colours,
// one per box, in the order the boxes were made.
ERR MedianCut(TQuantColor** ppOut, u32* pdwOut, TQuantColor* pList, u32 dwCount, u32 dwMax, PFNPICKBOX pfnPick);
TQuantBox* PickBoxByCount(TQuantBox* boxes, u32 k, u32 wanted);
TQuantBox* PickBoxBySpread(TQuantBox* boxes, u32 k, u32 wanted);
TQuantBox* PickBoxByProduct(TQuantBox* boxes, u32 k, u32 wanted);
TQuantBox* PickBoxMixed(TQuantBox* boxes, u32 k, u32 wanted);

// Red, then green, then blue coordinate.
i16 CompareQuantColors(const TQuantColor* a, const TQuantColor* b);

// Sorts the list by count (largest first, ties as QuickSort leaves them) and
// merges the least frequent colour into its nearest until *pdwCount is at
// most dwTarget (at least 1).
ERR MergeNearestColors(TQuantColor* pList, u32* pdwCount, u32 dwTarget);

ERR QuantColorsToPalette(CPalette** ppPalette, const TQuantColor* pList, u32 dwCount);

// Learns n colours (1 to 256) from a 24-bit bitmap in cycles (1 to the pixel
// count) rounds. A starting palette in *ppPalette (at least n entries) is
// consumed; *ppPalette then holds the result, null after a failure.
ERR NeuralQuantize(CPalette** ppPalette, u32 n, CBitmap* pBitmap, i32 cycles);

// The working state of the neural-net quantizer, for one call.
struct TColorNet {
    i32 network[256][3];  // red, green, blue in sixteenths of a channel step
    i32 freq[256];        // share of wins, in 1/65,536
    i32 bias[256];
    i32 radpower[32];
    u32 count;

    // The neuron with the best biased distance; updates the shares.
    int Contest(i32 r, i32 g, i32 b);
    ERR GetPalette(CPalette** ppPalette) const;
};
