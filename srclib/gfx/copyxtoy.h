// Pixel converters: copy a block of pixels from one format into another,
// with a transparent source value and, for 8-bit sources, a colour map.
//
// Each converter runs over whole rows with the pitches it is given; the
// palette tables they need (16-bit tables, inverse table) are built once on
// first use and kept by the palette. Pixels that are the transparent value
// leave the target alone; NO_TRANSPARENT writes every pixel. The transparent
// value is compared in the source's width (its low 8, 16 or 24 bits).
#pragma once

#include "srclib/gfx/graphics.h"

#define PIXELCONV_ARGS                                                                                    \
    const u8 *src, u8 *dst, i16 srcPitch, i16 dstPitch, i16 w, i16 h, u32 transparent, TColorMap map, \
        CPalette *srcPal, CPalette *dstPal

// 8-bit sources. A Table map picks, per source index, the target index (to 8
// bits) or the source palette entry to use (other targets); FromPalettes is
// understood by Copy8To8 only and builds a map from the two palettes.
ERR Copy8To8(PIXELCONV_ARGS);
ERR Copy8To555(PIXELCONV_ARGS);
ERR Copy8To565(PIXELCONV_ARGS);
ERR Copy8To24(PIXELCONV_ARGS);
ERR Copy8To32(PIXELCONV_ARGS);

// 16-bit sources.
ERR Copy555To8(PIXELCONV_ARGS);
ERR Copy16To16(PIXELCONV_ARGS);
ERR Copy555To565(PIXELCONV_ARGS);
ERR Copy565To555(PIXELCONV_ARGS);
ERR Copy555To24(PIXELCONV_ARGS);
ERR Copy555To32(PIXELCONV_ARGS);

// 24-bit sources.
ERR Copy24To8(PIXELCONV_ARGS);
ERR Copy24To555(PIXELCONV_ARGS);
ERR Copy24To24(PIXELCONV_ARGS);
ERR Copy24To32(PIXELCONV_ARGS);
// Asks the target palette's nearest-colour search for every pixel in place
// of the inverse table: slow, exact, in no table.
ERR Copy24To8ByNearest(PIXELCONV_ARGS);

// For each of the first min(256, source count) source entries, the target
// index nearest to it: over the whole target when first is 0 and last the
// source's count - 1, else within target entries first..last. Entries not
// found and indexes past the source's count are 0. ERR_UNKNOWN when either
// palette has no entries.
ERR BuildColorMap(u8* map, CPalette* src, CPalette* dst, u32 first, u32 last);

// Clears the 64 entries of a converter table and sets every pair above.
void BuildPixelConverters(PIXELCONV* table);
