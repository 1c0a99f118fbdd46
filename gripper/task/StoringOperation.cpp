// The storing operation: packs from the belt onto a shelf place. The belt first brings the
// front pack to the fingers (which proves that a pack is there), the clamps close on it,
// packs that stay on the gripper are pulled back from the ones to put, and the put itself
// runs in the drives' loading mode while finger 1's position is logged with the belt
// barriers, which gives the length of what left the belt.

#include "gripper/task/GripperTask.h"

#include "gripper/base/Utilities.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/task/TaskGlobals.h"

#include <cmath>
#include <string>

namespace gripper {

namespace {

namespace Op = GripperOp;
namespace Result = GripperResult;

constexpr std::int32_t kClampsNotInPlace = -32065;
constexpr std::int32_t kFingersNotAtZero = -32072;
constexpr std::int32_t kRecoveryGaveUp = -32061;

constexpr double kNoPackTravel = 980.0; // mm of belt travel that found no pack
constexpr float kActiveShare = 0.01f;     // share of samples from which a barrier counts as covered
constexpr std::int32_t kStoreBarrierSamples = 10;
constexpr std::int32_t kFreeingPasses = 5;
constexpr float kSameWidthMargin = 6.0f;  // mm
constexpr std::uint16_t kOverCurrent = 0x0100; // MER bit 8

// A move that ran into its time-out may still have done its work. It counts as done when no
// drive reports an error (clamps pressing on a pack may show over current) and the two axes
// tested stand near where they were sent; the texts name the move.
struct T_TimeoutRecovery {
    const char* timeout;        // error: what ran into its time-out
    const char* noValues;       // error: no positions read after it
    const char* noStatus;       // error: no drive status read after it
    const char* restarted;      // trace: going on
    const char* positionError;  // error: the axes are not where they were sent
    const char* statusError;    // error: a drive reports an error
    std::size_t firstAxis;      // the first of the two axes tested, the second follows it
    double tolerance;           // mm, exclusive
};

constexpr T_TimeoutRecovery kPutMoveRecovery{
    " : CASE_000014 : LOADING-MODE Timeout",
    " : CASE_000014 : No position and current after LOADING-MODE Timeout",
    " : CASE_000014 : No drive status after LOADING-MODE Timeout",
    " : CASE_000014 : Restarted Execution after Error",
    " : CASE_000014 : ERROR in finger position after LOADING-MODE Timeout",
    " : CASE_000014 : ERROR in drive status after LOADING-MODE Timeout",
    F1,
    2.0,
};

constexpr T_TimeoutRecovery kClampOpenRecovery{
    " : CASE_000019 : MOVEABS Clamps to Pack.Width+10 - Timeout",
    " : CASE_000019 : No position and current after MOVEABS Clamps to Pack.Width+10 - Timeout",
    " : CASE_000019 : No drive status after MOVEABS Clamps to Pack.Width+10 - Timeout",
    " : CASE_000019 : Restarted Execution after Error",
    " : CASE_000019 : ERROR in clamp position after MOVEABS Clamps to Pack.Width+10 - Timeout",
    " : CASE_000019 : ERROR in drive status after MOVEABS Clamps to Pack.Width+10 - Timeout",
    C1,
    3.0,
};

// Belt and fingers without any error bit; the clamps may show over current only.
bool DrivesClear(const T_DriveStatus& status)
{
    for (std::size_t axis : {CB, F1, F2})
        if (status[axis].MER != 0)
            return false;
    for (std::size_t axis : {C1, C2})
        if ((status[axis].MER & ~kOverCurrent) != 0)
            return false;
    return true;
}

// True when the operation may go on as if the move had succeeded; it tests the actual
// values the drive communication read when it gave the move up.
bool Recover_AfterTimeout(T_Grevon_GripperTask& task, const T_TimeoutRecovery& r, float target1, float target2)
{
    const std::string& name = task.Name;
    task.Error(name + r.timeout);
    if (!Global_ActualValuesOK) {
        task.Error(name + r.noValues);
        return false;
    }
    const T_ApplValues values = Global_ApplValues.Get();
    if (!Global_DriveStatusOK) {
        task.Error(name + r.noStatus);
        return false;
    }
    if (!DrivesClear(Global_DriveStatus.Get())) {
        task.Error(name + r.statusError);
        return false;
    }
    const auto near = [&](std::size_t axis, float target) {
        return std::fabs(static_cast<double>(values.Pos[axis]) - static_cast<double>(target)) < r.tolerance;
    };
    if (!(near(r.firstAxis, target1) && near(r.firstAxis + 1, target2))) {
        task.Error(name + r.positionError);
        return false;
    }
    task.Trace(name + r.restarted);
    return true;
}

// One run of the operation. Each phase returns false once the operation has ended (its
// one reply is then out and nothing more is sent).
class T_PutRun {
public:
    explicit T_PutRun(T_Grevon_GripperTask& task)
        : t_(task), rec_(task.TaskCmdRec), cmd_(task.CommCmdRec),
          s_(rec_.FingerPos > 0 ? 1.0f : (rec_.FingerPos < 0 ? -1.0f : 0.0f)),
          d_(static_cast<float>(Global_GripperPar_Values.Get().Half_Finger_LB_Dist))
    {
    }

    bool Execute()
    {
        if (!CheckAndPlan() || !FreePutSide() || !BringPackToFingers() || !ClampPack())
            return false;
        if (rec_.Pack_List.Nactive < rec_.Packs_OnGripper.Nactive && !Separate())
            return false;
        if (!LoadClampTable() || !PutMove() || !Withdraw())
            return false;
        if (unsure_) {
            t_.Exit_Samples_Unsure("PUT-CHECK");
            return false;
        }
        if (length_ == 0) {
            t_.Exit_Operation_Error(Op::IDLE, Result::PUT_NOPACK_LS);
            t_.Error("PUT-CHECK = PUT_NOPACK_LS (" + std::to_string(Result::PUT_NOPACK_LS) + ")");
            return false;
        }
        return t_.Exit_Operation_OK(Op::IDLE);
    }

private:
    // The pack to put and its neighbour on the belt have about the same width when it is
    // less than 6 mm wider; then separating needs the wider opening of the clamps. CHECK
    // DATA has held the count of packs on the belt within the list's five slots.
    bool SameWidth() const
    {
        const std::int32_t onBelt = rec_.Packs_OnGripper.Nactive;
        if (rec_.Pack_List.Nactive != 1 || onBelt <= 1)
            return false;
        const auto& packs = rec_.Packs_OnGripper.Packs;
        const bool plus = rec_.FingerPos > 0;
        const T_Pack& put = plus ? packs[static_cast<std::size_t>(onBelt - 1)] : packs[0];
        const T_Pack& neighbour = plus ? packs[static_cast<std::size_t>(onBelt - 2)] : packs[1];
        return put.Width - neighbour.Width < kSameWidthMargin;
    }

    // A relative or move-until belt move in the direction of the speed's factor.
    bool SendBeltMove(std::int16_t code, float pos, float distance, float direction, float timeout)
    {
        cmd_.Axis[CB].Pos = pos;
        cmd_.Axis[CB].MoveD = distance;
        t_.Set_Finger_Speed(cmd_.Axis[CB], direction);
        cmd_.OperationActive = AxisMask::CB;
        cmd_.Status = code;
        cmd_.Timeout = timeout;
        return t_.Do_Step_Action(cmd_, t_.CommMsgRec);
    }

    // The prepared torque command with other clamp targets, control word and time-out.
    bool SendClampTorque(std::int16_t controlMode, float c1, float c2, float timeout)
    {
        cmd_ = torqueCmd_;
        T_Grevon_GripperTask::Set_Clamp_TorqueMode(cmd_, controlMode, c1, c2, G_Current_L3, G_Current_L3, timeout);
        return t_.Do_Step_Action(cmd_, t_.CommMsgRec);
    }

    // Whether the belt barrier LSP (lsp) or LSM is covered in the belt's input samples.
    // False when the read failed, which has ended the operation.
    bool SampleBarrier(bool& covered, bool lsp, const std::string& reportCaption)
    {
        T_DigIO_Statistics stats;
        if (!t_.GET_Task17_DigitalIO(stats, AxisMask::CB, kStoreBarrierSamples, t_.Name))
            return false;
        t_.Report_DigIO_Statistics(stats, reportCaption);
        const float share = lsp ? stats[CB].LSP_Active : stats[CB].LSM_Active;
        covered = share >= kActiveShare;
        return true;
    }

    bool CheckAndPlan()
    {
        if (!t_.Check_Drives_Step())
            return false;
        t_.Next_Step("CALL : SET AXIS Conveyor  to 0.0");
        if (!t_.Set_CB_Position_Zero(t_.Name))
            return false;
        t_.Next_Step("CHECK DATA");
        if (!t_.Check_Step(t_.CHECK_DATA_Plausibility(rec_), Op::IDLE, t_.Timeout_Code()))
            return false;
        // Only the levels and the override count here: a put has packs of known sizes.
        bool noDimensions = false;
        t_.Compute_Needed_Current(rec_, noDimensions);
        sameWidth_ = SameWidth();

        t_.Next_Step("COMPUTE DATA");
        T_CommCmd fingerCmd;
        const std::int32_t plan = t_.Prepare_PUT_Move(table_, fingerCmd, torqueCmd_, loadingCmd_, rec_, sameWidth_);
        if (!t_.Check_Step(plan == 0, Op::ERROR, plan))
            return false;

        const float width = rec_.FingerWidth;
        return t_.Do_Gripper_Sequence({.text = "MOVEABS Clamps to FingerWidth",
                                       .currentKind = 1,
                                       .c1 = width,
                                       .c2 = width,
                                       .timeout = 2.0f,
                                       .motionKind = 10,
                                       .check = true,
                                       .endOnLastFailure = true,
                                       .failCode = kClampsNotInPlace,
                                       .tries = 3});
    }

    // A pack still in the barrier of the put side would end the move-until at once: the
    // belt steps back against the put direction, a few passes at most.
    bool FreePutSide()
    {
        for (std::int32_t pass = 0; pass < kFreeingPasses; ++pass) {
            t_.Next_Step("Do_Gripper_Sequence : Check LIMIT SWITCH before Move-Until");
            bool covered = false;
            if (!SampleBarrier(covered, rec_.FingerPos > 0, t_.Name + " before MOV UNTIL"))
                return false;
            if (!covered)
                return true;
            t_.Next_Step("Do_Gripper_Sequence : MOVE-UNTIL Conveyor to Opposite Direction");
            if (!SendBeltMove(CommCode::C_MOVEREL_07, 0.0f, -10.0f * s_, s_, 3.0f))
                return false;
        }
        return true;
    }

    // The belt runs until the front pack reaches the barrier and then on to the fingers; a
    // belt that runs (almost) its whole way met no pack.
    bool BringPackToFingers()
    {
        T_ApplValues values;
        if (!t_.GET_AAV_Step(values))
            return false;
        const float start = values.Pos[CB];
        t_.Next_Step("Do_Gripper_Sequence : MOVE-UNTIL Pack positioned to Finger");
        if (!SendBeltMove(CommCode::C_MOVE_UNTIL_09, 1000.0f, d_ * s_, s_, 10.0f))
            return false;
        if (!t_.GET_AAV_Step(values))
            return false;
        const double travel = std::fabs(static_cast<double>(start) - static_cast<double>(values.Pos[CB]));
        t_.Trace("CB_MoveDiff : " + FloatToText3(travel));
        if (travel >= kNoPackTravel) {
            t_.Exit_Operation_Error(Op::IDLE, Result::PUT_NOPACK_MU);
            t_.Error("PUT-CHECK = PUT_NOPACK_MU (" + std::to_string(Result::PUT_NOPACK_MU) + ")");
            return false;
        }
        return true;
    }

    bool ClampPack()
    {
        const float target = rec_.Pack_List.Packs[0].Width + 3.0f;
        if (!t_.Do_Gripper_Sequence({.text = "MOVEABS Clamps to Pack.Width + 3.0",
                                     .currentKind = 0,
                                     .c1 = target,
                                     .c2 = target,
                                     .timeout = 2.0f,
                                     .motionKind = 10,
                                     .check = true,
                                     .endOnLastFailure = true,
                                     .failCode = kClampsNotInPlace,
                                     .tries = 3}))
            return false;
        T_ApplValues values;
        return t_.GET_AAV_Step(values);
    }

    // More packs on the belt than to put: the clamps hold the packs to put while the belt
    // pulls the others back. Those still in the opposite barrier afterwards were not
    // separated.
    bool Separate()
    {
        float maxW = 0;
        float maxL = 0;
        float sumL = 0;
        T_Grevon_GripperTask::Get_PackList_Dimensions(rec_, maxW, maxL, sumL);
        const bool plus = rec_.FingerPos > 0;
        const std::int16_t torqueMode = plus ? 256 : 1;

        t_.Next_Step("Do_Gripper_Sequence : SWITCH TO POS-TORQUE-MODE");
        if (!SendClampTorque(torqueMode, plus ? maxW + 40 : maxW, plus ? maxW : maxW + 40, 0.2f))
            return false;
        t_.Next_Step("Do_Gripper_Sequence : MOVE-REL Packs to compress PUT");
        if (!SendBeltMove(CommCode::C_MOVEREL_07, cmd_.Axis[CB].Pos, 80.0f * s_, s_, 0.7f))
            return false;
        if (!sameWidth_) {
            t_.Next_Step("Do_Gripper_Sequence : SWITCH TO POS-TORQUE-MODE SEPERATING");
            if (!SendClampTorque(torqueMode, plus ? maxW - 3 : maxW, plus ? maxW : maxW - 3, 0.2f))
                return false;
        }
        t_.Next_Step("Do_Gripper_Sequence : MOVEREL Packs to seperate from first packs");
        if (!SendBeltMove(CommCode::C_MOVE_UNTIL_09, std::fabs(50.0f + d_ + 20.0f), -s_ * d_, -s_, 2.0f))
            return false;

        t_.Next_Step("Do_Gripper_Sequence : Check OPPOSITE LIMIT SWITCHES after SEPARATION");
        bool covered = false;
        if (!SampleBarrier(covered, !plus, t_.Name + " after SEP"))
            return false;
        if (!covered)
            return true;
        t_.Next_Step("Do_Gripper_Sequence : Switch Back to POS-Mode");
        if (!SendClampTorque(0, maxW + 3, maxW + 3, 0.5f))
            return false;
        t_.Exit_Operation_Error(Op::IDLE, Result::PUT_SEPARATION_ERROR);
        return false;
    }

    // The clamps under torque on the packs, then the clamp-force table the put works through.
    bool LoadClampTable()
    {
        t_.Next_Step("Do_Gripper_Sequence : SWITCH TO POS-TORQUE-MODE");
        cmd_ = torqueCmd_;
        if (!t_.Do_Step_Action(cmd_, t_.CommMsgRec))
            return false;

        return t_.Send_Table_Step(table_, true);
    }

    // The put in loading mode. A put move that ran into its time-out goes on when fingers
    // and drives show that it was done.
    bool PutMove()
    {
        t_.Next_Step("Do_Gripper_Sequence : LOADING-MODE");
        for (std::size_t axis : {CB, F1, F2})
            loadingCmd_.Axis[axis].MoveD = 100.0f;
        for (std::size_t axis : {C1, C2})
            loadingCmd_.Axis[axis].MoveD = 250.0f;
        T_ApplValues values;
        if (!t_.GET_AAV_Step(values))
            return false;
        // Planned relative to where the belt stands now.
        loadingCmd_.Axis[CB].Pos += values.Pos[CB];

        cmd_ = loadingCmd_;
        T_LS_Reading reading = T_LS_Reading::Unsure;
        const bool moved = t_.Run_Sampled_Step(cmd_, 2, false, "CASE  Loading Mode [Pos_F1]", d_, length_, reading);
        // Samples too far apart tell nothing of what was put: the put goes on, and answers that
        // its measure is unsure.
        if (reading == T_LS_Reading::Unsure)
            unsure_ = true;
        if (!moved &&
            !Recover_AfterTimeout(t_, kPutMoveRecovery, loadingCmd_.Axis[F1].Pos, loadingCmd_.Axis[F2].Pos)) {
            t_.Exit_Operation_Error(Op::ERROR, kRecoveryGaveUp);
            return false;
        }
        rec_.Packs_OnGripper.Packs[0].Length = length_;
        return true;
    }

    // Clamps off the packs, fingers home, belt position back to zero.
    bool Withdraw()
    {
        const float open = rec_.Pack_List.Packs[0].Width + 10.0f;
        if (!t_.Do_Gripper_Sequence({.text = "MOVEABS Clamps to Pack.Width + 10",
                                     .currentKind = 0,
                                     .c1 = open,
                                     .c2 = open,
                                     .timeout = 1.0f,
                                     .motionKind = 10,
                                     .tries = 3})) {
            if (!t_.Operation_Open())
                return false;
            if (!Recover_AfterTimeout(t_, kClampOpenRecovery, open, open)) {
                t_.Exit_Operation_Error(Op::ERROR, kRecoveryGaveUp);
                return false;
            }
        }
        if (!t_.Do_Gripper_Sequence_Fingers({.text = "MOVEABS Fingers to Zero",
                                             .currentKind = 7,
                                             .f1 = 0.0f,
                                             .f2 = 0.0f,
                                             .timeout = 2.0f,
                                             .motionKind = 7,
                                             .check = true,
                                             .failCode = kFingersNotAtZero,
                                             .tries = 3}))
            return false;
        t_.Next_Step("Do_Gripper_Sequence : SET AXIS Conveyor  to 0.0");
        return t_.Set_CB_Position_Zero(t_.Name);
    }

    T_Grevon_GripperTask& t_;
    T_Gripper_Operation& rec_;
    T_CommCmd& cmd_; // the drive command, reused from step to step
    const float s_;  // put direction: sign of FingerPos
    const float d_;  // barrier to finger tip, mm
    bool sameWidth_ = false;
    T_AGC_Table table_;
    T_CommCmd torqueCmd_;
    T_CommCmd loadingCmd_;
    float length_ = 0; // what the barriers saw leave the belt during the put
    bool unsure_ = false; // the put's samples were too far apart to tell what it put
};

} // namespace

bool T_Grevon_GripperTask::GG_TEST_PUTS()
{
    Start_Operation(Op::TEST_PUTS, "GG_TEST_PUTS");
    T_PutRun run(*this);
    return run.Execute();
}

} // namespace gripper
