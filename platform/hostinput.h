// Inside the window system: the host's input, the key state tables and the
// pointer's position.
#pragma once

#include <cstdint>

#include "platform/winmsg.h"

namespace winimpl {

struct Wnd;

// Input waiting to be turned into messages.
struct RawInput {
    enum Kind { Move, Button, Wheel, Key, Char } kind = Move;
    Wnd* window = nullptr;  // the host window it came from (pointer input)
    PlatPoint pt;                  // screen coordinates
    bool offPicture = false;       // pointer input in the bars around a picture
                                   // shown scaled (pt is on the nearest edge)
    int button = 0;                // 1 left, 2 right, 3 middle
    bool down = false;
    uint32_t vk = 0;
    uint32_t scan = 0;
    bool extended = false;
    bool repeat = false;
    uint32_t ch = 0;
    int wheel = 0;
    uint32_t time = 0;
};

// Takes the host's events into raw input. With askHost false only what
// already waits in SDL's queue is taken (pushed there, or read by an
// earlier look), and the display connection is not asked.
void PumpHost(bool askHost = true);
bool InputWaiting();
// While a message box is shown by another thread: takes the host's events,
// shows again what they uncover of the program's windows, and lets go of
// presses, motion and typing meant for them (no window of the program takes
// input while a box is open). The rest (releases, other window events) is
// kept for after the box.
void PumpUnderBox();
// The events kept under the box go back to the host's queue, in order.
void EndPumpUnderBox();
// Turns waiting input into the next message; false when none is left.
bool TakeInput(PlatMsg* msg);
void ForgetWindowInput(const Wnd* w);

// The pointer's last position (screen coordinates) and the window it is over.
PlatPoint PointerPos();
Wnd* PointerOver();
// Puts the pointer at a point, over the front-most visible window there.
void MovePointer(PlatPoint pt);

// The key last pressed while nothing else was.
uint32_t KeyAlone();
// Keys held while the program loses the keyboard are let go.
void ReleaseHeldKeys();

// Automation's reset: no input waiting, no key down.
void InputReset();

// A button event that automation put in the host's queue carries this mark
// and a number in its mouse id; the time it was made (the platform's clock)
// is kept under that number until the event is taken.
inline constexpr uint32_t kInjectedButtonMark = 0x40000000u;
uint32_t NoteInjectedButton(uint32_t time);
bool TakeInjectedButtonTime(uint32_t which, uint32_t* time);

}  // namespace winimpl
