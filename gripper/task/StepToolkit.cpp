// The building blocks of the operations' steps: the current presets, the clamp and finger
// move sequences with their tries and position checks, and the table of actual values.

#include "gripper/task/GripperTask.h"

#include <cstdio>
#include <functional>

namespace gripper {

namespace {

// The presets below fill this struct by position in braces, so changing the field order would
// silently swap currents and distance.
struct T_CurrentPreset {
    float CurRef;
    float CurLim;
    float MoveD;
};

// Touches only these three fields on both axes of the pair; targets already in the command stay.
void SetCurrents(T_CommCmd& cmd, AxisIndex first, const T_CurrentPreset& p)
{
    // Relies on the two axes of a pair being neighbours in AxisIndex: F1 also reaches F2, C1 also
    // C2.
    for (std::size_t a : {static_cast<std::size_t>(first), first + 1u}) {
        cmd.Axis[a].CurRef = p.CurRef;
        cmd.Axis[a].CurLim = p.CurLim;
        cmd.Axis[a].MoveD = p.MoveD;
    }
}

// Both clamps or both fingers.
struct T_PairMove {
    // Must name the same two axes that start at first, since the mask activates them while first
    // places their targets.
    std::uint16_t mask;
    AxisIndex first;
    bool (T_Grevon_GripperTask::*currentPreset)(T_CommCmd&, std::uint8_t);
    bool (T_Grevon_GripperTask::*check)(const std::string&, float, float, float);
};

// One sequence of either pair: targets of the first and second axis of the pair.
struct T_PairRun {
    float first;
    float second;
    float timeout;
    std::uint8_t currentKind;
    std::uint8_t motionKind;
    bool check;
    // Counts only together with check: without a check the loop goes on before looking at it, and
    // a last failure leaves the operation open for the caller to handle.
    bool endOnLastFailure;
    std::int32_t failState;
    std::int32_t failCode;
    // At 0 or less nothing is sent and the sequence returns false.
    std::int32_t tries;
};

constexpr float kPositionTolerance = 1.0f; // mm

// A move that fails, or misses with tries left, is only reported and tried again. A read
// that fails inside the position check has ended the operation: nothing more is sent.
bool RunPairMove(T_Grevon_GripperTask& task, const T_PairMove& move, const T_PairRun& to,
                 const std::function<std::string(std::int32_t)>& stepText)
{
    bool ok = false;
    for (std::int32_t n = 1; n <= to.tries && !ok; ++n) {
        task.Next_Step(stepText(n));
        T_CommCmd& cmd = task.CommCmdRec;
        task.Set_Axis_Motion_Preset(cmd, to.motionKind);
        // After the preset: the kinds that fill whole axis blocks would put the targets at 0.
        cmd.Axis[move.first].Pos = to.first;
        cmd.Axis[move.first + 1].Pos = to.second;
        cmd.OperationActive = move.mask;
        cmd.Status = CommCode::C_MOVEABS_CC_06;
        cmd.Timeout = to.timeout;
        cmd.B12_PositionDiff = 0;
        cmd.F12_PositionDiff = 0;
        // The record is shared with other steps and may still hold the control mode that
        // Set_Clamp_TorqueMode wrote, so it is cleared for a plain position move.
        cmd.B12_ControlMode = 0;
        cmd.Reserved = 0;
        (task.*move.currentPreset)(cmd, to.currentKind);
        ok = task.Do_GripperAction(cmd, task.CommMsgRec);
        if (ok)
            task.Trace_StepEnd();
        if (!to.check)
            continue;
        // Remembered so that only a change from open to ended during the check stops the sequence;
        // an operation that was not open beforehand does not.
        const bool open = task.Operation_Open();
        // Replaces the result of the move: one that reported failure still counts as done when the
        // check finds both axes in place.
        ok = (task.*move.check)(task.Name, to.first, to.second, kPositionTolerance);
        if (open && !task.Operation_Open())
            return false;
        // With 3 tries, a miss on try 1 or 2 loops again; only a miss on try 3 ends the operation.
        if (!ok && n == to.tries && to.endOnLastFailure) {
            (void)task.Check_Step(false, to.failState, to.failCode); // only ends the operation
            return false;
        }
    }
    return ok;
}

} // namespace

// An unknown kind still gets usable values; false only tells that the fallback was taken, and
// RunPairMove ignores it.
bool T_Grevon_GripperTask::Set_Finger_CurrentPreset(T_CommCmd& cmd, std::uint8_t kind)
{
    switch (kind) {
    case 7:
        SetCurrents(cmd, F1, {1.8f, 2.0f, 10.0f});
        return true;
    case 8:
        SetCurrents(cmd, F1, {1.2f, 2.0f, 5.0f});
        return true;
    default:
        SetCurrents(cmd, F1, {1.0f, 1.2f, 3.0f});
        return false;
    }
}

// Kind 0 falls in the second group: it gets 1.5, 1.6 and 3.0, kind 1 gets 1.4, 1.5 and 4.0, and
// from 7 on the fallback applies with false.
bool T_Grevon_GripperTask::Set_Clamp_CurrentPreset(T_CommCmd& cmd, std::uint8_t kind)
{
    if (kind == 1) {
        SetCurrents(cmd, C1, {1.4f, 1.5f, 4.0f});
        return true;
    }
    if (kind <= 6) {
        SetCurrents(cmd, C1, {1.5f, 1.6f, 3.0f});
        return true;
    }
    SetCurrents(cmd, C1, {1.0f, 1.2f, 3.0f});
    return false;
}

bool T_Grevon_GripperTask::Do_Gripper_Sequence(const T_ClampSequence& s)
{
    const T_PairMove clamps{AxisMask::Clamps, C1, &T_Grevon_GripperTask::Set_Clamp_CurrentPreset,
                            &T_Grevon_GripperTask::CHECK_Clamp_Position};
    const auto stepText = [&s](std::int32_t n) {
        return "Do_Gripper_Sequence [" + std::to_string(n) + "]: " + s.text;
    };
    const T_PairRun run{.first = s.c1,
                        .second = s.c2,
                        .timeout = s.timeout,
                        .currentKind = s.currentKind,
                        .motionKind = s.motionKind,
                        .check = s.check,
                        .endOnLastFailure = s.endOnLastFailure,
                        .failState = s.failState,
                        .failCode = s.failCode,
                        .tries = s.tries};
    return RunPairMove(*this, clamps, run, stepText);
}

// Unlike the clamps, a checked finger move that misses on its last try ends the operation in every
// case, and the step text carries no try number.
bool T_Grevon_GripperTask::Do_Gripper_Sequence_Fingers(const T_FingerSequence& s)
{
    const T_PairMove fingers{AxisMask::Fingers, F1, &T_Grevon_GripperTask::Set_Finger_CurrentPreset,
                             &T_Grevon_GripperTask::CHECK_Finger_Position};
    const auto stepText = [&s](std::int32_t) { return "Do_Gripper_Sequence : " + s.text; };
    const T_PairRun run{.first = s.f1,
                        .second = s.f2,
                        .timeout = s.timeout,
                        .currentKind = s.currentKind,
                        .motionKind = s.motionKind,
                        .check = s.check,
                        .endOnLastFailure = true,
                        .failState = s.failState,
                        .failCode = s.failCode,
                        .tries = s.tries};
    return RunPairMove(*this, fingers, run, stepText);
}

// Leaves CurLim, MoveD and the other axes untouched, so the caller must pass a command that
// already holds them, as the storing operation does by copying its prepared torque command first.
void T_Grevon_GripperTask::Set_Clamp_TorqueMode(T_CommCmd& cmd, std::int16_t controlMode, float c1, float c2,
                                                float cur1, float cur2, float timeout)
{
    cmd.OperationActive = AxisMask::Clamps;
    cmd.Status = CommCode::C_POS_TORQUE_MODE_10;
    cmd.Timeout = timeout;
    cmd.B12_PositionDiff = 0;
    cmd.F12_PositionDiff = 0;
    cmd.B12_ControlMode = controlMode;
    cmd.Axis[C1].Pos = c1;
    cmd.Axis[C2].Pos = c2;
    cmd.Axis[C1].CurRef = cur1;
    cmd.Axis[C2].CurRef = cur2;
}

void T_Grevon_GripperTask::Report_ApplValues(const T_ApplValues& values, const std::string& text)
{
    // Two decimals, at least 8 characters, blanks on the left.
    const auto row = [](const char* caption, const std::array<float, DriveAxes>& v) {
        std::string line = caption;
        for (float x : v) {
            // Large enough for any finite float: at most 39 digits, sign, point and two decimals
            // make 43 characters plus the terminator.
            char cell[64];
            std::snprintf(cell, sizeof cell, "%8.2f", static_cast<double>(x));
            line += cell;
        }
        return line;
    };
    Error("-----" + text + "------------------------------------");
    // Captions follow the array order of the drives and end at columns 15, 23 and so on, where the
    // 8-character cells end after a 7-character row caption.
    Error("Axis      CB[1]   F1[2]   F2[3]   C1[4]   C2[5] ");
    Error(row("Pos[mm]", values.Pos));
    Error(row("Curr[A]", values.Cur));
    Error("");
}

} // namespace gripper
