/*
 * Holds the state that the drive communication shares with the rest of the program, with its
 * values from before any thread has set them, and the locked access to the limit-switch log. A log
 * call takes the mutex for itself alone, so an entry is not seen half written, but several calls
 * in a row are not one unit. Clear empties the entries and leaves Global_LS_Count as it is.
 */
#include "gripper/drives/DriveGlobals.h"

namespace gripper {

// Returns a copy, which stays valid after the lock is released. A negative index turns into a huge
// unsigned one, so at() throws std::out_of_range for it just as for 1024.
T_LS_Sample T_LS_SampleLog::Get(std::int32_t index) const
{
    std::lock_guard lock(mutex_);
    return samples_.at(static_cast<std::size_t>(index));
}

void T_LS_SampleLog::Set(std::int32_t index, const T_LS_Sample& sample)
{
    std::lock_guard lock(mutex_);
    samples_.at(static_cast<std::size_t>(index)) = sample;
}

// Changes the two flags in place under one lock. A Get followed by a Set could write back an old
// copy over a newer sample.
void T_LS_SampleLog::SetFiltered(std::int32_t index, bool lspf, bool lsmf)
{
    std::lock_guard lock(mutex_);
    T_LS_Sample& s = samples_.at(static_cast<std::size_t>(index));
    s.LSPF = lspf;
    s.LSMF = lsmf;
}

void T_LS_SampleLog::Clear()
{
    std::lock_guard lock(mutex_);
    samples_.fill(T_LS_Sample{});
}

std::atomic<bool> Global_Simulation{false};
std::atomic<std::int32_t> Global_ChannelType{0};
std::atomic<std::int32_t> Global_ComPort{1};
T_SharedText Global_IP_Address{""};
std::array<T_SharedText, DriveAxes> Global_SetupFile{T_SharedText(""), T_SharedText(""), T_SharedText(""),
                                                     T_SharedText(""), T_SharedText("")};

std::atomic<bool> Global_Closing{false};
T_PerAxis<float> Global_AxisOffset{};

T_PerAxis<bool> Global_NodeCommOK{};
std::atomic<bool> Global_FirstCycle{false}; // set by the communication object's creation
std::atomic<bool> Global_Communication_Test{false};
std::atomic<bool> Global_WhileLoopUpdate{true};
std::atomic<bool> Global_HomingFingers{false};
std::atomic<std::int32_t> Global_LastOpActive{0};
std::atomic<std::int32_t> Global_LastStatus{0};
T_PerAxis<std::int32_t> Global_ATIME{};
T_PerAxis<std::uint16_t> Global_CommTestInputs{};

T_SharedRecord<T_DriveStatus> Global_DriveStatus;
std::atomic<bool> Global_DriveStatusOK{false};
T_PerAxis<std::int16_t> Global_MotionVersion{};
std::atomic<bool> Global_VersionOK{false};
T_SharedRecord<T_ApplValues> Global_ApplValues;
std::atomic<bool> Global_ActualValuesOK{false};

std::atomic<bool> Global_UpdateRequest{false};
T_SharedText Global_UpdateFile{""};
std::atomic<bool> Global_UpdateRunning{false};
T_PerAxis<bool> Global_UpdateNodeOK{};
std::atomic<bool> Global_UpdateOK{false};

std::atomic<std::int32_t> Global_SampleMode{0};
T_LS_SampleLog Global_LS_Samples;
std::atomic<std::int32_t> Global_LS_Count{0};
// The lowest 64-bit value means "not known", which leaves 0 usable as a time.
std::atomic<std::int64_t> Global_LS_BeginMs{kNoTimeMs};
std::atomic<std::int64_t> Global_LS_EndMs{kNoTimeMs};
std::atomic<bool> Global_LSP_State{false};
std::atomic<bool> Global_LSM_State{false};
std::atomic<std::int32_t> Global_LSP_State_Count{0};
std::atomic<std::int32_t> Global_LSM_State_Count{0};
std::atomic<std::int32_t> Global_LSP_StopLimit{0};
std::atomic<std::int32_t> Global_LSM_StopLimit{0};
std::atomic<bool> Global_LSP_Stop{false};
std::atomic<bool> Global_LSM_Stop{false};

} // namespace gripper
