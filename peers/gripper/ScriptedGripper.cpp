/*
 * Plays the gripper's side of four mailboxes from a script, so that a station can be run against
 * it. A thread of its own takes requests, turns each into encoded replies with a due time in one
 * shared queue, and puts those that have come due. Test calls change the script from other
 * threads, so the script, the queue and the request log are guarded by one mutex. Due times follow
 * the clock given at construction; with a virtual clock the object also joins as a peer and
 * reports when it has nothing left to do.
 */
#include "peers/gripper/ScriptedGripper.h"

#include "gripper/mailbox/ProcessMailbox.h"
#include "gripper/records/HostMailboxes.h"
#include "platform/clock/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace peers {

namespace {

using gripper::T_GSM;
using gripper::T_Gripper_Operation;
using gripper::T_ProcessMailbox;

constexpr auto OperationSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
constexpr auto StateSize = static_cast<std::int32_t>(T_GSM::Size);
constexpr const char* Owner = "ScriptedGripper";
// How long one pass waits for a request: it bounds the delay of a state answer.
constexpr float PassWaitS = 0.001f;
// The gripper program puts with a wait of 0.1 s.
constexpr float PutWaitS = 0.1f;
// Where ReplyBytes patches an encoded record directly: a length byte comes first, then the code's
// characters.
constexpr std::size_t CodeOffset =
    T_Gripper_Operation::OffPacksOnGripper + gripper::T_PackList::OffPacks; // pack 1's code

std::unique_ptr<T_ProcessMailbox> Open(const char* name, std::int32_t slots, std::int32_t size)
{
    return std::make_unique<T_ProcessMailbox>(name, slots, size, false, nullptr, Owner);
}

// Starts from a copy of the request, so whatever the script leaves unset, apart from the status,
// goes back as it came. The order matters: a summed pack list replaces a scripted one, and a raw
// code overwrites pack 1's code in either.
std::vector<std::uint8_t> ReplyBytes(const T_Gripper_Operation& request, const GripperReply& r)
{
    T_Gripper_Operation reply = request;
    reply.Status = r.Status;
    if (r.OpCode)
        reply.OpCode = *r.OpCode;
    if (r.Packs)
        reply.Packs_OnGripper = *r.Packs;
    // The packs aboard are reported as one: lengths add up and the widest counts. Packs of 100 x
    // 80 and 150 x 60 (length x width) come back as one of 250 x 80.
    if (r.SumsAboard) {
        gripper::T_PackList seen;
        seen.Nactive = 1;
        for (std::int32_t k = 0; k < request.Packs_OnGripper.Nactive; ++k) {
            const gripper::T_Pack& p = request.Packs_OnGripper.Packs[static_cast<std::size_t>(k)];
            seen.Packs[0].Length += p.Length;
            seen.Packs[0].Width = std::max(seen.Packs[0].Width, p.Width);
        }
        reply.Packs_OnGripper = seen;
    }
    T_Gripper_Operation::Bytes bytes = reply.Encode();
    // Patched after encoding so that the length byte can disagree with the characters. Without an
    // override it is the number of characters copied, 3 for "ABC"; characters beyond MaxLength are
    // cut off, and the old code is zeroed first.
    if (r.RawCode) {
        const std::size_t n = std::min(r.RawCode->size(), gripper::T_Barcode::MaxLength);
        std::memset(bytes.data() + CodeOffset, 0, gripper::T_Barcode::Size);
        bytes[CodeOffset] = r.RawCodeLengthByte.value_or(static_cast<std::uint8_t>(n));
        std::memcpy(bytes.data() + CodeOffset + 1, r.RawCode->data(), n);
    }
    return {bytes.begin(), bytes.end()};
}

} // namespace

// Only sets a flag: the sum depends on the packs in the request, so ReplyBytes makes it when the
// request arrives.
GripperReply GripperReply::MeasuresWhatIsAboard()
{
    GripperReply r;
    r.SumsAboard = true;
    return r;
}

GripperReply GripperReply::WithStatus(std::int32_t status)
{
    GripperReply r;
    r.Status = status;
    return r;
}

GripperReply GripperReply::Measured(std::int32_t status, float width, float length, float height)
{
    GripperReply r;
    r.Status = status;
    gripper::T_PackList packs;
    packs.Nactive = 1;
    packs.Packs[0].Width = width;
    packs.Packs[0].Length = length;
    packs.Packs[0].Height = height;
    r.Packs = packs;
    return r;
}

ScriptedGripper::ScriptedGripper(platform::Clock* clock, bool dropsEarlierRequests)
    : clock_(clock ? clock : &platform::realClock()),
      taskCmd_(Open(gripper::TaskCmdMBName, gripper::TaskMBSlots, OperationSize)),
      taskMsg_(Open(gripper::TaskMsgMBName, gripper::TaskMBSlots, OperationSize)),
      taskRequest_(Open(gripper::TaskRequestMBName, gripper::TaskRequestSlots, gripper::TaskRequestSize)),
      taskState_(Open(gripper::TaskStateMBName, gripper::TaskStateSlots, StateSize))
{
    // Has to come before the thread starts, or the first pass could already take one of the old
    // requests.
    if (dropsEarlierRequests)
        taskCmd_->ClearBacklog(taskCmd_->BacklogAtOpen());
    thread_ = std::thread([this] { Run(); });
    // Joined after the thread has started, because Quiet waits for passes that only the thread
    // makes.
    if (auto* virtualClock = dynamic_cast<platform::VirtualClock*>(clock_)) {
        membership_ = virtualClock->joinPeer([this](bool sent) { return Quiet(sent); });
    }
}

// The clock membership goes first, while the thread behind Quiet still runs. The thread sees stop_
// at its next loop test, after finishing its pass.
ScriptedGripper::~ScriptedGripper()
{
    membership_.leave();
    stop_ = true;
    thread_.join();
}

// Nothing left to do at the present moment: no request waiting to be taken, no answer due and
// not yet put (a starved spell puts nothing until it ends).
bool ScriptedGripper::Quiet(bool sent) const
{
    // A request sent lately and taken from its mailbox before the look is in the script once
    // the pass that took it has ended.
    const std::uint64_t pass = passes_.load();
    // The pass count is read before the mailboxes. If it was 7 and the running pass has already
    // taken the request, the count reaches 8 only once that request is in the script.
    if (taskCmd_->Messages() > 0 || taskRequest_->Messages() > 0)
        return false;
    // Measured in real time, since virtual time may stand still during this wait; a stalled thread
    // then costs 100 ms at most.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (sent && passes_.load() <= pass && !stop_ && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    const std::int64_t now = Now();
    std::lock_guard lock(mutex_);
    // Replies on their way out have already left pending_, so only this flag still shows them as
    // work.
    if (putting_.load())
        return false;
    if (now < starvedUntilMs_)
        return true;
    if (busy_ && busy_->untilMs <= now)
        return false;
    // Answers go out in order: one not yet due holds back those after it.
    return pending_.empty() || pending_.front().dueMs > now;
}

// Replaces the standing replies for this code, used whenever no one-time script is queued for it.
// An empty list makes such requests go unanswered.
void ScriptedGripper::Script(std::int32_t opCode, std::vector<GripperReply> replies)
{
    std::lock_guard lock(mutex_);
    standing_[opCode] = std::move(replies);
}

// Each call queues one script, used up by one request with this code, in the order of the calls
// and ahead of the standing one.
void ScriptedGripper::ScriptOnce(std::int32_t opCode, std::vector<GripperReply> replies)
{
    std::lock_guard lock(mutex_);
    once_[opCode].push_back(std::move(replies));
}

// Applies to state requests taken from now on; answers already queued keep the state they were
// encoded with.
void ScriptedGripper::SetState(const T_GSM& state, std::int64_t delayMs, bool silent)
{
    std::lock_guard lock(mutex_);
    state_ = state;
    stateDelayMs_ = delayMs;
    stateSilent_ = silent;
}

// Puts from the caller's thread, past the queue, so delays, busy and starved spells do not hold it
// back.
void ScriptedGripper::PutStaleReply(const T_Gripper_Operation& reply)
{
    const auto bytes = reply.Encode();
    bool ok = false;
    taskMsg_->PutTimed(bytes.data(), OperationSize, PutWaitS, ok);
    if (ok)
        ++repliesPut_;
}

// Until the spell ends, commands are logged but get no answer, and state answers show opCode as
// the state. The reply is built from a blank request and goes out at the end of the spell; its own
// DelayMs is not used. A second call replaces a running spell together with its reply.
void ScriptedGripper::BusyWith(std::int32_t opCode, std::int64_t forMs, const GripperReply& reply)
{
    T_Gripper_Operation request;
    request.OpCode = opCode;
    const std::int64_t now = Now();
    std::lock_guard lock(mutex_);
    busy_ = Busy{opCode, now + forMs, ReplyBytes(request, reply)};
}

// With answered 2 and count 3, the next two state requests are answered, the three after them are
// not, and then answers resume.
void ScriptedGripper::SilenceStateRequests(int answered, int count)
{
    std::lock_guard lock(mutex_);
    stateAnsweredBeforeSilence_ = answered;
    stateSilenced_ = count;
}

// Armed for one use: the spell starts when a queued reply to this code goes out, not at this call.
// The reply that ends a busy spell does not trigger it.
void ScriptedGripper::StarveAfterReply(std::int32_t opCode, std::int64_t forMs)
{
    std::lock_guard lock(mutex_);
    starve_ = Starve{opCode, forMs};
}

std::vector<GripperRequest> ScriptedGripper::Requests() const
{
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

std::vector<std::int32_t> ScriptedGripper::RequestedOpCodes() const
{
    std::vector<std::int32_t> codes;
    for (const GripperRequest& r : Requests())
        codes.push_back(r.Record.OpCode);
    return codes;
}

// Times out on real time, whatever clock the gripper uses. The condition is tested at least once,
// on the caller's thread and without the mutex, so it may call Requests.
bool ScriptedGripper::WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::int64_t ScriptedGripper::Now() const
{
    return clock_->nowMs();
}

void ScriptedGripper::Run()
{
    while (!stop_) {
        T_Gripper_Operation::Bytes bytes{};
        bool ok = false;
        std::int32_t length = 0;
        taskCmd_->GetTimed(bytes.data(), OperationSize, PassWaitS, ok, length);
        if (ok && length == OperationSize)
            TakeRequest(bytes);
        std::array<std::uint8_t, gripper::TaskRequestSize> request{};
        taskRequest_->GetNow(request.data(), gripper::TaskRequestSize, ok, length);
        if (ok)
            TakeStateRequest();
        // Counted after both takes and before the puts: Quiet reads a higher count as proof that
        // what was taken is now in the script.
        ++passes_;
        PutDue();
    }
}

void ScriptedGripper::TakeRequest(const T_Gripper_Operation::Bytes& bytes)
{
    const T_Gripper_Operation request = T_Gripper_Operation::Decode(bytes);
    const std::int64_t now = Now();
    std::lock_guard lock(mutex_);
    // Logged before the busy test, so requests ignored during a busy spell still show in Requests.
    requests_.push_back({request, bytes});
    if (busy_)
        return;
    // A code with no script gets one default reply.
    std::vector<GripperReply> replies{GripperReply{}};
    if (auto q = once_.find(request.OpCode); q != once_.end() && !q->second.empty()) {
        replies = std::move(q->second.front());
        q->second.pop_front();
    } else if (auto s = standing_.find(request.OpCode); s != standing_.end()) {
        replies = s->second;
    }
    // Delays count from the taking of the request, but the queue keeps script order: with delays
    // of 500 and 100 ms, both replies go out at 500.
    for (const GripperReply& r : replies)
        pending_.push_back({now + r.DelayMs, ReplyBytes(request, r), false, request.OpCode});
}

void ScriptedGripper::TakeStateRequest()
{
    const std::int64_t now = Now();
    std::lock_guard lock(mutex_);
    if (stateSilent_)
        return;
    if (stateSilenced_ > 0) {
        if (stateAnsweredBeforeSilence_ == 0) {
            --stateSilenced_;
            return;
        }
        --stateAnsweredBeforeSilence_;
    }
    T_GSM state = state_;
    if (busy_)
        state.State = busy_->opCode;
    const T_GSM::Bytes bytes = state.Encode();
    // State answers share the queue with command replies, so one waits behind an earlier reply
    // that is not yet due.
    pending_.push_back({now + stateDelayMs_, {bytes.begin(), bytes.end()}, true});
}

// Puts, in order, the replies whose time has come; one not yet due holds back those after it.
// The end of a busy spell puts its reply first; a starved spell puts nothing.
void ScriptedGripper::PutDue()
{
    std::vector<Pending> due;
    {
        const std::int64_t now = Now();
        std::lock_guard lock(mutex_);
        if (now < starvedUntilMs_)
            return;
        if (busy_ && busy_->untilMs <= now) {
            due.push_back({now, std::move(busy_->reply), false, busy_->opCode});
            busy_.reset();
        }
        auto firstLater = std::find_if(pending_.begin(), pending_.end(), [now](const Pending& p) { return p.dueMs > now; });
        if (starve_) {
            // Nothing after the reply that starts the starved spell.
            auto starving = std::find_if(pending_.begin(), firstLater, [this](const Pending& p) {
                return !p.state && p.opCode == starve_->afterOpCode;
            });
            // With A, B and C due and B the trigger, A and B go out now and C stays queued until
            // the spell ends.
            if (starving != firstLater) {
                firstLater = std::next(starving);
                starvedUntilMs_ = now + starve_->forMs;
                starve_.reset();
            }
        }
        due.insert(due.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(firstLater));
        pending_.erase(pending_.begin(), firstLater);
        // Set under the same lock that empties the queue, so Quiet cannot find the queue empty
        // while replies are still to be put.
        putting_ = !due.empty();
    }
    // Clears the flag however the scope is left. The puts run without the mutex, because each may
    // wait up to PutWaitS and would block the test's calls.
    const struct Put {
        std::atomic<bool>& putting;
        ~Put() { putting = false; }
    } put{putting_};
    for (const Pending& p : due) {
        bool ok = false;
        if (p.state) {
            // A state answer that finds the mailbox full (answers the station gave up on after a
            // starved spell) is dropped: the station drains them before it asks anyway.
            taskState_->PutTimed(p.bytes.data(), StateSize, 0.0f, ok);
            if (ok)
                ++stateAnswersPut_;
        } else {
            // A reply that finds no room within the wait is lost and not counted.
            taskMsg_->PutTimed(p.bytes.data(), OperationSize, PutWaitS, ok);
            if (ok)
                ++repliesPut_;
        }
    }
}

} // namespace peers
