#pragma once

// Small helpers the whole gripper program shares: number texts, the pause, data folders.

#include "platform/clock/Clock.h"

#include <string>

namespace gripper {

// The program's version as its reports, its version reply and its alive marker give it.
inline constexpr const char* GripperVersionText = "Ver 1.367  2010-05-21 0140";

// Fixed-point with 3 decimals (at most 15 significant digits), with the decimal separator
// of the user's locale (LC_NUMERIC). Both names give the same text; callers use either.
std::string FloatToText3(double value);
std::string FloatToText3Alt(double value);

// The clock every pause of the gripper program sleeps on; tests put a virtual one here.
// nullptr restores the real clock.
platform::Clock& GripperClock();
void SetGripperClock(platform::Clock* clock);

// Sleeps the seconds rounded to whole milliseconds; negative values sleep 0 ms.
void Delay(float seconds);

// Creates, with missing parents, the program's data folders under the base folder:
// Statistics, Measurements, Jobs, Protocol, Parameter, ZIP, Updates. A blank base does
// nothing. A folder that cannot be created is reported on the error channel.
void ForceDataFolders(const std::string& baseFolder);

} // namespace gripper
