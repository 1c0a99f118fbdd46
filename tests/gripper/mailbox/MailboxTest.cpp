#include "MailboxTestSupport.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <vector>

namespace mailbox_test {

using namespace gripper;

namespace {

bool put(T_Mailbox& mb, const std::string& t, std::int32_t timeoutMs = 0)
{
    bool ok = false;
    mb.Put(t.data(), static_cast<std::int32_t>(t.size()), timeoutMs, ok);
    return ok;
}

std::string get(T_Mailbox& mb, std::int32_t timeoutMs = 0)
{
    std::uint8_t buf[64];
    bool ok = false;
    std::int32_t len = 0;
    mb.Get(buf, sizeof buf, timeoutMs, ok, len);
    return ok ? text(buf, len) : "<none>";
}

} // namespace

TEST_F(MailboxTest, FifoPutFrontPeekRemoveAndWrapAround)
{
    T_ProcessMailbox mb("fifo", 2, 16, false, nullptr, "t");
    T_MB_SharedMemList& l = dynamic_cast<T_ProcessMailbox&>(mb).List();

    EXPECT_TRUE(put(mb, "A"));
    EXPECT_TRUE(put(mb, "B"));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(put(mb, "C")); // full, time-out 0: fails at once
    // Not waiting for room that never comes: a bound far above what a loaded machine delays.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(get(mb), "A");
    EXPECT_TRUE(put(mb, "C"));
    EXPECT_EQ(l.GetWriteIndex(), 1); // C wrapped round into slot 0
    EXPECT_EQ(get(mb), "B");
    EXPECT_EQ(get(mb), "C");
    EXPECT_EQ(get(mb), "<none>");

    // PutFront goes before every other message.
    EXPECT_TRUE(put(mb, "A"));           // slot 1 (read index 1)
    bool ok = false;
    mb.PutFront("F", 1, 0, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(l.GetReadIndex(), 0);
    std::uint8_t buf[16];
    std::int32_t len = 0;
    for (int i = 0; i < 2; ++i) {
        mb.Peek(buf, sizeof buf, 0, ok, len);
        EXPECT_TRUE(ok);
        EXPECT_EQ(text(buf, len), "F");
    }
    EXPECT_EQ(mb.Messages(), 2);
    mb.Remove(0, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(get(mb), "A");
    mb.Remove(0, ok);
    EXPECT_FALSE(ok);

    // Semaphores and the header agree after all that.
    EXPECT_EQ(mb.GetSemaphoreValue(), mb.Messages());
    EXPECT_EQ(mb.PutSemaphoreValue() + mb.GetSemaphoreValue(), 2);
    EXPECT_EQ(l.GetTotalPuts(), 5);
    EXPECT_EQ(l.GetTotalGets(), 5);
}

TEST_F(MailboxTest, EventsShowEmptinessAndClearCounts)
{
    T_ProcessMailbox mb("ev", 3, 8, false, nullptr, "t");
    ASSERT_TRUE(mb.EventsEnabled()); // every mailbox has both events
    T_Event* empty = mb.EmptyEvent();
    T_Event* notEmpty = mb.NotEmptyEvent();
    EXPECT_FALSE(empty->IsSignalled());
    EXPECT_FALSE(notEmpty->IsSignalled());
    put(mb, "1");
    EXPECT_TRUE(notEmpty->IsSignalled());
    EXPECT_FALSE(empty->IsSignalled());
    put(mb, "2");
    get(mb);
    get(mb);
    EXPECT_TRUE(empty->IsSignalled());
    EXPECT_FALSE(notEmpty->IsSignalled());

    put(mb, "3");
    put(mb, "4");
    bool ok = false;
    mb.PutFront("0", 1, 0, ok);
    empty->Signal(); // Clear and Remove leave the events as they are
    mb.Clear();
    T_MB_SharedMemList& l = mb.List();
    EXPECT_EQ(mb.Messages(), 0);
    EXPECT_EQ(l.GetReadIndex(), l.GetWriteIndex());
    EXPECT_EQ(l.GetTotalGets(), 5);
    EXPECT_TRUE(notEmpty->IsSignalled());
    EXPECT_EQ(mb.PutSemaphoreValue(), 3);
}

// Clearing what waited at an open drops no message put since, even when a peer took some
// of the old ones meanwhile or the totals wrapped round.
TEST_F(MailboxTest, ABacklogClearDropsOnlyWhatWaitedAtTheOpen)
{
    const struct {
        const char* name;
        std::int64_t totalsBefore; // gets and puts of earlier traffic
        int takenMeanwhile;        // of the two old messages, by the peer
    } cases[] = {
        {"none taken", 7, 0},
        {"one taken", 7, 1},
        {"both taken", 7, 2},
        {"totals wrap", std::numeric_limits<std::int64_t>::max(), 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "backlog" + std::to_string(++n);
        T_ProcessMailbox peer(name, 4, 8, false, nullptr, "peer");
        peer.List().SetTotalGets(c.totalsBefore);
        peer.List().SetTotalPuts(c.totalsBefore);
        EXPECT_EQ(peer.BacklogAtOpen().Count, 0); // the creator found nothing
        put(peer, "old1");
        put(peer, "old2");
        T_ProcessMailbox mine(name, 4, 8, false, nullptr, "mine");
        EXPECT_EQ(mine.BacklogAtOpen().Count, 2);
        put(peer, "new1");
        for (int i = 0; i < c.takenMeanwhile; ++i)
            EXPECT_EQ(get(peer), i == 0 ? "old1" : "old2");
        put(peer, "new2");

        mine.ClearBacklog(mine.BacklogAtOpen());
        mine.ClearBacklog(mine.BacklogAtOpen()); // again: nothing more goes
        std::vector<std::string> left;
        for (std::string m = get(mine); m != "<none>"; m = get(mine))
            left.push_back(m);
        EXPECT_EQ(left, (std::vector<std::string>{"new1", "new2"}));
        EXPECT_EQ(mine.PutSemaphoreValue(), 4);
    }
}

TEST_F(MailboxTest, TimedWaitsAndSlotBounds)
{
    T_ProcessMailbox mb("tm", 2, 424, false, nullptr, "t");
    std::vector<std::uint8_t> buf(424);
    bool ok = true;
    std::int32_t len = 0;
    auto t0 = std::chrono::steady_clock::now();
    mb.GetTimed(buf.data(), 424, 0.1f, ok, len);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(ok);
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    // Upper bounds far above what a loaded machine delays: the waits end, they do not hang.
    EXPECT_LT(waited, std::chrono::seconds(10));
    t0 = std::chrono::steady_clock::now();
    mb.GetTimed(buf.data(), 424, 0.0f, ok, len);
    EXPECT_FALSE(ok);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

    std::vector<std::uint8_t> msg(425, 7);
    mb.Put(msg.data(), 425, 0, ok);
    EXPECT_FALSE(ok); // one byte over the slot: refused, nothing queued
    EXPECT_EQ(mb.Messages(), 0);
    EXPECT_EQ(mb.PutSemaphoreValue(), 2);
    mb.Put(msg.data(), 424, 0, ok);
    EXPECT_TRUE(ok);

    // A reader with a short buffer fails and the message stays for a reader that fits.
    std::vector<std::uint8_t> small(256);
    mb.Get(small.data(), 256, 0, ok, len);
    EXPECT_FALSE(ok);
    EXPECT_EQ(len, 424);
    EXPECT_EQ(mb.Messages(), 1);
    mb.Get(buf.data(), 424, 0, ok, len);
    EXPECT_TRUE(ok);
    EXPECT_EQ(len, 424);
    EXPECT_EQ(buf[423], 7);
}

TEST_F(MailboxTest, TraceRecordsGoToTheMonitor)
{
    T_ProcessMailbox monitor("mon", 10, static_cast<std::int32_t>(T_MB_Trace::Size), false, nullptr, "mon");
    T_ProcessMailbox mb("trc", 2, 8, false, &monitor, "Grevon.Task");
    std::uint8_t rec[T_MB_Trace::Size];
    bool ok = false;
    std::int32_t len = 0;
    monitor.Get(rec, sizeof rec, 0, ok, len);
    ASSERT_TRUE(ok);
    ASSERT_EQ(len, 204);
    T_MB_Trace created = T_MB_Trace::Decode(rec);
    EXPECT_EQ(created.TraceOp, T_MB_Trace::Created);
    EXPECT_EQ(created.Info, " Size=8 Slots=2");
    EXPECT_EQ(created.Owner, "Grevon.Task");
    EXPECT_EQ(created.MailboxName, "trc");

    put(mb, "x"); // flags off: nothing sent
    EXPECT_EQ(monitor.Messages(), 0);
    mb.SetTraceFlag(T_MB_Trace::Put, true);
    put(mb, "y", 250);
    monitor.Get(rec, sizeof rec, 0, ok, len);
    ASSERT_TRUE(ok);
    const T_MB_Trace t = T_MB_Trace::Decode(rec);
    EXPECT_EQ(t.TraceOp, T_MB_Trace::Put);
    EXPECT_EQ(t.TimeoutMs, 250);
    EXPECT_EQ(t.CountAfter, 2);
    EXPECT_GT(t.Time, 40000.0); // a date after 2009 in days since 30.12.1899
    EXPECT_EQ(rec[8], 11);      // Owner: length byte, then the characters
    EXPECT_EQ(text(rec + 9, 11), "Grevon.Task");
}

namespace {

// A peer's own mapping of a mailbox block, through which a test writes its header as a
// faulty peer could.
class PeerView {
public:
    PeerView(const std::string& name, std::int32_t slots, std::int32_t slotSize)
        : mem_(name, static_cast<std::int32_t>(MailboxBlockSize(slots, slotSize)), "peer")
    {
    }
    void Write32(std::size_t offset, std::int32_t v) { std::memcpy(bytes() + offset, &v, sizeof v); }
    void Write64(std::size_t offset, std::int64_t v) { std::memcpy(bytes() + offset, &v, sizeof v); }
    std::int64_t Read64(std::size_t offset) const
    {
        std::int64_t v = 0;
        std::memcpy(&v, static_cast<const std::uint8_t*>(mem_.View) + offset, sizeof v);
        return v;
    }

private:
    std::uint8_t* bytes() { return static_cast<std::uint8_t*>(mem_.View); }
    T_SharedMem mem_;
};

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

enum class Op { Put, PutFront, Get, Peek, Remove, Clear };

} // namespace

// Every header word a peer can write is checked before an operation uses it: one written
// out of range fails that operation as an abandoned mutex does, is put back in range, and
// the box goes on with the messages it held.
TEST_F(MailboxTest, AHeaderWrittenOutOfRangeFailsOneOperationAndIsRepaired)
{
    constexpr std::int32_t kSlots = 4;
    constexpr std::int32_t kSlotSize = 16;
    const std::size_t oldestLength = mb_header::Size; // length word of slot 0, which holds "A"
    const struct {
        const char* what;
        std::size_t offset;
        std::int64_t value;
        bool wide; // a 64-bit word
        Op op;
        bool ok;
        std::vector<std::string> left; // the messages the box gives out afterwards
    } cases[] = {
        {"Slots 0x80000000, PutFront", mb_header::Slots, kMin32, false, Op::PutFront, false, {"A", "B"}},
        {"Slots 0x7FFFFFFF, Clear", mb_header::Slots, kMax32, false, Op::Clear, false, {"A", "B"}},
        {"Slots 0, Put", mb_header::Slots, 0, false, Op::Put, false, {"A", "B"}},
        {"SlotSize 0x7FFFFFFF, Put", mb_header::SlotSize, kMax32, false, Op::Put, false, {"A", "B"}},
        {"SlotSize -1, Get", mb_header::SlotSize, -1, false, Op::Get, false, {"A", "B"}},
        {"Count 1000, Get", mb_header::Count, 1000, false, Op::Get, false, {"A", "B"}},
        {"Count 0x7FFFFFFF, Put", mb_header::Count, kMax32, false, Op::Put, false, {"A", "B"}},
        {"Count 0x80000000, Get", mb_header::Count, kMin32, false, Op::Get, false, {"A", "B"}},
        {"Count -1, Remove", mb_header::Count, -1, false, Op::Remove, false, {"A", "B"}},
        {"ReadIndex 0x7FFFFFFF, Get", mb_header::ReadIndex, kMax32, false, Op::Get, false, {"A", "B"}},
        {"ReadIndex 0x80000000, PutFront", mb_header::ReadIndex, kMin32, false, Op::PutFront, false, {"A", "B"}},
        {"ReadIndex 4, Peek", mb_header::ReadIndex, kSlots, false, Op::Peek, false, {"A", "B"}},
        {"WriteIndex -1, Put", mb_header::WriteIndex, -1, false, Op::Put, false, {"A", "B"}},
        {"WriteIndex 0x7FFFFFFF, Put", mb_header::WriteIndex, kMax32, false, Op::Put, false, {"A", "B"}},
        // Totals are not bounded by the geometry: they wrap round and the operation works.
        {"TotalPuts at its largest, Put", mb_header::TotalPuts, kMax64, true, Op::Put, true, {"A", "B", "C"}},
        {"TotalGets at its largest, Get", mb_header::TotalGets, kMax64, true, Op::Get, true, {"B"}},
        {"TotalGets -1, Remove", mb_header::TotalGets, -1, true, Op::Remove, true, {"B"}},
        // A damaged length word: the message cannot be told and is dropped, the rest follows.
        {"length of the oldest 0x7FFFFFFF, Get", oldestLength, kMax32, false, Op::Get, false, {"B"}},
        {"length of the oldest -5, Peek", oldestLength, -5, false, Op::Peek, false, {"B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("hdr") + std::to_string(&c - cases);
        T_ProcessMailbox mb(name, kSlots, kSlotSize, false, nullptr, "t");
        T_MB_SharedMemList& l = mb.List();
        ASSERT_TRUE(put(mb, "A"));
        ASSERT_TRUE(put(mb, "B"));
        PeerView peer(name, kSlots, kSlotSize);
        if (c.wide)
            peer.Write64(c.offset, c.value);
        else
            peer.Write32(c.offset, static_cast<std::int32_t>(c.value));
        EXPECT_GE(mb.Messages(), 0);
        EXPECT_LE(mb.Messages(), kSlots);

        bool ok = !c.ok;
        std::uint8_t buf[kSlotSize];
        std::int32_t length = -1;
        switch (c.op) {
        case Op::Put: mb.Put("C", 1, 0, ok); break;
        case Op::PutFront: mb.PutFront("F", 1, 0, ok); break;
        case Op::Get: mb.Get(buf, sizeof buf, 0, ok, length); break;
        case Op::Peek: mb.Peek(buf, sizeof buf, 0, ok, length); break;
        case Op::Remove: mb.Remove(0, ok); break;
        case Op::Clear:
            mb.Clear();
            ok = false; // the first Remove meets the header and fails, which ends the Clear
            break;
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_LE(length, kSlotSize); // a read never reports more than a slot holds
        if (c.wide) {
            EXPECT_EQ(peer.Read64(c.offset), c.value == -1 ? 0 : kMin64);
        }

        // Back in range, and the counts agree with the semaphores again.
        EXPECT_EQ(l.GetSlots(), kSlots);
        EXPECT_EQ(l.GetSlotSize(), kSlotSize);
        EXPECT_EQ(mb.GetSemaphoreValue(), mb.Messages());
        EXPECT_EQ(mb.PutSemaphoreValue() + mb.GetSemaphoreValue(), kSlots);
        // The box works: what it held comes out in order (a damaged message is dropped by the
        // Get that meets it), then messages go round.
        std::vector<std::string> left;
        for (int n = 0; n <= kSlots && mb.Messages() > 0; ++n)
            if (const std::string m = get(mb); m != "<none>")
                left.push_back(m);
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(put(mb, "Z"));
        mb.PutFront("Y", 1, 0, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(get(mb), "Y");
        EXPECT_EQ(get(mb), "Z");
        EXPECT_EQ(mb.Messages(), 0);
    }
}

// The count and index steps themselves stay in range whatever a peer wrote, without relying
// on the header check before them.
TEST_F(MailboxTest, CountAndIndexStepsStayInRangeOnAnyHeader)
{
    constexpr std::int32_t kSlots = 4;
    T_ProcessMailbox mb("steps", kSlots, 8, false, nullptr, "t");
    T_MB_SharedMemList& l = mb.List();
    PeerView peer("steps", kSlots, 8);
    peer.Write32(mb_header::Slots, kMin32); // steps take the mapped geometry, not this
    for (const std::int32_t v : {kMin32, -1, 0, kSlots - 1, kSlots, 1000, kMax32}) {
        SCOPED_TRACE(v);
        const auto inRange = [](std::int32_t i, std::int32_t last) { return i >= 0 && i <= last; };
        for (const bool inc : {true, false}) {
            l.SetCount(v);
            l.SetTotalPuts(kMax64);
            l.SetTotalGets(kMax64);
            inc ? mb.IncCount() : mb.DecCount();
            EXPECT_TRUE(inRange(l.GetCount(), kSlots)) << l.GetCount();
            EXPECT_EQ(inc ? l.GetTotalPuts() : l.GetTotalGets(), kMin64);
        }
        for (const int step : {0, 1, 2}) {
            l.SetReadIndex(v);
            l.SetWriteIndex(v);
            if (step == 0)
                mb.NextReadIndex();
            else if (step == 1)
                mb.PrevReadIndex();
            else
                mb.NextWriteIndex();
            EXPECT_TRUE(inRange(step == 2 ? l.GetWriteIndex() : l.GetReadIndex(), kSlots - 1));
        }
    }
    // Within range the steps are the ring's.
    l.SetReadIndex(0);
    mb.PrevReadIndex();
    EXPECT_EQ(l.GetReadIndex(), kSlots - 1);
    mb.NextReadIndex();
    EXPECT_EQ(l.GetReadIndex(), 0);
    l.SetCount(kSlots);
    mb.IncCount();
    EXPECT_EQ(l.GetCount(), kSlots);
}

} // namespace mailbox_test
