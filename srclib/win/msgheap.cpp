#include "srclib/win/msgheap.h"

#include <algorithm>
#include <new>

namespace {

// Free records are chained through their sequence field by index + 1, so the
// link fits the u32 field; 0 ends the chain.
constexpr u32 kEndOfFree = 0;

}  // namespace

i16 CMsgHeap::CompareMessages(const void* a, const void* b)
{
    const TMessage* x = static_cast<const TMessage*>(a);
    const TMessage* y = static_cast<const TMessage*>(b);
    if (x->dwDueTime != y->dwDueTime) {
        if (x->dwDueTime == 0)
            return -1;
        if (y->dwDueTime == 0)
            return 1;
        // A plain unsigned comparison would put everything due just after the
        // clock wraps in front of what was due just before it.
        return static_cast<i32>(x->dwDueTime - y->dwDueTime) < 0 ? -1 : 1;
    }
    if (x->dwSeq != y->dwSeq)
        return x->dwSeq < y->dwSeq ? -1 : 1;
    return 0;
}

CMsgHeap::CMsgHeap(u32 capacity, i16 hookCapacity)
    : CPtrHeap(
          std::min(capacity, variant::kMaxQueuedMessages),
          &CMsgHeap::CompareMessages, nullptr),
      m_pRecords(nullptr), m_dwRecords(0), m_pFree(nullptr), m_pHooks(nullptr), m_nHookCapacity(0), m_nHooks(0)
{
    // The heap's slot count bounds the records: a message that cannot be
    // pushed must not hold one.
    if (m_dwCapacity)
        m_pRecords = new (std::nothrow) TMessage[m_dwCapacity]();
    if (m_pRecords) {
        m_dwRecords = m_dwCapacity;
        for (u32 i = 0; i < m_dwRecords; ++i)
            m_pRecords[i].dwSeq = i + 1 < m_dwRecords ? i + 2 : kEndOfFree;
        m_pFree = m_pRecords;
    }
    if (hookCapacity > 0)
        m_pHooks = new (std::nothrow) THook[hookCapacity]();
    if (m_pHooks)
        m_nHookCapacity = hookCapacity;
}

CMsgHeap::~CMsgHeap()
{
    delete[] m_pRecords;
    delete[] m_pHooks;
}

uintptr_t CMsgHeap::Dispatch(TMessage* msg)
{
    if (!msg->dwTarget)
        return 0;
    switch (msg->wKind) {
    case MSGKIND_CALL: return reinterpret_cast<TMsgFunc>(msg->dwTarget)(msg);
    case MSGKIND_OBJECT: return reinterpret_cast<IMsgTarget*>(msg->dwTarget)->OnMessage(msg);
    default: return 0;
    }
}

void CMsgHeap::RunDue(u32 now, u32 maximum)
{
    for (u32 run = 0; run < maximum && m_dwCount > 0; ++run) {
        TMessage* first = static_cast<TMessage*>(CPtrHeap::GetAt(1));
        if (!IsDue(first->dwDueTime, now))
            break;
        Pop();
        RunTaken(first);
    }
}

void CMsgHeap::RunDueOf(u32 cause, u32 now, u32 maximum)
{
    if (!cause)
        return;
    for (u32 run = 0; run < maximum; ++run) {
        u32 at = 0;
        for (u32 pos = 1; pos <= m_dwCount; ++pos) {
            const TMessage* m = GetAt(pos);
            if (m->dwCause == cause && IsDue(m->dwDueTime, now) && (!at || CompareMessages(m, GetAt(at)) < 0))
                at = pos;
        }
        if (!at)
            break;
        RunTaken(static_cast<TMessage*>(RemoveAt(at)));
    }
}

void CMsgHeap::RunTaken(TMessage* msg)
{
    ++m_dwRun;
    RunUnder(msg->dwCause, [this, msg] {
        Process(msg);
        FreeRecord(msg);
    });
}

u32 CMsgHeap::GetNextTime()
{
    return m_dwCount ? static_cast<TMessage*>(CPtrHeap::GetAt(1))->dwDueTime : 0;
}

TMessage* CMsgHeap::GetAt(u32 pos) const
{
    return pos >= 1 && pos <= m_dwCount ? static_cast<TMessage*>(CPtrHeap::GetAt(pos)) : nullptr;
}

void CMsgHeap::CancelAt(u32 pos)
{
    if (TMessage* rec = GetAt(pos)) {
        rec->wKind = MSGKIND_CANCELLED;
        rec->dwTarget = 0;
    }
}

void CMsgHeap::CancelMatching(uintptr_t object, bool anyCode, u32 code)
{
    // A null word is no object: it would match every message without a sender.
    if (!object)
        return;
    for (u32 pos = 1; pos <= m_dwCount; ++pos) {
        TMessage* rec = static_cast<TMessage*>(CPtrHeap::GetAt(pos));
        if (!anyCode && rec->dwCode != code)
            continue;
        if (rec->dwTarget == object) {
            rec->wKind = MSGKIND_CANCELLED;
            rec->dwTarget = 0;
        }
        // What a dead object posted still reaches its receiver (a control's
        // last notification to its dialog is not lost), but without a way
        // back to the sender: the word would name freed memory.
        if (rec->dwSender == object) {
            rec->wClass = 0;
            rec->dwSender = 0;
        }
    }
}

void CMsgHeap::CancelTarget(uintptr_t object) { CancelMatching(object, true, 0); }

void CMsgHeap::CancelCode(uintptr_t object, u32 code) { CancelMatching(object, false, code); }

ERR CMsgHeap::AddHook(TMsgHook hook, i32 priority)
{
    if (!hook)
        return BADPARAMS;
    if (!m_pHooks || m_nHooks >= m_nHookCapacity)
        return ERR_UNKNOWN;
    i16 at = 0;
    while (at < m_nHooks && m_pHooks[at].nPriority > priority)
        ++at;
    for (i16 i = m_nHooks; i > at; --i)
        m_pHooks[i] = m_pHooks[i - 1];
    m_pHooks[at] = {priority, hook};
    ++m_nHooks;
    return ERR_NOERR;
}

ERR CMsgHeap::RemoveHook(TMsgHook hook)
{
    for (i16 at = 0; at < m_nHooks; ++at) {
        if (m_pHooks[at].pfnHook != hook)
            continue;
        for (i16 i = at; i + 1 < m_nHooks; ++i)
            m_pHooks[i] = m_pHooks[i + 1];
        --m_nHooks;
        return ERR_NOERR;
    }
    return ERR_UNKNOWN;
}

ERR CMsgHeap::Post(const TMessage* msg)
{
    if (m_dwCount >= m_dwCapacity)
        Compact();
    if (msg->wKind == MSGKIND_CANCELLED)
        return ERR_NOERR;
    TMessage* rec = AllocRecord();
    if (!rec)
        return MHFULLHEAP;
    *rec = *msg;
    rec->dwCause = m_dwCause;
    if (ERR err = Push(rec)) {
        FreeRecord(rec);
        return err;
    }
    return ERR_NOERR;
}

uintptr_t CMsgHeap::Process(TMessage* msg)
{
    if (msg->wKind == MSGKIND_CANCELLED)
        return 0;
    uintptr_t result = reinterpret_cast<uintptr_t>(msg);
    // Indexing (not a saved end) keeps this safe when a hook adds or removes
    // hooks while it runs.
    for (i16 i = 0; i < m_nHooks; ++i)
        if (m_pHooks[i].pfnHook(msg, &result) == 0)
            return result;
    return Dispatch(msg);
}

TMessage* CMsgHeap::AllocRecord()
{
    TMessage* rec = m_pFree;
    if (rec)
        m_pFree = rec->dwSeq != kEndOfFree ? m_pRecords + (rec->dwSeq - 1) : nullptr;
    return rec;
}

void CMsgHeap::FreeRecord(TMessage* rec)
{
    if (!rec)
        return;
    rec->dwSeq = m_pFree ? static_cast<u32>(m_pFree - m_pRecords) + 1 : kEndOfFree;
    m_pFree = rec;
}

void CMsgHeap::Compact()
{
    bool dropped = false;
    for (u32 i = 0; i < m_dwCount; ++i) {
        TMessage* rec = static_cast<TMessage*>(m_ppSlots[i]);
        if (rec && rec->wKind == MSGKIND_CANCELLED) {
            FreeRecord(rec);
            m_ppSlots[i] = nullptr;
            dropped = true;
        }
    }
    if (dropped)
        Rebuild();
}
