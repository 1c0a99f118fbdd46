#pragma once

// The five drives as hardware: word memory, status registers, inputs, power and start-up, and
// the physics of one simulation step (axes within their bounds, the belt carrying boxes, the
// finger hooks pulling them).

#include "platform/tml/DriveAxis.h"
#include "platform/tml/PackWorld.h"
#include "platform/tml/SimulatedDrives.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace platform::tml {

// Word addresses the motion program and the library publish.
namespace address {
inline constexpr std::uint16_t ActualPosition = 552; // two words, counts
inline constexpr std::uint16_t ActualCurrent = 560;  // A x 5358
inline constexpr std::uint16_t Atime = 704;          // two words, samples since the drive started
inline constexpr std::uint16_t CommandTable = 944;   // axis 1: mask, code, then the parameters
inline constexpr std::uint16_t MotionVersion = 953;
inline constexpr std::uint16_t ClampTable = 2187; // axis 2: four rows of nine words
} // namespace address

inline constexpr double CurrentScale = 5358; // drive current units per ampere
inline constexpr std::uint16_t InputLsp = 0x2000;
inline constexpr std::uint16_t InputLsm = 0x4000;

// Encoder resolution and sample period of each drive, axes 1 to 5.
inline constexpr std::array<double, AxisCount> MmPerCount{0.0038349, 0.0036158, 0.0036158, -0.0052316, -0.0052316};
inline constexpr std::array<double, AxisCount> SampleTime{0.0005, 0.001, 0.001, 0.001, 0.001};

inline bool isFinger(int axis) { return axis == 2 || axis == 3; }
inline bool isClamp(int axis) { return axis == 4 || axis == 5; }

std::int32_t read32(const std::vector<std::uint16_t>& memory, std::size_t at);
void write32(std::vector<std::uint16_t>& memory, std::size_t at, std::int32_t value);

struct Drive {
    Drive(DriveAxis a, std::int16_t v) : axis(a), version(v) {}

    std::vector<std::uint16_t> memory = std::vector<std::uint16_t>(65536, 0);
    DriveAxis axis;
    std::uint16_t merLatched = 0;
    std::uint16_t merPersistent = 0;
    bool answering = true;
    bool programRunning = true;
    bool axisOn = true;
    bool homing = false;
    bool torque = false; // a clamp under torque control (codes 10 and 11)
    bool bothSwitchesWhileHoming = false;
    std::int64_t startedAt = 0; // ms; the drive answers from then on
    std::int16_t version;
    std::vector<std::uint8_t> image;
    std::vector<std::pair<double, bool>> blocks; // finger obstacles: position, true = above the finger
};

class Rig {
public:
    Rig(std::int64_t nowMs, const WorldGeometry& geometry, const DriveTiming& timing);

    Drive& drive(int axis) { return drives_.at(static_cast<std::size_t>(axis - 1)); }
    const Drive& drive(int axis) const { return drives_.at(static_cast<std::size_t>(axis - 1)); }
    PackWorld& world() { return world_; }
    const PackWorld& world() const { return world_; }
    const WorldGeometry& geometry() const { return geometry_; }
    std::int64_t now() const { return now_; }

    bool started(int axis) const { return now_ >= drive(axis).startedAt; }
    bool answers(int axis) const { return drive(axis).answering && started(axis); }
    bool powered(int axis) const { return answers(axis) && drive(axis).axisOn; }

    bool lsp(int axis) const;
    bool lsm(int axis) const;
    std::uint16_t inputWord(int axis) const;
    std::uint16_t srl(int axis) const;
    std::uint16_t srh(int axis) const;
    std::uint16_t mer(int axis) const;
    std::int16_t currentWord(int axis) const;

    // Writes the live words (position, current, time) into the drive's memory before a read.
    void publish(int axis);
    // Power-on state after a reset or a download; the drive answers again after the start time.
    void restart(int axis);

    struct BeltStep {
        double before = 0;
        double after = 0;
        PackWorld::Crossing crossing;
    };
    // Advances the clock by one step of stepMs and moves axes and boxes; `loading` while a
    // loading-mode command runs (its fingers going out carry the box at their end).
    BeltStep step(std::int64_t stepMs, bool loading = false);
    bool settled() const;
    // Time passes with nothing in motion.
    void idleUntil(std::int64_t nowMs) { now_ = std::max(now_, nowMs); }

    void trace(const std::string& text);
    // The latest events only: a gripper program on the simulated drives runs for weeks, and
    // some 2,500 events an hour of work would otherwise fill hours of memory before the cap.
    static constexpr std::size_t MaxTraceLines = 2000;
    std::vector<std::string> traceLines() const { return {trace_.begin(), trace_.end()}; }

private:
    std::pair<double, double> bounds(int axis) const;
    // The clamps as they press on the boxes after this step, given where the fingers stood before it.
    PackWorld::Jaws jaws(const std::array<double, 2>& fingersBefore) const;
    // How far, along u, the fingers going out together carried the box at their end during this
    // step of a loading-mode command (0 when they did not).
    double fingersOut(const std::array<double, 2>& fingersBefore) const;
    void traceChanges();

    WorldGeometry geometry_;
    DriveTiming timing_;
    std::int64_t origin_;
    std::int64_t now_;
    std::vector<Drive> drives_;
    PackWorld world_;
    std::deque<std::string> trace_;
    std::array<bool, 2> barrierSeen_{false, false};
    std::array<bool, AxisCount> blockedSeen_{};
};

} // namespace platform::tml
