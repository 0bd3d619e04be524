// The time-ordered message queue: everything that happens later rather than
// at once (window messages, timed re-posts that drive animations, events of
// the OS window layer) is a TMessage waiting in a CMsgHeap.
//
// Messages run in due-time order, equal due times in sequence order. The
// poster stamps the times and the sequence number; the queue stamps nothing.
// Due times are millisecond clock values compared by their wrapping
// difference, so the order holds across the clock's wrap as long as the
// queued due times lie within 2^31 ms of each other. A due time of 0 means
// "at once": it orders before every other due time and is always due.
#pragma once

#include "srclib/core/object.h"
#include "srclib/data/heap.h"

// Message kinds.
enum : u16 {
    MSGKIND_CANCELLED = 0,
    MSGKIND_EVENT = 1,   // plain event, for the hooks only
    MSGKIND_CALL = 2,    // call the function at the target
    MSGKIND_OBJECT = 3,  // call the target's IMsgTarget::OnMessage
    MSGKIND_WINDOW = 16, // deliver to a window (the desktop queue's kind)
};

// Target, sender, parameters and results are pointer-sized words; nothing of
// a message is ever stored.
struct TMessage {
    u16 wKind;
    uintptr_t dwTarget;
    u16 wClass;          // class code of the sender
    uintptr_t dwSender;  // the object that posted the message, or 0
    u32 dwCode;
    uintptr_t dwParam1;
    uintptr_t dwParam2;
    u32 dwTime;     // posting time
    u32 dwDueTime;  // first ordering key
    u32 dwSeq;      // second ordering key; in a free record the free-list link
    u32 dwCause;    // what it follows from (see CMsgHeap::GetCause); the queue stamps it
};

// The interface that a kind-3 message calls. A kind-3 target word holds the
// IMsgTarget pointer of the object (MsgObjectWord); CancelTarget compares
// words, so cancel with the same word.
class CMsgHeap;

class IMsgTarget {
public:
    virtual ~IMsgTarget() = default;
    virtual uintptr_t OnMessage(const TMessage* msg) = 0;
};

// A kind-2 target.
using TMsgFunc = uintptr_t (*)(TMessage* msg);
// A hook sees every message before it is delivered. Returning 0 consumes the
// message: Process then answers the result word, which starts as the
// message's address (once per Process, so a passing hook may leave a value
// for the one that consumes). Non-zero passes the message on.
using TMsgHook = u32 (*)(TMessage* msg, uintptr_t* result);
// Told after each message RunDue ran, with the cause it ran under.
using TMsgRunObserver = void (*)(CMsgHeap* queue, u32 cause);

inline uintptr_t MsgObjectWord(IMsgTarget* obj) { return reinterpret_cast<uintptr_t>(obj); }
inline uintptr_t MsgFuncWord(TMsgFunc fn) { return reinterpret_cast<uintptr_t>(fn); }

// How many messages one pass of the pump runs at most, so that a flood of
// due messages cannot starve the input and the mixer.
inline constexpr u32 kMsgRunPerPass = 100;

// No number is known for the installer's full queue; this one is ours.
inline constexpr u32 kSetupErrMsgHeapFull = 0x7F010001;
DECLARE_ERR(MHFULLHEAP, "MHFULLHEAP", kSetupErrMsgHeapFull)

class CMsgHeap : public CPtrHeap {
public:
    // Records come from one block made here; posting never allocates.
    CMsgHeap(u32 capacity, i16 hookCapacity);
    // Frees records, hooks and the heap without calling anything for queued
    // messages.
    ~CMsgHeap() override;
    CMsgHeap(const CMsgHeap&) = delete;
    CMsgHeap& operator=(const CMsgHeap&) = delete;

    // Kind 2 calls the target function, kind 3 the target's OnMessage; any
    // other kind (or a null target) answers 0.
    virtual uintptr_t Dispatch(TMessage* msg);
    // Processes due messages, first to last, until maximum have run. Each is
    // taken only after the previous one was processed, so a message posted
    // meanwhile that is already due runs in the same pass.
    virtual void RunDue(u32 now, u32 maximum);
    // The same for the due messages that carry the cause, leaving the others
    // where they are: what an event already set going runs before the next
    // event is judged, however many events a busy program takes in a row.
    void RunDueOf(u32 cause, u32 now, u32 maximum);
    // Due time of the first message, 0 when the queue is empty.
    virtual u32 GetNextTime();
    // Cancels the message at that 1-based heap position (others ignored).
    virtual void CancelAt(u32 pos);
    // Cancels every queued message whose target is the object; one the
    // object sent still runs, with its class and sender 0.
    virtual void CancelTarget(uintptr_t object);
    // ERR_UNKNOWN when the table is missing or full. Hooks run in descending
    // priority; among equal priorities the newest runs first.
    virtual ERR AddHook(TMsgHook hook, i32 priority);
    // Removes the first entry of that hook; ERR_UNKNOWN when it is not there.
    virtual ERR RemoveHook(TMsgHook hook);
    // Copies the message in. A full queue first drops cancelled messages;
    // kind 0 is ignored; MHFULLHEAP when no record is free.
    virtual ERR Post(const TMessage* msg);
    // Kind 0 answers 0; otherwise the hooks, then Dispatch.
    virtual uintptr_t Process(TMessage* msg);
    virtual TMessage* AllocRecord();
    virtual void FreeRecord(TMessage* rec);
    // Returns the records of cancelled messages and restores the heap.
    virtual void Compact();

    // The same as CancelTarget, restricted to messages with that code.
    void CancelCode(uintptr_t object, u32 code);
    // The record at a 1-based heap position, null past the count.
    TMessage* GetAt(u32 pos) const;
    u32 GetCount() const { return m_dwCount; }
    // Messages RunDue has taken so far (wrapping): a loop tells by it whether
    // a pass ran any.
    u32 GetRunCount() const { return m_dwRun; }

    // The cause of what runs now, 0 for none: a message posted carries the
    // cause it was posted under, and runs under it, so that whatever follows
    // from an event through any chain of messages can be told from what
    // follows from others. Whoever handles an event that starts a cause sets
    // it around the handling and puts the old one back.
    u32 GetCause() const { return m_dwCause; }
    void SetCause(u32 cause) { m_dwCause = cause; }
    // One observer for the whole queue; null for none.
    void SetRunObserver(TMsgRunObserver observer) { m_pfnRunObserver = observer; }
    // Runs fn now as a message posted under the cause would run: what it
    // posts carries the cause, and the observer is told after it.
    template <class F>
    void RunUnder(u32 cause, F&& fn)
    {
        const u32 outer = m_dwCause;
        m_dwCause = cause;
        fn();
        m_dwCause = outer;
        if (m_pfnRunObserver)
            m_pfnRunObserver(this, cause);
    }

    // Due-time order of two stamped messages: negative when a runs first.
    static i16 CompareMessages(const void* a, const void* b);
    // Whether a message due at that time may run at now.
    static bool IsDue(u32 dueTime, u32 now) { return dueTime == 0 || static_cast<i32>(now - dueTime) >= 0; }

private:
    struct THook {
        i32 nPriority;
        TMsgHook pfnHook;
    };

    void CancelMatching(uintptr_t object, bool anyCode, u32 code);
    // Processes a message taken out of the heap and frees its record.
    void RunTaken(TMessage* msg);

    TMessage* m_pRecords;
    u32 m_dwRecords;
    TMessage* m_pFree;
    THook* m_pHooks;
    i16 m_nHookCapacity;
    i16 m_nHooks;
    u32 m_dwRun = 0;
    u32 m_dwCause = 0;
    TMsgRunObserver m_pfnRunObserver = nullptr;
};
