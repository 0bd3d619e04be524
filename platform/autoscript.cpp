/*
 * Reads a run's script, puts its settings into effect at program start, and feeds its input to the
 * program piece by piece while it runs. AutoScriptParse passes each line through ParseLine into a
 * TAutoScript; AutoScriptStart hands box answers and settings to the automation layer and keeps
 * the script in g_run. The idle, wait and busy hooks share g_run and move its nextInput forward,
 * so input is taken strictly in script order. Until AutoScriptStart has set g_run, the hooks
 * return false and the report is empty. At exit WriteReport marks the run done, which silences the
 * hooks, and writes out the audio and the report.
 */
#include "platform/autoscript.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/automation.h"
#include "platform/hostpath.h"
#include "platform/msgbox.h"
#include "platform/pngfile.h"
#include "platform/remover.h"

namespace {

// Whole non-negative decimal numbers only: "12x", "-1" and overflow are
// refused rather than read in part.
bool Number(const std::string& word, uint64_t max, uint64_t* out)
{
    // UINT64_MAX has 20 digits, so nothing longer can fit; a number padded with zeros beyond that
    // length is refused too.
    if (word.empty() || word.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v never wraps. With max 255 and v 25, a digit 5 passes (250
        // / 10 is 25) and a digit 6 is refused (249 / 10 is 24). max must be at least 9, or max -
        // d itself would wrap.
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// Leaves *out alone on failure, so a field keeps its default. max must not be negative, as the
// cast would turn it into a huge limit.
bool SmallNumber(const std::string& word, int max, int* out)
{
    uint64_t v = 0;
    if (!Number(word, static_cast<uint64_t>(max), &v))
        return false;
    *out = static_cast<int>(v);
    return true;
}

// The keys of a key line: the name itself when it is a key ("Keypad +"),
// else the names joined by '+' ("Left Ctrl+O"); empty when a part is no key.
std::vector<std::string> KeyChord(const std::string& name)
{
    if (SDL_GetKeyFromName(name.c_str()) != SDLK_UNKNOWN)
        return {name};
    std::vector<std::string> keys;
    size_t at = 0;
    // "Left Ctrl+O" is cut at index 9 into "Left Ctrl", then from index 10 into "O", where no
    // further '+' ends the loop.
    for (;;) {
        const size_t plus = name.find('+', at);
        const std::string part = name.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
        // An empty part refuses "+O" and "O+". It also refuses "Left Ctrl+Keypad +": a key with
        // '+' in its own name is only found by the whole-name lookup above, not inside a chord.
        if (part.empty() || SDL_GetKeyFromName(part.c_str()) == SDLK_UNKNOWN)
            return {};
        keys.push_back(part);
        if (plus == std::string::npos)
            return keys;
        at = plus + 1;
    }
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Read both ways: ParseLine looks up an id by upper-case name, AnswerName a name by id. An id
// without a row is written as its number in the report.
const struct {
    const char* name;
    int id;
} kAnswers[] = {
    {"OK", IDOK}, {"CANCEL", IDCANCEL}, {"ABORT", IDABORT}, {"RETRY", IDRETRY},
    {"IGNORE", IDIGNORE}, {"YES", IDYES}, {"NO", IDNO},
};

std::string AnswerName(int id)
{
    for (const auto& a : kAnswers)
        if (a.id == id)
            return a.name;
    return std::to_string(id);
}

// What one line tells the next.
struct ParseState {
    bool reportSeen = false;
    int busy = 0;  // a busy line waits for its input line
    bool killSeen = false;
};

// Parses one line (without its end); "" when it parses, else why not.
std::string ParseLine(const std::string& line, int number, TAutoScript* out, ParseState* state)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    // Words read with >> are never empty, so words[0][0] exists. Blank and comment lines leave
    // here before the busy check, so they may stand between a busy line and its input.
    if (words.empty() || words[0][0] == '#')
        return "";
    const std::string& verb = words[0];
    const size_t n = words.size();
    // These four verbs may follow a busy line and may take "#N". The close, wait, picture and file
    // lines also end up in out->inputs, but do not count as input here.
    const bool input = verb == "click" || verb == "move" || verb == "key" || verb == "text";
    if (state->busy && !input)
        return "busy must be followed by a click, move, key or text line";
    // The rest of the line after the verb and one blank, for names that may
    // hold blanks ("Left Ctrl") and for text.
    std::string rest;
    {
        // Only one blank is dropped after the verb, as further ones may belong to the text: "
        // text  hi" gives at = 2 + 4 = 6, and rest is " hi". With nothing after the verb, rest
        // stays empty.
        size_t at = line.find_first_not_of(" \t");
        at += verb.size();
        if (at < line.size())
            rest = line.substr(at + 1);
    }
    TAutoScriptLine item;
    item.line = number;
    // Three words are required so that a lone "#5" can still be typed: "text #5" types "#5", while
    // "text #5 hi" sends "hi" to window 5.
    item.source = line;
    // "#N" after the verb of an input line sends it to window N.
    if (input && n >= 3 && words[1].size() > 1 && words[1][0] == '#' &&
        words[1].find_first_not_of("0123456789", 1) == std::string::npos) {
        // 0 is the stored value for the oldest window, so "#0" is refused instead of quietly
        // meaning that.
        if (!SmallNumber(words[1].substr(1), 65535, &item.window) || item.window == 0)
            return verb + " #N takes a window number (1 or more)";
        // Cuts "#N" and one blank from rest as well: "#2 Left Ctrl" is cut at 0 + 2 + 1 = 3,
        // leaving "Left Ctrl". The third word guarantees that something follows.
        rest = rest.substr(rest.find(words[1]) + words[1].size() + 1);
        // With "#N" gone, the arguments have the same indexes with or without it. verb refers to
        // words[0], which lies before the erased element and so stays valid.
        words.erase(words.begin() + 1);
    }
    // The input verbs must check n2, the count without "#N"; n still includes it.
    const size_t n2 = words.size();
    if (input) {
        // The count passes from the busy line to this item and is cleared, so it applies to one
        // input line only.
        item.busy = state->busy;
        state->busy = 0;
    }
    if (verb == "box") {
        if (n != 2)
            return "box takes one answer";
        const std::string a = Upper(words[1]);
        for (const auto& k : kAnswers)
            if (a == k.name)
                item.answer = k.id;
        // Names are tried first, then a number up to 65535. An answer of 0 means "not found yet"
        // here, so the script cannot ask for 0.
        if (!item.answer && (!SmallNumber(words[1], 0xFFFF, &item.answer) || item.answer == 0))
            return "unknown box answer \"" + words[1] + "\"";
        item.kind = TAutoScriptLine::Kind::Box;
        out->boxes.push_back(item);
        return "";
    }
    if (verb == "clock") {
        if (out->clockSet)
            return "the clock is set twice";
        if (n != 2 && !(n == 4 && words[2] == "step"))
            return "clock takes MS [step MS]";
        // Milliseconds that still fit the microsecond clock.
        const uint64_t maxMs = UINT64_MAX / 2000;
        // Dividing by 2000 rather than 1000 gives the start and the step half the microsecond
        // range each, so the start plus one step still fits after both are multiplied by 1000.
        if (!Number(words[1], maxMs, &out->clockMs))
            return "bad clock time \"" + words[1] + "\"";
        if (n == 4 && !Number(words[3], maxMs, &out->clockStepMs))
            return "bad clock step \"" + words[3] + "\"";
        out->clockSet = true;
        return "";
    }
    if (verb == "cpu") {
        uint64_t mhz = 0;
        if (n != 2 || !Number(words[1], 1000000, &mhz) || mhz == 0)
            return "cpu takes the clock in MHz (1 to 1000000)";
        if (out->cpuSet)
            return "the processor clock is set twice";
        out->cpuSet = true;
        out->cpuMHz = static_cast<uint32_t>(mhz);
        return "";
    }
    if (verb == "disk") {
        if (n != 4)
            return "disk takes LETTER FREE CLUSTER";
        // "c", "C" and "c:" all become 'C', so the duplicate check below catches a drive written
        // in two ways.
        std::string l = Upper(words[1]);
        if (l.size() == 2 && l[1] == ':')
            l.pop_back();
        if (l.size() != 1 || l[0] < 'A' || l[0] > 'Z')
            return "bad drive letter \"" + words[1] + "\"";
        TAutoDisk d;
        d.letter = l[0];
        uint64_t cluster = 0;
        if (!Number(words[2], UINT64_MAX, &d.freeBytes))
            return "bad free space \"" + words[2] + "\"";
        // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 6144 & 6143
        // is 4096. The lower limit also keeps out 0, which the bit test alone would let through.
        if (!Number(words[3], 65536, &cluster) || cluster < 512 || (cluster & (cluster - 1)))
            return "bad cluster size \"" + words[3] + "\" (a power of two, 512 to 65536)";
        d.clusterBytes = static_cast<uint32_t>(cluster);
        for (const TAutoDisk& old : out->disks)
            if (old.letter == d.letter)
                return std::string("drive ") + d.letter + ": is given twice";
        out->disks.push_back(d);
        return "";
    }
    if (verb == "mode") {
        TAutoScriptMode m;
        if (n != 4 && n != 5)
            return "mode takes WIDTH HEIGHT BITS [HZ]";
        // SmallNumber accepts 0, so zero sizes need their own test.
        if (!SmallNumber(words[1], 16384, &m.width) || !m.width || !SmallNumber(words[2], 16384, &m.height) ||
            !m.height)
            return "bad mode size";
        if (!SmallNumber(words[3], 32, &m.bits) || (m.bits != 8 && m.bits != 15 && m.bits != 16 && m.bits != 24 &&
                                                     m.bits != 32))
            return "bad mode bits \"" + words[3] + "\" (8, 15, 16, 24 or 32)";
        // Without a fifth word, refresh stays 0.
        if (n == 5 && !SmallNumber(words[4], 1000, &m.refresh))
            return "bad mode refresh \"" + words[4] + "\"";
        out->modes.push_back(m);
        return "";
    }
    if (verb == "move") {
        if (n2 != 3)
            return "move takes X Y";
        if (!SmallNumber(words[1], 65535, &item.x) || !SmallNumber(words[2], 65535, &item.y))
            return "bad move position";
        item.kind = TAutoScriptLine::Kind::Move;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "click") {
        // Hides the outer n on purpose of the "#N" form: "click #2 10 20" has four words, but
        // counts as three here.
        const size_t n = n2;
        if (n != 3 && n != 4)
            return "click takes X Y [right|middle]";
        if (!SmallNumber(words[1], 65535, &item.x) || !SmallNumber(words[2], 65535, &item.y))
            return "bad click position";
        if (n == 4) {
            if (words[3] == "right")
                item.button = 3;
            else if (words[3] == "middle")
                item.button = 2;
            else if (words[3] != "left")
                return "unknown button \"" + words[3] + "\"";
        }
        item.kind = TAutoScriptLine::Kind::Click;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "key") {
        if (n2 < 2)
            return "key takes a key name";
        // rest may still have blanks at either end, and SDL's lookup needs the bare name. n2 >= 2
        // ensures there is a non-blank character to find.
        const size_t begin = rest.find_first_not_of(" \t");
        const size_t end = rest.find_last_not_of(" \t");
        item.word = rest.substr(begin, end + 1 - begin);
        // The chord is split here only to check it; the item keeps the name, and Deliver splits it
        // again.
        if (KeyChord(item.word).empty())
            return "unknown key \"" + item.word + "\"";
        item.kind = TAutoScriptLine::Kind::Key;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "text") {
        // Blanks count as text: "text" followed by three blanks types two of them, while "text"
        // with a single blank after it leaves nothing and is refused.
        if (rest.empty())
            return "text takes the text to type";
        item.word = rest;
        item.kind = TAutoScriptLine::Kind::Text;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "close") {
        if (n != 1)
            return "close takes nothing";
        item.kind = TAutoScriptLine::Kind::Close;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "wait") {
        if (n != 2 || !SmallNumber(words[1], 1000000, &item.passes) || item.passes == 0)
            return "wait takes a number of idle passes (1 to 1000000)";
        item.kind = TAutoScriptLine::Kind::Wait;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "picture") {
        if (n < 2)
            return "picture takes a file name";
        item.word = rest;
        const std::string number = words[1].substr(1);
        // Only '#' followed by nothing but digits is a window number, so "picture #3.png" names a
        // file. Unlike "text #5", a lone "picture #3" is refused.
        if (words[1][0] == '#' && !number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            if (n < 3 || !SmallNumber(number, 65535, &item.window) || item.window == 0)
                return "picture #N takes a window number (1 or more) and a file name";
            item.word = rest.substr(rest.find(words[1]) + words[1].size() + 1);
        }
        item.kind = TAutoScriptLine::Kind::Picture;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "file") {
        if (rest.empty())
            return "file takes the name to type";
        item.word = rest;
        item.kind = TAutoScriptLine::Kind::File;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "filecancel") {
        if (n != 1)
            return "filecancel takes nothing";
        // A cancel is stored as a File item with the flag set, so both kinds of dialog answer keep
        // their place in the one input list.
        item.cancel = true;
        item.kind = TAutoScriptLine::Kind::File;
        out->inputs.push_back(item);
        return "";
    }
    if (verb == "busy") {
        // Adds nothing to out: the count waits in state for the next input line, and
        // AutoScriptParse refuses a script that ends with it still set.
        if (n != 2 || !SmallNumber(words[1], 1000000000, &state->busy) || state->busy == 0)
            return "busy takes the steps of work (1 or more)";
        return "";
    }
    if (verb == "kill") {
        if (state->killSeen)
            return "the kill point is set twice";
        if (n != 2 || !Number(words[1], UINT64_MAX, &out->killAt) || out->killAt == 0)
            return "kill takes the number of a change (1 or more)";
        state->killSeen = true;
        return "";
    }
    if (verb == "audio") {
        if (n < 2)
            return "audio takes a file name";
        // A parsed audio line always leaves a non-empty path, so the path itself shows that one
        // was seen.
        if (!out->audioPath.empty())
            return "the audio file is named twice";
        out->audioPath = rest;
        return "";
    }
    if (verb == "report") {
        if (state->reportSeen)
            return "the report file is named twice";
        if (n < 2)
            return "report takes a file name";
        state->reportSeen = true;
        out->reportPath = rest;
        return "";
    }
    return "unknown request \"" + verb + "\"";
}

// What is running: the script and how far it got. Only the main thread's
// pump and the exit handler touch it.
struct Running {
    TAutoScript script;
    size_t nextInput = 0;  // script.inputs before it were delivered
    // Set by WriteReport. From then on the hooks deliver nothing and do not move the clock.
    bool done = false;
    // The program has waited once since the last input was delivered.
    bool settled = false;
    // Idle passes a wait line still holds back the next input; -1 while
    // no wait runs.
    int waitLeft = -1;
    // Steps of work since the last input was delivered.
    int busySteps = 0;
};

// Null means the run has no script. It is created once and not freed, because WriteReport still
// reads it at exit.
Running* g_run = nullptr;

// Escapes line ends and other control characters, so a caption or text of several lines cannot
// break the report's one entry a line. Taking the bytes as unsigned keeps those from 0x80 up out
// of the < 0x20 branch; they pass through unchanged.
std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

void WriteReport()
{
    if (!g_run || g_run->done)
        return;
    // Set before anything is written, so a second call does nothing. AutoScriptReport looks only
    // at g_run and still works afterwards.
    g_run->done = true;
    if (const std::string& audio = g_run->script.audioPath; !audio.empty()) {
        std::string bytes;
        // The streams are joined end to end with nothing between them, so the file itself does not
        // show where one stops.
        for (const AutoAudioStream& stream : AutoAudioWritten())
            bytes.append(stream.played.begin(), stream.played.end());
        if (PlatReplaceHostFile(audio, bytes, 0644) != PLATERR_NONE)
            std::fprintf(stderr, "PLAT_SCRIPT: cannot write the audio to %s\n", audio.c_str());
    }
    const std::string text = AutoScriptReport();
    const std::string& path = g_run->script.reportPath;
    if (!path.empty()) {
        // Put in place whole, so a reader never sees half a report.
        if (PlatReplaceHostFile(path, text, 0644) == PLATERR_NONE)
            return;
        std::fprintf(stderr, "PLAT_SCRIPT: cannot write the report to %s\n", path.c_str());
    }
    // Reached without a report path and also when writing that file failed, so the report is not
    // lost in either case.
    std::fputs(text.c_str(), stderr);
}

// False means the line was not taken: the caller leaves nextInput where it is and tries the same
// line again later. Wait and Picture never get a delivery here, as AutoScriptIdle handles them
// itself.
bool Deliver(const TAutoScriptLine& in)
{
    AutoSdlEvent e;
    e.window = in.window;
    switch (in.kind) {
    case TAutoScriptLine::Kind::Click:
        e.x = in.x;
        e.y = in.y;
        e.picture = true;
        e.button = in.button;
        e.kind = AutoSdlKind::MouseMove;
        // The move goes first and doubles as the test for a window: when it is not taken, no
        // button event has been sent and the whole click can be tried again.
        if (!AutoSdlPush(e))
            return false;
        e.kind = AutoSdlKind::MouseDown;
        AutoSdlPush(e);
        e.kind = AutoSdlKind::MouseUp;
        return AutoSdlPush(e);
    case TAutoScriptLine::Kind::Move:
        e.x = in.x;
        e.y = in.y;
        e.picture = true;
        e.kind = AutoSdlKind::MouseMove;
        return AutoSdlPush(e);
    case TAutoScriptLine::Kind::Key: {
        // The keys of a chord go down in order and come up in reverse, so
        // the ones before the last are held while it is pressed.
        const std::vector<std::string> keys = KeyChord(in.word);
        e.kind = AutoSdlKind::KeyDown;
        for (const std::string& k : keys) {
            e.key = k;
            if (!AutoSdlPush(e))
                return false;
        }
        e.kind = AutoSdlKind::KeyUp;
        bool ok = true;
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
            e.key = *k;
            // The push stands before ok so that it runs even after a failure; the other way round,
            // one failed release would leave the remaining keys of the chord down.
            ok = AutoSdlPush(e) && ok;
        }
        return ok;
    }
    case TAutoScriptLine::Kind::Text:
        e.text = in.word;
        e.kind = AutoSdlKind::Text;
        return AutoSdlPush(e);
    case TAutoScriptLine::Kind::Close:
        e.kind = AutoSdlKind::Close;
        return AutoSdlPush(e);
    case TAutoScriptLine::Kind::File:
        // Needs no window to take it, so the script moves on at once, whether or not a dialog is
        // open yet.
        if (in.cancel)
            AutoFileDialogCancel();
        else
            AutoFileDialogAnswer(in.word);
        return true;
    default:
        return false;
    }
}

// Hands the next input over; once it is delivered the script moves past it.
bool DeliverNext(const TAutoScriptLine& next)
{
    // Nothing changes on failure. On success, clearing settled makes the next AutoScriptWait hold
    // back further input, and the step count for a following busy line starts from here.
    if (!Deliver(next))
        return false;
    ++g_run->nextInput;
    g_run->settled = false;
    g_run->busySteps = 0;
    return true;
}

// Hands the next input over at a step of work when it belongs to a busy line
// whose count is reached. Input with no window to take it waits for one.
bool DeliverAtWork()
{
    const std::vector<TAutoScriptLine>& inputs = g_run->script.inputs;
    if (g_run->nextInput == inputs.size())
        return false;
    const TAutoScriptLine& next = inputs[g_run->nextInput];
    // A line without a busy count has busy 0 and is left to AutoScriptIdle. The test is >= so that
    // refused input is tried again: with "busy 3", steps 1 and 2 do nothing, step 3 delivers, and
    // if no window takes it, step 4 tries once more.
    return next.busy && g_run->busySteps >= next.busy && DeliverNext(next);
}

}  // namespace

// Stops at the first bad line, with *out holding what the lines before it gave; use *out only when
// this returns true. An empty text is a valid script.
bool AutoScriptParse(const std::string& text, TAutoScript* out, std::string* error)
{
    *out = TAutoScript{};
    ParseState state;
    size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        // Steps past the '\n', or past the end of the text for a last line without one, which ends
        // the loop. Text ending in '\n' gives no extra empty line.
        at = end + 1;
        ++number;
        // Every CR at the end goes: one kept would be typed by "text" and
        // then vanish from the line as the report writes it back.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // SDL_GetKeyFromName takes a C string and would judge a key name only up to the NUL.
        if (line.find('\0') != std::string::npos) {
            *error = "line " + std::to_string(number) + ": holds a NUL byte";
            return false;
        }
        std::string why = ParseLine(line, number, out, &state);
        if (!why.empty()) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (state.busy) {
        *error = "line " + std::to_string(number) + ": busy must be followed by a click, move, key or text line";
        return false;
    }
    return true;
}

void AutoScriptStart()
{
    const char* value = std::getenv("PLAT_SCRIPT");
    if (!value || !*value || g_run)
        return;
    // The script is this program's alone: a program it starts (setup starts
    // the game) must neither replay its input nor write over its report.
    const std::string nameText = value;
    // value points into the environment, so the name has to be copied before the variable is
    // removed.
    unsetenv("PLAT_SCRIPT");
    const char* name = nameText.c_str();
    std::ifstream f(name, std::ios::binary);
    std::stringstream buf;
    if (f)
        buf << f.rdbuf();
    // Only f is tested: an empty file sets the fail bit of buf, not of f, and counts as a script
    // without requests.
    if (!f || f.bad()) {
        std::fprintf(stderr, "PLAT_SCRIPT: cannot read %s\n", name);
        std::exit(2);
    }
    TAutoScript script;
    std::string error;
    // g_run is still null and WriteReport not yet registered, so this exit writes no report.
    if (!AutoScriptParse(buf.str(), &script, &error)) {
        std::fprintf(stderr, "PLAT_SCRIPT: %s: %s\n", name, error.c_str());
        std::exit(2);
    }
    g_run = new Running;
    g_run->script = script;
    // Box answers are all queued now, while inputs wait in g_run for their turn.
    for (const TAutoScriptLine& b : script.boxes)
        AutoBoxAnswer(b.answer);
    if (script.clockSet)
        AutoClockSet(script.clockMs * 1000);
    // A clock that moves by itself drives the sound too, or sounds would
    // end by the wall clock in a run that goes many times faster.
    if (script.clockStepMs)
        AutoAudioFollowClock(true);
    if (!script.audioPath.empty())
        AutoAudioKeepWritten(true);
    if (script.cpuSet)
        AutoCpuClockSet(script.cpuMHz);
    for (const TAutoDisk& d : script.disks)
        AutoDiskFree(d.letter, d.freeBytes, d.clusterBytes);
    // Switched on for every scripted run, since the report lists the changes with or without a
    // kill line.
    AutoNoteChanges(true);
    if (script.killAt)
        AutoKillAtChange(script.killAt);
    if (!script.modes.empty()) {
        std::vector<AutoDisplayMode> modes;
        for (const TAutoScriptMode& m : script.modes)
            modes.push_back({m.width, m.height, m.bits, m.refresh});
        AutoDisplayModes(modes);
    }
    // Exit handlers run in reverse order of registration, so those registered later have finished
    // before the report is made. A process ended by SIGKILL runs none of them and leaves no
    // report.
    std::atexit(WriteReport);
}

bool AutoScriptIdle()
{
    if (!g_run || g_run->done)
        return false;
    // The clock moves on every idle pass, even while a wait or busy line holds the input back or
    // none is left.
    if (g_run->script.clockStepMs)
        AutoClockAdvance(g_run->script.clockStepMs * 1000);
    const std::vector<TAutoScriptLine>& inputs = g_run->script.inputs;
    // Input with no window to take it waits for one.
    while (g_run->nextInput < inputs.size()) {
        const TAutoScriptLine& in = inputs[g_run->nextInput];
        // Input meant for the program's work waits for that.
        if (in.busy)
            return false;
        if (in.kind == TAutoScriptLine::Kind::Wait) {
            // "wait 2" loads 2; this pass makes it 1 and the next makes it 0, both delivering
            // nothing. The third pass finds 0, resets the count to -1 for a later wait line and
            // goes straight on to the next input.
            if (g_run->waitLeft < 0)
                g_run->waitLeft = in.passes;
            if (g_run->waitLeft > 0) {
                --g_run->waitLeft;
                return false;
            }
            g_run->waitLeft = -1;
        } else if (in.kind == TAutoScriptLine::Kind::Picture) {
            AutoWindowPicture pic;
            // A missing window, one that has shown nothing yet or a failed write all leave the
            // line in place for the next idle pass. Later input waits behind it, and if it never
            // succeeds the report lists it as unused.
            if (!AutoGetWindowPicture(in.window, &pic) || pic.presents == 0 || !PlatWritePng(in.word, pic.width, pic.height, pic.pixels))
                return false;
        } else {
            // Ends the pass, so at most one input line is delivered in each.
            return DeliverNext(in);
        }
        // A finished wait or saved picture does not go through DeliverNext: settled and busySteps
        // keep their values, and the loop looks at the next line in the same pass.
        ++g_run->nextInput;
    }
    return false;
}

bool AutoScriptBusy()
{
    if (!g_run || g_run->done)
        return false;
    // Counted whatever the next line is, so steps taken before a busy line comes up count towards
    // it if no input was delivered in between.
    ++g_run->busySteps;
    return DeliverAtWork();
}

bool AutoScriptWait()
{
    if (!g_run || g_run->done)
        return false;
    // The first wait after input is not yet idle: a program may act on that
    // input only once the wait returns (a dialog that closes when its loop
    // looks at the result), and the next input belongs to what comes then.
    if (!g_run->settled) {
        // settled starts out false, so the first wait of the run hands over nothing either. The
        // clock is stepped here because AutoScriptIdle, which otherwise does it, is not called on
        // this path; each wait steps it once.
        g_run->settled = true;
        if (g_run->script.clockStepMs)
            AutoClockAdvance(g_run->script.clockStepMs * 1000);
    } else if (AutoScriptIdle()) {
        return true;
    }
    // With a stepping clock the wait is over at once even though nothing was delivered, and the
    // caller's next wait moves time on again.
    return g_run->script.clockStepMs != 0;
}

std::string AutoScriptReport()
{
    if (!g_run)
        return "";
    std::string r;
    for (const AutoBoxShown& b : AutoBoxesShown())
        r += "box " + AnswerName(b.answer) + (b.scripted ? "" : " unscripted") + " caption " + Quoted(b.caption) +
             " text " + Quoted(b.text) + "\n";
    for (const AutoFileDialogShown& f : AutoFileDialogsShown())
        r += std::string("filedialog ") + (f.ok ? "ok " + Quoted(f.result) : "cancel") + " title " + Quoted(f.title) +
             "\n";
    if (const uint64_t beeps = AutoBeeps())
        r += "beeps " + std::to_string(beeps) + "\n";
    r += "frames " + std::to_string(AutoFramesPresented()) + "\n";
    // Box answers are taken in order, so the unused ones are the last.
    const std::vector<TAutoScriptLine>& boxes = g_run->script.boxes;
    // The limit keeps boxes.size() - left from wrapping below zero. With three box lines and one
    // answer left, the loop starts at index 2.
    const size_t left = std::min(AutoBoxAnswersLeft(), boxes.size());
    std::vector<const TAutoScriptLine*> unused;
    for (size_t i = boxes.size() - left; i < boxes.size(); ++i)
        unused.push_back(&boxes[i]);
    const std::vector<TAutoScriptLine>& inputs = g_run->script.inputs;
    for (size_t i = g_run->nextInput; i < inputs.size(); ++i)
        unused.push_back(&inputs[i]);
    // Box lines and inputs were gathered from two lists; sorting by line number puts them back in
    // the order of the script.
    std::sort(unused.begin(), unused.end(),
              [](const TAutoScriptLine* a, const TAutoScriptLine* b) { return a->line < b->line; });
    for (const TAutoScriptLine* u : unused)
        r += "unused " + std::to_string(u->line) + " " + u->source + "\n";
    uint64_t n = 0;
    // Changes are numbered from 1, the lowest number a kill line accepts.
    for (const AutoChange& c : AutoChangesNoted())
        r += "change " + std::to_string(++n) + " " + c.what + " " + c.path + "\n";
    for (const AutoDisplaySwitch& d : AutoDisplaySwitches())
        r += std::string(d.quiet ? "display restored " : "display ") + std::to_string(d.mode.width) + " " +
             std::to_string(d.mode.height) + " " + std::to_string(d.mode.bitsPerPixel) + " " +
             std::to_string(d.mode.refresh) + "\n";
    return r;
}
