// Measuring with the belt and its two barriers. IDENTIFY_P runs the belt until LS- and then
// LS+ stop the one pack on it: the belt travel between the two stops is the barriers'
// distance less the pack's length. It then centres the pack and closes the clamps on it for
// its width. MOVE_UNTIL runs the belt until a barrier stops it and tells how far it went.

#include "gripper/task/GripperTask.h"

#include "gripper/drives/DriveUnits.h"
#include "gripper/drives/ReportTexts.h"
#include "gripper/files/GripperParameter.h"

#include <algorithm>
#include <cmath>

namespace gripper {

namespace {

namespace Op = GripperOp;
namespace Result = GripperResult;

// Every belt move of these operations.
constexpr float kBeltSpeed = 200;   // mm/s
constexpr float kBeltAcc = 1200;    // mm/s²
constexpr float kBeltCurRef = 2.0f; // A
constexpr float kBeltCurLim = 2.2f; // A
constexpr float kMoveUntilTimeout = 20.0f;

// IDENTIFY_P.
constexpr float kSearchTravel = 800;    // mm each barrier search runs at most
constexpr float kNoPackMargin = 20;     // stops this close to the whole travel apart saw no pack
constexpr std::int32_t kBarrierChecks = 5;
constexpr std::int32_t kBarrierSamples = 10;
constexpr float kCoveredShare = 0.01f;  // of the samples: one covered read is enough
constexpr float kFreeingMove = 30;      // mm away from the one covered barrier
constexpr std::int32_t kWidthTries = 3;
constexpr float kCentredDiff = 4.0f;    // mm between the clamps of a centred pack
constexpr float kClampClearance = 10;   // mm opened beyond the wider clamp after measuring

// MOVE_UNTIL.
constexpr float kLongestTravel = 2000;  // mm
// The belt goes back this far from where the barrier saw the pack, so a stop less than this
// short of the whole travel is no stop by a barrier.
constexpr float kStopBack = 4;
constexpr std::int32_t kClampTries = 3;
constexpr std::int32_t kClampMoveFailed = -32067;

// A command built from nothing, so that nothing of an earlier step (a clamp control word, a
// position difference) rides along.
void Header(T_CommCmd& cmd, std::uint16_t mask, std::int16_t code, float timeout)
{
    cmd = {};
    cmd.OperationActive = mask;
    cmd.Status = code;
    cmd.Timeout = timeout;
}

// The belt runs at most `travel` mm in the direction of `direction` until the barrier ahead
// sees a pack, and from there `moveD` mm on.
void Set_MoveUntil(T_CommCmd& cmd, float travel, float direction, float moveD)
{
    Header(cmd, AxisMask::CB, CommCode::C_MOVE_UNTIL_09, kMoveUntilTimeout);
    cmd.Axis[CB] = {travel, kBeltSpeed * direction, kBeltAcc, kBeltCurRef, kBeltCurLim, moveD};
}

// A relative belt move at the belt currents of these operations.
void Set_BeltMoveRel(T_CommCmd& cmd, float distance, float timeout)
{
    Header(cmd, AxisMask::CB, CommCode::C_MOVEREL_07, timeout);
    cmd.Axis[CB] = {0, kBeltSpeed, kBeltAcc, kBeltCurRef, kBeltCurLim, distance};
}

// Both clamps to one opening, current limited: closing, they stop on the pack between them.
void Set_ClampsTo(T_CommCmd& cmd, float opening)
{
    Header(cmd, AxisMask::Clamps, CommCode::C_MOVEABS_CC_06, 5.0f);
    cmd.Axis[C1] = cmd.Axis[C2] = {opening, 50, 1000, 1.5f, 1.6f, 3.0f};
}

// An opening both clamps can travel to.
float ClampOpening(float opening)
{
    const float lo = std::max(AxisValue(Axis_PosMin, 4), AxisValue(Axis_PosMin, 5));
    const float hi = std::min(AxisValue(Axis_PosMax, 4), AxisValue(Axis_PosMax, 5));
    return std::clamp(opening, lo, hi);
}

// A step of one drive command, the one in CommCmdRec; a failure has ended the operation.
bool Step(T_Grevon_GripperTask& task, const std::string& text)
{
    task.Next_Step(text);
    return task.Do_Step_Action(task.CommCmdRec, task.CommMsgRec);
}

enum class Barriers { Free, Covered, Ended };

// A barrier must be free before the searches: a search never starts at a barrier that
// already sees a pack. A pack lying in one barrier is moved away from it; with both covered
// there is no side to move it to.
Barriers Free_Barriers(T_Grevon_GripperTask& task)
{
    for (std::int32_t check = 1; check <= kBarrierChecks; ++check) {
        task.Next_Step("Do_Gripper_Sequence : Check LIMIT SWITCH before Move-Until");
        T_DigIO_Statistics stats;
        if (!task.GET_Task17_DigitalIO(stats, AxisMask::CB, kBarrierSamples, task.Name))
            return Barriers::Ended;
        task.Report_DigIO_Statistics(stats, task.Name + " before MOV UNTIL");
        const bool lsp = stats[CB].LSP_Active >= kCoveredShare;
        const bool lsm = stats[CB].LSM_Active >= kCoveredShare;
        if (!lsp && !lsm)
            return Barriers::Free;
        if (lsp == lsm)
            continue;
        const float d = lsp ? 1.0f : -1.0f;
        // Same currents as the other belt moves: the command is built afresh, and a belt
        // with no current limit would not move at all.
        Set_BeltMoveRel(task.CommCmdRec, -kFreeingMove * d, 3.0f);
        task.Set_Finger_Speed(task.CommCmdRec.Axis[CB], d);
        if (!Step(task, "Do_Gripper_Sequence : MOVE-UNTIL Conveyor to Opposite Direction"))
            return Barriers::Ended;
    }
    return Barriers::Covered;
}

} // namespace

bool T_Grevon_GripperTask::GG_IDENTIFY_PACK()
{
    Start_Operation(Op::IDENTIFY_P, "GG_IDENTIFY_PACK");
    if (!Check_Drives_Step())
        return false;

    Header(CommCmdRec, AxisMask::Clamps, CommCode::C_MOVEREL_CC_08, 2.0f);
    Set_Axis_Motion_Preset(CommCmdRec, 12);
    for (AxisIndex clamp : {C1, C2}) {
        T_AxisBlock& b = CommCmdRec.Axis[clamp];
        b.Pos = 3.0f;
        b.CurRef = 1.5f;
        b.CurLim = 1.6f;
        b.MoveD = 10;
    }
    if (!Step(*this, "Do_Gripper_Sequence : MOVEREL Clamps  to release Packs"))
        return false;

    switch (Free_Barriers(*this)) {
    case Barriers::Ended:
        return false;
    case Barriers::Covered:
        Exit_Operation_Error(Op::IDLE, Result::IDENTIFY_LS_NOT_FREE);
        return true;
    case Barriers::Free:
        break;
    }

    Set_MoveUntil(CommCmdRec, kSearchTravel, -1, 0);
    if (!Step(*this, "Do_Gripper_Sequence : MOVE_UNTIL LS-  Conveyor"))
        return false;
    T_ApplValues atLSM;
    if (!GET_AAV_Step(atLSM, " : LSm Position"))
        return false;
    Set_MoveUntil(CommCmdRec, kSearchTravel, 1, 0);
    if (!Step(*this, "Do_Gripper_Sequence : MOVE_UNTIL LS+  Conveyor"))
        return false;
    T_ApplValues atLSP;
    if (!GET_AAV_Step(atLSP, " : LSp Position"))
        return false;

    const T_Gripper_Parameter par = Global_GripperPar_Values.Get();
    T_PackList& reply = TaskCmdRec.Packs_OnGripper;
    T_Pack& pack = reply.Packs[0];
    const float posDiff = std::fabs(atLSP.Pos[CB] - atLSM.Pos[CB]);
    if (!(posDiff < kSearchTravel - kNoPackMargin)) {
        Error("IDENTIFY_PACK : PosDiff := " + TwoDecimals(posDiff));
        reply.Nactive = 0;
        pack.Width = -1;
        pack.Length = -1;
        Exit_Operation_Error(Op::IDLE, Result::IDENTIFY_NO_PACK);
        Error("IDENTIFY_PACK = NO PACK(-5)");
        return true;
    }
    const auto length = static_cast<float>(par.CB_LightBarrier_Dist - posDiff + par.IDENTIFY_Offset_Length);
    Trace("--> IDENTIFY_PACK : PosDiff    = " + TwoDecimals(posDiff));
    Trace("--> IDENTIFY_PACK : PackLength = " + TwoDecimals(length));

    Set_BeltMoveRel(CommCmdRec, -posDiff / 2, 10.0f);
    if (!Step(*this, "Do_Gripper_Sequence : MOVE_REL Conveyor Center Pack"))
        return false;

    bool centred = false;
    float width = -1;
    for (std::int32_t attempt = 1; attempt <= kWidthTries && !centred; ++attempt) {
        Set_ClampsTo(CommCmdRec, 0);
        if (!Step(*this, "Do_Gripper_Sequence : MOVEABS Clamps Measure Width"))
            return false;
        T_ApplValues closed;
        if (!GET_AAV_Step(closed, " : Width Position"))
            return false;
        const float c1 = closed.Pos[C1];
        const float c2 = closed.Pos[C2];
        const float diff = std::fabs(c1 - c2);
        const auto measured = static_cast<float>((c1 + c2) / 2.0 + par.IDENTIFY_Offset_Width);
        centred = diff < kCentredDiff;
        if (centred)
            width = measured;
        Trace("--> IDENTIFY_PACK : PackWidth = " + TwoDecimals(measured));
        Trace("--> IDENTIFY_PACK : C1-C2-Diff= " + TwoDecimals(diff));

        const float opening = ClampOpening(std::max(c1, c2) + kClampClearance);
        Set_ClampsTo(CommCmdRec, opening);
        if (!Step(*this, "Do_Gripper_Sequence : MOVEABS Clamps to Max(C1,C2)+Offset = " + TwoDecimals(opening)))
            return false;
    }

    reply.Nactive = 1;
    pack.Width = width;
    pack.Length = length;
    if (!centred) {
        Exit_Operation_Error(Op::IDLE, Result::IDENTIFY_DIMENSION_ERROR);
        Error("IDENTIFY_PACK = DIMESION ERROR (-17)");
        return true;
    }
    return Exit_Operation_OK(Op::IDLE);
}

bool T_Grevon_GripperTask::GG_MOVE_UNTIL()
{
    Start_Operation(Op::MOVE_UNTIL, "GG_MOVE_UNTIL");
    // The drives take every block of a command, masked or not: nothing of an earlier
    // operation rides along in the blocks the clamp move leaves as they are.
    CommCmdRec = {};
    if (!Check_Drives_Step())
        return false;

    // The limited travel goes back to the host in the reply.
    const float s = SignOf(TaskCmdRec.FingerPos);
    TaskCmdRec.FingerPos = std::clamp(TaskCmdRec.FingerPos, -kLongestTravel, kLongestTravel);
    const float travel = std::fabs(TaskCmdRec.FingerPos);
    const float opening = ClampOpening(TaskCmdRec.FingerWidth);
    if (!Do_Gripper_Sequence({.text = "MOVEABS Clamps  to FingerWidth",
                              .currentKind = 6,
                              .c1 = opening,
                              .c2 = opening,
                              .timeout = 3.0f,
                              .motionKind = 9,
                              .check = true,
                              .endOnLastFailure = true,
                              .failCode = kClampMoveFailed,
                              .tries = kClampTries}))
        return false;
    T_ApplValues start;
    if (!GET_AAV_Step(start, " : Start Position"))
        return false;

    Set_MoveUntil(CommCmdRec, travel, s, -kStopBack * s);
    if (!Step(*this, TaskCmdRec.FingerPos >= 0 ? "Do_Gripper_Sequence : MOVE_UNTIL LS+ Conveyor"
                                                : "Do_Gripper_Sequence : MOVE_UNTIL LS- Conveyor"))
        return false;
    T_ApplValues stop;
    if (!GET_AAV_Step(stop, " : Stop Position"))
        return false;

    const float moved = std::fabs(start.Pos[CB] - stop.Pos[CB]);
    const bool stoppedEarly = travel - kStopBack > moved;
    T_PackList& reply = TaskCmdRec.Packs_OnGripper;
    reply.Nactive = stoppedEarly ? 1 : 0;
    T_Pack& pack = reply.Packs[0];
    pack.Width = stoppedEarly ? 1.0f : 0.0f;
    pack.Length = moved;
    pack.Height = 0;
    pack.Weight = 0;
    return Exit_Operation_OK(Op::IDLE);
}

} // namespace gripper
