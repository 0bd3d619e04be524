#include "platform/clipboard.h"

#include <SDL.h>

#include "platform/codepage.h"
#include "platform/video.h"

namespace {

struct Store {
    bool hasText = false;
    std::string text;  // code page; used where there is no display
    bool hasDib = false;
    std::vector<unsigned char> dib;
};

Store& S()
{
    static Store* s = new Store;
    return *s;
}

bool HostText(std::string* utf8)
{
    if (!SDL_HasClipboardText())
        return false;
    char* t = SDL_GetClipboardText();
    if (!t)
        return false;
    *utf8 = t;
    SDL_free(t);
    return !utf8->empty();
}

}  // namespace

bool PlatClipboardPutText(const char* text)
{
    if (!text)
        return false;
    Store& s = S();
    if (winimpl::EnsureVideo()) {
        if (SDL_SetClipboardText(PlatCodePageToUtf8(text).c_str()) != 0)
            return false;
    }
    // Kept also with a display: the host cannot tell an empty text from
    // none.
    s.hasText = true;
    s.text = text;
    s.hasDib = false;
    s.dib.clear();
    return true;
}

bool PlatClipboardPutDib(std::vector<unsigned char> block)
{
    Store& s = S();
    // The host's text goes, as every put empties the clipboard first.
    if (winimpl::EnsureVideo() && SDL_SetClipboardText("") != 0)
        return false;
    s.hasText = false;
    s.text.clear();
    s.hasDib = true;
    s.dib = std::move(block);
    return true;
}

bool PlatClipboardGetText(std::string* text)
{
    Store& s = S();
    if (winimpl::EnsureVideo()) {
        std::string utf8;
        if (HostText(&utf8)) {
            *text = PlatUtf8ToCodePage(utf8.c_str());
            return true;
        }
        if (!s.hasText || !s.text.empty())
            return false;
    }
    if (!s.hasText)
        return false;
    *text = s.text;
    return true;
}

bool PlatClipboardGetDib(std::vector<unsigned char>* block)
{
    Store& s = S();
    std::string utf8;
    // Text put by anyone since means the block was replaced.
    if (!s.hasDib || (winimpl::EnsureVideo() && HostText(&utf8))) {
        return false;
    }
    *block = s.dib;
    return true;
}

unsigned PlatClipboardFormats()
{
    std::string text;
    std::vector<unsigned char> dib;
    unsigned f = 0;
    if (PlatClipboardGetDib(&dib))
        f |= PLATCLIP_DIB;
    else if (PlatClipboardGetText(&text))
        f |= PLATCLIP_TEXT;
    return f;
}
