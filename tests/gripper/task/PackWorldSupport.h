#pragma once

// A gripper over the simulated drives that can really take and put packs: gripper
// parameters that match the simulated geometry, the clamps' position frame as the drive
// communication's first reset leaves it, and packs set in front of the belt for the
// fingers to fetch.

#include "tests/gripper/task/TaskTestSupport.h"

#include "platform/tml/SimulatedDrives.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Keeps a report mailbox empty while an operation runs and keeps its lines: a long operation
// writes more trace lines than the mailbox holds, and every line that finds it full waits
// 0.1 s for room, in the task and in the drive communication alike.
class ReportDrain {
public:
    explicit ReportDrain(gripper::T_Mailbox& mailbox) : mailbox_(mailbox), thread_([this] { Run(); }) {}
    ~ReportDrain()
    {
        stop_ = true;
        thread_.join();
    }
    ReportDrain(const ReportDrain&) = delete;
    ReportDrain& operator=(const ReportDrain&) = delete;

    // The lines drained so far, and forgets them.
    std::vector<std::string> Take()
    {
        Keep(DrainTexts(mailbox_));
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    void Run()
    {
        while (!stop_) {
            auto lines = DrainTexts(mailbox_);
            if (lines.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Keep(std::move(lines));
        }
    }
    void Keep(std::vector<std::string> lines)
    {
        std::lock_guard lock(mutex_);
        lines_.insert(lines_.end(), lines.begin(), lines.end());
    }

    gripper::T_Mailbox& mailbox_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::thread thread_; // last: it runs on the members above
};

// The parameters the operations plan with, as the simulated gripper is built: fingers as
// long as the belt (hook to hook), the belt barriers' distance, clamps that open up to their
// stop, and a clamp opening that reads the pack width as it is.
inline void UseSimulatedGripperGeometry(const platform::tml::WorldGeometry& g)
{
    using namespace gripper;
    T_Gripper_Parameter& par = Global_GripperPar_Values;
    par.Finger_Length = 2 * g.beltHalfLength;
    par.CB_LightBarrier_Dist = g.barrierDistance;
    par.Half_Finger_LB_Dist = (par.Finger_Length - par.CB_LightBarrier_Dist) * 0.5;
    par.C1_HomePos = g.clampOpenStop;
    par.C2_HomePos = g.clampOpenStop;
    par.IDENTIFY_Offset_Width = 0;
    // A drive counts from 0 where it stood at its last reset: the clamps at their start
    // opening. A later reset moves that frame, so this holds until the drives are reset.
    Global_AxisOffset[3] = static_cast<float>(g.clampStart);
    Global_AxisOffset[4] = static_cast<float>(g.clampStart);
}

// The task with the drive communication over a simulated gripper set up as above, referenced
// and resting in IDLE.
class PackWorldOperationTest : public DriveThreadOperationTest {
protected:
    void SetUp() override
    {
        DriveThreadOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        UseSimulatedGripperGeometry(drives->geometry());
        Rest(gripper::GripperOp::IDLE);
        traceDrain = std::make_unique<ReportDrain>(*traces);
    }
    void TearDown() override
    {
        traceDrain.reset();
        DriveThreadOperationTest::TearDown();
    }

    // A box of this size in front of the belt end on `side` (+1 the LSP end, -1 the LSM end),
    // `gap` mm away from it; its index in drives->boxes().
    int AddPackInFront(const PackSize& size, int side, double gap)
    {
        platform::tml::Box box;
        box.width = size.width;
        box.height = size.height;
        box.length = size.length;
        return drives->addBoxInFront(box, side, gap);
    }

    std::unique_ptr<ReportDrain> traceDrain; // the trace lines, kept off the mailbox
};
