#pragma once

// One motor axis: trapezoid motion towards a target within mechanical bounds, a current that
// rises to the limit when something stops the axis, and the encoder's count frame.

#include <cstdint>
#include <limits>

namespace platform::tml {

// -1, 0 or 1 as the value's sign.
inline double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

class DriveAxis {
public:
    static constexpr double NoBound = std::numeric_limits<double>::infinity();

    DriveAxis(double mmPerCount, double startMm, double friction);

    // Physical state (mm, mm/s, A).
    double position() const { return pos_; }
    double velocity() const { return vel_; }
    double current() const { return current_; }

    // Count frame: the drive's actual position.
    std::int32_t counts() const;
    double countsToPosition(double counts) const { return zero_ + counts * mmPerCount_; }
    double countsToDistance(double counts) const { return counts * mmPerCount_; }
    void setCounts(double counts) { zero_ = pos_ - counts * mmPerCount_; }
    // The count frame placed so that this physical position reads exactly these counts.
    void setCountsAt(double positionMm, double counts) { zero_ = positionMm - counts * mmPerCount_; }
    double mmPerCount() const { return mmPerCount_; }

    // Drive units (16.16 counts per sample, per sample squared) to mm/s and mm/s^2.
    double speedFromDrive(std::int32_t speed, double sampleTime) const;
    double accelFromDrive(std::int32_t accel, double sampleTime) const;

    // Targets. limit is the current the controller may use.
    void moveTo(double targetMm, double speed, double accel, double limit);
    void setLimit(double limit) { limit_ = limit; }
    double limit() const { return limit_; }
    double target() const { return target_; }
    void stop();     // decelerate to rest, target where it will stop
    void holdHere(); // target := actual, no motion
    void halt();     // at once, as a reset does
    void setFriction(double amps) { friction_ = amps; }

    // One step of dt seconds between lower and upper (physical bounds). Not powered: no
    // motion, no current.
    void step(double dt, double lower, double upper, bool powered);

    bool arrived() const { return arrived_; }
    // Stopped short of its target by a bound or by too little current.
    bool blocked() const { return blocked_; }
    bool moving() const { return vel_ != 0; }
    // Nothing would change in further steps.
    bool settled() const;

private:
    double currentSetpoint(bool powered) const;

    double mmPerCount_;
    double pos_;
    double vel_ = 0;
    double current_ = 0;
    double zero_ = 0;
    double target_;
    double speed_ = 0;
    double accel_ = 0;
    double limit_ = 3.0;
    double friction_;
    bool arrived_ = true;
    bool blocked_ = false;
    bool powered_ = true;
};

} // namespace platform::tml
