// The animation object (world-object kind "Animation"): a hot spot whose
// picture is the current frame of an RLM animation. It plays on the
// animation clock g_dwAnimClock, which the plane view samples before it
// steps its animations on each of its updates.
//
// An animation may wait for a sound object ("SndObj"): it registers with
// the sound and its frames begin when the mixer reports that the sound has
// started, or "AutoDelay" ms (5000) after the start when no report comes.
// The sound is found by name each time it is needed, and an animation that
// goes clears its registration wherever it is held.
//
// While hidden the animation lets go of its frame bitmap; showing it
// decodes the frame of its position again. Starting an animation whose
// file could not be loaded beeps on channel 7 and stops at once.
#pragma once

#include "game/hotspot.h"

class CAnimStream;
class CVSound;

// Set by the natives that change an object's image around their call of
// SetImage, so that a running animation is interrupted first.
extern i32 g_bScriptSetsImage;
// Set while SetImage enters the object, so that the entry does not ask for
// the image again.
extern i32 g_bInAnimSetImage;
// What the animations invalidated: the sum of the areas (pixels), the
// count and the largest area; reported at shut-down.
extern u32 g_dwAnimInvalSurface;
extern u32 g_dwAnimInvalCount;
extern u32 g_dwAnimInvalMax;

inline constexpr u32 ANIM_NAME_SIZE = 256;
inline constexpr u32 ANIM_DEFAULT_CACHE = 32768;
inline constexpr u32 ANIM_DEFAULT_AUTODELAY = 5000;
// The pause after which an animation held by the edit mode goes on.
inline constexpr u32 ANIM_EDIT_RESUME_MS = 5000;
inline constexpr u16 ANIM_BEEP_CHANNEL = 7;

class CAnim : public CVHotSpot {
    DECLARE_CLASS(CAnim, 0)
public:
    // Stopped, hidden, not hit; "Safe" and "SndObj" read (a name of 256
    // characters or more is refused with a log line).
    CAnim(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate);
    // The loader of the kind: ALLOCFAIL when memory runs out, else 0.
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);
    // Unregisters from the sound wherever held, releases the stream.
    ~CAnim() override;

    // Loads another animation file (empty or null: none); a script's change
    // interrupts a running animation first. The file is loaded only while
    // the owner view is a plane view; it is placed at the object's corner
    // with its size, and its time starts anew (after its sound). BADPARAMS
    // for a name of 256 characters or more (logged); else 0.
    ERR SetImage(const char* pszName) override;
    // Shows the animation when it plays or is visible; the first entry asks
    // for "ImageName". It does not queue updates: the view steps it.
    ERR Enter() override;
    // One step on g_dwAnimClock ("OnInterrupt", the frame, the end).
    void Update() override;
    // The hot spot's; before the image was asked for the object takes no
    // hits.
    void SetActive(i32 bActive) override;

    // Starts ("OnPreStart", "OnStart") or stops ("OnPreStop", "OnStop").
    void Play(bool bOn);
    // Shows the frame of animation time t; a negative t counts back from the
    // end. Nothing on an empty animation.
    void SetFrame(i32 t);
    // The stream's time scale; nothing without a stream.
    void SetScale(u32 dwNum, u32 dwDen);
    void SetLooping(bool bLoop);
    void Hide();
    void Show();
    // The frame's changed rectangle to the owner view, and the statistics.
    void InvalidateFrame();

    // The sound the animation waits for reports its start.
    void SetStartTime(u32 dwTime) { m_dwStartTime = dwTime; }
    void SetInterruptTime(u32 dwTime) { m_dwInterruptTime = dwTime; }
    // The sound object named by "SndObj" among the world's objects, if any.
    CVSound* LinkedSound() const;

    CAnimStream* GetStream() const { return m_pStream; }
    const char* GetImageName() const { return m_szImageName; }
    u32 GetPosition() const { return m_dwPosition; }
    u32 GetStartTime() const { return m_dwStartTime; }
    u32 GetInterruptTime() const { return m_dwInterruptTime; }
    bool IsStopped() const { return m_bStopped != 0; }
    bool IsEnded() const { return m_bEnded != 0; }
    bool IsHidden() const { return m_bHidden != 0; }
    bool IsSafe() const { return m_bSafe != 0; }

private:
    bool StreamOk() const;
    // The start time of a start: after the sound's report (or AutoDelay),
    // else now.
    void StartAfterSound();
    void Unregister();
    void ReleaseStream();
    // The transparent colour: a pixel of the frame named by a TColor of
    // 1,000,000 or more (none when it lies outside), else the value.
    u32 ResolveTransparent(u32 dwColor) const;
    void CallEvent(const char* pszName);

    CAnimStream* m_pStream = nullptr;  // locked in the resource cache
    u32 m_dwPosition = 0;
    u32 m_dwStartTime = 0;
    u32 m_bEnded = 0;
    u32 m_bStopped = 1;
    u32 m_bImageRequested = 0;
    u32 m_bSafe = 0;
    u32 m_bHidden = 1;
    u32 m_dwInterruptTime = 0;
    char m_szImageName[ANIM_NAME_SIZE] = "";
    char m_szSndObj[ANIM_NAME_SIZE] = "";
};

// The animation statistics of the readers and of the objects, to the debug
// trace (each block only when it counted something).
void TraceAnimStats();
