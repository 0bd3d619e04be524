// Dithering converters: drop colour depth without banding when a 24-bit or
// 5-5-5 picture is drawn into a surface of fewer colours. They have the
// pixel-converter signature and replace the plain truncating converters in a
// converter table.
//
// Ordered dithering adds a signed offset from an 8 by 8 matrix (passed as a
// Matrix colour-map argument) to every channel before it is cut; the matrix
// is anchored at the block's bottom right pixel. Error diffusion maps each
// pixel to a palette entry and passes what is left half to the next pixel of
// the row and half to the pixel below.
#pragma once

#include "srclib/gfx/graphics.h"

// Saturation table: g_pbClamp[v] is v limited to 0..255 for v from -256 to
// 511. g_pbClamp is null until InitDitherClamp has run; every converter here
// runs it when needed.
extern u8 g_abClamp[768];
extern const u8* g_pbClamp;
void InitDitherClamp();

// Fills 64 signed offsets, 8 rows of 8: the Bayer matrix (rows and columns
// exchanged) scaled by strength / 64 around zero.
void BuildDitherMatrix(i8* matrix, i16 strength);

#define DITHER_ARGS                                                                                           \
    const u8 *src, u8 *dst, i16 srcPitch, i16 dstPitch, i16 w, i16 h, u32 transparent, TColorMap extra, \
        CPalette *srcPal, CPalette *dstPal

// Ordered: extra must be a Matrix.
ERR Dither24To15(DITHER_ARGS);
ERR OrderedDither24To8(DITHER_ARGS);
ERR OrderedDither24To8ByNearest(DITHER_ARGS);
ERR OrderedDither15To8(DITHER_ARGS);
// Error diffusion: extra is not used.
ERR Dither24To8(DITHER_ARGS);
ERR Dither24To8ByNearest(DITHER_ARGS);
ERR Dither15To8(DITHER_ARGS);

// The game's drawing set-up, run before the first memory DC exists: its own
// converter table (the plain converters, with Dither15To8 at 5-5-5 to 8 bits,
// Dither24To8 at 24 to 8 bits and GameDither24To15 at 24 to 5-5-5), its
// dither matrix of strength 10, and g_pDefConverters pointing at the table.
extern i8 g_abGameDither[64];
extern PIXELCONV g_aGameConverters[CONV_TABLE_SIZE];
void SetupGameConverters();
// Dither24To15 with the game's matrix whenever the drawing call passes no
// colour map or asks for one from the palettes; any other argument is passed on.
ERR GameDither24To15(DITHER_ARGS);
