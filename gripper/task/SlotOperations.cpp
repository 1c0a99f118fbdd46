// Work on a shelf slot in front of the gripper: check that it is free, push packs into it.
//
// Both operations drive one clamp, the slot clamp, towards the slot: C1 when FingerPos is
// negative, C2 otherwise; the other clamp opens no further than its own home position.

#include "gripper/task/GripperTask.h"

#include "gripper/drives/ReportTexts.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <cmath>

namespace gripper {

namespace {

namespace Op = GripperOp;

// A slot is free when the slot clamp reaches its test position with little current.
constexpr double kCheckPosErr = 0.6;  // mm
constexpr double kCheckCurrent = 1.0; // A
// The same test for the push, and for the fingers after the push.
constexpr double kPushPosErr = 0.8;  // mm
constexpr double kPushCurrent = 0.8; // A

constexpr float kMoveTimeout = 2.0f;      // s, clamp and finger moves
constexpr float kTestMoveTimeout = 1.5f;  // s, each test position of the push
constexpr float kTorqueTimeout = 0.2f;    // s, the clamps' torque command ends by its time-out
constexpr std::int32_t kTries = 3;
constexpr float kMaxReverse = 15.0f;      // mm the fingers step back from the slot at most
constexpr float kTestStepCloser = 3.0f;   // mm each further test position of the push is closer
constexpr float kReleaseAfterPush = 6.0f; // mm the slot clamp opens beyond its prepare position
constexpr std::int32_t kPushTestTries = 3;

// Failure codes of the clamp and finger sequences that end the operation.
constexpr std::int32_t kCheckClampFailed = -32069;
constexpr std::int32_t kCheckFingerFailed = -32073;
constexpr std::int32_t kPushClampFailed = -32062;
constexpr std::int32_t kPushFingerFailed = -32074;

// Clamp kinds (current presets) and motion presets of the moves.
constexpr std::uint8_t kClampHold = 1;
constexpr std::uint8_t kClampPrepare = 3;
constexpr std::uint8_t kClampTest = 4;
constexpr std::uint8_t kFingerMove = 7;
constexpr std::uint8_t kFingerPush = 8;
constexpr std::uint8_t kMotionClampFast = 10;
constexpr std::uint8_t kMotionFingers = 7;
constexpr std::uint8_t kMotionClampPrepare = 8;
constexpr std::uint8_t kMotionClampTest = 9;

// Which clamp works on the slot, and the two clamp targets that follow from it.
class SlotSide {
public:
    explicit SlotSide(float fingerPos) : c1_(fingerPos < 0) {}

    bool C1IsSlot() const { return c1_; }
    std::size_t SlotAxis() const { return c1_ ? AxisIndex::C1 : AxisIndex::C2; }
    float C1(float slot, float other) const { return c1_ ? slot : other; }
    float C2(float slot, float other) const { return c1_ ? other : slot; }
    // The other clamp's own home position.
    float OtherHome(const T_Gripper_Parameter& par) const
    {
        return static_cast<float>(c1_ ? par.C2_HomePos : par.C1_HomePos);
    }
    // Torque control on the slot clamp: the low byte of the control word is C1, the high C2.
    std::int16_t TorqueOnSlot() const { return c1_ ? 1 : 256; }

private:
    bool c1_;
};

// A sequence that gave up has ended the operation; one that somehow did not is ended here,
// so that the request is answered and the operation is not run again.
bool EndIfOpen(T_Grevon_GripperTask& task)
{
    if (task.Operation_Open())
        task.Exit_Operation_Timeout();
    return false;
}

// The figures both operations work with, taken from the request.
struct SlotRequest {
    explicit SlotRequest(const T_Gripper_Operation& rec)
        : side(rec.FingerPos), fingerPos(rec.FingerPos), fingerWidth(rec.FingerWidth),
          width(rec.Pack_List.Packs[0].Width)
    {
    }
    SlotSide side;
    float fingerPos;
    float fingerWidth; // the clamp opening of the travel position
    float width;       // of the listed pack
};

// Starts the operation with "CHECK DRIVES" on the status last read, then "CHECK DATA" on the
// request: packs listed and a clamp opening that fits them. Bad data is the host's: back to
// IDLE.
bool Start_Checked(T_Grevon_GripperTask& task, std::int32_t number, const std::string& name)
{
    task.Start_Operation(number, name);
    if (!task.Check_Drives_Step())
        return false;
    task.Next_Step("CHECK DATA");
    return task.Check_Step_Timeout(task.CHECK_DATA_Plausibility(task.TaskCmdRec), Op::IDLE);
}

// Both fingers to +-f with the finger current, checked, three tries; the last miss ends the
// operation in ERROR with failCode.
bool Fingers_To(T_Grevon_GripperTask& task, const std::string& text, float f, std::int32_t failCode)
{
    return task.Do_Gripper_Sequence_Fingers({.text = text,
                                             .currentKind = kFingerMove,
                                             .f1 = f,
                                             .f2 = -f,
                                             .timeout = kMoveTimeout,
                                             .motionKind = kMotionFingers,
                                             .check = true,
                                             .failCode = failCode,
                                             .tries = kTries});
}

// Both clamps to the opening of the travel position, checked, three tries.
bool Clamps_To_Width(T_Grevon_GripperTask& task, const std::string& text, float fingerWidth, std::int32_t failCode)
{
    return task.Do_Gripper_Sequence({.text = text,
                                     .currentKind = kClampHold,
                                     .c1 = fingerWidth,
                                     .c2 = fingerWidth,
                                     .timeout = kMoveTimeout,
                                     .motionKind = kMotionClampFast,
                                     .check = true,
                                     .endOnLastFailure = true,
                                     .failCode = failCode,
                                     .tries = kTries});
}

// Nothing could be pushed into the slot; the gripper is back in its travel position. The
// result's line follows the reply.
bool End_Push_Blocked(T_Grevon_GripperTask& task)
{
    task.Exit_Operation_Error(Op::IDLE, GripperResult::PUSH_FAILED);
    task.Error("Status PUSH BLOCKED (-4)");
    return true;
}

// Both clamps in position mode with the slot clamp under torque control (or, with torque
// off, both in position mode): the slot clamp to slotPos, the other to otherPos. A step
// action without a step of its own.
bool Clamp_Torque(T_Grevon_GripperTask& task, const SlotSide& side, float slotPos, float otherPos, bool torque)
{
    T_CommCmd& cmd = task.CommCmdRec;
    task.Set_Axis_Motion_Preset(cmd, kMotionClampFast);
    T_Grevon_GripperTask::Set_Clamp_TorqueMode(cmd, torque ? side.TorqueOnSlot() : std::int16_t{0},
                                               side.C1(slotPos, otherPos), side.C2(slotPos, otherPos), G_Current_L3,
                                               G_Current_L3, kTorqueTimeout);
    return task.Do_Step_Action(cmd, task.CommMsgRec);
}

} // namespace

bool T_Grevon_GripperTask::GG_SLOT_CHECK()
{
    if (!Start_Checked(*this, Op::SLOT_CHECK, "GG_SLOT_CHECK"))
        return false;

    const T_Gripper_Parameter par = Global_GripperPar_Values.Get();
    const SlotRequest r(TaskCmdRec);
    const SlotSide& side = r.side;
    const float other = std::min(r.width + static_cast<float>(par.CHECK_OpenVform), side.OtherHome(par));
    const float prepare = r.width + static_cast<float>(par.CHECK_Prepare);
    const float test = r.width + static_cast<float>(par.CHECK_Test);

    if (!Clamps_To_Width(*this, "MOVEABS Clamps to FingerWidth", r.fingerWidth, kCheckClampFailed))
        return EndIfOpen(*this);
    if (!Fingers_To(*this, "MOVEABS Fingers to FingerPos", r.fingerPos, kCheckFingerFailed))
        return EndIfOpen(*this);

    // Neither move decides: where the slot clamp stands afterwards, and how hard it
    // presses, tells whether something is in the slot.
    (void)Do_Gripper_Sequence({.text = "MOVEABS Clamps to Prepare-Pos",
                               .currentKind = kClampPrepare,
                               .c1 = side.C1(prepare, other),
                               .c2 = side.C2(prepare, other),
                               .timeout = kMoveTimeout,
                               .motionKind = kMotionClampPrepare});
    (void)Do_Gripper_Sequence({.text = "MOVEABS Clamps to Test-Pos",
                               .currentKind = kClampTest,
                               .c1 = side.C1(test, other),
                               .c2 = side.C2(test, other),
                               .timeout = kMoveTimeout,
                               .motionKind = kMotionClampTest});

    T_ApplValues actual;
    if (!GET_AAV_Step(actual))
        return false;
    const std::size_t slot = side.SlotAxis();
    const double posErr = std::fabs(std::fabs(static_cast<double>(actual.Pos[slot])) - static_cast<double>(test));
    const double current = std::fabs(static_cast<double>(actual.Cur[slot]));
    const bool free = current < kCheckCurrent && posErr < kCheckPosErr;
    Error("CHECK : PosErr=" + TwoDecimals(posErr) + "  Curr=" + TwoDecimals(current));

    // Back to the travel position whatever the test found.
    if (!Clamps_To_Width(*this, "MOVEABS Clamps to FingerWidth again", r.fingerWidth, kCheckClampFailed))
        return EndIfOpen(*this);
    if (!Fingers_To(*this, "MOVEABS Fingers to Zero", 0.0f, kCheckFingerFailed))
        return EndIfOpen(*this);

    // The result's line follows the reply.
    if (free) {
        Exit_Operation_OK(Op::IDLE);
        Error(" CHECK Status = NO PACK (0)");
        return true;
    }
    Exit_Operation_Error(Op::IDLE, GripperResult::SLOT_NOT_EMPTY);
    Error("CHECK Status = PACK FOUND (-2)");
    return true;
}

bool T_Grevon_GripperTask::GG_SLOT_PUSH()
{
    if (!Start_Checked(*this, Op::SLOT_PUSH, "GG_SLOT_PUSH"))
        return false;

    const T_Gripper_Parameter par = Global_GripperPar_Values.Get();
    const SlotRequest r(TaskCmdRec);
    const SlotSide& side = r.side;
    const float prepare = r.width + static_cast<float>(par.PUSH_Prepare);
    const float open = std::min({r.width + static_cast<float>(par.PUSH_OpenVform), static_cast<float>(par.C1_HomePos),
                                 static_cast<float>(par.C2_HomePos)});
    const float otherAtTest = std::min(r.width + static_cast<float>(par.PUSH_OpenVform), side.OtherHome(par));
    const float test = r.width + static_cast<float>(par.PUSH_Test);
    // The fingers first step back to the side away from the slot.
    float reverse = std::min(std::fabs(r.fingerPos), kMaxReverse);
    if (r.fingerPos > 0)
        reverse = -reverse;

    // Fingers home first, so that they leave the slot before the clamps close.
    const auto backToTravel = [&] {
        return Fingers_To(*this, "MOVEABS Fingers to Zero", 0.0f, kPushFingerFailed) &&
               Clamps_To_Width(*this, "MOVEABS Clamps to FingerWidth again", r.fingerWidth, kPushClampFailed);
    };

    if (!Fingers_To(*this, "MOVEABS Fingers to Fpos_Reverse ", reverse, kPushFingerFailed))
        return EndIfOpen(*this);
    if (!Do_Gripper_Sequence({.text = "MOVEABS Clamps to Prepare-Pos",
                              .currentKind = kClampHold,
                              .c1 = side.C1(prepare, open),
                              .c2 = side.C2(prepare, open),
                              .timeout = kMoveTimeout,
                              .motionKind = kMotionClampFast,
                              .check = true,
                              .endOnLastFailure = true,
                              .failCode = kPushClampFailed,
                              .tries = kTries}))
        return EndIfOpen(*this);

    // Each test position lies a little closer than the one before; the first reached wins.
    Next_Step("Do_Gripper_Sequence : MOVEABS Clamps to Test-Pos");
    bool reached = false;
    for (std::int32_t k = 1; k <= kPushTestTries && !reached; ++k) {
        const float slotAt = test - kTestStepCloser * static_cast<float>(k - 1);
        reached = Do_Gripper_Sequence({.text = "MOVEABS Clamps to Test-Pos[" + std::to_string(k) + "]",
                                       .currentKind = kClampTest,
                                       .c1 = side.C1(slotAt, otherAtTest),
                                       .c2 = side.C2(slotAt, otherAtTest),
                                       .timeout = kTestMoveTimeout,
                                       .motionKind = kMotionClampFast,
                                       .check = true});
        if (!Operation_Open())
            return false; // a read inside the position check failed
    }
    if (!reached) {
        // The slot is blocked: nothing is pushed. The gripper goes back to its travel
        // position and the host hears that the push failed.
        Error("PUSH : Clamp Test-Pos not reached");
        if (!backToTravel())
            return EndIfOpen(*this);
        return End_Push_Blocked(*this);
    }

    T_ApplValues actual;
    if (!GET_AAV_Step(actual))
        return false;
    const std::size_t slot = side.SlotAxis();
    const double posErr = std::fabs(static_cast<double>(actual.Pos[slot]) - static_cast<double>(test));
    // The current as the drive reports it, sign included.
    const double current = static_cast<double>(actual.Cur[slot]);
    Error("PosErr=" + TwoDecimals(posErr) + "  Curr=" + TwoDecimals(current));
    if (!(posErr < kPushPosErr && current < kPushCurrent) && !Clamp_Torque(*this, side, prepare, open, true))
        return false;

    // The push itself: its end is judged by the fingers' positions and currents below.
    if (!Do_Gripper_Sequence_Fingers({.text = "MOVEABS Fingers to Fpos_Reverse ",
                                      .currentKind = kFingerPush,
                                      .f1 = r.fingerPos,
                                      .f2 = -r.fingerPos,
                                      .timeout = kMoveTimeout,
                                      .motionKind = kMotionFingers}))
        return EndIfOpen(*this); // a failed drive step: its time-out code, ERROR

    if (!GET_AAV_Step(actual, " : Collision of Fingers"))
        return false;
    const double devF1 = std::fabs(static_cast<double>(actual.Pos[F1]) - static_cast<double>(r.fingerPos));
    const double devF2 = std::fabs(static_cast<double>(actual.Pos[F2]) + static_cast<double>(r.fingerPos));
    const bool pushed = std::fabs(static_cast<double>(actual.Cur[F1])) < kPushCurrent &&
                        std::fabs(static_cast<double>(actual.Cur[F2])) < kPushCurrent && devF1 < kPushPosErr &&
                        devF2 < kPushPosErr;
    Error("PUSH-Fingers F1 : " + TwoDecimals(devF1) + "F2 : " + TwoDecimals(devF2));

    if (!Clamp_Torque(*this, side, prepare + kReleaseAfterPush, open, false))
        return false;
    if (!backToTravel())
        return EndIfOpen(*this);

    if (pushed)
        return Exit_Operation_OK(Op::IDLE);
    return End_Push_Blocked(*this);
}

} // namespace gripper
