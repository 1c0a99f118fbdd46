/*
 * Simulates the motion of one motor axis over time. The caller sets a goal with moveTo, stop,
 * holdHere or halt and then calls step repeatedly; step alone advances the position, and it lets
 * the current follow its set point. Positions stay in mm, and zero_ is the mm position that reads
 * as count 0, so renumbering the counts moves nothing. settled tells the caller when further steps
 * can be skipped.
 */
#include "platform/tml/DriveAxis.h"

#include <algorithm>
#include <cmath>

namespace platform::tml {

namespace {

constexpr double Eps = 1e-9;
constexpr double HoldCurrent = 0.05;   // A at rest on target
constexpr double CurrentSlewRate = 100; // A/s: how fast the current follows its set point

} // namespace

DriveAxis::DriveAxis(double mmPerCount, double startMm, double friction)
    : mmPerCount_(mmPerCount), pos_(startMm), zero_(startMm), target_(startMm), friction_(friction)
{
}

std::int32_t DriveAxis::counts() const
{
    // With 0.01 mm per count, zero_ at 2 and pos_ at 5 this gives 300. The clamp comes before the
    // cast because converting a double outside the int32 range is undefined.
    const double c = std::nearbyint((pos_ - zero_) / mmPerCount_);
    return static_cast<std::int32_t>(std::clamp(c, -2147483648.0, 2147483647.0));
}

double DriveAxis::speedFromDrive(std::int32_t speed, double sampleTime) const
{
    // 65536 is one count per sample: at 0.01 mm per count and 1 ms samples that is 10 mm/s. The
    // sign is dropped, since the target gives the direction.
    return std::fabs(speed / 65536.0 * mmPerCount_ / sampleTime);
}

double DriveAxis::accelFromDrive(std::int32_t accel, double sampleTime) const
{
    return std::fabs(accel / 65536.0 * mmPerCount_ / (sampleTime * sampleTime));
}

void DriveAxis::moveTo(double targetMm, double speed, double accel, double limit)
{
    target_ = targetMm;
    speed_ = speed;
    accel_ = accel;
    limit_ = limit;
    arrived_ = std::fabs(target_ - pos_) <= Eps && vel_ == 0;
}

void DriveAxis::stop()
{
    if (vel_ == 0 || accel_ <= 0) {
        halt();
        return;
    }
    // The braking distance is v^2 / (2a): 100 mm/s at 500 mm/s^2 puts the target 10 mm ahead.
    target_ = pos_ + sign(vel_) * vel_ * vel_ / (2 * accel_);
    arrived_ = false;
}

void DriveAxis::holdHere()
{
    // The velocity is left alone, so a moving axis is not arrived until step has brought it to
    // rest.
    target_ = pos_;
    arrived_ = vel_ == 0;
}

void DriveAxis::halt()
{
    vel_ = 0;
    target_ = pos_;
    arrived_ = true;
    blocked_ = false;
}

void DriveAxis::step(double dt, double lower, double upper, bool powered)
{
    powered_ = powered;
    if (!powered) {
        vel_ = 0;
        blocked_ = false;
    } else {
        const bool strongEnough = limit_ > friction_ + Eps;
        const double rem = target_ - pos_;
        double next = pos_;
        double vNew = 0;
        if (strongEnough && speed_ > 0 && accel_ > 0 && !(std::fabs(rem) <= Eps && vel_ == 0)) {
            // Trapezoid: accelerate to the speed, brake so as to stop on the target. The braking
            // speed counts this step's own travel, so the braking starts on time.
            const double dir = rem >= 0 ? 1.0 : -1.0;
            const double dvMax = accel_ * dt;
            // Solves (vel + v) * dt / 2 + v^2 / (2 * accel) = |rem| for the new speed v: this
            // step's travel plus the braking distance just covers the rest. With no real solution
            // the wanted speed is 0.
            const double disc = dvMax * dvMax / 4 + 2 * accel_ * std::fabs(rem) - accel_ * vel_ * dir * dt;
            const double brake = disc > 0 ? std::max(0.0, std::sqrt(disc) - dvMax / 2) : 0.0;
            const double want = dir * std::min(speed_, brake);
            vNew = vel_ + std::clamp(want - vel_, -dvMax, dvMax);
            next = pos_ + 0.5 * (vel_ + vNew) * dt;
            // Reaching the target while on the braking curve ends the move there; an axis
            // too fast to stop in time runs past and comes back.
            const bool braking = vel_ * dir <= std::sqrt(2 * accel_ * std::fabs(rem)) + dvMax;
            if ((target_ - next) * dir <= 0 && braking) {
                next = target_;
                vNew = 0;
            }
        }
        bool hit = false;
        if (next < lower) {
            next = lower;
            hit = true;
        } else if (next > upper) {
            next = upper;
            hit = true;
        }
        if (hit)
            vNew = 0;
        pos_ = next;
        vel_ = vNew;
        arrived_ = vel_ == 0 && std::fabs(target_ - pos_) <= Eps;
        // With upper at 100 and the target at 120 the axis rests at 100, still pressing, and its
        // current climbs to the limit.
        const bool pressing = (pos_ <= lower + Eps && target_ < pos_ - Eps) || (pos_ >= upper - Eps && target_ > pos_ + Eps);
        blocked_ = !arrived_ && vel_ == 0 && (pressing || !strongEnough);
    }
    const double setpoint = currentSetpoint(powered);
    const double slew = CurrentSlewRate * dt;
    // At 1 ms a step the current changes by at most 0.1 A, so 0 to 3 A takes 30 steps.
    current_ += std::clamp(setpoint - current_, -slew, slew);
}

double DriveAxis::currentSetpoint(bool powered) const
{
    if (!powered)
        return 0;
    if (blocked_)
        return sign(target_ - pos_) * limit_;
    if (vel_ != 0)
        return sign(vel_) * friction_;
    // The holding current keeps the sign of the last current; an axis that never had any stays at
    // 0.
    return sign(current_) * HoldCurrent;
}

bool DriveAxis::settled() const
{
    if (vel_ != 0)
        return false;
    if (!arrived_ && !blocked_ && limit_ > friction_ + Eps && speed_ > 0 && accel_ > 0)
        return false;
    return std::fabs(current_ - currentSetpoint(powered_)) <= Eps;
}

} // namespace platform::tml
