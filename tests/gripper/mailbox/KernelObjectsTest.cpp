#include "gripper/mailbox/KernelObjects.h"
#include "gripper/mailbox/SharedMemList.h"
#include "MailboxTestSupport.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>
#include <cstring>
#include <thread>

namespace kernel_objects_test {

using namespace gripper;

using KernelObjects = MailboxTest;
using SlotList = MailboxTest;

TEST_F(KernelObjects, SharedMemorySecondOpenerSeesTheFirstsData)
{
    auto first = std::make_unique<T_SharedMem>("blk", 64, "a");
    EXPECT_TRUE(first->CreatedNew);
    auto* bytes = static_cast<unsigned char*>(first->View);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bytes[i], 0);
    std::memcpy(first->View, "hello", 5);
    {
        T_SharedMem second("blk", 64, "b");
        EXPECT_FALSE(second.CreatedNew);
        EXPECT_EQ(std::memcmp(second.View, "hello", 5), 0);
        // Asking for more than the block holds is refused, never mapped past its end.
        EXPECT_THROW(T_SharedMem("blk", 4096, "c"), SilentAbort);
    }
    first.reset();
    // The last handle removed it: a new creation starts from zeros.
    T_SharedMem again("blk", 64, "d");
    EXPECT_TRUE(again.CreatedNew);
    EXPECT_EQ(static_cast<unsigned char*>(again.View)[0], 0);
}

TEST_F(KernelObjects, SemaphoreKeepsTheCreatorsCountAndMaximum)
{
    T_Semaphore a("sem", 2, 2);
    EXPECT_TRUE(a.Wait(0));
    T_Semaphore b("sem", 2, 5); // an existing semaphore keeps its count and maximum
    EXPECT_EQ(b.Value(), 1);
    EXPECT_EQ(b.Maximum(), 2);
    EXPECT_TRUE(b.Wait(0));
    EXPECT_FALSE(a.Wait(0));
    EXPECT_TRUE(a.Release());
    EXPECT_TRUE(a.Release());
    EXPECT_FALSE(b.Release()); // never above its maximum
    EXPECT_THROW(T_Semaphore("bad", 3, 2), SilentAbort);
}

TEST_F(KernelObjects, MutexHeldByAnotherThreadAndEvents)
{
    T_Mutex m("mtx");
    std::atomic<bool> held{false}, done{false};
    std::thread owner([&] {
        T_Mutex mine("mtx");
        EXPECT_TRUE(mine.Wait(-1));
        held = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mine.Release();
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(m.Wait(0));
    // It does not wait for the owner, who holds on until told: a bound far above what a
    // loaded machine delays.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    done = true;
    owner.join();
    EXPECT_TRUE(m.Wait(1000));
    EXPECT_TRUE(m.Release());

    T_Event e("evt", true, false);
    T_Event other("evt", false, false); // the creator decides the kind
    EXPECT_TRUE(other.ManualReset);
    EXPECT_FALSE(e.Wait(0));
    EXPECT_TRUE(e.Signal());
    EXPECT_TRUE(other.IsSignalled());
    EXPECT_TRUE(other.Wait(0));
    EXPECT_TRUE(e.IsSignalled()); // manual reset: stays set
    EXPECT_TRUE(e.Reset());
    EXPECT_FALSE(other.IsSignalled());
}

TEST(SecondsToMs, RoundedAndNeverNegative)
{
    EXPECT_EQ(SecondsToMs(0.1f), 100);
    EXPECT_EQ(SecondsToMs(0.0016f), 2);
    EXPECT_EQ(SecondsToMs(0.0f), 0);
    EXPECT_EQ(SecondsToMs(-2.0f), 0);
}

TEST_F(SlotList, BlockLayoutAndAttachCount)
{
    EXPECT_EQ(MailboxBlockSize(2, 424), 904);
    EXPECT_EQ(MailboxBlockSize(200, 256), 52048);
    EXPECT_EQ(MailboxBlockSize(0, 4), -1);

    auto a = std::make_unique<T_MB_SharedMemList>("MB_Grevon_Gripper_TaskCmd", 2, 424, "a");
    EXPECT_EQ(a->Size, 904);
    const auto* base = static_cast<const std::uint8_t*>(a->View);
    std::int32_t h[10];
    std::memcpy(h, base, sizeof h);
    EXPECT_EQ(h[0], 1);  // AttachCount
    EXPECT_EQ(h[1], 0);  // WriteIndex
    EXPECT_EQ(h[2], 0);  // ReadIndex
    EXPECT_EQ(h[3], 0);  // Count
    EXPECT_EQ(h[8], 2);  // Slots at 32
    EXPECT_EQ(h[9], 424); // SlotSize at 36
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(a->SlotLengthPtr(0)) - base, 48);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(a->SlotLengthPtr(1)) - base, 52);
    EXPECT_EQ(a->SlotDataPtr(0) - base, 56);
    EXPECT_EQ(a->SlotDataPtr(1) - base, 480);
    EXPECT_EQ(a->SlotDataPtr(2), nullptr);
    EXPECT_EQ(a->SlotDataPtr(-1), nullptr);

    {
        T_MB_SharedMemList b("MB_Grevon_Gripper_TaskCmd", 2, 424, "b");
        EXPECT_EQ(a->GetAttachCount(), 2);
        // Another geometry is refused and changes nothing.
        EXPECT_THROW(T_MB_SharedMemList("MB_Grevon_Gripper_TaskCmd", 2, 52, "c"), SilentAbort);
        EXPECT_EQ(a->GetAttachCount(), 2);
    }
    EXPECT_EQ(a->GetAttachCount(), 1);
}

TEST_F(SlotList, SlotBoundsAndShortBuffers)
{
    T_MB_SharedMemList l("lst", 2, 424, "t");
    std::vector<std::uint8_t> msg(425, 'x');
    EXPECT_TRUE(l.WriteSlot(msg.data(), 424, 0));
    EXPECT_FALSE(l.WriteSlot(msg.data(), 425, 1));
    EXPECT_EQ(*l.SlotLengthPtr(1), 0); // left as it was

    std::vector<std::uint8_t> small(256), big(424);
    std::int32_t len = 0;
    EXPECT_TRUE(l.PeekSlot(big.data(), 424, 0, len));
    EXPECT_TRUE(l.PeekSlot(big.data(), 424, 0, len));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(l.ReadSlot(small.data(), 256, 0, len));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(40));
    EXPECT_EQ(len, 424);
    EXPECT_TRUE(l.ReadSlot(big.data(), 424, 0, len));
    EXPECT_EQ(*l.SlotLengthPtr(0), 0);
    EXPECT_FALSE(l.ReadSlot(big.data(), 424, 2, len));
    // A length word damaged by a peer is never used as a size.
    *l.SlotLengthPtr(1) = 100000;
    EXPECT_FALSE(l.PeekSlot(big.data(), 424, 1, len));
}

} // namespace kernel_objects_test
