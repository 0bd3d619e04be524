// The sound object (world-object kind "Sound"): a timer whose time is the
// playing position of a sound file. Starting the timer plays the sound on a
// free upper channel of the mixer (9 and up) from the frame of the time;
// stopping it frees the channel. The mixer's notifications (started,
// ended) come back to the object as queue messages.
//
// A start that cannot really play (no sound, no free channel, no running
// mixer, an empty sound) is silent: the object reports the start at once
// and stops at its out point by itself, so its events still run on the
// timer's schedule. An animation may wait for the sound's start.
//
// Volume and pan are kept from the keys and the "CalcVolume" and
// "CalcPan" handlers but are not sent to the mixer: content that leaves
// "Volume" out reads 0, which would mute it.
#pragma once

#include "game/timerobj.h"

class CAnim;
class CFileSound;

class CVSound : public CVTimerObj {
    DECLARE_CLASS(CVSound, 0)
public:
    // After the timer's construction: the sound locked from the resource
    // cache by "FileName" (else "Sound not loaded:" in the log), its buffer
    // ("BufSize", KB) and read step ("ReadStep", bytes) when given, the
    // points clamped to its length, "Volume" and "Pan".
    CVSound(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate);
    // The loader of the kind: ALLOCFAIL when memory runs out, else 0.
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);
    // Stops, then lets go of the sound.
    ~CVSound() override;

    // The mixer's start and end, and the out point; the rest is the timer's.
    uintptr_t OnMessage(const TMessage* msg) override;
    // Edit mode stops the sound and holds the time; play starts it again
    // from the frame of the time.
    void PauseOrResume() override;
    // Start and stop also play and stop the sound.
    void FireEvent(i32 nEvent) override;
    // The timer's update, then "CalcVolume" and "CalcPan".
    void Update() override;

    // The sound of another file (the native SetSnd): the old sound stops
    // and goes, the points are read again from the object's data and fitted
    // to the new sound's length as on construction. On failure "Sound not
    // loaded:" goes to the log and the object keeps its sound; the cache's
    // error.
    ERR ChangeSound(const char* pszFile);

    // Plays from a frame of the sound on the first free channel from 9 up.
    // A silent start reports the start at once; ERR_UNKNOWN without a free
    // channel or without a sound, else the mixer's answer.
    ERR Play(u32 dwFrame);
    // Frees the channel and cancels the object's messages. 0.
    ERR Stop();

    // The sound's frame at a time in ms, and its length in ms; 64-bit
    // arithmetic, so long sounds do not wrap. 0 without a sound.
    u32 FrameOf(u32 dwMs) const;
    u32 LengthMs() const;

    CFileSound* GetSound() const { return m_pSound; }
    // NO_CHANNEL (0xFFFF) when none is held.
    u16 GetChannel() const { return static_cast<u16>(m_wChannel); }
    i16 GetVolume() const { return m_wVolume; }
    i16 GetPan() const { return m_wPan; }
    void SetVolume(i16 wVolume) { m_wVolume = wVolume; }
    void SetPan(i16 wPan) { m_wPan = wPan; }
    u32 IsSilent() const { return m_bSilent; }

    // The animation that waits for this sound to start: the mixer's start
    // report (or a silent start) sets its start time to the animation
    // clock. One at a time; a stop forgets it.
    void LinkAnim(CAnim* pAnim) { m_pLinkedAnim = pAnim; }
    // Forgets the animation when it is the one waiting.
    void UnlinkAnim(CAnim* pAnim)
    {
        if (m_pLinkedAnim == pAnim)
            m_pLinkedAnim = nullptr;
    }
    CAnim* GetLinkedAnim() const { return m_pLinkedAnim; }

private:
    u32 SampleRate() const;
    // The buffer and read step of the keys, and the points and the time
    // fitted to the sound's length.
    void FitToSound();
    // The start notice that a silent start delivers itself.
    void DeliverStart();

    CFileSound* m_pSound = nullptr;  // locked in the resource cache
    i16 m_wChannel = -1;
    i16 m_wVolume = 0;
    i16 m_wPan = 0;
    CAnim* m_pLinkedAnim = nullptr;
    u32 m_bSilent = 0;
};
