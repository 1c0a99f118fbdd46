// A box loaded from in front of the belt (TEST_GET) and stored again (TEST_PUTS), through the
// gripper task and the real drive communication thread over the simulated drives, on a
// virtual clock: the seconds of mechanics pass at once, so what the process spends is the
// program's own work plus the simulation's bare physics steps.
// Target: under 50 ms of CPU for the two operations together.
#include "bench/TestBoxRequests.h"
#include "gripper/base/GlobalState.h"
#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/CommThread.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/task/GripperTask.h"
#include "platform/clock/Clock.h"
#include "platform/tml/SimulatedDrives.h"
#include "tests/support/SimulatedGripperWorld.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace gripper;

using gripper_bench::kLoadReach;
using gripper_bench::kPutReach;
using gripper_bench::Request;

class GripperBench {
public:
    GripperBench()
    {
        setenv("BRELITH_IPC_PREFIX", ("opbench" + std::to_string(getpid()) + "_").c_str(), 1);
        SetGripperClock(&clock_);
        for (std::size_t i = 0; i < DriveAxes; ++i)
            Global_SetupFile[i].Set("setup" + std::to_string(i + 1));
        Open_ErrorMB(Global_ErrorMB, "Grevon.Initialization");
        Open_TraceMB(Global_TraceMB, "Grevon.Initialization");
        Open_ErrorMB(errors_, "bench");
        Open_TraceMB(traces_, "bench");
        // Nobody reads the reports here; a full mailbox would make every line wait.
        drain_ = std::thread([this] {
            while (!stop_) {
                errors_->Clear();
                traces_->Clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const auto opSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
        Open_ProcessMB(taskCmd_, TaskCmdMBName, TaskMBSlots, opSize, nullptr, false, "bench");
        Open_ProcessMB(taskMsg_, TaskMsgMBName, TaskMBSlots, opSize, nullptr, false, "bench");
        Open_ProcessMB(commCmd_, CommCmdMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "bench");
        Open_ProcessMB(commMsg_, CommMsgMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "bench");
        bool ok = false;
        task_ = std::make_unique<T_Grevon_GripperTask>(ok, "GripperTask");
        ready_ = ok && task_->Assign_Mailboxes(taskCmd_.get(), taskMsg_.get(), commCmd_.get(), commMsg_.get());
        comm_ = std::make_unique<T_Thread_Grevon_GripperComm>(ok);
        ready_ = ready_ && ok;
        comm_->Start();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((GSM.CommOK.load() != 1 || Global_FirstCycle.load()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ready_ = ready_ && GSM.CommOK.load() == 1;
        UseSimulatedGripperGeometry(drives_.geometry());
        GSM.Referenced = 1;
        task_->Set_TaskState(GripperOp::IDLE);
    }
    ~GripperBench()
    {
        comm_->Terminate();
        comm_->WaitFor();
        comm_.reset();
        task_.reset();
        stop_ = true;
        drain_.join();
        Free_ProcessMB(Global_ErrorMB, "Grevon.Initialization");
        Free_ProcessMB(Global_TraceMB, "Grevon.Initialization");
        SetGripperClock(nullptr);
    }
    bool Ready() const { return ready_; }
    platform::tml::SimulatedDrives& Drives() { return drives_; }

    // One request through the task, as its host sends it; the Status of its reply, or a
    // code of our own when none came.
    std::int32_t Run(const T_Gripper_Operation& op)
    {
        const auto bytes = op.Encode();
        bool ok = false;
        taskCmd_->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
        task_->Execute(); // takes it
        task_->Execute(); // runs it
        T_Gripper_Operation::Bytes reply{};
        std::int32_t length = 0;
        taskMsg_->GetNow(reply.data(), static_cast<std::int32_t>(reply.size()), ok, length);
        return ok ? T_Gripper_Operation::Decode(reply).Status : -1;
    }

private:
    platform::VirtualClock clock_{1000000};
    platform::tml::SimulatedDrives drives_{clock_};
    MailboxRef errors_, traces_, taskCmd_, taskMsg_, commCmd_, commMsg_;
    std::atomic<bool> stop_{false};
    std::thread drain_;
    std::unique_ptr<T_Grevon_GripperTask> task_;
    std::unique_ptr<T_Thread_Grevon_GripperComm> comm_;
    bool ready_ = false;
};

void BM_LoadAndStoreOneBox(benchmark::State& state)
{
    GripperBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("drives not ready");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench.Drives().removeBoxes();
        AddPackInFront(bench.Drives(), {50, 30, 100}, +1, 10);
        state.ResumeTiming();
        const std::int32_t loaded = bench.Run(Request(GripperOp::TEST_GET, kLoadReach, 0));
        const std::int32_t stored = bench.Run(Request(GripperOp::TEST_PUTS, kPutReach, 1));
        if (loaded != 0 || stored != 0) {
            state.SkipWithError(("TEST_GET " + std::to_string(loaded) + ", TEST_PUTS " + std::to_string(stored)).c_str());
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_LoadAndStoreOneBox)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
