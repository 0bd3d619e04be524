/*
 * Passes text between the caller and the platform clipboard; a read first empties the caller's
 * buffer, so a failed one leaves "", and a longer text is cut to fit.
 */
#include "srclib/win/clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <new>

#include "platform/clipboard.h"
#include "srclib/gfx/copyxtoy.h"

bool ClipboardPutText(const char* text) { return text && PlatClipboardPutText(text); }

bool ClipboardGetText(char* buffer, i32 size)
{
    if (!buffer || size < 1)
        return false;
    buffer[0] = 0;
    std::string text;
    if (!PlatClipboardGetText(&text))
        return false;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return true;
}
