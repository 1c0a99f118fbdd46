// One cycle of the drive communication thread with a command waiting: take it, report it,
// convert it, execute it, answer it. The simulated drives run on a virtual clock: their link
// time passes at once, so what is measured is the thread's own work plus the bare library
// calls.
// Target: the thread's own work per cycle under 100 µs.
#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/CommThread.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/drives/DriveUnits.h"
#include "gripper/drives/GripperComm.h"
#include "platform/tml/SimulatedDrives.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace gripper;
using Thread = T_Thread_Grevon_GripperComm;

class CommBench {
public:
    CommBench()
    {
        setenv("BRELITH_IPC_PREFIX", ("bench" + std::to_string(getpid()) + "_").c_str(), 1);
        SetGripperClock(&clock_);
        for (std::size_t i = 0; i < DriveAxes; ++i)
            Global_SetupFile[i].Set("setup" + std::to_string(i + 1));
        Open_ErrorMB(errors_, "bench");
        Open_TraceMB(traces_, "bench");
        Open_ProcessMB(cmd_, Thread::CmdMBName, Thread::CommSlots, CommMsgSize, nullptr, false, "bench");
        Open_ProcessMB(msg_, Thread::MsgMBName, Thread::CommSlots, CommMsgSize, nullptr, false, "bench");
        bool ok = false;
        comm_ = std::make_unique<T_Grevon_GripperComm>(ok, "bench");
        std::int32_t tries = 0;
        ready_ = comm_->Connect(tries) && comm_->Execute(cmd_.get(), msg_.get(), nullptr);
        Clear();
    }
    ~CommBench()
    {
        comm_.reset();
        SetGripperClock(nullptr);
    }
    bool Ready() const { return ready_; }

    // Outside the measured time: the task's put, the window's draining of the reports.
    void Prepare(const T_CommCmd& command)
    {
        Clear();
        const auto bytes = command.Encode();
        bool ok = false;
        cmd_->PutTimed(bytes.data(), CommMsgSize, 0.1f, ok);
    }
    bool Cycle() { return comm_->Execute(cmd_.get(), msg_.get(), nullptr); }

private:
    void Clear()
    {
        errors_->Clear();
        traces_->Clear();
        msg_->Clear();
    }

    platform::VirtualClock clock_;
    platform::tml::SimulatedDrives drives_{clock_};
    MailboxRef errors_;
    MailboxRef traces_;
    MailboxRef cmd_;
    MailboxRef msg_;
    std::unique_ptr<T_Grevon_GripperComm> comm_;
    bool ready_ = false;
};

void RunCycles(benchmark::State& state, const T_CommCmd& command)
{
    CommBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("drives not ready");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench.Prepare(command);
        state.ResumeTiming();
        if (!bench.Cycle()) {
            state.SkipWithError("cycle failed");
            break;
        }
    }
}

// A request the thread serves itself, with no drive call but the read-back of the
// command words: mailbox, report, conversion, reply.
void BM_CycleServedByTheThread(benchmark::State& state)
{
    T_CommCmd c;
    c.Status = CommCode::C_SET_AXIS_POSITION_16;
    c.Timeout = 1.0f;
    RunCycles(state, c);
}

// A drive command that the drive finishes at once: parameter and trigger writes, the wait
// loop until the drive reports it done, the final write.
void BM_CycleWithADriveCommand(benchmark::State& state)
{
    T_CommCmd c;
    c.Status = CommCode::C_MOVEREL_07;
    c.OperationActive = AxisMask::CB;
    c.Timeout = 1.0f;
    c.Axis[0] = {0, 100, 1000, 1.0f, 3.0f, 0};
    RunCycles(state, c);
}

void BM_ConvertCommand(benchmark::State& state)
{
    T_CommCmd c;
    c.Status = CommCode::C_MOVEABS_05;
    c.OperationActive = AxisMask::All;
    c.Timeout = 2.0f;
    for (auto& b : c.Axis)
        b = {12.5f, 100, 1000, 1.0f, 2.0f, 30};
    T_DriveCmdTable table;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertCommand(c, table));
        benchmark::DoNotOptimize(table.ParameterBlock());
    }
}

} // namespace

BENCHMARK(BM_CycleServedByTheThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CycleWithADriveCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertCommand)->Unit(benchmark::kMicrosecond);
