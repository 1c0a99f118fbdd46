// Planning of the loading (TEST_GET) and storing (TEST_PUTS) moves: from the host's command
// record, without touching the drives, the positioning, torque-mode and loading-mode
// commands and the clamp-force table that finger 1's motion program works through.

#include "gripper/task/GripperTask.h"

#include "gripper/drives/ReportTexts.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace gripper {

namespace {

constexpr float kPositioningTimeoutS = 5.0f;
constexpr float kTorqueTimeoutS = 0.2f;
constexpr double kTopen = 0.03; // s the clamps take to open
constexpr double kClampRefOffset = 10; // mm beyond the widest pack

// Raised for a value the planning cannot use; the planning reports and fails.
struct Unusable : std::domain_error {
    using std::domain_error::domain_error;
};

double Usable(double value, const char* what)
{
    if (!std::isfinite(value))
        throw Unusable(what);
    return value;
}

// A planned value for a single-precision field; one beyond its range is unusable too.
float ToFloat(double value, const char* what)
{
    if (!(std::fabs(Usable(value, what)) <= std::numeric_limits<float>::max()))
        throw Unusable(what);
    return static_cast<float>(value);
}

// The planning quantities; the derived ones stay -1.0 until computed, so a failure report
// shows which were reached.
struct MovePlan {
    double FingerPos = 0;
    double FingerWidth = 0;
    double PackLength = 0;
    double PackWidth = 0;
    double Sramp = -1.0;
    double Sopen = -1.0;
    double Topen = -1.0;
    double EndAcc_Pos = -1.0;
    double Start_FBpos = -1.0;
    double Start_Bopen = -1.0;
    double CB_Distance = -1.0;
};

using Labelled = std::vector<std::pair<const char*, std::string>>;

Labelled GetLines(const MovePlan& q)
{
    return {{"FingerPos   [mm] : ", OneDecimal(q.FingerPos)},   {"FingerWidth [mm] : ", OneDecimal(q.FingerWidth)},
            {"PackLength  [mm] : ", OneDecimal(q.PackLength)},  {"PackWidth   [mm] : ", OneDecimal(q.PackWidth)},
            {"Sramp       [mm] : ", OneDecimal(q.Sramp)},       {"Sopen       [mm] : ", OneDecimal(q.Sopen)},
            {"Topen       [s]  : ", FixedText(q.Topen, 15, 3)},
            {"EndAcc_Pos  [mm] : ", OneDecimal(q.EndAcc_Pos)},  {"Start_FBpos [mm] : ", OneDecimal(q.Start_FBpos)},
            {"Start_Bopen [mm] : ", OneDecimal(q.Start_Bopen)}, {"CB_Distance [mm] : ", OneDecimal(q.CB_Distance)}};
}

Labelled PutLines(const MovePlan& q)
{
    return {{"FingerPos   [mm] : ", OneDecimal(q.FingerPos)},  {"FingerWidth [mm] : ", OneDecimal(q.FingerWidth)},
            {"PackLength  [mm] : ", OneDecimal(q.PackLength)}, {"PackWidth   [mm] : ", OneDecimal(q.PackWidth)},
            {"Sramp       [mm] : ", OneDecimal(q.Sramp)},      {"CB_Distance [mm] : ", OneDecimal(q.CB_Distance)}};
}

std::string RowText(const T_AGC_Row& row)
{
    return FixedText(row.FingerPos, 15, 1) + "  " + FixedText(row.B1_PosRef, 15, 1) + "  " +
           FixedText(row.B1_CurRef, 15, 2) + "  " + FixedText(row.B2_PosRef, 15, 1) + "  " +
           FixedText(row.B2_CurRef, 15, 2) + "  " + std::to_string(row.Action);
}

double Sign(double value)
{
    return value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0);
}

// The current levels as the planning uses them.
struct Currents {
    double L1, L2, L3, L4;
};

Currents UsableCurrents()
{
    return {Usable(G_Current_L1, "G_Current_L1"), Usable(G_Current_L2, "G_Current_L2"),
            Usable(G_Current_L3, "G_Current_L3"), Usable(G_Current_L4, "G_Current_L4")};
}

// Pack summary over the examined packs: lengths added, widest width. With a tracer, each
// addition is traced before and after.
void SumPacks(const T_Gripper_Operation& rec, MovePlan& q, T_Grevon_GripperTask* tracer)
{
    const std::int32_t packs = std::clamp(rec.Pack_List.Nactive, 0, T_PackList::MaxPacks);
    for (std::int32_t k = 0; k < packs; ++k) {
        const T_Pack& p = rec.Pack_List.Packs[static_cast<std::size_t>(k)];
        const double length = Usable(p.Length, "Length");
        const double width = Usable(p.Width, "Width");
        if (tracer)
            tracer->Trace("PackLength B [mm] : " + OneDecimal(q.PackLength));
        q.PackLength += length;
        if (tracer)
            tracer->Trace("PackLength C [mm] : " + OneDecimal(q.PackLength));
        if (width > q.PackWidth)
            q.PackWidth = width;
    }
}

// All five axes to their targets: fingers to +-fingerPos, both clamps to clampPos, the
// conveyor to 0.
void FillPositioning(T_Grevon_GripperTask& task, T_CommCmd& cmd, float fingerPos, float clampPos)
{
    Usable(fingerPos, "FingerPos");
    Usable(clampPos, "clamp position");
    cmd.OperationActive = AxisMask::All;
    cmd.Status = CommCode::C_MOVEABS_05;
    cmd.Timeout = kPositioningTimeoutS;
    for (std::uint8_t kind : {3, 4, 5, 13, 10})
        if (!task.Set_Axis_Motion_Preset(cmd, kind))
            throw Unusable("motion preset");
    cmd.Axis[CB].Pos = 0;
    cmd.Axis[F1].Pos = fingerPos;
    cmd.Axis[F2].Pos = -fingerPos;
    cmd.Axis[C1].Pos = clampPos;
    cmd.Axis[C2].Pos = clampPos;
}

// A copy of a command with another axis mask, code and time-out, and no position differences.
T_CommCmd Derived(const T_CommCmd& from, std::uint16_t mask, std::int16_t code, float timeout)
{
    T_CommCmd cmd = from;
    cmd.OperationActive = mask;
    cmd.Status = code;
    cmd.Timeout = timeout;
    cmd.B12_PositionDiff = 0;
    cmd.F12_PositionDiff = 0;
    return cmd;
}

// Both clamps to the target, one of them under torque: with a positive finger position
// clamp 2 (at `held`, clamp 1 at L1), otherwise clamp 1 (at `held`, clamp 2 at L1).
T_CommCmd TorqueCommand(const T_CommCmd& positioning, double clampTarget, float fingerPos, double held, double l1)
{
    T_CommCmd cmd = Derived(positioning, AxisMask::Clamps, CommCode::C_POS_TORQUE_MODE_10, kTorqueTimeoutS);
    cmd.Axis[C1].Pos = ToFloat(clampTarget, "clamp target");
    cmd.Axis[C2].Pos = cmd.Axis[C1].Pos;
    const bool positive = fingerPos > 0;
    cmd.B12_ControlMode = positive ? 256 : 1;
    cmd.Axis[C1].CurRef = ToFloat(positive ? l1 : held, "current");
    cmd.Axis[C2].CurRef = ToFloat(positive ? held : l1, "current");
    return cmd;
}

// The torque command with all axes, fingers to +-fingerPos, the conveyor's distance set later.
T_CommCmd LoadingCommand(const T_CommCmd& torque, float fingerPos)
{
    T_CommCmd cmd = Derived(torque, AxisMask::All, CommCode::C_LOADING_MODE_11, kPositioningTimeoutS);
    cmd.Axis[F1].Pos = fingerPos;
    cmd.Axis[F2].Pos = -fingerPos;
    cmd.Axis[CB].Pos = 0;
    return cmd;
}

// One row of the clamp table as planned: finger position, each clamp's reference as an
// offset beyond the widest pack, the current of both clamps, the action code.
struct PlannedRow {
    double point;
    double b1Offset;
    double b2Offset;
    double current;
    std::int32_t action;
};
using PlannedRows = std::array<PlannedRow, T_AGC_Table::Rows>;

// Fills and traces the table; a clamp's reference never goes beyond its home position.
void FillTable(T_Grevon_GripperTask& task, T_AGC_Table& table, const PlannedRows& rows, double packWidth)
{
    const T_Gripper_Parameter par = Global_GripperPar_Values.Get();
    const double home1 = Usable(par.C1_HomePos, "C1_HomePos");
    const double home2 = Usable(par.C2_HomePos, "C2_HomePos");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        T_AGC_Row& r = table.Row[i];
        r.FingerPos = ToFloat(rows[i].point, "FingerPos");
        r.B1_PosRef = ToFloat(std::min(home1, packWidth + rows[i].b1Offset), "B1_PosRef");
        r.B2_PosRef = ToFloat(std::min(home2, packWidth + rows[i].b2Offset), "B2_PosRef");
        r.B1_CurRef = ToFloat(rows[i].current, "current");
        r.B2_CurRef = r.B1_CurRef;
        r.Action = rows[i].action;
    }
    for (const T_AGC_Row& r : table.Row)
        task.Trace(RowText(r));
    task.Trace("");
}

// The planning quantities between two empty lines before and one after.
void TraceQuantities(T_Grevon_GripperTask& task, const Labelled& lines)
{
    task.Trace("");
    task.Trace("");
    for (const auto& [label, value] : lines)
        task.Trace(label + value);
    task.Trace("");
}

// Outputs zero-filled, the quantities of the command copied.
MovePlan StartPlan(T_AGC_Table& table, T_CommCmd& fingerCmd, T_CommCmd& torqueCmd, T_CommCmd& loadingCmd,
                   const T_Gripper_Operation& rec)
{
    table = {};
    fingerCmd = {};
    torqueCmd = {};
    loadingCmd = {};
    MovePlan q;
    q.FingerPos = rec.FingerPos;
    q.FingerWidth = rec.FingerWidth;
    return q;
}

// Sramp of the loading command's conveyor block: v² / (2 a).
double RampDistance(const T_AxisBlock& conveyor)
{
    const double v = conveyor.Vel;
    const double a = conveyor.Acc;
    if (a == 0)
        throw Unusable("Acc");
    return Usable(v * v / (2 * a), "Sramp");
}

} // namespace

std::int32_t T_Grevon_GripperTask::Prepare_GET_Move(T_AGC_Table& table, T_CommCmd& fingerCmd, T_CommCmd& torqueCmd,
                                                    T_CommCmd& loadingCmd, const T_Gripper_Operation& rec)
{
    MovePlan q = StartPlan(table, fingerCmd, torqueCmd, loadingCmd, rec);
    std::int32_t phase = -5;
    const auto phaseLine = [&](std::int32_t p) {
        phase = p;
        Trace("T_Grevon_GripperTask.Prepare_GET_Move iCase=" + std::to_string(p) + "  Result=0");
    };
    try {
        phaseLine(-5);
        SumPacks(rec, q, this);

        phaseLine(-4);
        FillPositioning(*this, fingerCmd, rec.FingerPos, rec.FingerWidth);

        phaseLine(-3);
        const Currents L = UsableCurrents();
        torqueCmd = TorqueCommand(fingerCmd, rec.Pack_List.Packs[0].Width + kClampRefOffset, rec.FingerPos, L.L4, L.L1);

        phaseLine(-2);
        loadingCmd = LoadingCommand(torqueCmd, 0);

        phaseLine(-1);
        const double s = Sign(q.FingerPos);
        q.Sramp = RampDistance(loadingCmd.Axis[CB]);
        q.Start_FBpos = s * (q.Sramp + q.PackLength);
        q.Topen = kTopen;
        q.Sopen = loadingCmd.Axis[CB].Vel * q.Topen;
        q.Start_Bopen = s * (q.Sramp + q.Sopen);
        q.EndAcc_Pos = q.FingerPos - s * q.Sramp;
        q.CB_Distance = -s * (q.PackLength + 2 * q.Sramp);
        loadingCmd.Axis[CB].Pos = ToFloat(q.CB_Distance, "CB_Distance");
        TraceQuantities(*this, GetLines(q));

        if (std::fabs(q.Start_Bopen) > std::fabs(q.Start_FBpos)) {
            Error("");
            Error("T_Grevon_GripperTask.Prepare_GET_Move : Unexpected MOVE-Case : ABS(Start_Bopen) > ABS(Start_FBpos)");
            Error("");
            for (const auto& [label, value] : GetLines(q))
                Error(label + value);
            Error("");
            return PlanResult::GET_UNEXPECTED_CASE;
        }

        // Rows from the farther of EndAcc_Pos and Start_FBpos down to Start_Bopen, with an
        // intermediate point halving the longer of the two intervals before Start_Bopen.
        // Cases 1 and 2: EndAcc_Pos is the farther; 1 and 3: the intermediate point lies
        // between the farther and the nearer point.
        const bool endAccFarther = std::fabs(q.EndAcc_Pos) > std::fabs(q.Start_FBpos);
        const double far = endAccFarther ? q.EndAcc_Pos : q.Start_FBpos;
        const double near = endAccFarther ? q.Start_FBpos : q.EndAcc_Pos;
        const double bOpen = q.Start_Bopen;
        const bool intermediateFirst = std::fabs(far - near) > std::fabs(near - bOpen);
        const double farLevel = endAccFarther ? L.L3 : L.L4;
        const double o = kClampRefOffset;
        const PlannedRows rows = intermediateFirst ? PlannedRows{{{far, o, o, farLevel, 0},
                                                                   {near + (far - near) / 2, o, o, farLevel, 0},
                                                                   {near, o, o, endAccFarther ? L.L2 : L.L3, 1},
                                                                   {bOpen, o, o, L.L1, 2}}}
                                                   : PlannedRows{{{far, o, o, farLevel, 0},
                                                                   {near, o, o, L.L3, 1},
                                                                   {bOpen + (near - bOpen) / 2, o, o, L.L2, 0},
                                                                   {bOpen, o, o, L.L1, 2}}};
        const std::int32_t theCase = (endAccFarther ? 1 : 3) + (intermediateFirst ? 0 : 1);
        const std::string caseLine = std::string(endAccFarther ? "CASE  EndAcc_Pos > Start_FBpos /"
                                                                : "CASE  Start_FBpos > EndAcc_Pos  /") +
                                     " Intermediate Point [" + (intermediateFirst ? "2" : "3") + "]";
        phaseLine(theCase);
        Trace(caseLine);
        FillTable(*this, table, rows, q.PackWidth);
        return 0;
    } catch (const std::exception&) {
        Error("T_Grevon_GripperTask.Prepare_GET_Move : iCase=" + std::to_string(phase));
        for (const auto& [label, value] : GetLines(q))
            Error(label + value);
        return PlanResult::GET_FAILED;
    }
}

std::int32_t T_Grevon_GripperTask::Prepare_PUT_Move(T_AGC_Table& table, T_CommCmd& fingerCmd, T_CommCmd& torqueCmd,
                                                    T_CommCmd& loadingCmd, const T_Gripper_Operation& rec,
                                                    bool separate)
{
    MovePlan q = StartPlan(table, fingerCmd, torqueCmd, loadingCmd, rec);
    try {
        SumPacks(rec, q, nullptr);
        const float width1 = rec.Pack_List.Packs[0].Width;
        FillPositioning(*this, fingerCmd, rec.FingerPos, width1);
        // Separating the pack from a neighbour of about its width takes a wider opening.
        const double clampTarget = separate ? width1 + 40.0 : width1 - 10.0;
        const Currents L = UsableCurrents();
        torqueCmd = TorqueCommand(fingerCmd, clampTarget, rec.FingerPos, L.L3, L.L1);
        loadingCmd = LoadingCommand(torqueCmd, rec.FingerPos);
        const double s = Sign(q.FingerPos);
        q.Sramp = RampDistance(loadingCmd.Axis[CB]);
        q.CB_Distance = s * (q.PackLength + q.Sramp);
        loadingCmd.Axis[CB].Pos = ToFloat(q.CB_Distance, "CB_Distance");

        TraceQuantities(*this, PutLines(q));

        const double fp = q.FingerPos;
        const PlannedRows rows = separate ? PlannedRows{{{s * 0.5, 40, 40, L.L3, 1},
                                                          {s * q.Sramp, 30, 33, L.L3, 0},
                                                          {fp - 30 * s, 20, 20, L.L2, 0},
                                                          {fp - 15 * s, 10, 10, L.L1, 2}}}
                                          : PlannedRows{{{s * 0.5, -10, -10, L.L3, 1},
                                                          {s * q.Sramp, -2, -2, L.L3, 0},
                                                          {fp - 30 * s, 0, 0, L.L2, 0},
                                                          {fp - 15 * s, 1, 1, L.L1, 2}}};
        FillTable(*this, table, rows, q.PackWidth);
        return 0;
    } catch (const std::exception&) {
        for (const auto& [label, value] : PutLines(q))
            Error(label + value);
        return PlanResult::PUT_FAILED;
    }
}

} // namespace gripper
