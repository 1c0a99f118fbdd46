/*
 * Runs a bounded message queue whose slots lie in a named shared block, so that threads and
 * processes opening the same name work on one queue. An operation takes a semaphore unit, then the
 * mutex, lets the derived class move the slot data and header, and posts the unit that lets the
 * other side go on. One semaphore stands for free slots and the other for messages held. Trace
 * records are filled in during the operation and go to an optional monitor mailbox after the mutex
 * is released. A header left damaged is repaired on the next entry.
 */
#include "gripper/mailbox/ProcessMailbox.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace gripper {

namespace {

// The position of an op here is its index in traces_, so this list and that array must keep the
// same five entries.
constexpr std::int32_t kOps[] = {T_MB_Trace::Put, T_MB_Trace::PutFront, T_MB_Trace::Get, T_MB_Trace::Peek,
                                 T_MB_Trace::Clear};

// Answers -1 for an op without a record of its own, such as Created; callers test for that before
// they index traces_.
int traceIndex(std::int32_t op)
{
    for (int i = 0; i < 5; ++i)
        if (kOps[i] == op)
            return i;
    return -1;
}

// Fills a field of n + 1 bytes. Text longer than n is cut, and n must stay below 256 because the
// length goes into one byte.
void putString(std::uint8_t* at, const std::string& s, std::size_t n)
{
    const std::size_t len = s.size() < n ? s.size() : n;
    at[0] = static_cast<std::uint8_t>(len);
    std::memcpy(at + 1, s.data(), len);
}

std::string getString(const std::uint8_t* at, std::size_t n)
{
    // The length byte may come from damaged data, so it is capped at the field: with n = 40 a byte
    // of 200 yields 40 characters, not a read into the next field.
    const std::size_t len = at[0] < n ? at[0] : n;
    return std::string(reinterpret_cast<const char*>(at + 1), len);
}

// Totals count on past the largest value by wrapping round, as a peer's unsigned counter would.
std::int64_t NextTotal(std::int64_t total)
{
    // The sum is made unsigned because overflow of a signed integer is undefined behaviour.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(total) + 1u);
}

// The slot after i, 0 after the last one; 0 also for an index outside the slots.
std::int32_t NextIndex(std::int32_t i, std::int32_t slots)
{
    // With 4 slots, 2 gives 3, 3 gives 0, and the stray values 7 and -1 both give 0.
    return i >= 0 && i < slots - 1 ? i + 1 : 0;
}

// Copies through memcpy because a byte buffer need not be aligned for T; the bytes keep the
// machine's own order.
template <class T>
void putValue(std::uint8_t* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}

template <class T>
T getValue(const std::uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

double NowAsDays()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const double ms = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    // tm_gmtoff is the offset east of UTC in seconds, daylight saving included, so adding it turns
    // UTC seconds into local ones.
    const double localSeconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff) + ms / 1000.0;
    // 25569 is the number of days from 30 December 1899 to 1 January 1970: noon local time on that
    // later day gives 25569.5.
    return 25569.0 + localSeconds / 86400.0;
}

std::array<std::uint8_t, T_MB_Trace::Size> T_MB_Trace::Encode() const
{
    // Starts as zeros, so the unused tail of a short string is sent as zeros and not as leftover
    // memory.
    std::array<std::uint8_t, Size> b{};
    putValue(b.data() + 0, Time);
    // A string of n characters takes n + 1 bytes, which fixes the offsets: 8 + 41 = 49, 49 + 41 =
    // 90, 90 + 21 = 111, 111 + 81 = 192. Changing one length moves every later field, here and in
    // Decode.
    putString(b.data() + 8, Owner, 40);
    putString(b.data() + 49, MailboxName, 40);
    putString(b.data() + 90, Spare, 20);
    putString(b.data() + 111, Info, 80);
    putValue(b.data() + 192, TimeoutMs);
    putValue(b.data() + 196, TraceOp);
    putValue(b.data() + 200, CountAfter);
    return b;
}

// Reads at fixed offsets up to byte 203 without a length check, so the caller must supply at least
// Size bytes.
T_MB_Trace T_MB_Trace::Decode(const std::uint8_t* b)
{
    T_MB_Trace t;
    t.Time = getValue<double>(b + 0);
    t.Owner = getString(b + 8, 40);
    t.MailboxName = getString(b + 49, 40);
    t.Spare = getString(b + 90, 20);
    t.Info = getString(b + 111, 80);
    t.TimeoutMs = getValue<std::int32_t>(b + 192);
    t.TraceOp = getValue<std::int32_t>(b + 196);
    t.CountAfter = getValue<std::int32_t>(b + 200);
    return t;
}

// ---------------------------------------------------------------- T_Mailbox

T_Mailbox::T_Mailbox(const std::string& name, std::int32_t slots, T_Mailbox* monitor, const std::string& owner)
    : owner_(owner.substr(0, 255)), name_(name), slots_(slots), monitor_(monitor)
{
    mutex_ = std::make_unique<T_Mutex>("MUTEX_" + name);
    // The put semaphore starts with every slot free, the get semaphore with no message. With 4
    // slots and three messages put, they stand at 1 and 3.
    putSem_ = std::make_unique<T_Semaphore>("SEMAPHORE_PUT_" + name, slots, slots);
    getSem_ = std::make_unique<T_Semaphore>("SEMAPHORE_GET_" + name, 0, slots + 1);
}

T_Mailbox::~T_Mailbox() = default;

void T_Mailbox::unlock()
{
    mutex_->Release();
}

void T_Mailbox::EnableEvents(bool on)
{
    if (on) {
        try {
            if (!emptyEvent_)
                emptyEvent_ = std::make_unique<T_Event>("EVENT_GET0_" + name_, true, false);
            if (!notEmptyEvent_)
                notEmptyEvent_ = std::make_unique<T_Event>("EVENT_PUT1_" + name_, true, false);
        } catch (const SilentAbort&) {
            // A mailbox works without its events; they only show emptiness.
        }
        // Events count as enabled only when both exist, so Put and Get may use both pointers after
        // testing this one flag. If one could not be created, a later call tries only the missing
        // one.
        eventsEnabled_ = emptyEvent_ && notEmptyEvent_;
    } else if (eventsEnabled_) {
        emptyEvent_.reset();
        notEmptyEvent_.reset();
        eventsEnabled_ = false;
    }
}

// Fills the op's record and tells the caller whether to send it. Sending is a separate step so
// that it can wait until the mutex is free.
bool T_Mailbox::Trace(std::int32_t op, std::int32_t timeoutMs)
{
    const int i = traceIndex(op);
    if (i < 0 || !GetTraceFlag(op))
        return false;
    T_MB_Trace& t = traces_[static_cast<std::size_t>(i)];
    t.Time = NowAsDays();
    t.TimeoutMs = timeoutMs;
    t.TraceOp = op;
    t.CountAfter = Messages();
    return true;
}

void T_Mailbox::SendTraceRecord(std::int32_t op)
{
    const int i = traceIndex(op);
    if (!monitor_ || i < 0)
        return;
    const auto bytes = traces_[static_cast<std::size_t>(i)].Encode();
    bool ok = false;
    // Waits at most 100 ms for a free slot in the monitor. The result is dropped: a full monitor
    // costs a trace record and does not fail the traced operation.
    monitor_->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
}

// Calls Messages(), which reaches the derived class's storage, so it must run from the derived
// constructor once the block is attached, not from the base one.
void T_Mailbox::InitTraceRecords(std::int32_t slots, std::int32_t slotSize)
{
    T_MB_Trace t;
    t.Time = NowAsDays();
    t.Owner = owner_;
    t.MailboxName = name_;
    if (monitor_) {
        T_MB_Trace created = t;
        created.Info = " Size=" + std::to_string(slotSize) + " Slots=" + std::to_string(slots);
        created.TraceOp = T_MB_Trace::Created;
        created.CountAfter = Messages();
        const auto bytes = created.Encode();
        bool ok = false;
        monitor_->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
    }
    // Each record starts with owner and name in place; Trace later overwrites only time, time-out,
    // op and count.
    traces_.fill(t);
}

bool T_Mailbox::enter(T_Semaphore& sem, std::int32_t timeoutMs)
{
    // The semaphore comes before the mutex: a Put waiting for space while holding the mutex would
    // keep out the Get that could make that space.
    if (!sem.Wait(timeoutMs))
        return false;
    // The caller's time-out covers only the semaphore; this wait has no limit.
    const T_Mutex::Result taken = mutex_->WaitEx(-1);
    if (taken == T_Mutex::Result::Taken && HeaderInRange())
        return true;
    // The unit taken is given back first: the counts stay whole, and the repair finds the
    // semaphores as they stand between operations.
    sem.Release();
    // After Failed the mutex is not held, so there is nothing this caller may repair or release.
    if (taken != T_Mutex::Result::Failed) {
        // The last owner died inside an operation, or a peer wrote the header out of range:
        // back in range, released, and this operation fails as one that met an abandoned
        // mutex. The next one works.
        Repair();
        mutex_->Release();
    }
    return false;
}

void T_Mailbox::abandon(T_Semaphore& sem)
{
    unlock();
    sem.Release();
}

void T_Mailbox::finish(T_Semaphore& opposite, bool traced, std::int32_t op)
{
    // Posted while the mutex is still held, so the next owner finds the unit already there. The
    // trace record goes last, because a wait on a full monitor would otherwise hold up every user
    // of this mailbox.
    opposite.Release();
    unlock();
    if (traced)
        SendTraceRecord(op);
}

void T_Mailbox::Put(const void* message, std::int32_t length, std::int32_t timeoutMs, bool& ok)
{
    ok = false;
    if (!enter(*putSem_, timeoutMs))
        return;
    // A message longer than a slot is refused; nothing is queued.
    if (!WriteSlot(message, length, GetWriteIndex())) {
        abandon(*putSem_);
        return;
    }
    // Index and count move only after the slot is written, so a refused message leaves the header
    // as it was. With 4 slots and write index 3, the message lands in slot 3 and the index becomes
    // 0.
    NextWriteIndex();
    IncCount();
    const bool traced = Trace(T_MB_Trace::Put, timeoutMs);
    // A count of 1 after the increment means the queue was empty before, the only moment at which
    // the events change here.
    if (eventsEnabled_ && GetCount() == 1) {
        notEmptyEvent_->Signal();
        emptyEvent_->Reset();
    }
    ok = true;
    finish(*getSem_, traced, T_MB_Trace::Put);
}

void T_Mailbox::PutFront(const void* message, std::int32_t length, std::int32_t timeoutMs, bool& ok)
{
    ok = false;
    if (!enter(*putSem_, timeoutMs))
        return;
    // Steps back to the slot before the oldest message, which the put unit guarantees to be free.
    // With 4 slots, read index 0 becomes 3; if the write is refused, NextReadIndex turns 3 back
    // into 0.
    PrevReadIndex();
    if (!WriteSlot(message, length, GetReadIndex())) {
        NextReadIndex();
        abandon(*putSem_);
        return;
    }
    IncCount();
    const bool traced = Trace(T_MB_Trace::PutFront, timeoutMs);
    ok = true;
    finish(*getSem_, traced, T_MB_Trace::PutFront);
}

void T_Mailbox::Get(void* buffer, std::int32_t bufferSize, std::int32_t timeoutMs, bool& ok, std::int32_t& length)
{
    ok = false;
    length = 0;
    if (!enter(*getSem_, timeoutMs))
        return;
    const std::int32_t oldest = GetReadIndex();
    // A length word a peer damaged leaves no message to copy: it is dropped like one read,
    // so that the queue goes on behind it, and this Get fails.
    const bool damaged = !SlotLengthInRange(oldest);
    if (damaged) {
        (void)ClearSlot(oldest); // the index was checked on entry
    } else if (!ReadSlot(buffer, bufferSize, oldest, length)) {
        // A buffer too small for the oldest message: the message stays where it is and the
        // caller learns its length, rather than losing it with a success.
        abandon(*getSem_);
        return;
    }
    // Reached both for a message read and for a damaged one dropped: either way the slot is free,
    // and the put semaphore gets its unit.
    NextReadIndex();
    DecCount();
    const bool traced = Trace(T_MB_Trace::Get, timeoutMs);
    if (eventsEnabled_ && GetCount() < 1) {
        emptyEvent_->Signal();
        notEmptyEvent_->Reset();
    }
    ok = !damaged;
    finish(*putSem_, traced, T_MB_Trace::Get);
}

// Holds a get unit while it looks, so with a single message queued a Get that does not wait can
// fail during a peek.
void T_Mailbox::Peek(void* buffer, std::int32_t bufferSize, std::int32_t timeoutMs, bool& ok, std::int32_t& length)
{
    ok = false;
    length = 0;
    if (!enter(*getSem_, timeoutMs))
        return;
    ok = PeekSlot(buffer, bufferSize, GetReadIndex(), length);
    const bool traced = Trace(T_MB_Trace::Peek, timeoutMs);
    finish(*getSem_, traced, T_MB_Trace::Peek); // the unit taken goes back: the message stays
}

void T_Mailbox::dropOldest()
{
    (void)ClearSlot(GetReadIndex()); // the message goes either way: dropping is all that is asked
    NextReadIndex();
    DecCount();
    // Dropped messages are not traced one by one, so the op passed here is not used.
    finish(*putSem_, false, 0);
}

void T_Mailbox::Remove(std::int32_t timeoutMs, bool& ok)
{
    ok = false;
    if (!enter(*getSem_, timeoutMs))
        return;
    dropOldest();
    ok = true;
}

void T_Mailbox::PutTimed(const void* message, std::int32_t length, float timeoutS, bool& ok)
{
    // Negative seconds become 0 ms, so the timed calls cannot ask for the unlimited wait that -1
    // ms means in Put and Get.
    Put(message, length, SecondsToMs(timeoutS), ok);
}

void T_Mailbox::PutFrontTimed(const void* message, std::int32_t length, float timeoutS, bool& ok)
{
    PutFront(message, length, SecondsToMs(timeoutS), ok);
}

void T_Mailbox::GetTimed(void* buffer, std::int32_t bufferSize, float timeoutS, bool& ok, std::int32_t& length)
{
    Get(buffer, bufferSize, SecondsToMs(timeoutS), ok, length);
}

void T_Mailbox::GetNow(void* buffer, std::int32_t bufferSize, bool& ok, std::int32_t& length)
{
    Get(buffer, bufferSize, 0, ok, length);
}

void T_Mailbox::PeekNow(void* buffer, std::int32_t bufferSize, bool& ok, std::int32_t& length)
{
    Peek(buffer, bufferSize, 0, ok, length);
}

std::int32_t T_Mailbox::Messages() const
{
    // GetCount answers -1 when there is no block, and a peer may have written any value; the clamp
    // turns both into a usable count.
    return std::clamp(GetCount(), 0, slots_);
}

void T_Mailbox::Clear()
{
    const bool traced = Trace(T_MB_Trace::Clear, 0);
    // Bounded: a count that no semaphore unit backs must not loop forever.
    for (std::int32_t n = slots_ + 1; n > 0 && Messages() > 0; --n) {
        bool ok = false;
        Remove(0, ok);
        if (!ok)
            break;
    }
    if (traced)
        SendTraceRecord(T_MB_Trace::Clear);
}

void T_Mailbox::ClearBacklog(const T_MB_Backlog& backlog)
{
    const bool traced = Trace(T_MB_Trace::Clear, 0);
    for (std::int32_t n = std::min(backlog.Count, slots_); n > 0; --n) {
        // The check and the drop below share one hold of the mutex, so no other reader can take a
        // message between them.
        if (!enter(*getSem_, 0))
            break;
        // Whoever took messages since the open took the oldest: those of the backlog go first.
        const std::uint64_t taken =
            static_cast<std::uint64_t>(GetTotalGets()) - static_cast<std::uint64_t>(backlog.TotalGets);
        // With a backlog of 3 opened at 100 total gets and the total now 102, two are gone and one
        // is dropped; the next round sees 103 - 100 = 3 and stops. The unsigned difference stays
        // right when the total wraps round.
        if (taken >= static_cast<std::uint64_t>(backlog.Count)) {
            abandon(*getSem_);
            break;
        }
        dropOldest();
    }
    if (traced)
        SendTraceRecord(T_MB_Trace::Clear);
}

// ---------------------------------------------------------------- T_ProcessMailbox

T_ProcessMailbox::T_ProcessMailbox(const std::string& name, std::int32_t slots, std::int32_t slotSize, bool events,
                                   T_Mailbox* monitor, const std::string& owner)
    : T_Mailbox(name, slots, monitor, owner)
{
    EnableEvents(events);
    EnableEvents(true);
    // The block is created or attached under the mutex, so that its first initialisation
    // and AttachCount are serialised with every queue operation anywhere.
    const T_Mutex::Result r = mutex_->WaitEx(-1);
    // Abandoned is not an error here: the mutex is held, and the header is repaired below.
    if (r == T_Mutex::Result::Failed)
        throw SilentAbort("T_ProcessMailbox.Create : " + name + " : mutex");
    try {
        list_ = std::make_unique<T_MB_SharedMemList>(name, slots, slotSize, owner_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so without this
        // release other users would wait on the mutex without limit.
        mutex_->Release();
        throw;
    }
    if (r == T_Mutex::Result::Abandoned || !list_->HeaderInRange())
        Repair();
    // Read after any repair and still under the mutex, so that total and count belong to the same
    // moment; ClearBacklog relies on that pair.
    backlogAtOpen_ = {list_->GetTotalGets(), std::max(0, std::min(list_->GetCount(), list_->MappedSlots()))};
    mutex_->Release();
    if (!list_->View)
        throw SilentAbort("T_ProcessMailbox.Create : " + name + " : no view");
    // Runs after the mutex is released, since sending the Created record can wait on the monitor.
    InitTraceRecords(slots, slotSize);
}

T_ProcessMailbox::~T_ProcessMailbox()
{
    // Detaching is serialised with the queue operations too. The block is let go even when the
    // wait fails, but the mutex is released only if it was obtained.
    const T_Mutex::Result r = mutex_->WaitEx(-1);
    list_.reset();
    if (r != T_Mutex::Result::Failed)
        mutex_->Release();
}

bool T_ProcessMailbox::WriteSlot(const void* data, std::int32_t length, std::int32_t index)
{
    return list_->WriteSlot(data, length, index);
}

bool T_ProcessMailbox::ReadSlot(void* buffer, std::int32_t size, std::int32_t index, std::int32_t& length)
{
    return list_->ReadSlot(buffer, size, index, length);
}

bool T_ProcessMailbox::PeekSlot(void* buffer, std::int32_t size, std::int32_t index, std::int32_t& length)
{
    return list_->PeekSlot(buffer, size, index, length);
}

bool T_ProcessMailbox::ClearSlot(std::int32_t index)
{
    return list_->ClearSlot(index);
}

bool T_ProcessMailbox::SlotLengthInRange(std::int32_t index) const
{
    return list_->SlotLengthInRange(index);
}

std::int32_t T_ProcessMailbox::GetCount() const
{
    return list_ ? list_->GetCount() : -1;
}

std::int64_t T_ProcessMailbox::GetTotalGets() const
{
    return list_->GetTotalGets();
}

std::int32_t T_ProcessMailbox::GetWriteIndex() const
{
    return list_->GetWriteIndex();
}

std::int32_t T_ProcessMailbox::GetReadIndex() const
{
    return list_->GetReadIndex();
}

void T_ProcessMailbox::IncCount()
{
    const std::int32_t slots = list_->MappedSlots();
    // Clamped before adding, so that a damaged count cannot overflow: with 4 slots, 2 gives 3, 4
    // stays 4 and -7 gives 1.
    list_->SetCount(std::min(std::clamp(list_->GetCount(), 0, slots) + 1, slots));
    list_->SetTotalPuts(NextTotal(list_->GetTotalPuts()));
}

void T_ProcessMailbox::DecCount()
{
    const std::int32_t slots = list_->MappedSlots();
    // With 4 slots, 3 gives 2, 0 stays 0 and a damaged 9 is first held to 4 and gives 3.
    list_->SetCount(std::max(std::clamp(list_->GetCount(), 0, slots) - 1, 0));
    list_->SetTotalGets(NextTotal(list_->GetTotalGets()));
}

void T_ProcessMailbox::NextWriteIndex()
{
    list_->SetWriteIndex(NextIndex(list_->GetWriteIndex(), list_->MappedSlots()));
}

void T_ProcessMailbox::NextReadIndex()
{
    list_->SetReadIndex(NextIndex(list_->GetReadIndex(), list_->MappedSlots()));
}

void T_ProcessMailbox::PrevReadIndex()
{
    const std::int32_t i = list_->GetReadIndex();
    const std::int32_t slots = list_->MappedSlots();
    // With 4 slots, 2 gives 1, while 0 and any index out of range give 3.
    list_->SetReadIndex(i > 0 && i < slots ? i - 1 : slots - 1);
}

std::int32_t T_ProcessMailbox::GetSlotSize() const
{
    return list_->GetSlotSize();
}

std::int32_t T_ProcessMailbox::GetSlots() const
{
    return list_->GetSlots();
}

bool T_ProcessMailbox::GetTraceFlag(std::int32_t op) const
{
    switch (op) {
    case T_MB_Trace::Put: return list_->GetTraceFlagPut();
    case T_MB_Trace::PutFront: return list_->GetTraceFlagPutFront();
    case T_MB_Trace::Get: return list_->GetTraceFlagGet();
    case T_MB_Trace::Peek: return list_->GetTraceFlagPeek();
    case T_MB_Trace::Clear: return list_->GetTraceFlagClear();
    // Created and unknown ops have no flag, so Trace never records them.
    default: return false;
    }
}

void T_ProcessMailbox::SetTraceFlag(std::int32_t op, bool on)
{
    switch (op) {
    case T_MB_Trace::Put: list_->SetTraceFlagPut(on); break;
    case T_MB_Trace::PutFront: list_->SetTraceFlagPutFront(on); break;
    case T_MB_Trace::Get: list_->SetTraceFlagGet(on); break;
    case T_MB_Trace::Peek: list_->SetTraceFlagPeek(on); break;
    case T_MB_Trace::Clear: list_->SetTraceFlagClear(on); break;
    default: break;
    }
}

bool T_ProcessMailbox::HeaderInRange() const
{
    // Without a block the answer is false, which makes enter refuse the operation before it
    // touches a slot.
    return list_ && list_->HeaderInRange();
}

// Must run with the mutex held. enter puts its own unit back first: with three messages and one
// get unit still out, the value passed on would be 2, one short.
void T_ProcessMailbox::Repair()
{
    // Between operations the get semaphore counts the messages held.
    if (list_)
        list_->RepairHeader(getSem_->Value());
}

} // namespace gripper
