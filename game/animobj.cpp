/*
 * Plays an animation as a hot spot: clock time becomes a position, the stream decodes the frame
 * for it, and the changed rectangle goes to the owner view. SetImage gets the stream from the
 * resource cache, Play starts and stops the run, and Update advances it and handles its end. Enter
 * is the common gate that shows the object and asks for its first image. The bitmap belongs to the
 * stream, so whatever drops the stream or its frame also clears the bitmap. Script handlers run
 * inside these methods and may call back into them, so m_bStopped changes before the start and
 * stop events are sent.
 */
#include "game/animobj.h"

#include <cstring>
#include <new>

#include "game/animstream.h"
#include "game/gamerl.h"
#include "game/gamesound.h"
#include "game/log.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "game/soundobj.h"
#include "game/world.h"
#include "srclib/core/debug.h"
#include "srclib/core/timestat.h"
#include "srclib/gfx/resload.h"

IMPLEMENT_CLASS(CAnim, CVHotSpot)

i32 g_bScriptSetsImage = 0;
i32 g_bInAnimSetImage = 0;
u32 g_dwAnimInvalSurface = 0;
u32 g_dwAnimInvalCount = 0;
u32 g_dwAnimInvalMax = 0;

namespace {

constexpr u16 kSlotAnimUpdate = 11;
constexpr u32 kPixelColor = 1000000;
// Play off runs "OnStop", which may start the animation again; a handler
// that always does so must not hold the game in a loop.
constexpr u32 kMaxStopTries = 16;

CAnim* AsAnim(CVVisualObject* p) { return KindCast<CAnim>(static_cast<CObject*>(p)); }

// An object that is not an animation answers false to both questions and is left alone by the
// third entry.
const TAnimHooks kAnimHooks = {
    [](CVVisualObject* p) { return AsAnim(p) != nullptr; },
    [](CVVisualObject* p) {
        CAnim* a = AsAnim(p);
        return a && a->IsStopped();
    },
    [](CVVisualObject* p) {
        if (CAnim* a = AsAnim(p))
            a->Hide();
    },
};

// The name fits its field, or the log says why it was refused.
bool NameFits(const char* pszName, const char* pszWhat)
{
    // Strictly less leaves room for the terminator: 255 characters fit, 256 do not. The strcpy
    // calls into the fixed fields rely on this.
    if (std::strlen(pszName) < ANIM_NAME_SIZE)
        return true;
    LogPrintf(LOG_SCRIPTS, "%s name too long (%u characters): %.60s...\n", pszWhat,
              static_cast<unsigned>(std::strlen(pszName)), pszName);
    return false;
}

}  // namespace

CAnim::CAnim(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate) : CVHotSpot(pWorld, pNode, pTemplate)
{
    g_AnimHooks = kAnimHooks;
    SetHitActive(false);
    m_bSafe = GetLong("Safe") != 0;
    if (const char* snd = GetString("SndObj"); snd && NameFits(snd, "SndObj"))
        std::strcpy(m_szSndObj, snd);
}

CVObject* CAnim::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    CAnim* p = new (std::nothrow) CAnim(pWorld, pNode, pTemplate);
    if (pErr)
        *pErr = p ? ERR_NOERR : ALLOCFAIL;
    return p;
}

CAnim::~CAnim()
{
    // A sound keeps its waiting animation by address: every one that names
    // this animation lets go, whichever name it was found by.
    if (m_pWorld)
        for (CVObject* o = m_pWorld->GetFirstObject(); o; o = o->GetNext())
            if (CVSound* s = KindCast<CVSound>(static_cast<CObject*>(o)))
                s->UnlinkAnim(this);
    ReleaseStream();
}

bool CAnim::StreamOk() const { return m_pStream && m_pStream->m_err == ERR_NOERR; }

void CAnim::CallEvent(const char* pszName) { CallHandler(this, pszName, "void", nullptr, 0); }

CVSound* CAnim::LinkedSound() const
{
    if (!m_szSndObj[0] || !m_pWorld)
        return nullptr;
    // The first object of that name decides: when it is not a sound the answer is null, and a
    // later namesake is not looked for.
    for (CVObject* o = m_pWorld->GetFirstObject(); o; o = o->GetNext())
        if (std::strcmp(o->GetName(), m_szSndObj) == 0)
            return KindCast<CVSound>(static_cast<CObject*>(o));
    return nullptr;
}

void CAnim::StartAfterSound()
{
    if (CVSound* sound = LinkedSound()) {
        // Until the sound reports, the time set here stands: at clock 20000 without AutoDelay the
        // start is 25000. A report replaces it through SetStartTime.
        sound->LinkAnim(this);
        ERR err = ERR_NOERR;
        const i32 delay = GetLong("AutoDelay", &err);
        m_dwStartTime = g_dwAnimClock + (err == ERR_NOERR ? static_cast<u32>(delay) : ANIM_DEFAULT_AUTODELAY);
    } else {
        m_dwStartTime = g_dwAnimClock;
    }
}

void CAnim::Unregister()
{
    if (CVSound* sound = LinkedSound())
        sound->UnlinkAnim(this);
}

void CAnim::ReleaseStream()
{
    // The picture is the stream's frame: it must not outlive the stream.
    SetBitmap(nullptr);
    if (m_pStream && g_pRLCache) {
        void* p = m_pStream;
        g_pRLCache->Unload(RT_ANIMATION, &p);
    }
    m_pStream = nullptr;
}

// 1,012,034 names the pixel x = 12, y = 34: 1012034 / 1000 is 1012, whose last three digits give
// 12, and the remainder is 34. Neither coordinate can pass 999. NO_TRANSPARENT and values below
// 1,000,000 come back unchanged.
u32 CAnim::ResolveTransparent(u32 dwColor) const
{
    if (dwColor == NO_TRANSPARENT || dwColor < kPixelColor)
        return dwColor;
    CBitmap* frame = m_pStream ? m_pStream->m_pFrame : nullptr;
    if (!frame)
        return dwColor;  // resolved when a frame is shown
    const i32 x = static_cast<i32>((dwColor / 1000) % 1000), y = static_cast<i32>(dwColor % 1000);
    if (x >= frame->GetWidth() || y >= frame->GetHeight())
        return NO_TRANSPARENT;
    return frame->GetPixel(static_cast<i16>(x), static_cast<i16>(y));
}

ERR CAnim::SetImage(const char* pszName)
{
    if (!pszName)
        pszName = "";
    if (!NameFits(pszName, "Animation"))
        return BADPARAMS;
    std::strcpy(m_szImageName, pszName);

    // OnStop may start the animation again, so the stop is repeated until it holds or the tries
    // run out. The state is read before the handlers run and put back after them.
    if (g_bScriptSetsImage) {
        const i32 state = GetState();
        if (!m_bStopped)
            CallEvent("Interrupt");
        for (u32 i = 0; i < kMaxStopTries && !m_bStopped; ++i)
            Play(false);
        SetState(state);
        Hide();
    }
    // The old stream goes before Enter, so a Show made there finds none and only sets flags; the
    // new picture is decoded below.
    ReleaseStream();
    g_bInAnimSetImage = 1;
    Enter();
    g_bInAnimSetImage = 0;
    m_bImageRequested = 1;

    auto* view = KindCast<CVPlaneViewWindow>(static_cast<CObject*>(m_pOwnerView));
    if (!m_szImageName[0] || !view)
        return ERR_NOERR;

    ERR err = ERR_NOERR;
    const i32 cache = GetLong("CacheSize", &err);
    // A stream copies this value in its constructor, so it has to be set before Load can build
    // one.
    g_dwAnimCacheSize = err == ERR_NOERR ? static_cast<u32>(cache) : ANIM_DEFAULT_CACHE;
    void* p = nullptr;
    if (!g_pRLCache || g_pRLCache->Load(RT_ANIMATION, m_szImageName, &p, -1) != ERR_NOERR || !p) {
        // A missing file is no error to the caller: m_pStream stays null, and the next start finds
        // that out.
        LogPrintf(LOG_SCRIPTS, "Anim file not found: %s\n", m_szImageName);
        return ERR_NOERR;
    }
    m_pStream = static_cast<CAnimStream*>(p);

    m_dwPosition = 0;
    if (!m_bHidden)
        m_pStream->NextFrame(0);
    SetBitmap(m_pStream->m_pFrame);
    const TRect& rc = GetObjRect();
    // Edges are inclusive, hence the - 1: at left 10 a width of 64 gives right 73.
    const TRect place{rc.left, rc.top, static_cast<i16>(rc.left + m_pStream->m_wWidth - 1),
                      static_cast<i16>(rc.top + m_pStream->m_wHeight - 1)};
    view->MoveObject(this, &place);
    view->InvalidateObject(this);

    StartAfterSound();
    m_dwPosition = 0;
    m_pStream->m_bLooping = GetLong("Looping") != 0;

    const i32 tcolor = GetLong("TColor", &err);
    // Without TColor the view's colour is taken. While hidden there may be no frame to look a
    // pixel up in; the number is then stored as it is, and Show resolves it.
    SetTransparent(err != ERR_NOERR ? view->GetTransparent() : ResolveTransparent(static_cast<u32>(tcolor)));
    return ERR_NOERR;
}

void CAnim::Play(bool bOn)
{
    if (bOn == !m_bStopped)
        return;
    // Changed before the handlers run, so a handler that calls Play sees the new state and a
    // repeated call of the same kind returns at once.
    m_bStopped = !bOn;
    if (!bOn) {
        Unregister();
        CallEvent("OnPreStop");
        CallEvent("OnStop");
    } else {
        StartAfterSound();
        m_dwPosition = 0;
        // m_bStopped is already clear, so this shows even an object that is not visible; the
        // position is already zero, so Show decodes from the start.
        Enter();
        m_bEnded = 0;
        CallEvent("OnPreStart");
        CallEvent("OnStart");
        // Tested only after the start events, whose handlers may have changed the image. A failed
        // start sends the stop events too, so a script sees the start closed.
        if (!StreamOk()) {
            Unregister();
            m_bStopped = 1;
            m_bEnded = 1;
            if (m_szImageName[0])
                PlaySoundFixed("beep.wav", ANIM_BEEP_CHANNEL);
            CallEvent("OnPreStop");
            CallEvent("OnStop");
        }
    }
    if (m_bStopped && !IsVisible())
        Hide();
}

void CAnim::Update()
{
    if (g_bEditMode) {
        // Time spent in edit mode is not played: at clock 10000 and position 2000 the start
        // becomes 13000, and the elapsed time is 2000 again at clock 15000.
        m_dwStartTime = g_dwAnimClock - m_dwPosition + ANIM_EDIT_RESUME_MS;
        return;
    }
    // Compared by their difference, so the clock's wrap does not stop it.
    if (m_bEnded || m_bStopped || static_cast<i32>(g_dwAnimClock - m_dwStartTime) < 0)
        return;
    TimeStatStart(kSlotAnimUpdate);
    // Unsigned subtraction holds across the wrap: clock 0x10 less start 0xFFFFFFF0 is 0x20, or 32
    // ms.
    const u32 elapsed = g_dwAnimClock - m_dwStartTime;
    // Since the start, not wrapped by looping: once per start.
    if (m_dwPosition < m_dwInterruptTime && m_dwInterruptTime <= elapsed) {
        // The handler may write the next time into this copy. One later than elapsed can still
        // fire; one at or before it is passed over, since m_dwPosition moves up to elapsed next. A
        // time of 0 never fires.
        i32 t = static_cast<i32>(m_dwInterruptTime);
        CallHandler(this, "OnInterrupt", "void, int* itime", {ScriptCallArg::IntPtr(&t)});
        m_dwInterruptTime = static_cast<u32>(t);
    }
    m_dwPosition = elapsed;
    Enter();
    if (StreamOk()) {
        // False means the end or a read error; both finish the run below.
        m_bEnded = !m_pStream->NextFrame(m_dwPosition);
        if (!m_bHidden)
            SetBitmap(m_pStream->m_pFrame);
        if (m_pStream->m_bChanged)
            InvalidateFrame();
    }
    TimeStatStop(kSlotAnimUpdate);
    if (m_bEnded) {
        Unregister();
        // Set before the events so that Play(true) inside OnStop counts as a new start.
        m_bStopped = 1;
        CallEvent("OnPreStop");
        CallEvent("OnStop");
        if (!IsVisible())
            Hide();
    }
}

ERR CAnim::Enter()
{
    if (!m_bStopped || IsVisible())
        Show();
    // SetImage itself calls Enter with g_bInAnimSetImage set; a first entry from there marks the
    // image as asked for without loading ImageName over the one being set.
    if (!m_bImageRequested) {
        m_bImageRequested = 1;
        if (!g_bInAnimSetImage)
            SetImage(GetString("ImageName"));
    }
    return ERR_NOERR;
}

void CAnim::SetActive(i32 bActive)
{
    CVHotSpot::SetActive(bActive);
    if (!m_bImageRequested)
        SetHitActive(false);
}

void CAnim::Hide()
{
    if (m_bHidden)
        return;
    m_bHidden = 1;
    SetHitActive(false);
    // Close drops the frame but keeps the file open, so Show can decode again.
    if (m_pStream)
        m_pStream->Close();
    SetBitmap(nullptr);
    m_dwPosition = 0;
}

void CAnim::Show()
{
    if (!m_bHidden)
        return;
    m_bHidden = 0;
    SetHitActive(m_bActive != 0);
    if (StreamOk()) {
        m_pStream->NextFrame(m_dwPosition);
        SetBitmap(m_pStream->m_pFrame);
        SetTransparent(ResolveTransparent(GetTransparent()));
    }
}

void CAnim::SetFrame(i32 t)
{
    // Cleared only for the length of Enter, which then shows even a stopped, invisible object.
    // Putting the old value back keeps this from starting the animation.
    const u32 stopped = m_bStopped;
    m_bStopped = 0;
    Enter();
    m_bStopped = stopped;
    if (!StreamOk() || !m_pStream->m_dwLength)
        return;
    const u32 length = m_pStream->m_dwLength;
    // With a length of 1000, t = -100 gives 900. A positive t is passed on as it is, and the
    // stream loops or clamps it.
    const u32 at = t < 0 ? ((length + static_cast<u32>(t)) & 0x7FFFFFFF) % length : static_cast<u32>(t);
    m_pStream->NextFrame(at);
    if (!m_bHidden)
        SetBitmap(m_pStream->m_pFrame);
    if (m_pStream->m_bChanged)
        InvalidateFrame();
    m_dwPosition = at;
}

void CAnim::SetScale(u32 dwNum, u32 dwDen)
{
    if (m_pStream) {
        m_pStream->m_dwScaleNum = dwNum;
        m_pStream->m_dwScaleDen = dwDen;
    }
}

void CAnim::SetLooping(bool bLoop)
{
    if (StreamOk())
        m_pStream->m_bLooping = bLoop;
}

void CAnim::InvalidateFrame()
{
    if (!m_pStream)
        return;
    const TRect& d = m_pStream->m_rcDirty;
    // An empty rectangle, such as 0, 0, -1, -1, is neither reported nor counted.
    if (d.right >= d.left && d.bottom >= d.top) {
        const TRect& rc = GetObjRect();
        TRect moved{static_cast<i16>(d.left + rc.left), static_cast<i16>(d.top + rc.top),
                    static_cast<i16>(d.right + rc.left), static_cast<i16>(d.bottom + rc.top)};
        if (m_pOwnerView)
            m_pOwnerView->InvalidateRect(&moved);
        const u32 area = static_cast<u32>(d.right - d.left + 1) * static_cast<u32>(d.bottom - d.top + 1);
        g_dwAnimInvalSurface += area;
        ++g_dwAnimInvalCount;
        if (area > g_dwAnimInvalMax)
            g_dwAnimInvalMax = area;
    }
    // Cleared in either case, so that the same change is not reported twice.
    m_pStream->m_bChanged = 0;
}

void TraceAnimStats()
{
    // Each block's count is also the divisor of its average, so the test keeps out a division by
    // zero.
    if (g_dwAnimTotalFrames) {
        TracePrintf("\n\n********** Anim reads ************\n");
        TracePrintf("Total frames: %lu\n", static_cast<unsigned long>(g_dwAnimTotalFrames));
        TracePrintf("Total bytes: %lu\n", static_cast<unsigned long>(g_dwAnimTotalBytes));
        TracePrintf("Avg frame size: %lu\n", static_cast<unsigned long>(g_dwAnimTotalBytes / g_dwAnimTotalFrames));
        TracePrintf("Max frame size: %lu\n", static_cast<unsigned long>(g_dwAnimMaxFrameSize));
        TracePrintf("Frames skipped: %lu\n", static_cast<unsigned long>(g_dwAnimSkippedFrames));
        TracePrintf("**********************************\n");
    }
    if (g_dwAnimInvalCount) {
        TracePrintf("\n\n********** Anim invals ***********\n");
        TracePrintf("Total surface: %lu\n", static_cast<unsigned long>(g_dwAnimInvalSurface));
        TracePrintf("Count: %lu\n", static_cast<unsigned long>(g_dwAnimInvalCount));
        TracePrintf("Avg surface: %lu\n", static_cast<unsigned long>(g_dwAnimInvalSurface / g_dwAnimInvalCount));
        TracePrintf("Max surface: %lu\n", static_cast<unsigned long>(g_dwAnimInvalMax));
        TracePrintf("**********************************\n");
    }
}
