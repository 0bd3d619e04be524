// Automation: lets a test stand in for the user and for the machine, and read
// back what the program showed. Only tests use it. Until something here is
// called every service behaves as on a user's machine.
//
// Each service keeps its requests in the order they were made and answers them
// first in, first out; everything the program shows is recorded in order. A
// whole-program run makes the same requests from a script file named by
// PLAT_SCRIPT, one request per line, read at program start (autoscript.h);
// the requests below are what such a line turns into, so the services need
// not know where a request came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Back to the real services: virtual clock off, queued answers dropped,
// records cleared, the real processor answers again.
void AutoReset();

// ---- Clock
// A virtual clock replaces the real one for the millisecond clock and the
// microsecond counter alike; it moves only when told to (or by the program's
// own PlatClockPause, a millisecond each). Times count from program start,
// in microseconds.
void AutoClockSet(uint64_t microseconds);
void AutoClockAdvance(uint64_t microseconds);
// Makes the platform report that the machine has no high-resolution counter
// (PlatCounterFrequency answers 0), as on old hardware.
void AutoClockNoCounter(bool none);

// ---- Message boxes
// Queues the answer (a button id, ID*) for the next box. A box with no
// queued answer takes the real path: shown where a display exists, else
// written to stderr and answered with its default button.
void AutoBoxAnswer(int answer);
// How many queued answers are still unused.
size_t AutoBoxAnswersLeft();

struct AutoBoxShown {
    std::string caption;   // as the program passed them (its own code page)
    std::string text;
    uint32_t style = 0;    // MB_* bits as given
    bool owned = false;    // an owner window was given
    int answer = 0;        // what the program got back
    bool scripted = false; // the answer came from the queue
};
// Every box the program asked for since start (or the last reset), oldest
// first.
std::vector<AutoBoxShown> AutoBoxesShown();
// Called with every box once it is answered, before the program gets the
// answer, so a test can change the machine between a box and what the
// program does after it (the program a box waits for ends, say). Null
// (and a reset) calls nothing.
void AutoBoxWatch(void (*fn)(const AutoBoxShown& box));

// ---- Processor identification
// A processor that answers the identification leaves given here; leaves not
// listed answer four zeros. With hasCpuid false the processor has no
// identification instruction at all.
struct AutoCpuLeaf {
    uint32_t function;
    uint32_t eax, ebx, ecx, edx;
};
void AutoCpuSet(bool hasCpuid, const std::vector<AutoCpuLeaf>& leaves);
// The processor's clock in MHz that PlatCpuClockMHz answers from now on.
void AutoCpuClockSet(uint32_t mhz);

// ---- Drives
// Drive letter (A to Z) reports freeBytes free, in clusters of clusterBytes,
// to the disk-space query; its total is at least that much.
void AutoDiskFree(char letter, uint64_t freeBytes, uint32_t clusterBytes);

// ---- The printer
// The printer refuses the next count pictures drawn on an open page, as one
// short of memory refuses a large stretch.
void AutoPrinterRefuseDraws(int count);

// ---- Changes to the machine
// Every change the program makes through the platform (files created,
// written, cut, renamed, replaced or deleted, folders made or removed, links
// and registry values written) is counted. With a kill point n, the program
// ends itself by SIGKILL just before its n-th change, as a user or the
// system may kill it at any moment, so a test can stop a run between any two
// of its changes; 0 sets none.
void AutoKillAtChange(uint64_t n);
// Notes each change (what and where, a host path) from now on.
void AutoNoteChanges(bool on);
struct AutoChange {
    std::string what;  // create, write, truncate, delete, move, replace, mkdir, rmdir, link, registry
    std::string path;
};
// The changes noted since start (or the last reset), oldest first, and how
// many were counted in all.
std::vector<AutoChange> AutoChangesNoted();
uint64_t AutoChangeCount();

// ---- The display (SDL windows)
// Input as the host delivers it to SDL. The events join SDL's own queue and
// pass through the same translation as a user's: key codes, characters,
// double clicks and pointer mapping included. Pointer positions are pixels
// of the host window (which differ from the window's own where its picture
// is shown scaled; see AutoWindowPicture's view).
enum class AutoSdlKind {
    MouseMove,
    MouseDown,
    MouseUp,
    Wheel,
    KeyDown,
    KeyUp,
    Text,
    Close,        // the host's close button
    FocusGained,  // the host gives the window the keyboard
    FocusLost,
    Enter,        // the pointer enters or leaves the host window
    Leave,
    Exposed,      // the host lost the window's pixels
    Moved,        // the host (its window manager, the user at the frame it
                  // draws) moved the window's corner to x, y of the screen
    Resized,      // the host (the user at the frame) made the window x by y
};
struct AutoSdlEvent {
    AutoSdlKind kind = AutoSdlKind::MouseMove;
    int window = 0;       // the window's number (PlatWindowNumber); 0: the oldest window there is
    int x = 0, y = 0;     // pointer events: a pixel of the host's window
    bool picture = false; // x, y are a pixel of the window's picture instead (what
                          // the program draws), wherever the host shows it scaled
    bool screen = false;  // x, y are a point of the screen instead: the event
                          // carries it relative to where the host window stands
                          // (which lags behind the program's moves while they
                          // arrive late), and the host says the pointer is there
    int button = 1;       // 1 left, 2 middle, 3 right
    int clicks = 1;       // the host's own click count
    int wheel = 0;        // steps, positive away from the user
    std::string key;      // the host's key name: "Z", "Return", "Left Ctrl", "F10", "Escape"...
    bool repeat = false;  // a key held down, repeated by the host
    std::string text;     // Text: UTF-8
};
// False when there is no display, no such window, or the key name is unknown.
bool AutoSdlPush(const AutoSdlEvent& event);

// A window manager that moves windows late, as a real one does: while on, a
// host window that the program moves stays where it stands until
// AutoHostMovesArrive lets it reach the places asked for; each place reached
// is reported to the program as the host reports a move. Off (and after a
// reset) the host moves a window when asked.
void AutoHostMovesLate(bool on);
// The next count places asked for (all with -1), one window's in the order
// asked, are reached; answers how many were.
int AutoHostMovesArrive(int count = -1);

// The desktop's display modes, the first being its own (current) one; the
// virtual 640 x 480 x 8 mode is offered beside them. Empty: the host's.
struct AutoDisplayMode {
    int width = 0, height = 0, bitsPerPixel = 0, refresh = 0;
};
void AutoDisplayModes(const std::vector<AutoDisplayMode>& modes);
// Every switch of the display, oldest first: the program's own switches
// and the quiet restores of the exit and crash paths (to the desktop's own
// mode, which only happen when the program left another mode in force).
struct AutoDisplaySwitch {
    AutoDisplayMode mode;
    bool quiet = false;
};
std::vector<AutoDisplaySwitch> AutoDisplaySwitches();

// What a window last showed: its whole rectangle (menu strip, scroll bars,
// client area and any open menu over them) at its own size, 0x00RRGGBB, rows
// from the top.
struct AutoWindowPicture {
    int width = 0, height = 0;
    int clientX = 0, clientY = 0, clientWidth = 0, clientHeight = 0;
    std::vector<uint32_t> pixels;
    int presents = 0;     // how often it was handed to the host
    bool shown = false;   // the host window is visible
    // Where the picture lies in the host window, and that window's size.
    int viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    int hostWidth = 0, hostHeight = 0;
    bool fullScreen = false;
};
bool AutoGetWindowPicture(int window, AutoWindowPicture* out);
// Frames handed to the host by all windows since start (or the last reset).
uint64_t AutoFramesPresented();
// What the host window's surface holds now, 0x00RRGGBB row by row; false for
// a window without one.
bool AutoGetHostPixels(int window, std::vector<uint32_t>* pixels, int* width, int* height);
// Whether the window's host surface is an image shared with the X server,
// handed over without waiting for the server, rather than SDL's surface.
bool AutoHostShared(int window);

// The pointer: every move the program made (screen coordinates), oldest
// first; the show count; the shape set last.
struct AutoPoint {
    int x = 0, y = 0;
};
std::vector<AutoPoint> AutoCursorWarps();
int AutoCursorShowCount();
// Whether the pointer shows where it is now: a shape is set, the count lets
// it show, and it is not over a client area that hides it
// (PlatHideCursorOver).
bool AutoCursorShown();
struct AutoCursorShape {
    bool set = false;     // a shape is shown
    bool arrow = false;   // the standard arrow
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint8_t> andMask, xorMask;
};
AutoCursorShape AutoCursorCurrent();

// Whether the platform lets the host's screen saver start.
bool AutoScreenSaverAllowed();

// ---- Audio
// The SDL audio driver ("dummy", "disk", ...) that audio starts with at its
// next use; empty: SDL's own choice. Call it with no stream open.
void AutoAudioDriver(const std::string& name);
// Output streams opened from now on play at the platform clock's pace (a
// virtual clock's, as it is stepped) instead of the device's, so a run on a
// virtual clock hears its sounds end when its clock says; their bytes still
// go to the device (a disk driver still writes them).
void AutoAudioFollowClock(bool follow);
// The output devices the platform lists in place of SDL's; opening one of
// them opens SDL's default device.
void AutoAudioOutputs(const std::vector<std::string>& names);
// Device services that can be made to fail.
enum class AutoAudioOp {
    OutCaps,
    OutOpen,
    OutPrepare,
    OutUnprepare,
    OutWrite,
    OutReset,
    OutClose,
    OutSetVolume,
    OutGetVolume,
    InOpen,
    InPrepare,
    InUnprepare,
    InAdd,
    InStart,
    InReset,
    InClose,
};
// The next count calls of the service fail.
void AutoAudioFail(AutoAudioOp op, int count = 1);
// What each output stream opened since start (or the last reset) was given
// to play, after its volume, oldest stream first; and what the device
// played of it: the same bytes less those a reset of the stream dropped
// before the device had taken them (the bytes still queued count as played).
struct AutoAudioStream {
    uint32_t rate = 0;
    int channels = 0, bits = 0;
    std::vector<uint8_t> bytes;   // written
    bool discarded = false;  // opened on the discarding device
    std::vector<uint8_t> played;  // written, less what a reset dropped unplayed
};
std::vector<AutoAudioStream> AutoAudioWritten();
// Whether the record above is kept for the streams opened from now on. Off
// until asked for, so that a program run without automation does not hold
// every byte it ever played; a reset clears the record and leaves this as it
// is.
void AutoAudioKeepWritten(bool keep);
// Capture: once called, input streams deliver these bytes (in the stream's
// format, appended to what is still waiting) in place of the device's, as
// soon as they have been started.
void AutoCaptureSamples(const std::vector<uint8_t>& bytes);

// ---- File dialogs and the beep (filedlg.h)
// Queues the answer for the next wait of a file dialog: the name typed into
// its name field and confirmed, so the dialog's own rules apply to it (a
// name that must exist, the question before replacing a file, a wildcard
// that only changes what the list shows), or Cancel. A dialog takes one
// answer each time it waits for the user; with none queued it waits for
// real input.
void AutoFileDialogAnswer(const std::string& name);
void AutoFileDialogCancel();
size_t AutoFileDialogAnswersLeft();
struct AutoFileDialogShown {
    std::string title;
    std::string fileName;              // the name it started with
    std::vector<std::string> filters;  // description, pattern, description, ...
    uint32_t flags = 0;                // OFN_* as requested
    bool save = false;
    bool ok = false;                   // a file was chosen
    std::string result;                // the chosen path(s)
};
// Every file dialog that ended since start (or the last reset), oldest first.
std::vector<AutoFileDialogShown> AutoFileDialogsShown();
// Beeps since start (or the last reset).
uint64_t AutoBeeps();

// ---- Used by the platform's own services.
namespace autoimpl {
// Drops the window system's queued input, key states, click memory, pointer
// record and display-mode list.
void DisplayReset();
bool ClockVirtual(uint64_t* microseconds);
bool ClockHidesCounter();
bool BoxTakeAnswer(int* answer);
void BoxRecord(const AutoBoxShown& box);
// True when automation supplies the processor; then *has and the leaf answer.
bool CpuOverride(bool* has);
bool CpuLeaf(uint32_t function, uint32_t out[4]);
bool CpuClock(uint32_t* mhz);
// A change to the machine is about to be made (see AutoKillAtChange): the
// path is a host path, or a Windows path where the service has no other.
void Change(const char* what, std::string_view path);
// The same for a change through an open descriptor, or with name to the
// entry of that name in the folder fd holds (the path is looked up only
// while changes are noted).
void ChangeByFd(const char* what, int fd, const char* name = nullptr);
bool DiskFree(char letter, uint64_t* freeBytes, uint32_t* clusterBytes);
// True when a refusal of a drawn picture is queued; uses it up.
bool PrinterRefusesDraw();
void FramePresented();
// SDL's audio is up (with the dummy driver where no other starts).
bool AudioUp();
// Counts SDL devices opened (1) and closed (-1).
void AudioDevicesOpen(int delta);
// The driver that is up cannot open its default output (a sound system
// without a card): SDL's audio starts again on the dummy driver, unless
// automation chose the driver or a device is open. True when it did.
bool AudioFallBack();
// True when a failure of the service is queued; uses it up.
bool AudioFails(AutoAudioOp op);
// Drops queued failures, device lists and records.
void AudioReset();
void AudioOutReset();
void AudioInReset();
// Drops queued file dialog answers and the records of dialogs and beeps.
void FileDialogReset();
// The host says the pointer is at that screen point from now on.
void HostPointerAt(int x, int y);
}  // namespace autoimpl
