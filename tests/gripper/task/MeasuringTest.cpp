/*
 * Checks the gripper's two measuring operations, IDENTIFY_P and MOVE_UNTIL, first against drives
 * that answer from a script and then over simulated drives with a box on the belt. In the scripted
 * tests a case queues one answer per expected drive command, runs the operation, and compares the
 * reply, the commands taken and the task's final state. The queue must follow the operation's own
 * command order, because an answer carries only the fields its command reads. The simulated tests
 * need no script: the box's place and size decide where belt and clamps stop, so they check the
 * arithmetic against geometry.
 */
#include "tests/gripper/task/PackWorldSupport.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace measuring_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;
using Answer = ScriptedDrivePeer::Answer;
using Replies = ScriptedDrivePeer::Replies;

// --- What the scripted drives answer ------------------------------------------------------

Answer Done()
{
    // An echoed command stands for a move that succeeded. Operations that need a position ask for
    // it in a separate command, which gets its own answer.
    return ScriptedDrivePeer::Echo();
}

// Code 17: the belt's inputs read ten times, LSP and LSM active in as many reads.
Answer Barriers(float lsp, float lsm)
{
    // The axis block is reused for counts: Acc holds how many reads were made, Pos how many saw
    // LSP and MoveD how many saw LSM. One active read in ten already counts as covered.
    return [=](const T_CommCmd& cmd) {
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        reply.Axis[CB].Acc = 10;
        reply.Axis[CB].Pos = lsp;
        reply.Axis[CB].MoveD = lsm;
        return Replies{reply};
    };
}

// Answers a position request for the belt; the other four axes are zero because the steps using
// this answer look only at CB.
Answer Belt(float cb)
{
    return ScriptedDrivePeer::Positions({cb, 0, 0, 0, 0});
}

// Answers a position request after a clamp move. The two values may differ, which is how a case
// plays a pack off centre or a clamp short of its target.
Answer Clamps(float c1, float c2)
{
    return ScriptedDrivePeer::Positions({0, 0, 0, c1, c2});
}

// One barrier check, as the number of active reads out of ten for each barrier. The default, zero
// and zero, is a free belt.
struct Covered {
    float lsp = 0;
    float lsm = 0;
};

// IDENTIFY_P's drives: the barrier checks, the belt where LS- and then LS+ stop it, and the
// clamps where they close on each try (measured only when a pack was seen).
std::vector<Answer> IdentifyScript(std::vector<Covered> checks, float atLSM, float atLSP,
                                   std::vector<std::pair<float, float>> closes)
{
    std::vector<Answer> script{Done()}; // clamps released
    // Starts true so that a script without any check ends after the release; afterwards each check
    // overwrites it, so the last one decides whether the searches follow.
    bool covered = true;
    for (const Covered& c : checks) {
        script.push_back(Barriers(c.lsp, c.lsm));
        covered = c.lsp > 0 || c.lsm > 0;
        // Only a pack in exactly one barrier can be moved out of it. With both covered there is no
        // way out, so no move is sent and the next answer belongs to the next check.
        if ((c.lsp > 0) != (c.lsm > 0))
            script.push_back(Done()); // moved away from the barrier
    }
    // A barrier still covered at the last check ends the operation, so no search answers are
    // queued.
    if (covered)
        return script;
    // Each search takes two answers: the move itself, then the position where the belt stopped.
    // LS- is searched before LS+.
    script.insert(script.end(), {Done(), Belt(atLSM), Done(), Belt(atLSP)});
    // Stops 780 mm or more apart mean that no pack was found, since a search runs 800 mm at most.
    // The operation then neither centres nor closes the clamps.
    if (std::fabs(atLSP - atLSM) >= 780)
        return script;
    script.push_back(Done()); // centred
    // A try is three commands: close, read both clamps, open again. A further pair in the list
    // stands for a further try after the two clamps disagreed.
    for (auto [c1, c2] : closes)
        script.insert(script.end(), {Done(), Clamps(c1, c2), Done()});
    return script;
}

// The usual case: a single check that finds both barriers free.
std::vector<Answer> IdentifyScript(float atLSM, float atLSP, std::vector<std::pair<float, float>> closes)
{
    return IdentifyScript({{}}, atLSM, atLSP, std::move(closes));
}

// MOVE_UNTIL's drives: the clamps at their target, the belt at its start and stop.
std::vector<Answer> MoveUntilScript(float clamps, float start, float stop)
{
    // The five answers in order: clamp move, clamp read, belt start, belt move, belt stop. The
    // clamp read must match the commanded opening, otherwise the operation repeats the clamp move.
    return {Done(), Clamps(clamps, clamps), Belt(start), Done(), Belt(stop)};
}

// Common ground for the scripted tests: fixed measuring parameters, a task resting in IDLE, and
// short ways to queue answers and fetch the commands sent.
class MeasuringTest : public DrainedOperationTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base set-up only returns from that function, so it has to be
        // asked for here before the fixture goes on.
        DrainedOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        // The expected sizes rest on these values. Length is 200 + 5 less the distance between the
        // belt's stops, and width is the mean of the two clamp positions + 2.
        Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) {
            par.CB_LightBarrier_Dist = 200;
            par.IDENTIFY_Offset_Length = 5;
            par.IDENTIFY_Offset_Width = 2;
        });
        Rest(Op::IDLE);
    }
    // The commands the drives took with this code.
    std::vector<T_CommCmd> Sent(std::int16_t code) { return Peer().Commands(code); }
    // Answers are used up in the order they are queued, so repeated calls build one longer script.
    void Script(const std::vector<Answer>& answers)
    {
        for (const Answer& a : answers)
            Peer().Then(a);
    }
    static T_Gripper_Operation Identify() { return PackCommand(Op::IDENTIFY_P, 0, 0, {}); }
};

// Stops at -40 and 50 lie 90 mm apart, giving 200 - 90 + 5 = 115 mm; 10 and -80 give the same, as
// only the distance counts. Clamps at 30 and 31 give 30.5 + 2 = 32.5 mm. Readings 1 mm apart are
// accepted and 5 mm apart are not; after three such tries the status is -17, with the width at -1
// but the length still reported.
TEST_F(MeasuringTest, IdentifyTakesTheLengthFromTheStopsAndTheWidthFromCentredClamps)
{
    const struct {
        const char* what;
        float atLSM, atLSP;
        std::vector<std::pair<float, float>> closes;
        std::int32_t status;
        std::int32_t nactive;
        float width, length;
        float lastOpening; // -1: the clamps never closed
        const char* lastError;
    } cases[] = {
        {"pack", -40, 50, {{30, 31}}, 0, 1, 32.5f, 115, 41, nullptr},
        {"centred on the second try", 10, -80, {{30, 35}, {32, 33}}, 0, 1, 34.5f, 115, 43, nullptr},
        {"never centred", -40, 50, {{30, 35}, {30, 35}, {30, 35}}, -17, 1, -1, 115, 45,
         "IDENTIFY_PACK = DIMESION ERROR (-17)"},
        {"wide pack: opening at most 200", -40, 50, {{195, 196}}, 0, 1, 197.5f, 115, 200, nullptr},
        {"empty belt", -800, 0, {}, -5, 0, -1, -1, -1, "IDENTIFY_PACK = NO PACK(-5)"},
        {"stops 780 apart", -390, 390, {}, -5, 0, -1, -1, -1, "IDENTIFY_PACK = NO PACK(-5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rest(Op::IDLE);
        T_Gripper_Operation op = Identify();
        // A pack already in the record shows what the operation overwrites: width and length are
        // replaced, while barcode and height must come back unchanged.
        op.Packs_OnGripper.Packs[0] = {"keep", 7, 8, 9, 10};
        Script(IdentifyScript(c.atLSM, c.atLSP, c.closes));
        const auto replies = Run(op);
        ASSERT_EQ(replies.size(), 1u);
        const T_Pack& pack = replies[0].Packs_OnGripper.Packs[0];
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(replies[0].Packs_OnGripper.Nactive, c.nactive);
        EXPECT_FLOAT_EQ(pack.Width, c.width);
        EXPECT_FLOAT_EQ(pack.Length, c.length);
        EXPECT_EQ(pack.Barcode, T_Barcode("keep"));
        EXPECT_EQ(pack.Height, 8.0f);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_FALSE(Global_DoDriveReset.load());

        // The clamps close once per try and open again beyond the wider one.
        const auto clampMoves = Sent(CommCode::C_MOVEABS_CC_06);
        // Two moves per try, one closing and one opening. The last opening is the wider clamp + 10
        // mm, so 31 gives 41, while 196 is held at 200.
        EXPECT_EQ(clampMoves.size(), 2 * c.closes.size());
        if (c.lastOpening >= 0 && !clampMoves.empty()) {
            EXPECT_EQ(clampMoves.back().Axis[C1].Pos, c.lastOpening);
            EXPECT_EQ(clampMoves.back().Axis[C2].Pos, c.lastOpening);
        }

        // The result's own line comes after the reply, that is after the step's failure line.
        const auto errors = Errors();
        if (c.lastError) {
            ASSERT_GE(errors.size(), 2u);
            EXPECT_EQ(errors.back(), c.lastError);
            EXPECT_EQ(errors[errors.size() - 2].rfind("<---- (GG_IDENTIFY_PACK 15) ", 0), 0u);
        }
        // Compares two truth values: the line with 800.00 must appear in the empty-belt case and
        // be absent from all the others.
        EXPECT_EQ(Contains(errors, Decimals("IDENTIFY_PACK : PosDiff := 800.00")), c.atLSM == -800);
        DropPeer(); // the next case counts its own commands
    }
}

// Follows one successful run command by command. The indices into the sent list hold only for a
// script with one free barrier check and one clamp try.
TEST_F(MeasuringTest, IdentifyRunsItsStepsWithTheirCommands)
{
    Script(IdentifyScript(-40, 50, {{30, 31}}));
    const auto replies = Run(Identify());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);

    const auto traces = Traces();
    const std::vector<std::string> steps = Matching(traces, "----> (GG_IDENTIFY_PACK ");
    const std::vector<std::string> expected = {
        "----> (GG_IDENTIFY_PACK 1) CHECK DRIVES",
        "----> (GG_IDENTIFY_PACK 2) Do_Gripper_Sequence : MOVEREL Clamps  to release Packs",
        "----> (GG_IDENTIFY_PACK 3) Do_Gripper_Sequence : Check LIMIT SWITCH before Move-Until",
        "----> (GG_IDENTIFY_PACK 4) Do_Gripper_Sequence : MOVE_UNTIL LS-  Conveyor",
        "----> (GG_IDENTIFY_PACK 5) Do_Gripper_Sequence : MOVE_UNTIL LS+  Conveyor",
        "----> (GG_IDENTIFY_PACK 6) Do_Gripper_Sequence : MOVE_REL Conveyor Center Pack",
        "----> (GG_IDENTIFY_PACK 7) Do_Gripper_Sequence : MOVEABS Clamps Measure Width",
        Decimals("----> (GG_IDENTIFY_PACK 8) Do_Gripper_Sequence : MOVEABS Clamps to Max(C1,C2)+Offset = 41.00"),
    };
    // Comparing the whole list also catches a step that is repeated, skipped or out of order.
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(Contains(traces, Decimals("--> IDENTIFY_PACK : PosDiff    = 90.00")));
    EXPECT_TRUE(Contains(traces, Decimals("--> IDENTIFY_PACK : PackLength = 115.00")));
    EXPECT_TRUE(Contains(traces, Decimals("  Width   : 32.500")));
    EXPECT_TRUE(Contains(traces, Decimals("  Length  : 115.000")));

    const std::vector<T_CommCmd> sent = Peer().Commands();
    ASSERT_EQ(sent.size(), 10u);

    // The release is a relative move: the last value opens each clamp by 10 mm from wherever it
    // stands, so no known starting position is needed.
    const T_CommCmd& release = sent[0];
    EXPECT_EQ(release.OperationActive, AxisMask::Clamps);
    EXPECT_EQ(release.Status, CommCode::C_MOVEREL_CC_08);
    EXPECT_EQ(release.Timeout, 2.0f);
    for (AxisIndex a : {C1, C2})
        EXPECT_EQ(release.Axis[a], (T_AxisBlock{3.0f, 30, 400, 1.5f, 1.6f, 10}));

    // Reserved carries the number of reads asked for, against which the counts in the answer are
    // taken.
    EXPECT_EQ(sent[1].OperationActive, AxisMask::CB);
    EXPECT_EQ(sent[1].Status, CommCode::C_SAMPLE_DIGITAL_IO_17);
    EXPECT_EQ(sent[1].Reserved, 10);

    // Each search: at most 800 mm towards its barrier, stopping where the barrier sees the pack.
    for (auto [index, direction] : {std::pair{2, -1.0f}, std::pair{4, 1.0f}}) {
        const T_CommCmd& search = sent[static_cast<std::size_t>(index)];
        EXPECT_EQ(search.OperationActive, AxisMask::CB);
        EXPECT_EQ(search.Status, CommCode::C_MOVE_UNTIL_09);
        EXPECT_EQ(search.Timeout, 20.0f);
        // The distance stays positive and the sign of the velocity picks the barrier. The last
        // value is 0, so the belt stays where the barrier stopped it; a step back here would
        // falsify the measured length.
        EXPECT_EQ(search.Axis[CB], (T_AxisBlock{800, 200 * direction, 1200, 2.0f, 2.2f, 0}));
        EXPECT_EQ(search.B12_ControlMode, 0);
        EXPECT_EQ(sent[static_cast<std::size_t>(index) + 1].Status, CommCode::C_POS_CUR_REQUEST_13);
    }

    // The belt stands at 50 after the LS+ search and the middle of the two stops is (-40 + 50) / 2
    // = 5, so it has to go back 45 mm.
    const T_CommCmd& centre = sent[6];
    EXPECT_EQ(centre.OperationActive, AxisMask::CB);
    EXPECT_EQ(centre.Status, CommCode::C_MOVEREL_07);
    EXPECT_EQ(centre.Timeout, 10.0f);
    EXPECT_EQ(centre.Axis[CB], (T_AxisBlock{0, 200, 1200, 2.0f, 2.2f, -45}));

    // Index 7 closes towards 0 until the pack stops the clamps, and index 9 opens to 31 + 10 = 41.
    // Index 8, between them, is the read of both positions.
    for (auto [index, opening] : {std::pair{7, 0.0f}, std::pair{9, 41.0f}}) {
        const T_CommCmd& clamps = sent[static_cast<std::size_t>(index)];
        EXPECT_EQ(clamps.OperationActive, AxisMask::Clamps);
        EXPECT_EQ(clamps.Status, CommCode::C_MOVEABS_CC_06);
        EXPECT_EQ(clamps.Timeout, 5.0f);
        for (AxisIndex a : {C1, C2})
            EXPECT_EQ(clamps.Axis[a], (T_AxisBlock{opening, 50, 1000, 1.5f, 1.6f, 3.0f}));
    }
}

// A search started inside a barrier would stop at once and give a false length, so the pack must
// leave it first. After each move the barriers are checked again, and the fifth check that still
// finds one covered ends with -16 in IDLE.
TEST_F(MeasuringTest, IdentifyFirstMovesAPackOutOfTheOneBarrierItCovers)
{
    const struct {
        const char* what;
        std::vector<Covered> checks;
        std::int32_t status;
        std::optional<float> moveD; // of every move away from a barrier
        float vel;
        std::size_t moves;
    } cases[] = {
        {"LS- covered", {{0, 10}, {}}, 0, 30, -300, 1},
        {"LS+ covered", {{10, 0}, {}}, 0, -30, 300, 1},
        {"LS+ covered in one read of ten", {{1, 0}, {}}, 0, -30, 300, 1},
        {"LS- covered twice", {{0, 10}, {0, 4}, {}}, 0, 30, -300, 2},
        {"LS- stays covered", {{0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}}, -16, 30, -300, 5},
        {"both covered", {{10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}}, -16, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rest(Op::IDLE);
        Script(IdentifyScript(c.checks, -40, 50, {{30, 31}}));
        const auto replies = Run(Identify());
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_EQ(Sent(CommCode::C_SAMPLE_DIGITAL_IO_17).size(), c.checks.size());

        const auto moves = Sent(CommCode::C_MOVEREL_07);
        // Centring uses the same relative move code as leaving a barrier, so a successful run has
        // one more of them, after the others.
        const std::size_t centring = c.status == 0 ? 1 : 0;
        ASSERT_EQ(moves.size(), c.moves + centring);
        // With both barriers covered the count is 0, so the empty moveD is never read.
        for (std::size_t k = 0; k < c.moves; ++k) {
            EXPECT_EQ(moves[k].OperationActive, AxisMask::CB);
            EXPECT_EQ(moves[k].Timeout, 3.0f);
            EXPECT_EQ(moves[k].Axis[CB], (T_AxisBlock{0, c.vel, 1500, 2.0f, 2.2f, *c.moveD}));
        }
        // A barrier left covered: the belt is never run towards it.
        EXPECT_EQ(Sent(CommCode::C_MOVE_UNTIL_09).empty(), c.status == -16);
        DropPeer();
    }
}

// The status is built from operation and step: -15004 is operation 15, step 4. A move and the
// position read after it belong to one step, so both failures give the same code.
TEST_F(MeasuringTest, AFailedDriveStepEndsInErrorWithItsStepCodeAndNothingMoreIsSent)
{
    const struct {
        std::int32_t code;
        std::size_t failing; // index of the command that fails
        std::int32_t status;
    } cases[] = {
        {Op::IDENTIFY_P, 0, -15002}, // clamps released
        {Op::IDENTIFY_P, 1, -15003}, // barriers sampled
        {Op::IDENTIFY_P, 2, -15004}, // search LS-
        {Op::IDENTIFY_P, 3, -15004}, // its read
        {Op::IDENTIFY_P, 4, -15005}, // search LS+
        {Op::IDENTIFY_P, 5, -15005},
        {Op::IDENTIFY_P, 6, -15006}, // centring
        {Op::IDENTIFY_P, 7, -15007}, // clamps close
        {Op::IDENTIFY_P, 8, -15007}, // their read
        {Op::IDENTIFY_P, 9, -15008}, // clamps open
        {Op::MOVE_UNTIL, 1, -18002}, // the clamp check's read
        {Op::MOVE_UNTIL, 2, -18002}, // start position
        {Op::MOVE_UNTIL, 3, -18003}, // the belt's move
        {Op::MOVE_UNTIL, 4, -18003}, // stop position
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " fails at " + std::to_string(c.failing));
        Rest(Op::IDLE);
        auto script = c.code == Op::IDENTIFY_P ? IdentifyScript(-40, 50, {{30, 31}}) : MoveUntilScript(50, 0, 100);
        // Replaces one answer of a script that would otherwise succeed; the answers queued behind
        // it must stay unused.
        script[c.failing] = ScriptedDrivePeer::Echo(CommResult::DigitalIOError);
        Script(script);
        const auto replies = Run(PackCommand(c.code, 100, 50, {}));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Global_DoDriveReset.load());
        // The failing command is the last one taken: with index 3, four commands reached the
        // drives.
        EXPECT_EQ(Peer().TakenSoFar().size(), c.failing + 1);
        DropPeer();
    }
}

// The drive status is checked before the first command, so an error already reported there ends
// the operation with nothing sent.
TEST_F(MeasuringTest, ADriveErrorAtTheStartMovesNothing)
{
    T_DriveStatus status{};
    status[3].MER = 0x0008; // control error of C1
    for (std::int32_t code : {Op::IDENTIFY_P, Op::MOVE_UNTIL}) {
        SCOPED_TRACE(code);
        Rest(Op::IDLE);
        Global_DriveStatus.Set(status);
        const auto replies = Run(PackCommand(code, 100, 50, {}));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, GripperResult::DRIVE_CHECK_ERROR);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Peer().TakenSoFar().empty());
    }
}

// The travel is the distance between start and stop, whatever its sign. A barrier counts as the
// cause when the belt fell short by more than the tolerance: of 300 mm, 297 is a full run and
// 295.9 a stop. The position is limited to 2000 mm either way and the clamp opening to 0 to 200.
TEST_F(MeasuringTest, MoveUntilReportsHowFarTheBeltWentAndWhetherABarrierStoppedIt)
{
    const struct {
        float fingerPos, fingerWidth;
        float start, stop;
        float answeredPos; // FingerPos in the reply
        float opening;     // of the clamps
        float direction;
        std::int32_t nactive;
        float length;
    } cases[] = {
        {2500, 100, 0, 2000, 2000, 100, 1, 0, 2000},
        {-300, 250, 500, 380, -300, 200, -1, 1, 120},
        {-300, 50, 0, -297, -300, 50, -1, 0, 297},
        {-300, 50, 0, -295.9f, -300, 50, -1, 1, 295.9f},
        {-2500, -10, 0, -1000, -2000, 0, -1, 1, 1000},
        {40, 120, 100, 60, 40, 120, 1, 0, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerPos);
        SCOPED_TRACE(c.stop);
        Rest(Op::IDLE);
        T_Gripper_Operation op = PackCommand(Op::MOVE_UNTIL, c.fingerPos, c.fingerWidth, {});
        op.Packs_OnGripper.Packs[0] = {"keep", 7, 8, 9, 10};
        op.Packs_OnGripper.Packs[1] = {"second", 1, 2, 3, 4};
        Script(MoveUntilScript(c.opening, c.start, c.stop));
        const auto replies = Run(op);
        ASSERT_EQ(replies.size(), 1u);
        const T_Gripper_Operation& reply = replies[0];
        EXPECT_EQ(reply.Status, 0);
        EXPECT_EQ(reply.FingerPos, c.answeredPos);
        // The width comes back as it was commanded, even where the clamps went to a limited
        // opening; the position comes back limited.
        EXPECT_EQ(reply.FingerWidth, c.fingerWidth);
        EXPECT_EQ(reply.Packs_OnGripper.Nactive, c.nactive);
        // The pack record is reused for the result: the first number after the barcode is 1 if a
        // barrier stopped the belt, the length is the travel, and the other two are cleared.
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0], (T_Pack{"keep", static_cast<float>(c.nactive), 0, c.length, 0}));
        EXPECT_EQ(reply.Packs_OnGripper.Packs[1], op.Packs_OnGripper.Packs[1]);
        EXPECT_EQ(task->Get_State(), Op::IDLE);

        const auto clamps = Sent(CommCode::C_MOVEABS_CC_06);
        ASSERT_EQ(clamps.size(), 1u);
        EXPECT_EQ(clamps[0].Axis[C1].Pos, c.opening);
        EXPECT_EQ(clamps[0].Axis[C2].Pos, c.opening);
        EXPECT_EQ(clamps[0].Timeout, 3.0f);
        EXPECT_EQ(clamps[0].Axis[C1].Vel, 100.0f); // preset 9
        EXPECT_EQ(clamps[0].Axis[C1].CurRef, 1.5f); // current kind 6

        const auto belt = Sent(CommCode::C_MOVE_UNTIL_09);
        ASSERT_EQ(belt.size(), 1u);
        EXPECT_EQ(belt[0].OperationActive, AxisMask::CB);
        EXPECT_EQ(belt[0].Timeout, 20.0f);
        // The last value makes the belt step back 4 mm against its direction once a barrier has
        // stopped it, unlike the searches of IDENTIFY_P.
        EXPECT_EQ(belt[0].Axis[CB],
                  (T_AxisBlock{std::fabs(c.answeredPos), 200 * c.direction, 1200, 2.0f, 2.2f, -4 * c.direction}));
        const std::string side = c.direction > 0 ? "LS+" : "LS-";
        EXPECT_TRUE(Contains(Traces(),
                             "----> (GG_MOVE_UNTIL 3) Do_Gripper_Sequence : MOVE_UNTIL " + side + " Conveyor"));
        DropPeer();
    }
}

TEST_F(MeasuringTest, MoveUntilEndsInErrorWhenTheClampsDoNotReachTheirOpening)
{
    // One clamp short of its opening is enough to fail a try. After three tries the operation
    // gives up before any belt move, since the pack might still be held.
    for (int attempt = 0; attempt < 3; ++attempt)
        Script({Done(), Clamps(100, 98), Done()}); // missed by 2 mm, then the drive status read
    const auto replies = Run(PackCommand(Op::MOVE_UNTIL, 300, 100, {}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -32067);
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_EQ(Sent(CommCode::C_MOVEABS_CC_06).size(), 3u);
    EXPECT_TRUE(Sent(CommCode::C_MOVE_UNTIL_09).empty());
}

// --- Over the simulated drives ------------------------------------------------------------

// Millimetres of the clamps are their opening, as after a reference.
class MeasuringOnDrivesTest : public PackWorldOperationTest {
protected:
    // The offset shifts the box sideways from the belt's centre line, so that one clamp meets it
    // before the other.
    static platform::tml::Box Box(float width, float length, double offset = 0)
    {
        platform::tml::Box box = PackBox({width, 30, length});
        box.offset = offset;
        return box;
    }
};

// The box 3 mm off the centre line makes one clamp stop at 50 + 2 * 3 = 56 instead of 50. The
// clamps disagree on every try, so the width stays unknown, and they are left at 56 + 10 = 66.
TEST_F(MeasuringOnDrivesTest, IdentifyMeasuresTheBoxOnTheBeltAndCentresIt)
{
    const struct {
        const char* what;
        float width, length;
        double centre, offset;
        std::int32_t status;
    } cases[] = {
        // Each box fits between the clamps as the case before left them.
        {"box off centre", 50, 100, 60, 0, 0},
        {"box in LS-", 60, 100, -140, 0, 0},
        {"box in LS+", 40, 150, 120, 0, 0},
        {"box off the belt's centre line", 50, 100, 0, 3, -17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drives->removeBoxes();
        drives->addBoxOnBelt(Box(c.width, c.length, c.offset), c.centre);
        const auto replies = Run(PackCommand(Op::IDENTIFY_P, 0, 0, {}));
        ASSERT_EQ(replies.size(), 1u);
        const T_Pack& pack = replies[0].Packs_OnGripper.Packs[0];
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(replies[0].Packs_OnGripper.Nactive, 1);
        EXPECT_NEAR(pack.Length, c.length, 1.5);
        if (c.status == 0)
            EXPECT_NEAR(pack.Width, c.width, 1.0);
        else
            EXPECT_EQ(pack.Width, -1.0f);
        EXPECT_EQ(task->Get_State(), Op::IDLE);

        const platform::tml::Box box = drives->boxes().at(0);
        // Belt positions count from the middle between the barriers, so a centred box has its
        // midpoint at 0. This holds for the -17 case too, as centring comes before the clamps
        // close.
        EXPECT_NEAR(box.start + box.length / 2, 0.0, 2.0); // centred between the clamps
        // Left 10 mm open beyond the box.
        EXPECT_NEAR(drives->axis(4).position, c.width + 2 * c.offset + 10, 1.0);
    }
}

TEST_F(MeasuringOnDrivesTest, IdentifyFindsNoPackOnAnEmptyBeltAndNoFreeBarrierUnderALongBox)
{
    auto replies = Run(PackCommand(Op::IDENTIFY_P, 0, 0, {}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -5);
    EXPECT_EQ(replies[0].Packs_OnGripper.Nactive, 0);
    EXPECT_EQ(replies[0].Packs_OnGripper.Packs[0].Width, -1.0f);
    EXPECT_EQ(replies[0].Packs_OnGripper.Packs[0].Length, -1.0f);
    EXPECT_EQ(task->Get_State(), Op::IDLE);

    // Longer than the barriers' distance: under both.
    const double longBox = drives->geometry().barrierDistance + 20;
    // Centred, this box reaches 10 mm past each barrier. With both covered there is no direction
    // that frees it, so the operation gives up without moving the belt.
    drives->addBoxOnBelt(Box(50, static_cast<float>(longBox)), 0);
    replies = Run(PackCommand(Op::IDENTIFY_P, 0, 0, {}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -16);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_NEAR(drives->boxes().at(0).start, -longBox / 2, 0.5); // never moved
}

// Without a box the belt runs the full 300 mm and reports no pack. With one, the box's leading
// edge starts 50 mm from the middle, so 250 - 50 - 4 = 196 mm are reported: the stop position is
// read after the step back.
TEST_F(MeasuringOnDrivesTest, MoveUntilStopsWhereTheBarrierSeesTheBox)
{
    const struct {
        bool box;
        float fingerPos, fingerWidth;
        std::int32_t nactive;
        float length;
    } cases[] = {
        // A 100 mm box centred, barriers at +-250: LS- sees it after 200 mm, the belt goes
        // back 4 mm.
        {true, -300, 120, 1, 196},
        {true, 300, 140, 1, 196},
        {false, 300, 120, 0, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerPos);
        drives->removeBoxes();
        if (c.box)
            drives->addBoxOnBelt(Box(50, 100), 0);
        // A finger target that is no number, left in the drive command: the drives refuse a
        // command with one in any block, so the operation must not send it along.
        task->CommCmdRec.Axis[F1].Pos = std::numeric_limits<float>::quiet_NaN();
        const auto replies = Run(PackCommand(Op::MOVE_UNTIL, c.fingerPos, c.fingerWidth, {}));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_EQ(replies[0].Packs_OnGripper.Nactive, c.nactive);
        EXPECT_NEAR(replies[0].Packs_OnGripper.Packs[0].Length, c.length, 1.0);
        EXPECT_NEAR(drives->axis(4).position, c.fingerWidth, 1.0);
        EXPECT_NEAR(drives->axis(5).position, c.fingerWidth, 1.0);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
    }
}

} // namespace

} // namespace measuring_test
