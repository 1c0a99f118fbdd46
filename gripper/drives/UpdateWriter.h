#pragma once

// The service side of a node update: building the update container from the five drive
// program files, the window's update request, and what the update LEDs show.

#include "gripper/drives/CommandRecords.h"

#include <array>
#include <cstdint>
#include <string>

namespace gripper {

inline constexpr const char* UpdateContainerName = "Update_V100X.MSR";

// The drive program file of an axis (1..5) under the folder: stem/stem.sw.
std::string DriveProgramFile(const std::string& folder, int axis);

// Fills one update block (16400 bytes, its payload area already holding filler) from a drive
// program file: length field, file bytes, then the whole payload area complemented. The
// length field is written first, as 0xFFFFFFFF (no file). False, with an error line naming
// the file, when it cannot be read in full or does not fit the payload area; a file that
// cannot be opened or is too large leaves that marker and the rest of the block untouched.
bool Create_UpdateFile(const std::string& fileName, std::uint8_t* block);

// Builds folder/Update_V100X.MSR from the five drive program files under the folder. When
// any of them fails, nothing is written and false is returned. A failing write of the
// container (a full disk) throws std::ios_base::failure and leaves the earlier one as it was.
bool BuildUpdateContainer(const std::string& folder);

// "UPDATE Nodes": the previous results are cleared first, before the operator picks a file.
void ClearNodeUpdateResults();
// The chosen container goes to the drive communication, which takes it at its next cycle.
void RequestNodeUpdate(const std::string& containerPath);

enum class UpdateLed { Dark, Green, Red, Yellow };
struct UpdateLeds {
    UpdateLed global = UpdateLed::Red;
    std::array<UpdateLed, DriveAxes> nodes{}; // CB, F1, F2, C1, C2: green or dark
};
// The LEDs as the update globals stand now (each tick while the Software Test tab shows).
UpdateLeds CurrentUpdateLeds();

} // namespace gripper
