/*
 * Keeps one mailbox's ring of fixed-size message slots in a named memory block that several
 * openers can map: a 48-byte header, one length word per slot, then the slot bytes. The
 * constructor writes a fresh header or checks that an existing one has the same geometry, and only
 * then counts itself as attached. Slot calls are bounded by the mapped geometry, not by header
 * values, so a damaged header cannot lead them out of the block. Moving the indices and Count is
 * left to the caller, as is the locking.
 */
#include "gripper/mailbox/SharedMemList.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace gripper {

namespace {

// Slows a caller that retries a failing ReadSlot in a loop to at most about 20 tries a second.
void pause50ms()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Runs while the base class argument is built, before a block is opened, so an impossible geometry
// throws with nothing to release. The narrowing cast loses nothing because MailboxBlockSize
// returns at most 0x7FFFFFFF.
std::int32_t checkedSize(const std::string& name, std::int32_t slots, std::int32_t slotSize)
{
    const std::int64_t size = MailboxBlockSize(slots, slotSize);
    if (size <= 0)
        throw SilentAbort("T_MB_SharedMemList.Create : " + name + " : Slots=" + std::to_string(slots) +
                          " SlotSize=" + std::to_string(slotSize));
    return static_cast<std::int32_t>(size);
}

} // namespace

// 3 slots of 100 bytes need 48 + 12 + 300 = 360 bytes. The arithmetic is 64-bit, so even the
// largest 32-bit arguments cannot overflow before the limit is tested. A slot size of 0 is
// accepted and leaves just header and length words.
std::int64_t MailboxBlockSize(std::int32_t slots, std::int32_t slotSize)
{
    if (slots <= 0 || slotSize < 0)
        return -1;
    const std::int64_t size = 48 + 4 * static_cast<std::int64_t>(slots) +
                              static_cast<std::int64_t>(slots) * static_cast<std::int64_t>(slotSize);
    return size > 0x7FFFFFFF ? -1 : size;
}

T_MB_SharedMemList::T_MB_SharedMemList(const std::string& name, std::int32_t slots, std::int32_t slotSize,
                                       const std::string& owner)
    : T_SharedMem(name, checkedSize(name, slots, slotSize), owner), slots_(slots), slotSize_(slotSize)
{
    if (!View)
        throw SilentAbort("T_MB_SharedMemList.Create : " + name + " : no view");
    header_ = static_cast<std::uint8_t*>(View);
    lengths_ = reinterpret_cast<std::int32_t*>(header_ + mb_header::Size);
    // With 3 slots the length words fill bytes 48..59 and the data starts at 60.
    data_ = header_ + mb_header::Size + 4 * static_cast<std::size_t>(slots);
    if (CreatedNew) {
        store32(mb_header::WriteIndex, 0);
        store32(mb_header::ReadIndex, 0);
        store32(mb_header::Count, 0);
        SetTotalGets(0);
        SetTotalPuts(0);
        store32(mb_header::Slots, slots);
        store32(mb_header::SlotSize, slotSize);
        for (std::int32_t i = 0; i < slots; ++i)
            (void)InitSlot(i); // every index below slots is a slot of this view
        store32(mb_header::AttachCount, 1);
        return;
    }
    // Compared before AttachCount is raised: when a constructor throws, this class's destructor
    // does not run, so a count added earlier would never be taken back.
    if (load32(mb_header::Slots) != slots || load32(mb_header::SlotSize) != slotSize) {
        const std::string theirs =
            std::to_string(load32(mb_header::Slots)) + " x " + std::to_string(load32(mb_header::SlotSize));
        header_ = nullptr;
        lengths_ = nullptr;
        data_ = nullptr;
        View = nullptr;
        Destroy();
        throw SilentAbort("T_MB_SharedMemList.Create : " + name + " : the mailbox has " + theirs + ", not " +
                          std::to_string(slots) + " x " + std::to_string(slotSize));
    }
    // One atomic step, so two openers attaching at the same moment are both counted.
    __atomic_add_fetch(reinterpret_cast<std::int32_t*>(header_ + mb_header::AttachCount), 1, __ATOMIC_RELAXED);
}

T_MB_SharedMemList::~T_MB_SharedMemList()
{
    if (header_)
        __atomic_sub_fetch(reinterpret_cast<std::int32_t*>(header_ + mb_header::AttachCount), 1, __ATOMIC_RELAXED);
}

// Returns -1 without a mapping, a value no intact index or count can have. Relaxed access keeps
// the single word whole but orders nothing around it; that order comes from the mutex the caller
// holds.
std::int32_t T_MB_SharedMemList::load32(std::size_t offset) const
{
    if (!header_)
        return -1;
    return __atomic_load_n(reinterpret_cast<const std::int32_t*>(header_ + offset), __ATOMIC_RELAXED);
}

void T_MB_SharedMemList::store32(std::size_t offset, std::int32_t v)
{
    if (header_)
        __atomic_store_n(reinterpret_cast<std::int32_t*>(header_ + offset), v, __ATOMIC_RELAXED);
}

std::int32_t T_MB_SharedMemList::GetWriteIndex() const { return load32(mb_header::WriteIndex); }
std::int32_t T_MB_SharedMemList::GetReadIndex() const { return load32(mb_header::ReadIndex); }
std::int32_t T_MB_SharedMemList::GetCount() const { return load32(mb_header::Count); }
std::int32_t T_MB_SharedMemList::GetSlots() const { return load32(mb_header::Slots); }
std::int32_t T_MB_SharedMemList::GetSlotSize() const { return load32(mb_header::SlotSize); }
std::int32_t T_MB_SharedMemList::GetAttachCount() const { return load32(mb_header::AttachCount); }
void T_MB_SharedMemList::SetWriteIndex(std::int32_t v) { store32(mb_header::WriteIndex, v); }
void T_MB_SharedMemList::SetReadIndex(std::int32_t v) { store32(mb_header::ReadIndex, v); }
void T_MB_SharedMemList::SetCount(std::int32_t v) { store32(mb_header::Count, v); }

std::int64_t T_MB_SharedMemList::GetTotalGets() const
{
    // Offsets 16 and 24 are multiples of 8, which these 64-bit atomics need; keep that when
    // changing the layout.
    return header_ ? __atomic_load_n(reinterpret_cast<const std::int64_t*>(header_ + mb_header::TotalGets),
                                     __ATOMIC_RELAXED)
                   : -1;
}

std::int64_t T_MB_SharedMemList::GetTotalPuts() const
{
    return header_ ? __atomic_load_n(reinterpret_cast<const std::int64_t*>(header_ + mb_header::TotalPuts),
                                     __ATOMIC_RELAXED)
                   : -1;
}

void T_MB_SharedMemList::SetTotalGets(std::int64_t v)
{
    if (header_)
        __atomic_store_n(reinterpret_cast<std::int64_t*>(header_ + mb_header::TotalGets), v, __ATOMIC_RELAXED);
}

void T_MB_SharedMemList::SetTotalPuts(std::int64_t v)
{
    if (header_)
        __atomic_store_n(reinterpret_cast<std::int64_t*>(header_ + mb_header::TotalPuts), v, __ATOMIC_RELAXED);
}

bool T_MB_SharedMemList::flag(std::size_t offset) const
{
    return header_ && __atomic_load_n(header_ + offset, __ATOMIC_RELAXED) != 0;
}

void T_MB_SharedMemList::setFlag(std::size_t offset, bool on)
{
    if (header_)
        __atomic_store_n(header_ + offset, static_cast<std::uint8_t>(on ? 1 : 0), __ATOMIC_RELAXED);
}

// Count may equal the slot count while an index may not: a full ring of 5 has Count 5 and equal
// read and write indices. Whether the three words agree with each other is not tested.
bool T_MB_SharedMemList::HeaderInRange() const
{
    if (!header_)
        return false;
    const auto index = [this](std::int32_t i) { return i >= 0 && i < slots_; };
    const std::int32_t count = GetCount();
    return GetSlots() == slots_ && GetSlotSize() == slotSize_ && index(GetWriteIndex()) && index(GetReadIndex()) &&
           count >= 0 && count <= slots_;
}

void T_MB_SharedMemList::RepairHeader(std::int32_t messages)
{
    if (!header_)
        return;
    store32(mb_header::Slots, slots_);
    store32(mb_header::SlotSize, slotSize_);
    // Settled before the indices, because a bad index is worked out from the count.
    std::int32_t count = GetCount();
    if (count < 0 || count > slots_) {
        count = std::clamp(messages, 0, slots_);
        SetCount(count);
    }
    // All of these lie in -slots..2 x slots: no overflow, whatever was written before.
    const auto wrap = [this](std::int32_t i) { return ((i % slots_) + slots_) % slots_; };
    const auto index = [this](std::int32_t i) { return i >= 0 && i < slots_; };
    const std::int32_t read = GetReadIndex();
    const std::int32_t write = GetWriteIndex();
    // With 5 slots, Count 3 and a good write index 1, a bad read index becomes 1 - 3 = -2, wrapped
    // to 3: the messages lie in slots 3, 4 and 0. The other way round, read index 3 gives write
    // index 6, wrapped to 1.
    if (index(read) && !index(write))
        SetWriteIndex(wrap(read + count));
    else if (!index(read) && index(write))
        SetReadIndex(wrap(write - count));
    else if (!index(read) && !index(write)) {
        // Without a good index the position of the messages is lost, so they are taken to start at
        // slot 0. A full ring wraps the write index back to 0 as well.
        SetReadIndex(0);
        SetWriteIndex(wrap(count));
    }
}

bool T_MB_SharedMemList::IsValidSlot(std::int32_t index) const
{
    return header_ && index >= 0 && index < slots_;
}

bool T_MB_SharedMemList::SlotLengthInRange(std::int32_t index) const
{
    if (!IsValidSlot(index))
        return false;
    const std::int32_t stored = __atomic_load_n(lengths_ + index, __ATOMIC_RELAXED);
    return stored >= 0 && stored <= slotSize_;
}

std::int32_t* T_MB_SharedMemList::SlotLengthPtr(std::int32_t index) const
{
    return IsValidSlot(index) ? lengths_ + index : nullptr;
}

// With 100-byte slots, slot 2 starts 200 bytes into the data area. An index out of range gives
// null.
std::uint8_t* T_MB_SharedMemList::SlotDataPtr(std::int32_t index) const
{
    return IsValidSlot(index) ? data_ + static_cast<std::size_t>(index) * static_cast<std::size_t>(slotSize_)
                              : nullptr;
}

bool T_MB_SharedMemList::ClearSlot(std::int32_t index)
{
    std::int32_t* len = SlotLengthPtr(index);
    if (!len)
        return false;
    // Only the length word is reset; the message bytes stay until the next write covers them.
    __atomic_store_n(len, 0, __ATOMIC_RELAXED);
    return true;
}

bool T_MB_SharedMemList::InitSlot(std::int32_t index)
{
    return ClearSlot(index);
}

// Overwrites the slot without looking at its old length, so the caller must pick a free one.
// Length 0 is a valid message, but a null pointer is refused even then.
bool T_MB_SharedMemList::WriteSlot(const void* message, std::int32_t length, std::int32_t index)
{
    if (!message || !IsValidSlot(index) || length < 0 || length > slotSize_)
        return false;
    std::memcpy(SlotDataPtr(index), message, static_cast<std::size_t>(length));
    __atomic_store_n(SlotLengthPtr(index), length, __ATOMIC_RELAXED);
    return true;
}

// Shared body of ReadSlot and PeekSlot. An empty slot is no failure: it returns true with length
// 0.
bool T_MB_SharedMemList::copyOut(void* buffer, std::int32_t bufferSize, std::int32_t index, std::int32_t& length,
                                 bool clear, bool pause)
{
    length = 0;
    if (!buffer)
        return false;
    if (!IsValidSlot(index)) {
        if (pause)
            pause50ms();
        return false;
    }
    // Read once: a peer may write it meanwhile. A length word outside the slot is damage,
    // never a size to copy nor to report.
    const std::int32_t stored = __atomic_load_n(SlotLengthPtr(index), __ATOMIC_RELAXED);
    if (stored < 0 || stored > slotSize_)
        return false;
    // Set before the buffer is measured, so a failing call still tells the size needed: an 80-byte
    // message and a 64-byte buffer give false, length 80 and an untouched slot.
    length = stored;
    if (length > bufferSize) {
        if (pause)
            pause50ms();
        return false;
    }
    std::memcpy(buffer, SlotDataPtr(index), static_cast<std::size_t>(length));
    // Cleared only after the copy; every failing path has returned by now and kept the message.
    if (clear)
        (void)ClearSlot(index); // the index was checked above
    return true;
}

bool T_MB_SharedMemList::ReadSlot(void* buffer, std::int32_t bufferSize, std::int32_t index, std::int32_t& length)
{
    return copyOut(buffer, bufferSize, index, length, true, true);
}

// Leaves the message in place and returns at once on failure, where ReadSlot clears on success and
// pauses on a bad index or a small buffer.
bool T_MB_SharedMemList::PeekSlot(void* buffer, std::int32_t bufferSize, std::int32_t index, std::int32_t& length)
{
    return copyOut(buffer, bufferSize, index, length, false, false);
}

} // namespace gripper
