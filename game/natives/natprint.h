// The pages that the printing natives compose and hand to the printer.
#pragma once

#include <memory>

#include "srclib/gfx/graphics.h"

// Prints the bitmap as one document of one page, one pixel to a printer
// point, centred (shrunk only when it would not fit). False without a
// printer (g_bPrinterReady) or when a step fails; a failure after the
// document started still ends the page and the document, so the next
// print finds the printer free.
bool PrintPages(CBitmap* pPage);

// The 8-bit bitmap turned a quarter turn clockwise, with a copy of its
// palette: pixel (x, y) goes to (height - 1 - y, x). Null when the new
// bitmap cannot be made.
std::unique_ptr<CBitmap> RotatePage(CBitmap* pPage);
