// The intro and the credits: full-screen animations with a voice-over,
// played one after another by a window of their own above the game's views.
// At start-up the intro list plays and the sign-in screen follows; after the
// game was quit the credits play once, and the window ends the credits loop
// of the shut-down by clearing g_bQuitGame. A click or Enter, space or
// Escape skips forward: to the row's skip point inside an animation, picture
// and voice together, or to its end. An animation that cannot be opened is
// passed over. In slow mode ([main] Slow) shorter versions play.
//
// Files: /anim/<name>.ani (RLM animations), /anim/<name>.wav (their voices;
// the credits' is always "credits.wav") and introLast's key index
// /Anim/introLast.ani.key, through which its skip point is reached without
// decoding the deltas in between.
#pragma once

#include "srclib/win/desktop.h"

class CAnimStream;

// The window's tick, posted to itself every 10 ms.
inline constexpr u32 MSG_INTROTICK = 0x23496523;
inline constexpr u32 INTRO_TICK_MS = 10;

// One row of the intro list.
struct TIntroRow {
    const char* pszName;   // the animation; null ends the list
    u32 dwSkipTo;          // where a skip request jumps to (ms); 0: none
    const char* pszIndex;  // the key index file, or null
};
// Row nIndex of the intro list (slow mode plays the short intro, which has
// no skip point); past the list, its terminating row.
TIntroRow IntroRow(i16 nIndex, bool bSlow);
// The credits' animation; its voice is "credits" in both modes.
const char* CreditsName(bool bSlow);

class CIntroWindow : public CWindow {
public:
    // A visible child of the root view, 640 x 490 at (0, 0), that takes the
    // keyboard focus and hides the system pointer; its first tick opens the
    // first animation. The mode (intro or credits) is g_bQuitGame's.
    CIntroWindow();
    // Silences the voice and lets go of the animation; in tool mode the
    // system pointer shows again.
    ~CIntroWindow() override;

    // On to the next state: the next animation when none plays, a jump to
    // the skip point or the end of the one playing. When nothing is left the
    // window deletes itself and opens the sign-in screen (intro) or clears
    // g_bQuitGame (credits).
    void NextStep();

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;
    // Each step on changes what lies under the pointer: a quick second
    // click does not skip what the first one brought.
    u64 ContentAt(const TPoint& pt) override;

    CAnimStream* GetStream() const { return m_pStream; }
    // The clock time of the animation's time 0.
    u32 GetStart() const { return m_dwStart; }
    // The row playing: -1 before the first.
    i16 GetIndex() const { return m_nIndex; }
    TPoint GetFramePos() const { return m_ptPos; }

private:
    void OpenAnimation();
    // Attaches channel 0's sound again at the animation's current time.
    void MoveVoice();

    CAnimStream* m_pStream = nullptr;
    u32 m_dwStart = 0;
    TPoint m_ptPos{0, 0};
    i16 m_nIndex = -1;
    u32 m_dwSteps = 0;  // steps on, by a click, a key or the animation's end
    u32 m_bLButtonDown = 0;
};

// Ends the start-up screens still showing, without what they lead to: the
// intro (not the credits), which would open the sign-in when it ends, and
// the sign-in, whose sign-in makes a world of its own. The tool's New game
// calls it, so the author's game is not replaced under their hands, and so
// does closing the project they play.
void EndStartScreens();

// The credits after the game was quit (g_bQuitGame set when the main loop
// ended): a credits window, then the display pumped and the mixer stepped
// until the window clears g_bQuitGame or the display ends. Nothing when the
// game was not quit.
void RunCredits();
