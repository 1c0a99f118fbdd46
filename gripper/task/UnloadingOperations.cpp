// Putting packs off the belt: emptying it, and putting all or the first packs into a chute.
// Both measure what left the belt with the belt barrier on the side the belt runs to.

#include "gripper/task/GripperTask.h"

#include "gripper/files/GripperParameter.h"
#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace gripper {

namespace {

namespace Op = GripperOp;
namespace Result = GripperResult;

constexpr std::int32_t kEmptyClampFailure = -32068;
constexpr std::int32_t kPutaClampFailure = -32066;
constexpr std::int32_t kBeltSampling = 1;     // the log samples the belt position
constexpr float kUntilReach = 1000.0f;        // mm the belt may run looking for the barrier
constexpr float kBarrierCovered = 0.01f;      // share of active reads that counts as covered
constexpr std::int32_t kPutBarrierChecks = 5;
constexpr std::int32_t kPutBarrierSamples = 10;
constexpr float kBackOffBarrier = 30.0f;      // mm the belt backs off a covered barrier
constexpr float kCompress = 80.0f;            // mm the packs are pressed into the chute
constexpr float kGrabMargin = 20.0f;          // mm beyond the first pack: the next one followed
constexpr float kGrabCorrection = 30.0f;

// How far the barrier stands inside the belt's end.
float FingerBarrierDist()
{
    return static_cast<float>(Global_GripperPar_Values.Get().Half_Finger_LB_Dist);
}

void ApplyPresets(T_Grevon_GripperTask& task, T_CommCmd& cmd, std::initializer_list<std::uint8_t> kinds)
{
    for (std::uint8_t kind : kinds)
        task.Set_Axis_Motion_Preset(cmd, kind);
}

// The belt alone at conveyor speed towards the put side (factor s).
void ConveyorMove(T_Grevon_GripperTask& task, T_CommCmd& cmd, std::int16_t code, float moveD, float timeout, float s)
{
    task.Set_Finger_Speed(cmd.Axis[CB], s);
    cmd.Axis[CB].MoveD = moveD;
    cmd.OperationActive = AxisMask::CB;
    cmd.Status = code;
    cmd.Timeout = timeout;
}

// Belt and both fingers together, relative.
void BeltAndFingers(T_Grevon_GripperTask& task, T_CommCmd& cmd, float belt, float finger, float timeout)
{
    ApplyPresets(task, cmd, {3, 4, 5, 13, 10});
    cmd.Axis[CB].MoveD = belt;
    cmd.Axis[F1].MoveD = finger;
    cmd.Axis[F2].MoveD = -finger;
    cmd.OperationActive = AxisMask::CB | AxisMask::F1 | AxisMask::F2;
    cmd.Status = CommCode::C_MOVEREL_07;
    cmd.Timeout = timeout;
    cmd.B12_PositionDiff = 0;
    cmd.F12_PositionDiff = 0;
}

// Clamps at the widest pack + 10 mm, the one on the put side under torque.
T_CommCmd PutTorqueCommand(T_Grevon_GripperTask& task, const T_Gripper_Operation& rec, float s, float widest)
{
    T_CommCmd cmd;
    ApplyPresets(task, cmd, {3, 4, 5, 13, 10});
    cmd.Axis[CB].Pos = 0;
    cmd.Axis[F1].Pos = rec.FingerPos;
    cmd.Axis[F2].Pos = -rec.FingerPos;
    const float pressing = G_Current_L1;
    const float holding = G_Current_L3;
    const float at = widest + 10.0f;
    T_Grevon_GripperTask::Set_Clamp_TorqueMode(cmd, s > 0 ? 256 : 1, at, at, s > 0 ? pressing : holding,
                                               s > 0 ? holding : pressing, 0.2f);
    return cmd;
}

// Both clamps position-controlled at `at` with the holding current.
void ClampsInPositionMode(T_CommCmd& cmd, float at, float timeout)
{
    T_Grevon_GripperTask::Set_Clamp_TorqueMode(cmd, 0, at, at, G_Current_L3, G_Current_L3, timeout);
}

// A put that ends with a result, not a fault: its line, the reply, back to IDLE.
bool End_Result(T_Grevon_GripperTask& task, const std::string& text, std::int32_t code)
{
    task.Error(text + std::to_string(code) + ")");
    task.Exit_Operation_Error(Op::IDLE, code);
    return true;
}

// The barrier saw nothing leave.
bool End_NoPack(T_Grevon_GripperTask& task)
{
    return End_Result(task, "PUTA-CHECK = PUT_NOPACK_LS (", Result::PUT_NOPACK_LS);
}

} // namespace

bool T_Grevon_GripperTask::GG_EMPTY()
{
    Start_Operation(Op::EMPTY, "GG_EMPTY");
    if (!Check_Drives_Step())
        return false;

    Next_Step("CHECK_DATA");
    CommCmdRec = {};
    CommCmdRec.Timeout = 20.0f;
    ApplyPresets(*this, CommCmdRec, {3, 4, 5});
    if (!Check_Step_Timeout(CHECK_DATA_PlausibilityRec(TaskCmdRec), Op::IDLE))
        return false;

    // Open to the width asked, but never beyond the clamps' home positions.
    const double width = TaskCmdRec.FingerWidth;
    const T_Gripper_Parameter par = Global_GripperPar_Values.Get();
    const auto c1 = static_cast<float>(std::min(par.C1_HomePos, width));
    const auto c2 = static_cast<float>(std::min(par.C2_HomePos, width));
    if (!Do_Gripper_Sequence({.text = "MOVEABS Clamps  to put Pack Free",
                              .currentKind = 1,
                              .c1 = c1,
                              .c2 = c2,
                              .timeout = 2.0f,
                              .motionKind = 10,
                              .check = true,
                              .endOnLastFailure = true,
                              .failCode = kEmptyClampFailure,
                              .tries = 3}))
        return false;

    Next_Step("Do_Gripper_Sequence : MOVEREL Conveyor to EmptyPos");
    // The time-out stays the one the clamp sequence left in the command.
    CommCmdRec.Axis[CB].MoveD = TaskCmdRec.FingerPos;
    Set_Axis_Motion_Preset(CommCmdRec, 6);
    CommCmdRec.OperationActive = AxisMask::CB;
    CommCmdRec.Status = CommCode::C_MOVEREL_07;
    T_Pack& seen = TaskCmdRec.Packs_OnGripper.Packs[0];
    seen.Length = 0;
    seen.Width = 0;
    seen.Height = 0;
    float length = 0;
    T_LS_Reading reading = T_LS_Reading::Unsure;
    if (!Run_Sampled_Step(CommCmdRec, kBeltSampling, true, OperationName, 0, length, reading))
        return false;
    seen.Length = length;
    // A measure the samples cannot back is no measure: the station must not settle from it.
    if (reading == T_LS_Reading::Unsure) {
        Exit_Samples_Unsure("EMPTY-CHECK");
        return false;
    }
    return Exit_Operation_OK(Op::IDLE);
}

bool T_Grevon_GripperTask::GG_TEST_PUTA()
{
    Start_Operation(Op::PUTA, "GG_TEST_PUTA");
    T_Gripper_Operation& rec = TaskCmdRec;
    if (!Check_Drives_Step())
        return false;

    Next_Step("CALL : SET AXIS Conveyor  to 0.0");
    if (!Set_CB_Position_Zero(OperationName))
        return false;

    bool noDimensions = false;
    // False only for pack figures that are no numbers: no move is planned from them.
    const bool packFigures = Compute_Needed_Current(rec, noDimensions);

    Next_Step("CHECK_DATA");
    CommCmdRec = {};
    CommCmdRec.Timeout = 5.0f;
    ApplyPresets(*this, CommCmdRec, {3, 4, 5});
    const bool plausible = CHECK_DATA_Plausibility(rec);
    if (!Check_Step_Timeout(plausible && packFigures, Op::IDLE))
        return false;

    Next_Step("CHECK SIGN FINGERPOS");
    // A position that is no number has no side either.
    if (!Check_Step_Timeout(rec.FingerPos > 0 || rec.FingerPos < 0, Op::IDLE))
        return false;
    const float s = rec.FingerPos > 0 ? 1.0f : -1.0f;
    float widest = 0;
    float longest = 0;
    float total = 0;
    Get_PackList_Dimensions(rec, widest, longest, total);
    const float d = FingerBarrierDist();

    // The first move only brings the clamps near the packs; the second must get there.
    (void)Do_Gripper_Sequence({.text = "MOVEABS Clamps to MaxWidth",
                               .currentKind = 0,
                               .c1 = widest,
                               .c2 = widest,
                               .timeout = 2.0f,
                               .motionKind = 10});
    if (!Do_Gripper_Sequence({.text = "MOVEABS Clamps to FingerWidth",
                              .currentKind = 1,
                              .c1 = rec.FingerWidth,
                              .c2 = rec.FingerWidth,
                              .timeout = 1.0f,
                              .motionKind = 10,
                              .check = true,
                              .endOnLastFailure = true,
                              .failCode = kPutaClampFailure,
                              .tries = 3}))
        return false;

    // A pack already in the barrier of the put side would stop the move-until at once.
    for (std::int32_t check = 1; check <= kPutBarrierChecks; ++check) {
        Next_Step("Do_Gripper_Sequence : Check LIMIT SWITCH before Move-Until");
        T_DigIO_Statistics stats;
        if (!GET_Task17_DigitalIO(stats, AxisMask::CB, kPutBarrierSamples, OperationName))
            return false;
        Report_DigIO_Statistics(stats, OperationName);
        const float active = s > 0 ? stats[CB].LSP_Active : stats[CB].LSM_Active;
        if (!(active >= kBarrierCovered))
            break;
        Next_Step("Do_Gripper_Sequence : MOVE-UNTIL Conveyor to Opposite Direction");
        ConveyorMove(*this, CommCmdRec, CommCode::C_MOVEREL_07, -kBackOffBarrier * s, 3.0f, s);
        CommCmdRec.Axis[CB].Pos = 0;
        if (!Do_Step_Action(CommCmdRec, CommMsgRec))
            return false;
    }

    T_Pack& reply = rec.Packs_OnGripper.Packs[0];
    float estimate = 0;
    if (rec.Pack_List.Nactive == rec.Packs_OnGripper.Nactive) {
        Next_Step("Do_Gripper_Sequence : (ALL) MOVE-UNTIL Conveyor to Unload Pack");
        ConveyorMove(*this, CommCmdRec, CommCode::C_MOVE_UNTIL_09, (d + 30.0f + total) * s, 10.0f, s);
        CommCmdRec.Axis[CB].Pos = kUntilReach;
        const std::string caller = "CASE all " + std::to_string(rec.Pack_List.Nactive) + " Packs";
        T_LS_Reading reading = T_LS_Reading::Unsure;
        if (!Run_Sampled_Step(CommCmdRec, kBeltSampling, true, caller, 0, estimate, reading))
            return false;
        Next_Step("Do_Gripper_Sequence : SET AXIS Conveyor  to 0.0");
        if (!Set_CB_Position_Zero(OperationName))
            return false;
        reply.Length = estimate;
        if (reading == T_LS_Reading::Unsure) {
            Exit_Samples_Unsure("PUTA-CHECK");
            return true;
        }
        if (!(estimate > 0))
            return End_NoPack(*this);
        return Exit_Operation_OK(Op::IDLE);
    }

    Next_Step("Do_Gripper_Sequence : MOVE-UNTIL Pack positioned to Finger");
    ConveyorMove(*this, CommCmdRec, CommCode::C_MOVE_UNTIL_09, d * s, 10.0f, s);
    CommCmdRec.Axis[CB].Pos = kUntilReach;
    if (!Do_Step_Action(CommCmdRec, CommMsgRec))
        return false;

    Next_Step("Do_Gripper_Sequence : SWITCH TO POS-TORQUE-MODE");
    const T_CommCmd torque = PutTorqueCommand(*this, rec, s, widest);
    T_CommCmd work = torque;
    CommCmdRec = work;
    if (!Do_Step_Action(CommCmdRec, CommMsgRec))
        return false;

    Next_Step("Do_Gripper_Sequence : MOVE-REL Packs to compress PUT");
    ConveyorMove(*this, CommCmdRec, CommCode::C_MOVEREL_07, kCompress * s, 0.7f, s);
    if (!Do_Step_Action(CommCmdRec, CommMsgRec))
        return false;

    Next_Step("Do_Gripper_Sequence : SWITCH TO POS-MODE");
    ClampsInPositionMode(work, rec.FingerWidth, 1.0f);
    CommCmdRec = work;
    if (!Do_Step_Action(CommCmdRec, CommMsgRec))
        return false;

    Next_Step("Do_Gripper_Sequence : SET AXIS Conveyor  to 0.0");
    if (!Set_CB_Position_Zero(OperationName))
        return false;

    Next_Step("Do_Gripper_Sequence : MOVE CONVEYOR BELT and FINGERS");
    BeltAndFingers(*this, work, (total + 25.0f) * s, rec.FingerPos, 5.0f);
    CommCmdRec = work;
    const std::string caller = "CASE  " + std::to_string(rec.Pack_List.Nactive) + " from " +
                               std::to_string(rec.Packs_OnGripper.Nactive) + " Packs";
    T_LS_Reading reading = T_LS_Reading::Unsure;
    if (!Run_Sampled_Step(CommCmdRec, kBeltSampling, true, caller, 0, estimate, reading))
        return false;
    // Samples too far apart tell nothing: the put ends as if no next pack came along, and
    // answers that its measure is unsure.
    const bool unsure = reading == T_LS_Reading::Unsure;

    reply.Length = estimate;
    // The barrier stayed covered beyond the first pack: the next one came along.
    const bool grabbed = !unsure && estimate > rec.Pack_List.Packs[0].Length + kGrabMargin;
    if (grabbed) {
        reply.Length -= kGrabCorrection;
        Next_Step("Do_Gripper_Sequence : GRAB THE NEXT PACK");
        CommCmdRec = torque;
        if (!Do_Step_Action(CommCmdRec, CommMsgRec))
            return false;
    } else if (estimate > 0) {
        // The pack's front was already D past the barrier when the measured move began.
        reply.Length += d;
    }

    Next_Step("Do_Gripper_Sequence : PULL BACK THE REMAING PACK(S)");
    BeltAndFingers(*this, work, -rec.FingerPos, -rec.FingerPos, 2.0f);
    CommCmdRec = work;
    if (!Do_Step_Action(CommCmdRec, CommMsgRec))
        return false;

    Next_Step("Do_Gripper_Sequence : Switch Back to POS-Mode");
    ClampsInPositionMode(work, widest + 10.0f, 0.2f);
    CommCmdRec = work;
    if (!Do_Step_Action(CommCmdRec, CommMsgRec))
        return false;

    Next_Step("Do_Gripper_Sequence : MOVE-REL Packs to SavePos");
    ConveyorMove(*this, CommCmdRec, CommCode::C_MOVEREL_07, -kCompress * s, 5.0f, s);
    if (!Do_Step_Action(CommCmdRec, CommMsgRec))
        return false;

    if (unsure) {
        Exit_Samples_Unsure("PUTA-CHECK");
        return true;
    }
    if (!(estimate > 0))
        return End_NoPack(*this);
    if (grabbed)
        return Exit_Operation_OK(Op::IDLE);
    // The packs are put; only the next one was not taken along.
    return End_Result(*this, "PUTA-CHECK = PUT_NOPACK_GRAB (", Result::PUT_NOPACK_GRAB);
}

} // namespace gripper
