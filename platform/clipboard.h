// The clipboard, in the program's own terms: texts in the code page, and
// bitmap blocks.
//
// Text goes through SDL's clipboard (UTF-8) where a display exists, so other
// programs see it; without one, the process keeps it. SDL carries text only,
// so a bitmap block stays inside the program: putting one clears the
// clipboard's text, and it is offered for as long as nobody has put text
// there since.
#pragma once

#include <string>
#include <vector>

inline constexpr unsigned PLATCLIP_TEXT = 1;
inline constexpr unsigned PLATCLIP_DIB = 2;

// Each put replaces everything the clipboard held. False when the host
// clipboard refuses.
bool PlatClipboardPutText(const char* text);
bool PlatClipboardPutDib(std::vector<unsigned char> block);
// False when there is no text (or no block).
bool PlatClipboardGetText(std::string* text);
bool PlatClipboardGetDib(std::vector<unsigned char>* block);
// PLATCLIP_ bits of what there is.
unsigned PlatClipboardFormats();
