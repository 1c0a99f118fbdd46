#include "tests/gripper/task/PackWorldSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace storing_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;
using Replies = ScriptedDrivePeer::Replies;
using Taken = ScriptedDrivePeer::Taken;

constexpr std::int16_t kTable = 96; // stands for the clamp-force table in a list of codes

// A put request of packs 50 mm wide and 100 mm long; the station last measured 95 mm for
// the packs on the belt.
T_Gripper_Operation PutRequest(float fingerPos, std::int32_t toPut = 1, std::int32_t onBelt = 1)
{
    T_Gripper_Operation op = PackCommand(Op::TEST_PUTS, fingerPos, 54, {});
    op.Pack_List.Nactive = toPut;
    op.Packs_OnGripper.Nactive = onBelt;
    for (std::size_t k = 0; k < 5; ++k) {
        op.Pack_List.Packs[k] = {"", 50, 30, 100, 20};
        op.Packs_OnGripper.Packs[k] = {"", 50, 30, 95, 20};
    }
    return op;
}

// What the scripted drives do during one request; the defaults make a put that succeeds.
struct PutScript {
    float untilTravel = 150;     // belt travel of a move-until (a pack found 150 mm away)
    int coveredChecks = 0;       // barrier checks before the first move-until that find ...
    int coveredSide = +1;        // ... this barrier covered: +1 LSP, -1 LSM
    int sideAfterSeparation = 0; // covered after separating: +1 LSP, -1 LSM, 0 none
    int logFrom = 5;             // put move: 50 samples, finger 1 at 2 mm x index, both barriers
    int logTo = 39;              // covered from logFrom to logTo (logFrom -1: never): 70 mm
    int clampShortFrom = 1000;   // clamp moves from this one on stop 2 mm before their target
    int clampTimeoutFrom = 1000; // clamp moves from this one run into their time-out
    float fingerShort = 0;       // fingers stop this far before their target
    bool putTimeout = false;     // the put move runs into its time-out
    std::int16_t refusedCode = 0; // commands of this code are refused by the drive communication
    // What the drive communication read when it gave a move up.
    bool valuesOk = true;
    bool statusOk = true;
    float f1Off = 0;    // finger 1 from its target
    float clampOff = 0; // both clamps from their target
    T_DriveStatus status{};
    T_DriveStatus statusAtStart{}; // the status read before the request
    enum { Answered, Silent, Refused, MailboxFull } table = Answered;
};

// What one request sent to the drives and got back.
struct PutResult {
    std::vector<T_Gripper_Operation> replies;
    std::vector<Taken> sent;
    std::vector<std::string> errors;
    std::vector<std::string> traces;

    std::int32_t Status() const { return replies.size() == 1 ? replies[0].Status : 1; }
    std::vector<std::int16_t> Codes() const
    {
        std::vector<std::int16_t> codes;
        for (const Taken& t : sent)
            codes.push_back(t.length == static_cast<std::int32_t>(T_AGC_Table::Size) ? kTable : t.cmd.Status);
        return codes;
    }
    std::vector<T_CommCmd> WithCode(std::int16_t code) const
    {
        std::vector<T_CommCmd> found;
        for (const Taken& t : sent)
            if (t.length == static_cast<std::int32_t>(T_CommCmd::Size) && t.cmd.Status == code)
                found.push_back(t.cmd);
        return found;
    }
    bool HasError(const std::string& line) const { return Contains(errors, line); }
};

class StoringTest : public DrainedOperationTest {
protected:
    void SetUp() override
    {
        DrainedOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        // The simulated gripper's build: a belt 400 mm long (the fingers as long) with its
        // barriers 340 mm apart, so that they stand 30 mm inside the finger tips.
        UseSimulatedGripperGeometry();
        Peer().ThenAlways([this](const T_CommCmd& cmd) { return Answer(cmd); });
    }

    // One request from IDLE, played by the script.
    PutResult Put(const T_Gripper_Operation& op, const PutScript& s = {})
    {
        Rest(Op::IDLE);
        script_ = s;
        pos_ = {};
        clampMoves_ = 0;
        untils_ = 0;
        checks_ = 0;
        sampleModeInPut_ = -1;
        release_ = false;
        Global_DriveStatus.Set(s.statusAtStart);
        Global_DriveStatusOK = true;
        Global_ActualValuesOK = true;
        const std::size_t before = Peer().TakenSoFar().size();
        PutResult r;
        r.replies = Run(op);
        release_ = true;
        const auto all = Peer().TakenSoFar();
        r.sent.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        r.errors = Errors();
        r.traces = Traces();
        return r;
    }

    PutScript script_;
    std::array<float, DriveAxes> pos_{};
    int clampMoves_ = 0;
    int untils_ = 0;
    int checks_ = 0;
    std::int32_t sampleModeInPut_ = -1;
    std::atomic<bool> release_{false}; // the operation has replied: a held drive side goes on

private:
    // Runs on the peer's thread while the task waits for the answer.
    Replies Answer(const T_CommCmd& cmd)
    {
        if (Peer().TakenSoFar().back().length == static_cast<std::int32_t>(T_AGC_Table::Size))
            return TableAnswer(cmd);
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        if (script_.refusedCode != 0 && cmd.Status == script_.refusedCode)
            return {ScriptedDrivePeer::Result(cmd, CommResult::CmdConvError)};
        const auto sign = [](float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); };
        switch (cmd.Status) {
        case CommCode::C_SET_AXIS_POSITION_16:
            pos_[CB] = cmd.Axis[CB].Pos;
            break;
        case CommCode::C_MOVEREL_07:
            for (std::size_t a = 0; a < DriveAxes; ++a)
                if (cmd.OperationActive & (1u << a))
                    pos_[a] += cmd.Axis[a].MoveD;
            break;
        case CommCode::C_MOVE_UNTIL_09:
            ++untils_;
            pos_[CB] += sign(cmd.Axis[CB].Vel) * script_.untilTravel;
            break;
        case CommCode::C_MOVEABS_CC_06:
            if (cmd.OperationActive == AxisMask::Clamps)
                return ClampMove(cmd);
            pos_[F1] = cmd.Axis[F1].Pos + script_.fingerShort;
            pos_[F2] = cmd.Axis[F2].Pos + script_.fingerShort;
            break;
        case CommCode::C_POS_TORQUE_MODE_10:
            pos_[C1] = cmd.Axis[C1].Pos;
            pos_[C2] = cmd.Axis[C2].Pos;
            if (script_.table == PutScript::MailboxFull)
                return JamCommandMailbox(reply);
            break;
        case CommCode::C_LOADING_MODE_11:
            return PutMove(cmd);
        case CommCode::C_POS_CUR_REQUEST_13:
            for (std::size_t a = 0; a < DriveAxes; ++a)
                reply.Axis[a].Pos = pos_[a];
            break;
        case CommCode::C_SAMPLE_DIGITAL_IO_17: {
            const int side = untils_ == 0 ? (checks_ < script_.coveredChecks ? script_.coveredSide : 0)
                                          : script_.sideAfterSeparation;
            ++checks_;
            const float n = cmd.Reserved;
            reply.Axis[CB] = {side > 0 ? n : 0, 0, n, 0, 0, side < 0 ? n : 0};
            break;
        }
        default:
            break;
        }
        return {reply};
    }

    // The values the drive communication reads when it gives a move up.
    void GiveUpValues()
    {
        T_ApplValues values;
        values.Pos = pos_;
        Global_ApplValues.Set(values);
        Global_ActualValuesOK = script_.valuesOk;
        Global_DriveStatus.Set(script_.status);
        Global_DriveStatusOK = script_.statusOk;
    }

    Replies ClampMove(const T_CommCmd& cmd)
    {
        const int index = clampMoves_++;
        const float shortBy = index >= script_.clampShortFrom ? 2.0f : 0.0f;
        pos_[C1] = cmd.Axis[C1].Pos - shortBy;
        pos_[C2] = cmd.Axis[C2].Pos - shortBy;
        if (index < script_.clampTimeoutFrom)
            return {ScriptedDrivePeer::Result(cmd, 0)};
        pos_[C1] += script_.clampOff;
        pos_[C2] += script_.clampOff;
        GiveUpValues();
        return {ScriptedDrivePeer::Result(cmd, -CommCode::C_MOVEABS_CC_06)};
    }

    Replies PutMove(const T_CommCmd& cmd)
    {
        sampleModeInPut_ = Global_SampleMode;
        pos_[CB] = cmd.Axis[CB].Pos;
        pos_[F1] = cmd.Axis[F1].Pos;
        pos_[F2] = cmd.Axis[F2].Pos;
        Global_LS_Samples.Clear();
        constexpr int kSamples = 50;
        for (int i = 0; i < kSamples; ++i) {
            T_LS_Sample s;
            s.Pos = 2.0f * static_cast<float>(i);
            const bool covered = script_.logFrom >= 0 && i >= script_.logFrom && i <= script_.logTo;
            s.LSP = s.LSM = static_cast<std::uint8_t>(covered);
            s.PosRead = s.InputsRead = 1;
            Global_LS_Samples.Set(i, s);
        }
        Global_LS_Count = kSamples;
        StampSampleSpan(kSamples);
        if (!script_.putTimeout)
            return {ScriptedDrivePeer::Result(cmd, 0)};
        pos_[F1] += script_.f1Off;
        GiveUpValues();
        return {ScriptedDrivePeer::Result(cmd, -CommCode::C_LOADING_MODE_11)};
    }

    Replies TableAnswer(const T_CommCmd& cmd)
    {
        switch (script_.table) {
        case PutScript::Silent: return {};
        case PutScript::Refused: return {ScriptedDrivePeer::Result(cmd, CommResult::TableSendError)};
        default: return {ScriptedDrivePeer::Result(cmd, 0)};
        }
    }

    // Fills the command mailbox before the answer goes out, so that the clamp-force table
    // that follows finds no room; holds the drive side until the task has replied.
    Replies JamCommandMailbox(const T_CommCmd& reply)
    {
        MailboxRef in;
        MailboxRef out;
        EXPECT_TRUE(Open_ProcessMB(in, CommCmdMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "jam"));
        EXPECT_TRUE(Open_ProcessMB(out, CommMsgMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "jam"));
        T_CommCmd read;
        read.OperationActive = AxisMask::CB;
        read.Status = CommCode::C_POS_CUR_REQUEST_13;
        const auto readBytes = read.Encode();
        for (int i = 0; i < CommMBSlots; ++i) {
            bool ok = false;
            in->PutTimed(readBytes.data(), static_cast<std::int32_t>(readBytes.size()), 0.1f, ok);
            EXPECT_TRUE(ok);
        }
        const auto bytes = reply.Encode();
        bool ok = false;
        out->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {};
    }
};

TEST_F(StoringTest, APutOfAllPacksRunsItsStepsInOrderAndRepliesTheLengthTheBarriersSaw)
{
    const T_Gripper_Operation op = PutRequest(250);
    const PutResult r = Put(op);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.Status(), 0);
    // Finger 1 went 2 x (40 - 5) mm while the barrier was covered, and the barrier stands
    // 30 mm inside the finger tips.
    EXPECT_FLOAT_EQ(r.replies[0].Packs_OnGripper.Packs[0].Length, 100.0f);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_EQ(sampleModeInPut_, 2);
    EXPECT_EQ(Global_SampleMode.load(), 0);
    EXPECT_EQ(GripperOp_Counter.GripperOp_TEST_PUTS, 1);

    // Belt zero, clamps to the opening (and check), barrier check, move-until between two
    // reads, clamps onto the pack (and check), read, torque, table, read, put move, clamps
    // open, fingers home (and check), belt zero.
    const std::vector<std::int16_t> codes{16, 6, 13, 17, 13, 9, 13, 6, 13, 13, 10, kTable, 13, 11, 6, 6, 13, 16};
    EXPECT_EQ(r.Codes(), codes);

    const auto clampMoves = r.WithCode(CommCode::C_MOVEABS_CC_06);
    ASSERT_EQ(clampMoves.size(), 4u);
    EXPECT_EQ(clampMoves[0].Axis[C1].Pos, 54.0f);
    EXPECT_EQ(clampMoves[1].Axis[C1].Pos, 53.0f);
    EXPECT_EQ(clampMoves[2].Axis[C2].Pos, 60.0f);
    EXPECT_EQ(clampMoves[2].Timeout, 1.0f);
    EXPECT_EQ(clampMoves[3].OperationActive, AxisMask::Fingers);
    EXPECT_EQ(clampMoves[3].Axis[F1].Pos, 0.0f);
    EXPECT_EQ(clampMoves[3].Axis[F1].CurRef, 1.8f);

    const T_CommCmd until = r.WithCode(CommCode::C_MOVE_UNTIL_09).at(0);
    EXPECT_EQ(until.OperationActive, AxisMask::CB);
    EXPECT_EQ(until.Axis[CB].Pos, 1000.0f);
    EXPECT_EQ(until.Axis[CB].MoveD, 30.0f);
    EXPECT_EQ(until.Axis[CB].Vel, 300.0f);
    EXPECT_EQ(until.Timeout, 10.0f);

    // The put as planned, its belt target counted from where the move-until left the belt.
    T_AGC_Table table;
    T_CommCmd fingerCmd, torqueCmd, loadingCmd;
    ASSERT_EQ(task->Prepare_PUT_Move(table, fingerCmd, torqueCmd, loadingCmd, op, false), 0);
    EXPECT_EQ(r.WithCode(CommCode::C_POS_TORQUE_MODE_10).at(0), torqueCmd);
    EXPECT_EQ(r.sent[11].table, table);
    const T_CommCmd put = r.WithCode(CommCode::C_LOADING_MODE_11).at(0);
    EXPECT_EQ(put.OperationActive, AxisMask::All);
    EXPECT_FLOAT_EQ(put.Axis[CB].Pos, loadingCmd.Axis[CB].Pos + 150.0f);
    EXPECT_EQ(put.Axis[F1].Pos, 250.0f);
    EXPECT_EQ(put.Axis[F2].Pos, -250.0f);
    for (std::size_t a : {CB, F1, F2})
        EXPECT_EQ(put.Axis[a].MoveD, 100.0f);
    for (std::size_t a : {C1, C2})
        EXPECT_EQ(put.Axis[a].MoveD, 250.0f);
}

TEST_F(StoringTest, ResultsTheHostDecidesOnEndInIdle)
{
    using Codes = std::vector<std::int16_t>;
    struct Case {
        const char* what;
        T_Gripper_Operation op;
        PutScript script;
        std::int32_t status;
        float length;    // of the reply's pack 1
        Codes lastCodes; // the last commands sent
        const char* lastError; // written after the reply; empty: none of its own
    };
    const auto request = [](auto change) {
        T_Gripper_Operation op = PutRequest(250);
        change(op);
        return op;
    };
    const auto keep = [](T_Gripper_Operation&) {};
    PutScript ran979, ran980, nothingSeen;
    ran979.untilTravel = 979.9f;
    ran980.untilTravel = 980.0f;
    nothingSeen.logFrom = -1;
    // After the put: clamps open, fingers home (and check), belt zero.
    const Codes withdrawn{11, 6, 6, 13, 16};
    const Case cases[] = {
        {"belt ran 979.9 mm", request(keep), ran979, 0, 100, withdrawn, ""},
        {"belt ran 980 mm", request(keep), ran980, -14, 95, {9, 13}, "PUT-CHECK = PUT_NOPACK_MU (-14)"},
        {"barriers saw nothing leave", request(keep), nothingSeen, -13, 0, withdrawn,
         "PUT-CHECK = PUT_NOPACK_LS (-13)"},
        {"opening 5 mm wider than the pack", request([](auto& op) { op.FingerWidth = 55; }), {}, 0, 100, withdrawn,
         ""},
        {"opening too narrow", request([](auto& op) { op.FingerWidth = 53.5f; }), {}, -7004, 95, {16}, ""},
        {"no pack to put", request([](auto& op) { op.Pack_List.Nactive = 0; }), {}, -7004, 95, {16}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PutResult r = Put(c.op, c.script);
        ASSERT_EQ(r.replies.size(), 1u);
        EXPECT_EQ(r.Status(), c.status);
        EXPECT_EQ(r.replies[0].Packs_OnGripper.Packs[0].Length, c.length);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_FALSE(Global_DoDriveReset.load());
        const Codes codes = r.Codes();
        ASSERT_GE(codes.size(), c.lastCodes.size());
        EXPECT_EQ(Codes(codes.end() - static_cast<std::ptrdiff_t>(c.lastCodes.size()), codes.end()), c.lastCodes);
        if (*c.lastError) {
            EXPECT_EQ(r.errors.back(), c.lastError);
        }
    }
}

TEST_F(StoringTest, FaultsEndInErrorWithOneReplyAndNothingSentAfterThem)
{
    struct Case {
        const char* what;
        T_Gripper_Operation op;
        PutScript script;
        std::int32_t status;
        std::size_t commands; // sent in all
    };
    PutScript driveError, zeroRefused, untilRefused, clampsShortAtOpening, clampsShortOnPack, fingersShort, silent,
        refused;
    zeroRefused.refusedCode = CommCode::C_SET_AXIS_POSITION_16;
    untilRefused.refusedCode = CommCode::C_MOVE_UNTIL_09;
    driveError.statusAtStart[F1].MER = 0x0001;
    clampsShortAtOpening.clampShortFrom = 0;
    clampsShortOnPack.clampShortFrom = 1;
    fingersShort.fingerShort = 1.5f;
    silent.table = PutScript::Silent;
    refused.table = PutScript::Refused;
    T_Gripper_Operation unplannable = PutRequest(250);
    unplannable.Pack_List.Packs[0].Length = std::numeric_limits<float>::quiet_NaN();
    // Each clamp try that misses: move, read, drive status read.
    const Case cases[] = {
        {"drive error before", PutRequest(250), driveError, -32090, 0},
        {"no move plan", unplannable, {}, -32051, 1},
        // Steps: drives, belt zero (call, set), data, plan, clamps, barrier check, move-until.
        {"belt zero refused", PutRequest(250), zeroRefused, -7003, 1},
        {"move-until refused", PutRequest(250), untilRefused, -7008, 6},
        {"clamps miss the opening", PutRequest(250), clampsShortAtOpening, -32065, 1 + 3 * 3},
        {"clamps miss the pack", PutRequest(250), clampsShortOnPack, -32065, 7 + 3 * 3},
        {"fingers miss zero", PutRequest(250), fingersShort, -32072, 15 + 3 * 3},
        {"table not answered", PutRequest(250), silent, -32004, 12},
        {"table refused", PutRequest(250), refused, CommResult::TableSendError, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PutResult r = Put(c.op, c.script);
        ASSERT_EQ(r.replies.size(), 1u);
        EXPECT_EQ(r.Status(), c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Global_DoDriveReset.load());
        EXPECT_EQ(r.sent.size(), c.commands);
    }
}

TEST_F(StoringTest, AClampTableTheCommandMailboxCannotTakeEndsInError)
{
    PutScript s;
    s.table = PutScript::MailboxFull;
    const PutResult r = Put(PutRequest(250), s);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.Status(), -32003);
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_TRUE(r.HasError("T_Grevon_GripperTask.Send_AGC_Table : MB_CommCmd.PutTimed"));
    EXPECT_TRUE(r.WithCode(CommCode::C_LOADING_MODE_11).empty());
}

TEST_F(StoringTest, ATimedOutMoveGoesOnOnlyWithClearDrivesAndTheAxesWhereTheyWereSent)
{
    const std::string put = "GripperTask : CASE_000014 : ";
    const std::string clamps = "GripperTask : CASE_000019 : ";
    struct Case {
        const char* what;
        PutScript script;
        std::int32_t status;
        std::string line; // error line, or the trace line when the operation went on
    };
    PutScript base;
    base.putTimeout = true;
    base.status[C1].MER = 0x0100; // the clamps press on the pack: over current
    base.status[C2].MER = 0x0100;
    const auto with = [](PutScript s, auto change) {
        change(s);
        return s;
    };
    PutScript clampBase;
    clampBase.clampTimeoutFrom = 2; // the three tries to open the clamps after the put
    const Case cases[] = {
        {"finger 1 within 2 mm", with(base, [](auto& s) { s.f1Off = 1.9f; }), 0,
         put + "Restarted Execution after Error"},
        {"finger 1 2 mm off", with(base, [](auto& s) { s.f1Off = -2.0f; }), -32061,
         put + "ERROR in finger position after LOADING-MODE Timeout"},
        {"no actual values", with(base, [](auto& s) { s.valuesOk = false; }), -32061,
         put + "No position and current after LOADING-MODE Timeout"},
        {"no drive status", with(base, [](auto& s) { s.statusOk = false; }), -32061,
         put + "No drive status after LOADING-MODE Timeout"},
        {"clamp error besides over current", with(base, [](auto& s) { s.status[C2].MER = 0x0108; }), -32061,
         put + "ERROR in drive status after LOADING-MODE Timeout"},
        {"finger over current", with(base, [](auto& s) { s.status[F1].MER = 0x0100; }), -32061,
         put + "ERROR in drive status after LOADING-MODE Timeout"},
        {"clamps within 3 mm", with(clampBase, [](auto& s) { s.clampOff = 2.9f; }), 0,
         clamps + "Restarted Execution after Error"},
        {"clamps 3 mm off", with(clampBase, [](auto& s) { s.clampOff = 3.0f; }), -32061,
         clamps + "ERROR in clamp position after MOVEABS Clamps to Pack.Width+10 - Timeout"},
        {"no status after the clamps", with(clampBase, [](auto& s) { s.statusOk = false; }), -32061,
         clamps + "No drive status after MOVEABS Clamps to Pack.Width+10 - Timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PutResult r = Put(PutRequest(250), c.script);
        ASSERT_EQ(r.replies.size(), 1u);
        EXPECT_EQ(r.Status(), c.status);
        const bool puts = c.script.putTimeout;
        EXPECT_TRUE(r.HasError(puts ? put + "LOADING-MODE Timeout"
                                    : clamps + "MOVEABS Clamps to Pack.Width+10 - Timeout"));
        if (c.status == 0) {
            EXPECT_TRUE(Contains(r.traces, c.line));
            EXPECT_EQ(task->Get_State(), Op::IDLE);
            EXPECT_FLOAT_EQ(r.replies[0].Packs_OnGripper.Packs[0].Length, 100.0f);
            EXPECT_EQ(r.sent.back().cmd.Status, CommCode::C_SET_AXIS_POSITION_16);
        } else {
            EXPECT_TRUE(r.HasError(c.line));
            EXPECT_EQ(task->Get_State(), Op::ERROR);
            // Given up at once: the put gives up before the clamps open, the clamps after
            // their third try.
            EXPECT_EQ(r.sent.back().cmd.Status, puts ? CommCode::C_LOADING_MODE_11 : CommCode::C_MOVEABS_CC_06);
        }
    }
}

TEST_F(StoringTest, ACoveredPutSideBarrierIsFreedByShortBeltMovesBackFivePassesAtMost)
{
    struct Case {
        float fingerPos;
        int side; // the barrier covered
        int coveredChecks;
        std::size_t checks;
        std::size_t moves;
    };
    const Case cases[] = {
        {250, +1, 0, 1, 0}, {250, +1, 2, 3, 2}, {250, +1, 9, 5, 5},
        {250, -1, 9, 1, 0}, // the side behind the put does not matter
        {-250, -1, 9, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fingerPos << " side " << c.side << " covered " << c.coveredChecks);
        PutScript s;
        s.coveredSide = c.side;
        s.coveredChecks = c.coveredChecks;
        const PutResult r = Put(PutRequest(c.fingerPos), s);
        EXPECT_EQ(r.Status(), 0);
        const auto codes = r.Codes();
        const auto until = std::find(codes.begin(), codes.end(), CommCode::C_MOVE_UNTIL_09);
        EXPECT_EQ(static_cast<std::size_t>(std::count(codes.begin(), until, CommCode::C_SAMPLE_DIGITAL_IO_17)),
                  c.checks);
        const auto moves = r.WithCode(CommCode::C_MOVEREL_07);
        ASSERT_EQ(moves.size(), c.moves);
        const float s1 = c.fingerPos > 0 ? 1.0f : -1.0f;
        for (const T_CommCmd& m : moves) {
            EXPECT_EQ(m.OperationActive, AxisMask::CB);
            EXPECT_EQ(m.Axis[CB].Pos, 0.0f);
            EXPECT_EQ(m.Axis[CB].MoveD, -10.0f * s1);
            EXPECT_EQ(m.Axis[CB].Vel, 300.0f * s1);
            EXPECT_EQ(m.Timeout, 3.0f);
        }
    }
}

// Commands of the separation, in order: clamps under torque, belt forwards, (clamps apart),
// belt back until the opposite barrier.
TEST_F(StoringTest, PacksThatStayAreSeparatedWithTheWiderOpeningForPacksOfAboutTheSameWidth)
{
    struct Case {
        const char* what;
        float fingerPos;
        std::int32_t toPut;
        std::vector<float> beltWidths;
        float putWidth; // of Pack_List pack 1
        bool separates;
        bool sameWidth;
    };
    const Case cases[] = {
        {"5 mm wider than its neighbour", 250, 1, {45, 50}, 50, true, true},
        {"6 mm wider", 250, 1, {50, 56}, 56, true, false},
        {"narrower", 250, 1, {50, 40}, 40, true, true},
        {"other side: pack 1 against pack 2", -250, 1, {50, 40, 56}, 50, true, false},
        {"other side, narrower", -250, 1, {40, 50}, 40, true, true},
        {"all packs put", 250, 2, {50, 50}, 50, false, false},
        {"more to put than on the belt", 250, 2, {50}, 50, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_Gripper_Operation op = PutRequest(c.fingerPos, c.toPut, static_cast<std::int32_t>(c.beltWidths.size()));
        op.Pack_List.Packs[0].Width = c.putWidth;
        op.FingerWidth = c.putWidth + 4;
        for (std::size_t k = 0; k < c.beltWidths.size(); ++k)
            op.Packs_OnGripper.Packs[k].Width = c.beltWidths[k];
        const PutResult r = Put(op);
        EXPECT_EQ(r.Status(), 0);

        const float s = c.fingerPos > 0 ? 1.0f : -1.0f;
        const float maxW = c.putWidth; // also the widest listed pack here
        const auto torque = r.WithCode(CommCode::C_POS_TORQUE_MODE_10);
        const auto forwards = r.WithCode(CommCode::C_MOVEREL_07);
        const auto untils = r.WithCode(CommCode::C_MOVE_UNTIL_09);
        ASSERT_EQ(torque.size(), !c.separates ? 1u : (c.sameWidth ? 2u : 3u));
        ASSERT_EQ(forwards.size(), c.separates ? 1u : 0u);
        ASSERT_EQ(untils.size(), c.separates ? 2u : 1u);
        // The put's torque command opens wider for packs of about the same width.
        EXPECT_EQ(torque.back().Axis[C1].Pos, c.sameWidth ? c.putWidth + 40 : c.putWidth - 10);
        if (!c.separates)
            continue;
        const std::int16_t mode = s > 0 ? 256 : 1;
        EXPECT_EQ(torque[0].B12_ControlMode, mode);
        EXPECT_EQ(torque[0].Axis[C1].Pos, s > 0 ? maxW + 40 : maxW);
        EXPECT_EQ(torque[0].Axis[C2].Pos, s > 0 ? maxW : maxW + 40);
        EXPECT_EQ(torque[0].Axis[C1].CurRef, G_Current_L3.load());
        EXPECT_EQ(torque[0].Timeout, 0.2f);
        EXPECT_EQ(forwards[0].Axis[CB].MoveD, 80.0f * s);
        EXPECT_EQ(forwards[0].Timeout, 0.7f);
        if (!c.sameWidth) {
            EXPECT_EQ(torque[1].B12_ControlMode, mode);
            EXPECT_EQ(torque[1].Axis[C1].Pos, s > 0 ? maxW - 3 : maxW);
            EXPECT_EQ(torque[1].Axis[C2].Pos, s > 0 ? maxW : maxW - 3);
        }
        EXPECT_EQ(untils[1].Axis[CB].Pos, 100.0f);
        EXPECT_EQ(untils[1].Axis[CB].MoveD, -30.0f * s);
        EXPECT_EQ(untils[1].Axis[CB].Vel, -300.0f * s);
        EXPECT_EQ(untils[1].Timeout, 2.0f);
    }
}

TEST_F(StoringTest, PacksStillInTheOppositeBarrierAfterSeparatingAreASeparationFault)
{
    struct Case {
        float fingerPos;
        int coveredAfter;
        std::int32_t status;
    };
    const Case cases[] = {{250, -1, -10}, {250, +1, 0}, {-250, +1, -10}, {-250, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fingerPos << " covered " << c.coveredAfter);
        PutScript s;
        s.sideAfterSeparation = c.coveredAfter;
        const T_Gripper_Operation op = PutRequest(c.fingerPos, 1, 2);
        const PutResult r = Put(op, s);
        ASSERT_EQ(r.replies.size(), 1u);
        EXPECT_EQ(r.Status(), c.status);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        if (c.status == 0)
            continue;
        // The station's length comes back; the clamps are back in position mode.
        EXPECT_EQ(r.replies[0].Packs_OnGripper.Packs[0].Length, op.Packs_OnGripper.Packs[0].Length);
        const T_CommCmd last = r.sent.back().cmd;
        EXPECT_EQ(last.Status, CommCode::C_POS_TORQUE_MODE_10);
        EXPECT_EQ(last.B12_ControlMode, 0);
        EXPECT_EQ(last.Axis[C1].Pos, 53.0f);
        EXPECT_EQ(last.Axis[C2].Pos, 53.0f);
        EXPECT_EQ(last.Timeout, 0.5f);
        EXPECT_TRUE(r.WithCode(CommCode::C_LOADING_MODE_11).empty());
    }
}

TEST_F(StoringTest, AFingerPositionOfZeroMovesTheBeltNowhereAndWatchesLsmBeforeAndLspAfter)
{
    struct Case {
        int coveredAfter;
        std::int32_t status;
    };
    // LSP covered after separating: the packs that stay; otherwise the put goes on and, with
    // no side to watch, sees nothing leave.
    const Case cases[] = {{+1, -10}, {-1, -13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coveredAfter);
        PutScript s;
        s.coveredSide = -1;
        s.coveredChecks = 1;
        s.sideAfterSeparation = c.coveredAfter;
        const PutResult r = Put(PutRequest(0, 1, 2), s);
        EXPECT_EQ(r.Status(), c.status);
        const auto backs = r.WithCode(CommCode::C_MOVEREL_07);
        const auto untils = r.WithCode(CommCode::C_MOVE_UNTIL_09);
        ASSERT_EQ(backs.size(), 2u); // one freeing the barrier, one towards the put
        ASSERT_EQ(untils.size(), 2u);
        for (const auto* moves : {&backs, &untils})
            for (const T_CommCmd& m : *moves) {
                EXPECT_EQ(m.Axis[CB].MoveD, 0.0f);
                EXPECT_EQ(m.Axis[CB].Vel, 0.0f);
            }
        EXPECT_EQ(r.WithCode(CommCode::C_POS_TORQUE_MODE_10).at(0).B12_ControlMode, 1);
    }
}

// The real drive communication over the simulated drives: a box on the belt really leaves
// it for the shelf.
class StoringOnDrivesTest : public PresetPackWorldOperationTest {
protected:
};

TEST_F(StoringOnDrivesTest, ABoxOnTheBeltIsPutOntoTheShelfAndItsLengthMeasured)
{
    const int index = AddPackOnBelt(*drives, {50, 30, 100}, 0);

    const auto replies = Run(PutRequest(250));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    EXPECT_NEAR(replies[0].Packs_OnGripper.Packs[0].Length, 100.0f, 15.0f);
    EXPECT_EQ(task->Get_State(), Op::IDLE);

    // The box lies beyond the belt's put end, no barrier sees it, the fingers are home.
    const double beltEnd = drives->geometry().beltHalfLength;
    EXPECT_GE(drives->boxes().at(static_cast<std::size_t>(index)).start, beltEnd - 1e-6);
    EXPECT_NEAR(drives->axis(2).position, 0.0, 1.0);
    EXPECT_NEAR(drives->axis(3).position, 0.0, 1.0);
    EXPECT_FALSE(drives->axis(1).lsp);
    EXPECT_EQ(Global_SampleMode.load(), 0);
}

// The station's usual pair: a box fetched from in front of the belt, then put onto a shelf
// on the far side.
TEST_F(StoringOnDrivesTest, ABoxLoadedFromInFrontIsStoredOnTheOtherSide)
{
    const int index = AddPackInFront(*drives, {50, 30, 100, 80}, -1, 10);
    auto replies = Run(PackCommand(Op::TEST_GET, -300, 54, {{50, 30, 100, 80}}));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0].Status, 0);

    replies = Run(PutRequest(250));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    EXPECT_NEAR(replies[0].Packs_OnGripper.Packs[0].Length, 100.0f, 15.0f);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_GE(drives->boxes().at(static_cast<std::size_t>(index)).start, drives->geometry().beltHalfLength - 1e-6);
}

TEST_F(StoringOnDrivesTest, AnEmptyBeltRunsItsWholeWayAndRepliesNoPack)
{
    const auto replies = Run(PutRequest(250));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -14);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
}

} // namespace

} // namespace storing_test
