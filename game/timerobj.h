// The timer object (world-object kind "Timer"): a world object without a
// picture that measures milliseconds from an in point to an out point and
// runs script events when it starts, reaches its interrupt time, loops and
// stops.
//
// A timer does not tick. It posts one queue message for the next moment at
// which something happens and reacts when that message is due; every
// message carries the timer's generation, so a message posted before the
// timer was switched off (or stopped by itself) is recognised as stale
// when it arrives. While the timer runs its true position is m_dwTime plus
// the clock's time since m_dwSyncTick. Timers run only in play: the tool's
// edit mode holds their clock (PauseOrResume).
//
// The sound object is a timer whose time is the playing position of a
// sound; it replaces the message handling, the events and the pause.
#pragma once

#include "game/vobject.h"

// Codes of the timer's own messages (kind 3, class 3, first parameter the
// generation).
inline constexpr u32 TIMER_MSG_INTERRUPT = 0x160007B6;
inline constexpr u32 TIMER_MSG_OUTPOINT = 0x160007B7;
inline constexpr u32 TIMER_MSG_SYNC = 0x160007B8;
inline constexpr u16 TIMER_MSG_CLASS = 3;

// The events of FireEvent.
inline constexpr i32 TIMER_EVENT_INTERRUPT = 0;
inline constexpr i32 TIMER_EVENT_LOOP = 1;
inline constexpr i32 TIMER_EVENT_STOP = 2;
inline constexpr i32 TIMER_EVENT_START = 3;
inline constexpr i32 TIMER_EVENT_LEAVE = 4;

class CVTimerObj : public CVObject, public IMsgTarget {
    DECLARE_CLASS(CVTimerObj, 0)
public:
    // Reads "Time", "InPoint", "OutPoint", "InterruptTime", "Loop" and
    // "Safe"; an in point not below the out point becomes 0, an interrupt
    // time not strictly between the points becomes 0. Nothing is scheduled.
    CVTimerObj(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate);
    // The loader of the kind: ALLOCFAIL when memory runs out, else 0.
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);
    // The queued messages go first.
    ~CVTimerObj() override;

    // The queue delivers the timer's messages here; 0.
    uintptr_t OnMessage(const TMessage* msg) override;
    // Run after the tool's edit/play switch has changed g_bEditMode: edit
    // mode holds the time, play goes on from it. No event fires.
    virtual void PauseOrResume();
    // Runs the event's handler (TIMER_EVENT_...).
    virtual void FireEvent(i32 nEvent);

    // Starts from "Time" again (inside the points); in play an active timer
    // schedules and runs "OnStart".
    ERR Enter() override;
    // In play an active timer runs "OnStop"; the timer is then inactive and
    // its messages are cancelled.
    ERR Exit() override;
    // The base's update, then "IsLooping" may change the loop flag.
    void Update() override;
    // In play only: on goes on from the time where it stood ("OnStart"),
    // off holds the time ("OnStop").
    void SetActive(i32 bActive) override;

    // The native SetTime: the time clamped into the points, scheduled anew.
    void SetTime(u32 dwTime);
    // The native SetInOutTime: only when in < out and the interrupt time
    // lies in [in, out); the time is clamped into the new points. The time
    // that ran since the last synchronisation is not added.
    void SetInOut(u32 dwIn, u32 dwOut);
    // The native SetIntTime: any value is stored; scheduling ignores one
    // that is not strictly between the points.
    void SetIntTime(u32 dwTime);
    // Posts the message for the next thing to happen: with a delay a
    // synchronisation that much later, else the interrupt or the out point.
    // A time past the out point reaches it at once; a looping timer with an
    // empty range posts nothing. Nothing when the timer is not active.
    void Schedule(u32 dwDelay);

    u32 GetTime() const { return m_dwTime; }
    u32 GetSyncTick() const { return m_dwSyncTick; }
    u32 GetInPoint() const { return m_dwInPoint; }
    u32 GetOutPoint() const { return m_dwOutPoint; }
    u32 GetInterruptTime() const { return m_dwInterruptTime; }
    u32 IsLoop() const { return m_bLoop; }
    void SetLoop(u32 bLoop) { m_bLoop = bLoop != 0; }
    u32 GetGeneration() const { return m_dwGeneration; }
    u32 IsSafe() const { return m_bSafe; }
    // The word the timer's messages (and the mixer's notifications to a
    // sound) carry as their target.
    uintptr_t MessageWord() { return MsgObjectWord(this); }

protected:
    // Cancels every queued timer message to or from the timer (and the
    // mixer's notifications to a sound); the update messages stay.
    void CancelMessages();
    // The time that ran since the last synchronisation is added.
    void AddRunningTime();
    // The loop's restart and the stop, as the out point and the sound's end
    // make them (the timer's own out point takes its due time as the new
    // synchronisation, the sound's takes the clock).
    void Restart(u32 dwSyncTick);
    void StopAtEnd(u32 dwSyncTick);
    // Whether the interrupt time lies strictly between the points.
    bool InterruptInRange(u32 dwTime) const { return dwTime > m_dwInPoint && dwTime < m_dwOutPoint; }
    static bool Playing();
    // A message of the kind that calls this object, due that much later.
    TMessage Message(u32 dwCode, u32 dwDelay, uintptr_t dwParam1, uintptr_t dwParam2);

    u32 m_dwSyncTick = 0;
    u32 m_dwTime = 0;
    u32 m_dwInPoint = 0;
    u32 m_dwOutPoint = 0;
    u32 m_dwInterruptTime = 0;
    u32 m_bLoop = 0;
    u32 m_dwGeneration = 1;
    u32 m_bSafe = 0;

private:
    void Post(u32 dwCode, u32 dwDelay, uintptr_t dwParam2);
};

// PauseOrResume of every timer (and sound) among the world's live objects,
// in list order; nothing without a world.
void PauseOrResumeTimers();
