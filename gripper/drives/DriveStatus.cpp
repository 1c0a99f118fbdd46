// Status registers, versions, actual values and the reports of the drive communication.

#include "gripper/drives/GripperComm.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveUnits.h"
#include "gripper/drives/ReportTexts.h"
#include "platform/tml/TML_lib.h"

namespace gripper {

namespace {

// The index is the bit number in OperationActive, so the order must follow the mask bits: bit 0 is
// FB and bit 4 is B2.
constexpr const char* kCmdAxisNames[DriveAxes] = {"FB", "F1", "F2", "B1", "B2"};

// Bit texts from bit 15 down to bit 0, and whether a change goes to the error channel.
struct BitText {
    // Starts with a dot, which StatusBitText skips by position, so a text without one would lose
    // its first real character.
    const char* text;
    bool error;
};

// Entry 0 belongs to bit 15, so the text of bit b sits at index 15 - b. Bit 10, for example, is at
// index 5. Inserting or reordering entries shifts every text after that place.
constexpr BitText kSRL[16] = {
    {".SRL[15] : Axis is ON", true},          {".SRL[14] : Event set has occured", false},
    {".SRL[13] : ?", false},                  {".SRL[12] : ?", false},
    {".SRL[11] : ?", false},                  {".SRL[10] : Motion is completed", false},
    {".SRL[09] : ?", false},                  {".SRL[08] : Homing/CALLs active", false},
    {".SRL[07] : Homing/CALLs warning", false}, {".SRL[06] : ?", false},
    {".SRL[05] : ?", false},                  {".SRL[04] : ?", false},
    {".SRL[03] : ?", false},                  {".SRL[02] : ?", false},
    {".SRL[01] : ?", false},                  {".SRL[00] : ?", false},
};
constexpr BitText kSRH[16] = {
    {".SRH[15] : Fault", true},
    {".SRH[14] : In Cam", false},
    {".SRH[13] : ?", false},
    {".SRH[12] : In Gear", false},
    {".SRH[11] : I2t warning - Drive", true},
    {".SRH[10] : I2t warning - Motor", true},
    {".SRH[09] : Target reached", false},
    {".SRH[08] : Capture event/interrupt", false},
    {".SRH[07] : LSN event/interrupt", false},
    {".SRH[06] : LSP event/interrupt", false},
    {".SRH[05] : Autorun enabled", false},
    {".SRH[04] : Over posrition trigger 4", false},
    {".SRH[03] : Over posrition trigger 3", false},
    {".SRH[02] : Over posrition trigger 2", false},
    {".SRH[01] : Over posrition trigger 1", false},
    {".SRH[00] : ENDINIT executed", false},
};
// Each entry here goes to the error channel, also when the bit falls back to 0, because the flag
// selects the channel for both directions of change.
constexpr BitText kMER[16] = {
    {".MER[15] : Enable Input is inactive", true},
    {".MER[14] : Command Error", true},
    {".MER[13] : Under Voltage", true},
    {".MER[12] : Over Voltage", true},
    {".MER[11] : Over temperature - Drive", true},
    {".MER[10] : Over temperature - Motor", true},
    {".MER[09] : I2t", true},
    {".MER[08] : Over current", true},
    {".MER[07] : LSN active", true},
    {".MER[06] : LSP active", true},
    {".MER[05] : Hall Sensor Missing or Position wraparound", true},
    {".MER[04] : Serial comm. error", true},
    {".MER[03] : Control error", true},
    {".MER[02] : Invalid data setup", true},
    {".MER[01] : Short curcuit", true},
    {".MER[00] : CAN bus error", true},
};

// Draws the edge in front of the text: "_/" for a bit that went to 1 and "\_" for one that went to
// 0.
std::string BitChangeLine(bool newBit, const std::string& text, const std::string& drive)
{
    return drive + (newBit ? " : _/  " : " : \\_  ") + text;
}

} // namespace

// The bit must be 0 to 15, as the index is not checked. A register other than SRL and SRH gets the
// MER texts. SRL with bit 10 reads index 5 and gives "SRL[10] : Motion is completed".
std::string StatusBitText(StatusRegister reg, int bit)
{
    const BitText* texts = reg == StatusRegister::SRL ? kSRL : reg == StatusRegister::SRH ? kSRH : kMER;
    return texts[15 - bit].text + 1; // without the dot that joins it to the drive's name
}

bool T_Grevon_GripperComm::MSR_GetStatus(T_NodeStatus& status, int axis, const std::string& caller)
{
    if (!SelectAxis(axis, "GripperComm.MSR_GetStatus"))
        return false;
    struct Register {
        int selector;
        const char* name;
        std::uint16_t* word;
    };
    const Register registers[] = {{TML_REG_SRL, "SRL", &status.SRL},
                                  {TML_REG_SRH, "SRH", &status.SRH},
                                  {TML_REG_MER, "MER", &status.MER}};
    // Counts failed reads, not passes. One failure in the first pass leaves 1 and allows a second
    // pass, which reads all three registers again. Two failures in the first pass use it up, and
    // three take it to -1, hence the test for greater than zero.
    int triesLeft = 2;
    bool all = false;
    while (triesLeft > 0 && !all && !Global_Closing) {
        all = true;
        for (const Register& r : registers) {
            std::uint16_t word = 0;
            bool ok = false;
            // Tested again before each register, so that closing the program in the middle of a
            // pass starts no further read. The skipped register keeps ok at false and the pass
            // counts as failed.
            if (!Global_Closing) {
                ok = TS_ReadStatus(r.selector, &word);
                // Counts the attempt whether or not the read succeeded; failures are counted
                // separately below.
                Inc_COMM_CycleCount();
            }
            if (ok) {
                *r.word = word;
                continue;
            }
            all = false;
            --triesLeft;
            Inc_Recv_CommError();
            Error("GripperComm.MSR_GetStatus (" + std::string(r.name) + ") : iRecv_CommError=" +
                  std::to_string(recvErrors_) + " : " + caller);
            Error("TS_ReadStatus ( 0x" + HexText(static_cast<std::uint32_t>(r.selector), 4) + ", 0x" +
                  HexText(word, 4) + ")");
            LastErrorLines();
        }
    }
    // Also reached when the program was closing before the first pass, as all is still false then.
    if (!all)
        GSM.Referenced = 0;
    return all;
}

// Flag i is bit i, so the flags run opposite to the text tables. The word 0x8001 sets flags 0 and
// 15.
void T_Grevon_GripperComm::WordToFlags(std::array<bool, 16>& flags, std::uint16_t word)
{
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = (word >> i) & 1u;
}

// Writes a trace line only on a change and returns whether it wrote one.
bool T_Grevon_GripperComm::Report_BitChange(bool newBit, bool oldBit, const std::string& text,
                                            const std::string& drive)
{
    if (newBit == oldBit)
        return false;
    Trace(BitChangeLine(newBit, text, drive));
    return true;
}

// Same edge test as Report_BitChange, but the line goes to the error channel.
bool T_Grevon_GripperComm::Report_BitChangeError(bool newBit, bool oldBit, const std::string& text,
                                                 const std::string& drive)
{
    if (newBit == oldBit)
        return false;
    Error(BitChangeLine(newBit, text, drive));
    return true;
}

// Compares the new words with the previous ones bit by bit, then makes the new ones the reference
// for the next call.
void T_Grevon_GripperComm::Report_DriveStatusBits(const T_NodeStatus& current, T_NodeStatus& previous, bool report,
                                                  const std::string& drive)
{
    if (report) {
        const struct {
            std::uint16_t now;
            std::uint16_t before;
            const BitText* texts;
        } registers[] = {{current.SRL, previous.SRL, kSRL}, {current.SRH, previous.SRH, kSRH},
                         {current.MER, previous.MER, kMER}};
        for (const auto& r : registers) {
            std::array<bool, 16> now{};
            std::array<bool, 16> before{};
            WordToFlags(now, r.now);
            WordToFlags(before, r.before);
            for (int bit = 15; bit >= 0; --bit) {
                const BitText& t = r.texts[15 - bit];
                const auto i = static_cast<std::size_t>(bit);
                if (t.error)
                    Report_BitChangeError(now[i], before[i], t.text, drive);
                else
                    Report_BitChange(now[i], before[i], t.text, drive);
            }
        }
    }
    // Done without a report too. The next report therefore shows the changes since the last
    // successful read, not since the last report.
    previous = current;
}

// Reads all five drives first and only then compares them with the stored status, so the report
// lines of the drives are not interleaved with the reads. Returns true only if each drive
// answered; the same result goes to Global_DriveStatusOK. With report false the status is still
// refreshed, and failed drives are still named in the error channel.
bool T_Grevon_GripperComm::READ_DriveStatus(bool report)
{
    if (report) {
        Error("");
        Error("");
        Error(std::string("GripperComm.READ_DriveStatus : ") + GripperVersionText);
        Error("");
    }
    std::array<T_NodeStatus, DriveAxes> read{};
    std::array<bool, DriveAxes> ok{};
    bool all = true;
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        // Pauses between two drives, so there is no wait before the first or after the last.
        if (axis > 1)
            Delay(0.01f);
        const auto i = static_cast<std::size_t>(axis - 1);
        ok[i] = MSR_GetStatus(read[i], axis, std::string("GripperComm.READ_DriveStatus ") + kDriveNames[i]);
        all = all && ok[i];
    }
    Global_DriveStatusOK = all;

    // A local copy collects the results of all axes, and a single Set stores them together.
    T_DriveStatus status = Global_DriveStatus.Get();
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        // A drive that failed keeps its stored status, so its next good read is compared with the
        // last known words and not with zeros.
        if (ok[i])
            Report_DriveStatusBits(read[i], status[i], report, kDriveNames[i]);
        else
            Error(std::string("GripperComm.READ_DriveStatus : Information for ") + kDriveNames[i] + " not available");
    }
    Global_DriveStatus.Set(status);

    if (report) {
        Error("");
        Error("");
    }
    return all;
}

// Fetches the motion version of each drive and then judges the stored numbers. The return value
// tells whether all reads worked, while Global_VersionOK tells whether the stored versions are
// high enough. The two can differ, because a failed read leaves the earlier number in place.
bool T_Grevon_GripperComm::READ_MotionVersion()
{
    Trace("");
    Trace("");
    Trace(std::string("GripperComm.READ_MotionVersion : ") + GripperVersionText);
    Trace("");
    std::array<bool, DriveAxes> ok{};
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        if (axis > 1)
            Delay(0.01f);
        const auto i = static_cast<std::size_t>(axis - 1);
        std::uint16_t word = 0;
        ok[i] = MSR_GetBuffer(DriveWord::MotionVersion, &word, 1, axis,
                              std::string("GripperComm.READ_MotionVersion ") + kDriveNames[i]);
        // The word is taken as signed, so 0x8000 and above become negative and fail the version
        // test below.
        if (ok[i])
            Global_MotionVersion[i] = static_cast<std::int16_t>(word);
    }
    bool all = true;
    bool versionsOk = true;
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        if (ok[i])
            Trace(std::string("GripperComm.READ_MotionVersion : ") + kDriveNames[i] + " = " +
                  std::to_string(Global_MotionVersion[i].load()));
        else
            Error(std::string("GripperComm.READ_MotionVersion : Information for ") + kDriveNames[i] +
                  " not available");
        all = all && ok[i];
        // The limit itself does not pass: 1000 is refused and 1001 accepted.
        versionsOk = versionsOk && Global_MotionVersion[i] > 1000;
    }
    Trace("");
    Trace("");
    Global_VersionOK = versionsOk;
    return all;
}

// Overwrites Pos and CurRef in the caller's command with values read from the drives, so a command
// passed in here no longer holds its set values. The other fields of the axis blocks are not
// passed on.
bool T_Grevon_GripperComm::READ_ActualPosCur(T_CommCmd& command)
{
    static constexpr const char* kNames[DriveAxes] = {"FB", "F1", "F2", "C1", "C2"};
    bool all = true;
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        const auto i = static_cast<std::size_t>(axis - 1);
        T_AxisBlock& block = command.Axis[i];
        // The call stands left of && on purpose: with the operands swapped, the first failure
        // would short-circuit and the remaining axes would not be read.
        all = MSR_GetAppl_PC(block.Pos, block.CurRef, axis, std::string("READ_ActualPosCur : ") + kNames[i]) && all;
    }
    Global_ActualValuesOK = all;
    // Global_ApplValues is replaced only by a complete set. After a failure it keeps the earlier
    // values, and Global_ActualValuesOK is what shows that they are old.
    if (all)
        Copy_ApplValues(command);
    else
        Error("GripperComm.READ_ActualPosCur");
    return all;
}

// Takes CurRef as the actual current, which holds only after READ_ActualPosCur has filled the
// command.
void T_Grevon_GripperComm::Copy_ApplValues(const T_CommCmd& command)
{
    T_ApplValues values;
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        values.Pos[i] = command.Axis[i].Pos;
        values.Cur[i] = command.Axis[i].CurRef;
    }
    Global_ApplValues.Set(values);
}

void T_Grevon_GripperComm::Report_Cmd(const T_CommCmd& command)
{
    Trace("--> CMD Report");
    Trace("  INFO");
    Trace("  Cmd.Info.Status           = " + std::to_string(command.Status) + "= " +
          std::string(CommCmdName(command.Status)));
    // Names the axes whose mask bit is set: a mask of 24 is 8 + 16 and lists B1 and B2. Higher
    // bits show up only in the number.
    std::string axes;
    for (std::size_t i = 0; i < DriveAxes; ++i)
        if (command.OperationActive & (1u << i))
            axes += PadLeft(kCmdAxisNames[i], 4);
    Trace("  Cmd.Info.OperationActive  = " + std::to_string(command.OperationActive) + "= " + axes);
    Trace("  Cmd.Info.Timeout          = " + FloatToText3(command.Timeout));
    Trace("  Cmd.Info.B12_PositionDiff = " + FixedText(command.B12_PositionDiff, 15, 1));
    Trace("  Cmd.Info.F12_PositionDiff = " + FixedText(command.F12_PositionDiff, 15, 1));
    // The cast to 16 bits keeps a negative mode from being sign extended, so -1 is shown as FFFF.
    Trace("  Cmd.Info.B12_ControlMode  = " + HexText(static_cast<std::uint16_t>(command.B12_ControlMode), 4));
    Trace("  Cmd.Info.Reserved         = " + std::to_string(command.Reserved));
    Trace("");
    Trace("Axis   Pos     Vel     Acc  CurRef  CurLim   MoveD ");
    for (std::size_t i = 0; i < DriveAxes; ++i)
        Report_AxisBlock(command.Axis[i], kCmdAxisNames[i]);
    Trace("");
    Trace("<-- CMD Report");
}

void T_Grevon_GripperComm::Report_AxisBlock(const T_AxisBlock& block, const std::string& name)
{
    // Each value takes a column of eight characters to line up with the heading in Report_Cmd,
    // where a two letter name plus the first column ends under "Pos". Change both together.
    const auto column = [](double value, int decimals) { return PadLeft(FixedText(value, 7, decimals), 8); };
    Trace(name + column(block.Pos, 1) + column(block.Vel, 0) + column(block.Acc, 0) + column(block.CurRef, 2) +
          column(block.CurLim, 2) + column(block.MoveD, 1));
}

// Positions are written with one decimal and currents with two, a row of the table per line.
void T_Grevon_GripperComm::Report_Table(const T_AGC_Table& table)
{
    Trace("--> Table Report");
    Trace("FingerPos  B1_PosRef  B1_CurRef   B2_PosRef   B2_CurRef   Action");
    for (const T_AGC_Row& row : table.Row)
        Trace(FixedText(row.FingerPos, 15, 1) + "  " + FixedText(row.B1_PosRef, 15, 1) + "  " +
              FixedText(row.B1_CurRef, 15, 2) + "  " + FixedText(row.B2_PosRef, 15, 1) + "  " +
              FixedText(row.B2_CurRef, 15, 2) + "  " + std::to_string(row.Action));
    Trace("<-- Table Report");
}

// Prints what the command holds and reads nothing itself, so READ_ActualPosCur has to run on the
// same command first.
void T_Grevon_GripperComm::Report_ActualValues(const T_CommCmd& command)
{
    Error("");
    Error("Actual Values after Timeout");
    for (std::size_t i = 0; i < DriveAxes; ++i)
        Error(std::string(kDriveNames[i]) + " : Pos[mm] = " + FloatToText3(command.Axis[i].Pos) +
              "  Cur[A] = " + FloatToText3(command.Axis[i].CurRef));
    Error("");
}

} // namespace gripper
