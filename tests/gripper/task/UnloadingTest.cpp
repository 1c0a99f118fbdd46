/*
 * Runs TEST_PUTA and EMPTY requests through the gripper task and checks the reply, the resting
 * state, the drive commands sent and the traced steps. In the first group a DriveModel answers the
 * task's drive messages from the scripted peer's thread. It plays back a prepared barrier log, so
 * the pack length the task estimates is known beforehand. The second group runs the same requests
 * over simulated drives with boxes on the belt and checks where the boxes end up. A request in the
 * scripted tests follows a fixed order: Rest brings the task to IDLE, Drives installs a fresh peer
 * and model, Run sends the request, and only then are the commands read back.
 */
#include "tests/gripper/task/PackWorldSupport.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace unloading_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;

// The belt barriers stand 30 mm inside the belt's ends, as in the simulated gripper.
constexpr float kD = 30.0f;

// The simulated gripper's build, with clamp home positions short of the open stop that
// differ, so that each clamp's own one shows.
void UseGripperGeometry(const platform::tml::WorldGeometry& g = {})
{
    UseSimulatedGripperGeometry(g);
    Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) {
        par.C1_HomePos = 120;
        par.C2_HomePos = 118;
    });
}

// A sample log in which the barrier of `side` is covered over `length` mm of a belt moving
// 1 mm per sample towards that side; nothing covered for length 0.
std::vector<T_LS_Sample> CoveredLog(int length, int side)
{
    // The log has length + 30 samples: 10 uncovered, then the covered stretch, then 20 uncovered,
    // so both edges of the pack lie inside it. For length 100 that is 130 samples, with 10 to 109
    // covered. At 1 mm per sample the number of covered samples is also the length in mm.
    std::vector<T_LS_Sample> log;
    for (int i = 0; i < std::max(length, 0) + 30; ++i) {
        T_LS_Sample s;
        // Times are in days, so a step of 1/86400000 makes the samples one millisecond apart.
        s.T = 45000.0 + i / 86400000.0;
        // Positions fall for side -1, as they do on a belt running the other way, while the
        // covered stretch stays at the same sample numbers.
        s.Pos = static_cast<float>(side * i);
        s.PosRead = 1;
        s.InputsRead = 1;
        const std::uint8_t covered = length > 0 && i >= 10 && i < 10 + length ? 1 : 0;
        (side > 0 ? s.LSP : s.LSM) = covered;
        log.push_back(s);
    }
    return log;
}

// The drive side of an operation: the clamps stop where they were sent (or off by
// clampError), the barrier checks find the belt barrier of coveredSide covered
// coveredChecks times, a command sent with the sample log on leaves `log` in it, and
// message failAt (counted from 1) fails.
struct DriveModel {
    // The model's settings come first and its running state after them. Tests fill in the
    // settings, and Drives copies the model, so the running state starts from zero for each
    // request even when a test reuses its own DriveModel.
    float clampError = 0;
    int coveredChecks = 0;
    int coveredSide = 1;
    std::vector<T_LS_Sample> log;
    // 0 means no failure, because the counter is already at 1 when the first message is compared
    // with it.
    int failAt = 0;

    int messages = 0;
    std::vector<std::int32_t> sampleModes; // Global_SampleMode as each message found it
    // Where the clamps stand after the last clamp move, error included. The position request reads
    // these back, which is how the task finds out whether a clamp reached its target.
    float c1 = 0;
    float c2 = 0;

    // Runs on the peer's thread while the task waits for the reply. State and sample log are
    // therefore brought up to date before the reply is returned, and the task finds the log
    // complete once the answer arrives.
    ScriptedDrivePeer::Replies Answer(const T_CommCmd& cmd)
    {
        ++messages;
        // Recorded before the failure check, so a failed message has its entry too and the list
        // stays in step with the messages taken.
        sampleModes.push_back(Global_SampleMode.load());
        // A failing message leaves early: it moves no clamp, uses up no covered check and writes
        // no samples.
        if (messages == failAt)
            return {ScriptedDrivePeer::Result(cmd, CommResult::DigitalIOError)};
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        if (cmd.Status == CommCode::C_MOVEABS_CC_06 && cmd.OperationActive == AxisMask::Clamps) {
            c1 = cmd.Axis[C1].Pos + clampError;
            c2 = cmd.Axis[C2].Pos + clampError;
        } else if (cmd.Status == CommCode::C_POS_CUR_REQUEST_13) {
            reply.Axis[C1].Pos = c1;
            reply.Axis[C2].Pos = c2;
        } else if (cmd.Status == CommCode::C_SAMPLE_DIGITAL_IO_17) {
            // Counts down once per check and may run below zero, after which the barrier stays
            // clear. With coveredChecks 2 the first and second checks find it covered and the
            // third finds it clear.
            const bool covered = coveredChecks-- > 0;
            for (T_AxisBlock& axis : reply.Axis) {
                axis = {};
                // The reply to a barrier check carries counts in place of motion values: samples
                // taken in Acc, covered ones of the plus side in Pos and of the minus side in
                // MoveD. For a check of 10 samples with the plus side covered that gives 10, 10
                // and 0, the same in each axis block.
                axis.Acc = cmd.Reserved;
                axis.Pos = covered && coveredSide > 0 ? cmd.Reserved : 0;
                axis.MoveD = covered && coveredSide < 0 ? cmd.Reserved : 0;
            }
        }
        // Stands in for the sampling the drive side does during a move. The old samples are
        // cleared first, and the count and the time span are set to fit the new log, so nothing of
        // an earlier request mixes into the estimate.
        if (Global_SampleMode > 0) {
            Global_LS_Samples.Clear();
            for (std::size_t i = 0; i < log.size(); ++i)
                Global_LS_Samples.Set(static_cast<std::int32_t>(i), log[i]);
            Global_LS_Count = static_cast<std::int32_t>(log.size());
            StampSampleSpan(static_cast<std::int32_t>(log.size()));
        }
        return {reply};
    }
};

// The two counts choose the task's path: equal counts put all packs, fewer to put than on the
// gripper puts some and keeps the rest. The listed packs are 50 mm wide and 100 mm long, which the
// expected distances below are built on. toPut indexes the pack slots unchecked, so it must not
// exceed their number. onGripper sets only the count and leaves the slots on the gripper as they
// are.
T_Gripper_Operation Puta(float fingerPos, float fingerWidth, std::int32_t toPut, std::int32_t onGripper)
{
    T_Gripper_Operation op = PackCommand(Op::TEST_PUTA, fingerPos, fingerWidth, {});
    for (std::int32_t k = 0; k < toPut; ++k)
        op.Pack_List.Packs[static_cast<std::size_t>(k)] = {"3400930000001", 50, 30, 100, 0};
    op.Pack_List.Nactive = toPut;
    op.Packs_OnGripper.Nactive = onGripper;
    return op;
}

// Fixture for the scripted tests. The helpers below read the commands of the current peer, so they
// speak of the latest request only as long as Drives was called before it.
class UnloadingTest : public OperationTest {
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        UseGripperGeometry();
        Rest(Op::IDLE);
    }

    // A fresh drive side for the next request.
    std::shared_ptr<DriveModel> Drives(DriveModel model = {})
    {
        // Without dropping the old peer, Peer() would hand it back with the commands of the
        // previous request still in its list, and positions such as sent[5] would no longer fit.
        DropPeer();
        // Shared between the answer, which runs on the peer's thread, and the test, which reads
        // sampleModes after the request has been answered.
        auto shared = std::make_shared<DriveModel>(std::move(model));
        Peer().ThenAlways([shared](const T_CommCmd& cmd) { return shared->Answer(cmd); });
        return shared;
    }
    std::vector<T_CommCmd> Sent() { return Peer().Commands(); }
    std::vector<std::int16_t> Codes()
    {
        std::vector<std::int16_t> codes;
        for (const T_CommCmd& cmd : Sent())
            codes.push_back(cmd.Status);
        return codes;
    }
    // The one sent command the log was on for.
    T_CommCmd Sampled(const DriveModel& model)
    {
        // Pairs command i with the sample mode noted for message i. This holds only while no
        // clamp-force table is sent, since Commands() leaves tables out but the model counts them
        // as messages.
        const auto sent = Sent();
        T_CommCmd found;
        int count = 0;
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (model.sampleModes.at(i) == 1) {
                found = sent[i];
                ++count;
            }
        // A second sampled command would overwrite the log the estimate is made from, and none
        // would leave it without data, so exactly one is accepted.
        EXPECT_EQ(count, 1);
        return found;
    }
};

// --- TEST_PUTA ------------------------------------------------------------------------

using Codes16 = std::vector<std::int16_t>;
// Drive codes in the order sent. The paths share their first six codes: belt zeroed, two clamp
// moves, position read, barrier check, move-until. The tests use places in these lists, both as
// indexes into the sent commands and, counted from 1, as the message that fails.
const Codes16 kAllPath = {16, 6, 6, 13, 17, 9, 16};
const Codes16 kSomePath = {16, 6, 6, 13, 17, 9, 10, 7, 10, 16, 7, 7, 10, 7};
// Differs from kSomePath by one more code 10 after the put move. It stands at index 11 and shifts
// the pull-back, release and save moves to 12, 13 and 14.
const Codes16 kSomePathGrab = {16, 6, 6, 13, 17, 9, 10, 7, 10, 16, 7, 10, 7, 10, 7};

using Texts = std::vector<std::string>;

// The step-begin trace lines of an operation, numbered from 1.
Texts StepLines(const std::string& operation, const Texts& steps)
{
    // Gives lines such as "----> (GG_TEST_PUTA 1) CHECK DRIVES". Because the steps are numbered
    // through, one missing or additional step changes the lines after it as well.
    Texts lines;
    for (std::size_t i = 0; i < steps.size(); ++i)
        lines.push_back("----> (" + operation + " " + std::to_string(i + 1) + ") " + steps[i]);
    return lines;
}

// Steps of a put whose clamps reach their targets at the first try and whose barrier is
// clear at once, up to the path's own steps.
Texts PutaSteps(const Texts& path)
{
    // These texts are compared character by character with the trace, so double spaces and odd
    // spellings here and in the lists below must stay exactly as the task writes them.
    Texts steps = {
        "CHECK DRIVES",
        "CALL : SET AXIS Conveyor  to 0.0",
        "Do_Gripper_Sequence : SET AXIS POSITION",
        "CHECK_DATA",
        "CHECK SIGN FINGERPOS",
        "Do_Gripper_Sequence [1]: MOVEABS Clamps to MaxWidth",
        "Do_Gripper_Sequence [1]: MOVEABS Clamps to FingerWidth",
        "Do_Gripper_Sequence : Check LIMIT SWITCH before Move-Until",
    };
    steps.insert(steps.end(), path.begin(), path.end());
    return StepLines("GG_TEST_PUTA", steps);
}

const Texts kAllSteps = PutaSteps({
    "Do_Gripper_Sequence : (ALL) MOVE-UNTIL Conveyor to Unload Pack",
    "Do_Gripper_Sequence : SET AXIS Conveyor  to 0.0",
    "Do_Gripper_Sequence : SET AXIS POSITION",
});

// Makes 18 lines without the grab and 19 with it: the eight common steps, then ten or eleven of
// the path's own.
Texts SomeSteps(bool grab)
{
    Texts path = {
        "Do_Gripper_Sequence : MOVE-UNTIL Pack positioned to Finger",
        "Do_Gripper_Sequence : SWITCH TO POS-TORQUE-MODE",
        "Do_Gripper_Sequence : MOVE-REL Packs to compress PUT",
        "Do_Gripper_Sequence : SWITCH TO POS-MODE",
        "Do_Gripper_Sequence : SET AXIS Conveyor  to 0.0",
        "Do_Gripper_Sequence : SET AXIS POSITION",
        "Do_Gripper_Sequence : MOVE CONVEYOR BELT and FINGERS",
    };
    if (grab)
        path.push_back("Do_Gripper_Sequence : GRAB THE NEXT PACK");
    path.push_back("Do_Gripper_Sequence : PULL BACK THE REMAING PACK(S)");
    path.push_back("Do_Gripper_Sequence : Switch Back to POS-Mode");
    path.push_back("Do_Gripper_Sequence : MOVE-REL Packs to SavePos");
    return PutaSteps(path);
}
const Texts kSomeSteps = SomeSteps(false);
const Texts kSomeStepsGrab = SomeSteps(true);

// Crosses the pack counts with what the barrier saw. When only some packs are put, the belt moves
// 100 + 25 = 125 mm during the measured move. A covered length of 120 still counts as the first
// pack alone and 125 as the next pack coming along. The answered length is the seen one plus 30 in
// the first case (110 gives 140) and minus 30 in the second (125 gives 95). Nothing seen answers
// -13 and length 0 on either path.
TEST_F(UnloadingTest, PutaTakesItsPathByThePackCountsAndAnswersByTheEstimate)
{
    const struct {
        const char* name;
        std::int32_t toPut, onGripper;
        int seen; // mm the barrier saw
        std::int32_t status;
        float length;
        const Codes16* codes;
        const Texts* steps;
    } cases[] = {
        {"all", 2, 2, 150, 0, 150, &kAllPath, &kAllSteps},
        {"all, nothing seen", 1, 1, 0, -13, 0, &kAllPath, &kAllSteps},
        {"some, next pack not grabbed", 1, 3, 110, -15, 110 + kD, &kSomePath, &kSomeSteps},
        {"some, next pack grabbed", 1, 3, 125, 0, 125 - 30, &kSomePathGrab, &kSomeStepsGrab},
        {"some, just the first pack", 1, 3, 120, -15, 120 + kD, &kSomePath, &kSomeSteps},
        {"some, nothing seen", 1, 3, 0, -13, 0, &kSomePath, &kSomeSteps},
    };
    KeepReportsDrained(); // a put traces more lines than the mailbox holds
    for (const auto& c : cases) {
        for (int side : {1, -1}) {
            SCOPED_TRACE(std::string(c.name) + (side > 0 ? " +" : " -"));
            Rest(Op::IDLE);
            GripperOp_Counter = {};
            DriveModel model;
            model.log = CoveredLog(c.seen, side);
            const auto drives = Drives(model);
            T_Gripper_Operation op = Puta(60.0f * static_cast<float>(side), 56, c.toPut, c.onGripper);
            // A value no case expects, so that a length of 0 in the reply shows that the task
            // wrote it and did not just leave the request's own.
            op.Packs_OnGripper.Packs[0].Length = 999;
            const auto replies = Run(op);
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0].Status, c.status);
            EXPECT_FLOAT_EQ(replies[0].Packs_OnGripper.Packs[0].Length, c.length);
            EXPECT_EQ(replies[0].OpCode, Op::TEST_PUTA);
            EXPECT_EQ(task->Get_State(), Op::IDLE);
            EXPECT_FALSE(Global_DoDriveReset.load());
            EXPECT_EQ(Codes(), *c.codes);
            EXPECT_EQ(Matching(Traces(), "----> (GG_TEST_PUTA "), *c.steps);
            // Called for the check inside it, that just one command was sampled; the command
            // itself is not needed here.
            Sampled(*drives);
            EXPECT_EQ(Global_SampleMode.load(), 0);
            EXPECT_EQ(GripperOp_Counter.GripperOp_PUTA, 1); // runs as operation 3
            GripperOp_Counter = {};
        }
    }
}

// Goes through the commands field by field for both directions. Belt and finger distances change
// sign with the side, while clamp positions do not.
TEST_F(UnloadingTest, PutaMovesTowardsTheSideOfTheFingerPositionWithTheClampOfThatSidePressing)
{
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        const float s = static_cast<float>(side);
        const float fp = 60.0f * s;
        constexpr float fw = 56;
        constexpr float w = 50; // widest pack

        // All packs: until the barrier, then on past it by D + 30 + the packs' lengths.
        Rest(Op::IDLE);
        DriveModel model;
        model.log = CoveredLog(200, side);
        auto drives = Drives(model);
        ASSERT_EQ(Run(Puta(fp, fw, 2, 2)).size(), 1u);
        const T_CommCmd all = Sampled(*drives);
        EXPECT_EQ(all.OperationActive, AxisMask::CB);
        EXPECT_EQ(all.Status, CommCode::C_MOVE_UNTIL_09);
        // For two packs of 100 mm: 30 to the belt's end, 30 more, and 200 for the packs, so 260 mm
        // past the barrier.
        EXPECT_FLOAT_EQ(all.Axis[CB].MoveD, (kD + 30 + 200) * s);
        EXPECT_FLOAT_EQ(all.Axis[CB].Pos, 1000);
        EXPECT_FLOAT_EQ(all.Timeout, 10);
        EXPECT_GT(all.Axis[CB].Vel * s, 0.0f);
        auto sent = Sent();
        // Clamps to the widest pack, then to the clamp opening asked for.
        EXPECT_FLOAT_EQ(sent[1].Axis[C1].Pos, w);
        EXPECT_FLOAT_EQ(sent[1].Axis[C2].Pos, w);
        EXPECT_FLOAT_EQ(sent[2].Axis[C1].Pos, fw);
        EXPECT_FLOAT_EQ(sent[2].Axis[C2].Pos, fw);

        // Some packs, the next one grabbed: every command of the path.
        Rest(Op::IDLE);
        // A covered length of 125 lies above the 120 that still counts as one pack, so the task
        // takes the path with the grab and sends the longest command list.
        model.log = CoveredLog(125, side);
        drives = Drives(model);
        ASSERT_EQ(Run(Puta(fp, fw, 1, 2)).size(), 1u);
        sent = Sent();
        // Must stop the test on a mismatch, because the fixed indexes below, up to sent[14], are
        // valid only for this path.
        ASSERT_EQ(Codes(), kSomePathGrab);
        const float l1 = G_Current_L1;
        const float l3 = G_Current_L3;
        // The two currents have to differ, or the checks below could not tell which clamp got
        // which one.
        EXPECT_LT(l1, l3);

        const T_CommCmd& until = sent[5];
        // With only some packs to put, the belt stops 30 mm past the barrier, which brings the
        // front pack just to the belt's end.
        EXPECT_FLOAT_EQ(until.Axis[CB].MoveD, kD * s);
        EXPECT_FLOAT_EQ(until.Axis[CB].Pos, 1000);
        EXPECT_GT(until.Axis[CB].Vel * s, 0.0f);

        const T_CommCmd& torque = sent[6];
        EXPECT_EQ(torque.OperationActive, AxisMask::Clamps);
        EXPECT_FLOAT_EQ(torque.Timeout, 0.2f);
        // Control mode and currents swap together with the side: towards plus, C1 gets the lower
        // current and C2 the higher one, towards minus the other way round. Both clamps are sent
        // to 50 + 10 = 60 mm.
        EXPECT_EQ(torque.B12_ControlMode, side > 0 ? 256 : 1);
        EXPECT_FLOAT_EQ(torque.Axis[C1].CurRef, side > 0 ? l1 : l3);
        EXPECT_FLOAT_EQ(torque.Axis[C2].CurRef, side > 0 ? l3 : l1);
        EXPECT_FLOAT_EQ(torque.Axis[C1].Pos, w + 10);
        EXPECT_FLOAT_EQ(torque.Axis[C2].Pos, w + 10);
        EXPECT_FLOAT_EQ(torque.Axis[F1].Pos, fp);
        EXPECT_FLOAT_EQ(torque.Axis[F2].Pos, -fp);
        EXPECT_EQ(sent[11], torque); // the grab presses again as before the put

        const T_CommCmd& compress = sent[7];
        EXPECT_EQ(compress.OperationActive, AxisMask::CB);
        EXPECT_FLOAT_EQ(compress.Axis[CB].MoveD, 80 * s);
        EXPECT_FLOAT_EQ(compress.Timeout, 0.7f);

        const T_CommCmd& hold = sent[8];
        EXPECT_EQ(hold.OperationActive, AxisMask::Clamps);
        EXPECT_EQ(hold.B12_ControlMode, 0);
        EXPECT_FLOAT_EQ(hold.Timeout, 1.0f);
        // Back in position mode, both clamps hold the requested opening with the same, higher
        // current.
        EXPECT_FLOAT_EQ(hold.Axis[C1].Pos, fw);
        EXPECT_FLOAT_EQ(hold.Axis[C2].Pos, fw);
        EXPECT_FLOAT_EQ(hold.Axis[C1].CurRef, l3);
        EXPECT_FLOAT_EQ(hold.Axis[C2].CurRef, l3);

        const T_CommCmd& put = sent[10];
        // The put move is the one the sample log is on for, so the length estimate rests on it and
        // not on the earlier move-until.
        EXPECT_EQ(put, Sampled(*drives));
        EXPECT_EQ(put.OperationActive, AxisMask::CB | AxisMask::Fingers);
        EXPECT_EQ(put.Status, CommCode::C_MOVEREL_07);
        // Belt and fingers run in one command: the belt by the pack length plus 25 mm, the two
        // fingers by the finger position with opposite signs.
        EXPECT_FLOAT_EQ(put.Axis[CB].MoveD, (100 + 25) * s);
        EXPECT_FLOAT_EQ(put.Axis[F1].MoveD, fp);
        EXPECT_FLOAT_EQ(put.Axis[F2].MoveD, -fp);
        EXPECT_FLOAT_EQ(put.Timeout, 5);

        const T_CommCmd& back = sent[12];
        EXPECT_EQ(back.OperationActive, AxisMask::CB | AxisMask::Fingers);
        // The fingers undo their put stroke exactly. The belt goes back by the same 60 mm, not by
        // the 125 it ran forward, so that it moves together with the fingers.
        EXPECT_FLOAT_EQ(back.Axis[CB].MoveD, -fp);
        EXPECT_FLOAT_EQ(back.Axis[F1].MoveD, -fp);
        EXPECT_FLOAT_EQ(back.Axis[F2].MoveD, fp);
        EXPECT_FLOAT_EQ(back.Timeout, 2);

        const T_CommCmd& release = sent[13];
        EXPECT_EQ(release.OperationActive, AxisMask::Clamps);
        EXPECT_EQ(release.Status, CommCode::C_POS_TORQUE_MODE_10);
        EXPECT_EQ(release.B12_ControlMode, 0);
        EXPECT_FLOAT_EQ(release.Timeout, 0.2f);
        EXPECT_FLOAT_EQ(release.Axis[C1].Pos, w + 10);
        EXPECT_FLOAT_EQ(release.Axis[C2].CurRef, l3);

        const T_CommCmd& save = sent[14];
        EXPECT_EQ(save.OperationActive, AxisMask::CB);
        // Takes back the 80 mm of the compressing move.
        EXPECT_FLOAT_EQ(save.Axis[CB].MoveD, -80 * s);
        EXPECT_FLOAT_EQ(save.Timeout, 5);
    }
}

// Each covered check is followed by one back-off and another check, until the barrier is clear or
// five rounds are done. Two covered checks give 3 checks and 2 back-offs; nine give 5 and 5, with
// no sixth check after the last back-off. A covered barrier on the other side is ignored.
TEST_F(UnloadingTest, PutaBacksOffABarrierThatIsCoveredOnItsSideAtMostFiveTimes)
{
    const struct {
        int covered;
        int coveredSide; // relative to the put side
        int checks, backOffs;
    } cases[] = {{0, 1, 1, 0}, {2, 1, 3, 2}, {9, 1, 5, 5}, {9, -1, 1, 0}};
    for (const auto& c : cases) {
        for (int side : {1, -1}) {
            SCOPED_TRACE(std::to_string(c.covered) + "/" + std::to_string(c.coveredSide) + " side " +
                         std::to_string(side));
            Rest(Op::IDLE);
            DriveModel model;
            model.coveredChecks = c.covered;
            // Turned into an absolute side here, so that each row means the same for both put
            // directions.
            model.coveredSide = c.coveredSide * side;
            model.log = CoveredLog(100, side);
            Drives(model);
            // One pack of one takes the path for all packs, which has no relative move of its own.
            // Any code 7 counted below is therefore a back-off.
            const auto replies = Run(Puta(40.0f * static_cast<float>(side), 56, 1, 1));
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0].Status, 0); // goes on whatever the barrier shows

            int checks = 0;
            int backOffs = 0;
            for (const T_CommCmd& cmd : Sent()) {
                if (cmd.Status == CommCode::C_SAMPLE_DIGITAL_IO_17) {
                    ++checks;
                    EXPECT_EQ(cmd.OperationActive, AxisMask::CB);
                    EXPECT_EQ(cmd.Reserved, 10);
                } else if (cmd.Status == CommCode::C_MOVEREL_07) {
                    ++backOffs;
                    EXPECT_EQ(cmd.OperationActive, AxisMask::CB);
                    // Away from the put side, by the distance between barrier and belt end.
                    EXPECT_FLOAT_EQ(cmd.Axis[CB].MoveD, -30.0f * static_cast<float>(side));
                    EXPECT_FLOAT_EQ(cmd.Axis[CB].Pos, 0);
                    EXPECT_FLOAT_EQ(cmd.Timeout, 3);
                }
            }
            EXPECT_EQ(checks, c.checks);
            EXPECT_EQ(backOffs, c.backOffs);
            EXPECT_EQ(Codes().back(), CommCode::C_SET_AXIS_POSITION_16);
        }
    }
}

// A request refused for its data leaves the task in IDLE with no drive reset pending, unlike a
// drive failure. TEST_PUTA has already zeroed the belt position by then, hence the single code 16,
// while EMPTY checks its data before it sends anything.
TEST_F(UnloadingTest, RequestsThatFailTheirDataChecksAreAnsweredWithTheStepCodeAndStayIdle)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The opening must exceed the widest listed pack by at least 4 mm: 54 for these packs, so 53
    // is refused while the 56 used elsewhere passes.
    T_Gripper_Operation tooNarrow = Puta(60, 53, 1, 1); // 53 < 50 + 4
    T_Gripper_Operation noPacks = Puta(60, 56, 0, 1);
    T_Gripper_Operation noLength = Puta(60, 56, 2, 2);
    // The first pack keeps its good length, so the request is refused only if the check goes on to
    // the second one.
    noLength.Pack_List.Packs[1].Length = nan;
    T_Gripper_Operation noSide = Puta(0, 56, 1, 1);
    T_Gripper_Operation emptyTooNarrow = PackCommand(Op::EMPTY, 300, 53, {{50, 30, 100, 0}});
    const struct {
        const char* name;
        T_Gripper_Operation op;
        std::int32_t status;
        Codes16 codes;
    } cases[] = {
        {"opening too narrow", tooNarrow, -3004, {16}},
        {"no pack listed", noPacks, -3004, {16}},
        {"a length that is no number", noLength, -3004, {16}},
        {"no side", noSide, -3005, {16}},
        {"EMPTY opening too narrow", emptyTooNarrow, -5002, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rest(Op::IDLE);
        Drives();
        const auto replies = Run(c.op);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_FALSE(Global_DoDriveReset.load());
        EXPECT_EQ(Codes(), c.codes);
    }
}

// The task reads the clamp positions back and repeats a move that ended 2 mm off, three tries in
// all, before it gives up. The belt must not have moved by then, because the clamps are not where
// the request needs them.
TEST_F(UnloadingTest, ClampsThatDoNotReachTheirTargetEndTheOperationInError)
{
    const struct {
        T_Gripper_Operation op;
        std::int32_t status;
        int clampMoves;
    } cases[] = {
        {Puta(60, 56, 1, 1), -32066, 1 + 3}, // the move to the widest pack is not checked
        {PackCommand(Op::EMPTY, 300, 60, {}), -32068, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Rest(Op::IDLE);
        DriveModel model;
        model.clampError = 2.0f;
        Drives(model);
        const auto replies = Run(c.op);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Global_DoDriveReset.load());
        int clampMoves = 0;
        for (const T_CommCmd& cmd : Sent()) {
            clampMoves += cmd.Status == CommCode::C_MOVEABS_CC_06;
            EXPECT_NE(cmd.Status, CommCode::C_MOVEREL_07); // the belt does not move
            EXPECT_NE(cmd.Status, CommCode::C_MOVE_UNTIL_09);
            EXPECT_NE(cmd.Status, CommCode::C_SAMPLE_DIGITAL_IO_17);
        }
        EXPECT_EQ(clampMoves, c.clampMoves);
    }
}

// Fails one chosen message per case and expects the status of that step. The failAt values count
// along the code lists above: 6 is the move-until of the path for all packs, 11 the put move of
// the path for some. The last save move is message 14, because no next pack is grabbed with this
// log.
TEST_F(UnloadingTest, AFailingDriveStepEndsTheOperationInErrorWithOneReply)
{
    const struct {
        const char* name;
        T_Gripper_Operation op;
        int failAt; // 0: a drive shows an error before anything is sent
        std::int32_t status;
    } cases[] = {
        {"PUTA drives", Puta(60, 56, 1, 1), 0, -32090},
        {"PUTA zero", Puta(60, 56, 1, 1), 1, -3003},
        {"PUTA clamp read", Puta(60, 56, 1, 1), 4, -3007},
        {"PUTA barrier check", Puta(60, 56, 1, 1), 5, -3008},
        {"PUTA all put", Puta(60, 56, 1, 1), 6, -3009},
        {"PUTA all zero", Puta(60, 56, 1, 1), 7, -3011},
        {"PUTA some put", Puta(-60, 56, 1, 2), 11, -3015},
        {"PUTA some save", Puta(-60, 56, 1, 2), 14, -3018},
        {"EMPTY drives", PackCommand(Op::EMPTY, 300, 60, {}), 0, -32090},
        {"EMPTY clamp read", PackCommand(Op::EMPTY, 300, 60, {}), 2, -5003},
        {"EMPTY put", PackCommand(Op::EMPTY, 300, 60, {}), 3, -5004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rest(Op::IDLE);
        T_DriveStatus status{};
        // Set anew for each case, so the error shown in a case with failAt 0 is gone again in the
        // next one.
        status[2].MER = c.failAt == 0 ? 0x0002 : 0;
        Global_DriveStatus.Set(status);
        DriveModel model;
        model.failAt = c.failAt;
        model.log = CoveredLog(100, 1);
        Drives(model);
        const auto replies = Run(c.op);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Global_DoDriveReset.load());
        // The failing message is the last one sent. With failAt 0 the drive check ends the
        // operation before the first message.
        EXPECT_EQ(Sent().size(), static_cast<std::size_t>(c.failAt)); // nothing after the failure
        // Matters most where the failing message was itself the sampled one, such as message 6 on
        // the path for all packs: the log must be switched off on that way out too.
        EXPECT_EQ(Global_SampleMode.load(), 0);
    }
    Global_DriveStatus.Set({});
}

// --- EMPTY ----------------------------------------------------------------------------

TEST_F(UnloadingTest, EmptyRunsTheBeltByTheFingerPositionAndAnswersWhatTheBarrierSaw)
{
    const struct {
        float fingerPos, fingerWidth;
        bool listed; // one pack 118 mm wide listed
        int seen, side;
        float c1, c2; // clamp targets: no wider than home
    } cases[] = {
        {400, 60, false, 100, 1, 60, 60},
        {-250, 119, false, 80, -1, 119, 118},
        {300, 122, true, 0, 1, 120, 118}, // nothing seen
        {0, 60, false, 0, 1, 60, 60},     // no travel, nothing to see
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerPos);
        Rest(Op::IDLE);
        DriveModel model;
        model.log = CoveredLog(c.seen, c.side);
        const auto drives = Drives(model);
        T_Gripper_Operation op = PackCommand(Op::EMPTY, c.fingerPos, c.fingerWidth, {});
        if (c.listed)
            op = PackCommand(Op::EMPTY, c.fingerPos, c.fingerWidth, {{118, 30, 100, 0}});
        op.Packs_OnGripper.Nactive = 2;
        // Distinct values show which fields the answer replaces: length becomes the measured one,
        // width and height become 0, and weight keeps its 10.
        op.Packs_OnGripper.Packs[0] = {"kept", 7, 8, 9, 10};
        const auto replies = Run(op);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        const T_Pack& seen = replies[0].Packs_OnGripper.Packs[0];
        EXPECT_FLOAT_EQ(seen.Length, static_cast<float>(c.seen));
        EXPECT_EQ(seen.Width, 0.0f);
        EXPECT_EQ(seen.Height, 0.0f);
        EXPECT_EQ(seen.Weight, 10.0f);
        EXPECT_EQ(replies[0].Packs_OnGripper.Nactive, 2);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_EQ(GripperOp_Counter.GripperOp_Empty, 1);
        GripperOp_Counter = {};

        ASSERT_EQ(Codes(), (Codes16{6, 13, 7}));
        EXPECT_EQ(Matching(Traces(), "----> (GG_EMPTY "),
                  StepLines("GG_EMPTY", {"CHECK DRIVES", "CHECK_DATA",
                                         "Do_Gripper_Sequence [1]: MOVEABS Clamps  to put Pack Free",
                                         "Do_Gripper_Sequence : MOVEREL Conveyor to EmptyPos"}));
        const auto sent = Sent();
        EXPECT_FLOAT_EQ(sent[0].Axis[C1].Pos, c.c1);
        EXPECT_FLOAT_EQ(sent[0].Axis[C2].Pos, c.c2);
        const T_CommCmd belt = Sampled(*drives);
        EXPECT_EQ(belt, sent[2]);
        EXPECT_EQ(belt.OperationActive, AxisMask::CB);
        EXPECT_FLOAT_EQ(belt.Axis[CB].MoveD, c.fingerPos);
        EXPECT_FLOAT_EQ(belt.Axis[CB].Vel, 500);
        EXPECT_FLOAT_EQ(belt.Timeout, 2.0f); // left by the clamp sequence
        EXPECT_EQ(Global_SampleMode.load(), 0);
    }
}

// --- Over the simulated drives ------------------------------------------------------------

class UnloadingOnDrivesTest : public PackWorldOperationTest {
protected:
    void SetUp() override
    {
        PackWorldOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        // Takes the geometry from the simulated drives themselves, so the task's parameters
        // describe the same belt and barriers the boxes move on. The drives exist only after the
        // base SetUp, hence the return above when that failed.
        UseGripperGeometry(drives->geometry());
    }
    // The start is the box's lower edge along the belt, whose middle is 0, so AddBox(-50, 100)
    // reaches from -50 to 50. The returned index is what BoxAt takes.
    int AddBox(double start, double length)
    {
        platform::tml::Box box = PackBox({50, 30, static_cast<float>(length)});
        box.start = start;
        return drives->addBox(box);
    }
    // Gives a copy of the box as it stands now, so it has to be called after the request has run
    // to see where the box went.
    platform::tml::Box BoxAt(int index) { return drives->boxes().at(static_cast<std::size_t>(index)); }
    // Only a box lying wholly between the belt's ends counts. One that sticks out over an end is
    // neither on the belt here nor off it below.
    bool OnBelt(const platform::tml::Box& b)
    {
        const double e = drives->geometry().beltHalfLength;
        return b.start >= -e && b.start + b.length <= e;
    }
    bool OffBelt(const platform::tml::Box& b, int side)
    {
        const double e = drives->geometry().beltHalfLength;
        // The whole box must have passed the end, with 0.01 mm allowed for rounding.
        return side > 0 ? b.start >= e - 0.01 : b.start + b.length <= -e + 0.01;
    }
    // One request from IDLE with a single 100 mm box in the belt's middle: answered once
    // with success and the box's length within `tolerance`, the box off the belt on `side`,
    // the task in IDLE and no drive action failed. The error lines the request wrote.
    std::vector<std::string> CarryOffOneBox(const T_Gripper_Operation& op, int side, double tolerance)
    {
        drives->removeBoxes();
        const int box = AddBox(-50, 100);
        Rest(Op::IDLE);
        const auto replies = Run(op);
        // Reading the error lines uses them up, so they are kept and returned for the caller to
        // search.
        const auto lines = Errors();
        EXPECT_EQ(replies.size(), 1u);
        // A plain condition, since a fatal assertion cannot be used in a function that returns a
        // value; it keeps replies[0] from being read when there is none.
        if (replies.size() == 1) {
            EXPECT_EQ(replies[0].Status, 0);
            EXPECT_NEAR(replies[0].Packs_OnGripper.Packs[0].Length, 100, tolerance);
        }
        EXPECT_TRUE(OffBelt(BoxAt(box), side));
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_TRUE(Matching(lines, "Do_GripperAction").empty());
        return lines;
    }
};

TEST_F(UnloadingOnDrivesTest, EmptyCarriesThePackOffTheBeltAndMeasuresIt)
{
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        CarryOffOneBox(PackCommand(Op::EMPTY, 400.0f * static_cast<float>(side), 60, {}), side, 4);
        EXPECT_NEAR(drives->axis(4).position, 60, 1.0); // clamps opened to the width asked
    }
}

TEST_F(UnloadingOnDrivesTest, PutaOfAllPacksUnloadsThemAcrossTheBarrier)
{
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        const auto lines = CarryOffOneBox(Puta(60.0f * static_cast<float>(side), 56, 1, 1), side, 3);
        // Exactly one such line means that the first barrier check already found both sides clear,
        // as expected with the box in the middle, and that no back-off followed.
        EXPECT_EQ(Matching(lines, Decimals("GG_TEST_PUTA : LSP_Active=0.000  LSM_Active=0.000")).size(), 1u);
    }
}

TEST_F(UnloadingOnDrivesTest, PutaOfTheFirstPackPutsItAndKeepsTheOther)
{
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        drives->removeBoxes();
        // The pack to put lies towards the put side, 20 mm before the one that stays.
        const int put = AddBox(side > 0 ? -20 : -80, 100);
        const int kept = AddBox(side > 0 ? -140 : 40, 100);
        Rest(Op::IDLE);
        const auto replies = Run(Puta(50.0f * static_cast<float>(side), 56, 1, 2));
        ASSERT_EQ(replies.size(), 1u);
        // Nothing holds the put pack back at the belt's end here, so it has passed the
        // barrier before the measured move; the barrier then sees the pack that stays, which
        // follows at a gap and is not taken along.
        EXPECT_EQ(replies[0].Status, GripperResult::PUT_NOPACK_GRAB);
        // Only checked to be above zero, because the length comes from the kept pack passing the
        // barrier and not from the pack that was put.
        EXPECT_GT(replies[0].Packs_OnGripper.Packs[0].Length, 0.0f);
        EXPECT_TRUE(OffBelt(BoxAt(put), side));
        EXPECT_TRUE(OnBelt(BoxAt(kept)));
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_TRUE(Matching(Errors(), "Do_GripperAction").empty());
    }
}

} // namespace

} // namespace unloading_test
