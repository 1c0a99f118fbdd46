#pragma once

// The gripper task: the object the task thread runs. Its exchange with the host (a command
// record taken from TaskCmd, the reply put into TaskMsg), the frame every operation is
// built on (states, numbered steps, drive commands sent to the drive communication and
// their results, exactly one reply per operation), the drive checks between moves, the
// current levels and speed override per load, the checks of a command's data and the
// planning of the loading and storing moves.

#include "gripper/base/BasicClass.h"
#include "gripper/drives/CommandRecords.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/records/HostMailboxes.h"
#include "gripper/records/OperationRecords.h"
#include "gripper/task/LimitSwitchLog.h"

#include <array>
#include <cstdint>
#include <string>

namespace gripper {

// The task thread's mailboxes: the host's commands and the replies (HostMailboxes.h), the
// drive commands and their results (3 slots of one T_CommCmd).
inline constexpr const char* CommCmdMBName = "MB_Grevon_Gripper_CommCmd";
inline constexpr const char* CommMsgMBName = "MB_Grevon_Gripper_CommMsg";
inline constexpr std::int32_t CommMBSlots = 3;
inline constexpr std::int32_t CommMBSlotSize = static_cast<std::int32_t>(T_CommCmd::Size);

// MER bits every drive check looks at: all but over current (8), LSN (7) and LSP (6).
inline constexpr std::int32_t DriveErrorMask = 0xFE3F;

// -1, 0 or 1: the side a finger position lies on.
inline float SignOf(float value) { return value > 0 ? 1.0f : (value < 0 ? -1.0f : 0.0f); }

// Results of the move planning besides 0.
namespace PlanResult {
inline constexpr std::int32_t GET_UNEXPECTED_CASE = -32032; // abs(Start_Bopen) > abs(Start_FBpos)
inline constexpr std::int32_t GET_FAILED = -32050;
inline constexpr std::int32_t PUT_FAILED = -32051;
} // namespace PlanResult

// A move of both clamps to absolute targets, tried at most `tries` times. With check, the
// actual positions must lie within 1.0 mm of the targets; a miss on the last try then ends
// the operation with failCode and failState when endOnLastFailure is set.
struct T_ClampSequence {
    std::string text;             // of the step, after "Do_Gripper_Sequence [try]: "
    std::uint8_t currentKind = 0; // clamp current preset
    float c1 = 0;                 // mm
    float c2 = 0;                 // mm
    float timeout = 0;            // s
    std::uint8_t motionKind = 0;  // motion preset
    bool check = false;
    bool endOnLastFailure = false;
    std::int32_t failState = GripperOp::ERROR;
    std::int32_t failCode = 0;
    std::int32_t tries = 1;
};

// The same for both fingers; with check, a miss on the last try always ends the operation.
struct T_FingerSequence {
    std::string text;             // of the step, after "Do_Gripper_Sequence : "
    std::uint8_t currentKind = 0; // finger current preset
    float f1 = 0;                 // mm
    float f2 = 0;                 // mm
    float timeout = 0;            // s
    std::uint8_t motionKind = 0;  // motion preset
    bool check = false;
    std::int32_t failState = GripperOp::ERROR;
    std::int32_t failCode = 0;
    std::int32_t tries = 1;
};

// Light-barrier statistic of one axis over repeated reads of its inputs.
struct T_DigIO_Statistic {
    float LSM_Active = 0;   // share of the good reads with LSM active
    float LSM_Inactive = 0; // 1 - LSM_Active
    float LSP_Active = 0;
    float LSP_Inactive = 0;
    float Succ_Read = 0;        // good reads / samples asked for
    std::int32_t Nsample = 0;   // samples asked for
    std::int32_t LSM_State = 0; // 1 active, 0 inactive, -1 undecided
    std::int32_t LSP_State = 0;
    bool operator==(const T_DigIO_Statistic&) const = default;
};
static_assert(sizeof(T_DigIO_Statistic) == 32);
using T_DigIO_Statistics = std::array<T_DigIO_Statistic, DriveAxes>; // CB, F1, F2, C1, C2

class T_Grevon_GripperTask : public T_BasicThreadMB {
public:
    // Starts in INIT (traced as coming from IDLE).
    T_Grevon_GripperTask(bool& ok, const std::string& name);

    // Keeps the four mailboxes, which stay owned by the thread; true when all are given.
    bool Assign_Mailboxes(T_Mailbox* taskCmd, T_Mailbox* taskMsg, T_Mailbox* commCmd, T_Mailbox* commMsg);

    // Takes one command from TaskCmd (waiting at most 0.1 s) into rec and traces it. A
    // reply the host has not read yet is dropped first. False when none came, or when
    // tracing it failed (the command is then not executed).
    [[nodiscard]] bool Recv_TaskCmd(T_Gripper_Operation& rec);
    // Drops the commands the host sent while the operation ran, then puts the reply into
    // TaskMsg (waiting at most 0.1 s for a slot). True when the reply was put.
    bool Send_TaskMsg(const T_Gripper_Operation& rec);

    // Traces the count and all five slots of a pack list; false when that failed.
    bool Report_PackList(const T_PackList& list, const std::string& name);

    // --- Drive exchange -----------------------------------------------------------------
    // Clear CommMsg, then put into CommCmd (0.1 s), numbered with the next Sequence (never 0),
    // which `sequence` gives back.
    [[nodiscard]] bool Send_CommCmd(const T_CommCmd& cmd, std::uint32_t& sequence);
    [[nodiscard]] bool Send_AGC_Table(const T_AGC_Table& table);
    [[nodiscard]] bool Recv_CommMsg(T_CommCmd& msg, float waitS);
    // Sends the command and waits for its result until its Timeout + 2 s have passed on
    // the program clock; a missing result becomes the command with Timeout_Code as Status.
    // Only the reply that carries the command's own Sequence is its result; one that comes in
    // the poll where the wait ends is taken all the same.
    // True when the result is a success and no drive shows a MER bit of DriveErrorMask.
    // It never ends the operation itself.
    [[nodiscard]] bool Do_GripperAction(const T_CommCmd& cmd, T_CommCmd& msg);

    // --- State, step and operation frame --------------------------------------------------
    std::int32_t Timeout_Code() const; // -(1000 x iOperation + TaskStep)
    std::int32_t Get_State() const { return TaskState; }
    void Set_TaskState(std::int32_t state);
    std::int32_t Get_Step() const { return TaskStep; }
    void Set_Step(std::int32_t step);
    void Start_Operation(std::int32_t number, const std::string& name);
    void Next_Step(const std::string& text);
    // Do_GripperAction; a failure ends the operation in ERROR with the time-out code.
    [[nodiscard]] bool Do_Step_Action(const T_CommCmd& cmd, T_CommCmd& msg);
    [[nodiscard]] bool Check_Step_Timeout(bool ok, std::int32_t state);
    [[nodiscard]] bool Check_Step(bool ok, std::int32_t state, std::int32_t code);
    [[nodiscard]] bool Check_Step_Silent(bool ok, std::int32_t state, std::int32_t code);
    // The step "CHECK DRIVES" that opens the moving operations: a drive in error (as last
    // read) ends the operation in ERROR with DRIVE_CHECK_ERROR.
    [[nodiscard]] bool Check_Drives_Step();
    // The clamp-force table sent (step "SEND_TABLE : Send_AGC_Table", its end traced only
    // with traceSent) and its answer taken within 0.5 s, under the same step. Ends the
    // operation in ERROR: -32003 when the table could not be put, -32004 when no answer
    // came, the answer's Status when it is not 0.
    [[nodiscard]] bool Send_Table_Step(const T_AGC_Table& table, bool traceSent);
    // The exits reply and set the next state. Only the first exit of an operation does so:
    // a check that already ended it through a failed drive step is not answered twice. An
    // operation the task started without a request (see Start_Unrequested) puts no reply.
    bool Exit_Operation_OK(std::int32_t state);
    void Exit_Operation_Error(std::int32_t state, std::int32_t code);
    void Exit_Operation_Timeout();

    void Trace_StepBegin();
    void Trace_StepEnd();
    void Error_StepEnd();
    void Trace_OperationBegin();
    void Trace_OperationEnd();

    // --- State machine ----------------------------------------------------------------------
    // One pass: the handler of the current state. True when the pass did something, false
    // when it found nothing to do (the resting states have then waited for a request). An
    // exception is caught here: an operation it interrupts is answered once with its
    // time-out code and ends in ERROR, so that it is never begun again by itself.
    bool Execute();
    bool GG_INIT();
    bool GG_IDLE();
    bool GG_ERROR();
    // A state without operation (2, 3, 4, or outside -2..20): ERROR, which resets the drives.
    bool GG_ELSE();
    // --- Reference and calibration (each ends with one reply) -----------------------------
    bool GG_REF();
    bool GG_CALIBRATE();
    // --- Unloading: empty the belt, put packs into a chute -----------------------------------
    bool GG_EMPTY();
    bool GG_TEST_PUTA();
    // --- Shelf slot: check it is free, push packs into it ----------------------------------
    bool GG_SLOT_CHECK();
    bool GG_SLOT_PUSH();
    // --- Measuring with the belt: identify one pack, move until a barrier ------------------
    bool GG_IDENTIFY_PACK();
    bool GG_MOVE_UNTIL();
    // --- Loading onto the belt and storing on a shelf ---------------------------------------
    bool GG_TEST_GET();
    bool GG_TEST_PUTS();
    // --- Housekeeping operations (each ends with one reply) ---------------------------------
    bool GG_RESET();
    bool GG_CLOSE();
    bool GG_ACQUIRE();
    bool GG_RELEASE();
    bool GG_SW_VERSION();
    bool GG_IO_STATUS();
    bool GG_SRV_STATUS();

    // Between Start_Operation and the operation's first exit.
    bool Operation_Open() const { return operationOpen_; }

    // --- Motion presets and drive reads ---------------------------------------------------
    // Vel = override limited to 0.3..1.0 (0.3 when it is no number) x 300 x factor, Acc the
    // same factor x 1500.
    void Set_Finger_Speed(T_AxisBlock& block, float factor);
    // Speeds and accelerations of a preset kind 0..13 (some kinds fill whole axis blocks).
    // False, and nothing changed, for a kind above 13, and for a kind scaled by
    // Global_Override while the override is not a number above 0.
    bool Set_Axis_Motion_Preset(T_CommCmd& cmd, std::uint8_t kind);
    // Drive command 14 as a step action, then a copy of Global_DriveStatus.
    [[nodiscard]] bool GET_Task14_DriveStatus(T_DriveStatus& status, const std::string& text);
    // Drive command 13 as a step action: actual positions and currents.
    [[nodiscard]] bool GET_Task13ApplValues(T_ApplValues& values, const std::string& text);
    // GET_Task13ApplValues, then the value table while the window's "Task13 Monitor" is on.
    [[nodiscard]] bool GET_AAV_Task13(T_ApplValues& values, const std::string& text);
    // GET_AAV_Task13 under the caption OperationName + "[step]" + suffix.
    [[nodiscard]] bool GET_AAV_Step(T_ApplValues& values, const std::string& suffix = "");
    // Five lines on the error channel: caption, axis names, positions, currents, blank.
    void Report_ApplValues(const T_ApplValues& values, const std::string& text);

    // --- Step toolkit ---------------------------------------------------------------------
    // Currents of both fingers (kinds 7, 8) or both clamps (kinds 0..6); another kind
    // writes the default currents and gives false.
    bool Set_Finger_CurrentPreset(T_CommCmd& cmd, std::uint8_t kind);
    bool Set_Clamp_CurrentPreset(T_CommCmd& cmd, std::uint8_t kind);
    // Moves both clamps (fingers) as the sequence says; true when a try succeeded (with
    // check: reached its targets). A read that fails inside the check has ended the operation.
    [[nodiscard]] bool Do_Gripper_Sequence(const T_ClampSequence& sequence);
    [[nodiscard]] bool Do_Gripper_Sequence_Fingers(const T_FingerSequence& sequence);
    // Drive command 10 for both clamps, without position differences: the control word (0
    // both in position mode; 1 C1, 256 C2 under torque control), their targets, their
    // current references and the time-out. Everything else in cmd stays as it is.
    static void Set_Clamp_TorqueMode(T_CommCmd& cmd, std::int16_t controlMode, float c1, float c2, float cur1,
                                     float cur2, float timeout);

    // --- Drive checks and light-barrier statistics ----------------------------------------
    // Samples the inputs of the masked axes n times (drive command 17, a step action) and
    // computes each masked axis's statistic. The drive communication takes at most 100
    // samples, so a larger n is sent and counted as 100.
    [[nodiscard]] bool GET_Task17_DigitalIO(T_DigIO_Statistics& stats, std::int32_t mask, std::int32_t n,
                                            const std::string& text);
    bool Compute_DigIO_Statistic(T_DigIO_Statistic& stat, const T_AxisBlock& block, std::int32_t n,
                                 const std::string& text);
    bool Report_DigIO_Statistic(const T_DigIO_Statistic& stat, const std::string& text);
    bool Report_DigIO_Statistics(const T_DigIO_Statistics& stats, const std::string& text);
    [[nodiscard]] bool Set_CB_Position_Zero(const std::string& text);
    [[nodiscard]] bool CHECK_and_REPORT_Drives(const std::string& text);
    [[nodiscard]] bool CHECK_Clamp_Position(const std::string& text, float c1, float c2, float tolerance);
    [[nodiscard]] bool CHECK_Finger_Position(const std::string& text, float f1, float f2, float tolerance);
    // "DRIVE ERROR : " + name + " : " and " : " + text per set bit of MER and mask, 15 down
    // to 0; empty when none is set.
    static void Report_DriveError(const T_NodeStatus& status, const std::string& name, std::string& text,
                                  std::int32_t mask);
    [[nodiscard]] bool CHECK_Drive_MER(const T_NodeStatus& status, const std::string& name, std::int32_t mask);
    [[nodiscard]] bool CHECK_Drives_MER();
    [[nodiscard]] bool CHECK_Drives();

    // --- Light-barrier length estimate ----------------------------------------------------
    // The length (mm) the belt barriers saw in the sample log of the last sampled command:
    // the barrier of the side `direction` points to (LSP above 0, LSM below, none at 0),
    // from its first to its last covered sample, plus offset. Writes the filtered flags back
    // into the log and, while the window's "LOG Limit Switches" is ticked, the log on the
    // error channel. False, and length 0, when no covered range was found. `reading` says
    // what the log tells with packs riding at up to `speed` mm/s reached at `acceleration`
    // mm/s² (ReadLimitSwitchEvaluation); when unsure, an error line says how far apart the
    // samples were.
    // `sentMs`: when the sampled command was sent (program clock); a log whose span did not
    // begin after it, or has not ended, is another command's and tells nothing (unsure).
    bool Evaluate_LimitSwitch_Log(float& length, const std::string& caller, float offset, float direction,
                                  double speed, double acceleration, T_LS_Reading& reading,
                                  std::int64_t sentMs = kNoTimeMs);
    // Sends cmd with the sample log running in `mode` (1 belt, 2 finger F1 position, 3 belt and
    // finger F1 positions), then
    // estimates the length as above (direction = the request's FingerPos, the speed and
    // acceleration the highest of the belt and fingers cmd moves) and switches the sampling off. With
    // endOnFailure a failed command ends the operation (a step action), otherwise it is only
    // sent (Do_GripperAction, end trace on success). True when the command succeeded; the
    // estimate is made either way.
    [[nodiscard]] bool Run_Sampled_Step(const T_CommCmd& cmd, std::int32_t mode, bool endOnFailure,
                                        const std::string& caller, float offset, float& length,
                                        T_LS_Reading& reading);
    // Ends an operation whose move ran to its end but whose barrier samples were too far apart
    // to tell a length or no pack from: MEASURE_UNSURE, state IDLE, the first pack's measured
    // length and width 0 in the reply (an unsure length must never be read as a measure),
    // then the error line check + " = SAMPLES TOO FAR APART (-19)". Its own code: a refusal
    // before any move and a failed drive answer the step's time-out code, never this one.
    void Exit_Samples_Unsure(const std::string& check);

    // --- Needed current and speed override --------------------------------------------------
    // y0 + (x - x0) / (x1 - x0) x (y1 - y0); y0 when x1 = x0.
    static double Interpolate(double x, double x0, double x1, double y0, double y1);
    // Current levels and override from the load of the packs of TEST_GET, TEST_PUTS and
    // TEST_PUTA. Pack figures that are no finite numbers are refused: error line, the start
    // level restored, false.
    bool Compute_Needed_Current(const T_Gripper_Operation& rec, bool& noDimensions);
    bool RESET_Needed_Current();
    static float Pass_Value([[maybe_unused]] float a, float b) { return b; }

    // --- Command data checks --------------------------------------------------------------
    // Over the first min(Nactive, 5) packs; a width or length that is no number stays the
    // widest or longest, so that no check passes on it.
    static bool Get_PackList_Dimensions(const T_Gripper_Operation& rec, float& maxWidth, float& maxLength,
                                        float& sumLength);
    [[nodiscard]] bool CHECK_DATA_Plausibility(const T_Gripper_Operation& rec);
    [[nodiscard]] bool CHECK_DATA_PlausibilityRec(const T_Gripper_Operation& rec);

    // --- Move planning --------------------------------------------------------------------
    // 0, PlanResult::GET_UNEXPECTED_CASE or PlanResult::GET_FAILED (also for inputs, home
    // positions, current levels or an override that are no usable numbers).
    std::int32_t Prepare_GET_Move(T_AGC_Table& table, T_CommCmd& fingerCmd, T_CommCmd& torqueCmd,
                                  T_CommCmd& loadingCmd, const T_Gripper_Operation& rec);
    // 0 or PlanResult::PUT_FAILED.
    std::int32_t Prepare_PUT_Move(T_AGC_Table& table, T_CommCmd& fingerCmd, T_CommCmd& torqueCmd,
                                  T_CommCmd& loadingCmd, const T_Gripper_Operation& rec, bool separate);

    T_Gripper_Operation TaskCmdRec; // the command being carried out, answered from
    std::int32_t iOperation = 0;    // number of the running operation
    std::string OperationName;      // "GG_" + the operation's name
    std::string StepText;
    // The drive command the operations fill and send from step to step, and its result.
    T_CommCmd CommCmdRec;
    T_CommCmd CommMsgRec;

protected:
    // Clears what waits in a mailbox the other side should have emptied, with the
    // overlap lines.
    void DropOverlap(T_Mailbox* mailbox, const std::string& direction, const std::string& mailboxName);

    T_Mailbox* TaskCmd = nullptr;
    T_Mailbox* TaskMsg = nullptr;
    T_Mailbox* CommCmd = nullptr;
    T_Mailbox* CommMsg = nullptr;

    std::int32_t TaskState = 0; // -2 ERROR, -1 INIT, 0 IDLE, or the running operation's code
    std::int32_t PrevTaskState = 0;
    std::int32_t TaskStep = 0;

    // The handler of an operation state (1, 5..20).
    virtual bool Run_Operation();
    // The request of the running operation has had its reply already (a CLOSE run again):
    // the operation puts no second one.
    void Reply_Only_If_Owed() { unrequested_ = requestAnswered_; }
    // ACQUIRE and RELEASE: the host takes or gives back the gripper.
    bool Hand_Over(bool acquired);

private:
    // A request taken makes it the state; its one reply is then owed.
    bool Start_Request(std::int32_t code);
    // Answers the request at once with a status and stays.
    bool Refuse_Request(std::int32_t status);
    // The task starts an operation on its own (the drive reset of ERROR, the reference
    // after start): it answers only a request that has had no reply yet.
    void Start_Unrequested(std::int32_t state);
    // Puts the operation's reply unless the operation was started without a request.
    void Put_OperationReply();
    void End_Interrupted_Operation();

    bool requestAnswered_ = true; // the last request taken has had its one reply
    bool unrequested_ = false;    // the running operation owes no reply

    // Clears CommMsg, then puts into CommCmd (0.1 s).
    [[nodiscard]] bool PutDriveMessage(const std::uint8_t* bytes, std::size_t length);

    bool operationOpen_ = false; // between Start_Operation and its first exit
    std::uint32_t commSequence_ = 0; // the Sequence of the last drive command sent
};

} // namespace gripper
