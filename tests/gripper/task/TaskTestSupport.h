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

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <clocale>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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

// Every global the task reads or writes back to its start value.
inline void ResetTaskGlobals()
{
    using namespace gripper;
    ResetDriveGlobals();
    G_Current_Level = CurrentLevel::LOW;
    G_Current_L1 = 1.0f;
    G_Current_L2 = 1.2f;
    G_Current_L3 = 1.5f;
    G_Current_L4 = 1.8f;
    Global_Override = 1.0f;
    Global_WorkingMode = 0;
    Global_StepRequest = false;
    Global_StepText.Set("");
    Global_DoDriveReset = false;
    Global_RefAtStart = false;
    Global_Task13_Monitor = false;
    Global_MinimizeRequest = false;
    Global_RestoreRequest = false;
    Global_CloseRequest = false;
    Global_SaveParameterRequest = false;
    Global_ClampRefCurrent = 1.2f;
    Global_LogLimitSwitches = false;
    GripperOp_Counter = {};
    Global_GripperPar_Values = {};
}

// The drive side of "MB_Grevon_Gripper_CommCmd" / "MB_Grevon_Gripper_CommMsg", played from
// a script: each message taken is answered by the next answer queued (an unscripted one
// is echoed with Status 0). An answer that puts nothing leaves the task waiting; the peer
// then lets program time pass until the next message arrives, as a drive that never
// answers would.
class ScriptedDrivePeer {
public:
    using Replies = std::vector<gripper::T_CommCmd>;
    using Answer = std::function<Replies(const gripper::T_CommCmd& cmd)>;
    struct Taken {
        std::int32_t length = 0;
        gripper::T_CommCmd cmd;    // a 140-byte message
        gripper::T_AGC_Table table; // a 96-byte message
    };

    explicit ScriptedDrivePeer(platform::VirtualClock& clock) : clock_(clock)
    {
        using namespace gripper;
        EXPECT_TRUE(Open_ProcessMB(cmd_, CommCmdMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "peer"));
        EXPECT_TRUE(Open_ProcessMB(msg_, CommMsgMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "peer"));
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedDrivePeer()
    {
        stop_ = true;
        thread_.join();
    }
    ScriptedDrivePeer(const ScriptedDrivePeer&) = delete;
    ScriptedDrivePeer& operator=(const ScriptedDrivePeer&) = delete;

    void Then(Answer answer)
    {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(answer));
    }
    std::vector<Taken> TakenSoFar() const
    {
        std::lock_guard lock(mutex_);
        return taken_;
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
            {
                std::lock_guard lock(mutex_);
                taken_.push_back(taken);
                if (!script_.empty()) {
                    answer = std::move(script_.front());
                    script_.pop_front();
                }
            }
            const Replies replies = answer(taken.cmd);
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
        peer.reset();
        task.reset();
        gripper::SetGripperClock(nullptr);
        ReportTest::TearDown();
    }

    ScriptedDrivePeer& Peer()
    {
        if (!peer)
            peer = std::make_unique<ScriptedDrivePeer>(clock);
        return *peer;
    }

    std::vector<std::string> Errors() { return DrainTexts(*errors); }
    std::vector<std::string> Traces() { return DrainTexts(*traces); }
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
};

// The task with the real drive communication thread over the simulated drives, all on
// the virtual clock; ready when the thread's first cycle has reset the drives.
class DriveThreadTaskTest : public TaskTest {
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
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

// Width, height, length (mm) and weight (g) of one pack.
struct PackSize {
    float width = 0;
    float height = 0;
    float length = 0;
    float weight = 0;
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
