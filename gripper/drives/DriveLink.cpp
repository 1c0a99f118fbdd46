// Link and memory access of the drive communication object.

#include "gripper/drives/GripperComm.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveUnits.h"
#include "gripper/drives/ReportTexts.h"
#include "platform/tml/TML_lib.h"

#include <cstdint>
#include <exception>
#include <functional>

namespace gripper {

namespace {

constexpr std::uint8_t kHostId = 1;
constexpr std::uint32_t kBaudRate = 115200;

std::string LastError()
{
    const char* text = TS_GetLastErrorText();
    return text ? text : "";
}

// Only for the error log: the pointer is cut to its low 32 bits to fit eight hex digits.
std::string AddressText(const void* p)
{
    return HexText(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)), 8);
}

// Axis numbers run from 1 to 5, array indexes from 0 to 4. Axis 0 would wrap round to a huge
// index, so it must not be passed in.
std::size_t Index(int axis)
{
    return static_cast<std::size_t>(axis - 1);
}

} // namespace

// Starts with the link marked as down: the flags in Global_NodeCommOK stay false until Connect has
// set up the five axes. A failed base construction is reported, but the fields are still
// initialised.
T_Grevon_GripperComm::T_Grevon_GripperComm(bool& ok, const std::string& owner) : T_BasicThreadMB(ok, owner)
{
    if (!ok)
        GlobalError("Report-Funktion : T_Grevon_GripperComm");
    GSM.Send_CommError = 0;
    GSM.Recv_CommError = 0;
    GSM.CommOK = 0;
    for (auto& flag : Global_NodeCommOK)
        flag = false;
    Global_FirstCycle = true;
}

T_Grevon_GripperComm::~T_Grevon_GripperComm()
{
    // An open channel is closed even when not every axis got set up, so that the next
    // connection finds the library free.
    if (channelOpen_) {
        TS_CloseChannel(-1);
        Trace("T_Grevon_GripperComm.Destroy : TS_CloseChannel(-1)");
    }
    GSM.CommOK = 0;
}

// Counts library calls whether they worked or not, and leaves a trace line at each thousandth as a
// sign of life.
void T_Grevon_GripperComm::Inc_COMM_CycleCount()
{
    ++cycleCount_;
    GSM.COMM_CycleCount = cycleCount_;
    if (cycleCount_ % 1000 == 0)
        Trace(std::to_string(cycleCount_));
}

void T_Grevon_GripperComm::Inc_Send_CommError()
{
    GSM.Send_CommError = ++sendErrors_;
}

void T_Grevon_GripperComm::Inc_Recv_CommError()
{
    GSM.Recv_CommError = ++recvErrors_;
}

void T_Grevon_GripperComm::LastErrorLines()
{
    Error("--> TS_GetLastErrorText=" + LastError());
    Error("");
}

// Can be called again after a failure and goes on where it stopped, because the channel, the
// setups and the axes each remember their success. If TS_SetupAxis fails for axis 3, the next call
// keeps the open channel, passes over axes 1 and 2 and repeats only that step for axis 3. The
// tries counter goes up on each call, even one that fails.
bool T_Grevon_GripperComm::Connect(std::int32_t& tries)
{
    ++tries;
    if (!channelOpen_) {
        std::string device;
        std::string kind;
        const std::int32_t type = Global_ChannelType;
        if (type == TML_CHANNEL_XPORT_IP) {
            device = Global_IP_Address.Get();
            Trace("Connection by  CHANNEL_XPORT_IP");
            kind = ",CHANNEL_XPORT_IP,PORT=";
        } else if (type == TML_CHANNEL_RS232) {
            device = "COM" + std::to_string(Global_ComPort.load());
            Trace("Connection by  CHANNEL_RS232");
            kind = ",CHANNEL_RS232,COM=";
        } else {
            Error("Connection by  invalid COMM_Chan_Type " + std::to_string(type));
            return false;
        }
        Trace("TS_OpenChannel(" + device + kind + std::to_string(kHostId) + ",BAUDRATE=" + std::to_string(kBaudRate) +
              ")");
        channel_ = TS_OpenChannel(device.c_str(), static_cast<std::uint8_t>(type), kHostId, kBaudRate);
        const std::string opened =
            "T_TML_Communication : TS_OpenChannel(" + device + ")  iRes_OpenChannel=" + std::to_string(channel_);
        // channelOpen_ stays false here, so the next try opens the channel anew and the destructor
        // has nothing to close.
        if (channel_ < 0) {
            Error(opened);
            LastErrorLines();
            return false;
        }
        Trace(opened);
        channelOpen_ = true;
    }

    for (int axis = 1; axis <= DriveAxes; ++axis) {
        const std::size_t i = Index(axis);
        if (!setupLoaded_[i]) {
            const std::string path = Global_SetupFile[i].Get();
            setupIndex_[i] = TS_LoadSetup(path.c_str());
            // Index 0 is a valid setup; only a negative result means failure.
            setupLoaded_[i] = setupIndex_[i] >= 0;
            if (!setupLoaded_[i]) {
                Error("T_TML_Communication : TS_LoadSetup(" + path + ")=" + std::to_string(setupIndex_[i]));
                LastErrorLines();
                return false;
            }
        }
        if (!axisSetUp_[i]) {
            axisSetUp_[i] = TS_SetupAxis(static_cast<std::uint8_t>(axis), setupIndex_[i]);
            if (!axisSetUp_[i]) {
                Error("T_TML_Communication : TS_SetupAxis(" + std::to_string(axis) + "," +
                      std::to_string(setupIndex_[i]) + ")=FALSE");
                LastErrorLines();
                return false;
            }
        }
    }

    // Unlike the steps above, this one is repeated on each call, so the library is known to
    // address axis 1 when Connect succeeds.
    axis1Selected_ = TS_SelectAxis(1);
    if (!axis1Selected_) {
        Error("T_TML_Communication : TS_SelectAxis(1)=FALSE");
        // No axis has the number 0, so the next SelectAxis cannot take its shortcut and must ask
        // the library.
        selectedAxis_ = 0;
        return false;
    }
    selectedAxis_ = 1;
    // Reached only when the loop above has got through the five axes, so the flags can be set
    // together.
    for (auto& flag : Global_NodeCommOK)
        flag = true;

    const bool connected = IsConnected();
    if (connected)
        Trace("T_TML_Communication : Connected to Drives after " + std::to_string(tries) + " tries");
    return connected;
}

// Looks only at remembered flags and does not access a drive. A link that breaks later shows here
// only once one of them is cleared, as DO_Axis_Reset does with axis1Selected_ when it cannot
// select axis 1 again.
bool T_Grevon_GripperComm::IsConnected() const
{
    if (!channelOpen_ || !axis1Selected_)
        return false;
    for (std::size_t i = 0; i < DriveAxes; ++i)
        if (!Global_NodeCommOK[i] || !setupLoaded_[i] || !axisSetUp_[i])
            return false;
    return true;
}

// The library's buffer and motion calls act on the axis selected last, so the methods here call
// this first. selectedAxis_ mirrors the library's choice and saves a call when the axis stays the
// same; code that changes the selection in another way must update it too. During closing it
// returns false without an error line, even for the axis already selected.
bool T_Grevon_GripperComm::SelectAxis(int axis, const std::string& caller)
{
    if (Global_Closing)
        return false;
    if (axis == selectedAxis_)
        return true;
    if (TS_SelectAxis(static_cast<std::uint8_t>(axis))) {
        selectedAxis_ = axis;
        return true;
    }
    // selectedAxis_ keeps its old value, so the next request for this axis tries the library
    // again.
    Error("T_Grevon_GripperComm.DO_Axis_Reset : ");
    Error(caller + " : TS_SelectAxis(" + std::to_string(axis) + ") from " + std::to_string(selectedAxis_));
    LastErrorLines();
    return false;
}

// Runs the call at most twice and the failure handler after each failed attempt. If the first
// attempt fails and the second works, two cycles and one error are counted, the result is true and
// GSM.Referenced is left alone. Once both have failed, or closing has prevented success,
// Referenced is cleared.
bool T_Grevon_GripperComm::TryTwice(const std::function<bool()>& call, const std::function<void()>& failed)
{
    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok && !Global_Closing; ++attempt) {
        ok = call();
        Inc_COMM_CycleCount();
        if (!ok)
            failed();
    }
    if (!ok)
        GSM.Referenced = 0;
    return ok;
}

// Common path of the memory reads: select the axis, then read with one repeat. The count is in
// 16-bit words, and the buffer must hold that many. If the axis cannot be selected, the method
// returns before TryTwice, so neither the error counter nor GSM.Referenced changes.
bool T_Grevon_GripperComm::ReadWords(const std::string& operation, std::uint16_t address, std::uint16_t* words,
                                     int count, int axis, const std::string& caller)
{
    if (!SelectAxis(axis, operation))
        return false;
    // The lambdas capture by reference, which holds because TryTwice runs them before it returns
    // and does not keep them.
    return TryTwice([&] { return TS_GetBuffer(address, words, count); },
                    [&] {
                        Inc_Recv_CommError();
                        Error(operation + " : iRecv_CommError=" + std::to_string(recvErrors_) + " : " + caller);
                        Error("TS_GetBuffer ( 0x" + HexText(address, 4) + ", 0x" + AddressText(words) + "," +
                              std::to_string(count) + ")");
                        LastErrorLines();
                    });
}

bool T_Grevon_GripperComm::MSR_GetBuffer(std::uint16_t address, std::uint16_t* words, int count, int axis,
                                         const std::string& caller)
{
    return ReadWords("GripperComm.MSR_GetBuffer", address, words, count, axis, caller);
}

// Counterpart of ReadWords for writing, counted as send errors. Success means that TS_SetBuffer
// accepted the words; they are not read back.
bool T_Grevon_GripperComm::MSR_SetBuffer(std::uint16_t address, const std::uint16_t* words, int count, int axis,
                                         const std::string& caller)
{
    if (!SelectAxis(axis, "GripperComm.MSR_SetBuffer"))
        return false;
    return TryTwice([&] { return TS_SetBuffer(address, words, count); },
                    [&] {
                        Inc_Send_CommError();
                        // The library's text is fetched once, before the lines are written,
                        // because it is printed both before and after the call's own line.
                        const std::string lastError = "--> TS_GetLastErrorText=" + LastError();
                        Error("GripperComm.MSR_SetBuffer : iSend_CommError=" + std::to_string(sendErrors_) + " : " +
                              caller);
                        Error(lastError);
                        Error("TS_SetBuffer ( 0x" + HexText(address, 4) + ", 0x" + AddressText(words) + "," +
                              std::to_string(count) + ")");
                        Error(lastError);
                        Error("");
                    });
}

bool T_Grevon_GripperComm::MSR_GetPosition(std::int32_t& counts, int axis, const std::string& caller)
{
    std::array<std::uint16_t, 2> words{};
    if (!ReadWords("GripperComm.MSR_GetPosition", DriveWord::ActualPosition, words.data(), 2, axis, caller))
        return false;
    // The low word comes first. Both halves are widened as unsigned, so the low one cannot spread
    // its sign into the high one: words FFFE and FFFF give 0xFFFFFFFE, which is -2 counts. On a
    // failed read the caller's value stays untouched.
    counts = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[0]) | (static_cast<std::uint32_t>(words[1]) << 16));
    return true;
}

bool T_Grevon_GripperComm::MSR_GetCurrent(std::int16_t& current, int axis, const std::string& caller)
{
    std::uint16_t word = 0;
    if (!ReadWords("GripperComm.MSR_GetCurrent", DriveWord::ActualCurrent, &word, 1, axis, caller))
        return false;
    // The register is signed, so the word FFF6 becomes -10 and not 65526.
    current = static_cast<std::int16_t>(word);
    return true;
}

// The reads report under their own caller texts; the caller's is not printed.
bool T_Grevon_GripperComm::MSR_GetAppl_PC(float& position, float& current, int axis, const std::string& /*caller*/)
{
    std::int32_t counts = 0;
    const bool posOk = MSR_GetPosition(counts, axis, "MSR_GetAppl_PC : MSR_GetPosition");
    if (posOk)
        position = CountsToPos(counts, axis);
    // The current is read even when the position read failed. Each output is written only after
    // its own read worked, so on a false result one value may be new and the other still the
    // caller's old one.
    std::int16_t drive = 0;
    const bool curOk = MSR_GetCurrent(drive, axis, "MSR_GetAppl_PC : MSR_GetCurrent");
    if (curOk)
        current = DriveToCurrent(drive);
    if (!posOk || !curOk)
        Error("GripperComm.MSR_GetAppl_PC : Axis[" + std::to_string(axis) + "]");
    return posOk && curOk;
}

// Makes a single attempt, without the repeat of TryTwice, and leaves GSM.Referenced to the caller.
// The caller's word changes only on success.
bool T_Grevon_GripperComm::MSR_GetMultipleInput(std::uint16_t& word, int axis, const std::string& caller)
{
    if (!SelectAxis(axis, "GripperComm.MSR_GetMultipleInput"))
        return false;
    std::uint16_t read = 0;
    const bool ok = TS_GetMultipleInputs("Reserved", &read);
    Inc_COMM_CycleCount();
    if (!ok) {
        Inc_Recv_CommError();
        Error("GripperComm.MSR_GetMultipleInput [" + std::to_string(axis) + "] : iRecv_CommError=" +
              std::to_string(recvErrors_) + " : " + caller);
        Error("TS_GetMultipleInputs ( Reserved, 0x" + HexText(read, 4) + ")");
        LastErrorLines();
        return false;
    }
    word = read;
    return true;
}

bool T_Grevon_GripperComm::READ_DigitalInputs(std::array<std::uint16_t, DriveAxes>& words, const std::string& caller)
{
    bool all = true;
    // The read stands before the &&, so a failed axis does not keep the following ones from being
    // read. Its entry in words keeps the value it had.
    for (int axis = 1; axis <= DriveAxes; ++axis)
        all = MSR_GetMultipleInput(words[Index(axis)], axis, caller) && all;
    if (!all)
        GSM.Referenced = 0;
    return all;
}

// Takes no axis number, because it acts on whichever axis is selected; the caller must have
// selected the right one.
bool T_Grevon_GripperComm::SetTargetToActual(const std::string& name, const std::string& caller)
{
    const bool ok = TS_SetTargetPositionToActual();
    Inc_COMM_CycleCount();
    if (!ok) {
        Inc_Send_CommError();
        Error(name + "TS_SetTargetPositionToActual : iSend_CommError=" + std::to_string(sendErrors_) + " : " + caller);
        Error("TS_SetTargetPositionToActual");
        LastErrorLines();
    }
    return ok;
}

// Gives the drive's present position a new count and then sets the target to it, so that the
// target does not stay behind in the old counting. If the second step fails or closing comes in
// between, the result is false although the new position is already set.
bool T_Grevon_GripperComm::MSR_SetAxisPos(std::int32_t counts, int axis, const std::string& caller)
{
    if (!SelectAxis(axis, "GripperComm.MSR_SetAxisPos"))
        return false;
    const std::string name = "GripperComm.MSR_SetAxisPos[" + std::to_string(axis) + "].";
    const bool ok = TS_SetPosition(counts);
    Inc_COMM_CycleCount();
    if (!ok) {
        Inc_Send_CommError();
        Error(name + "TS_SetPosition : iSend_CommError=" + std::to_string(sendErrors_) + " : " + caller);
        Error("TS_SetPosition ( 0x" + HexText(static_cast<std::uint32_t>(counts), 8) + ")");
        LastErrorLines();
        return false;
    }
    return !Global_Closing && SetTargetToActual(name, caller);
}

// Bit n - 1 of OperationActive stands for axis n: mask 24 selects axes 4 and 5. A failed axis
// makes the result false but does not stop the others, and an empty mask gives true without any
// drive access.
bool T_Grevon_GripperComm::SET_AxisPositions(const T_CommCmd& command, const std::string& caller)
{
    bool all = true;
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        if (!(command.OperationActive & (1u << (axis - 1))))
            continue;
        std::int32_t counts = 0;
        // The conversion can throw. Caught here, it costs only this axis and does not end the
        // loop.
        try {
            counts = DistToCounts(axis, command.Axis[Index(axis)].Pos);
        } catch (const std::exception&) {
            // No count to give the drive: that axis fails untouched.
            Error("GripperComm.MSR_SetAxisPos[" + std::to_string(axis) + "] : no count for position " +
                  FloatToText3(command.Axis[Index(axis)].Pos) + " : " + caller);
            all = false;
            continue;
        }
        all = MSR_SetAxisPos(counts, axis, caller) && all;
    }
    return all;
}

bool T_Grevon_GripperComm::MSR_SetRefToActPos(int axis, const std::string& caller)
{
    // Closing is checked once more after the selection, since the flag may have been set while the
    // library was busy.
    if (!SelectAxis(axis, "GripperComm.MSR_SetRefToActPos") || Global_Closing)
        return false;
    return SetTargetToActual("GripperComm.MSR_SetRefToActPos[" + std::to_string(axis) + "].", caller);
}

bool T_Grevon_GripperComm::SET_RefToActPositions(std::uint16_t mask, const std::string& caller)
{
    bool all = true;
    for (int axis = 1; axis <= DriveAxes; ++axis)
        if (mask & (1u << (axis - 1)))
            all = MSR_SetRefToActPos(axis, caller) && all;
    return all;
}

// The library call is made while the arguments are evaluated, so this only counts and reports its
// result. A reset step is therefore not repeated, unlike the calls that go through TryTwice.
bool T_Grevon_GripperComm::ResetStep(bool ok, const std::string& name, const std::string& traced)
{
    Inc_COMM_CycleCount();
    if (ok) {
        Trace(traced);
    } else {
        Error("T_Grevon_GripperComm.DO_Axis_Reset : ");
        Error(name);
        LastErrorLines();
    }
    return ok;
}

// Resets the drives together by broadcast, returns to axis 1, reads the drive status and reports
// to the mailbox. Each library step runs only if the one before it worked, but the reply is sent
// after a failure too, so the waiting side gets an answer. On success reply.Status keeps what the
// caller put there, so the caller must fill it in beforehand.
bool T_Grevon_GripperComm::DO_Axis_Reset(T_CommCmd& reply, T_Mailbox* msg, const std::string& caller)
{
    // Cleared before the first step, so that it is 0 whichever step fails.
    GSM.Referenced = 0;
    Trace("");
    Trace("CALL --->  DO_Axis_Reset : " + caller);

    // The broadcast uses the setup loaded for axis 1, so Connect must have loaded it before.
    const int setup = setupIndex_[0];
    bool ok = ResetStep(TS_SetupBroadcast(setup), "TS_SetupBroadcast(" + std::to_string(setup) + ")",
                        "TS_SetupBroadcast ...");
    if (ok) {
        ok = ResetStep(TS_SelectBroadcast(), "TS_SelectBroadcast", "TS_SelectBroadcast ...");
        // The library now addresses every drive: the next SelectAxis must really select.
        selectedAxis_ = 0;
    }
    if (ok)
        ok = ResetStep(TS_Reset(), "TS_Reset", "TS_Reset ...");
    if (ok) {
        // The drives are left alone for a while between the reset and the next access.
        Delay(1.5f);
        // Stored in the member so that IsConnected turns false when axis 1 cannot be selected.
        // selectedAxis_ then stays 0 from the broadcast.
        axis1Selected_ = TS_SelectAxis(1);
        if (axis1Selected_)
            selectedAxis_ = 1;
        ok = ResetStep(axis1Selected_, "TS_SelectAxis(1)", "TS_SelectAxis ...");
    }
    if (ok)
        ok = ResetStep(TS_Execute("reset;"), "TS_Execute('reset;')", "TS_Execute('reset;')");

    // Stays false if a step above failed, so both a broken reset and an unreadable status are
    // answered with DriveStatusError.
    bool statusRead = false;
    if (ok) {
        reply.OperationActive = 0;
        Delay(1.5f);
        statusRead = READ_DriveStatus(true);
    }
    if (statusRead) {
        const T_DriveStatus status = Global_DriveStatus.Get();
        // One drive with a non-zero motion error register is enough for DRIVE_CHECK_ERROR. This
        // shows only in the reply: the return value can still be true.
        for (const T_NodeStatus& node : status)
            if (node.MER != 0)
                reply.Status = CommResult::DRIVE_CHECK_ERROR;
    } else {
        reply.Status = CommResult::DriveStatusError;
    }

    // Starts as false, so a null msg counts as not reported and makes the result false. During
    // closing no reply is sent, and the result is false as well.
    bool put = false;
    if (!Global_Closing) {
        if (msg) {
            const T_CommCmd::Bytes bytes = reply.Encode();
            msg->PutTimed(bytes.data(), CommMsgSize, 0.1f, put);
        }
        if (put)
            Trace("Reported Reset to Gripper Task ...");
        else
            Error("Reported Reset to Gripper Task ...");
        Trace("RET  <---  DO_Axis_Reset : " + caller);
        Trace("");
    }
    return ok && statusRead && put;
}

// Sends three statements to each axis in turn: END; ends the motion program, AXISOFF; turns the
// power stage off and DINT; disables the interrupts. It stops at the first failure, so after a
// false result the axes behind the failed one have received nothing, and the failed one perhaps
// only part.
bool T_Grevon_GripperComm::MSR_DisableNode(const std::string& caller)
{
    static const char* const kStatements[] = {"END;", "AXISOFF;", "DINT;"};
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        if (!SelectAxis(axis, "GripperComm.MSR_DisableNode"))
            return false;
        for (const char* statement : kStatements) {
            const bool ok = TS_Execute(statement);
            Inc_COMM_CycleCount();
            const std::string line =
                "TS_Execute('" + std::string(statement) + "') [" + std::to_string(axis) + "]  " + caller;
            if (!ok) {
                Error("T_Grevon_GripperComm.MSR_DisableNode : ");
                Error(line);
                LastErrorLines();
                return false;
            }
            Trace(line);
        }
    }
    return true;
}

} // namespace gripper
