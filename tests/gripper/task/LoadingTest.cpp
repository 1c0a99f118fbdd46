#include "tests/gripper/task/PackWorldSupport.h"

#include "gripper/drives/ReportTexts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace loading_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;
using Replies = ScriptedDrivePeer::Replies;

// A sample log the drive side fills during a sampled command: n samples 1 mm apart, both
// barriers covered from sample `first` to sample `last` (none when first < 0): a pack of
// last - first + 1 mm, each edge half a step beyond its covered samples.
struct BarrierLog {
    std::int32_t n = 40;
    std::int32_t first = -1;
    std::int32_t last = -1;

    void Publish() const
    {
        Global_LS_Samples.Clear();
        for (std::int32_t i = 0; i < n; ++i) {
            T_LS_Sample s;
            s.Pos = static_cast<float>(i);
            s.PosRead = 1;
            s.InputsRead = 1;
            const bool covered = first >= 0 && i >= first && i <= last;
            s.LSP = covered ? 1 : 0;
            s.LSM = s.LSP;
            Global_LS_Samples.Set(i, s);
        }
        Global_LS_Count = n;
        StampSampleSpan(n);
    }
};

// The drive side of a scripted TEST_GET: every axis goes where it is sent, unless the case
// says otherwise; reads report where the axes are. Clamps closing below `pack` stop on it,
// pressing at their current reference.
struct ScriptedGripper {
    std::array<float, DriveAxes> pos{0, 0, 0, 100, 100};
    std::array<float, DriveAxes> cur{};
    float pack = 48;          // width of a pack between the clamps, 0 none
    float clampError = 0;     // clamps stop this far beyond every target
    float clampCurrent = 0.1f; // current of a clamp that meets nothing
    float beltZero = 0;       // where the belt reads after its position is set to 0
    std::optional<float> beltTravel; // the loading move's belt travel, else to its target
    // Where F1 and F2 end on the k-th finger positioning move (beyond the list: the targets).
    std::vector<std::array<float, 2>> fingerEnds;
    std::int16_t fingerResult = 0; // result of the finger positioning moves
    T_DriveStatus status{};        // what a status read finds
    BarrierLog fingerLog;          // the NOPACK finger move's barriers
    BarrierLog beltLog{130, 10, 109}; // the loading move's barriers: 100 mm
    bool beltLogPublished = true; // false: the loading is answered before any sample of it
    std::int32_t lsmCount = 0, lspCount = 0;
    bool lsmStop = false, lspStop = false;
    std::optional<std::int16_t> tableResult = 0; // none: the table is never answered
    std::int32_t failAt = -1; // the message (counted from 0) answered with a failure
    std::function<void(const T_CommCmd&)> beforeTorque; // runs when the torque-mode command comes

    // Seen while the sampled commands ran.
    std::int32_t modeAtFingersHome = -1, modeAtLoading = -1;
    std::int32_t lsmLimitAtLoading = -1, lspLimitAtLoading = -1;

    std::int32_t answered = 0;
    std::int32_t fingerMoves = 0;

    void MoveClamp(std::size_t a, const T_AxisBlock& block)
    {
        pos[a] = block.Pos + clampError;
        cur[a] = clampCurrent;
        if (pack > 0 && pos[a] < pack) {
            pos[a] = pack;
            cur[a] = block.CurRef;
        }
    }

    Replies Answer(const T_CommCmd& cmd, std::int32_t length)
    {
        const std::int32_t index = answered++;
        if (length == static_cast<std::int32_t>(T_AGC_Table::Size)) {
            if (!tableResult)
                return {};
            return {ScriptedDrivePeer::Result(cmd, *tableResult)};
        }
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        const bool clamps = cmd.OperationActive == AxisMask::Clamps;
        switch (cmd.Status) {
        case CommCode::C_SET_AXIS_POSITION_16:
            pos[CB] = cmd.Axis[CB].Pos + beltZero;
            break;
        case CommCode::C_POS_CUR_REQUEST_13:
            for (std::size_t a = 0; a < DriveAxes; ++a) {
                reply.Axis[a].Pos = pos[a];
                reply.Axis[a].CurRef = cur[a];
            }
            break;
        case CommCode::C_GET_DRIVE_STATUS_14:
            Global_DriveStatus.Set(status);
            break;
        case CommCode::C_MOVEABS_05:
        case CommCode::C_MOVEABS_CC_06:
            if (clamps) {
                MoveClamp(C1, cmd.Axis[C1]);
                MoveClamp(C2, cmd.Axis[C2]);
            } else if (cmd.Status == CommCode::C_MOVEABS_CC_06) {
                const std::size_t k = static_cast<std::size_t>(fingerMoves++);
                const std::array<float, 2> end =
                    k < fingerEnds.size() ? fingerEnds[k] : std::array{cmd.Axis[F1].Pos, cmd.Axis[F2].Pos};
                pos[F1] = end[0];
                pos[F2] = end[1];
                reply.Status = fingerResult;
            } else {
                modeAtFingersHome = Global_SampleMode;
                fingerLog.Publish();
                pos[F1] = cmd.Axis[F1].Pos;
                pos[F2] = cmd.Axis[F2].Pos;
            }
            break;
        case CommCode::C_POS_TORQUE_MODE_10:
            if (beforeTorque) {
                beforeTorque(cmd);
                beforeTorque = nullptr;
            }
            break;
        case CommCode::C_LOADING_MODE_11:
            modeAtLoading = Global_SampleMode;
            lsmLimitAtLoading = Global_LSM_StopLimit;
            lspLimitAtLoading = Global_LSP_StopLimit;
            if (beltLogPublished)
                beltLog.Publish();
            Global_LSM_State_Count = lsmCount;
            Global_LSP_State_Count = lspCount;
            Global_LSM_Stop = lsmStop;
            Global_LSP_Stop = lspStop;
            pos[CB] = beltTravel ? pos[CB] + *beltTravel : cmd.Axis[CB].Pos;
            pos[F1] = cmd.Axis[F1].Pos;
            pos[F2] = cmd.Axis[F2].Pos;
            break;
        default:
            break;
        }
        if (index == failAt)
            reply.Status = -32081;
        return {reply};
    }
};

// Mask and code of a message taken ("T" for a clamp-force table).
std::string Kind(const ScriptedDrivePeer::Taken& t)
{
    if (t.length == static_cast<std::int32_t>(T_AGC_Table::Size))
        return "T";
    return std::to_string(t.cmd.OperationActive) + "/" + std::to_string(t.cmd.Status);
}

class LoadingTest : public DrainedOperationTest {
protected:
    T_Gripper_Operation Request(float fingerPos = 200, PackSize pack = {50, 30, 100, 80}, float fingerWidth = 54)
    {
        return PackCommand(Op::TEST_GET, fingerPos, fingerWidth, {pack});
    }
    // Runs one request from a referenced IDLE, every drive message answered by the scripted
    // gripper on a fresh drive side; exactly one reply must come.
    T_Gripper_Operation RunOnce(const T_Gripper_Operation& op)
    {
        DropPeer();
        Rest(Op::IDLE);
        ScriptedDrivePeer* const drive = &Peer();
        drive->ThenAlways([this, drive](const T_CommCmd& cmd) {
            return gripper_.Answer(cmd, drive->TakenSoFar().back().length);
        });
        const auto replies = Run(op);
        EXPECT_EQ(replies.size(), 1u);
        EXPECT_NE(task->Get_State(), Op::TEST_GET) << "the operation never runs again by itself";
        EXPECT_EQ(Global_SampleMode.load(), 0);
        EXPECT_EQ(Global_LSM_StopLimit.load(), 0);
        EXPECT_EQ(Global_LSP_StopLimit.load(), 0);
        return replies.empty() ? T_Gripper_Operation{} : replies[0];
    }
    std::vector<std::string> Kinds()
    {
        std::vector<std::string> kinds;
        for (const auto& t : Peer().TakenSoFar())
            kinds.push_back(Kind(t));
        return kinds;
    }
    // The commands of one mask and code, in the order sent.
    std::vector<T_CommCmd> Taken(std::uint16_t mask, std::int16_t code)
    {
        std::vector<T_CommCmd> found;
        for (const T_CommCmd& cmd : Peer().Commands(code))
            if (cmd.OperationActive == mask)
                found.push_back(cmd);
        return found;
    }
    // Clamp targets (C1, C2) of the clamp moves, in the order sent.
    std::vector<std::array<float, 2>> ClampTargets()
    {
        std::vector<std::array<float, 2>> targets;
        for (const T_CommCmd& c : Taken(AxisMask::Clamps, CommCode::C_MOVEABS_CC_06))
            targets.push_back({c.Axis[C1].Pos, c.Axis[C2].Pos});
        return targets;
    }

    ScriptedGripper gripper_;
    std::atomic<bool> hostHasReply_{false};
};

TEST_F(LoadingTest, ALoadRepliesLengthWidthAndNoHeightAndRestsInIdle)
{
    gripper_.beltZero = 3.5f;
    Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) { par.IDENTIFY_Offset_Width = 2.0; });
    T_Gripper_Operation op = Request();
    op.Packs_OnGripper.Packs[0] = {"on", 7, 8, 9, 10};
    const T_Gripper_Operation reply = RunOnce(op);

    EXPECT_EQ(reply.Status, 0);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_FALSE(Global_DoDriveReset.load());
    EXPECT_FLOAT_EQ(reply.Packs_OnGripper.Packs[0].Length, 100);
    EXPECT_FLOAT_EQ(reply.Packs_OnGripper.Packs[0].Width, 50) << "C2 stopped on the pack at 48, + 2";
    EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Height, 0);
    EXPECT_EQ(reply.Pack_List, op.Pack_List);
    EXPECT_EQ(reply.FingerWidth, op.FingerWidth);

    const std::vector<std::string> order{"1/16", "24/6", "1/13",                  // zero, clamps to FingerWidth
                                         "1/13", "6/6",  "1/13",                  // fingers behind the packs
                                         "24/6", "1/13",                          // torque test
                                         "24/10", "T",   "1/13", "31/11", "1/13", // loading
                                         "24/6", "1/13", "24/10"};                // width, back to position mode
    EXPECT_EQ(Kinds(), order);
    EXPECT_EQ(gripper_.modeAtLoading, 3) << "belt and finger positions";
    EXPECT_EQ(gripper_.lsmLimitAtLoading, 3) << "loading towards -: the far barrier is LSM";
    EXPECT_EQ(gripper_.lspLimitAtLoading, 0);

    // The finger move: the plan's targets, the belt where it stood, the finger currents.
    const T_CommCmd fingers = Taken(AxisMask::Fingers, CommCode::C_MOVEABS_CC_06).at(0);
    EXPECT_EQ(fingers.Axis[F1].Pos, 200);
    EXPECT_EQ(fingers.Axis[F2].Pos, -200);
    EXPECT_EQ(fingers.Axis[CB].Pos, 3.5f);
    EXPECT_EQ(fingers.Timeout, 5.0f);
    for (std::size_t f : {F1, F2})
        EXPECT_EQ((std::array{fingers.Axis[f].CurRef, fingers.Axis[f].CurLim, fingers.Axis[f].MoveD}),
                  (std::array{1.8f, 2.0f, 10.0f}));

    // Clamps: to FingerWidth, C2 20 mm inside the offset position, then the measuring position.
    EXPECT_EQ(ClampTargets(), (std::vector<std::array<float, 2>>{{54, 54}, {60, 40}, {50, 35}}));

    // The loading command: the plan's belt distance from where the belt stood.
    T_AGC_Table table;
    T_CommCmd f, t, loading;
    ASSERT_EQ(task->Prepare_GET_Move(table, f, t, loading, op), 0);
    const T_CommCmd sent = Taken(AxisMask::All, CommCode::C_LOADING_MODE_11).at(0);
    EXPECT_FLOAT_EQ(sent.Axis[CB].Pos, loading.Axis[CB].Pos + 3.5f);
    for (std::size_t a : {CB, F1, F2})
        EXPECT_EQ(sent.Axis[a].MoveD, 100);
    for (std::size_t a : {C1, C2})
        EXPECT_EQ(sent.Axis[a].MoveD, 250);
    EXPECT_EQ(Peer().TakenSoFar().at(9).table, table);

    const T_CommCmd back = Taken(AxisMask::Clamps, CommCode::C_POS_TORQUE_MODE_10).back();
    EXPECT_EQ(back.Timeout, 0.5f);
    EXPECT_EQ(back.B12_ControlMode, 0);
    EXPECT_EQ((std::array{back.Axis[C1].Pos, back.Axis[C2].Pos}), (std::array{60.0f, 60.0f}));
    EXPECT_EQ(back.Axis[C1].CurRef, G_Current_L1.load());
}

TEST_F(LoadingTest, RefusedOrUnplannableRequestsMoveNothing)
{
    const struct {
        const char* name;
        T_Gripper_Operation op;
        std::int32_t status;
        std::int32_t state;
    } cases[] = {
        {"opening narrower than the widest pack + 4", Request(200, {50, 30, 100, 80}, 53.5f), -6004, Op::IDLE},
        {"no pack listed", PackCommand(Op::TEST_GET, 200, 0, {}), -6004, Op::IDLE},
        {"pack shorter than the clamps open on the way", Request(200, {50, 30, 5, 80}), -6005, Op::ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const T_Gripper_Operation reply = RunOnce(c.op);
        EXPECT_EQ(reply.Status, c.status);
        EXPECT_EQ(task->Get_State(), c.state);
        EXPECT_EQ(Kinds(), std::vector<std::string>{"1/16"});
    }
}

TEST_F(LoadingTest, ADriveErrorBeforeTheStartMovesNothing)
{
    T_DriveStatus status{};
    status[2].MER = 0x0002; // short circuit on F2
    Global_DriveStatus.Set(status);
    const T_Gripper_Operation reply = RunOnce(Request());
    EXPECT_EQ(reply.Status, GripperResult::DRIVE_CHECK_ERROR);
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_TRUE(Peer().TakenSoFar().empty());
}

TEST_F(LoadingTest, AFailedDriveStepEndsInErrorWithItsStepCode)
{
    const struct {
        std::int32_t failAt; // message index in the order of a load
        std::int32_t status;
    } cases[] = {
        {0, -6003},  // setting the belt's zero
        {3, -6007},  // the read before the fingers move
        {8, -6009},  // torque mode
        {10, -6011}, // the read of the belt's start
        {11, -6011}, // the loading move itself
        {12, -6011}, // the read of the belt's travel
        {14, -6012}, // the width read
        {15, -6013}, // back to position mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        gripper_ = {};
        gripper_.failAt = c.failAt;
        const T_Gripper_Operation reply = RunOnce(Request());
        EXPECT_EQ(reply.Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_EQ(static_cast<std::int32_t>(Peer().TakenSoFar().size()), c.failAt + 1) << "nothing sent after it";
    }
}

TEST_F(LoadingTest, AFailedStatusReadAfterAFingerMissEndsTheStepBeforeItsLine)
{
    // Belt zero, clamps and their check, the read before the fingers, the finger move, the
    // read after it, then the status read, which fails.
    gripper_.fingerEnds = {{5, -200}};
    gripper_.failAt = 6;
    const T_Gripper_Operation reply = RunOnce(Request());
    EXPECT_EQ(reply.Status, -6007);
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_EQ(Kinds().back(), "1/14") << "nothing sent after it";

    const auto errors = Errors();
    const auto ended =
        std::find(errors.begin(), errors.end(), "<---- (GG_TEST_GET 6) Do_Gripper_Sequence : MOVEABS Fingers to FingerPos");
    ASSERT_NE(ended, errors.end());
    EXPECT_NE(std::find(ended, errors.end(), "GripperTask.GET_Task14_DriveStatus : GripperTask"), errors.end());
}

TEST_F(LoadingTest, ClampsThatMissTheirOpeningThreeTimesEndWithTheirCode)
{
    gripper_.clampError = 1.5f;
    const T_Gripper_Operation reply = RunOnce(Request());
    EXPECT_EQ(reply.Status, -32064);
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_EQ(ClampTargets().size(), 3u);
    EXPECT_TRUE(Taken(AxisMask::Fingers, CommCode::C_MOVEABS_CC_06).empty());
}

TEST_F(LoadingTest, FingersOutOfPlaceAreTriedThreeTimesUnlessTheirDriveIsInError)
{
    T_DriveStatus f1Error{};
    f1Error[1].MER = 0x0008; // control error
    T_DriveStatus f1AtItsSwitch{};
    f1AtItsSwitch[1].MER = 0x0040; // LSP active: no drive error
    const struct {
        const char* name;
        std::vector<std::array<float, 2>> ends;
        T_DriveStatus status;
        std::int16_t moveResult;
        std::int32_t result;
        std::size_t moves;
    } cases[] = {
        {"F1 stuck at 5", {{5, -200}, {5, -200}, {5, -200}}, {}, 0, -32092, 3},
        {"F2 stuck at -8", {{200, -8}, {200, -8}, {200, -8}}, f1AtItsSwitch, 0, -32092, 3},
        {"both stuck far out", {{150, -150}, {150, -150}, {150, -150}}, {}, 0, -32063, 3},
        {"F1 short by 1 mm exactly", {{199, -200}, {199, -200}, {199, -200}}, {}, 0, -32063, 3},
        {"in place at the third try", {{5, -200}, {5, -200}}, {}, 0, 0, 3},
        {"a failed move that got there", {}, {}, -32081, 0, 1},
        {"F1 drive in error", {{5, -200}}, f1Error, 0, -32091, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gripper_ = {};
        Global_DriveStatus.Set({});
        gripper_.fingerEnds = c.ends;
        gripper_.status = c.status;
        gripper_.fingerResult = c.moveResult;
        const std::int64_t before = clock.nowMs();
        const T_Gripper_Operation reply = RunOnce(Request());
        EXPECT_EQ(reply.Status, c.result);
        EXPECT_EQ(task->Get_State(), c.result == 0 ? Op::IDLE : Op::ERROR);
        EXPECT_EQ(Taken(AxisMask::Fingers, CommCode::C_MOVEABS_CC_06).size(), c.moves);
        // Each miss is followed by a status read and a wait of 0.5 s.
        const std::size_t misses = std::min(c.ends.size(), std::size_t{3});
        EXPECT_EQ(Taken(AxisMask::CB, CommCode::C_GET_DRIVE_STATUS_14).size(), misses);
        EXPECT_GE(clock.nowMs() - before, static_cast<std::int64_t>(500 * misses));
    }
}

TEST_F(LoadingTest, TheTorqueTestTellsAPackByPositionErrorOrCurrent)
{
    // The pack list's width 10 puts the measuring clamp's approach target at 0 mm.
    const struct {
        float posErr;
        float current;
        bool pack;
    } cases[] = {{0.59f, 0.99f, false}, {0.6f, 0.0f, true}, {0.0f, 1.0f, true}, {-0.5f, 0.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.posErr);
        gripper_ = {};
        gripper_.pack = 0;
        gripper_.clampError = c.posErr;
        gripper_.clampCurrent = c.current;
        const T_Gripper_Operation reply = RunOnce(Request(200, {10, 30, 100, 80}, 14));
        EXPECT_EQ(ClampTargets().at(1), (std::array{20.0f, 0.0f}));
        EXPECT_EQ(reply.Status, c.pack ? 0 : GripperResult::GET_NOPACK);
        EXPECT_TRUE(Contains(Errors(), Decimals("GET-CHECK : PosErr[mm]=" + FixedText(c.posErr, 15, 2) +
                                                "  Curr[A]=" + FixedText(c.current, 15, 2))));
    }
}

TEST_F(LoadingTest, NoPackAtTheClampsAnswersByWhatTheFingerBarriersSaw)
{
    const struct {
        BarrierLog log;
        std::int32_t status;
        float length;
        const char* line;
    } cases[] = {
        {{}, -6, 0, "GET-CHECK = GET_NOPACK (-6)"},
        {{60, 20, 49}, -12, 30, "GET-CHECK = GET_UNEXPECTED_PACK_LS (-12)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        gripper_ = {};
        gripper_.pack = 0;
        gripper_.fingerLog = c.log;
        T_Gripper_Operation op = Request();
        op.Packs_OnGripper.Packs[0] = {"", 7, 8, 9, 10};
        const T_Gripper_Operation reply = RunOnce(op);
        EXPECT_EQ(reply.Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_FALSE(Global_DoDriveReset.load());
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Length, c.length);
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Width, 7) << "as the station sent it";
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Height, 8);

        // Clamps back to the offset positions, fingers home with the finger position sampled.
        EXPECT_EQ(ClampTargets().back(), (std::array{60.0f, 60.0f}));
        const T_CommCmd home = Taken(AxisMask::Fingers, CommCode::C_MOVEABS_05).at(0);
        EXPECT_EQ((std::array{home.Axis[F1].Pos, home.Axis[F2].Pos}), (std::array{0.0f, 0.0f}));
        EXPECT_EQ(home.Axis[F1].Vel, 500 * Global_Override.load());
        EXPECT_EQ(home.Timeout, 1.5f);
        EXPECT_EQ(gripper_.modeAtFingersHome, 2);
        EXPECT_EQ(Kinds().back(), "6/5") << "nothing after the fingers' way home";

        // The result's line comes after the operation has ended.
        const auto errors = Errors();
        const auto ended = std::find(errors.begin(), errors.end(),
                                     "<---- (GG_TEST_GET 6) Do_Gripper_Sequence : MOVEABS Fingers to 0.0");
        ASSERT_NE(ended, errors.end());
        EXPECT_TRUE(std::find(ended, errors.end(), c.line) != errors.end());
    }
}

TEST_F(LoadingTest, WithoutPackSizesTheClampsCloseIn20MmStepsAndTheReplyCarriesTheSize)
{
    const struct {
        const char* name;
        float listWidth;
        float fingerWidth;
        float pack;
        std::vector<std::array<float, 2>> approach; // clamp targets after the first opening
        std::int32_t status;
    } cases[] = {
        {"no pack, from 50", 40, 44, 0, {{50, 50}, {30, 30}, {10, 10}, {50, 50}}, -6},
        {"no pack, from 10", 0, 4, 0, {{10, 10}, {10, 10}}, -6},
        {"a 25 mm pack holds them at 10", 40, 44, 25, {{50, 50}, {30, 30}, {10, 10}, {40, 25}, {30, 15}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gripper_ = {};
        gripper_.pack = c.pack;
        const T_Gripper_Operation reply = RunOnce(Request(200, {c.listWidth, 0, 0, 0}, c.fingerWidth));
        EXPECT_EQ(reply.Status, c.status);
        auto targets = ClampTargets();
        targets.erase(targets.begin());
        EXPECT_EQ(targets, c.approach);
        EXPECT_TRUE(Contains(Errors(), "TEST_GET with packsize autodetect"));
        EXPECT_EQ(reply.Pack_List.Packs[0].Length, 170) << "|FingerPos| - 30";
        if (c.pack > 0) {
            EXPECT_EQ(reply.FingerWidth, c.pack + 15);
            EXPECT_EQ(reply.Pack_List.Packs[0].Width, c.pack + 5);
        } else {
            EXPECT_EQ(reply.FingerWidth, c.fingerWidth);
            EXPECT_EQ(reply.Pack_List.Packs[0].Width, c.listWidth);
        }
    }
}

TEST_F(LoadingTest, TheClampForceTableMustBeTakenAndAnsweredWithout)
{
    const struct {
        const char* name;
        std::optional<std::int16_t> answer;
        bool full;
        std::int32_t status;
    } cases[] = {
        {"answered with a send error", std::int16_t{-32002}, false, -32002},
        {"never answered", std::nullopt, false, -32004},
        {"command mailbox full", std::int16_t{0}, true, -32003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gripper_ = {};
        gripper_.tableResult = c.answer;
        if (c.full) {
            // The drive side hangs in the torque command with its mailbox full: it answers
            // the command itself and waits there until the host has had its reply.
            gripper_.beforeTorque = [this](const T_CommCmd& torque) {
                const T_CommCmd filler;
                const auto bytes = filler.Encode();
                for (int i = 0; i < CommMBSlots; ++i) {
                    bool ok = false;
                    commCmd->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
                }
                T_CommCmd done = ScriptedDrivePeer::Result(torque, 0);
                const auto reply = done.Encode();
                bool ok = false;
                commMsg->PutTimed(reply.data(), static_cast<std::int32_t>(reply.size()), 0.1f, ok);
                for (int i = 0; i < 5000 && !hostHasReply_; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        }
        hostHasReply_ = false;
        const T_Gripper_Operation reply = RunOnce(Request());
        hostHasReply_ = true;
        EXPECT_EQ(reply.Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Taken(AxisMask::All, CommCode::C_LOADING_MODE_11).empty());
    }
}

TEST_F(LoadingTest, ALoadThatShowsNoPackAtTheBeltBarrierAnswersMinus7)
{
    gripper_.beltLog = {130, -1, -1};
    const T_Gripper_Operation reply = RunOnce(Request());
    EXPECT_EQ(reply.Status, -7);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Length, 0);
    EXPECT_EQ(Kinds().back(), "31/11");
    EXPECT_TRUE(Contains(Errors(), "GET-CHECK = GET_NOPACK (-7)"));
}

// A loading answered before the drive side sampled it (an earlier command's late answer taken
// for its own, after the program was held): the log is still an earlier command's, which saw
// nothing at the barriers. It tells nothing of this loading: the answer is "measure unsure",
// never "no pack".
TEST_F(LoadingTest, ALoadingAnsweredBeforeItsSamplesIsUnsureNotNoPack)
{
    BarrierLog{130, -1, -1}.Publish();
    clock.advance(1000);
    gripper_.beltLogPublished = false;
    const T_Gripper_Operation reply = RunOnce(Request());
    const auto errors = Errors();
    EXPECT_EQ(reply.Status, GripperResult::MEASURE_UNSURE);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Length, 0);
    EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Width, 0);
    EXPECT_TRUE(Contains(errors, "GET-CHECK = SAMPLES TOO FAR APART (-19)"));
    EXPECT_EQ(Matching(errors, "Limit-Switch samples not of this command").size(), 1u);
}

TEST_F(LoadingTest, TheBeltMustMoveMoreThan20MmDuringLoading)
{
    for (const float travel : {20.0f, -20.0f, 20.001f, -20.001f, 0.0f}) {
        SCOPED_TRACE(travel);
        gripper_ = {};
        gripper_.beltTravel = travel;
        const T_Gripper_Operation reply = RunOnce(Request());
        const bool enough = std::fabs(travel) > 20;
        EXPECT_EQ(reply.Status, enough ? 0 : -32093);
        EXPECT_EQ(task->Get_State(), enough ? Op::IDLE : Op::ERROR);
        EXPECT_EQ(Contains(Errors(), Decimals("GripperTask : CB only moved " + FloatToText3(travel) + " [mm]")),
                  !enough);
    }
}

TEST_F(LoadingTest, TheBarrierBehindTheLoadingSideIsWatchedAndItsCountIsTheHeight)
{
    const struct {
        float fingerPos;
        bool lsmStop, lspStop;
        float height;
        std::int32_t lsmLimit, lspLimit;
    } cases[] = {
        {200, true, false, 4, 3, 0},
        {200, false, false, 0, 3, 0},
        {-200, false, true, 5, 0, 3},
        {-200, false, false, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerPos);
        gripper_ = {};
        gripper_.lsmCount = 4;
        gripper_.lspCount = 5;
        gripper_.lsmStop = c.lsmStop;
        gripper_.lspStop = c.lspStop;
        const T_Gripper_Operation reply = RunOnce(Request(c.fingerPos));
        EXPECT_EQ(reply.Status, 0);
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Height, c.height);
        EXPECT_EQ(gripper_.lsmLimitAtLoading, c.lsmLimit);
        EXPECT_EQ(gripper_.lspLimitAtLoading, c.lspLimit);
        EXPECT_TRUE(Contains(Errors(), "TEST_GET : Global_LSM_State_Count=4 Global_LSP_State_Count=5"));
    }
}

TEST_F(LoadingTest, TheSideOfTheFingersChoosesTheMeasuringClamp)
{
    Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) { par.IDENTIFY_Offset_Width = 2.0; });
    const struct {
        float fingerPos;
        std::array<float, 2> approach;
        std::array<float, 2> measure;
        std::int32_t status;
        float width;
    } cases[] = {
        {200, {60, 40}, {50, 35}, 0, 50},   // C2 measures and gives the width
        {-200, {40, 60}, {35, 50}, 0, 50},  // C1 measures and gives the width
        {0, {60, 40}, {60, 40}, -7, 0},     // no side: C2 measures, and no barrier counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerPos);
        gripper_ = {};
        gripper_.pack = 48;
        const T_Gripper_Operation reply = RunOnce(Request(c.fingerPos));
        EXPECT_EQ(reply.Status, c.status);
        const auto targets = ClampTargets();
        EXPECT_EQ(targets.at(1), c.approach);
        EXPECT_EQ(targets.back(), c.measure);
        if (c.status == 0) {
            EXPECT_FLOAT_EQ(reply.Packs_OnGripper.Packs[0].Width, c.width);
        }
    }
    EXPECT_EQ(gripper_.lspLimitAtLoading, 3) << "no side watches LSP";
}

TEST_F(LoadingTest, PacksAlreadyOnTheBeltAreClosedUpAndRunToTheBarrier)
{
    for (const float s : {1.0f, -1.0f}) {
        SCOPED_TRACE(s);
        gripper_ = {};
        T_Gripper_Operation op = Request(200 * s);
        op.Packs_OnGripper.Nactive = 1;
        const T_Gripper_Operation reply = RunOnce(op);
        EXPECT_EQ(reply.Status, 0);
        EXPECT_EQ(task->Get_State(), Op::IDLE);

        const auto kinds = Kinds();
        EXPECT_EQ(std::vector<std::string>(kinds.end() - 6, kinds.end()),
                  (std::vector<std::string>{"24/6", "1/13", "24/10", "1/7", "24/10", "1/9"}));
        const auto torque = Taken(AxisMask::Clamps, CommCode::C_POS_TORQUE_MODE_10);
        ASSERT_EQ(torque.size(), 3u);
        const T_CommCmd& press = torque[1];
        EXPECT_EQ(press.Timeout, 1.0f);
        EXPECT_EQ(press.B12_ControlMode, s > 0 ? 256 : 1);
        EXPECT_EQ((std::array{press.Axis[C1].Pos, press.Axis[C2].Pos}),
                  (s > 0 ? std::array{60.0f, 50.0f} : std::array{50.0f, 60.0f}));
        EXPECT_EQ((std::array{press.Axis[C1].CurRef, press.Axis[C2].CurRef}),
                  (std::array{G_Current_L3.load(), G_Current_L3.load()}));

        const float r = std::clamp(Global_Override.load(), 0.3f, 1.0f);
        const T_CommCmd compress = Taken(AxisMask::CB, CommCode::C_MOVEREL_07).at(0);
        EXPECT_EQ(compress.Timeout, 1.5f);
        EXPECT_EQ(compress.Axis[CB].MoveD, 150 * s);
        EXPECT_FLOAT_EQ(compress.Axis[CB].Vel, 300 * r * s);
        EXPECT_FLOAT_EQ(compress.Axis[CB].Acc, 1500 * r);

        const T_CommCmd until = Taken(AxisMask::CB, CommCode::C_MOVE_UNTIL_09).at(0);
        EXPECT_EQ(until.Timeout, 5.0f);
        EXPECT_EQ(until.Axis[CB], (T_AxisBlock{200, 200 * s, 1200, 2.0f, 2.2f, -4 * s}));
        EXPECT_EQ(task->StepText,
                  s > 0 ? "Do_Gripper_Sequence : MOVE_UNTIL LS+ Conveyor" : "Do_Gripper_Sequence : MOVE_UNTIL LS- Conveyor");
    }
}

// --- Over the simulated drives ---------------------------------------------------------------

class LoadingOnDrivesTest : public PackWorldOperationTest {};

TEST_F(LoadingOnDrivesTest, ABoxInFrontIsPulledOntoTheBeltAndMeasured)
{
    for (const int side : {+1, -1}) {
        SCOPED_TRACE(side);
        drives->removeBoxes();
        Rest(Op::IDLE);
        const PackSize size{50, 30, 100, 80};
        AddPackInFront(*drives, size, side, 10);
        const auto replies = Run(PackCommand(Op::TEST_GET, 300.0f * static_cast<float>(side), 54, {size}));
        ASSERT_EQ(replies.size(), 1u);
        const T_Gripper_Operation& reply = replies[0];
        EXPECT_EQ(reply.Status, 0);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        // The hooks still pull the box over the first mm of its crossing, faster than the
        // belt, and the samples lie about 1.5 mm apart.
        EXPECT_NEAR(reply.Packs_OnGripper.Packs[0].Length, 100, 5);
        EXPECT_NEAR(reply.Packs_OnGripper.Packs[0].Width, 50, 0.5);
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Height, 0) << "it never reached the far barrier";
        const platform::tml::Box box = drives->boxes().at(0);
        const double e = drives->geometry().beltHalfLength;
        EXPECT_GE(box.start, -e);
        EXPECT_LE(box.start + box.length, e) << "wholly on the belt";
    }
}

TEST_F(LoadingOnDrivesTest, NothingInFrontAnswersNoPack)
{
    const auto replies = Run(PackCommand(Op::TEST_GET, 300, 54, {{50, 30, 100, 80}}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, GripperResult::GET_NOPACK);
    EXPECT_EQ(replies[0].Packs_OnGripper.Packs[0].Length, 0);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
}

TEST_F(LoadingOnDrivesTest, AFingerBlockedNearItsRestEndsWithMinus32092)
{
    AddPackInFront(*drives, {50, 30, 100, 80}, +1, 10);
    drives->blockFinger(2, 5);
    const auto replies = Run(PackCommand(Op::TEST_GET, 300, 54, {{50, 30, 100, 80}}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -32092);
    EXPECT_EQ(task->Get_State(), Op::ERROR);
}

} // namespace

} // namespace loading_test
