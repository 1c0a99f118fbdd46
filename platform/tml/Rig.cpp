/*
 * Simulates five drives and the boxes their axes move, one time step after another. A step
 * advances the clock, moves each axis within bounds taken from the boxes and obstacles, then lets
 * the belt carry the boxes and the finger hooks pull them, and finally logs what changed. The
 * status functions compute their words from the axes and the boxes on each call, whereas position,
 * current and sample count reach a drive's memory only through publish, which therefore has to run
 * before those words are read.
 */
#include "platform/tml/Rig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::tml {

namespace {

double startPosition(int axis, const WorldGeometry& g)
{
    return isClamp(axis) ? g.clampStart : 0.0;
}

double friction(int axis, const WorldGeometry& g)
{
    return axis == 1 ? g.beltFriction : (isFinger(axis) ? g.fingerFriction : g.clampFriction);
}

std::string format(const char* fmt, double value)
{
    // Longer text is cut to 63 characters and still terminated.
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

} // namespace

std::int32_t read32(const std::vector<std::uint16_t>& memory, std::size_t at)
{
    // Low word first: the words 0x0002, 0x0001 give 0x00010002 = 65538. Both accesses are checked,
    // so an address past the end throws.
    return static_cast<std::int32_t>(std::uint32_t{memory.at(at)} | (std::uint32_t{memory.at(at + 1)} << 16));
}

void write32(std::vector<std::uint16_t>& memory, std::size_t at, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    memory.at(at) = static_cast<std::uint16_t>(u & 0xFFFF);
    memory.at(at + 1) = static_cast<std::uint16_t>(u >> 16);
}

Rig::Rig(std::int64_t nowMs, const WorldGeometry& geometry, const DriveTiming& timing)
    : geometry_(geometry), timing_(timing), origin_(nowMs), now_(nowMs), world_(geometry)
{
    for (int axis = 1; axis <= AxisCount; ++axis) {
        const auto i = static_cast<std::size_t>(axis - 1);
        drives_.emplace_back(DriveAxis(MmPerCount[i], startPosition(axis, geometry), friction(axis, geometry)),
                             timing.motionVersion);
        drives_.back().memory[address::MotionVersion] = static_cast<std::uint16_t>(timing.motionVersion);
        // Started at the current time, a new drive answers at once; after restart it stays silent
        // for bootMs.
        drives_.back().startedAt = nowMs;
    }
}

bool Rig::lsp(int axis) const
{
    const Drive& d = drive(axis);
    if (axis == 1)
        return world_.sees(+1);
    // While homing with bothSwitchesWhileHoming set, lsp and lsm are both true wherever the finger
    // stands.
    if (isFinger(axis))
        return (d.homing && d.bothSwitchesWhileHoming) || d.axis.position() >= geometry_.fingerEndSwitch;
    return false;
}

bool Rig::lsm(int axis) const
{
    const Drive& d = drive(axis);
    if (axis == 1)
        return world_.sees(-1);
    if (isFinger(axis))
        return (d.homing && d.bothSwitchesWhileHoming) || d.axis.position() <= -geometry_.fingerHomeSwitch;
    return false;
}

// With only LSP active the word is 0xDFFF, with both switches active 0x9FFF.
std::uint16_t Rig::inputWord(int axis) const
{
    // Unconnected inputs read high; the switches pull their bit low when active.
    std::uint16_t word = 0xFFFF;
    if (lsp(axis))
        word &= static_cast<std::uint16_t>(~InputLsp);
    if (lsm(axis))
        word &= static_cast<std::uint16_t>(~InputLsm);
    return word;
}

std::uint16_t Rig::srl(int axis) const
{
    const Drive& d = drive(axis);
    std::uint16_t word = 0;
    if (powered(axis))
        word |= 1u << 15; // axis on
    if (!d.axis.moving())
        word |= 1u << 10; // motion completed
    if (d.homing)
        word |= 1u << 8;
    return word;
}

std::uint16_t Rig::srh(int axis) const
{
    std::uint16_t word = 0;
    if (started(axis))
        word |= 1u | (1u << 5); // start-up done, motion program started by itself
    if (drive(axis).axis.arrived())
        word |= 1u << 9;
    if (mer(axis) != 0)
        word |= 1u << 15;
    return word;
}

std::uint16_t Rig::mer(int axis) const
{
    // restart clears the latched bits but leaves the persistent ones, so a persistent error is
    // still reported after a reset.
    return drive(axis).merLatched | drive(axis).merPersistent;
}

std::int16_t Rig::currentWord(int axis) const
{
    const DriveAxis& a = drive(axis).axis;
    // The drive counts current along its own count direction.
    const double value = std::nearbyint(a.current() * CurrentScale * (a.mmPerCount() < 0 ? -1 : 1));
    // Limited before the cast, because a value outside 16 bits would not convert: 7 A gives 37506
    // and is reported as 32767.
    return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

void Rig::publish(int axis)
{
    Drive& d = drive(axis);
    write32(d.memory, address::ActualPosition, d.axis.counts());
    d.memory[address::ActualCurrent] = static_cast<std::uint16_t>(currentWord(axis));
    // The sample counter wraps like the drive's own 32-bit one.
    const auto samples = static_cast<std::int64_t>(static_cast<double>(std::max<std::int64_t>(0, now_ - d.startedAt))
                                                   / (SampleTime[static_cast<std::size_t>(axis - 1)] * 1000));
    write32(d.memory, address::Atime, static_cast<std::int32_t>(static_cast<std::uint32_t>(samples)));
}

// The obstacles, the image, the answering flag and the persistent errors survive. The axis keeps
// its place but counts from 0 there, and it is unpowered until the start time has passed.
void Rig::restart(int axis)
{
    Drive& d = drive(axis);
    std::fill(d.memory.begin(), d.memory.end(), 0);
    // Has to follow the fill, which wipes the version along with the rest of the memory.
    d.memory[address::MotionVersion] = static_cast<std::uint16_t>(d.version);
    d.axis.halt();
    d.axis.setCounts(0);
    d.merLatched = 0;
    d.programRunning = true;
    d.axisOn = true;
    d.homing = false;
    d.torque = false;
    d.startedAt = now_ + timing_.bootMs;
}

std::pair<double, double> Rig::bounds(int axis) const
{
    const DriveAxis& a = drive(axis).axis;
    double lower = -DriveAxis::NoBound;
    double upper = DriveAxis::NoBound;
    if (isClamp(axis)) {
        // Axes 4 and 5 are clamps 1 and 2.
        lower = world_.clampLowerBound(axis - 3, a.position());
        upper = geometry_.clampOpenStop;
    }
    // The tightest obstacle on each side wins: two above the finger at 50 and 30 leave an upper
    // bound of 30.
    for (const auto& [at, above] : drive(axis).blocks) {
        if (above)
            upper = std::min(upper, at);
        else
            lower = std::max(lower, at);
    }
    return {lower, upper};
}

Rig::BeltStep Rig::step(std::int64_t stepMs, bool loading)
{
    // The clock goes first, so a drive whose start time falls within this step already moves under
    // power in it.
    now_ += stepMs;
    const double dt = static_cast<double>(stepMs) / 1000.0;
    BeltStep belt;
    belt.before = drive(1).axis.position();
    // Taken before the axes move, since jaws and fingersOut compare against these places.
    const std::array<double, 2> fingersBefore{drive(2).axis.position(), drive(3).axis.position()};
    for (int axis = 1; axis <= AxisCount; ++axis) {
        const auto [lower, upper] = bounds(axis);
        drive(axis).axis.step(dt, lower, upper, powered(axis));
    }
    belt.after = drive(1).axis.position();
    // The belt carries before the hooks pull, so a box that leaves the belt in this step can be
    // pushed on by the fingers in the same step. The clamp bounds above still used the boxes'
    // places from before the step.
    belt.crossing = world_.carry(belt.after - belt.before, jaws(fingersBefore), loading ? fingersOut(fingersBefore) : 0);
    world_.pull(drive(2).axis.position(), -drive(3).axis.position());
    traceChanges();
    return belt;
}

PackWorld::Jaws Rig::jaws(const std::array<double, 2>& fingersBefore) const
{
    // The default has no clamp pressing or under torque, so it holds no box.
    PackWorld::Jaws jaws;
    // While a finger moves, the boxes ride the belt under the jaws.
    if (drive(2).axis.position() != fingersBefore[0] || drive(3).axis.position() != fingersBefore[1])
        return jaws;
    for (int axis : {4, 5}) {
        const Drive& d = drive(axis);
        const auto k = static_cast<std::size_t>(axis - 4);
        jaws.at[k] = d.axis.position();
        // The margin keeps a rounding difference between target and position from counting as
        // pressing.
        jaws.pressing[k] = powered(axis) && d.axis.target() < d.axis.position() - 1e-9;
        jaws.torque[k] = powered(axis) && d.torque;
    }
    return jaws;
}

double Rig::fingersOut(const std::array<double, 2>& fingersBefore) const
{
    // Along u: finger 2 counts the other way.
    const double f1 = drive(2).axis.position();
    const double d1 = f1 - fingersBefore[0];
    const double d2 = -(drive(3).axis.position() - fingersBefore[1]);
    // Both the same way, away from where they rest.
    if (d1 * d2 <= 0 || d1 * f1 <= 0)
        return 0;
    // The smaller travel counts, as both fingers have gone at least that far. Finger 1 going from
    // 10 to 12 and finger 2 from -10 to -13 give d1 = 2 and d2 = 3, so 2 is returned; on the way
    // back d1 * f1 is negative and the result is 0.
    return std::fabs(d1) < std::fabs(d2) ? d1 : d2;
}

bool Rig::settled() const
{
    return std::all_of(drives_.begin(), drives_.end(), [](const Drive& d) { return d.axis.settled(); });
}

void Rig::trace(const std::string& text)
{
    // A program that runs for days keeps only the latest events.
    if (trace_.size() >= MaxTraceLines)
        trace_.pop_front();
    // Times are milliseconds since the rig was constructed.
    trace_.push_back("t=" + std::to_string(now_ - origin_) + " " + text);
}

// Logs changes only, by comparing with the state kept from the previous call. That state starts as
// false, so a box already in front of a barrier is logged as "on" in the first step.
void Rig::traceChanges()
{
    const double belt = drive(1).axis.position();
    for (int side : {+1, -1}) {
        const auto i = static_cast<std::size_t>(side > 0 ? 0 : 1);
        const bool seen = world_.sees(side);
        if (seen != barrierSeen_[i])
            trace((side > 0 ? std::string("LSP ") : std::string("LSM ")) + (seen ? "on" : "off") + " at belt "
                  + format("%.3f", belt));
        barrierSeen_[i] = seen;
    }
    for (int axis = 1; axis <= AxisCount; ++axis) {
        const auto i = static_cast<std::size_t>(axis - 1);
        const DriveAxis& a = drive(axis).axis;
        if (a.blocked() != blockedSeen_[i])
            trace(std::string(AxisNames[i]) + (a.blocked() ? " blocked at " : " free at ") + format("%.3f", a.position()));
        blockedSeen_[i] = a.blocked();
    }
}

} // namespace platform::tml
