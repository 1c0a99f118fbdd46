#pragma once

// T_Grevon_GripperComm: the gripper program's only user of the motion library. It opens
// the link and sets up the five axes, reads and writes drive memory (reads and writes try
// twice), keeps the drives' status, versions and actual values in the globals, updates the
// drives' software, and runs the communication cycle that executes drive commands.
// Everything here runs on the drive communication thread.

#include "gripper/base/BasicClass.h"
#include "gripper/base/CpuBudget.h"
#include "gripper/drives/CommandRecords.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/mailbox/ProcessMailbox.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace gripper {

// Drive word addresses.
namespace DriveWord {
inline constexpr std::uint16_t ActualPosition = 552; // two words, counts
inline constexpr std::uint16_t ActualCurrent = 560;  // drive current units
inline constexpr std::uint16_t ATIME = 704;          // two words
inline constexpr std::uint16_t CommandTable = T_DriveCmdTable::Address;
inline constexpr std::uint16_t MotionVersion = 953;
inline constexpr std::uint16_t ClampTable = T_AgcDriveTable::Address;
} // namespace DriveWord

// Limit switches in a drive's input word, active when their bit is clear.
inline constexpr std::uint16_t InputLSP = 0x2000; // bit 13
inline constexpr std::uint16_t InputLSM = 0x4000; // bit 14

inline constexpr std::int32_t CommMsgSize = static_cast<std::int32_t>(T_CommCmd::Size);

class T_Grevon_GripperComm : public T_BasicThreadMB {
public:
    T_Grevon_GripperComm(bool& ok, const std::string& owner);
    ~T_Grevon_GripperComm() override;

    // --- Link and memory access -------------------------------------------------------
    // One pass of opening the channel and setting up the axes; resumes where the last
    // pass failed. tries counts the passes.
    bool Connect(std::int32_t& tries);
    bool IsConnected() const;
    bool SelectAxis(int axis, const std::string& caller);
    bool MSR_GetBuffer(std::uint16_t address, std::uint16_t* words, int count, int axis, const std::string& caller);
    bool MSR_SetBuffer(std::uint16_t address, const std::uint16_t* words, int count, int axis,
                       const std::string& caller);
    bool MSR_GetPosition(std::int32_t& counts, int axis, const std::string& caller);
    bool MSR_GetCurrent(std::int16_t& current, int axis, const std::string& caller);
    // Each output is written only when its read succeeded.
    bool MSR_GetAppl_PC(float& position, float& current, int axis, const std::string& caller);
    // The word is written only when it was read.
    bool MSR_GetMultipleInput(std::uint16_t& word, int axis, const std::string& caller);
    bool READ_DigitalInputs(std::array<std::uint16_t, DriveAxes>& words, const std::string& caller);
    // Code 16: each masked axis's actual position := its block's Pos (as a distance).
    bool SET_AxisPositions(const T_CommCmd& command, const std::string& caller);
    // Code 18: each masked axis's target := actual position.
    bool SET_RefToActPositions(std::uint16_t mask, const std::string& caller);
    // Resets all five drives, checks their error registers and puts `reply` on the result
    // mailbox (not while closing): OperationActive 0 after a good reset; Status -32090
    // when an error register stayed set, -32080 when the status could not be read, else
    // as the caller set it.
    bool DO_Axis_Reset(T_CommCmd& reply, T_Mailbox* msg, const std::string& caller);
    // "END;", "AXISOFF;", "DINT;" on every drive, before a software download.
    bool MSR_DisableNode(const std::string& caller);

    // --- Status reporting -----------------------------------------------------------------
    bool MSR_GetStatus(T_NodeStatus& status, int axis, const std::string& caller);
    static void WordToFlags(std::array<bool, 16>& flags, std::uint16_t word);
    bool Report_BitChange(bool newBit, bool oldBit, const std::string& text, const std::string& drive);
    bool Report_BitChangeError(bool newBit, bool oldBit, const std::string& text, const std::string& drive);
    // Reports each changed bit (with the flag), then previous := current.
    void Report_DriveStatusBits(const T_NodeStatus& current, T_NodeStatus& previous, bool report,
                                const std::string& drive);
    bool READ_DriveStatus(bool report);
    bool READ_MotionVersion();
    // Actual positions (Pos, mm) and currents (CurRef, A) of the five axes into the record.
    bool READ_ActualPosCur(T_CommCmd& command);
    void Copy_ApplValues(const T_CommCmd& command);
    void Report_Cmd(const T_CommCmd& command);
    void Report_AxisBlock(const T_AxisBlock& block, const std::string& name);
    void Report_Table(const T_AGC_Table& table);
    void Report_ActualValues(const T_CommCmd& command);

    // --- Firmware update ------------------------------------------------------------------
    // Writes image 1..6 of the container as "t<image>.sw" beside it; true when written in
    // full. A container that cannot be opened throws std::ios_base::failure.
    bool ProcessUpdateContainer(const std::string& path, int image);
    bool MSR_UpdateNode(const std::string& path, int axis, const std::string& caller);

    // --- Communication cycle --------------------------------------------------------------
    // One cycle; true when it ended normally.
    bool Execute(T_Mailbox* cmd, T_Mailbox* msg, T_Mailbox* measData);
    // Whether the last cycle waited its whole time for a command that did not come.
    bool WaitedForCommand() const { return waitedForCommand_; }
    // The bound a command's sampling loop keeps to (each pass counted against it), set while
    // the thread runs at real-time priority: the loop's pace is its link's, and a link call
    // that returned without waiting must not let it take the processor. None: unbounded.
    void SetCpuBudget(T_CpuBudget* budget) { cpuBudget_ = budget; }
    bool Refresh_ActualPosCur(T_Mailbox* measData);
    void Sample_LimitSwitches();

    std::int64_t Send_CommError() const { return sendErrors_; }
    std::int64_t Recv_CommError() const { return recvErrors_; }
    std::int64_t COMM_CycleCount() const { return cycleCount_; }

private:
    void Inc_COMM_CycleCount();
    void Inc_Send_CommError();
    void Inc_Recv_CommError();
    void LastErrorLines(); // "--> TS_GetLastErrorText=" + text, then an empty line
    // Up to two tries, not while closing; each counted, each failure reported; the
    // reference is lost when both failed.
    bool TryTwice(const std::function<bool()>& call, const std::function<void()>& failed);
    bool ReadWords(const std::string& operation, std::uint16_t address, std::uint16_t* words, int count, int axis,
                   const std::string& caller);
    bool SetTargetToActual(const std::string& name, const std::string& caller);
    bool MSR_SetAxisPos(std::int32_t counts, int axis, const std::string& caller);
    bool MSR_SetRefToActPos(int axis, const std::string& caller);
    // A reset call counted, traced "<name> ..." or reported as failed.
    bool ResetStep(bool ok, const std::string& name, const std::string& traced);

    bool ExecuteCycle(T_Mailbox* cmd, T_Mailbox* msg, T_Mailbox* measData);
    bool FirstCycle(T_Mailbox* msg);
    bool CommunicationTest();
    bool ExecuteTable(const T_CommCmd::Bytes& received, T_Mailbox* msg);
    bool ExecuteCommand(T_Mailbox* cmd, T_Mailbox* msg, T_Mailbox* measData);
    bool ExecuteDriveCommand(T_Mailbox* cmd, T_Mailbox* msg, T_Mailbox* measData);
    bool ReadCommandWords(const std::string& caller);
    bool WriteTrigger(const std::string& caller);
    void ResetSampling(std::int64_t beginMs);
    void CheckStopLimits();
    void ReportTimeout(std::int16_t code, std::uint16_t mask);
    void PutReply(T_Mailbox* msg, const T_CommCmd& reply);

    bool CheckUpdateContainer(const std::string& path);
    void Process_UpdateRequest();

    // Link state.
    bool channelOpen_ = false;
    int channel_ = -1;
    std::array<int, DriveAxes> setupIndex_{-1, -1, -1, -1, -1};
    std::array<bool, DriveAxes> setupLoaded_{};
    std::array<bool, DriveAxes> axisSetUp_{};
    bool axis1Selected_ = false;
    int selectedAxis_ = 0; // 0: unknown
    std::int64_t sendErrors_ = 0;
    std::int64_t recvErrors_ = 0;
    std::int64_t cycleCount_ = 0;

    // Cycle state.
    T_CommCmd cmdRec_;          // the command being executed, answered from
    T_DriveCmdTable table_;     // its drive form
    std::array<std::uint16_t, 2> readBack_{}; // words 944 and 945 as last read
    std::int64_t nextRefreshMs_ = std::numeric_limits<std::int64_t>::min(); // the first refresh is due at once
    bool waitedForCommand_ = false;
    T_CpuBudget* cpuBudget_ = nullptr;
};

} // namespace gripper
