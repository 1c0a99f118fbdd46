// The loading operation: packs from a shelf place or chute onto the belt. The clamps open
// to the requested width, the fingers reach behind the packs, a clamp's torque tells
// whether a pack is there, and the drives' loading mode pulls the packs onto the belt while
// the belt's barriers are sampled for the pack length.

#include "gripper/task/GripperTask.h"

#include "gripper/base/Utilities.h"
#include "gripper/drives/ReportTexts.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace gripper {

namespace {

namespace Op = GripperOp;
namespace Result = GripperResult;

// Results of this operation besides the time-out codes of its steps.
constexpr std::int32_t kClampsNotAtWidth = -32064;
constexpr std::int32_t kFingersNotInPlace = -32063;
constexpr std::int32_t kFingersNearZero = -32092; // fingers barely left their rest position
constexpr std::int32_t kFingerDriveError = -32091;
constexpr std::int32_t kBeltDidNotMove = -32093;
constexpr std::int32_t kGetNoPackAfterLoading = -7; // GET_NOPACK, told apart by the station

constexpr const char* kCaption = "GripperTask.GG_TEST_GET : ";

constexpr float kFingerTolerance = 1.0f;   // mm
constexpr float kFingerNearZero = 10.0f;   // mm
constexpr std::int32_t kFingerTries = 3;
constexpr float kClampApproach = 20.0f;    // mm inside the offset position
constexpr float kSmallestOpening = 3.0f;   // mm, never closed to in the autodetection
constexpr float kNoPackPosError = 0.6f;    // mm: a clamp this close to its target met nothing
constexpr float kNoPackCurrent = 1.0f;     // A: nor pressed against anything
constexpr float kMinBeltTravel = 20.0f;    // mm the belt must go beyond during loading
constexpr float kAutodetectLengthCut = 30.0f;
constexpr std::int32_t kBarrierWatchCount = 3; // samples the far barrier may see a pack

// The sampling and the barrier watch of the loading move are off again however the step
// is left.
struct LoadingWatch {
    LoadingWatch(std::int32_t lsmLimit, std::int32_t lspLimit)
    {
        Global_LSM_StopLimit = lsmLimit;
        Global_LSP_StopLimit = lspLimit;
    }
    ~LoadingWatch()
    {
        Global_SampleMode = 0;
        Global_LSM_StopLimit = 0;
        Global_LSP_StopLimit = 0;
    }
    LoadingWatch(const LoadingWatch&) = delete;
    LoadingWatch& operator=(const LoadingWatch&) = delete;
};

} // namespace

bool T_Grevon_GripperTask::GG_TEST_GET()
{
    Start_Operation(Op::TEST_GET, "GG_TEST_GET");
    T_Gripper_Operation& rec = TaskCmdRec;
    T_CommCmd& cmd = CommCmdRec;

    if (!Check_Drives_Step())
        return false;

    Next_Step("CALL : SET AXIS Conveyor  to 0.0");
    if (!Set_CB_Position_Zero(Name))
        return false;

    Next_Step("CHECK DATA");
    if (!Check_Step(CHECK_DATA_Plausibility(rec), Op::IDLE, Timeout_Code()))
        return false;

    // Figures that are no numbers are reported there and refused by the planning below.
    bool autodetect = false;
    Compute_Needed_Current(rec, autodetect);
    if (autodetect) {
        Error("TEST_GET with packsize autodetect");
        rec.Pack_List.Packs[0].Length = std::fabs(rec.FingerPos) - kAutodetectLengthCut;
    }

    T_AGC_Table table;
    T_CommCmd fingerCmd;
    T_CommCmd torqueCmd;
    T_CommCmd loadingCmd;
    const auto plan = [&] {
        const std::int32_t result = Prepare_GET_Move(table, fingerCmd, torqueCmd, loadingCmd, rec);
        Trace("T_Grevon_GripperTask.GG_TEST_GET : iResult=" + std::to_string(result));
        return result == 0;
    };
    Next_Step("COMPUTE DATA");
    if (!Check_Step(plan(), Op::ERROR, Timeout_Code()))
        return false;

    if (!Do_Gripper_Sequence({.text = "MOVEABS Clamps to FingerWidth",
                              .currentKind = 1,
                              .c1 = rec.FingerWidth,
                              .c2 = rec.FingerWidth,
                              .timeout = 2.0f,
                              .motionKind = 10,
                              .check = true,
                              .endOnLastFailure = true,
                              .failCode = kClampsNotAtWidth,
                              .tries = 3}))
        return false;

    // --- Fingers behind the packs -------------------------------------------------------
    Next_Step("Do_Gripper_Sequence : MOVEABS Fingers to FingerPos");
    T_ApplValues actual;
    if (!GET_AAV_Task13(actual, kCaption))
        return false;
    fingerCmd.Axis[CB].Pos = actual.Pos[CB];
    bool inPlace = false;
    std::int32_t n = 0;
    while (!inPlace && n < kFingerTries) {
        cmd = fingerCmd;
        cmd.OperationActive = AxisMask::Fingers;
        cmd.Status = CommCode::C_MOVEABS_CC_06;
        for (std::size_t f : {F1, F2}) {
            cmd.Axis[f].CurRef = 1.8f;
            cmd.Axis[f].CurLim = 2.0f;
            cmd.Axis[f].MoveD = 10.0f;
        }
        if (Do_GripperAction(cmd, CommMsgRec))
            Trace_StepEnd();
        else
            Error(std::string(kCaption) + "MOVEABS Fingers to FingerPos[" + std::to_string(n) + "] failed");
        if (!GET_AAV_Task13(actual, kCaption))
            return false;
        ++n;

        inPlace = true;
        for (const auto& [axis, name] : {std::pair{F1, "F1"}, std::pair{F2, "F2"}}) {
            const float ref = cmd.Axis[axis].Pos;
            const float act = actual.Pos[axis];
            if (std::fabs(act - ref) < kFingerTolerance)
                continue;
            inPlace = false;
            Error(std::string(kCaption) + "MOVEABS Fingers to FingerPos[" + std::to_string(n) + "] : " + name +
                  "-REF=" + FloatToText3(ref) + "  " + name + "-ACT=" + FloatToText3(act));
        }
        if (inPlace)
            break;

        // A finger drive in error will not get there by trying again. The status is read
        // here on its own: the general read refuses to succeed while any drive shows an
        // error, which is just what is looked for.
        T_CommCmd statusCmd;
        statusCmd.OperationActive = AxisMask::CB;
        statusCmd.Status = CommCode::C_GET_DRIVE_STATUS_14;
        statusCmd.Timeout = 1.0f;
        T_CommCmd statusMsg = statusCmd; // a status that was never sent is no result
        (void)Do_GripperAction(statusCmd, statusMsg); // fails for a drive in error: judged by the status
        if (statusMsg.Status != 0) {
            // As the general read: the step ends with its reply first, then the read's line.
            Exit_Operation_Timeout();
            Error("GripperTask.GET_Task14_DriveStatus : " + Name);
            return false;
        }
        Trace_StepEnd();
        const T_DriveStatus status = Global_DriveStatus.Get();
        bool fingersOk = true;
        for (const auto& [axis, name] : {std::pair{F1, "F1"}, std::pair{F2, "F2"}}) {
            if (CHECK_Drive_MER(status[axis], name, DriveErrorMask))
                continue;
            fingersOk = false;
            std::string report;
            Report_DriveError(status[axis], name, report, DriveErrorMask);
            Error(report);
        }
        Delay(0.5f);
        if (!fingersOk) {
            Exit_Operation_Error(Op::ERROR, kFingerDriveError);
            return false;
        }
    }
    if (!inPlace) {
        const bool nearZero =
            std::fabs(actual.Pos[F1]) <= kFingerNearZero || std::fabs(actual.Pos[F2]) <= kFingerNearZero;
        Exit_Operation_Error(Op::ERROR, nearZero ? kFingersNearZero : kFingersNotInPlace);
        return false;
    }

    // --- Is there a pack? The measuring clamp closes on it --------------------------------
    const float s = SignOf(rec.FingerPos);
    const std::size_t measuring = s < 0 ? C1 : C2;
    float maxW = 0;
    float maxL = 0;
    float sumL = 0;
    Get_PackList_Dimensions(rec, maxW, maxL, sumL);
    const float offset1 = torqueCmd.Axis[C1].Pos;
    const float offset2 = torqueCmd.Axis[C2].Pos;
    // The clamp targets of the drive command, as the clamp moves leave them.
    std::array<float, DriveAxes> target{};
    target[C1] = offset1;
    target[C2] = offset2;
    cmd.Axis[C1].Pos = offset1;
    cmd.Axis[C2].Pos = offset2;
    // One try to the targets as they stand; a miss never ends the operation here.
    const auto clampsOnce = [&](T_ClampSequence sequence) {
        sequence.c1 = target[C1];
        sequence.c2 = target[C2];
        return Do_Gripper_Sequence(sequence);
    };

    if (!autodetect) {
        target[measuring] -= kClampApproach;
        clampsOnce(
            {.text = "MOVEABS Clamps to PackWidth + Offset", .currentKind = 4, .timeout = 4.0f, .motionKind = 11});
    } else {
        // Closing step by step until a pack holds the clamps.
        float w = offset1;
        bool moved = true;
        while (w > kSmallestOpening && moved) {
            target[C1] = target[C2] = w;
            moved = clampsOnce({.text = "MOVEABS Clamps to PackWidth + Offset",
                                .currentKind = 4,
                                .timeout = 4.0f,
                                .motionKind = 11,
                                .check = true});
            if (moved)
                w = std::max(w - kClampApproach, kSmallestOpening);
        }
    }
    // A read inside a move's check that failed has ended the operation.
    if (!Operation_Open())
        return false;

    if (!GET_AAV_Step(actual))
        return false;
    const float p = actual.Pos[measuring];
    const float current = std::fabs(actual.Cur[measuring]);
    const float posErr = p - target[measuring];
    const bool noPack = posErr < kNoPackPosError && current < kNoPackCurrent;
    Error("GET-CHECK : PosErr[mm]=" + FixedText(posErr, 15, 2) + "  Curr[A]=" + FixedText(current, 15, 2));

    if (noPack) {
        target[C1] = offset1;
        target[C2] = offset2;
        // The clamps only make room again; the finger barriers below give the answer.
        (void)Do_Gripper_Sequence({.text = "MOVEABS Clamps back to Offset-Pos (NOPACK)",
                                   .currentKind = 4,
                                   .c1 = target[C1],
                                   .c2 = target[C2],
                                   .timeout = 1.5f,
                                   .motionKind = 10,
                                   .tries = 3});

        // The finger barriers tell whether a pack went along with the fingers after all.
        Next_Step("Do_Gripper_Sequence : MOVEABS Fingers to 0.0");
        cmd.Axis[F1].Pos = 0;
        cmd.Axis[F2].Pos = 0;
        Set_Axis_Motion_Preset(cmd, 7);
        cmd.OperationActive = AxisMask::Fingers;
        cmd.Status = CommCode::C_MOVEABS_05;
        float length = 0;
        T_LS_Reading reading = T_LS_Reading::Unsure;
        const bool ok =
            Run_Sampled_Step(cmd, 2, true, "CASE  No Pack detected by Torque Control  [Pos_F1]", 0, length, reading);
        if (!ok)
            return false;
        rec.Packs_OnGripper.Packs[0].Length = length;
        if (reading == T_LS_Reading::Unsure) {
            Exit_Samples_Unsure("GET-CHECK");
            return false;
        }
        const bool seen = length != 0;
        const std::int32_t code = seen ? Result::GET_UNEXPECTED_PACK_LS : Result::GET_NOPACK;
        Exit_Operation_Error(Op::IDLE, code);
        Error((seen ? "GET-CHECK = GET_UNEXPECTED_PACK_LS (" : "GET-CHECK = GET_NOPACK (") + std::to_string(code) +
              ")");
        return false;
    }

    if (autodetect) {
        // The pack's width from where the clamp stopped on it; its length from the reach.
        rec.FingerWidth = p + 15.0f;
        rec.Pack_List.Packs[0].Width = p + 5.0f;
        maxW = rec.Pack_List.Packs[0].Width;
        rec.Pack_List.Packs[0].Length = std::fabs(rec.FingerPos) - kAutodetectLengthCut;
        target[C1] = target[C2] = rec.FingerWidth;
        target[measuring] = p;
        clampsOnce({.text = "MOVEABS Clamps to GET-Check-Pos", .currentKind = 4, .timeout = 2.0f, .motionKind = 11});
        if (!Operation_Open())
            return false;
        if (!Check_Step_Silent(plan(), Op::ERROR, Timeout_Code()))
            return false;
    }

    // --- Loading ------------------------------------------------------------------------
    Next_Step("Do_Gripper_Sequence : SWITCH TO POS-TORQUE-MODE");
    cmd = torqueCmd;
    if (!Do_Step_Action(cmd, CommMsgRec))
        return false;

    if (!Send_Table_Step(table, false))
        return false;

    Next_Step("Do_Gripper_Sequence : LOADING-MODE ");
    for (std::size_t a : {CB, F1, F2})
        loadingCmd.Axis[a].MoveD = 100.0f;
    for (std::size_t a : {C1, C2})
        loadingCmd.Axis[a].MoveD = 250.0f;
    if (!GET_AAV_Task13(actual, kCaption))
        return false;
    const float b0 = actual.Pos[CB];
    loadingCmd.Axis[CB].Pos += b0;
    float length = 0;
    bool loaded = false;
    T_LS_Reading reading = T_LS_Reading::Unsure;
    {
        // The barrier behind the loading side must not see a pack go past it.
        const LoadingWatch watch(s > 0 ? kBarrierWatchCount : 0, s > 0 ? 0 : kBarrierWatchCount);
        cmd = loadingCmd;
        // The belt's position and the fingers': the hooks pull the pack in over the barrier
        // faster than the belt while it comes up to speed.
        loaded = Run_Sampled_Step(cmd, 3, true, "CASE  Loading Mode  [Pos_FB]", 0, length, reading);
    }
    Error("TEST_GET : Global_LSM_State_Count=" + std::to_string(Global_LSM_State_Count.load()) +
          " Global_LSP_State_Count=" + std::to_string(Global_LSP_State_Count.load()));
    if (!loaded)
        return false;
    rec.Packs_OnGripper.Packs[0].Length = length;
    // Samples too far apart tell neither a length nor no pack: the pack may be aboard. The
    // operation goes on as for a pack taken, and answers that its measure is unsure.
    const bool unsure = reading == T_LS_Reading::Unsure;
    if (!unsure && length == 0) {
        Exit_Operation_Error(Op::IDLE, kGetNoPackAfterLoading);
        Error("GET-CHECK = GET_NOPACK (" + std::to_string(kGetNoPackAfterLoading) + ")");
        return false;
    }

    // A belt that hardly moved has not carried the packs in, whatever the barriers saw.
    if (!GET_AAV_Task13(actual, kCaption))
        return false;
    const double travel = static_cast<double>(actual.Pos[CB]) - b0;
    if (travel >= -kMinBeltTravel && travel <= kMinBeltTravel) {
        Error(Name + " : CB only moved " + FloatToText3(travel) + " [mm]");
        Exit_Operation_Error(Op::ERROR, kBeltDidNotMove);
        return false;
    }

    // --- Width and what the barrier watch saw ---------------------------------------------
    target[C1] = target[C2] = maxW;
    target[measuring] = maxW - 15.0f;
    if (!clampsOnce({.text = "MOVEABS Clamps to Meas-Pos", .currentKind = 5, .timeout = 1.0f, .motionKind = 11}))
        Error(Name + " : MOVEABS Clamps to Meas-Pos finished by Timeout");

    if (!GET_AAV_Step(actual, " : Width Position"))
        return false;
    const double width =
        static_cast<double>(rec.FingerPos > 0 ? actual.Pos[C2] : actual.Pos[C1]) +
        Global_GripperPar_Values.Get().IDENTIFY_Offset_Width;
    Trace("--> PackWidth_Estimate : " + FixedText(width, 15, 1));
    T_Pack& result = rec.Packs_OnGripper.Packs[0];
    result.Width = static_cast<float>(width);
    result.Height = 0;
    if (Global_LSM_Stop)
        result.Height = static_cast<float>(Global_LSM_State_Count.load());
    if (Global_LSP_Stop)
        result.Height = static_cast<float>(Global_LSP_State_Count.load());

    // --- Clamps back to position control; packs already on the belt are closed up --------
    const bool packsOnBelt = rec.Packs_OnGripper.Nactive > 0;
    if (packsOnBelt) {
        cmd = torqueCmd;
        const bool plus = rec.FingerPos > 0;
        Set_Clamp_TorqueMode(cmd, plus ? 256 : 1, plus ? maxW + 10.0f : maxW, plus ? maxW : maxW + 10.0f,
                             G_Current_L3, G_Current_L3, 1.0f);
        if (!Do_Step_Action(cmd, CommMsgRec))
            return false;

        Next_Step("Do_Gripper_Sequence : MOVE-REL Packs to compress");
        cmd.Axis[CB].MoveD = 150.0f * s;
        Set_Finger_Speed(cmd.Axis[CB], s);
        cmd.OperationActive = AxisMask::CB;
        cmd.Status = CommCode::C_MOVEREL_07;
        cmd.Timeout = 1.5f;
        if (!Do_Step_Action(cmd, CommMsgRec))
            return false;
    }

    Next_Step("Do_Gripper_Sequence : SWITCH BACK TO POS-MODE");
    Set_Clamp_TorqueMode(cmd, 0, maxW + 10.0f, maxW + 10.0f, G_Current_L1, G_Current_L1, 0.5f);
    if (!Do_Step_Action(cmd, CommMsgRec))
        return false;

    if (packsOnBelt) {
        Next_Step(rec.FingerPos >= 0 ? "Do_Gripper_Sequence : MOVE_UNTIL LS+ Conveyor"
                                     : "Do_Gripper_Sequence : MOVE_UNTIL LS- Conveyor");
        cmd.Axis[CB] = {std::fabs(rec.FingerPos), 200.0f * s, 1200.0f, 2.0f, 2.2f, -4.0f * s};
        cmd.OperationActive = AxisMask::CB;
        cmd.Status = CommCode::C_MOVE_UNTIL_09;
        cmd.Timeout = 5.0f;
        cmd.B12_PositionDiff = 0;
        cmd.F12_PositionDiff = 0;
        cmd.B12_ControlMode = 0;
        if (!Do_Step_Action(cmd, CommMsgRec))
            return false;
    }

    if (unsure) {
        Exit_Samples_Unsure("GET-CHECK");
        return false;
    }
    return Exit_Operation_OK(Op::IDLE);
}

} // namespace gripper
