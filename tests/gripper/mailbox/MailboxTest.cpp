#include "MailboxTestSupport.h"

#include <chrono>
#include <vector>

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
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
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
    EXPECT_LT(waited, std::chrono::seconds(3));
    t0 = std::chrono::steady_clock::now();
    mb.GetTimed(buf.data(), 424, 0.0f, ok, len);
    EXPECT_FALSE(ok);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));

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
