#pragma once

#include "gripper/mailbox/KernelObjects.h"

#include <cstdint>

namespace gripper {

// Layout of a mailbox block (little-endian, no gaps):
//   0 AttachCount i32 | 4 WriteIndex i32 | 8 ReadIndex i32 | 12 Count i32 |
//  16 TotalGets i64 | 24 TotalPuts i64 | 32 Slots i32 | 36 SlotSize i32 |
//  40..44 trace flags Put, PutFront, Get, Peek, Clear (u8) | 45..47 reserved |
//  48 length words (i32 per slot) | 48 + 4 x Slots slot data.
namespace mb_header {
constexpr std::size_t AttachCount = 0;
constexpr std::size_t WriteIndex = 4;
constexpr std::size_t ReadIndex = 8;
constexpr std::size_t Count = 12;
constexpr std::size_t TotalGets = 16;
constexpr std::size_t TotalPuts = 24;
constexpr std::size_t Slots = 32;
constexpr std::size_t SlotSize = 36;
constexpr std::size_t TraceFlagPut = 40;
constexpr std::size_t TraceFlagPutFront = 41;
constexpr std::size_t TraceFlagGet = 42;
constexpr std::size_t TraceFlagPeek = 43;
constexpr std::size_t TraceFlagClear = 44;
constexpr std::size_t Size = 48; // T_MB_Header
} // namespace mb_header

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the mailbox layout is little-endian");

// Bytes of a mailbox block; -1 when it would not fit a 32-bit size.
std::int64_t MailboxBlockSize(std::int32_t slots, std::int32_t slotSize);

// The storage of one mailbox: header, length words and slots in a named block. Not locked
// by itself: the mailbox holds its mutex around every call.
class T_MB_SharedMemList : public T_SharedMem {
public:
    // Creates the block (header written) or attaches to it (AttachCount + 1). An existing
    // block with another slot count or slot size is refused (SilentAbort): its offsets
    // would not be ours.
    T_MB_SharedMemList(const std::string& name, std::int32_t slots, std::int32_t slotSize, const std::string& owner);
    ~T_MB_SharedMemList() override; // AttachCount - 1

    std::int32_t GetWriteIndex() const;
    std::int32_t GetReadIndex() const;
    std::int32_t GetCount() const;
    std::int32_t GetSlots() const;
    std::int32_t GetSlotSize() const;
    std::int32_t GetAttachCount() const;
    std::int64_t GetTotalGets() const;
    std::int64_t GetTotalPuts() const;
    void SetWriteIndex(std::int32_t v);
    void SetReadIndex(std::int32_t v);
    void SetCount(std::int32_t v);
    void SetTotalGets(std::int64_t v);
    void SetTotalPuts(std::int64_t v);

    bool GetTraceFlagPut() const { return flag(mb_header::TraceFlagPut); }
    bool GetTraceFlagPutFront() const { return flag(mb_header::TraceFlagPutFront); }
    bool GetTraceFlagGet() const { return flag(mb_header::TraceFlagGet); }
    bool GetTraceFlagPeek() const { return flag(mb_header::TraceFlagPeek); }
    bool GetTraceFlagClear() const { return flag(mb_header::TraceFlagClear); }
    void SetTraceFlagPut(bool on) { setFlag(mb_header::TraceFlagPut, on); }
    void SetTraceFlagPutFront(bool on) { setFlag(mb_header::TraceFlagPutFront, on); }
    void SetTraceFlagGet(bool on) { setFlag(mb_header::TraceFlagGet, on); }
    void SetTraceFlagPeek(bool on) { setFlag(mb_header::TraceFlagPeek, on); }
    void SetTraceFlagClear(bool on) { setFlag(mb_header::TraceFlagClear, on); }

    // The geometry this opener mapped, which bounds every index and count.
    std::int32_t MappedSlots() const { return slots_; }
    std::int32_t MappedSlotSize() const { return slotSize_; }
    // Every header word a peer may write lies where the mapped geometry allows: Slots and
    // SlotSize as mapped, the read and write indices in 0..slots - 1, Count in 0..slots.
    [[nodiscard]] bool HeaderInRange() const;
    // Puts the words that are out of range back in range: Slots and SlotSize as mapped, a
    // bad Count from the messages the caller knows of (held to 0..slots), a bad index from
    // the other one and the count (the oldest message lies Count slots behind the write
    // index), both bad: reading from slot 0. Words in range are left as they are.
    void RepairHeader(std::int32_t messages);

    [[nodiscard]] bool IsValidSlot(std::int32_t index) const;
    // A valid slot whose length word lies in 0..slot size.
    [[nodiscard]] bool SlotLengthInRange(std::int32_t index) const;
    std::int32_t* SlotLengthPtr(std::int32_t index) const;
    std::uint8_t* SlotDataPtr(std::int32_t index) const;
    [[nodiscard]] bool ClearSlot(std::int32_t index);
    [[nodiscard]] bool InitSlot(std::int32_t index);
    [[nodiscard]] bool WriteSlot(const void* message, std::int32_t length, std::int32_t index);
    // False when the buffer is smaller than the message: length then tells its size and
    // the message stays in its slot. A length word outside 0..slot size is damage: false
    // with length 0, the slot as it was.
    [[nodiscard]] bool ReadSlot(void* buffer, std::int32_t bufferSize, std::int32_t index, std::int32_t& length);
    [[nodiscard]] bool PeekSlot(void* buffer, std::int32_t bufferSize, std::int32_t index, std::int32_t& length);

private:
    bool flag(std::size_t offset) const;
    void setFlag(std::size_t offset, bool on);
    std::int32_t load32(std::size_t offset) const;
    void store32(std::size_t offset, std::int32_t v);
    bool copyOut(void* buffer, std::int32_t bufferSize, std::int32_t index, std::int32_t& length, bool clear,
                 bool pause);

    // The geometry this opener mapped (checked equal to the header's at attach): bounds come
    // from here, never from values a peer could have written.
    std::int32_t slots_;
    std::int32_t slotSize_;
    std::uint8_t* header_ = nullptr;
    std::int32_t* lengths_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

} // namespace gripper
