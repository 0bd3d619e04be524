/*
 * Runs a timer on queued messages instead of ticks. Schedule posts the nearest event, OnMessage
 * moves the stored time to that event, runs the script handler and schedules again. The stored
 * time and the tick it was taken at form one pair, so code that changes the time also renews the
 * tick. Messages lose their effect in two ways: CancelMessages removes them from the queue, and a
 * raised generation makes OnMessage ignore the ones that still arrive.
 */
#include "game/timerobj.h"

#include <algorithm>
#include <new>

#include "game/runstate.h"
#include "game/world.h"
#include "srclib/win/desktop.h"

IMPLEMENT_CLASS(CVTimerObj, CVObject)

CVTimerObj::CVTimerObj(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate)
    : CVObject(pWorld, pNode, pTemplate)
{
    m_dwTime = static_cast<u32>(GetLong("Time"));
    m_dwInPoint = static_cast<u32>(GetLong("InPoint"));
    m_dwOutPoint = static_cast<u32>(GetLong("OutPoint"));
    m_dwInterruptTime = static_cast<u32>(GetLong("InterruptTime"));
    m_bLoop = GetLong("Loop") != 0;
    m_bSafe = GetLong("Safe") != 0;
    // The points are settled before the interrupt time, because its range test uses both. With in
    // 500, out 300 and interrupt 400, the in point becomes 0 and then the interrupt 0, since 400
    // is not below 300.
    if (m_dwInPoint >= m_dwOutPoint)
        m_dwInPoint = 0;
    if (!InterruptInRange(m_dwInterruptTime))
        m_dwInterruptTime = 0;
}

CVObject* CVTimerObj::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    CVTimerObj* p = new (std::nothrow) CVTimerObj(pWorld, pNode, pTemplate);
    if (pErr)
        *pErr = p ? ERR_NOERR : ALLOCFAIL;
    return p;
}

CVTimerObj::~CVTimerObj() { CancelMessages(); }

bool CVTimerObj::Playing() { return !g_bEditMode; }

void CVTimerObj::CancelMessages()
{
    // The update messages go to the object's other word and stay: a
    // script that sets the time from an update keeps getting updates.
    if (g_pDesktopQueue)
        g_pDesktopQueue->CancelTarget(MessageWord());
}

void CVTimerObj::AddRunningTime()
{
    const u32 now = GameClock();
    // Unsigned subtraction gives the right span even when the 32-bit clock wraps between the two
    // ticks. Callers use this only for a timer that was running, or idle time would be counted.
    m_dwTime += now - m_dwSyncTick;
    m_dwSyncTick = now;
}

TMessage CVTimerObj::Message(u32 dwCode, u32 dwDelay, uintptr_t dwParam1, uintptr_t dwParam2)
{
    TMessage m{};
    m.wKind = MSGKIND_OBJECT;
    m.dwTarget = MessageWord();
    m.wClass = TIMER_MSG_CLASS;
    m.dwSender = MessageWord();
    m.dwCode = dwCode;
    m.dwParam1 = dwParam1;
    m.dwParam2 = dwParam2;
    m.dwTime = GameClock();
    m.dwDueTime = m.dwTime + dwDelay;
    m.dwSeq = 0;
    return m;
}

void CVTimerObj::Post(u32 dwCode, u32 dwDelay, uintptr_t dwParam2)
{
    if (!g_pDesktopQueue)
        return;
    const TMessage m = Message(dwCode, dwDelay, m_dwGeneration, dwParam2);
    g_pDesktopQueue->Post(&m);
}

void CVTimerObj::Schedule(u32 dwDelay)
{
    if (!m_bActive)
        return;
    // A nonzero delay wins over the points. Otherwise, with time 100, interrupt 400 and out point
    // 1000, the interrupt is posted 300 ahead; once the time is 400 it is no longer below the
    // interrupt, and the out point follows 600 later.
    if (dwDelay) {
        Post(TIMER_MSG_SYNC, dwDelay, dwDelay);
        return;
    }
    // A script may store any interrupt time; one outside the points would
    // hide the out point, and the timer would never end.
    if (InterruptInRange(m_dwInterruptTime) && m_dwTime < m_dwInterruptTime) {
        Post(TIMER_MSG_INTERRUPT, m_dwInterruptTime - m_dwTime, 0);
        return;
    }
    // Looping over nothing would post its out point due now for ever; a
    // sound loops in the mixer by itself.
    if (m_bLoop && m_dwOutPoint <= m_dwInPoint)
        return;
    // A time past the out point (switched off after the out point fell due,
    // on again later) has reached it.
    Post(TIMER_MSG_OUTPOINT, m_dwTime <= m_dwOutPoint ? m_dwOutPoint - m_dwTime : 0, 0);
}

void CVTimerObj::Restart(u32 dwSyncTick)
{
    m_dwTime = m_dwInPoint;
    m_dwSyncTick = dwSyncTick;
    // The handler runs before Schedule, so points or an interrupt time it changes count for the
    // next round, and a timer it switches off posts nothing.
    FireEvent(TIMER_EVENT_LOOP);
    Schedule(0);
}

void CVTimerObj::StopAtEnd(u32 dwSyncTick)
{
    m_dwTime = m_dwInPoint;
    // Generation, flag and time are settled before "OnStop" runs, so a handler that switches the
    // timer on again passes SetActive's change test and starts from the in point.
    ++m_dwGeneration;
    m_bActive = 0;
    m_dwSyncTick = dwSyncTick;
    FireEvent(TIMER_EVENT_STOP);
}

uintptr_t CVTimerObj::OnMessage(const TMessage* msg)
{
    if (!Playing() || !m_bActive || msg->dwParam1 != m_dwGeneration)
        return 0;
    switch (msg->dwCode) {
    case TIMER_MSG_INTERRUPT:
        m_dwSyncTick = msg->dwDueTime;
        // The time becomes exactly the interrupt time, however late the message is handled.
        m_dwTime = m_dwInterruptTime;
        FireEvent(TIMER_EVENT_INTERRUPT);
        // The handler may have written a new interrupt time. With points 0 and 1000 and an
        // interrupt at 300, writing 600 gives another interrupt 300 later; leaving 300 gives the
        // out point 700 later; writing 5000 is reset to 0 and also leads to the out point.
        if (!InterruptInRange(m_dwInterruptTime))
            m_dwInterruptTime = 0;
        Schedule(0);
        break;
    case TIMER_MSG_OUTPOINT:
        if (m_bLoop) {
            Restart(msg->dwDueTime);
        } else {
            StopAtEnd(msg->dwDueTime);
        }
        break;
    case TIMER_MSG_SYNC:
        // Adds the span from the last synchronisation to the due time: time 200 at tick 5000, due
        // at 5250, gives 450.
        m_dwTime += msg->dwDueTime - m_dwSyncTick;
        m_dwSyncTick = msg->dwDueTime;
        Schedule(0);
        break;
    default: Schedule(0); break;
    }
    return 0;
}

void CVTimerObj::FireEvent(i32 nEvent)
{
    switch (nEvent) {
    case TIMER_EVENT_INTERRUPT: {
        // The handler gets a pointer to this local, and its value is copied back after the call;
        // without a change the same time returns.
        i32 t = static_cast<i32>(m_dwInterruptTime);
        CallHandler(this, "OnInterrupt", "void, int* itime", {ScriptCallArg::IntPtr(&t)});
        m_dwInterruptTime = static_cast<u32>(t);
        break;
    }
    case TIMER_EVENT_LOOP: CallHandler(this, "OnLoop", "void", nullptr, 0); break;
    case TIMER_EVENT_STOP:
    case TIMER_EVENT_LEAVE: CallHandler(this, "OnStop", "void", nullptr, 0); break;
    case TIMER_EVENT_START: CallHandler(this, "OnStart", "void", nullptr, 0); break;
    default: break;
    }
}

void CVTimerObj::PauseOrResume()
{
    if (!Playing()) {
        // Only a running timer's time moves: an inactive one stands where
        // it stopped, however long ago its last synchronisation was.
        if (m_bActive) {
            AddRunningTime();
            CancelMessages();
        }
    } else {
        // Taking the clock anew leaves the time spent in edit mode out of the count. Schedule
        // itself ignores inactive timers.
        m_dwSyncTick = GameClock();
        Schedule(0);
    }
}

ERR CVTimerObj::Enter()
{
    const ERR err = CVObject::Enter();
    m_dwTime = static_cast<u32>(GetLong("Time"));
    m_dwSyncTick = GameClock();
    // A start time equal to the out point also goes back to the in point, so that entering does
    // not end the timer at once.
    if (m_dwTime < m_dwInPoint || m_dwTime >= m_dwOutPoint)
        m_dwTime = m_dwInPoint;
    if (m_bActive && Playing()) {
        Schedule(0);
        FireEvent(TIMER_EVENT_START);
    }
    return err;
}

ERR CVTimerObj::Exit()
{
    if (m_bActive && Playing())
        FireEvent(TIMER_EVENT_LEAVE);
    // Cleared only after "OnStop", and the messages are cancelled last, so one posted by the
    // handler is removed too.
    m_bActive = 0;
    CancelMessages();
    return CVObject::Exit();
}

void CVTimerObj::Update()
{
    CVObject::Update();
    // The script writes to a copy, which is taken over only when the call succeeds; a missing or
    // failing handler leaves the flag alone.
    u32 bLoop = m_bLoop;
    if (CallHandler(this, "IsLooping", "bool", {ScriptCallArg::BoolPtr(&bLoop)}) == ERR_NOERR)
        m_bLoop = bLoop != 0;
}

void CVTimerObj::SetActive(i32 bActive)
{
    const u32 on = bActive != 0;
    // Setting the state it already has runs no event and leaves the schedule untouched.
    if (!Playing() || on == static_cast<u32>(m_bActive != 0))
        return;
    m_bActive = static_cast<i32>(on);
    CancelMessages();
    if (on) {
        m_dwSyncTick = GameClock();
        Schedule(0);
        FireEvent(TIMER_EVENT_START);
    } else {
        AddRunningTime();
        ++m_dwGeneration;
        FireEvent(TIMER_EVENT_STOP);
    }
}

void CVTimerObj::SetTime(u32 dwTime)
{
    CancelMessages();
    // std::clamp needs an upper bound not below the lower one; the max guarantees that for any
    // pair of points.
    m_dwTime = std::clamp(dwTime, m_dwInPoint, std::max(m_dwInPoint, m_dwOutPoint));
    m_dwSyncTick = GameClock();
    if (m_bActive && Playing())
        Schedule(0);
}

void CVTimerObj::SetInOut(u32 dwIn, u32 dwOut)
{
    // The interrupt time takes part even when it is 0: then only an in point of 0 passes, and 100
    // to 500 is refused with nothing changed.
    if (!(dwIn < dwOut && dwIn <= m_dwInterruptTime && m_dwInterruptTime < dwOut))
        return;
    m_dwInPoint = dwIn;
    m_dwOutPoint = dwOut;
    m_dwTime = std::clamp(m_dwTime, dwIn, dwOut);
    CancelMessages();
    m_dwSyncTick = GameClock();
    if (m_bActive && Playing())
        Schedule(0);
}

void CVTimerObj::SetIntTime(u32 dwTime)
{
    m_dwInterruptTime = dwTime;
    CancelMessages();
    if (m_bActive && Playing())
        Schedule(0);
}

void PauseOrResumeTimers()
{
    if (!g_pWorld)
        return;
    for (CVObject* o = g_pWorld->GetFirstObject(); o; o = o->GetNext())
        if (CVTimerObj* t = KindCast<CVTimerObj>(static_cast<CObject*>(o)))
            t->PauseOrResume();
}
