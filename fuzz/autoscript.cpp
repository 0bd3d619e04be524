// Reads any bytes as a whole-program run's automation script. A script that
// parses must hold only what the checks let through, with its lines in
// order; written out again line by line from what was kept (an input's busy
// line before it, the kill point after), it parses to the same requests.
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "platform/autoscript.h"

namespace {

bool SameLines(const std::vector<TAutoScriptLine>& a, const std::vector<TAutoScriptLine>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].answer != b[i].answer || a[i].x != b[i].x || a[i].y != b[i].y ||
            a[i].button != b[i].button || a[i].word != b[i].word || a[i].passes != b[i].passes ||
            a[i].busy != b[i].busy || a[i].window != b[i].window || a[i].cancel != b[i].cancel)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TAutoScript s;
    std::string error;
    if (!AutoScriptParse(text, &s, &error)) {
        fuzz::Check(error.rfind("line ", 0) == 0);
        return 0;
    }
    fuzz::Check(error.empty());
    int last = 0;
    std::string again;
    for (const TAutoScriptLine& b : s.boxes) {
        fuzz::Check(b.line > last && b.answer > 0);
        last = b.line;
        again += b.source + "\n";
    }
    last = 0;
    for (const TAutoScriptLine& in : s.inputs) {
        fuzz::Check(in.line > last && in.button >= 1 && in.button <= 3);
        fuzz::Check(in.source.find('\n') == std::string::npos);
        fuzz::Check(in.kind != TAutoScriptLine::Kind::Wait || in.passes > 0);
        fuzz::Check(in.window == 0 ||
                    (in.window > 0 && in.kind != TAutoScriptLine::Kind::Close && in.kind != TAutoScriptLine::Kind::Wait &&
                     in.kind != TAutoScriptLine::Kind::File));
        fuzz::Check(!in.cancel || (in.kind == TAutoScriptLine::Kind::File && in.word.empty()));
        // Only what a user gives while the program works waits for work.
        fuzz::Check(in.busy >= 0);
        fuzz::Check(in.busy == 0 || in.kind == TAutoScriptLine::Kind::Click ||
                    in.kind == TAutoScriptLine::Kind::Key || in.kind == TAutoScriptLine::Kind::Text);
        last = in.line;
        if (in.busy)
            again += "busy " + std::to_string(in.busy) + "\n";
        again += in.source + "\n";
    }
    if (s.killAt)
        again += "kill " + std::to_string(s.killAt) + "\n";
    for (const TAutoDisk& d : s.disks) {
        fuzz::Check(d.letter >= 'A' && d.letter <= 'Z');
        fuzz::Check(d.clusterBytes >= 512 && d.clusterBytes <= 65536 && !(d.clusterBytes & (d.clusterBytes - 1)));
    }
    fuzz::Check(!s.cpuSet || s.cpuMHz > 0);
    TAutoScript t;
    fuzz::Check(AutoScriptParse(again, &t, &error));
    fuzz::Check(SameLines(s.boxes, t.boxes) && SameLines(s.inputs, t.inputs) && t.killAt == s.killAt);
    return 0;
}
