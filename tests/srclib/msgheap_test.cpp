/*
 * Drives CMsgHeap, a bounded queue that runs messages by due time and then by sequence number,
 * first through hand-written edge cases and then through a long random run against a plain model.
 * Message functions, a target object and hooks append to one shared log, so behaviour is stated as
 * the expected order of log entries. Func1 and NoteCause reach the queue through g_pQueue, which a
 * test has to set before such a message runs. The random test applies each operation to both queue
 * and model, then compares their logs, counts and next due times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "srclib/win/msgheap.h"

namespace {

// ---------------------------------------------------------------------------
// What the messages did, in order: who ran for which sequence number.

struct Call {
    // A Who base plus an index: 202 is Func2, 301 the target with id 1, 100 Hook0.
    int who;
    u32 seq;
    bool operator==(const Call&) const = default;
};
// Shared by functions, targets and hooks so that their relative order shows. Tests that loop over
// cases clear it themselves, because SetUp runs once per test, not once per case.
std::vector<Call> g_log;

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Call. Without
// it a failed comparison would print raw bytes instead of {202,4}.
void PrintTo(const Call& c, std::ostream* os) { *os << "{" << c.who << "," << c.seq << "}"; }

// The bases lie 100 apart, so ids stay distinct as long as every index is below 100.
enum Who { HOOK = 100, FUNC = 200, OBJ = 300 };

// The answer depends on the code so that a result tells who ran: for code 3, Func0 answers 4,
// Func2 answers 5 and a CTarget answers 21.
uintptr_t Func0(TMessage* m)
{
    g_log.push_back({FUNC + 0, m->dwSeq});
    return m->dwCode + 1;
}

// Re-posts while it runs: a copy for Func0, due at once, sequence with the
// top bit set.
CMsgHeap* g_pQueue;
// Due time that Func1 gives its re-post. It has to match the time handed to RunDue, or the re-post
// would not be due exactly in that pass.
u32 g_now;
// Func1 returns 0 whether or not its Post succeeded, so the outcome is kept here for the test to
// read.
ERR g_lastRepost;
uintptr_t Func1(TMessage* m)
{
    g_log.push_back({FUNC + 1, m->dwSeq});
    TMessage copy = *m;
    // Aimed at Func0, which posts nothing; a copy still aimed at Func1 would re-post itself until
    // the maximum of the pass stopped it.
    copy.dwTarget = MsgFuncWord(Func0);
    copy.dwSender = 0;
    copy.wClass = 0;
    copy.dwDueTime = g_now;
    // Sequences compare as unsigned numbers, so the top bit puts the copy behind ordinary messages
    // of the same due time: 1 becomes 0x80000001 and runs after 2.
    copy.dwSeq = m->dwSeq | 0x80000000u;
    g_lastRepost = g_pQueue->Post(&copy);
    return 0;
}

uintptr_t Func2(TMessage* m)
{
    g_log.push_back({FUNC + 2, m->dwSeq});
    return 5;
}

// The index here is the index added to FUNC in the log; Model::Process relies on the two agreeing.
const TMsgFunc g_funcs[] = {Func0, Func1, Func2};

class CTarget : public IMsgTarget {
public:
    explicit CTarget(int id) : m_id(id) {}
    uintptr_t OnMessage(const TMessage* msg) override
    {
        g_log.push_back({OBJ + m_id, msg->dwSeq});
        // Kept beside the log because cancelling a sender leaves the message running and changes
        // only these two fields.
        senders.push_back({msg->wClass, msg->dwSender});
        return msg->dwCode * 7;
    }
    int m_id;
    // Class and sender of each message delivered, in order.
    std::vector<std::pair<u16, uintptr_t>> senders;
};

// Hook 0 consumes codes divisible by 11 and answers code * 3; hook 1
// consumes codes divisible by 13 without touching the result; hook 2 never
// consumes but writes 777 into the result word on its way.
u32 Hook0(TMessage* m, uintptr_t* result)
{
    // Logged before the decision, so a message that the hook consumes still leaves its entry.
    // Returning 0 consumes, nonzero passes the message on.
    g_log.push_back({HOOK + 0, m->dwSeq});
    // Code 0 is divisible too: it is consumed here with the answer 0, and the random test does
    // draw code 0.
    if (m->dwCode % 11)
        return 1;
    *result = m->dwCode * 3;
    return 0;
}
u32 Hook1(TMessage* m, uintptr_t*)
{
    // When this hook consumes, the caller gets whatever the result word already held: the
    // message's address, or 777 if Hook2 ran before it.
    g_log.push_back({HOOK + 1, m->dwSeq});
    return m->dwCode % 13 ? 1 : 0;
}
u32 Hook2(TMessage* m, uintptr_t* result)
{
    g_log.push_back({HOOK + 2, m->dwSeq});
    *result = 777;
    return 1;
}
// Indexed by the same ids that the log adds to HOOK and that the model keeps in its hook entries.
const TMsgHook g_hooks[] = {Hook0, Hook1, Hook2};

TMessage MakeCall(TMsgFunc fn, u32 due, u32 seq, u32 code = 1)
{
    // Zero-filled, so sender and class start at 0 and a test sets them only where they matter.
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord(fn);
    m.dwCode = code;
    m.dwDueTime = due;
    m.dwSeq = seq;
    return m;
}

ERR PostCall(CMsgHeap& q, TMsgFunc fn, u32 due, u32 seq)
{
    // A local is enough, since the queue keeps its own copy: the tests change and re-post one
    // record and still see both versions run.
    const TMessage m = MakeCall(fn, due, seq);
    return q.Post(&m);
}

class MsgHeapTest : public ::testing::Test {
protected:
    // Dropping the pointer keeps a later test from reaching an earlier test's destroyed local
    // queue. The other globals are not reset, so a test that reads them fills them first.
    void SetUp() override
    {
        g_log.clear();
        g_pQueue = nullptr;
    }
};

// ---------------------------------------------------------------------------
// Edge cases

TEST_F(MsgHeapTest, OrderByDueTimeThenSequence)
{
    // Ten message records and two hook places; the second number limits AddHook only.
    CMsgHeap q(10, 2);
    // (due, seq) posted in this order; expected run order by seq.
    const u32 posts[][2] = {{50, 4}, {20, 9}, {20, 3}, {50, 1}, {10, 7}, {20, 5}};
    for (auto& p : posts)
        ASSERT_EQ(PostCall(q, Func0, p[0], p[1]), ERR_NOERR);
    // The earliest due time, not the first posted: 10 arrived fifth.
    EXPECT_EQ(q.GetNextTime(), 10u);
    q.RunDue(100, 100);
    // Due 10 comes first (7), then the three due at 20 by sequence (3, 5, 9), then the two due at
    // 50 (1, 4).
    const std::vector<Call> expected = {{FUNC, 7}, {FUNC, 3}, {FUNC, 5}, {FUNC, 9}, {FUNC, 1}, {FUNC, 4}};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(q.GetCount(), 0u);
    // An empty queue answers 0, which is also the answer for a message due at once; only GetCount
    // tells the two apart.
    EXPECT_EQ(q.GetNextTime(), 0u);
}

TEST_F(MsgHeapTest, RunDueHonoursMaximumAndTime)
{
    struct Case {
        u32 now, maximum;
        // Messages run and messages left; they add up to the five posted.
        u32 ran, left;
    };
    // Five messages due at 10..14.
    const Case cases[] = {
        {100, 3, 3, 2}, {100, 0, 0, 5}, {100, 5, 5, 0}, {100, 9, 5, 0},
        {12, 100, 3, 2}, {9, 100, 0, 5}, {14, 4, 4, 1},
    };
    for (const Case& c : cases) {
        CMsgHeap q(8, 0);
        for (u32 i = 0; i < 5; ++i)
            PostCall(q, Func0, 10 + i, i + 1);
        g_log.clear();
        // The due time is inclusive: at 12 the messages due at 10, 11 and 12 run, three in all. At
        // 14 all five are due, but a maximum of 4 leaves one behind.
        q.RunDue(c.now, c.maximum);
        EXPECT_EQ(g_log.size(), c.ran) << "now " << c.now << " max " << c.maximum;
        EXPECT_EQ(q.GetCount(), c.left) << "now " << c.now << " max " << c.maximum;
    }
}

TEST_F(MsgHeapTest, FullQueueCompactsCancelledMessagesFirst)
{
    CMsgHeap q(3, 0);
    CTarget obj(1);
    TMessage m = MakeCall(Func0, 5, 1);
    ASSERT_EQ(q.Post(&m), ERR_NOERR);
    m.wKind = MSGKIND_OBJECT;
    m.dwTarget = MsgObjectWord(&obj);
    m.dwSeq = 2;
    ASSERT_EQ(q.Post(&m), ERR_NOERR);
    m.dwSeq = 3;
    ASSERT_EQ(q.Post(&m), ERR_NOERR);

    TMessage extra = MakeCall(Func2, 1, 4);
    // Post tries a compaction first, but nothing is cancelled, so no record comes free and the
    // message is refused without changing the queue.
    EXPECT_EQ(q.Post(&extra), MHFULLHEAP) << "full without cancelled messages";
    EXPECT_EQ(q.GetCount(), 3u);

    // Marks two of the three records. Their places come back only with a compaction or when a run
    // reaches them.
    q.CancelTarget(MsgObjectWord(&obj));
    EXPECT_EQ(q.GetCount(), 3u) << "cancelled messages stay queued";
    EXPECT_EQ(q.Post(&extra), ERR_NOERR) << "the automatic compaction made room";
    // Both cancelled records went at once: one live message plus the new one makes two, which
    // leaves room for exactly one more.
    EXPECT_EQ(q.GetCount(), 2u);
    extra.dwSeq = 5;
    EXPECT_EQ(q.Post(&extra), ERR_NOERR);
    extra.dwSeq = 6;
    EXPECT_EQ(q.Post(&extra), MHFULLHEAP);

    q.RunDue(10, 10);
    // The two Func2 messages are due at 1 and precede the older Func0 message due at 5; sequence 6
    // was refused and must not appear.
    const std::vector<Call> expected = {{FUNC + 2, 4}, {FUNC + 2, 5}, {FUNC, 1}};
    EXPECT_EQ(g_log, expected);
}

TEST_F(MsgHeapTest, CancelTargetDropsMessagesToTheObjectAndStripsTheSenderOfItsOwn)
{
    CMsgHeap q(10, 1);
    // Hook2 passes everything on, so a message that really runs leaves two entries, and a
    // cancelled one that reached the hooks would betray itself.
    ASSERT_EQ(q.AddHook(Hook2, 0), ERR_NOERR);
    CTarget a(1), b(2);
    int senderObject = 0;
    // Any distinct nonzero address will do, as the word is only matched against the messages'
    // sender fields.
    const uintptr_t sender = reinterpret_cast<uintptr_t>(&senderObject);

    TMessage m{};
    m.wKind = MSGKIND_OBJECT;
    m.dwDueTime = 10;
    struct Post {
        CTarget* target;
        uintptr_t sender;
        u32 code;
    };
    const Post posts[] = {{&a, 0, 1}, {&b, 0, 2}, {&b, sender, 3}, {&a, 0, 4}, {&b, 0, 5}};
    u32 seq = 0;
    for (const Post& p : posts) {
        m.dwTarget = MsgObjectWord(p.target);
        m.dwSender = p.sender;
        // Nonzero only together with a sender, so the later check can see both fields being
        // cleared.
        m.wClass = p.sender ? 16 : 0;
        m.dwCode = p.code;
        m.dwSeq = ++seq;
        ASSERT_EQ(q.Post(&m), ERR_NOERR);
    }
    q.CancelTarget(MsgObjectWord(&a));  // by target: 1 and 4
    q.CancelTarget(sender);             // from the sender: 3 runs without it
    q.CancelTarget(0);                  // no object: nothing
    q.CancelCode(MsgObjectWord(&b), 9); // no message of b has code 9
    // Cancelling only marks, so the count still includes sequences 1 and 4.
    EXPECT_EQ(q.GetCount(), 5u);

    // The three places go to sequences 1 (cancelled), 2 and 3, which leaves 4 (cancelled) and 5.
    q.RunDue(10, 3);
    // Cancelled ones count towards the maximum but reach neither hook nor target.
    std::vector<Call> expected = {{HOOK + 2, 2}, {OBJ + 2, 2}, {HOOK + 2, 3}, {OBJ + 2, 3}};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(q.GetCount(), 2u);
    const std::vector<std::pair<u16, uintptr_t>> senders = {{0, 0}, {0, 0}};
    EXPECT_EQ(b.senders, senders) << "the message from the gone sender arrives with class and sender 0";
    EXPECT_TRUE(a.senders.empty());

    // Cancels the last live message, so the second pass empties the queue without a new entry; the
    // log is not cleared and must still equal the earlier expectation.
    q.CancelCode(MsgObjectWord(&b), 5);
    q.RunDue(10, 10);
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(q.GetCount(), 0u);
}

TEST_F(MsgHeapTest, CancelCodeStripsTheSenderOnlyFromMessagesOfThatCode)
{
    CMsgHeap q(10, 0);
    CTarget t(0);
    int senderObject = 0;
    const uintptr_t sender = reinterpret_cast<uintptr_t>(&senderObject);
    TMessage m{};
    m.wKind = MSGKIND_OBJECT;
    m.dwTarget = MsgObjectWord(&t);
    m.dwSender = sender;
    m.wClass = 16;
    m.dwDueTime = 1;
    for (u32 code : {7u, 8u}) {
        m.dwCode = code;
        // The sequence repeats the code, so the log shows directly which code ran.
        m.dwSeq = code;
        ASSERT_EQ(q.Post(&m), ERR_NOERR);
    }
    // Here the word matches as sender, not as target: both messages still run, and only code 8
    // loses class and sender.
    q.CancelCode(sender, 8);
    q.RunDue(1, 10);
    const std::vector<Call> ran = {{OBJ, 7}, {OBJ, 8}};
    EXPECT_EQ(g_log, ran);
    const std::vector<std::pair<u16, uintptr_t>> senders = {{16, sender}, {0, 0}};
    EXPECT_EQ(t.senders, senders);
}

TEST_F(MsgHeapTest, CancelAtIgnoresPositionsOutsideTheHeap)
{
    CMsgHeap q(4, 0);
    PostCall(q, Func0, 1, 1);
    PostCall(q, Func0, 2, 2);
    // Positions count from 1, so with two messages 0 and 3 are the nearest ones outside.
    q.CancelAt(0);
    q.CancelAt(3);
    q.CancelAt(1000);
    EXPECT_EQ(q.GetAt(3), nullptr);
    ASSERT_NE(q.GetAt(1), nullptr);
    EXPECT_EQ(q.GetAt(1)->dwSeq, 1u);
    // Position 1 holds the message that would run next. Cancelling clears its kind and target but
    // leaves it in place until Compact.
    q.CancelAt(1);
    EXPECT_EQ(q.GetAt(1)->wKind, MSGKIND_CANCELLED);
    EXPECT_EQ(q.GetAt(1)->dwTarget, 0u);
    q.Compact();
    EXPECT_EQ(q.GetCount(), 1u);
    q.RunDue(5, 5);
    EXPECT_EQ(g_log, (std::vector<Call>{{FUNC, 2}}));
}

TEST_F(MsgHeapTest, HookOrderAndResults)
{
    CMsgHeap q(4, 3);
    // Priority 5 added after an earlier 5 runs first; 6 runs before both.
    ASSERT_EQ(q.AddHook(Hook1, 5), ERR_NOERR);
    ASSERT_EQ(q.AddHook(Hook2, 5), ERR_NOERR);
    ASSERT_EQ(q.AddHook(Hook0, 6), ERR_NOERR);
    // The three places are taken, so the call fails even though Hook0 itself is acceptable and
    // already present.
    EXPECT_EQ(q.AddHook(Hook0, 1), ERR_UNKNOWN) << "table full";

    struct Case {
        u32 code;
        std::vector<int> hooks;  // hooks that ran
        bool dispatched;
        bool messageAddress;  // result is the message's address
        uintptr_t result;
    };
    const Case cases[] = {
        {22, {HOOK + 0}, false, false, 66},                        // hook 0 consumes and answers
        {26, {HOOK + 0, HOOK + 2, HOOK + 1}, false, false, 777},   // hook 2's word survives to hook 1
        {3, {HOOK + 0, HOOK + 2, HOOK + 1}, true, false, 4},       // all pass: Func0 answers code + 1
    };
    for (const Case& c : cases) {
        g_log.clear();
        TMessage m = MakeCall(Func0, 0, 42, c.code);
        // Process runs the hooks and the dispatch directly on a record that was never queued. With
        // code 26, 26 % 11 = 4 passes Hook0, Hook2 writes 777, and Hook1 consumes because 26 = 2 *
        // 13. With code 3 the 777 is discarded for Func0's answer.
        const uintptr_t r = q.Process(&m);
        std::vector<Call> expected;
        for (int h : c.hooks)
            expected.push_back({h, 42});
        if (c.dispatched)
            expected.push_back({FUNC, 42});
        EXPECT_EQ(g_log, expected) << "code " << c.code;
        EXPECT_EQ(r, c.result) << "code " << c.code;
    }

    // A hook that consumes without touching the result answers the address.
    ASSERT_EQ(q.RemoveHook(Hook2), ERR_NOERR);
    // The first removal took the only entry of Hook2, so a second one finds nothing.
    EXPECT_EQ(q.RemoveHook(Hook2), ERR_UNKNOWN);
    TMessage m = MakeCall(Func0, 0, 1, 26);
    // Without Hook2 nothing writes the result word before Hook1 consumes code 26, so its starting
    // value comes back.
    EXPECT_EQ(q.Process(&m), reinterpret_cast<uintptr_t>(&m));

    // A cancelled message answers 0 and reaches no hook.
    g_log.clear();
    m.wKind = MSGKIND_CANCELLED;
    EXPECT_EQ(q.Process(&m), 0u);
    EXPECT_TRUE(g_log.empty());

    CMsgHeap noHooks(4, 0);
    EXPECT_EQ(noHooks.AddHook(Hook0, 0), ERR_UNKNOWN);
    EXPECT_EQ(noHooks.RemoveHook(Hook0), ERR_UNKNOWN);
    // The removal of Hook2 left a free place in q, so this refusal comes from the null pointer and
    // not from a full table.
    EXPECT_EQ(q.AddHook(nullptr, 0), BADPARAMS);
}

TEST_F(MsgHeapTest, DispatchByKind)
{
    CMsgHeap q(2, 0);
    CTarget obj(4);
    struct Case {
        u16 kind;
        uintptr_t target;
        uintptr_t result;
        // 0 means that nothing may run.
        int who;
    };
    const Case cases[] = {
        {MSGKIND_CALL, MsgFuncWord(Func2), 5, FUNC + 2},
        {MSGKIND_OBJECT, MsgObjectWord(&obj), 21, OBJ + 4},
        {MSGKIND_CALL, 0, 0, 0},
        {MSGKIND_OBJECT, 0, 0, 0},
        {MSGKIND_EVENT, MsgFuncWord(Func2), 0, 0},
        {MSGKIND_WINDOW, MsgFuncWord(Func2), 0, 0},
    };
    for (const Case& c : cases) {
        g_log.clear();
        TMessage m{};
        m.wKind = c.kind;
        m.dwTarget = c.target;
        m.dwCode = 3;
        m.dwSeq = 8;
        // The event and window rows carry a valid function word on purpose: the kind alone
        // decides, so Func2 must stay uncalled. A zero target likewise answers 0 for either
        // callable kind.
        EXPECT_EQ(q.Dispatch(&m), c.result) << "kind " << c.kind;
        const std::vector<Call> expected = c.who ? std::vector<Call>{{c.who, 8}} : std::vector<Call>{};
        EXPECT_EQ(g_log, expected) << "kind " << c.kind;
    }
}

TEST_F(MsgHeapTest, KindZeroIsIgnoredAndRepostsRunInTheSamePass)
{
    CMsgHeap q(3, 0);
    g_pQueue = &q;
    TMessage cancelled = MakeCall(Func0, 1, 1);
    cancelled.wKind = MSGKIND_CANCELLED;
    // Accepted without an error although nothing is stored, so a caller cannot take success as
    // proof that the count grew.
    EXPECT_EQ(q.Post(&cancelled), ERR_NOERR);
    EXPECT_EQ(q.GetCount(), 0u);

    g_now = 20;
    PostCall(q, Func1, 20, 1);
    PostCall(q, Func0, 20, 2);
    // Func1 adds its copy during the pass, but sequence 2 sorts before 0x80000001 and takes the
    // second and last place of the maximum.
    q.RunDue(20, 2);
    // The re-post due now runs only within the maximum of the pass.
    EXPECT_EQ(g_log, (std::vector<Call>{{FUNC + 1, 1}, {FUNC, 2}}));
    EXPECT_EQ(g_lastRepost, ERR_NOERR);
    EXPECT_EQ(q.GetCount(), 1u);
    q.RunDue(20, 5);
    EXPECT_EQ(g_log.back(), (Call{FUNC, 0x80000001u}));

    // A record being processed is not free: with two queued and one running,
    // the re-post finds no record.
    g_log.clear();
    PostCall(q, Func1, 20, 3);
    PostCall(q, Func2, 30, 4);
    PostCall(q, Func2, 30, 5);
    // The running record still occupies its place: two waiting plus one running fill all three, so
    // Func1's Post fails.
    q.RunDue(20, 1);
    EXPECT_EQ(g_lastRepost, MHFULLHEAP);
}

// A message carries the cause it was posted under and runs under it, so
// that whatever it posts in turn carries the same cause; the observer hears
// each message run with its cause, and the cause of the poster is back after
// each run. Func1 re-posts a copy for Func0 as it runs.
std::vector<std::pair<u32, u32>> g_causes;  // (the cause a message ran under, the one the observer heard)
// NoteCause writes it and the observer reads it, then sets it to 0xFFFF, so a handler that notes
// nothing cannot pass for the one before it.
u32 g_ranUnder;
uintptr_t NoteCause(TMessage*)
{
    g_ranUnder = g_pQueue->GetCause();
    return 0;
}

TEST_F(MsgHeapTest, AMessageCarriesTheCauseItWasPostedUnderThroughEveryMessageItPosts)
{
    CMsgHeap q(8, 0);
    g_pQueue = &q;
    g_causes.clear();
    q.SetRunObserver([](CMsgHeap* queue, u32 cause) {
        EXPECT_EQ(queue, g_pQueue);
        g_causes.emplace_back(g_ranUnder, cause);
        g_ranUnder = 0xFFFF;
    });
    g_now = 10;
    PostCall(q, NoteCause, 10, 1);        // posted under no cause
    // The cause is stamped when a message is posted, so it has to be set before Post; changing it
    // later does not touch messages already queued.
    q.SetCause(7);
    PostCall(q, Func1, 10, 2);            // under 7: its re-post is 7's too
    PostCall(q, NoteCause, 10, 3);
    q.SetCause(0);
    PostCall(q, NoteCause, 10, 4);
    g_ranUnder = 0xFFFF;
    // Run order is 1, 2, 3, 4 and then the re-post 0x80000002, which gives the causes 0, 7, 7, 0,
    // 7. The re-post gets 7 because Func1 was running under it.
    q.RunDue(10, 10);
    ASSERT_EQ(g_log.size(), 2u);  // Func1 and its re-post to Func0
    EXPECT_EQ(q.GetCause(), 0u);
    // Func1 and Func0 note nothing: the observer heard 0xFFFF ran under them.
    EXPECT_EQ(g_causes, (std::vector<std::pair<u32, u32>>{
                            {0, 0}, {0xFFFF, 7}, {7, 7}, {0, 0}, {0xFFFF, 7}}));

    // A message run inside another's handling gets its own cause, and the
    // handler's is back after it.
    g_causes.clear();
    q.SetCause(3);
    PostCall(q, NoteCause, 10, 5);
    q.SetCause(9);
    // Posted under 3 and run while the queue stands at 9: the handler sees 3, and 9 is back
    // afterwards.
    q.RunDue(10, 10);
    EXPECT_EQ(q.GetCause(), 9u);
    EXPECT_EQ(g_causes, (std::vector<std::pair<u32, u32>>{{3, 3}}));
    q.SetCause(0);
}

TEST_F(MsgHeapTest, DueTimesAcrossTheClockWrap)
{
    CMsgHeap q(8, 0);
    // 16 ticks before the wrap: start + 8 is 0xFFFFFFF8, while start + 32 wraps to 0x10.
    const u32 start = 0xFFFFFFF0u;
    // Posted at start with delays 8, 32 (wraps to 0x10) and 0 (due 0: at once).
    PostCall(q, Func0, start + 32, 1);
    PostCall(q, Func0, start + 8, 2);
    PostCall(q, Func0, 0, 3);
    EXPECT_EQ(q.GetNextTime(), 0u);

    // Only the message due at once runs. A plain unsigned comparison would also take 0x10 as long
    // past and run sequence 1 here.
    q.RunDue(start, 10);
    EXPECT_EQ(g_log, (std::vector<Call>{{FUNC, 3}}));
    EXPECT_EQ(q.GetNextTime(), start + 8);

    q.RunDue(start + 12, 10);  // still before the wrap
    EXPECT_EQ(g_log.size(), 2u);
    EXPECT_EQ(q.GetCount(), 1u) << "a due time past the wrap is later, not earlier";

    // One tick short of 0x10, so the message must wait for the next call.
    q.RunDue(start + 31, 10);  // 0x0F after the wrap
    EXPECT_EQ(q.GetCount(), 1u);
    q.RunDue(start + 32, 10);
    EXPECT_EQ(g_log.back(), (Call{FUNC, 1}));

    // Due 0 is due at once even late in a run.
    PostCall(q, Func2, 0, 4);
    // Measured as a signed distance, 0x90000000 would put time 0 in the future; due 0 therefore
    // has to be recognised as a value of its own.
    q.RunDue(0x90000000u, 1);
    EXPECT_EQ(g_log.back(), (Call{FUNC + 2, 4}));
}

TEST_F(MsgHeapTest, NoRecordsOrHooksMeansFullNotCrash)
{
    CMsgHeap q(0, 0);
    TMessage m = MakeCall(Func0, 1, 1);
    // With no records at all the queue is both empty and full: posting is refused, while running
    // and compacting find nothing to do.
    EXPECT_EQ(q.Post(&m), MHFULLHEAP);
    EXPECT_EQ(q.GetNextTime(), 0u);
    q.RunDue(5, 5);
    q.Compact();
    EXPECT_EQ(q.AllocRecord(), nullptr);
    EXPECT_TRUE(g_log.empty());
}

// ---------------------------------------------------------------------------
// Random operations against a model: a plain list searched for the smallest
// (due, sequence), hooks as a sorted vector, processing spelled out again.

struct ModelMsg {
    TMessage m;
    // 64 bits wide, so the model compares times directly and needs no wrap rule: 0xFFFFFFF0 + 32
    // is 0x100000010 here but 0x10 in the message.
    u64 key;  // logical due time; 0 for "at once"
};

class Model {
public:
    Model(u32 capacity) : m_capacity(capacity) {}

    struct HookEntry {
        i32 priority;
        int id;
    };

    u32 m_capacity;
    std::vector<ModelMsg> m_queued;
    std::vector<HookEntry> m_hooks;
    // Must equal the hook count given to the queue in the random test, or AddHook results would
    // part.
    u32 m_hookCapacity = 4;
    // Set while a message runs; its record then still counts against the capacity, although it has
    // left m_queued.
    bool m_processing = false;
    u64 m_now = 0;
    u32 m_cause = 0;  // of what runs now; every post carries it
    std::vector<Call> m_log;
    // Has to point to an array of three targets before an object message is processed; Process
    // compares addresses in it.
    CTarget* m_objects = nullptr;

    ERR Post(const TMessage& m, u64 key)
    {
        // Compaction comes before the check of the kind, so even a cancelled message posted to a
        // full queue shrinks the count. The running record is not counted here: with 23 of 24
        // queued and one running nothing is compacted, and the check below refuses the post.
        if (m_queued.size() >= m_capacity)
            std::erase_if(m_queued, [](const ModelMsg& q) { return q.m.wKind == MSGKIND_CANCELLED; });
        if (m.wKind == MSGKIND_CANCELLED)
            return ERR_NOERR;
        if (m_queued.size() + (m_processing ? 1 : 0) >= m_capacity)
            return MHFULLHEAP;
        m_queued.push_back({m, key});
        // Overrides the cause copied along with the message, so a re-post takes the cause of what
        // runs now.
        m_queued.back().m.dwCause = m_cause;
        return ERR_NOERR;
    }

    // Linear search for the smallest key, then the smallest sequence. It answers 0 for an empty
    // list, so callers check for that first.
    size_t First() const
    {
        size_t best = 0;
        for (size_t i = 1; i < m_queued.size(); ++i) {
            const ModelMsg& a = m_queued[i];
            const ModelMsg& b = m_queued[best];
            if (a.key < b.key || (a.key == b.key && a.m.dwSeq < b.m.dwSeq))
                best = i;
        }
        return best;
    }

    // Answers the 32-bit due time rather than the key, because that is what the queue reports.
    u32 NextTime() const { return m_queued.empty() ? 0 : m_queued[First()].m.dwDueTime; }

    // Returns the result; `address` stands for the message's own address.
    uintptr_t Process(const TMessage& m, uintptr_t address)
    {
        if (m.wKind == MSGKIND_CANCELLED)
            return 0;
        // Starts as the address and is replaced by Hook2. It is returned only if Hook1 consumes;
        // otherwise the target's answer takes its place.
        uintptr_t result = address;
        for (const HookEntry& h : m_hooks) {
            m_log.push_back({HOOK + h.id, m.dwSeq});
            if (h.id == 0 && m.dwCode % 11 == 0)
                return m.dwCode * 3;
            if (h.id == 1 && m.dwCode % 13 == 0)
                return result;
            if (h.id == 2)
                result = 777;
        }
        if (!m.dwTarget)
            return 0;
        if (m.wKind == MSGKIND_CALL) {
            for (int f = 0; f < 3; ++f) {
                if (m.dwTarget != MsgFuncWord(g_funcs[f]))
                    continue;
                m_log.push_back({FUNC + f, m.dwSeq});
                if (f == 0)
                    return m.dwCode + 1;
                if (f == 2)
                    return 5;
                TMessage copy = m;
                copy.dwTarget = MsgFuncWord(Func0);
                copy.dwSender = 0;
                copy.wClass = 0;
                copy.dwDueTime = static_cast<u32>(m_now);
                copy.dwSeq = m.dwSeq | 0x80000000u;
                // When the low 32 bits of the clock are 0 the copy's due time reads as "at once",
                // so its key has to be 0 as well.
                Post(copy, copy.dwDueTime ? m_now : 0);
                return 0;
            }
        }
        if (m.wKind == MSGKIND_OBJECT) {
            for (int o = 0; o < 3; ++o) {
                if (m.dwTarget != MsgObjectWord(&m_objects[o]))
                    continue;
                m_log.push_back({OBJ + o, m.dwSeq});
                return m.dwCode * 7;
            }
        }
        return 0;
    }

    void RunDue(u32 maximum)
    {
        for (u32 run = 0; run < maximum && !m_queued.empty(); ++run) {
            // Looked up afresh each round, since the message just run may have posted one that now
            // comes first.
            const size_t i = First();
            // First has the smallest key, so if it is not due, nothing is. Cancelled messages are
            // not skipped and use up a round.
            if (m_queued[i].key > m_now)
                break;
            RunAt(i);
        }
    }

    // The first due message of the cause, in order, each time.
    void RunDueOf(u32 cause, u32 maximum)
    {
        // Cause 0 stands for no cause and selects nothing.
        for (u32 run = 0; cause && run < maximum; ++run) {
            // The list size serves as "none found", as no index can reach it.
            size_t found = m_queued.size();
            for (size_t i = 0; i < m_queued.size(); ++i) {
                const ModelMsg& a = m_queued[i];
                if (a.m.dwCause != cause || a.key > m_now)
                    continue;
                if (found == m_queued.size() || a.key < m_queued[found].key ||
                    (a.key == m_queued[found].key && a.m.dwSeq < m_queued[found].m.dwSeq))
                    found = i;
            }
            if (found == m_queued.size())
                break;
            RunAt(found);
        }
    }

    void RunAt(size_t i)
    {
        // Copied before the erase, because Process may post and so move the elements of the
        // vector.
        const TMessage m = m_queued[i].m;
        m_queued.erase(m_queued.begin() + static_cast<std::ptrdiff_t>(i));
        m_processing = true;
        const u32 outer = m_cause;
        m_cause = m.dwCause;
        // The address is irrelevant here: a pass discards the result.
        Process(m, 0);
        m_cause = outer;
        m_processing = false;
    }

    void Cancel(uintptr_t word)
    {
        // Without this, word 0 would match every message that has no target or no sender.
        if (!word)
            return;
        for (ModelMsg& q : m_queued) {
            // Target and sender are tested separately; a match as target cancels the message, a
            // match as sender only makes it anonymous.
            if (q.m.dwTarget == word) {
                q.m.wKind = MSGKIND_CANCELLED;
                q.m.dwTarget = 0;
            }
            if (q.m.dwSender == word) {
                q.m.wClass = 0;
                q.m.dwSender = 0;
            }
        }
    }

    ERR AddHook(int id, i32 priority)
    {
        if (m_hooks.size() >= m_hookCapacity)
            return ERR_UNKNOWN;
        // Inserting before the first entry of equal or lower priority makes the newest of equals
        // run first: adding 5 to {6, 5} puts it between the two.
        auto at = std::find_if(m_hooks.begin(), m_hooks.end(), [&](const HookEntry& h) { return h.priority <= priority; });
        m_hooks.insert(at, {priority, id});
        return ERR_NOERR;
    }

    ERR RemoveHook(int id)
    {
        // Takes the first match only, so a hook that was added twice keeps its later entry.
        auto at = std::find_if(m_hooks.begin(), m_hooks.end(), [&](const HookEntry& h) { return h.id == id; });
        if (at == m_hooks.end())
            return ERR_UNKNOWN;
        m_hooks.erase(at);
        return ERR_NOERR;
    }
};

TEST_F(MsgHeapTest, RandomOperationsAgreeWithModel)
{
    constexpr u32 kCapacity = 24;
    constexpr int kOps = 150000;
    // A fixed seed repeats the same operations, so the "op" number in a failure leads to the same
    // state again.
    std::mt19937 rng(20240611);
    auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };

    CTarget objects[3] = {CTarget(0), CTarget(1), CTarget(2)};
    int senders[2];
    CMsgHeap q(kCapacity, 4);
    Model model(kCapacity);
    model.m_objects = objects;
    g_pQueue = &q;

    // Start just before the clock wraps so the run crosses it.
    u64 now = 0xFFFFF000u;
    u32 seq = 0;
    std::vector<uintptr_t> words;
    for (TMsgFunc f : g_funcs)
        words.push_back(MsgFuncWord(f));
    for (CTarget& o : objects)
        words.push_back(MsgObjectWord(&o));
    // The integers themselves are never read; only their addresses serve as sender words.
    for (int& s : senders)
        words.push_back(reinterpret_cast<uintptr_t>(&s));

    for (int op = 0; op < kOps; ++op) {
        // Both clocks have to be set before the operation, since Func1 and its counterpart in the
        // model take the due time of their re-posts from them.
        g_now = static_cast<u32>(now);
        model.m_now = now;
        g_log.clear();
        model.m_log.clear();
        const u32 choice = pick(100);
        if (choice < 40) {
            TMessage m{};
            const u32 kind = pick(10);
            if (kind < 5) {
                m.wKind = MSGKIND_CALL;
                m.dwTarget = MsgFuncWord(g_funcs[pick(3)]);
            } else if (kind < 9) {
                m.wKind = MSGKIND_OBJECT;
                m.dwTarget = MsgObjectWord(&objects[pick(3)]);
            } else {
                m.wKind = MSGKIND_CANCELLED;
            }
            if (pick(3) == 0) {
                m.dwSender = reinterpret_cast<uintptr_t>(&senders[pick(2)]);
                m.wClass = 16;
            }
            m.dwCode = pick(200);
            m.dwTime = static_cast<u32>(now);
            m.dwSeq = ++seq;
            u64 key;
            if (pick(20) == 0) {
                m.dwDueTime = 0;
                key = 0;
            } else {
                // At most 3 * 39 = 117 ticks ahead and often none, so equal due times are frequent
                // and the sequence has to decide.
                u64 due = now + pick(4) * pick(40);
                if (static_cast<u32>(due) == 0)
                    ++due;  // 0 would mean "at once"
                m.dwDueTime = static_cast<u32>(due);
                key = due;
            }
            // Some are posted under a cause, as a click's handling posts.
            const u32 cause = pick(3);
            q.SetCause(cause);
            model.m_cause = cause;
            ASSERT_EQ(q.Post(&m), model.Post(m, key)) << "op " << op;
            // Back to no cause on both sides, so that later operations start from the same state.
            q.SetCause(0);
            model.m_cause = 0;
        } else if (choice < 52) {
            const u32 maximum = pick(6);
            q.RunDue(static_cast<u32>(now), maximum);
            model.RunDue(maximum);
        } else if (choice < 60) {
            // Only a cause's messages, leaving the others in their order.
            const u32 cause = pick(3), maximum = pick(6);
            q.RunDueOf(cause, static_cast<u32>(now), maximum);
            model.RunDueOf(cause, maximum);
        } else if (choice < 75) {
            now += pick(25);
        } else if (choice < 80) {
            const uintptr_t w = pick(8) == 0 ? 0 : words[pick(static_cast<u32>(words.size()))];
            q.CancelTarget(w);
            model.Cancel(w);
        } else if (choice < 84) {
            // Draws 0 to 26, which reaches past both ends of a heap of 24.
            const u32 pos = pick(kCapacity + 3);
            // The model has no heap positions, so the record is matched by its sequence, which is
            // unique among queued messages.
            if (TMessage* rec = q.GetAt(pos)) {
                for (ModelMsg& mm : model.m_queued)
                    if (mm.m.dwSeq == rec->dwSeq) {
                        mm.m.wKind = MSGKIND_CANCELLED;
                        mm.m.dwTarget = 0;
                    }
            }
            q.CancelAt(pos);
        } else if (choice < 87) {
            q.Compact();
            std::erase_if(model.m_queued, [](const ModelMsg& mm) { return mm.m.wKind == MSGKIND_CANCELLED; });
        } else if (choice < 91) {
            const int id = static_cast<int>(pick(3));
            // Only five priorities, -2 to 2, for four places, so ties and a full table come up
            // often.
            const i32 priority = static_cast<i32>(pick(5)) - 2;
            ASSERT_EQ(q.AddHook(g_hooks[id], priority), model.AddHook(id, priority)) << "op " << op;
        } else if (choice < 95) {
            const int id = static_cast<int>(pick(3));
            ASSERT_EQ(q.RemoveHook(g_hooks[id]), model.RemoveHook(id)) << "op " << op;
        } else {
            // Process a message that is not queued, and compare answers.
            TMessage m{};
            m.wKind = pick(6) == 0 ? MSGKIND_CANCELLED : MSGKIND_OBJECT;
            m.dwTarget = MsgObjectWord(&objects[pick(3)]);
            m.dwCode = pick(200);
            // Lies above the counter of posted messages and below the top-bit range of the
            // re-posts, so log entries cannot be confused.
            m.dwSeq = 0x40000000u + static_cast<u32>(op);
            const uintptr_t address = reinterpret_cast<uintptr_t>(&m);
            ASSERT_EQ(q.Process(&m), model.Process(m, address)) << "op " << op;
        }
        // Compared after every operation, so a difference shows at the step that caused it.
        ASSERT_EQ(g_log, model.m_log) << "op " << op << " choice " << choice;
        ASSERT_EQ(q.GetCount(), model.m_queued.size()) << "op " << op;
        ASSERT_EQ(q.GetNextTime(), model.NextTime()) << "op " << op;
    }
    EXPECT_GT(now, 0x100000000u) << "the run should cross the clock's wrap";

    // Drain everything.
    g_log.clear();
    model.m_log.clear();
    // More than the longest delay of 117, so everything is due; the maximum of 1000 also covers 24
    // messages and the one re-post each can make.
    now += 1000;
    g_now = static_cast<u32>(now);
    model.m_now = now;
    q.RunDue(static_cast<u32>(now), 1000);
    model.RunDue(1000);
    EXPECT_EQ(g_log, model.m_log);
    EXPECT_EQ(q.GetCount(), 0u);
}

}  // namespace
