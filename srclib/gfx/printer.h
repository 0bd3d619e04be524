// Printing pictures on the default printer: one program-wide printer state
// over the platform's printer. Positions and sizes on the page are printer
// pixels; every operation but PrinterInit answers -1 without a printer.
#pragma once

#include "srclib/gfx/graphics.h"

// 1 when the default printer can be used, else 0.
i32 PrinterInit();
// 0, or -1 when a document (page) is open already, none is open to end, or
// the printer refuses.
i32 PrinterStartDoc();
i32 PrinterEndDoc();
i32 PrinterStartPage();
i32 PrinterEndPage();
// Ends the page and starts the next; the first failure is the answer.
i32 PrinterNewPage();
// Draws the source rectangle of the bitmap at (x, y) in (w, h). An x or y
// outside the page centres the picture that way; w = -1 sizes it at one
// source pixel a point, shrunk with its proportions to fit the page. When
// the printer refuses, the picture shrinks to nine tenths and is tried
// again, until nothing of it is left (-1). The lines drawn, or -1 without a
// bitmap, a palette (every picture prints through its colour table) or a
// printer. The bitmap is left with its rows bottom first.
i32 PrinterDrawBitmap(CBitmap* bitmap, i16 sx, i16 sy, i16 sw, i16 sh, i16 x, i16 y, i16 w, i16 h);
// Text fonts, by point size or by pixel height; style bits 1 bold, 2 italic,
// 4 underline. Choosing the font already chosen does nothing (0); a face of
// 32 characters or more, or a size of 0, is refused. Starting or ending a
// document or page forgets the face, so the next choice makes the font anew.
i32 PrinterSetFont(const char* face, u16 points, u32 style);
i32 PrinterSetFontPixels(const char* face, u16 pixels, u32 style);
// One line of text at (x, y), clipped to the page; length -1 up to the
// terminating zero. -1 without a text, for a length of 0, at an x or y not on
// the page, or when the printer refuses (no page open).
i32 PrinterDrawText(const char* text, i16 x, i16 y, i32 length);
// The current font's cell height, ascent and descent; a text's width.
i32 PrinterGetTextHeight();
i32 PrinterGetTextAscent();
i32 PrinterGetTextDescent();
i32 PrinterGetTextWidth(const char* text, i32 length);
i32 PrinterGetDpiX();
i32 PrinterGetDpiY();
i32 PrinterGetPageWidth();
i32 PrinterGetPageHeight();
