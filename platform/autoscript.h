// The automation script of a whole-program run: a text file named by
// PLAT_SCRIPT, read once at program start. The file comes from outside, so it
// is checked whole before anything of it takes effect: a line that does not
// parse refuses the run (the program never runs half-scripted).
//
// One request a line; blanks separate words; empty lines and lines starting
// with '#' are skipped. Numbers are decimal.
//
//   box ANSWER           the next message box's answer, in order: OK, CANCEL,
//                        ABORT, RETRY, IGNORE, YES, NO or the button's number
//   clock MS [step MS]   the virtual clock starts at MS milliseconds; with a
//                        step it moves on that much each time the program's
//                        message pump finds nothing to do, and sound plays at
//                        its pace (AutoAudioFollowClock)
//   cpu MHZ              the processor's clock
//   disk L FREE CLUSTER  drive L: reports FREE bytes free in clusters of
//                        CLUSTER bytes (a power of two, 512 to 64 K)
//   mode W H BITS [HZ]   one of the desktop's display modes; the first given
//                        is the desktop's current mode
//   click X Y [right|middle]   a click at pixel X, Y of the oldest window as
//                        the program draws it (the host may show it scaled)
//   move X Y             the pointer moved to pixel X, Y of the oldest window
//                        as the program draws it, no button pressed
//   key NAME             a key pressed and released ("Return", "Escape", "Left");
//                        names joined by '+' ("Left Ctrl+O") are a chord: the
//                        keys go down in order and come up in reverse
//   text WORDS           the rest of the line (after one blank) as typed text
//   click #N ..., move #N ..., key #N ..., text #N ...   the same input for window number
//                        N (as "picture #N" numbers them) instead of the oldest
//   close                the host's close button of the oldest window
//   wait N               the next N idle passes deliver nothing
//   picture PATH         what the oldest window last showed, saved as a PNG
//                        host file (the rest of the line); "picture #N PATH"
//                        takes window number N instead
//   file NAME            the next file dialog's answer: the rest of the line
//                        typed as its file name and confirmed
//   filecancel           the next file dialog is cancelled
//   report PATH          the host file the report goes to at exit (stderr
//                        without it); at most once
//   audio PATH           the host file that takes, at exit, the samples
//                        every output stream played, oldest stream first,
//                        raw (what a reset dropped unplayed is not there);
//                        at most once
//   busy N               the input on the next line comes while the program
//                        works: after N steps of work (PlatBusyStep, a copy's
//                        steps) since the input before, not when it waits
//   kill N               the program ends itself by SIGKILL just before its
//                        N-th change to the machine (AutoKillAtChange)
//
// Clicks, moves, keys, text, closes, waits, pictures and file dialog answers are
// input: each is taken, in order, the next time the program waits idle: when its message pump finds nothing to do, or when
// it waits for input a second time after the input before; input after a
// busy line comes at its step of work instead, as a user's click comes while
// the program is busy. At exit the report lists every box shown (caption,
// text, answer), every file dialog (title, answer) and the beeps, the frames
// presented, the lines that were never used, every change the program made to
// the machine ("change N what path"), and every switch of the display mode
// ("display W H BITS HZ", or "display restored W H BITS HZ" where the exit or
// crash path put the desktop's own mode back quietly).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TAutoScriptLine {
    enum class Kind { Box, Click, Move, Key, Text, Close, Wait, Picture, File };
    Kind kind = Kind::Box;
    int line = 0;          // line number in the file, from 1
    std::string source;    // the line as written
    int answer = 0;        // Box
    int x = 0, y = 0;      // Click, Move
    int button = 1;        // Click: 1 left, 2 middle, 3 right
    std::string word;      // Key: the key name; Text: the text; Picture: the file; File: the name
    int window = 0;        // Picture, Click, Move, Key, Text: the window's number, 0 the oldest
    bool cancel = false;   // File: the dialog is cancelled
    int passes = 0;        // Wait
    int busy = 0;          // input: delivered after this many steps of work (0: when idle)
};

struct TAutoDisk {
    char letter = 0;       // upper case
    uint64_t freeBytes = 0;
    uint32_t clusterBytes = 0;
};

struct TAutoScriptMode {
    int width = 0, height = 0, bits = 0, refresh = 0;
};

struct TAutoScript {
    std::vector<TAutoScriptLine> boxes;    // in order
    std::vector<TAutoScriptLine> inputs;   // in order
    bool clockSet = false;
    uint64_t clockMs = 0;
    uint64_t clockStepMs = 0;
    bool cpuSet = false;
    uint32_t cpuMHz = 0;
    std::vector<TAutoDisk> disks;
    std::vector<TAutoScriptMode> modes;
    std::string reportPath;                // empty: stderr
    // Where the samples every output stream was given go at exit, oldest
    // stream first, raw as the stream had them; empty: nowhere.
    std::string audioPath;
    uint64_t killAt = 0;                   // 0: no kill
};

// Parses a whole script. False with *error set ("line N: why") at the first
// line that does not parse.
bool AutoScriptParse(const std::string& text, TAutoScript* out, std::string* error);

// Reads PLAT_SCRIPT when it is set and puts the script into effect; the
// variable leaves the environment, so the programs this one starts run
// unscripted. On a script that cannot be read or parsed, writes the reason to
// stderr and ends the process with code 2.
void AutoScriptStart();

// Called by the message pump each time it finds nothing to do: moves a
// stepping clock on and hands the next scripted input to the window system.
// True when input was delivered, so the pump looks again.
bool AutoScriptIdle();

// Called when the program waits for input (PlatWaitMessage): for a scripted
// run that is waiting idle, as for AutoScriptIdle, except that the first
// wait after input only moves the clock (the program may act on that input
// when the wait returns; the next input is for what it shows then). True
// when the wait is over at once: input was delivered, or the script's clock
// steps, so that waiting in real time would only delay what the program
// waits for. (A program that polls its windows' queues without ever
// waiting meets its scripted input only here.)
bool AutoScriptWait();

// Called by a program each time its loop takes a step of work instead of
// waiting (PlatBusyStep): input of a busy line is delivered when its count
// of steps is reached. True when input was delivered.
bool AutoScriptBusy();

// The report as written at exit (for a running script; empty without one).
std::string AutoScriptReport();
