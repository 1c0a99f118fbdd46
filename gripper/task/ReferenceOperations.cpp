// The reference of all axes and the calibration of the clamps' home positions.

#include "gripper/task/GripperTask.h"

#include "gripper/base/GlobalState.h"
#include "gripper/drives/ReportTexts.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/task/TaskGlobals.h"

#include <cmath>

namespace gripper {

namespace {

namespace Op = GripperOp;
namespace Result = GripperResult;

// The clamps' needed-current search: each pass moves the clamps not yet moved by 2 mm,
// back and forth, at a current 0.1 A higher than the pass before, from 1.2 A up to 1.7 A.
constexpr float kSearchStartCurrent = 1.2f; // A
constexpr float kSearchEndCurrent = 1.8f;   // no pass at this current
constexpr float kSearchCurrentStep = 0.1f;
constexpr float kSearchDistance = 2.0f;     // mm
constexpr float kSearchCurrentLimit = 1.8f; // A
constexpr float kSearchTarget = 0.5f;       // mm, the Pos the search moves carry
constexpr float kMovedShare = 0.9f;         // of the distance: less counts as held

// Clamps at 30 mm/s and 400 mm/s², whatever the override: they are meant to stop on
// their mechanical ends.
constexpr std::uint8_t kSlowClamps = 12;
// The finger homing fills its own presets for the belt, the fingers and the clamps.
constexpr std::uint8_t kHomeBelt = 0;
constexpr std::uint8_t kHomeFingers = 1;
constexpr std::uint8_t kHomeClamps = 2;

constexpr std::int32_t kFingerBarrierSamples = 5;
// A finger homing that reported success while the drive communication had aborted it.
constexpr std::int32_t kF1HomingAborted = -32088;
constexpr std::int32_t kF2HomingAborted = -32089;
// A calibration is only taken as a reference when both home positions lie beyond this.
constexpr double kLeastHomePos = 100.0; // mm

// A relative move of both clamps, current-controlled with code 8.
struct T_ClampMove {
    std::int16_t code;
    float moveD;   // mm
    float timeout; // s
    float curRef;  // A
    float curLim;  // A
    float pos;     // mm
};

void Fill_ClampMove(T_Grevon_GripperTask& task, std::uint16_t mask, const T_ClampMove& move)
{
    T_CommCmd& cmd = task.CommCmdRec;
    task.Set_Axis_Motion_Preset(cmd, kSlowClamps);
    cmd.OperationActive = mask;
    cmd.Status = move.code;
    cmd.Timeout = move.timeout;
    cmd.B12_PositionDiff = 0;
    cmd.F12_PositionDiff = 0;
    cmd.B12_ControlMode = 0;
    for (AxisIndex a : {C1, C2}) {
        cmd.Axis[a].MoveD = move.moveD;
        cmd.Axis[a].CurRef = move.curRef;
        cmd.Axis[a].CurLim = move.curLim;
        cmd.Axis[a].Pos = move.pos;
    }
}

// One step: both clamps moved as given. A failure has ended the operation.
bool Clamp_Step(T_Grevon_GripperTask& task, const std::string& text, const T_ClampMove& move)
{
    task.Next_Step(text);
    Fill_ClampMove(task, AxisMask::Clamps, move);
    return task.Do_Step_Action(task.CommCmdRec, task.CommMsgRec);
}

// The clamps' drive counts restart at 0 where they stand; the offsets say which
// position (mm) that is from now on.
bool Set_ClampPositions(T_Grevon_GripperTask& task, double c1Offset, double c2Offset)
{
    task.Next_Step("Do_Gripper_Sequence : SET AXIS POSITION");
    Global_AxisOffset[C1] = static_cast<float>(c1Offset);
    Global_AxisOffset[C2] = static_cast<float>(c2Offset);
    T_CommCmd& cmd = task.CommCmdRec;
    cmd.OperationActive = AxisMask::Clamps;
    cmd.Status = CommCode::C_SET_AXIS_POSITION_16;
    cmd.Timeout = 0.5f;
    cmd.Axis[C1].Pos = 0;
    cmd.Axis[C2].Pos = 0;
    return task.Do_Step_Action(cmd, task.CommMsgRec);
}

// Finds the current at which both clamps move, leaving it in Global_ClampRefCurrent. A
// clamp that has not moved at the highest current is left as it is: the home moves that
// follow show what it does. False when a step failed, which has ended the operation.
bool Search_ClampCurrent(T_Grevon_GripperTask& task)
{
    float current = kSearchStartCurrent;
    Global_ClampRefCurrent = current;
    bool moved1 = false;
    bool moved2 = false;
    float distance = kSearchDistance;
    T_ApplValues before;
    if (!task.GET_AAV_Step(before, " : Before Move"))
        return false;
    while (current < kSearchEndCurrent && !(moved1 && moved2)) {
        const auto mask =
            static_cast<std::uint16_t>((moved1 ? 0 : AxisMask::C1) + (moved2 ? 0 : AxisMask::C2));
        task.Next_Step("Do_Gripper_Sequence : SET_Ref-POS TO Act-POS : ");
        T_CommCmd& cmd = task.CommCmdRec;
        cmd = {};
        cmd.OperationActive = mask;
        cmd.Status = CommCode::C_SET_REFPOS_TO_ACTPOS_18;
        cmd.Timeout = 1.0f;
        if (!task.Do_Step_Action(cmd, task.CommMsgRec))
            return false;

        // A failed move has been answered with its step's code and the task is in ERROR:
        // the reference ends here, and the drive reset that follows finds the drives as
        // the move left them.
        task.Next_Step("Do_Gripper_Sequence : CHECK NEEDED CURRENT MOVEREL_CC Clamps 1mm : ");
        Fill_ClampMove(task, mask,
                       {CommCode::C_MOVEREL_CC_08, distance, 1.5f, current, kSearchCurrentLimit, kSearchTarget});
        if (!task.Do_Step_Action(cmd, task.CommMsgRec))
            return false;

        T_ApplValues after;
        if (!task.GET_AAV_Step(after, " : After Move"))
            return false;
        const float d1 = after.Pos[C1] - before.Pos[C1];
        const float d2 = after.Pos[C2] - before.Pos[C2];
        const float enough = kMovedShare * std::fabs(distance);
        moved1 = moved1 || std::fabs(d1) > enough;
        moved2 = moved2 || std::fabs(d2) > enough;
        task.Error("C1/2-Axis moved  " + TwoDecimals(d1) + " / " + TwoDecimals(d2) + "[mm] with a current of " + TwoDecimals(current) +
                   "[A]");
        before = after;
        if (!(moved1 && moved2)) {
            current += kSearchCurrentStep;
            Global_ClampRefCurrent = current;
        }
        distance = -distance;
    }
    return true;
}

// Homes one finger; the drive communication keeps Global_HomingFingers set unless it had to
// abort the homing, which a command that reports success must not hide.
bool Home_Finger(T_Grevon_GripperTask& task, const std::string& text, std::uint16_t mask, std::int32_t abortedCode)
{
    task.Next_Step(text);
    T_CommCmd& cmd = task.CommCmdRec;
    cmd.OperationActive = mask;
    cmd.Status = CommCode::C_HOME_Finger_01;
    cmd.Timeout = 20.0f;
    cmd.B12_PositionDiff = 0;
    cmd.F12_PositionDiff = 0;
    task.Set_Axis_Motion_Preset(cmd, kHomeBelt);
    task.Set_Axis_Motion_Preset(cmd, kHomeFingers);
    task.Set_Axis_Motion_Preset(cmd, kHomeClamps);
    if (!task.Do_Step_Action(cmd, task.CommMsgRec))
        return false;
    return task.Check_Step_Silent(Global_HomingFingers, Op::ERROR, abortedCode);
}

bool Home_Conveyor(T_Grevon_GripperTask& task)
{
    task.Next_Step("Do_Gripper_Sequence : HOME Conveyor 03");
    T_CommCmd& cmd = task.CommCmdRec;
    cmd.OperationActive = AxisMask::CB;
    cmd.Status = CommCode::C_HOME_Conveyor_03;
    cmd.Timeout = 20.0f;
    cmd.Axis[CB] = {0.0f, 200.0f, 1000.0f, 3.0f, 3.0f, 800.0f};
    return task.Do_Step_Action(cmd, task.CommMsgRec);
}

// Neither finger barrier may be active or unsure once the fingers are home. False when
// the operation has ended (a failed sampling, or a barrier that is not clear).
bool Check_FingerBarriers(T_Grevon_GripperTask& task)
{
    task.Next_Step("Do_Gripper_Sequence : Check Light Barriers");
    T_DigIO_Statistics stats;
    if (!task.GET_Task17_DigitalIO(stats, AxisMask::Fingers, kFingerBarrierSamples, "GG_REF Final Check"))
        return false;
    bool clear = true;
    for (AxisIndex finger : {F1, F2}) {
        T_DigIO_Statistic stat = stats[finger];
        // Without a single good read nothing is known of either barrier: unsure, not clear.
        if (stat.Nsample == 0)
            stat.LSM_State = stat.LSP_State = -1;
        const std::string name = "Finger " + std::to_string(finger == F1 ? 1 : 2) + " : ";
        const std::pair<const char*, std::int32_t> states[] = {{"LSM", stat.LSM_State}, {"LSP", stat.LSP_State}};
        for (const auto& [barrier, state] : states) {
            if (state == 0)
                continue;
            clear = false;
            task.Error(name + barrier + (state == 1 ? " active" : " unsave"));
        }
    }
    if (clear)
        return true;
    task.Error("CHECK Light Barriers = FINGER_REF_ERROR (" + std::to_string(Result::FINGER_REF_ERROR) + ")");
    task.Exit_Operation_Error(Op::ERROR, Result::FINGER_REF_ERROR);
    return false;
}

} // namespace

bool T_Grevon_GripperTask::GG_REF()
{
    Start_Operation(Op::REF, "GG_REF");
    CommCmdRec = {};
    if (!Check_Drives_Step())
        return false;
    if (!Search_ClampCurrent(*this))
        return false;

    Error("");
    const T_ClampMove home00{CommCode::C_MOVEREL_CC_08, 2.0f, 1.0f, 1.5f, 1.6f, 3.0f};
    if (!Clamp_Step(*this, "Do_Gripper_Sequence : HOME 00  MOVEREL_CC Clamps 2mm", home00))
        return false;
    if (!Home_Finger(*this, "Do_Gripper_Sequence : HOME 01  Finger F1", AxisMask::F1, kF1HomingAborted))
        return false;
    if (!Home_Finger(*this, "Do_Gripper_Sequence : HOME 01  Finger F2", AxisMask::F2, kF2HomingAborted))
        return false;
    T_ClampMove open = home00;
    open.moveD = 400.0f;
    open.timeout = 20.0f;
    if (!Clamp_Step(*this, "Do_Gripper_Sequence : HOME 02  MOVEREL_CC Clamps OPEN", open))
        return false;
    // The open stop is the clamps' home position.
    const T_Gripper_Parameter par = Global_GripperPar_Values.Get();
    if (!Set_ClampPositions(*this, par.C1_HomePos, par.C2_HomePos))
        return false;
    T_ClampMove back = home00;
    back.moveD = -5.0f;
    back.timeout = 2.5f;
    if (!Clamp_Step(*this, "Do_Gripper_Sequence : MOVEREL CC 08  Clamps -5.0", back))
        return false;
    if (!Home_Conveyor(*this))
        return false;
    if (!Check_FingerBarriers(*this))
        return false;

    // Set before the reply, so that a host asking for the state after it sees the reference.
    GSM.Referenced = 1;
    GSM.ErrorSinceRef = 0;
    return Exit_Operation_OK(Op::IDLE);
}

bool T_Grevon_GripperTask::GG_CALIBRATE()
{
    Start_Operation(Op::CALIBRATE, "GG_CALIBRATE");
    CommCmdRec = {};
    if (!Check_Drives_Step())
        return false;

    // Closed clamps are position 0; from there they open to their open stop, which is the
    // home position the reference will give them.
    const T_ClampMove zero{CommCode::C_MOVEREL_CC_08, -400.0f, 15.0f, 1.5f, 1.6f, 3.0f};
    if (!Clamp_Step(*this, "Do_Gripper_Sequence : CALIBRATE Clamps to ZERO", zero))
        return false;
    if (!Set_ClampPositions(*this, 0.0, 0.0))
        return false;
    const T_ClampMove leave{CommCode::C_MOVEREL_CC_08, 5.0f, 1.0f, 1.5f, 1.8f, 3.0f};
    if (!Clamp_Step(*this, "Do_Gripper_Sequence : Serch HOME of Clamps", leave))
        return false;
    const T_ClampMove open{CommCode::C_MOVEREL_CC_08, 400.0f, 20.0f, 1.6f, 1.7f, 3.0f};
    if (!Clamp_Step(*this, "Do_Gripper_Sequence : Serch HOME of Clamps", open))
        return false;

    T_ApplValues home;
    if (!GET_AAV_Step(home, " : Home Position"))
        return false;
    T_Gripper_Parameter par;
    Global_GripperPar_Values.Update([&](T_Gripper_Parameter& values) {
        values.C1_HomePos = static_cast<double>(home.Pos[C1]) - values.C12_HomeOffset;
        values.C2_HomePos = static_cast<double>(home.Pos[C2]) - values.C12_HomeOffset;
        par = values;
    });
    Error("INFO : CALIBRATION : C1_HomePos = " + FixedText(par.C1_HomePos, 15, 3));
    Error("INFO : CALIBRATION : C2_HomePos = " + FixedText(par.C2_HomePos, 15, 3));

    Next_Step("Do_Gripper_Sequence : MOVEREL 07  Clamps -5.0");
    CommCmdRec.OperationActive = AxisMask::Clamps;
    CommCmdRec.Status = CommCode::C_MOVEREL_07;
    CommCmdRec.Axis[C1].MoveD = -5.0f;
    CommCmdRec.Axis[C2].MoveD = -5.0f;
    if (!Do_Step_Action(CommCmdRec, CommMsgRec))
        return false;

    // Home positions this small mean the clamps stopped on something on the way: no
    // reference, and nothing for the window to save.
    const bool usable = par.C1_HomePos > kLeastHomePos && par.C2_HomePos > kLeastHomePos;
    GSM.Referenced = usable ? 1 : 0;
    if (usable)
        Global_SaveParameterRequest = true;
    return Exit_Operation_OK(Op::IDLE);
}

} // namespace gripper
