// The clipboard: texts in the game's code page and, outside the installer's
// variant, bitmaps as device-independent blocks.
//
// Layout (little-endian): a 40-byte header (size 40, i32 width, i32 height,
// u16 planes 1, u16 bit count, u32 compression 0, u32 image size, two i32
// resolutions, u32 colours used, u32 colours important), then for 8 bits or
// fewer the colour table (blue, green, red, reserved per entry), then the
// pixel rows, each padded to a multiple of 4 bytes, bottom row first (top
// row first when the height is negative).
//
// A block read back may come from another program, so its header, table and
// rows are checked against the block's size before anything is read.
#pragma once

#include <vector>

#include "srclib/gfx/graphics.h"

// Replaces the clipboard's content by the text. False for a null text or
// when the clipboard refuses.
bool ClipboardPutText(const char* text);
// At most size - 1 characters and a terminating zero; the buffer is "" when
// the answer is false (no text). A size below 1 writes nothing.
bool ClipboardGetText(char* buffer, i32 size);

// ---- Bitmaps: the game's library only (clipboard_game.cpp) -------------------
inline constexpr u32 DIB_HEADER_SIZE = 40;

// Clipboard kinds: 1 text, 2 bitmap.
inline constexpr u8 CLIPKIND_TEXT = 1;
inline constexpr u8 CLIPKIND_BITMAP = 2;

bool IsClipboardEmpty();
// 2 when a bitmap is there, else 1 for text, else 0.
u8 GetClipboardKind();
bool IsClipboardKindAvailable(u8 kind);
bool ClipboardPutBitmap(CBitmap* bitmap);
// *out gets a new bitmap, or null. Format 0 picks the block's own depth
// (8-bit for 8 bits or fewer, PF_555, PF_24, PF_32); the palette is as for
// DIBToBitmap.
bool ClipboardGetBitmap(CBitmap** out, i16 format, CPalette* palette);

// Writes the bitmap as a block of its own bits per pixel; a 5-6-5 bitmap is
// written as 5-5-5 pixels, which is what a 16-bit header means. BADPARAMS
// for a null bitmap or an 8-bit one without a palette, ALLOCFAIL when the
// block cannot be had, ERR_UNKNOWN without pixels.
ERR BitmapToDIB(CBitmap* bitmap, std::vector<u8>* block);
// Makes the bitmap (rows bottom first in memory) from a block in the pixel
// format asked for (PF_8, PF_555, PF_24, PF_32, PF_565). The palette is the
// target palette when 16- or 24-bit pixels become 8-bit ones; the bitmap
// gets a copy of it, the caller keeps its own. An 8-bit block brings its own
// palette. BADPARAMS for a null block or bitmap or another format,
// INVALIDFORMAT for a block that is short, compressed or of a depth that
// cannot become the format, and the errors of CBitmap::Create and the pixel
// converters.
ERR DIBToBitmap(const u8* block, size_t size, CBitmap* bitmap, i16 format, CPalette* palette);
