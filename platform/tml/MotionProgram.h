#pragma once

// The drives' own motion program. Drive 1 watches its command table at word 944: when the
// host writes a non-zero axis mask, it reads the table, gives each masked axis its part and
// clears the axis's bit when that part is done. Writing the mask back to 0 while bits are
// still set stops those axes.

#include "platform/tml/Rig.h"

#include <array>
#include <cstdint>

namespace platform::tml {

class MotionProgram {
public:
    explicit MotionProgram(Rig& rig) : rig_(rig) {}

    // Around each physics step: take up what the host wrote, then see what the step achieved.
    void beforeStep();
    void afterStep(const Rig::BeltStep& belt);

    // No command running and none written that it has not taken up yet.
    bool idle() const;
    // A loading-mode command (code 11) runs.
    bool loading() const { return active_ && table_.code == 11; }
    // The drive restarted, or ran "reset;" or "END;": its part of the command is gone.
    void dropAxis(int axis);

private:
    struct AxisBlock {
        std::int32_t pos = 0;
        std::int32_t vel = 0;
        std::int32_t acc = 0;
        std::int16_t curRef = 0;
        std::int16_t curLim = 0;
        std::int32_t moveD = 0;
    };
    struct Table {
        std::uint16_t mask = 0;
        std::int16_t code = 0;
        std::int32_t timeout = 0; // samples of axis 1
        std::int32_t clampDiff = 0;
        std::int32_t fingerDiff = 0;
        std::int16_t controlMode = 0;
        std::array<AxisBlock, AxisCount> axes{};
    };
    struct Row {
        std::int32_t finger = 0;
        std::array<std::int32_t, 2> clampPos{};
        std::array<std::int16_t, 2> clampCur{};
        std::int16_t action = 0;
    };
    enum class Task { None, Move, MoveCC, Until, HomeFinger, HomeClamp, Hold, WaitStart, Follow, Stuck };
    struct Job {
        Task task = Task::None;
        int phase = 0;
        double speed = 0;
        double accel = 0;
        double curRef = 0;
        double curLim = 0;
        double target = 0;  // physical target kept for a later start (belt in loading mode)
        double travel = 0;  // homing search distance
        double dir = 0;     // move-until direction
        double after = 0;   // move-until distance after the barrier
        bool triggered = false;
    };

    static Table readTable(const std::vector<std::uint16_t>& memory);
    void start(const Table& table);
    void startAxis(int axis);
    void startLoading();
    void startBelt();
    void progress(int axis, const Rig::BeltStep& belt);
    void applyRows();
    void finish(int axis);
    void abort();
    void trigger(int axis, double at);
    double limitFor(int axis, bool currentControlled) const;
    Job& job(int axis) { return jobs_[static_cast<std::size_t>(axis - 1)]; }
    bool& torque(int axis) { return rig_.drive(axis).torque; }
    bool inMask(int axis) const { return (table_.mask >> (axis - 1)) & 1; }

    Rig& rig_;
    bool active_ = false;
    std::uint16_t liveMask_ = 0;
    Table table_;
    std::int64_t startedAt_ = 0;
    std::array<Job, AxisCount> jobs_{};
    std::array<Row, 4> rows_{};
    std::size_t nextRow_ = 4;
    double fingerDir_ = 0;
};

} // namespace platform::tml
