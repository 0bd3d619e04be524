// The printer: the default one is a file printer that writes each document
// as a PDF of its pages into the folder PLAT_PRINTDIR (a host path). Where
// PLAT_PRINTER names a CUPS destination (a queue name, or an ipp:// or
// ipps:// URI), it is the printer instead and each document goes to it as
// that PDF. Without either there is no printer.
//
// The page is A4 at 300 pixels per inch. Pictures are placed in printer
// pixels and kept as they are given (RGB, uncompressed), so a page prints at
// the resolution it was drawn in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatPrinterCaps {
    int dpiX = 0, dpiY = 0;
    int width = 0, height = 0;  // printable area, printer pixels
};

// False when there is no printer.
bool PlatPrinterOpen(PlatPrinterCaps* caps);
// Each answers false when the device refuses: a document or page already
// open, or none to end; a write that fails.
bool PlatPrinterStartDoc();
bool PlatPrinterEndDoc();
bool PlatPrinterStartPage();
bool PlatPrinterEndPage();
// rgb: width x height pixels, 3 bytes each, top row first. Drawn stretched
// onto (x, y, w, h); the number of lines drawn, 0 when refused (no page, an
// empty picture or area).
int PlatPrinterDrawImage(const std::vector<uint8_t>& rgb, int width, int height, int x, int y, int w, int h);
// Text is drawn in the platform's own font, scaled by whole multiples of its
// cell: the face name is taken as any font mapper would and answered with
// the one face there is. charHeight is the height of the characters without
// their accent rows, in printer pixels; style bits 1 bold, 2 italic, 4
// underline. Before any selection the font is 10 points high.
struct PlatTextMetrics {
    int height = 0, ascent = 0, descent = 0;
};
// Makes the font and selects it; false without a printer or a height.
bool PlatPrinterSetFont(const char* face, int charHeight, uint32_t style);
// How many fonts were made since the program started.
int PlatPrinterFontsMade();
bool PlatPrinterTextMetrics(PlatTextMetrics* m);
// length -1: up to the terminating zero. -1 without a printer.
int PlatPrinterTextWidth(const char* text, int length);
// One line of text with its cell's top left at (left, top), clipped to the
// rectangle; false when refused (no page open).
bool PlatPrinterDrawText(const char* text, int length, int left, int top, int right, int bottom);
// The file of the last document ended, empty before (for CUPS, the
// destination's job, "<destination>-<job id>").
std::string PlatPrinterLastFile();
