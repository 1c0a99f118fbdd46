// The operations that serve the host without moving packs: the drive reset, the end of the
// program, taking and giving back the gripper, and the version and status reports.

#include "gripper/task/GripperTask.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"
#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <cmath>

namespace gripper {

namespace {

namespace Op = GripperOp;

// More samples than this are never taken; a larger request is only scaled by it.
constexpr double kLargestSampleCount = 1.0e6;

// A report puts one pack per axis (CB, F1, F2, C1, C2) into the pack list.
template <typename PackOfAxis>
void Fill_AxisReport(T_PackList& list, PackOfAxis packOfAxis)
{
    list = {};
    list.Nactive = T_PackList::MaxPacks;
    for (std::size_t k = 0; k < DriveAxes; ++k)
        list.Packs[k] = packOfAxis(k);
}

} // namespace

bool T_Grevon_GripperTask::GG_RESET()
{
    Start_Operation(Op::RESET, "GG_RESET");
    Next_Step("Do_Gripper_Sequence : RESET");
    CommCmdRec = {};
    CommCmdRec.OperationActive = AxisMask::All;
    CommCmdRec.Status = CommCode::C_RESET_ALL_AXIS_M1;
    CommCmdRec.Timeout = 3.0f;
    const bool ok = Do_Step_Action(CommCmdRec, CommMsgRec);
    // Even after a failed reset ERROR waits for requests rather than resetting again.
    Global_DoDriveReset = false;
    if (!ok)
        return false;
    return Exit_Operation_OK(GSM.ErrorSinceRef != 0 ? Op::ERROR : Op::IDLE);
}

bool T_Grevon_GripperTask::GG_CLOSE()
{
    // Run again on each pass until the thread stops; the request has one reply only.
    Reply_Only_If_Owed();
    Start_Operation(Op::CLOSE, "GG_CLOSE");
    Delay(0.15f);
    Global_CloseRequest = true;
    Global_Closing = true;
    return Exit_Operation_OK(Op::CLOSE);
}

bool T_Grevon_GripperTask::GG_ACQUIRE()
{
    Start_Operation(Op::ACQUIRE, "GG_ACQUIRE");
    return Hand_Over(true);
}

bool T_Grevon_GripperTask::GG_RELEASE()
{
    Start_Operation(Op::RELEASE, "GG_RELEASE");
    return Hand_Over(false);
}

bool T_Grevon_GripperTask::Hand_Over(bool acquired)
{
    // The window hides itself while the host holds the gripper.
    GSM.Acquired = acquired ? 1 : 0;
    Global_MinimizeRequest = acquired;
    Global_RestoreRequest = !acquired;
    return Exit_Operation_OK(PrevTaskState);
}

bool T_Grevon_GripperTask::GG_SW_VERSION()
{
    Start_Operation(Op::SW_VERSION, "GG_SW_VERSION");
    const std::string version = GripperVersionText;
    TaskCmdRec.Packs_OnGripper.Nactive = 2;
    TaskCmdRec.Packs_OnGripper.Packs[0].Barcode = T_Barcode(version.substr(0, 9));
    TaskCmdRec.Packs_OnGripper.Packs[1].Barcode = T_Barcode(version.substr(11, 15));
    return Exit_Operation_OK(PrevTaskState);
}

bool T_Grevon_GripperTask::GG_IO_STATUS()
{
    Start_Operation(Op::IO_STATUS, "GG_IO_STATUS");
    const std::int32_t back = PrevTaskState;
    Next_Step("DRIVES Current & Position");
    T_ApplValues values;
    if (!GET_Task13ApplValues(values, OperationName))
        return false;

    Next_Step("DRIVES IO_Status");
    // A finger position that is no number asks for no samples.
    const double wanted = std::fabs(static_cast<double>(TaskCmdRec.FingerPos));
    const auto n =
        std::isfinite(wanted) ? static_cast<std::int32_t>(std::nearbyint(std::min(wanted, kLargestSampleCount))) : 0;
    T_DigIO_Statistics stats;
    if (!GET_Task17_DigitalIO(stats, AxisMask::All, n, OperationName))
        return false;

    const float count = static_cast<float>(n);
    Fill_AxisReport(TaskCmdRec.Packs_OnGripper, [&](std::size_t k) {
        return T_Pack{"", values.Pos[k], values.Cur[k], count * stats[k].LSM_Active, count * stats[k].LSP_Active};
    });
    return Exit_Operation_OK(back);
}

bool T_Grevon_GripperTask::GG_SRV_STATUS()
{
    Start_Operation(Op::SRV_STATUS, "GG_SRV_STATUS");
    const std::int32_t back = PrevTaskState;
    Next_Step("DRIVES Register");
    T_DriveStatus status;
    if (!GET_Task14_DriveStatus(status, OperationName))
        return false;
    Fill_AxisReport(TaskCmdRec.Packs_OnGripper, [&](std::size_t k) {
        return T_Pack{"", static_cast<float>(status[k].MER), static_cast<float>(status[k].SRH),
                      static_cast<float>(status[k].SRL), static_cast<float>(Global_MotionVersion[k].load())};
    });
    return Exit_Operation_OK(back);
}

} // namespace gripper
