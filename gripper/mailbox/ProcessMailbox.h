#pragma once

#include "gripper/mailbox/KernelObjects.h"
#include "gripper/mailbox/SharedMemList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace gripper {

// Trace record sent to a monitor mailbox, 204 bytes little-endian:
//   0 Time f64 (days since 30.12.1899, local) | 8 Owner string[40] | 49 MailboxName string[40]
//  90 Spare string[20] | 111 Info string[80] | 192 TimeoutMs i32 | 196 TraceOp i32 | 200 CountAfter i32
// (string[n]: a length byte and n character bytes).
struct T_MB_Trace {
    double Time = 0;
    std::string Owner;
    std::string MailboxName;
    std::string Spare;
    std::string Info;
    std::int32_t TimeoutMs = 0;
    std::int32_t TraceOp = 0;
    std::int32_t CountAfter = 0;

    static constexpr std::size_t Size = 204;
    enum Op : std::int32_t { Created = 1, Clear = 3, Get = 4, Put = 7, PutFront = 10, Peek = 14 };
    std::array<std::uint8_t, Size> Encode() const;
    static T_MB_Trace Decode(const std::uint8_t* bytes);
};

// Local date and time as a day count since 30 December 1899 (fraction = time of day).
double NowAsDays();

// The messages that waited in a mailbox when a handle opened it: the Count oldest after the
// first TotalGets messages ever taken.
struct T_MB_Backlog {
    std::int64_t TotalGets = 0;
    std::int32_t Count = 0;
};

// A named, bounded first-in-first-out queue of fixed-size slots shared by threads and
// processes. Every operation waits for its semaphore first (with the caller's time-out),
// then for the mutex (without limit), and holds the mutex only for the copy and the header.
class T_Mailbox {
public:
    T_Mailbox(const T_Mailbox&) = delete;
    T_Mailbox& operator=(const T_Mailbox&) = delete;
    virtual ~T_Mailbox();

    // Time-outs in ms for these (0: no waiting, -1: without limit).
    void Put(const void* message, std::int32_t length, std::int32_t timeoutMs, bool& ok);
    void PutFront(const void* message, std::int32_t length, std::int32_t timeoutMs, bool& ok);
    void Get(void* buffer, std::int32_t bufferSize, std::int32_t timeoutMs, bool& ok, std::int32_t& length);
    void Peek(void* buffer, std::int32_t bufferSize, std::int32_t timeoutMs, bool& ok, std::int32_t& length);
    void Remove(std::int32_t timeoutMs, bool& ok);
    // Time-outs in seconds for these; 0 and negative values do not wait.
    void PutTimed(const void* message, std::int32_t length, float timeoutS, bool& ok);
    void PutFrontTimed(const void* message, std::int32_t length, float timeoutS, bool& ok);
    void GetTimed(void* buffer, std::int32_t bufferSize, float timeoutS, bool& ok, std::int32_t& length);
    void GetNow(void* buffer, std::int32_t bufferSize, bool& ok, std::int32_t& length);
    void PeekNow(void* buffer, std::int32_t bufferSize, bool& ok, std::int32_t& length);

    // Messages held (a snapshot read without the mutex), never outside 0..slots.
    std::int32_t Messages() const;
    // Drops every message.
    void Clear();
    // What waited when this handle opened the mailbox (nothing when it created it).
    const T_MB_Backlog& BacklogAtOpen() const { return backlogAtOpen_; }
    // Drops what is left of a backlog, oldest first; a message put after it stays, also
    // while others put and take.
    void ClearBacklog(const T_MB_Backlog& backlog);

    void EnableEvents(bool on);
    bool EventsEnabled() const { return eventsEnabled_; }

    const std::string& Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    T_Event* EmptyEvent() const { return emptyEvent_.get(); }
    T_Event* NotEmptyEvent() const { return notEmptyEvent_.get(); }
    std::int32_t PutSemaphoreValue() const { return putSem_->Value(); }
    std::int32_t GetSemaphoreValue() const { return getSem_->Value(); }

    // The queue's storage, over which the operations above work.
    [[nodiscard]] virtual bool WriteSlot(const void* data, std::int32_t length, std::int32_t index) = 0;
    [[nodiscard]] virtual bool ReadSlot(void* buffer, std::int32_t size, std::int32_t index, std::int32_t& length) = 0;
    [[nodiscard]] virtual bool PeekSlot(void* buffer, std::int32_t size, std::int32_t index, std::int32_t& length) = 0;
    [[nodiscard]] virtual bool ClearSlot(std::int32_t index) = 0;
    // The slot's length word tells a message that fits the slot.
    [[nodiscard]] virtual bool SlotLengthInRange(std::int32_t index) const = 0;
    virtual std::int32_t GetCount() const = 0;
    virtual std::int64_t GetTotalGets() const = 0;
    virtual std::int32_t GetWriteIndex() const = 0;
    virtual std::int32_t GetReadIndex() const = 0;
    virtual void IncCount() = 0;
    virtual void DecCount() = 0;
    virtual void NextWriteIndex() = 0;
    virtual void NextReadIndex() = 0;
    virtual void PrevReadIndex() = 0;
    virtual std::int32_t GetSlotSize() const = 0;
    virtual std::int32_t GetSlots() const = 0;
    virtual bool GetTraceFlag(std::int32_t op) const = 0;
    virtual void SetTraceFlag(std::int32_t op, bool on) = 0;

protected:
    T_Mailbox(const std::string& name, std::int32_t slots, T_Mailbox* monitor, const std::string& owner);
    void unlock();
    // Takes a unit of sem (caller's time-out), then the mutex; false when either fails, with
    // a unit taken given back. Also false, with the header repaired and the mutex released,
    // when the mutex's last owner died holding it or the header is out of range.
    bool enter(T_Semaphore& sem, std::int32_t timeoutMs);
    // Gives up an operation whose slot step was refused: mutex released, unit given back.
    void abandon(T_Semaphore& sem);
    // Ends a completed operation: the opposite semaphore, the mutex, then the trace record.
    void finish(T_Semaphore& opposite, bool traced, std::int32_t op);
    // Drops the oldest message and ends the operation; entered on the get semaphore.
    void dropOldest();
    // Header words a peer can write, checked before an operation works with them.
    [[nodiscard]] virtual bool HeaderInRange() const = 0;
    // After an owner died in the middle of an operation, or a peer wrote the header out of
    // range: every word back in range.
    virtual void Repair() = 0;
    bool Trace(std::int32_t op, std::int32_t timeoutMs);
    void SendTraceRecord(std::int32_t op);
    void InitTraceRecords(std::int32_t slots, std::int32_t slotSize);

    std::string owner_;
    std::string name_;
    const std::int32_t slots_; // as this opener mapped them
    T_Mailbox* monitor_;
    std::unique_ptr<T_Mutex> mutex_;
    std::unique_ptr<T_Semaphore> putSem_;
    std::unique_ptr<T_Semaphore> getSem_;
    std::unique_ptr<T_Event> emptyEvent_;
    std::unique_ptr<T_Event> notEmptyEvent_;
    bool eventsEnabled_ = false;
    std::array<T_MB_Trace, 5> traces_{};
    T_MB_Backlog backlogAtOpen_;
};

// The mailbox over a named shared block.
class T_ProcessMailbox : public T_Mailbox {
public:
    // Throws SilentAbort when a kernel object or the block cannot be created, or when the
    // block exists with another slot count or size.
    T_ProcessMailbox(const std::string& name, std::int32_t slots, std::int32_t slotSize, bool events,
                     T_Mailbox* monitor, const std::string& owner);
    ~T_ProcessMailbox() override;

    T_MB_SharedMemList& List() { return *list_; }

    [[nodiscard]] bool WriteSlot(const void* data, std::int32_t length, std::int32_t index) override;
    [[nodiscard]] bool ReadSlot(void* buffer, std::int32_t size, std::int32_t index, std::int32_t& length) override;
    [[nodiscard]] bool PeekSlot(void* buffer, std::int32_t size, std::int32_t index, std::int32_t& length) override;
    [[nodiscard]] bool ClearSlot(std::int32_t index) override;
    [[nodiscard]] bool SlotLengthInRange(std::int32_t index) const override;
    std::int32_t GetCount() const override;
    std::int64_t GetTotalGets() const override;
    std::int32_t GetWriteIndex() const override;
    std::int32_t GetReadIndex() const override;
    // Count and indices move within the mapped geometry, starting from a word held in range
    // should a peer have written it out of range; the 64-bit totals wrap round.
    void IncCount() override;
    void DecCount() override;
    void NextWriteIndex() override;
    void NextReadIndex() override;
    void PrevReadIndex() override;
    std::int32_t GetSlotSize() const override;
    std::int32_t GetSlots() const override;
    bool GetTraceFlag(std::int32_t op) const override;
    void SetTraceFlag(std::int32_t op, bool on) override;

protected:
    [[nodiscard]] bool HeaderInRange() const override;
    void Repair() override;

private:
    std::unique_ptr<T_MB_SharedMemList> list_;
};

} // namespace gripper
