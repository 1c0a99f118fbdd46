#pragma once

// Globals through which the drive communication meets the process start, the task and the
// main window. One side writes each, the others read it; every one is an atomic or a
// record behind its own lock, so no reader sees a torn value. Per-axis arrays hold axis n
// at index n - 1.

#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/SharedRecord.h"
#include "gripper/drives/CommandRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

namespace gripper {

template <class T>
using T_PerAxis = std::array<std::atomic<T>, DriveAxes>;

// Status registers of one drive.
struct T_NodeStatus {
    std::uint16_t SRL = 0; // status register low
    std::uint16_t SRH = 0; // status register high
    std::uint16_t MER = 0; // motion error register
    bool operator==(const T_NodeStatus&) const = default;
};
using T_DriveStatus = std::array<T_NodeStatus, DriveAxes>; // CB, F1, F2, C1, C2

// Actual positions (mm) and currents (A) of CB, F1, F2, C1, C2.
struct T_ApplValues {
    std::array<float, DriveAxes> Pos{};
    std::array<float, DriveAxes> Cur{};
    bool operator==(const T_ApplValues&) const = default;
};

// One limit-switch sample taken while a drive command runs.
struct T_LS_Sample {
    double T = 0;            // time, days since 30.12.1899
    float Pos = 0;           // sampled position, mm
    std::uint16_t Inputs = 0; // conveyor drive's input word; 0 when it was not read
    std::uint8_t LSP = 0;     // bit 13 clear in a word that was read
    std::uint8_t LSM = 0;     // bit 14 clear in a word that was read
    std::uint8_t LSPF = 0;    // filtered by the task
    std::uint8_t LSMF = 0;
    std::uint8_t PosRead = 0;
    std::uint8_t InputsRead = 0; // 0: LSP and LSM tell nothing about the switches
    std::int64_t Ms = 0;         // the program clock's time of the sample (its inputs read), ms
    // When its position read began (ms): a hold between the two reads shows as their times
    // lying far apart, the position then being older than the barrier's state.
    std::int64_t PosMs = 0;
    // Loading mode (3): finger 1's position too, read between the two (mm), for the hooks
    // pull the pack in faster than the belt carries it while the belt comes up to speed.
    float FingerPos = 0;
    std::uint8_t FingerRead = 0;
    bool operator==(const T_LS_Sample&) const = default;
};

// The sample log: the communication thread appends, the task reads the filled entries and
// writes their filtered flags. Global_LS_Count is raised after an entry is stored.
class T_LS_SampleLog {
public:
    static constexpr std::int32_t Size = 1024;
    static constexpr std::int32_t MaxFilled = 1023; // the entry after the last stays zero

    T_LS_Sample Get(std::int32_t index) const;
    void Set(std::int32_t index, const T_LS_Sample& sample);
    void SetFiltered(std::int32_t index, bool lspf, bool lsmf);
    void Clear();

private:
    mutable std::mutex mutex_;
    std::array<T_LS_Sample, Size> samples_{};
};

// Set at process start from the command line.
extern std::atomic<bool> Global_Simulation;          // "-SIM": no drive communication
extern std::atomic<std::int32_t> Global_ChannelType; // 0 serial, 16 Ethernet
extern std::atomic<std::int32_t> Global_ComPort;
extern T_SharedText Global_IP_Address;
extern std::array<T_SharedText, DriveAxes> Global_SetupFile; // setup archive of each axis

// Set when the program shuts down on the station's request: no drive access starts.
extern std::atomic<bool> Global_Closing;
// mm that drive count 0 stands for; the reference runs write the clamp entries.
extern T_PerAxis<float> Global_AxisOffset;

// Link and cycle.
extern T_PerAxis<bool> Global_NodeCommOK;
extern std::atomic<bool> Global_FirstCycle;
extern std::atomic<bool> Global_Communication_Test;
extern std::atomic<bool> Global_WhileLoopUpdate; // refresh positions while a command runs
extern std::atomic<bool> Global_HomingFingers;
extern std::atomic<std::int32_t> Global_LastOpActive; // words 944 and 945, sign-extended
extern std::atomic<std::int32_t> Global_LastStatus;
extern T_PerAxis<std::int32_t> Global_ATIME;
extern T_PerAxis<std::uint16_t> Global_CommTestInputs;

// Status, versions and actual values.
extern T_SharedRecord<T_DriveStatus> Global_DriveStatus;
extern std::atomic<bool> Global_DriveStatusOK;
extern T_PerAxis<std::int16_t> Global_MotionVersion;
extern std::atomic<bool> Global_VersionOK;
extern T_SharedRecord<T_ApplValues> Global_ApplValues;
extern std::atomic<bool> Global_ActualValuesOK;

// Firmware update.
extern std::atomic<bool> Global_UpdateRequest;
extern T_SharedText Global_UpdateFile;
extern std::atomic<bool> Global_UpdateRunning;
extern T_PerAxis<bool> Global_UpdateNodeOK;
extern std::atomic<bool> Global_UpdateOK;

// Limit-switch sampling: the task sets the mode and the limits and reads the rest.
// 0 off, 1 belt position, 2 finger 1 position, 3 belt and finger 1 positions (a loading, in
// which the hooks pull the pack while the belt comes up to speed).
extern std::atomic<std::int32_t> Global_SampleMode;
extern T_LS_SampleLog Global_LS_Samples;
extern std::atomic<std::int32_t> Global_LS_Count;
// The sampled command's span on the program clock: from just before its start to the end of
// its wait; kNoTimeMs while not known.
inline constexpr std::int64_t kNoTimeMs = std::numeric_limits<std::int64_t>::min();
extern std::atomic<std::int64_t> Global_LS_BeginMs;
extern std::atomic<std::int64_t> Global_LS_EndMs;
extern std::atomic<bool> Global_LSP_State;
extern std::atomic<bool> Global_LSM_State;
extern std::atomic<std::int32_t> Global_LSP_State_Count;
extern std::atomic<std::int32_t> Global_LSM_State_Count;
extern std::atomic<std::int32_t> Global_LSP_StopLimit; // 0 = off
extern std::atomic<std::int32_t> Global_LSM_StopLimit;
extern std::atomic<bool> Global_LSP_Stop;
extern std::atomic<bool> Global_LSM_Stop;

} // namespace gripper
