/*
 * Compares planned loading and storing moves of a gripper with figures worked out by hand. The
 * tests set clamp homes and a speed override, build a command record and pass it to
 * Prepare_GET_Move or Prepare_PUT_Move. Either one fills a four-row table of finger positions,
 * clamp references, currents and actions, plus three commands for the finger, torque and loading
 * steps. Table-driven tests cover both finger directions and refused input; the others check
 * command fields, traces and error lines. Homes and override are global, so they must be set
 * before the planning call.
 */
#include "tests/gripper/task/TaskTestSupport.h"

#include <array>
#include <limits>

namespace move_planning_test {

using namespace gripper;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The LOW current levels the planning uses.
constexpr float L1 = 1.0f, L2 = 1.2f, L3 = 1.5f, L4 = 1.8f;

// One table row: finger position, clamp references, the current of both clamps, action.
struct Row {
    // b1 and b2 are separate because each reference is held down to its own clamp's home, while
    // both clamps share one current.
    float pos, b1, b2, cur;
    std::int32_t action;
};
using Rows = std::array<Row, 4>;

T_AGC_Table TableOf(const Rows& rows)
{
    T_AGC_Table t;
    for (std::size_t i = 0; i < rows.size(); ++i)
        t.Row[i] = {rows[i].pos, rows[i].b1, rows[i].cur, rows[i].b2, rows[i].cur, rows[i].action};
    return t;
}

void ExpectTable(const T_AGC_Table& actual, const Rows& rows, const std::string& what)
{
    const T_AGC_Table expected = TableOf(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const T_AGC_Row& a = actual.Row[i];
        const T_AGC_Row& e = expected.Row[i];
        const std::string row = what + " row " + std::to_string(i + 1);
        EXPECT_NEAR(a.FingerPos, e.FingerPos, 1e-4) << row;
        EXPECT_NEAR(a.B1_PosRef, e.B1_PosRef, 1e-4) << row;
        EXPECT_NEAR(a.B2_PosRef, e.B2_PosRef, 1e-4) << row;
        EXPECT_EQ(a.B1_CurRef, e.B1_CurRef) << row;
        EXPECT_EQ(a.B2_CurRef, e.B2_CurRef) << row;
        EXPECT_EQ(a.Action, e.Action) << row;
    }
}

// The braces hold width, height, length and weight. This GET record also serves the PUT tests,
// which call the planning method directly.
T_Gripper_Operation Pack100x50(float fingerPos, float length = 100)
{
    return PackCommand(GripperOp::TEST_GET, fingerPos, 60, {{50, 30, length, 0}});
}

T_Gripper_Operation WithNoPacks(T_Gripper_Operation rec)
{
    rec.Pack_List.Nactive = 0;
    return rec;
}

// The planning's inputs besides the command record.
struct Setting {
    double home1 = 100;
    double home2 = 100;
    float override = 1.0f;
};

class MovePlanningTest : public TaskTest {
protected:
    void Apply(const Setting& s)
    {
        Global_GripperPar_Values.Update([&](T_Gripper_Parameter& par) {
            par.C1_HomePos = s.home1;
            par.C2_HomePos = s.home2;
        });
        Global_Override = s.override;
    }
    // Shared by all calls in a test: when a refused plan follows a successful one, the zero table
    // expected then proves that old output is cleared.
    T_AGC_Table table;
    T_CommCmd finger, torque, loading;
};

TEST_F(MovePlanningTest, LoadingTablesFollowTheMoveCase)
{
    T_Gripper_Operation twoPacks = PackCommand(GripperOp::TEST_GET, 300, 60, {{40, 30, 60, 0}, {50, 30, 40, 0}});
    T_Gripper_Operation sevenListed = PackCommand(GripperOp::TEST_GET, 300, 60,
                                                  {{50, 1, 20}, {50, 1, 20}, {50, 1, 20}, {50, 1, 20}, {50, 1, 20}});
    // A count above the five slots must be held to five: 5 x 20 = 100, the same length as the
    // single pack.
    sevenListed.Pack_List.Nactive = 7;
    // Each length is finite, but three of them make about 1.02e39, beyond the float limit of about
    // 3.4e38, so the sum needs its own check.
    const float huge = std::numeric_limits<float>::max();
    const T_Gripper_Operation hugePacks =
        PackCommand(GripperOp::TEST_GET, 300, 60, {{50, 1, huge}, {50, 1, huge}, {50, 1, huge}});
    // At full override Sramp is 40 and Sopen 12. From 300 the ramp ends at 300 - 40 = 260; the
    // other fixed points are length + Sramp = 140 and Sramp + Sopen = 52. The remaining row, 200,
    // is the midpoint of 260 and 140. Clamp references are width + 10 = 60. Action 1 falls on 140
    // and action 2 on 52.
    const Rows case1{{{260, 60, 60, L3, 0}, {200, 60, 60, L3, 0}, {140, 60, 60, L2, 1}, {52, 60, 60, L1, 2}}};
    const Rows zero{};
    // The place of the midpoint depends on the start. From 200 the ramp ends at 160, and 96 halves
    // 140 to 52. From 150 it ends at 110, already below 140, and 81 halves 110 to 52. From 100 it
    // ends at 60, and 100 halves 140 to 60. At 0 all positions collapse to 0 while currents and
    // actions stay.
    const struct {
        const char* what;
        T_Gripper_Operation rec;
        Setting setting;
        // GET_UNEXPECTED_CASE means finite input with points in the wrong order: without packs 140
        // shrinks to 40, below 52. GET_FAILED covers override 0 and figures that are not finite.
        std::int32_t result;
        Rows rows;
        // Opposite in sign to the finger position, with the size length + 2 x Sramp: 100 + 80 =
        // 180, or 10 + 80 = 90 for the short pack. It is 0 without finger travel and in failures
        // before it is set.
        float cbDistance;
        // 256 for a positive finger position, 1 for a negative one or 0. A 0 shows that planning
        // stopped before this choice; the oversized sum stops after it.
        std::int16_t mode;
    } cases[] = {
        {"case 1", Pack100x50(300), {}, 0, case1, -180, 256},
        {"case 1 on the other side", Pack100x50(-300), {}, 0,
         {{{-260, 60, 60, L3, 0}, {-200, 60, 60, L3, 0}, {-140, 60, 60, L2, 1}, {-52, 60, 60, L1, 2}}}, 180, 1},
        {"case 2", Pack100x50(200), {}, 0,
         {{{160, 60, 60, L3, 0}, {140, 60, 60, L3, 1}, {96, 60, 60, L2, 0}, {52, 60, 60, L1, 2}}}, -180, 256},
        {"case 3", Pack100x50(100), {}, 0,
         {{{140, 60, 60, L4, 0}, {100, 60, 60, L4, 0}, {60, 60, 60, L3, 1}, {52, 60, 60, L1, 2}}}, -180, 256},
        {"case 4", Pack100x50(150), {}, 0,
         {{{140, 60, 60, L4, 0}, {110, 60, 60, L3, 1}, {81, 60, 60, L2, 0}, {52, 60, 60, L1, 2}}}, -180, 256},
        {"no finger travel: case 4 at 0", Pack100x50(0), {}, 0,
         {{{0, 60, 60, L4, 0}, {0, 60, 60, L3, 1}, {0, 60, 60, L2, 0}, {0, 60, 60, L1, 2}}}, 0, 1},
        {"clamp 1 home below the reference", Pack100x50(300), {55, 100}, 0,
         {{{260, 55, 60, L3, 0}, {200, 55, 60, L3, 0}, {140, 55, 60, L2, 1}, {52, 55, 60, L1, 2}}}, -180, 256},
        {"two packs: lengths added, widest width", twoPacks, {}, 0, case1, -180, 256},
        {"Nactive 7: five slots", sevenListed, {}, 0, case1, -180, 256},
        {"pack shorter than the opening run", Pack100x50(300, 10), {}, PlanResult::GET_UNEXPECTED_CASE, zero, -90,
         256},
        {"no packs listed", WithNoPacks(Pack100x50(300)), {}, PlanResult::GET_UNEXPECTED_CASE, zero, -80, 256},
        {"override 0", Pack100x50(300), {100, 100, 0.0f}, PlanResult::GET_FAILED, zero, 0, 0},
        {"override no number", Pack100x50(300), {100, 100, kNaN}, PlanResult::GET_FAILED, zero, 0, 0},
        {"finger position no number", Pack100x50(kNaN), {}, PlanResult::GET_FAILED, zero, 0, 0},
        {"pack length infinite", Pack100x50(300, kInf), {}, PlanResult::GET_FAILED, zero, 0, 0},
        {"lengths adding up beyond single precision", hugePacks, {}, PlanResult::GET_FAILED, zero, 0, 256},
        {"clamp 2 home no number", Pack100x50(300), {100, std::nan("")}, PlanResult::GET_FAILED, zero, -180, 256},
    };
    for (const auto& c : cases) {
        Apply(c.setting);
        EXPECT_EQ(task->Prepare_GET_Move(table, finger, torque, loading, c.rec), c.result) << c.what;
        ExpectTable(table, c.rows, c.what);
        EXPECT_EQ(loading.Axis[0].Pos, c.cbDistance) << c.what;
        EXPECT_EQ(loading.B12_ControlMode, c.mode) << c.what;
        // Nothing that is no number ever reaches a command.
        for (const T_CommCmd* cmd : {&finger, &torque, &loading})
            for (const T_AxisBlock& b : cmd->Axis)
                for (float v : {b.Pos, b.Vel, b.Acc, b.CurRef, b.CurLim, b.MoveD})
                    EXPECT_TRUE(std::isfinite(v)) << c.what;
        Drain();
    }
}

TEST_F(MovePlanningTest, LoadingCommandsMoveAllAxesThenTorqueOneClamp)
{
    // Speed 200 and acceleration 1000 are the half-override figures. Both scale with the override,
    // so Sramp is half of the full-speed 40, not a quarter.
    Global_Override = 0.5f;
    ASSERT_EQ(task->Prepare_GET_Move(table, finger, torque, loading, Pack100x50(300)), 0);
    // One record is reworked for the three commands in turn. Fields not assigned again must match
    // the previous command, so the order of these blocks matters.
    T_CommCmd expected;
    expected.OperationActive = AxisMask::All;
    expected.Status = CommCode::C_MOVEABS_05;
    expected.Timeout = 5.0f;
    expected.Axis = {{{0, 200, 1000, 1.0f, 3.0f, 0},
                      {300, 200, 1000, 1.0f, 3.0f, 0},
                      {-300, 200, 1000, 1.0f, 3.0f, 0},
                      {60, 100, 1000, 1.0f, 2.5f, 0},
                      {60, 100, 1000, 1.0f, 2.5f, 0}}};
    EXPECT_EQ(finger, expected);

    expected.OperationActive = AxisMask::Clamps;
    expected.Status = CommCode::C_POS_TORQUE_MODE_10;
    expected.Timeout = 0.2f;
    expected.B12_ControlMode = 256; // clamp 2 under torque
    expected.Axis[3].Pos = expected.Axis[4].Pos = 60;
    // The clamp under torque gets the highest level and the other the lowest; in mode 1 the two
    // swap.
    expected.Axis[3].CurRef = L1;
    expected.Axis[4].CurRef = L4;
    EXPECT_EQ(torque, expected);

    // Sramp = 200² / (2 x 1000) = 20 at half speed.
    expected.OperationActive = AxisMask::All;
    expected.Status = CommCode::C_LOADING_MODE_11;
    expected.Timeout = 5.0f;
    expected.Axis[1].Pos = expected.Axis[2].Pos = 0;
    // The conveyor covers 100 + 2 x 20 = 140 while the fingers return to 0.
    expected.Axis[0].Pos = -140;
    EXPECT_EQ(loading, expected);

    ASSERT_EQ(task->Prepare_GET_Move(table, finger, torque, loading, Pack100x50(-300)), 0);
    EXPECT_EQ(torque.B12_ControlMode, 1); // clamp 1 under torque
    EXPECT_EQ(torque.Axis[3].CurRef, L4);
    EXPECT_EQ(torque.Axis[4].CurRef, L1);
}

TEST_F(MovePlanningTest, TheLoadingPlanIsTracedPhaseByPhase)
{
    Apply({});
    ASSERT_EQ(task->Prepare_GET_Move(table, finger, torque, loading, Pack100x50(300)), 0);
    // The number climbs from -5 to -1 as preparation advances, then becomes the move case, so the
    // last one logged tells how far a plan got.
    const std::string phase = "T_Grevon_GripperTask.Prepare_GET_Move iCase=";
    EXPECT_EQ(Traces(), (std::vector<std::string>{
                            phase + "-5  Result=0",
                            "PackLength B [mm] : " + Decimals("0.0"),
                            "PackLength C [mm] : " + Decimals("100.0"),
                            phase + "-4  Result=0",
                            phase + "-3  Result=0",
                            phase + "-2  Result=0",
                            phase + "-1  Result=0",
                            "",
                            "",
                            "FingerPos   [mm] : " + Decimals("300.0"),
                            "FingerWidth [mm] : " + Decimals("60.0"),
                            "PackLength  [mm] : " + Decimals("100.0"),
                            "PackWidth   [mm] : " + Decimals("50.0"),
                            "Sramp       [mm] : " + Decimals("40.0"),
                            "Sopen       [mm] : " + Decimals("12.0"),
                            "Topen       [s]  : " + Decimals("0.030"),
                            "EndAcc_Pos  [mm] : " + Decimals("260.0"),
                            "Start_FBpos [mm] : " + Decimals("140.0"),
                            "Start_Bopen [mm] : " + Decimals("52.0"),
                            "CB_Distance [mm] : " + Decimals("-180.0"),
                            "",
                            phase + "1  Result=0",
                            "CASE  EndAcc_Pos > Start_FBpos / Intermediate Point [2]",
                            Decimals("260.0  60.0  1.50  60.0  1.50  0"),
                            Decimals("200.0  60.0  1.50  60.0  1.50  0"),
                            Decimals("140.0  60.0  1.20  60.0  1.20  1"),
                            Decimals("52.0  60.0  1.00  60.0  1.00  2"),
                            "",
                        }));
    EXPECT_TRUE(Errors().empty());
}

// Pairs values with labels by position, so at most eleven fit. Values are text so that the digits
// count too: Topen shows -1.000, the others -1.0.
std::vector<std::string> GetReport(const std::vector<std::string>& values)
{
    const char* labels[] = {"FingerPos   [mm] : ", "FingerWidth [mm] : ", "PackLength  [mm] : ",
                            "PackWidth   [mm] : ", "Sramp       [mm] : ", "Sopen       [mm] : ",
                            "Topen       [s]  : ", "EndAcc_Pos  [mm] : ", "Start_FBpos [mm] : ",
                            "Start_Bopen [mm] : ", "CB_Distance [mm] : "};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < values.size(); ++i)
        lines.push_back(labels[i] + Decimals(values[i]));
    return lines;
}

TEST_F(MovePlanningTest, AnUnplannableLoadingMoveIsReportedWithItsQuantities)
{
    Apply({});
    // Length 10 puts Start_FBpos at 10 + 40 = 50, short of Start_Bopen at 52.
    ASSERT_EQ(task->Prepare_GET_Move(table, finger, torque, loading, Pack100x50(300, 10)),
              PlanResult::GET_UNEXPECTED_CASE);
    std::vector<std::string> expected = {
        "", "T_Grevon_GripperTask.Prepare_GET_Move : Unexpected MOVE-Case : ABS(Start_Bopen) > ABS(Start_FBpos)", ""};
    for (const auto& line : GetReport({"300.0", "60.0", "10.0", "50.0", "40.0", "12.0", "0.030", "260.0", "50.0",
                                       "52.0", "-90.0"}))
        expected.push_back(line);
    expected.push_back("");
    EXPECT_EQ(Errors(), expected);

    // Quantities not reached are reported as -1.0.
    Global_Override = 0.0f;
    // The override is refused after the packs were measured, so length and width hold real figures
    // while everything from Sramp on is -1.0.
    ASSERT_EQ(task->Prepare_GET_Move(table, finger, torque, loading, Pack100x50(300)), PlanResult::GET_FAILED);
    expected = {"T_Grevon_GripperTask.Set_Axis_Motion_Preset : Global_Override=" + Decimals("0.000"),
                "T_Grevon_GripperTask.Prepare_GET_Move : iCase=-4"};
    for (const auto& line : GetReport({"300.0", "60.0", "100.0", "50.0", "-1.0", "-1.0", "-1.000", "-1.0", "-1.0",
                                       "-1.0", "-1.0"}))
        expected.push_back(line);
    EXPECT_EQ(Errors(), expected);
}

TEST_F(MovePlanningTest, StoringTablesFollowTheSeparationFlag)
{
    // Storing runs outwards: 0.5 at the start, 40 at the end of the ramp, then 30 and 15 short of
    // 300. The references are the width of 50 with -10, -2, 0 and +1.
    const Rows plain{{{0.5f, 40, 40, L3, 1}, {40, 48, 48, L3, 0}, {270, 50, 50, L2, 0}, {285, 51, 51, L1, 2}}};
    const Rows zero{};
    T_Gripper_Operation slotOneNoNumber = Pack100x50(300);
    slotOneNoNumber.Pack_List.Nactive = 0;
    // No slot is active, yet the plan must fail: storing reads the width from slot 1 whatever the
    // count.
    slotOneNoNumber.Pack_List.Packs[0].Width = kNaN;
    const struct {
        const char* what;
        T_Gripper_Operation rec;
        // Separating adds 40, 30, 20 and 10 to the width, so the clamps start at 90 and close to
        // 60; clamp 2 has 83 in the second row.
        bool separate;
        Setting setting;
        // An infinite home is refused although the smaller of it and 40 would be finite. The
        // commands are filled by then, so they keep their values beside a zero table.
        std::int32_t result;
        Rows rows;
        // Same sign as the finger position, with one ramp only: 100 + 40 = 140, or 120 + 40 = 160
        // for two packs.
        float cbDistance;
        // The first row's reference before the home limit: with clamp 2 home at 45 the table shows
        // 45, the torque command 90 for both clamps.
        float clampTarget;
        std::int16_t mode;
    } cases[] = {
        {"plain", Pack100x50(300), false, {}, 0, plain, 140, 40, 256},
        {"separating", Pack100x50(300), true, {}, 0,
         {{{0.5f, 90, 90, L3, 1}, {40, 80, 83, L3, 0}, {270, 70, 70, L2, 0}, {285, 60, 60, L1, 2}}}, 140, 90, 256},
        {"other side", Pack100x50(-300), false, {}, 0,
         {{{-0.5f, 40, 40, L3, 1}, {-40, 48, 48, L3, 0}, {-270, 50, 50, L2, 0}, {-285, 51, 51, L1, 2}}}, -140, 40, 1},
        {"no finger travel", Pack100x50(0), false, {}, 0,
         {{{0, 40, 40, L3, 1}, {0, 48, 48, L3, 0}, {0, 50, 50, L2, 0}, {0, 51, 51, L1, 2}}}, 0, 40, 1},
        {"two packs put at once", PackCommand(GripperOp::TEST_PUTS, 300, 60, {{50, 30, 60, 0}, {50, 30, 60, 0}}), false,
         {}, 0, plain, 160, 40, 256},
        {"clamp 2 home below the references", Pack100x50(300), true, {100, 45}, 0,
         {{{0.5f, 90, 45, L3, 1}, {40, 80, 45, L3, 0}, {270, 70, 45, L2, 0}, {285, 60, 45, L1, 2}}}, 140, 90, 256},
        {"override 0", Pack100x50(300), false, {100, 100, 0.0f}, PlanResult::PUT_FAILED, zero, 0, 0, 0},
        {"slot 1 width no number", slotOneNoNumber, false, {}, PlanResult::PUT_FAILED, zero, 0, 0, 0},
        {"clamp 1 home infinite", Pack100x50(300), false, {kInf, 100}, PlanResult::PUT_FAILED, zero, 140, 40, 256},
    };
    for (const auto& c : cases) {
        Apply(c.setting);
        EXPECT_EQ(task->Prepare_PUT_Move(table, finger, torque, loading, c.rec, c.separate), c.result) << c.what;
        ExpectTable(table, c.rows, c.what);
        EXPECT_EQ(loading.Axis[0].Pos, c.cbDistance) << c.what;
        EXPECT_EQ(torque.Axis[3].Pos, c.clampTarget) << c.what;
        EXPECT_EQ(torque.Axis[4].Pos, c.clampTarget) << c.what;
        EXPECT_EQ(loading.B12_ControlMode, c.mode) << c.what;
        Drain();
    }
}

TEST_F(MovePlanningTest, StoringCommandsKeepTheFingersOutWhileTheConveyorRuns)
{
    Apply({});
    ASSERT_EQ(task->Prepare_PUT_Move(table, finger, torque, loading, Pack100x50(-300), false), 0);
    EXPECT_EQ(finger.Status, CommCode::C_MOVEABS_05);
    EXPECT_EQ(finger.Axis[3].Pos, 50.0f); // the pack's own width
    EXPECT_EQ(finger.Axis[4].Pos, 50.0f);
    EXPECT_EQ(torque.OperationActive, AxisMask::Clamps);
    EXPECT_EQ(torque.Status, CommCode::C_POS_TORQUE_MODE_10);
    EXPECT_EQ(torque.Timeout, 0.2f);
    EXPECT_EQ(torque.Axis[3].CurRef, L3); // clamp 1 under torque, at L3
    EXPECT_EQ(torque.Axis[4].CurRef, L1);
    EXPECT_EQ(loading.OperationActive, AxisMask::All);
    EXPECT_EQ(loading.Status, CommCode::C_LOADING_MODE_11);
    EXPECT_EQ(loading.Timeout, 5.0f);
    // In loading both finger targets are 0 at this step; here they stay at full reach while the
    // conveyor moves.
    EXPECT_EQ(loading.Axis[1].Pos, -300.0f);
    EXPECT_EQ(loading.Axis[2].Pos, 300.0f);
    const auto traces = Traces();
    EXPECT_TRUE(Matching(traces, "iCase").empty());
    EXPECT_TRUE(Contains(traces, "CB_Distance [mm] : " + Decimals("-140.0")));
    EXPECT_TRUE(Contains(traces, Decimals("-285.0  51.0  1.00  51.0  1.00  2")));

    Global_Override = 0.0f;
    ASSERT_EQ(task->Prepare_PUT_Move(table, finger, torque, loading, Pack100x50(300), true), PlanResult::PUT_FAILED);
    // Shorter than the loading report: six quantities and no phase line, with -1.0 for the two not
    // computed after the failed preset.
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "T_Grevon_GripperTask.Set_Axis_Motion_Preset : Global_Override=" + Decimals("0.000"),
                            "FingerPos   [mm] : " + Decimals("300.0"),
                            "FingerWidth [mm] : " + Decimals("60.0"),
                            "PackLength  [mm] : " + Decimals("100.0"),
                            "PackWidth   [mm] : " + Decimals("50.0"),
                            "Sramp       [mm] : " + Decimals("-1.0"),
                            "CB_Distance [mm] : " + Decimals("-1.0"),
                        }));
}

} // namespace

} // namespace move_planning_test
