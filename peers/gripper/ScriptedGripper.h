#pragma once

#include "gripper/records/OperationRecords.h"
#include "platform/clock/Clock.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gripper {
class T_ProcessMailbox;
}

namespace peers {

// One reply the scripted gripper puts for a request: the request sent back with these
// changes, as the gripper program's task does.
struct GripperReply {
    std::int32_t Status = 0;
    // Put under another operation code than the request's (a reply that is not the answer).
    std::optional<std::int32_t> OpCode;
    // The reply's Packs_OnGripper; the request's own list when not given.
    std::optional<gripper::T_PackList> Packs;
    // Written as they are into pack 1's 23 code positions (NUL after them), for a version
    // text; with its own length byte when given, else the text's length.
    std::optional<std::string> RawCode;
    std::optional<std::uint8_t> RawCodeLengthByte;
    // Put this long after the request came, on the peer's clock.
    std::int64_t DelayMs = 0;

    // The request sent back with this status only.
    static GripperReply WithStatus(std::int32_t status);
    // Pack 1 of Packs_OnGripper with a measure (Nactive 1).
    static GripperReply Measured(std::int32_t status, float width, float length, float height);
    // Status 0 with the measure an emptying makes of the packs the request says are aboard:
    // their lengths end to end, the widest width (Nactive 1).
    static GripperReply MeasuresWhatIsAboard();
    bool SumsAboard = false;
};

// A request as the scripted gripper took it.
struct GripperRequest {
    gripper::T_Gripper_Operation Record;
    gripper::T_Gripper_Operation::Bytes Bytes{};
};

// A stand-in for the gripper program on its host mailboxes: it creates or opens the four
// mailboxes under their names and sizes, as the gripper program does, and answers each
// operation request and each state request from a script, in a thread of its own. Requests
// it takes are kept (decoded and raw) for the test to read. Without a script a request is
// answered at once with Status 0.
class ScriptedGripper {
public:
    // Delays are measured on `clock` (a test's virtual clock moves only when the station
    // waits); nullptr: the real clock. With dropsEarlierRequests it drops what waited in
    // its request mailbox when it opened it, as the gripper program does at its start.
    explicit ScriptedGripper(platform::Clock* clock = nullptr, bool dropsEarlierRequests = false);
    ~ScriptedGripper();
    ScriptedGripper(const ScriptedGripper&) = delete;
    ScriptedGripper& operator=(const ScriptedGripper&) = delete;

    // The replies to every request with this operation code (an empty list: no reply).
    void Script(std::int32_t opCode, std::vector<GripperReply> replies);
    // The replies to the next request with this code only; taken before the standing script.
    void ScriptOnce(std::int32_t opCode, std::vector<GripperReply> replies);

    // The state record given to state requests, after a delay on the peer's clock; silent:
    // state requests are taken and never answered.
    void SetState(const gripper::T_GSM& state, std::int64_t delayMs = 0, bool silent = false);

    // Puts a reply into the reply mailbox now, as one left from an earlier operation.
    void PutStaleReply(const gripper::T_Gripper_Operation& reply);

    // Busy with an earlier command (one a stopped station left running): for forMs on the
    // peer's clock from now the state record says opCode, and the requests taken meanwhile are
    // dropped unanswered, as the gripper program drops the commands sent while an operation
    // ran; then `reply` is put under opCode (the request's fields zero) and the state is the
    // set one again.
    void BusyWith(std::int32_t opCode, std::int64_t forMs, const GripperReply& reply = {});
    // Starved of the processor once it has put its next reply to this code: nothing more is
    // put for forMs on the peer's clock; what came due meanwhile is put after, in order.
    void StarveAfterReply(std::int32_t opCode, std::int64_t forMs);
    // Of the state requests to come, the `count` after the next `answered` ones are taken and
    // never answered (a machine too busy to answer them in time).
    void SilenceStateRequests(int answered, int count);

    std::vector<GripperRequest> Requests() const;
    std::vector<std::int32_t> RequestedOpCodes() const;
    // Replies and state answers put so far (stale ones included).
    int RepliesPut() const { return repliesPut_.load(); }
    int StateAnswersPut() const { return stateAnswersPut_.load(); }
    // Waits (real time, at most timeoutMs) until pred holds; false when it never did.
    static bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000);

private:
    struct Pending {
        std::int64_t dueMs;
        std::vector<std::uint8_t> bytes;
        bool state;
        std::int32_t opCode = 0;
    };
    struct Busy {
        std::int32_t opCode;
        std::int64_t untilMs;
        std::vector<std::uint8_t> reply;
    };
    struct Starve {
        std::int32_t afterOpCode;
        std::int64_t forMs;
    };
    void Run();
    void TakeRequest(const gripper::T_Gripper_Operation::Bytes& bytes);
    void TakeStateRequest();
    void PutDue();
    std::int64_t Now() const;
    bool Quiet(bool sent) const;

    platform::Clock* clock_;
    std::unique_ptr<gripper::T_ProcessMailbox> taskCmd_, taskMsg_, taskRequest_, taskState_;

    mutable std::mutex mutex_;
    std::map<std::int32_t, std::vector<GripperReply>> standing_;
    std::map<std::int32_t, std::deque<std::vector<GripperReply>>> once_;
    gripper::T_GSM state_;
    std::int64_t stateDelayMs_ = 0;
    bool stateSilent_ = false;
    int stateAnsweredBeforeSilence_ = 0;
    int stateSilenced_ = 0;
    std::deque<GripperRequest> requests_; // no reallocation while the station waits
    std::vector<Pending> pending_;
    std::optional<Busy> busy_;
    std::optional<Starve> starve_;
    std::int64_t starvedUntilMs_ = 0;

    std::atomic<int> repliesPut_{0};
    std::atomic<int> stateAnswersPut_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> putting_{false};
    std::atomic<std::uint64_t> passes_{0}; // of the loop that takes requests
    platform::VirtualClock::Membership membership_;
    std::thread thread_;
};

} // namespace peers
