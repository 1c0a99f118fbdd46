/*
 * Checks the REF and CALIBRATE operations of the gripper task, first against scripted drive
 * answers and then over simulated drives. A script is a list with one answer per drive command, in
 * the order the commands are sent, so an index into it stands for one particular command. Tests
 * build a script from the pieces for the search and for the steps after it, replace single answers
 * to make a command fail or to look at the globals at that moment, and run the operation. They
 * then judge the host replies, the recorded commands, the log lines and the reference state. Cases
 * in a loop start by bringing the task to rest, and the scripted ones drop the peer at the end
 * with any answers not used.
 */
#include "tests/gripper/task/PackWorldSupport.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace reference_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;
namespace Result = GripperResult;
using Answer = ScriptedDrivePeer::Answer;
using Replies = ScriptedDrivePeer::Replies;
using Script = std::vector<Answer>;

// --- Scripted drive answers ------------------------------------------------------------------

Answer Clamps(float c1, float c2)
{
    // One value per axis in drive order: conveyor, finger 1, finger 2, clamp 1, clamp 2. The
    // search looks at the last two only.
    return ScriptedDrivePeer::Positions({0, 0, 0, c1, c2});
}

// A finger homing that the drive communication started (or aborted, flag cleared) and
// that reports success either way.
Answer Homing(bool homed)
{
    return [homed](const T_CommCmd& cmd) {
        // The flag is set while the command is being answered. As the reply says success in both
        // cases, the flag is all the task has to notice an aborted homing.
        Global_HomingFingers = homed;
        return Replies{ScriptedDrivePeer::Result(cmd, 0)};
    };
}

// A code-17 answer: per finger the good reads and the samples with LSP and LSM active.
struct FingerInputs {
    float reads = 5;
    float lsp = 0;
    float lsm = 0;
};

// Without arguments both fingers have five good reads and no active barrier, the result a
// reference needs to succeed.
Answer Barriers(FingerInputs f1 = {}, FingerInputs f2 = {})
{
    return [=](const T_CommCmd& cmd) {
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        // Empties the axis blocks first, so that the reply holds nothing but the counts written
        // below.
        reply.Axis.fill({});
        for (const auto& [axis, in] : {std::pair{F1, f1}, std::pair{F2, f2}}) {
            // The answer carries the counts in ordinary axis fields: good reads in Acc, LSP in
            // Pos, LSM in MoveD.
            reply.Axis[axis].Acc = in.reads;
            reply.Axis[axis].Pos = in.lsp;
            reply.Axis[axis].MoveD = in.lsm;
        }
        return Replies{reply};
    };
}

// A success that notes the clamps' position offsets as the command found them.
Answer NoteOffsets(std::array<float, 2>& offsets)
{
    // Keeps a reference to the caller's array, which must live until the script has been played.
    // The offsets are read when the command arrives, so a value the task sets only afterwards is
    // not seen.
    return [&offsets](const T_CommCmd& cmd) {
        offsets = {Global_AxisOffset[C1].load(), Global_AxisOffset[C2].load()};
        return Replies{ScriptedDrivePeer::Result(cmd, 0)};
    };
}

// The current search: the clamp positions read before it, then after each pass's move.
Script Search(std::initializer_list<std::pair<float, float>> positions)
{
    // Each position after the first stands for one pass and adds three answers, so n positions
    // give 1 + 3 * (n - 1). Two positions, one pass, give four: read, set reference, move, read.
    Script script;
    for (const auto& [c1, c2] : positions) {
        // The first read comes before any move, so nothing precedes it.
        if (!script.empty()) {
            script.push_back(ScriptedDrivePeer::Echo()); // set reference to actual
            script.push_back(ScriptedDrivePeer::Echo()); // the search move
        }
        script.push_back(Clamps(c1, c2));
    }
    return script;
}

// Everything after the search: clamps 2 mm, both finger homings, clamps open, set position,
// clamps back, conveyor, barrier check.
Script HomeSteps(bool f1Homed = true, bool f2Homed = true, Answer barriers = Barriers())
{
    // Eight answers. After a search of one pass they take the indices 4 to 11: clamps 2 mm, F1,
    // F2, clamps open, set position, clamps back, conveyor, barriers.
    const Answer ok = ScriptedDrivePeer::Echo();
    return {ok, Homing(f1Homed), Homing(f2Homed), ok, ok, ok, ok, std::move(barriers)};
}

Script Join(Script a, const Script& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Script& BothClampsMoveAtOnce()
{
    // Twelve answers, built once and shared. Tests that change an answer copy the script first;
    // the indices they use, such as 2 for the search move or 8 for the set position, rest on this
    // one-pass layout.
    static const Script script = Join(Search({{50, 50}, {52, 52}}), HomeSteps());
    return script;
}

// CHECK DRIVES, clamps to zero, set position, two moves out, read, clamps back.
Script CalibrateSteps(float c1, float c2)
{
    // CHECK DRIVES sends no command in a calibration, so the first answer already belongs to the
    // move to zero. Index 1 is the set position and index 4 the read of the clamp positions.
    const Answer ok = ScriptedDrivePeer::Echo();
    return {ok, ok, ok, ok, Clamps(c1, c2), ok};
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text)
{
    return Contains(lines, Decimals(text));
}

// The step-begin trace lines of an operation, numbered from 1.
std::vector<std::string> StepLines(const std::string& operation, const std::vector<std::string>& steps)
{
    std::vector<std::string> lines;
    // The index starts at 0 and step numbers at 1, the first Next_Step after the start.
    for (std::size_t i = 0; i < steps.size(); ++i)
        lines.push_back("----> (" + operation + " " + std::to_string(i + 1) + ") " + steps[i]);
    return lines;
}

// The caption line of the value table that a read of actual values writes.
std::string TableCaption(const std::string& caption)
{
    return "-----" + caption + "------------------------------------";
}

// A drive command as expected: its code, mask and time-out, and where given the axis block
// of both clamps.
struct ExpectedCommand {
    std::int16_t code;
    std::uint16_t mask;
    float timeout;
    // One block serves both clamps, as they are sent the same values. Where it is left empty, the
    // axis blocks of that command are not compared.
    std::optional<T_AxisBlock> clamps;
};

// The commands sent are the expected ones, one for one.
void ExpectCommands(const std::vector<T_CommCmd>& cmds, const std::vector<ExpectedCommand>& expected)
{
    // A failed ASSERT leaves only this function. A caller that goes on to index the commands has
    // to check for the fatal failure itself.
    ASSERT_EQ(cmds.size(), expected.size());
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cmds[i].Status, expected[i].code);
        EXPECT_EQ(cmds[i].OperationActive, expected[i].mask);
        EXPECT_EQ(cmds[i].Timeout, expected[i].timeout);
        if (expected[i].clamps) {
            EXPECT_EQ(cmds[i].Axis[C1], *expected[i].clamps);
            EXPECT_EQ(cmds[i].Axis[C2], *expected[i].clamps);
        }
    }
}

class ReferenceTest : public DrainedOperationTest {
protected:
    void SetUp() override
    {
        DrainedOperationTest::SetUp();
        Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) {
            // The two home positions differ so that a mix-up of the clamps is noticed. The offset
            // of 4 is what a calibration subtracts from the position it reads.
            par.C1_HomePos = 158.5;
            par.C2_HomePos = 161.25;
            par.C12_HomeOffset = 4.0;
        });
    }
    void Play(const Script& script)
    {
        // Queues the answers; each one is used up by one command.
        for (const Answer& a : script)
            Peer().Then(a);
    }
    std::vector<T_CommCmd> Commands() const { return peer->Commands(); }
    // After a failed step: ERROR runs its drive reset on the next pass, which answers no one.
    void ExpectOnlyTheResetFollows()
    {
        // Counted before the reset runs, so that exactly one further command can be demanded
        // below.
        const std::size_t sent = Commands().size();
        EXPECT_TRUE(Global_DoDriveReset.load());
        // Two passes are needed: in the first, ERROR sees the request and changes to RESET, in the
        // second RESET sends its command and returns to ERROR.
        task->Execute();
        EXPECT_EQ(task->Get_State(), Op::RESET);
        task->Execute();
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        const auto cmds = Commands();
        ASSERT_EQ(cmds.size(), sent + 1);
        EXPECT_EQ(cmds.back().Status, CommCode::C_RESET_ALL_AXIS_M1);
        // The host had its reply when the step failed; a second one from the reset would be taken
        // for the answer to its next command. This requires that the caller has already collected
        // the first.
        EXPECT_TRUE(HostReplies().empty());
    }
};

// --- REF --------------------------------------------------------------------------------------

TEST_F(ReferenceTest, RefSearchesTheClampCurrentHomesEveryAxisAndEndsReferenced)
{
    // A reference must be possible from ERROR and without a previous reference, since it is the
    // way out of that state.
    Rest(Op::ERROR, false);
    // Offsets that are clearly wrong, so that the values found later can only come from this
    // reference.
    Global_AxisOffset[C1] = 1;
    Global_AxisOffset[C2] = 2;
    std::array<float, 2> offsetsAtSetPosition{};
    Script script = BothClampsMoveAtOnce();
    // The offsets have to be in place when this command arrives, because it makes the drives count
    // from 0 again. Noting them inside the answer checks that order, which the final values alone
    // would not.
    script[8] = NoteOffsets(offsetsAtSetPosition); // set axis position
    Play(script);
    Global_Task13_Monitor = true; // the reads show their captions
    const auto replies = Run(Op::REF);

    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_EQ(GSM.Referenced.load(), 1);
    EXPECT_EQ(GSM.ErrorSinceRef.load(), 0);
    // Both clamps move the full 2 mm in the first pass, so the search ends with its starting
    // current.
    EXPECT_EQ(Global_ClampRefCurrent.load(), 1.2f);
    // The clamps' counts restart at their open stop, which is their home position.
    EXPECT_EQ(offsetsAtSetPosition, (std::array<float, 2>{158.5f, 161.25f}));
    EXPECT_EQ(Global_AxisOffset[C1].load(), 158.5f);
    EXPECT_EQ(Global_AxisOffset[C2].load(), 161.25f);
    const auto lines = Errors();
    EXPECT_TRUE(HasLine(lines, "C1/2-Axis moved  2.00 / 2.00[mm] with a current of 1.20[A]"));
    EXPECT_TRUE(Contains(lines, TableCaption("GG_REF[1] : Before Move")));
    EXPECT_TRUE(Contains(lines, TableCaption("GG_REF[3] : After Move")));
    EXPECT_EQ(Matching(Traces(), "----> (GG_REF "),
              StepLines("GG_REF", {
                                      "CHECK DRIVES",
                                      "Do_Gripper_Sequence : SET_Ref-POS TO Act-POS : ",
                                      "Do_Gripper_Sequence : CHECK NEEDED CURRENT MOVEREL_CC Clamps 1mm : ",
                                      "Do_Gripper_Sequence : HOME 00  MOVEREL_CC Clamps 2mm",
                                      "Do_Gripper_Sequence : HOME 01  Finger F1",
                                      "Do_Gripper_Sequence : HOME 01  Finger F2",
                                      "Do_Gripper_Sequence : HOME 02  MOVEREL_CC Clamps OPEN",
                                      "Do_Gripper_Sequence : SET AXIS POSITION",
                                      "Do_Gripper_Sequence : MOVEREL CC 08  Clamps -5.0",
                                      "Do_Gripper_Sequence : HOME Conveyor 03",
                                      "Do_Gripper_Sequence : Check Light Barriers",
                                  }));

    // The commands do not map one to one to the steps above. CHECK DRIVES includes the first read,
    // and the search step includes both its move and the read that follows, which makes twelve
    // commands from eleven steps.
    const std::vector<ExpectedCommand> expected = {
        {CommCode::C_POS_CUR_REQUEST_13, AxisMask::CB, 1.0f, {}},
        {CommCode::C_SET_REFPOS_TO_ACTPOS_18, AxisMask::Clamps, 1.0f, {}},
        {CommCode::C_MOVEREL_CC_08, AxisMask::Clamps, 1.5f, T_AxisBlock{0.5f, 30, 400, 1.2f, 1.8f, 2.0f}},
        {CommCode::C_POS_CUR_REQUEST_13, AxisMask::CB, 1.0f, {}},
        {CommCode::C_MOVEREL_CC_08, AxisMask::Clamps, 1.0f, T_AxisBlock{3.0f, 30, 400, 1.5f, 1.6f, 2.0f}},
        {CommCode::C_HOME_Finger_01, AxisMask::F1, 20.0f, {}},
        {CommCode::C_HOME_Finger_01, AxisMask::F2, 20.0f, {}},
        {CommCode::C_MOVEREL_CC_08, AxisMask::Clamps, 20.0f, T_AxisBlock{3.0f, 30, 400, 1.5f, 1.6f, 400.0f}},
        {CommCode::C_SET_AXIS_POSITION_16, AxisMask::Clamps, 0.5f, {}},
        {CommCode::C_MOVEREL_CC_08, AxisMask::Clamps, 2.5f, T_AxisBlock{3.0f, 30, 400, 1.5f, 1.6f, -5.0f}},
        {CommCode::C_HOME_Conveyor_03, AxisMask::CB, 20.0f, {}},
        {CommCode::C_SAMPLE_DIGITAL_IO_17, AxisMask::Fingers, 5.0f, {}},
    };
    const auto cmds = Commands();
    // The checks below go up to index 11, which is only valid once the number of commands has been
    // confirmed.
    ASSERT_NO_FATAL_FAILURE(ExpectCommands(cmds, expected));
    for (const T_CommCmd& move : peer->Commands(CommCode::C_MOVEREL_CC_08))
        EXPECT_EQ(move.B12_ControlMode, 0); // the clamps move in position mode
    // The finger homing carries the homing presets of every axis.
    EXPECT_EQ(cmds[5].Axis[CB], (T_AxisBlock{0, 80, 800, 1.5f, 2.0f, 800}));
    EXPECT_EQ(cmds[5].Axis[F1], (T_AxisBlock{0, 50, 1000, 1.0f, 3.0f, 450}));
    EXPECT_EQ(cmds[6].Axis[C2], (T_AxisBlock{0, 20, 500, 0.8f, 1.0f, 250}));
    // The drives are told that they stand at 0. The home position itself, 158.5 or 161.25, lies in
    // the program's offset, which is added to the drive's count.
    EXPECT_EQ(cmds[8].Axis[C1].Pos, 0.0f);
    EXPECT_EQ(cmds[8].Axis[C2].Pos, 0.0f);
    EXPECT_EQ(cmds[10].Axis[CB], (T_AxisBlock{0, 200, 1000, 3.0f, 3.0f, 800}));
    // The number of samples the drive side is to take, matching the five reads of the default
    // barrier answer.
    EXPECT_EQ(cmds[11].Reserved, 5);
}

// The search raises the current by 0.1 A a pass until both clamps have moved more than
// 90 % of the 2 mm, at most up to 1.7 A; a clamp that has moved is left out of the passes
// after. A clamp that never moves does not stop the reference.
TEST_F(ReferenceTest, TheCurrentSearchRaisesTheCurrentUntilBothClampsHaveMoved)
{
    // Adds 0.1 repeatedly, as the search does, instead of multiplying. In float the two can differ
    // in the last bit, and the currents below are compared for exact equality.
    const auto sum = [](int passes) {
        float i = 1.2f;
        for (int k = 0; k < passes; ++k)
            i += 0.1f;
        return i;
    };
    // A pass moves a clamp if it travels more than 1.8 mm in either direction since the read
    // before. In the second case C2 goes 50 to 51.7 (1.7, too little), to 50.3 (1.4, too little),
    // to 52.2 (1.9, enough), so the third current, 1.4 A, is the one found. C1 moved in the first
    // pass and is left out after it, so the last line shows 0.00 for it.
    const struct {
        const char* name;
        Script search;
        std::vector<std::uint16_t> masks;
        // In the case where C1 never moves, six passes use 1.2 to 1.7 A and the value kept is
        // sum(6), about 1.8: the current is raised once more after the last pass but not tried.
        float found;
        const char* lastLine;
    } cases[] = {
        {"both at once", Search({{50, 50}, {48, 48.1f}}), {AxisMask::Clamps}, 1.2f,
         "C1/2-Axis moved  -2.00 / -1.90[mm] with a current of 1.20[A]"},
        {"C2 at the third pass",
         Search({{50, 50}, {52, 51.7f}, {52, 50.3f}, {52, 52.2f}}),
         {AxisMask::Clamps, AxisMask::C2, AxisMask::C2},
         sum(2),
         "C1/2-Axis moved  0.00 / 1.90[mm] with a current of 1.40[A]"},
        {"C1 never",
         Search({{50, 50}, {50, 52}, {50, 52}, {50.5f, 52}, {50, 52}, {50, 52}, {51.7f, 52}}),
         {AxisMask::Clamps, AxisMask::C1, AxisMask::C1, AxisMask::C1, AxisMask::C1, AxisMask::C1},
         sum(6),
         "C1/2-Axis moved  1.70 / 0.00[mm] with a current of 1.70[A]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rest(Op::IDLE, false);
        Play(Join(c.search, HomeSteps()));
        const auto replies = Run(Op::REF);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_EQ(GSM.Referenced.load(), 1);
        EXPECT_EQ(Global_ClampRefCurrent.load(), c.found);
        EXPECT_TRUE(HasLine(Errors(), c.lastLine));

        const auto cmds = Commands();
        std::vector<std::uint16_t> masks;
        for (std::size_t i = 0; i < cmds.size(); ++i) {
            // The set reference command is sent once per pass of the search and nowhere else, so
            // it serves as the marker of a pass. The search move is the command right after it.
            if (cmds[i].Status != CommCode::C_SET_REFPOS_TO_ACTPOS_18)
                continue;
            const std::size_t pass = masks.size();
            const T_CommCmd& move = cmds[i + 1];
            masks.push_back(cmds[i].OperationActive);
            // Reference and move must address the same clamps, or a clamp would move from an old
            // reference.
            EXPECT_EQ(move.OperationActive, cmds[i].OperationActive);
            EXPECT_EQ(move.Axis[C1].CurRef, sum(static_cast<int>(pass)));
            // The direction changes from pass to pass, so clamps that do move stay near their
            // starting position however long the search takes.
            EXPECT_EQ(move.Axis[C1].MoveD, pass % 2 == 0 ? 2.0f : -2.0f);
        }
        EXPECT_EQ(masks, c.masks);
        // The home steps follow the search.
        const std::size_t home = 1 + 3 * c.masks.size();
        ASSERT_GT(cmds.size(), home);
        EXPECT_EQ(cmds[home].Status, CommCode::C_MOVEREL_CC_08);
        // The home move uses a fixed 1.5 A, whatever current the search has found.
        EXPECT_EQ(cmds[home].Axis[C1].CurRef, 1.5f);
        DropPeer();
    }
}

TEST_F(ReferenceTest, AFingerHomingAbortedBehindASuccessEndsWithTheFingersCode)
{
    // The reply is a code of the finger itself and not the usual operation and step code, since
    // the drive reported no failure. With F1 aborted the homing of F2 is not sent at all, so the
    // last command has the mask of F1.
    const struct {
        bool f1Homed;
        bool f2Homed;
        std::int32_t status;
        std::uint16_t lastMask;
    } cases[] = {{false, true, -32088, AxisMask::F1}, {true, false, -32089, AxisMask::F2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Rest(Op::IDLE, false);
        Play(Join(Search({{50, 50}, {52, 52}}), HomeSteps(c.f1Homed, c.f2Homed)));
        const auto replies = Run(Op::REF);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_EQ(GSM.Referenced.load(), 0);
        // Nothing is sent after the homing.
        const auto cmds = Commands();
        EXPECT_EQ(cmds.back().Status, CommCode::C_HOME_Finger_01);
        EXPECT_EQ(cmds.back().OperationActive, c.lastMask);
        ExpectOnlyTheResetFollows();
        // The home steps are scripted in full although the operation stops at a finger, so answers
        // remain. They must not reach the next case.
        DropPeer(); // with what is left of its script
    }
}

// After homing both finger barriers must read inactive in every one of five samples; an
// active or undecided one (or one that could not be read at all) ends the reference.
TEST_F(ReferenceTest, AFingerBarrierNotClearAfterHomingEndsTheReferenceWithMinus18)
{
    const struct {
        const char* name;
        // Each set is good reads, LSP count, LSM count. {5, 2, 0} is an LSP seen in 2 of 5
        // samples, {5, 0, 5} an LSM active in all of them.
        FingerInputs f1, f2;
        // The expected order is finger 1 before finger 2 and, within a finger, LSM before LSP.
        std::vector<std::string> lines;
    } cases[] = {
        {"F1 LSP flickers", {5, 2, 0}, {}, {"Finger 1 : LSP unsave"}},
        {"F2 LSM on the home switch", {}, {5, 0, 5}, {"Finger 2 : LSM active"}},
        {"F2 LSP active, F1 LSM flickers", {5, 0, 3}, {5, 5, 0}, {"Finger 1 : LSM unsave", "Finger 2 : LSP active"}},
        {"F1 never read", {0, 0, 0}, {}, {"Finger 1 : LSM unsave", "Finger 1 : LSP unsave"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rest(Op::IDLE, false);
        Play(Join(Search({{50, 50}, {52, 52}}), HomeSteps(true, true, Barriers(c.f1, c.f2))));
        const auto replies = Run(Op::REF);
        ASSERT_EQ(replies.size(), 1u);
        // The sampling itself succeeded, so the reply is the specific code -18 and not -1011,
        // which a failed sampling command gives.
        EXPECT_EQ(replies[0].Status, Result::FINGER_REF_ERROR);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_EQ(GSM.Referenced.load(), 0);

        // The barrier lines, in order, then the result line.
        std::vector<std::string> fingerLines;
        for (const std::string& line : Errors())
            if (line.rfind("Finger ", 0) == 0 || line.rfind("CHECK Light Barriers", 0) == 0)
                fingerLines.push_back(line);
        std::vector<std::string> wanted = c.lines;
        wanted.push_back("CHECK Light Barriers = FINGER_REF_ERROR (-18)");
        EXPECT_EQ(fingerLines, wanted);
        DropPeer();
    }
}

TEST_F(ReferenceTest, AFailedStepIsAnsweredOnceAndNothingIsSentAfterIt)
{
    // The reply is -(1000 + step). The read after the search move belongs to the same step as the
    // move, so both give -1003. Up to the move the step is the index plus one, from index 4 on it
    // equals the index.
    const struct {
        const char* name;
        std::size_t failAt; // index of the answer that fails
        std::int32_t status;
    } cases[] = {
        {"read before the search", 0, -1001},
        {"set reference position", 1, -1002},
        // The search move is the step the reference once went on after, answering twice.
        {"search move", 2, -1003},
        {"read after the search move", 3, -1003},
        {"clamps 2 mm", 4, -1004},
        {"finger F1 homing", 5, -1005},
        {"clamps open", 7, -1007},
        {"set axis position", 8, -1008},
        {"clamps back", 9, -1009},
        {"conveyor", 10, -1010},
        {"barrier sampling", 11, -1011},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rest(Op::IDLE, false);
        Script script = BothClampsMoveAtOnce();
        script[c.failAt] = ScriptedDrivePeer::Echo(CommResult::DriveStatusError);
        Play(script);
        const auto replies = Run(Op::REF);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_EQ(GSM.Referenced.load(), 0);
        // The failing command is the last one sent: with failure at index 4, five commands have
        // gone out.
        EXPECT_EQ(Commands().size(), c.failAt + 1);
        ExpectOnlyTheResetFollows();
        DropPeer();
    }
}

TEST_F(ReferenceTest, ADriveErrorAtCheckDrivesEndsBeforeAnyDriveCommand)
{
    // Both operations begin with the same check, and in both it has to stop them before anything
    // moves.
    for (std::int32_t code : {Op::REF, Op::CALIBRATE}) {
        SCOPED_TRACE(code);
        // Starts out referenced, so that the calibration is not turned away for another reason
        // before it reaches the check.
        Rest(Op::IDLE, true);
        T_DriveStatus status{};
        status[C2].MER = 0x0001; // CAN bus error
        Global_DriveStatus.Set(status);
        // Sets up the peer without a script, because the recorded commands are read from it even
        // when none are expected.
        Peer();
        const auto replies = Run(code);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, Result::DRIVE_CHECK_ERROR);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Commands().empty());
        EXPECT_TRUE(HasLine(Errors(), "DRIVE ERROR Axis : C2"));
        // The status is global and would stop the next case as well.
        Global_DriveStatus.Set({});
        DropPeer();
    }
}

// With "-REF" INIT hands over to REF by itself: no host waits, so nothing is answered,
// whether the reference succeeds or not.
TEST_F(ReferenceTest, TheReferenceAfterStartAnswersNoOne)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        Rest(Op::INIT, false);
        // Together with the "-REF" flag these values let a single pass of INIT go straight on to
        // REF.
        Global_FirstCycle = false;
        GSM.COMM_CycleCount = 21;
        GSM.CommOK = 1;
        Global_RefAtStart = true;
        Script script = BothClampsMoveAtOnce();
        if (fails)
            script[2] = ScriptedDrivePeer::Echo(CommResult::DriveStatusError);
        Play(script);
        // The task is stepped with Execute and no command is posted, since the start of REF comes
        // from INIT. The first pass changes the state, the second runs the whole reference.
        EXPECT_TRUE(task->Execute());
        ASSERT_EQ(task->Get_State(), Op::REF);
        task->Execute();
        EXPECT_TRUE(HostReplies().empty());
        EXPECT_EQ(task->Get_State(), fails ? Op::ERROR : Op::IDLE);
        EXPECT_EQ(GSM.Referenced.load(), fails ? 0 : 1);
        DropPeer();
    }
}

// --- CALIBRATE --------------------------------------------------------------------------------

TEST_F(ReferenceTest, CalibrateStoresTheHomePositionsAndReferencesOnlyBeyond100mm)
{
    // The home position is the position read minus the offset of 4: 154 gives 150 and 84 gives 80.
    // Both must be above 100 for the gripper to count as referenced. 104 gives exactly 100, which
    // is not enough, while 104.5 and 164.25 give 100.5 and 160.25, which are.
    const struct {
        float c1, c2; // clamp positions read at the open stop
        double home1, home2;
        bool referenced;
        const char* text1;
        const char* text2;
    } cases[] = {
        {154, 84, 150, 80, false, "150.000", "80.000"},
        {84, 154, 80, 150, false, "80.000", "150.000"},
        {104, 164, 100, 160, false, "100.000", "160.000"},
        {104.5f, 164.25f, 100.5, 160.25, true, "100.500", "160.250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home1);
        Rest(Op::IDLE, true);
        // Unlike REF, a calibration leaves this mark standing, even when it ends referenced.
        GSM.ErrorSinceRef = 1;
        Global_SaveParameterRequest = false;
        Global_AxisOffset[C1] = 158.5f;
        Global_AxisOffset[C2] = 161.25f;
        // Starts at -1 so that the expected 0 cannot simply be what the array held before.
        std::array<float, 2> offsetsAtSetPosition{-1, -1};
        Script script = CalibrateSteps(c.c1, c.c2);
        // Index 1 is the set position command. The old offsets of 158.5 and 161.25 have to be gone
        // by then, or the stop would be read too far away by that amount.
        script[1] = NoteOffsets(offsetsAtSetPosition); // set axis position
        Play(script);
        const auto replies = Run(Op::CALIBRATE);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        // The values are taken over in memory even when they are too small to count; only the
        // reference mark and the request to save them depend on the limit.
        EXPECT_DOUBLE_EQ(Global_GripperPar_Values.Get().C1_HomePos, c.home1);
        EXPECT_DOUBLE_EQ(Global_GripperPar_Values.Get().C2_HomePos, c.home2);
        EXPECT_EQ(GSM.Referenced.load(), c.referenced ? 1 : 0);
        EXPECT_EQ(Global_SaveParameterRequest.load(), c.referenced);
        EXPECT_EQ(GSM.ErrorSinceRef.load(), 1);
        // Closed clamps are position 0 while they open to their stop.
        EXPECT_EQ(offsetsAtSetPosition, (std::array<float, 2>{0, 0}));
        const auto lines = Errors();
        EXPECT_TRUE(HasLine(lines, std::string("INFO : CALIBRATION : C1_HomePos = ") + c.text1));
        EXPECT_TRUE(HasLine(lines, std::string("INFO : CALIBRATION : C2_HomePos = ") + c.text2));
        DropPeer();
    }
}

TEST_F(ReferenceTest, CalibrateSendsTheClampMovesToZeroAndOutToTheStop)
{
    Rest(Op::IDLE, true);
    Play(CalibrateSteps(154, 154));
    Global_Task13_Monitor = true; // the read shows its caption
    const auto replies = Run(Op::CALIBRATE);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(Contains(Errors(), TableCaption("GG_CALIBRATE[5] : Home Position")));
    // The step names are compared exactly as the task writes them, spelling included. Two steps
    // share one name, so only the number tells them apart.
    EXPECT_EQ(Matching(Traces(), "----> (GG_CALIBRATE "),
              StepLines("GG_CALIBRATE", {
                                            "CHECK DRIVES",
                                            "Do_Gripper_Sequence : CALIBRATE Clamps to ZERO",
                                            "Do_Gripper_Sequence : SET AXIS POSITION",
                                            "Do_Gripper_Sequence : Serch HOME of Clamps",
                                            "Do_Gripper_Sequence : Serch HOME of Clamps",
                                            "Do_Gripper_Sequence : MOVEREL 07  Clamps -5.0",
                                        }));
    // The read of the position has no step of its own: it is sent within step 5, after the move to
    // the stop. Closing and opening use distances of 400 so that the clamps run until something
    // stops them, and the last move takes them 5 back from the stop.
    const std::vector<ExpectedCommand> expected = {
        {CommCode::C_MOVEREL_CC_08, AxisMask::Clamps, 15.0f, T_AxisBlock{3.0f, 30, 400, 1.5f, 1.6f, -400.0f}},
        {CommCode::C_SET_AXIS_POSITION_16, AxisMask::Clamps, 0.5f, T_AxisBlock{0.0f, 30, 400, 1.5f, 1.6f, -400.0f}},
        {CommCode::C_MOVEREL_CC_08, AxisMask::Clamps, 1.0f, T_AxisBlock{3.0f, 30, 400, 1.5f, 1.8f, 5.0f}},
        {CommCode::C_MOVEREL_CC_08, AxisMask::Clamps, 20.0f, T_AxisBlock{3.0f, 30, 400, 1.6f, 1.7f, 400.0f}},
        {CommCode::C_POS_CUR_REQUEST_13, AxisMask::CB, 1.0f, {}},
        {CommCode::C_MOVEREL_07, AxisMask::Clamps, 20.0f, T_AxisBlock{3.0f, 30, 400, 1.6f, 1.7f, -5.0f}},
    };
    ExpectCommands(Commands(), expected);
}

TEST_F(ReferenceTest, AFailedCalibrationStepLeavesTheHomePositionsAndAsksNoSave)
{
    // Operation 10 and the step give the code: the first command belongs to step 2, as step 1
    // sends none, hence -10002. The move to the stop and the read after it are both step 5 and
    // share -10005.
    const struct {
        const char* name;
        std::size_t failAt;
        std::int32_t status;
    } cases[] = {
        {"clamps to zero", 0, -10002},
        {"set axis position", 1, -10003},
        {"clamps out 5 mm", 2, -10004},
        {"clamps out to the stop", 3, -10005},
        {"read of the home positions", 4, -10005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rest(Op::IDLE, true);
        Script script = CalibrateSteps(154, 154);
        script[c.failAt] = ScriptedDrivePeer::Echo(CommResult::PosCurError);
        Play(script);
        const auto replies = Run(Op::CALIBRATE);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        // Still the values from SetUp. Even a failure at the read, the last moment before new
        // values exist, must not touch them.
        EXPECT_EQ(Global_GripperPar_Values.Get().C1_HomePos, 158.5);
        EXPECT_EQ(Global_GripperPar_Values.Get().C2_HomePos, 161.25);
        EXPECT_FALSE(Global_SaveParameterRequest.load());
        EXPECT_EQ(Commands().size(), c.failAt + 1);
        ExpectOnlyTheResetFollows();
        DropPeer();
    }
}

// --- Over the simulated drives ----------------------------------------------------------------

// The open stop at 160 mm is the clamps' home position.
class ReferenceOnDrivesTest : public PackWorldOperationTest {
protected:
    // Clamp positions (mm) as the gripper program reads them.
    std::array<float, 2> ClampPositions()
    {
        // Asks the way a host would, with an IO_STATUS operation. Its reply carries the clamp
        // positions in the Width of the pack entries with the clamps' indices.
        const auto replies = Run(PackCommand(Op::IO_STATUS, 1, 0, {}));
        EXPECT_EQ(replies.size(), 1u);
        // The check above does not stop the test, so a missing reply has to be caught before it is
        // indexed.
        if (replies.empty())
            return {};
        return {replies[0].Packs_OnGripper.Packs[C1].Width, replies[0].Packs_OnGripper.Packs[C2].Width};
    }
};

// After the reference the program's clamp positions are their real opening.
TEST_F(ReferenceOnDrivesTest, RefHomesTheFingersAndTheClampsReadTheirRealOpening)
{
    Rest(Op::IDLE, false);
    const auto replies = Run(Op::REF);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_EQ(GSM.Referenced.load(), 1);
    EXPECT_EQ(Global_ClampRefCurrent.load(), 1.2f);
    EXPECT_TRUE(Global_HomingFingers.load());
    // The simulated drives count their axes from 1: 2 and 3 are the fingers, 4 and 5 the clamps.
    // The program's own indices are one lower.
    for (int finger : {2, 3})
        EXPECT_NEAR(drives->axis(finger).position, 0.0, 0.01);
    for (int clamp : {4, 5})
        EXPECT_NEAR(drives->axis(clamp).position, 155.0, 0.05);
    // The drives count from 0 at the stop, so a reading of 155 shows that offset and count fit
    // together: 160 - 5.
    const auto read = ClampPositions();
    EXPECT_NEAR(read[0], 155.0f, 0.05f);
    EXPECT_NEAR(read[1], 155.0f, 0.05f);
}

TEST_F(ReferenceOnDrivesTest, ARefWhoseClampNeverMovesSearchesUpToTheHighestCurrentAndGoesOn)
{
    drives->setFriction(4, 2.5); // no current of the search moves clamp 1
    Rest(Op::IDLE, false);
    const auto replies = Run(Op::REF);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    // The search gives up after 1.7 A and keeps the value already raised by another 0.1. It is
    // compared with a tolerance as the sum of float steps is not exactly 1.8.
    EXPECT_NEAR(Global_ClampRefCurrent.load(), 1.8f, 1e-5f);
    const auto lines = Errors();
    EXPECT_TRUE(HasLine(lines, "C1/2-Axis moved  0.00 / 2.00[mm] with a current of 1.20[A]"));
    // Clamp 2 also reads 0.00 in the last pass, because it moved in the first one and has been
    // left out since.
    EXPECT_TRUE(HasLine(lines, "C1/2-Axis moved  0.00 / 0.00[mm] with a current of 1.70[A]"));
    // Clamp 1 stayed where it started; clamp 2 went home and back 5 mm.
    EXPECT_NEAR(drives->axis(4).position, 100.0, 0.05);
    EXPECT_NEAR(drives->axis(5).position, 155.0, 0.05);
}

TEST_F(ReferenceOnDrivesTest, ARefWhoseFingerHomingIsAbortedAnswersOnceAndTheResetAnswersNoOne)
{
    drives->meetBothLimitSwitchesWhileHoming(2);
    Rest(Op::IDLE, false);
    auto replies = Run(Op::REF);
    ASSERT_EQ(replies.size(), 1u);
    // Here the drive side itself reports the failure, so the reply is the code of REF at step 5,
    // the homing of finger F1. The finger's own code appears only when the homing is aborted
    // behind a success.
    EXPECT_EQ(replies[0].Status, -1005);
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_FALSE(Global_HomingFingers.load());

    task->Execute(); // ERROR hands over to the reset
    task->Execute();
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_EQ(GSM.Referenced.load(), 0);
    EXPECT_TRUE(HostReplies().empty());
}

TEST_F(ReferenceOnDrivesTest, CalibrateMeasuresTheOpenStopFromTheClosedClamps)
{
    // Offset 10 is subtracted from the way to the stop. With nothing between them the clamps close
    // to 0 and the way is 160, giving 150. With the box they stop at 70 and 30, so the ways are 90
    // and 130 and the results 80 and 120. The 80 is below the limit of 100, so the gripper is not
    // referenced and nothing is saved.
    const struct {
        const char* name;
        bool boxHeld;
        double home1, home2;
        bool referenced;
    } cases[] = {
        {"nothing between the clamps", false, 150, 150, true},
        // Closing on a box makes its sides position 0: the stop seems only 90 and 130 away.
        {"a box held off centre", true, 80, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The box of an earlier case would otherwise still lie between the clamps.
        drives->removeBoxes();
        if (c.boxHeld) {
            platform::tml::Box box = PackBox({50, 30, 100});
            box.offset = 10; // clamp 1 meets it at 70 mm, clamp 2 at 30 mm
            drives->addBoxOnBelt(box, 0);
        }
        Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) { par.C12_HomeOffset = 10; });
        Global_SaveParameterRequest = false;
        Rest(Op::IDLE, true);
        const auto replies = Run(Op::CALIBRATE);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_NEAR(Global_GripperPar_Values.Get().C1_HomePos, c.home1, 0.05);
        EXPECT_NEAR(Global_GripperPar_Values.Get().C2_HomePos, c.home2, 0.05);
        EXPECT_EQ(GSM.Referenced.load(), c.referenced ? 1 : 0);
        EXPECT_EQ(Global_SaveParameterRequest.load(), c.referenced);
        // A calibration leaves the offset at 0: positions are then counted from where the clamps
        // closed, not from the home position.
        EXPECT_EQ(Global_AxisOffset[C1].load(), 0.0f);
        // The clamps end 5 mm inside the open stop, read from the closed position.
        const auto read = ClampPositions();
        // The stop lies at home plus the offset of 10, and the clamps stand 5 before it. That is
        // 155 for both without the box, and 85 and 125 with it.
        EXPECT_NEAR(read[0], c.home1 + 10 - 5, 0.05);
        EXPECT_NEAR(read[1], c.home2 + 10 - 5, 0.05);
        // The real opening is the same in both cases; the box changes only the point from which
        // the program counts.
        for (int clamp : {4, 5})
            EXPECT_NEAR(drives->axis(clamp).position, 155.0, 0.05);
    }
}

} // namespace

} // namespace reference_test
