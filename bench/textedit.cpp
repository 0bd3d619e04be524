// Keystroke to redraw in the text control's editor: one character typed into
// (or taken back out of) a 16 KB and a 64 KB multi-line text with the caret
// in the middle, the posted notifications run and the dirty rectangles
// redrawn into a 640 x 480 back buffer. The control lays the whole text out
// from its start on every change (it caches nothing), several times per key.
// The peer is the least an editor without any layout cache does per key: a
// memmove insert and one full re-break of the text into lines. Our figure
// must stay well under one 60 Hz frame (16.7 ms); the ratio says how many
// such passes a key costs.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstring>
#include <string>
#include <vector>

#include "srclib/gfx/memdc.h"
#include "srclib/ui/uitext.h"
#include "srclib/win/desktop.h"

namespace {

constexpr i16 kWidth = 640, kHeight = 480;

// Every character 7 pixels wide, 12 high, spacing 1, a solid block glyph.
CBMPFont* MakeFont()
{
    TFontHeader h{};
    h.wHeight = 12;
    h.wCellWidth = 8;
    h.nEstimate = 4;
    h.nSpacing = 1;
    h.nGlyphs = 1;
    for (int c = 0; c < 256; ++c) {
        h.abWidth[c] = static_cast<u8>(c >= 32 ? 8 : 0);
        h.abCell[c] = static_cast<u8>(c > 32 ? 0 : 255);
    }
    CBitmap* glyphs = new CBitmap;
    glyphs->Create(8, 12, PF_8, nullptr, BL_BACKWARD);
    for (i16 y = 0; y < 12; ++y)
        for (i16 x = 0; x < 8; ++x)
            glyphs->SetPixel(x, y, x == 0 || x == 7 ? 0 : 1);
    CBMPFont* font = new CBMPFont;
    font->SetData(glyphs, &h);
    return font;
}

// Lines of words of 2 to 9 letters, 40 to 79 characters long, CR LF between.
std::string MakeText(size_t bytes)
{
    std::string s;
    u32 r = 12345;
    auto next = [&r] { return r = r * 1103515245u + 12345u, (r >> 16) & 0x7FFF; };
    while (s.size() < bytes) {
        const size_t lineEnd = s.size() + 40 + next() % 40;
        while (s.size() < lineEnd) {
            for (u32 n = 2 + next() % 8; n; --n)
                s += static_cast<char>('a' + next() % 26);
            s += ' ';
        }
        s += "\r\n";
    }
    s.resize(bytes);
    return s;
}

struct Editor {
    explicit Editor(size_t textBytes)
    {
        window = new COSWindow(&terminal);
        window->m_bFullScreen = 0;
        TRect area;
        SetRectWH(&area, 0, 0, kWidth, kHeight);
        window->SetPlacement(&area, true);
        window->SetBackBuffer(PF_8);
        desktop = new CDesktop(window);
        font = MakeFont();
        buffer.assign(textBytes + 4096, 0);
        TRect r;
        SetRectWH(&r, 10, 10, 600, 440);
        text = new CUIText(desktop, &r, WS_VISIBLE | TS_EDIT | TS_MULTILINE | TS_UNDO, 1, 0);
        text->SetBuffer(buffer.data(), static_cast<u32>(buffer.size()), font, nullptr);
        text->SetLineWidth(590);
        const std::string s = MakeText(textBytes);
        text->SetText(s.c_str(), false);
        desktop->SetFocus(text);
        // The caret in the middle, at the start of a word.
        u32 mid = static_cast<u32>(s.size() / 2);
        while (s[mid - 1] != ' ')
            ++mid;
        text->SetCaret(mid, false, false);
        text->ScrollToChar(mid, false);
        Settle();
    }
    ~Editor()
    {
        terminal.DestroyWindow(window);
        delete font;
    }
    // The queue's due messages (the notifications), then the redraw.
    void Settle()
    {
        queue.RunDue(terminal.GetTime(), 100);
        desktop->Redraw();
    }

    CDesktopQueue queue{100, 10};
    COSTerminal terminal{&queue};
    COSWindow* window;
    CDesktop* desktop;
    CBMPFont* font;
    std::vector<char> buffer;
    CUIText* text;
};

void BM_KeystrokeRedraw(benchmark::State& state)
{
    Editor e(static_cast<size_t>(state.range(0)));
    const size_t before = std::strlen(e.buffer.data());
    for (auto _ : state) {
        // A letter, then Backspace: the text keeps its size.
        e.text->OnKey(0x203, 0, 'x');
        e.Settle();
        e.text->OnKey(0x201, 8, 0);
        e.Settle();
    }
    if (std::strlen(e.buffer.data()) != before)
        state.SkipWithError("the text changed size");
    state.SetItemsProcessed(state.iterations() * 2);
}

// A memmove insert of one byte (and its removal) and one full re-break of
// the text each time: the font's fit over each whole paragraph, cut after
// the last space, as a layout without a cache must do at least once per key.
void BM_MemmoveRebreak(benchmark::State& state)
{
    const std::string s = MakeText(static_cast<size_t>(state.range(0)));
    std::vector<char> buf(s.size() + 16, 0);
    std::memcpy(buf.data(), s.c_str(), s.size() + 1);
    CBMPFont* font = MakeFont();
    const size_t at = s.size() / 2;
    const i16 width = 590;
    auto rebreak = [&] {
        u32 lines = 0;
        const char* p = buf.data();
        for (;;) {
            ++lines;
            if (!*p)
                break;
            u32 n = 0;
            while (p[n] && p[n] != '\r' && p[n] != '\n')
                ++n;
            u32 f = static_cast<u32>(font->FitText(static_cast<i16>(width - font->GetCharWidth(' ')), p, i32(n)));
            if (p[f] == ' ')
                ++f;
            u32 k = f;
            if (f < n) {
                u32 sp = f;
                while (sp && p[sp - 1] != ' ')
                    --sp;
                if (sp)
                    k = sp;
            }
            if (!k && n)
                k = 1;
            benchmark::DoNotOptimize(font->GetTextWidth(p, i32(k)));
            p += k;
            if (*p == '\r' || *p == '\n')
                p += (p[1] == (*p == '\r' ? '\n' : '\r')) ? 2 : 1;
        }
        return lines;
    };
    for (auto _ : state) {
        const size_t len = std::strlen(buf.data());
        std::memmove(buf.data() + at + 1, buf.data() + at, len - at + 1);
        buf[at] = 'x';
        benchmark::DoNotOptimize(rebreak());
        std::memmove(buf.data() + at, buf.data() + at + 1, len - at + 1);
        benchmark::DoNotOptimize(rebreak());
    }
    delete font;
    state.SetItemsProcessed(state.iterations() * 2);
}

BENCHMARK(BM_KeystrokeRedraw)->Arg(16384)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemmoveRebreak)->Arg(16384)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"BM_KeystrokeRedraw/16384", "BM_MemmoveRebreak/16384",
                           "16 KB text: key, notifications and redraw / memmove and one re-break"},
                          {"BM_KeystrokeRedraw/65536", "BM_MemmoveRebreak/65536",
                           "64 KB text: key, notifications and redraw / memmove and one re-break"}});
}
