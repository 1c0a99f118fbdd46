#pragma once

// The host side of the drives for tests: connects through TML_lib, writes command tables the
// way the gripper program's drive communication does (parameters with mask and code 0, then
// mask and code as the trigger), converts millimetres to drive units and polls for the end.
// Positions here are in each drive's count frame (counts x mm per count, no offset).

#include "platform/clock/Clock.h"
#include "platform/tml/SimulatedDrives.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tmltest {

constexpr std::array<double, 5> MmPerCount{0.0038349, 0.0036158, 0.0036158, -0.0052316, -0.0052316};
constexpr std::array<double, 5> SampleTime{0.0005, 0.001, 0.001, 0.001, 0.001};

struct AxisMove {
    double pos = 0; // mm
    double vel = 0; // mm/s, signed
    double acc = 0; // mm/s^2
    double curRef = 0;
    double curLim = 0;
    double moveD = 0; // mm, signed
};

struct Command {
    std::uint16_t mask = 0;
    std::int16_t code = 0;
    double timeout = 5.0; // s
    double clampDiff = 0; // mm
    double fingerDiff = 0;
    std::int16_t controlMode = 0;
    std::array<AxisMove, 5> axes{};

    AxisMove& axis(int n) { return axes[static_cast<std::size_t>(n - 1)]; }
};

// The 76 words written from 944 (the trigger words zero).
std::vector<std::uint16_t> tableWords(const Command& command);
// The 36 words of a clamp table written from 2187 on finger 1's drive.
struct ClampRow {
    double finger = 0, clamp1 = 0, current1 = 0, clamp2 = 0, current2 = 0;
    std::int16_t action = 0;
};
std::vector<std::uint16_t> clampTableWords(const std::array<ClampRow, 4>& rows);

class DriveHost {
public:
    explicit DriveHost(platform::Clock& clock);

    bool select(int axis);
    bool send(const Command& command);
    bool sendClampTable(const std::array<ClampRow, 4>& rows);
    // Polls the mask word until it reads 0; ms since the trigger, or -1 after maxMs.
    std::int64_t waitDone(std::int64_t maxMs);
    std::uint16_t mask();
    bool clearMask(); // the host's final reset of mask and code

    double position(int axis); // mm in the count frame
    double current(int axis);  // A
    std::uint16_t inputs(int axis);
    std::uint16_t reg(int axis, int selector);
    std::vector<std::uint16_t> read(int axis, std::uint16_t address, int words);
    bool placeCounts(int axis, double mm); // TS_SetPosition so the count frame reads mm here

    std::int64_t triggeredAt() const { return triggeredAt_; }

private:
    platform::Clock& clock_;
    std::int64_t triggeredAt_ = 0;
};

// A command for one axis, and for both fingers (mask 6) or both clamps (mask 24).
Command single(int axis, std::int16_t code, AxisMove move, double timeout = 5.0);
Command pair(std::uint16_t mask, std::int16_t code, AxisMove first, AxisMove second, double timeout = 5.0);
platform::tml::Box box(double width, double length, double height = 30);

// Virtual clock, drives and a connected host; the clamps' count frames read their opening.
struct Gripper {
    platform::VirtualClock clock;
    platform::tml::SimulatedDrives drives{clock};
    DriveHost host{clock};

    Gripper();
};

} // namespace tmltest
