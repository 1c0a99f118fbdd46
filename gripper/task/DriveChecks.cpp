// Checks the operations make between their drive moves: light-barrier statistics from
// repeated input reads, the conveyor's zero, clamp and finger positions against their
// targets, and the drives' motion error registers.

#include "gripper/task/GripperTask.h"

#include "gripper/base/Utilities.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gripper {

namespace {

// The position in this list is the axis number used throughout: the index into the per-axis arrays
// and the bit in an axis mask, so the order must not change.
constexpr std::array<const char*, DriveAxes> kAxisNames = {"CB", "F1", "F2", "C1", "C2"};

// Texts of the MER bits, bit 0 first.
constexpr std::array<const char*, 16> kMerTexts = {
    "CAN bus error",
    "Short curcuit",
    "Invalid data setup",
    "Control error",
    "Serial comm. error",
    "Hall Sensor Missing or Position wraparound",
    "LSP active",
    "LSN active",
    "Over current",
    "I2t",
    "Over temperature - Motor",
    "Over temperature - Drive",
    "Over Voltage",
    "Under Voltage",
    "Command Error",
    "Enable Input is inactive",
};

constexpr std::int32_t kMaxSamples = 100; // the drive communication takes no more

// The set bits of MER and mask, from 15 down to 0.
template <class F>
void ForEachSetBit(const T_NodeStatus& status, std::int32_t mask, F f)
{
    // Only bits 0 to 15 are visited, so a mask bit above 15 reports nothing and the index into
    // kMerTexts stays in range.
    const std::uint32_t bits = static_cast<std::uint32_t>(status.MER) & static_cast<std::uint32_t>(mask);
    for (int bit = 15; bit >= 0; --bit)
        if (bits & (1u << bit))
            f(bit, kMerTexts[static_cast<std::size_t>(bit)]);
}

// count / reads > num / den, in counts: the counts are whole numbers, and a share held as
// a float would put the boundary on either side.
bool ShareAbove(double count, double reads, double num, double den)
{
    // Multiplying across avoids the division. The comparison is strict: 67 of 100 reads against
    // 67/100 gives 6700 > 6700 and fails, 68 passes.
    return count * den > reads * num;
}

} // namespace

bool T_Grevon_GripperTask::GET_Task17_DigitalIO(T_DigIO_Statistics& stats, std::int32_t mask, std::int32_t n,
                                                const std::string& text)
{
    // Cleared before the drive command goes out, so that a failure leaves no figures of an earlier
    // sampling behind.
    stats = {};
    // Counted against the samples actually taken.
    const std::int32_t samples = std::min(n, kMaxSamples);
    // Local records, so that sampling between two moves leaves the command prepared in CommCmdRec
    // and the result in CommMsgRec alone.
    T_CommCmd cmd;
    T_CommCmd msg;
    cmd.OperationActive = static_cast<std::uint16_t>(mask & AxisMask::All);
    cmd.Status = CommCode::C_SAMPLE_DIGITAL_IO_17;
    cmd.Timeout = 5.0f;
    // The sample count travels in 16 bits. Without the lower limit a very negative n would wrap to
    // a positive count, -40000 to 25536.
    cmd.Reserved = static_cast<std::int16_t>(std::max<std::int32_t>(samples, INT16_MIN));
    if (!Do_Step_Action(cmd, msg)) {
        Error("GripperTask.GET_Task17_DigitalIO : " + text);
        return false;
    }
    for (std::size_t i = 0; i < DriveAxes; ++i)
        if (cmd.OperationActive & (1u << i))
            Compute_DigIO_Statistic(stats[i], msg.Axis[i], samples, text);
    return true;
}

// The sampling result reuses the motion fields of the axis block as counters: Acc holds the good
// reads, Pos the reads with LSP active, MoveD those with LSM active.
bool T_Grevon_GripperTask::Compute_DigIO_Statistic(T_DigIO_Statistic& stat, const T_AxisBlock& block, std::int32_t n,
                                                   const std::string& text)
{
    const double reads = block.Acc;
    // Written as a negation so that a read count that is not a number is refused along with zero.
    // It also guards both divisions below, and stat stays untouched.
    if (!(reads > 0 && n > 0)) {
        Error("Compute_DigIO_Statistic : " + text);
        return false;
    }
    const double lsp = block.Pos;
    const double lsm = block.MoveD;
    stat.LSP_Active = static_cast<float>(lsp / reads);
    stat.LSM_Active = static_cast<float>(lsm / reads);
    stat.LSP_Inactive = 1.0f - stat.LSP_Active;
    stat.LSM_Inactive = 1.0f - stat.LSM_Active;
    stat.Nsample = n;
    stat.Succ_Read = static_cast<float>(reads / n);
    stat.LSM_State = -1;
    stat.LSP_State = -1;

    // Read share at least 0.99999, or 1 - 1/n above 3 samples; decided above 0.67 of the
    // good reads, or above 0.74999 when n > 3 (1 - 1/n is never below that there).
    const bool many = n > 3;
    // For n = 10, nine good reads are enough. For n = 3 the test is reads * 100000 >= 299997, so
    // all three must be good.
    const bool enoughReads = many ? reads >= n - 1 : reads * 100000.0 >= n * 99999.0;
    // The limit lies just under 0.75 so that 3 of 4 decides: 300000 > 299996. With three reads or
    // fewer they must all agree, since 2 of 3 gives 200 > 201.
    const double num = many ? 74999 : 67;
    const double den = many ? 100000 : 100;
    if (enoughReads) {
        // Both limits are above one half, so at most one branch can hold. A mixed result matches
        // neither and keeps the -1 set above.
        const auto decide = [&](double active, std::int32_t& state) {
            if (ShareAbove(active, reads, num, den))
                state = 1;
            else if (ShareAbove(reads - active, reads, num, den))
                state = 0;
        };
        decide(lsm, stat.LSM_State);
        decide(lsp, stat.LSP_State);
    }
    return true;
}

bool T_Grevon_GripperTask::Report_DigIO_Statistic(const T_DigIO_Statistic& stat, const std::string& text)
{
    Error(text + " : LSP_Active=" + FloatToText3(stat.LSP_Active) + "  LSM_Active=" + FloatToText3(stat.LSM_Active) +
          "  Succ_Read=" + FloatToText3(stat.Succ_Read) + "  Nsample=" + std::to_string(stat.Nsample));
    return true;
}

bool T_Grevon_GripperTask::Report_DigIO_Statistics(const T_DigIO_Statistics& stats, const std::string& text)
{
    // Nsample is still 0 for axes outside the mask and for those whose computation failed, so they
    // are left out.
    for (const T_DigIO_Statistic& stat : stats)
        if (stat.Nsample > 0)
            Report_DigIO_Statistic(stat, text);
    return true;
}

// Fills the shared CommCmdRec but sets just these four fields. The others keep what an earlier
// step left there. When the command fails, Do_Step_Action has already ended the operation.
bool T_Grevon_GripperTask::Set_CB_Position_Zero(const std::string& text)
{
    Next_Step("Do_Gripper_Sequence : SET AXIS POSITION");
    CommCmdRec.OperationActive = AxisMask::CB;
    CommCmdRec.Status = CommCode::C_SET_AXIS_POSITION_16;
    CommCmdRec.Timeout = 1.0f;
    CommCmdRec.Axis[0].Pos = 0;
    const bool ok = Do_Step_Action(CommCmdRec, CommMsgRec);
    if (!ok)
        Error("Set_CB_Position_Zero : " + text);
    return ok;
}

// True means that the status could be read, not that the drives are free of errors: set MER bits
// are written as error lines and do not change the result.
bool T_Grevon_GripperTask::CHECK_and_REPORT_Drives(const std::string& text)
{
    T_DriveStatus status;
    if (!GET_Task14_DriveStatus(status, "")) {
        Error("CHECK_and_REPORT_Drives : GET_Task14_DriveStatus : " + text);
        return false;
    }
    Trace(text);
    const T_DriveStatus last = Global_DriveStatus.Get();
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        std::string report;
        Report_DriveError(last[i], kAxisNames[i], report, DriveErrorMask);
        if (!report.empty())
            Error(report);
    }
    return true;
}

namespace {

// Both actual values within |tolerance| of their targets; otherwise the two error lines.
struct PairCheck {
    const char* check; // "CHECK_Clamp_Position"
    const char* first; // "C1"
    const char* second;
    // The second value is taken from the next index, so a pair must be neighbours in axis order: 1
    // gives F1 and F2, 3 gives C1 and C2.
    std::size_t firstIndex; // into T_ApplValues
};

// A failed read has already ended the operation. A miss by itself does not, which lets the caller
// try again, but the drive read made to report it is a step action too and can end it.
bool CheckPair(T_Grevon_GripperTask& task, const PairCheck& pair, const std::string& text, float target1,
                      float target2, float tolerance)
{
    T_ApplValues actual;
    if (!task.GET_AAV_Task13(actual, text))
        return false;
    const float act1 = actual.Pos[pair.firstIndex];
    const float act2 = actual.Pos[pair.firstIndex + 1];
    // The sign of the tolerance does not matter and the limit itself passes: with target 100 and
    // tolerance -1, 101 is accepted and 101.5 is not.
    const double tol = std::fabs(static_cast<double>(tolerance));
    // A target or tolerance that is no number never passes.
    if (std::fabs(static_cast<double>(act1) - target1) <= tol && std::fabs(static_cast<double>(act2) - target2) <= tol)
        return true;
    const std::string prefix = text + "." + pair.check + " ";
    task.Error(prefix + pair.first + "-Ref=" + FloatToText3(target1) + "  " + pair.first + "-Act=" + FloatToText3(act1));
    task.Error(prefix + pair.second + "-Ref=" + FloatToText3(target2) + "  " + pair.second + "-Act=" +
               FloatToText3(act2));
    // Only to report the drives beside the miss, which decides.
    (void)task.CHECK_and_REPORT_Drives(std::string(pair.check) + " : " + text);
    return false;
}

} // namespace

bool T_Grevon_GripperTask::CHECK_Clamp_Position(const std::string& text, float c1, float c2, float tolerance)
{
    return CheckPair(*this, {"CHECK_Clamp_Position", "C1", "C2", 3}, text, c1, c2, tolerance);
}

bool T_Grevon_GripperTask::CHECK_Finger_Position(const std::string& text, float f1, float f2, float tolerance)
{
    return CheckPair(*this, {"CHECK_Finger_Position", "F1", "F2", 1}, text, f1, f2, tolerance);
}

// The heading is added with the first set bit, so an empty text means no error. MER 0x18 on C1
// lists "Serial comm. error" (bit 4) before "Control error" (bit 3).
void T_Grevon_GripperTask::Report_DriveError(const T_NodeStatus& status, const std::string& name, std::string& text,
                                             std::int32_t mask)
{
    text.clear();
    ForEachSetBit(status, mask, [&](int, const char* bitText) {
        if (text.empty())
            text = "DRIVE ERROR : " + name + " : ";
        text += std::string(" : ") + bitText;
    });
}

bool T_Grevon_GripperTask::CHECK_Drive_MER(const T_NodeStatus& status, const std::string& name, std::int32_t mask)
{
    if ((status.MER & mask) == 0)
        return true;
    Error("DRIVE ERROR Axis : " + name);
    ForEachSetBit(status, mask, [&](int bit, const char* bitText) {
        // Two digits always, so bit 9 reads MER[09] and bit 12 reads MER[12].
        const char digits[] = {static_cast<char>('0' + bit / 10), static_cast<char>('0' + bit % 10), '\0'};
        Error(name + ".MER[" + digits + "] : " + bitText);
    });
    Error("");
    return false;
}

// Judges the status as last read and sends no drive command, so the answer is only as fresh as the
// latest status read.
bool T_Grevon_GripperTask::CHECK_Drives_MER()
{
    const T_DriveStatus status = Global_DriveStatus.Get();
    bool ok = true;
    // The check stands before "&& ok" on purpose: the other way round, the first faulty drive
    // would keep the later ones from being checked and reported.
    for (std::size_t i = 0; i < DriveAxes; ++i)
        ok = CHECK_Drive_MER(status[i], kAxisNames[i], DriveErrorMask) && ok;
    return ok;
}

bool T_Grevon_GripperTask::CHECK_Drives()
{
    return CHECK_Drives_MER();
}

} // namespace gripper
