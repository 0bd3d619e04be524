#include "game/intro.h"

#include <cstdio>

#include "game/animstream.h"
#include "game/gamesound.h"
#include "game/mainloop.h"
#include "game/runstate.h"
#include "game/signin.h"
#include "platform/window.h"
#include "platform/winmsg.h"
#include "sound/mixer.h"
#include "srclib/core/timestat.h"
#include "srclib/gfx/graphics.h"
#include "srclib/win/oswnd.h"

namespace {

constexpr TRect kIntroRect{0, 0, 639, 489};
constexpr u16 kSlotCredits = 14;
constexpr u16 kSlotAnimSetup = 15;
constexpr u32 kIntroCache = 32768;
constexpr u32 kBackground = 255;
constexpr char kShutUp[] = "shutup.wav";

const TIntroRow kIntroList[] = {
    {"brambleton", 0, nullptr},
    {"introLast", 26022, "/Anim/introLast.ani.key"},
    {nullptr, 0, nullptr},
};
constexpr i16 kIntroRows = static_cast<i16>(sizeof kIntroList / sizeof kIntroList[0]);

// The intro or credits window while one exists.
CIntroWindow* s_pWindow = nullptr;

bool CreditsMode() { return g_bQuitGame != 0; }

// Row nIndex of what the window plays: the intro list, or the credits as a
// list of one animation without skip point or index.
TIntroRow PlayedRow(i16 nIndex)
{
    const bool slow = g_bSlowMode != 0;
    if (!CreditsMode())
        return IntroRow(nIndex, slow);
    return nIndex == 0 ? TIntroRow{CreditsName(slow), 0, nullptr} : IntroRow(-1, slow);
}

}  // namespace

TIntroRow IntroRow(i16 nIndex, bool bSlow)
{
    if (nIndex < 0 || nIndex >= kIntroRows)
        return kIntroList[kIntroRows - 1];
    TIntroRow row = kIntroList[nIndex];
    if (bSlow && nIndex == 1) {
        row.pszName = "intro_s";
        row.dwSkipTo = 0;
    }
    return row;
}

const char* CreditsName(bool bSlow) { return bSlow ? "credits" : "_credits"; }

CIntroWindow::CIntroWindow() : CWindow(g_pRootView, &kIntroRect, WS_VISIBLE)
{
    s_pWindow = this;
    PostMessage(this, MSG_INTROTICK, 0, 0, 0);
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(this);
    if (g_pMainWindow)
        g_pMainWindow->HideCursor(0);
}

CIntroWindow::~CIntroWindow()
{
    if (s_pWindow == this)
        s_pWindow = nullptr;
    if (!g_bGameMode && g_pMainWindow)
        g_pMainWindow->ShowCursor(0);
    PlaySoundFixed(kShutUp, 0);
    delete m_pStream;
    m_pStream = nullptr;
}

void CIntroWindow::OpenAnimation()
{
    const bool credits = CreditsMode();
    const TIntroRow row = PlayedRow(m_nIndex);
    char path[64];
    std::snprintf(path, sizeof path, "/anim/%s.ani", row.pszName);

    TimeStatStart(kSlotAnimSetup);
    g_dwAnimCacheSize = kIntroCache;
    m_pStream = new CAnimStream;
    if (m_pStream->Open(path) != ERR_NOERR) {
        delete m_pStream;
        m_pStream = nullptr;
    }
    TimeStatStop(kSlotAnimSetup);

    if (m_pStream) {
        if (row.pszIndex)
            m_pStream->OpenIndexFile(row.pszIndex);
        // From the main file: the index is read in turn from its first
        // record by the first jump, which catches up with the keys passed.
        m_pStream->NextFrame(0);
        m_ptPos.x = static_cast<i16>(320 - m_pStream->m_wWidth / 2);
        m_ptPos.y = static_cast<i16>(240 - m_pStream->m_wHeight / 2);
        std::snprintf(path, sizeof path, "/anim/%s.wav", credits ? "credits" : row.pszName);
        PlaySoundFixed(path, 0);
        CBitmap* frame = m_pStream->m_pFrame;
        if (frame && frame->GetPalette() && g_pMainWindow)
            g_pMainWindow->SetPalette(frame->GetPalette(), 0, 0, -1);
    }
    m_dwStart = GameClock();
    Invalidate(nullptr, false);
}

void CIntroWindow::MoveVoice()
{
    if (!g_pMixer || !g_pMixer->m_bInit || !g_pMixer->m_nChannels)
        return;
    CSound* voice = g_pMixer->m_pChannels[0].pSource;
    if (!voice)
        return;
    // Minutes of voice at the mixer's rate pass 32 bits before the division.
    const u64 frame = u64{SoundRate(g_pMixer->m_dwFormat)} * m_pStream->m_dwCurrent / 1000;
    g_pMixer->SetChannelSource(0, voice, static_cast<u32>(frame));
    g_pMixer->PlayChannel(0);
}

void CIntroWindow::NextStep()
{
    ++m_dwSteps;
    const bool credits = CreditsMode();
    if (!m_pStream) {
        ++m_nIndex;
        if (PlayedRow(m_nIndex).pszName) {
            OpenAnimation();
            return;
        }
        // Nothing left. The sign-in starts after this window's voice was
        // silenced, so that its welcome is not cut off.
        if (CWindow* parent = GetParent())
            parent->Invalidate(&Rect(), false);
        delete this;
        if (credits)
            g_bQuitGame = 0;
        else
            new CSignInDialog;
        return;
    }

    const u32 skipTo = PlayedRow(m_nIndex).dwSkipTo;
    if (GameClock() - m_dwStart < skipTo && skipTo < m_pStream->m_dwLength) {
        const u32 before = m_pStream->m_dwCurrent;
        const bool moved = m_pStream->m_pIndexFile ? m_pStream->SeekFrame(skipTo) : m_pStream->NextFrame(skipTo);
        // A damaged file that cannot reach its skip point ends instead of
        // being asked to jump again on every tick.
        if (moved) {
            m_dwStart -= m_pStream->m_dwCurrent - before;
            MoveVoice();
            Invalidate(nullptr, false);
            return;
        }
    }
    Invalidate(nullptr, false);
    delete m_pStream;
    m_pStream = nullptr;
}

uintptr_t CIntroWindow::HandleMessage(TMessage* msg)
{
    if (msg->dwCode != MSG_INTROTICK)
        return CWindow::HandleMessage(msg);
    PostMessage(this, MSG_INTROTICK, 0, 0, INTRO_TICK_MS);
    // Nothing playing, or the animation at its end: on to what comes next
    // (which may delete this window).
    if (!m_pStream || !m_pStream->NextFrame(GameClock() - m_dwStart)) {
        NextStep();
        return 0;
    }
    if (m_pStream->m_bChanged) {
        TRect r = m_pStream->m_rcDirty;
        if (!IsRectEmpty(r)) {
            OffsetRect(&r, static_cast<i16>(Rect().left + m_ptPos.x), static_cast<i16>(Rect().top + m_ptPos.y));
            Invalidate(&r, true);
        }
    }
    return 0;
}

void CIntroWindow::Draw(CDC* dc, const TRect* clip)
{
    CBitmap* frame = m_pStream ? m_pStream->m_pFrame : nullptr;
    if (!frame) {
        dc->FillRect(clip, kBackground);
        return;
    }
    const i16 x = static_cast<i16>(Rect().left + m_ptPos.x), y = static_cast<i16>(Rect().top + m_ptPos.y);
    TRect area;
    SetRectWH(&area, x, y, frame->GetWidth(), frame->GetHeight());
    // The window covers what lies beneath it, so around a frame smaller
    // than the screen it paints the background rather than leave old pixels.
    if (!RectContains(*clip, area))
        dc->FillRect(clip, kBackground);
    dc->DrawBitmap(frame, x, y, frame->GetWidth(), frame->GetHeight(), 0, 0, NO_TRANSPARENT, TColorMap::None());
}

void CIntroWindow::OnKey(u32 code, u16 key, u16)
{
    if (code == EV_KEYDOWN && (key == VK_RETURN || key == VK_SPACE || key == VK_ESCAPE || key == 0))
        NextStep();
}

void CIntroWindow::OnMouse(u32 code, const TPoint&)
{
    // A click steps on at its release. The desktop keeps the presses after
    // it in a quick burst from the step it brought (ContentAt); a press that
    // still comes as a double click steps on like any other.
    if (code == EV_LBUTTONDOWN || code == EV_LBUTTONDBLCLK) {
        m_bLButtonDown = 1;
    } else if (code == EV_LBUTTONUP && m_bLButtonDown) {
        m_bLButtonDown = 0;
        NextStep();
    }
}

u64 CIntroWindow::ContentAt(const TPoint&) { return m_dwSteps; }

void EndStartScreens()
{
    if (s_pWindow && !CreditsMode()) {
        if (CWindow* parent = s_pWindow->GetParent())
            parent->Invalidate(&s_pWindow->Rect(), false);
        delete s_pWindow;
    }
    delete g_pSignInDialog;
}

void RunCredits()
{
    if (!g_bQuitGame || !g_pRootView || !g_pTerminal)
        return;
    // The credits are what the click on the way out brought: they come
    // under that click's cause, so that the desktop keeps the rest of a
    // quick burst from skipping them.
    if (g_pDesktopQueue)
        g_pDesktopQueue->RunUnder(g_dwQuitCause, [] { new CIntroWindow; });
    else
        new CIntroWindow;
    TimeStatStart(kSlotCredits);
    g_pTerminal->Pump();
    TimeStatStop(kSlotCredits);
    while (g_bQuitGame && g_pTerminal->Pump()) {
        if (g_pMixer)
            g_pMixer->Process();
        // As the main loop: the tick and the sound's refill are what come
        // next, so the pass waits for them instead of spinning.
        if (const u32 wait = MainLoopIdleWait(g_pTerminal->GetTime()))
            PlatWaitMessage(wait);
    }
}
