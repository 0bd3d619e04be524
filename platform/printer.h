// The printer: the default one is a file printer that writes each document
// as a PDF of its pages into the folder PLAT_PRINTDIR (a host path). Without
// that folder there is no printer.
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
// The file of the last document ended, empty before.
std::string PlatPrinterLastFile();
