#pragma once

// A test of the gripper task: its own mailbox names with the report channels open, the
// task with its four mailboxes, the host's ends of the command and reply mailboxes, fresh
// globals and a virtual program clock. The drive side is either a scripted peer on the
// drive mailboxes or the real drive communication thread over the simulated drives.

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/CommThread.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/files/GripperCounter.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/task/GripperTask.h"
#include "gripper/task/TaskGlobals.h"
#include "platform/clock/Clock.h"
#include "tests/gripper/base/ReportTestSupport.h"
#include "tests/gripper/drives/DriveTestSupport.h"
#include "tests/support/SimulatedGripperWorld.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Number texts as the program writes them: every point becomes the decimal point of the
// user's locale.
inline std::string Decimals(std::string s)
{
    const std::string point = std::localeconv()->decimal_point;
    for (auto dot = s.find('.'); dot != std::string::npos; dot = s.find('.', dot + point.size()))
        s.replace(dot, 1, point);
    return s;
}

// The drive side of "MB_Grevon_Gripper_CommCmd" / "MB_Grevon_Gripper_CommMsg", played from
// a script: each message taken is answered by the next answer queued, and once the queue is
// empty by the standing answer when one is set (otherwise echoed with Status 0). An answer
// that puts nothing leaves the task waiting; the peer then lets program time pass until the
// next message arrives, as a drive that never answers would.
class ScriptedDrivePeer {
public:
    using Replies = std::vector<gripper::T_CommCmd>;
    using Answer = std::function<Replies(const gripper::T_CommCmd& cmd)>;
    struct Taken {
        std::int32_t length = 0;
        gripper::T_CommCmd cmd;    // a T_CommCmd-sized message
        gripper::T_AGC_Table table; // a 96-byte message
    };

    explicit ScriptedDrivePeer(platform::VirtualClock& clock) : clock_(clock)
    {
        using namespace gripper;
        EXPECT_TRUE(Open_ProcessMB(cmd_, CommCmdMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "peer"));
        EXPECT_TRUE(Open_ProcessMB(msg_, CommMsgMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "peer"));
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedDrivePeer() { Stop(); }
    // Ends the answering thread. An answer under way may still reach the peer through the
    // fixture, so the fixture stops it before it lets go of it.
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    ScriptedDrivePeer(const ScriptedDrivePeer&) = delete;
    ScriptedDrivePeer& operator=(const ScriptedDrivePeer&) = delete;

    void Then(Answer answer)
    {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(answer));
    }
    // Every message the queue does not answer is answered by this one: a model of the drives
    // that plays a whole operation. The same object answers them all, so it may keep state.
    void ThenAlways(Answer answer)
    {
        std::lock_guard lock(mutex_);
        always_ = std::make_shared<Answer>(std::move(answer));
    }
    std::vector<Taken> TakenSoFar() const
    {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    // The drive commands taken so far (clamp-force tables left out), all or those of one code.
    std::vector<gripper::T_CommCmd> Commands(std::optional<std::int16_t> code = {}) const
    {
        std::vector<gripper::T_CommCmd> commands;
        for (const Taken& t : TakenSoFar())
            if (t.length != static_cast<std::int32_t>(gripper::T_AGC_Table::Size) && (!code || t.cmd.Status == *code))
                commands.push_back(t.cmd);
        return commands;
    }

    // The command back with a result code (and, when given, an axis mask).
    static gripper::T_CommCmd Result(gripper::T_CommCmd cmd, std::int16_t status)
    {
        cmd.Status = status;
        return cmd;
    }
    static Answer Echo(std::int16_t status = 0)
    {
        return [status](const gripper::T_CommCmd& cmd) { return Replies{Result(cmd, status)}; };
    }
    static Answer Silent()
    {
        return [](const gripper::T_CommCmd&) { return Replies{}; };
    }
    // A code-13 answer with the actual positions (mm) of CB, F1, F2, C1, C2.
    static Answer Positions(std::array<float, gripper::DriveAxes> pos)
    {
        return [pos](const gripper::T_CommCmd& cmd) {
            gripper::T_CommCmd reply = Result(cmd, 0);
            for (std::size_t i = 0; i < gripper::DriveAxes; ++i)
                reply.Axis[i].Pos = pos[i];
            return Replies{reply};
        };
    }

private:
    void Run()
    {
        using namespace gripper;
        bool silent = false;
        while (!stop_) {
            T_CommCmd::Bytes bytes{};
            bool ok = false;
            std::int32_t length = 0;
            cmd_->GetTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.001f, ok, length);
            if (!ok) {
                if (silent)
                    clock_.advance(10);
                continue;
            }
            Taken taken;
            taken.length = length;
            taken.cmd = T_CommCmd::Decode(bytes);
            taken.table = T_AGC_Table::Decode(std::span<const std::uint8_t, T_AGC_Table::Size>(bytes.data(),
                                                                                              T_AGC_Table::Size));
            Answer answer = Echo();
            std::shared_ptr<Answer> always;
            {
                std::lock_guard lock(mutex_);
                taken_.push_back(taken);
                if (!script_.empty()) {
                    answer = std::move(script_.front());
                    script_.pop_front();
                } else {
                    always = always_;
                }
            }
            // Answered outside the lock: an answer may look at what was taken.
            const Replies replies = always ? (*always)(taken.cmd) : answer(taken.cmd);
            silent = replies.empty();
            for (const T_CommCmd& r : replies) {
                const auto out = r.Encode();
                bool put = false;
                msg_->PutTimed(out.data(), static_cast<std::int32_t>(out.size()), 0.1f, put);
            }
        }
    }

    platform::VirtualClock& clock_;
    gripper::MailboxRef cmd_;
    gripper::MailboxRef msg_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::deque<Answer> script_;
    std::shared_ptr<Answer> always_;
    std::vector<Taken> taken_;
    std::thread thread_;
};

class TaskTest : public ReportTest {
protected:
    void SetUp() override
    {
        using namespace gripper;
        ReportTest::SetUp();
        SetGripperClock(&clock);
        ResetTaskGlobals();
        const auto opSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
        ASSERT_TRUE(Open_ProcessMB(taskCmd, TaskCmdMBName, TaskMBSlots, opSize, nullptr, false, "task"));
        ASSERT_TRUE(Open_ProcessMB(taskMsg, TaskMsgMBName, TaskMBSlots, opSize, nullptr, false, "task"));
        ASSERT_TRUE(Open_ProcessMB(commCmd, CommCmdMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "task"));
        ASSERT_TRUE(Open_ProcessMB(commMsg, CommMsgMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "task"));
        ASSERT_TRUE(Open_ProcessMB(hostMsg, TaskMsgMBName, TaskMBSlots, opSize, nullptr, false, "host"));
        bool ok = false;
        task = std::make_unique<T_Grevon_GripperTask>(ok, "GripperTask");
        ASSERT_TRUE(ok);
        ASSERT_TRUE(task->Assign_Mailboxes(taskCmd.get(), taskMsg.get(), commCmd.get(), commMsg.get()));
        Drain();
    }
    void TearDown() override
    {
        DropPeer();
        task.reset();
        errorDrain.reset();
        traceDrain.reset();
        gripper::SetGripperClock(nullptr);
        ReportTest::TearDown();
    }

    // Lets go of the peer (the next Peer() makes a new one); its thread ends first, so that
    // an answer under way never meets a missing peer.
    void DropPeer()
    {
        if (peer)
            peer->Stop();
        peer.reset();
    }

    ScriptedDrivePeer& Peer()
    {
        if (!peer)
            peer = std::make_unique<ScriptedDrivePeer>(clock);
        return *peer;
    }

    // Both report mailboxes drained from now on (the lines kept for Errors() and Traces()),
    // for operations that write more than a mailbox holds.
    void KeepReportsDrained()
    {
        if (!errorDrain)
            errorDrain = std::make_unique<ReportDrain>(*errors);
        if (!traceDrain)
            traceDrain = std::make_unique<ReportDrain>(*traces);
    }
    // The report lines written since the last call.
    std::vector<std::string> Errors() { return errorDrain ? errorDrain->Take() : DrainTexts(*errors); }
    std::vector<std::string> Traces() { return traceDrain ? traceDrain->Take() : DrainTexts(*traces); }
    void Drain()
    {
        Errors();
        Traces();
    }
    // Every reply waiting for the host.
    std::vector<gripper::T_Gripper_Operation> HostReplies()
    {
        std::vector<gripper::T_Gripper_Operation> replies;
        for (;;) {
            gripper::T_Gripper_Operation::Bytes bytes{};
            bool ok = false;
            std::int32_t length = 0;
            hostMsg->GetNow(bytes.data(), static_cast<std::int32_t>(bytes.size()), ok, length);
            if (!ok)
                return replies;
            replies.push_back(gripper::T_Gripper_Operation::Decode(bytes));
        }
    }

    platform::VirtualClock clock{1000000};
    gripper::MailboxRef taskCmd, taskMsg, commCmd, commMsg, hostMsg;
    std::unique_ptr<gripper::T_Grevon_GripperTask> task;
    std::unique_ptr<ScriptedDrivePeer> peer;
    std::unique_ptr<ReportDrain> errorDrain;
    std::unique_ptr<ReportDrain> traceDrain;
};

// The task with the real drive communication thread over the simulated drives, all on
// the virtual clock; ready when the thread's first cycle has reset the drives. The report
// mailboxes are drained all along: the drive communication writes from its own thread.
class DriveThreadTaskTest : public TaskTest {
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        if (HasFatalFailure())
            return;
        KeepReportsDrained();
        drives = std::make_unique<platform::tml::SimulatedDrives>(clock);
        bool ok = false;
        comm = std::make_unique<gripper::T_Thread_Grevon_GripperComm>(ok);
        ASSERT_TRUE(ok);
        comm->Start();
        ASSERT_TRUE(WaitUntil([] { return gripper::GSM.CommOK.load() == 1 && !gripper::Global_FirstCycle.load(); }));
        Drain();
    }
    void TearDown() override
    {
        if (comm) {
            comm->Terminate();
            comm->WaitFor();
        }
        comm.reset();
        drives.reset();
        TaskTest::TearDown();
    }

    std::unique_ptr<platform::tml::SimulatedDrives> drives;
    std::unique_ptr<gripper::T_Thread_Grevon_GripperComm> comm;
};

// An operation record listing the packs (Nactive = their count, at most five slots).
inline gripper::T_Gripper_Operation PackCommand(std::int32_t opCode, float fingerPos, float fingerWidth,
                                                std::initializer_list<PackSize> packs)
{
    gripper::T_Gripper_Operation op;
    op.OpCode = opCode;
    op.FingerPos = fingerPos;
    op.FingerWidth = fingerWidth;
    std::size_t k = 0;
    for (const PackSize& p : packs) {
        if (k < op.Pack_List.Packs.size())
            op.Pack_List.Packs[k] = {"", p.width, p.height, p.length, p.weight};
        ++k;
    }
    op.Pack_List.Nactive = static_cast<std::int32_t>(k);
    return op;
}

// Running host requests through the task: a resting state to start from, the request put
// into TaskCmd, and the passes that take it and run its operation.
template <class Base>
class OperationRunner : public Base {
protected:
    // The task rests in `state`, referenced or not, with no drive reset pending.
    void Rest(std::int32_t state, bool referenced = true)
    {
        using namespace gripper;
        GSM.Referenced = referenced ? 1 : 0;
        GSM.ErrorSinceRef = state == GripperOp::ERROR ? 1 : 0;
        this->task->Set_TaskState(state);
        Global_DoDriveReset = false;
        this->Drain();
    }
    void Send(const gripper::T_Gripper_Operation& op)
    {
        const auto bytes = op.Encode();
        bool ok = false;
        this->taskCmd->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
        ASSERT_TRUE(ok);
    }
    // Takes the request and runs its operation (two passes); every reply the host got.
    std::vector<gripper::T_Gripper_Operation> Run(const gripper::T_Gripper_Operation& op)
    {
        Send(op);
        EXPECT_TRUE(this->task->Execute());
        EXPECT_EQ(this->task->Get_State(), op.OpCode);
        this->task->Execute();
        return this->HostReplies();
    }
    std::vector<gripper::T_Gripper_Operation> Run(std::int32_t code) { return Run(PackCommand(code, 0, 0, {})); }
};

using OperationTest = OperationRunner<TaskTest>;
using DriveThreadOperationTest = OperationRunner<DriveThreadTaskTest>;

// Scripted operations that write more report lines than a mailbox holds: the report
// mailboxes drained all along, as over the drive thread.
class DrainedOperationTest : public OperationTest {
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        if (!HasFatalFailure())
            KeepReportsDrained();
    }
};
