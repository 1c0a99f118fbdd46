/*
 * Sets up, disturbs and observes one DriveSimulation, which the constructor attaches for the
 * TML_lib entry points and the destructor detaches. Most calls pass a lambda to sim_->locked,
 * which hands it the Rig, so a change or a reading is made in one piece with respect to the
 * library calls; results are returned by value. Faults, holds and the world link go straight to
 * the simulation. Calls that touch one drive check the axis number before they use it, while the
 * fault calls accept 0 for every drive.
 */
#include "platform/tml/SimulatedDrives.h"

#include "platform/tml/DriveSimulation.h"

#include <stdexcept>

namespace platform::tml {

namespace {

void checkAxis(int axis, bool fingerOnly = false)
{
    // With fingerOnly, an axis must also pass isFinger: axis 1, the conveyor, is then refused
    // although it is in range. The throw comes before the simulation is entered, so a bad number
    // changes nothing.
    if (axis < 1 || axis > AxisCount || (fingerOnly && !isFinger(axis)))
        throw std::out_of_range("no such axis: " + std::to_string(axis));
}

} // namespace

SimulatedDrives::SimulatedDrives(Clock& clock, WorldGeometry geometry, DriveTiming timing)
    : sim_(std::make_shared<DriveSimulation>(clock, geometry, timing)), geometry_(geometry)
{
    // sim_ must exist before this call, since from here on library calls can reach it.
    attachSimulation(sim_);
}

SimulatedDrives::~SimulatedDrives()
{
    detachSimulation(sim_.get());
}

const WorldGeometry& SimulatedDrives::geometry() const
{
    return geometry_;
}

int SimulatedDrives::addBox(const Box& box)
{
    return sim_->locked([&](Rig& rig, MotionProgram&) { return rig.world().add(box); });
}

int SimulatedDrives::addBoxOnBelt(Box box, double centre)
{
    // Boxes are stored by their -u end: a box 100 long centred at 0 starts at -50.
    box.start = centre - box.length / 2;
    return addBox(box);
}

int SimulatedDrives::addBoxInFront(Box box, int side, double gap)
{
    const double end = geometry_.beltHalfLength + gap;
    // The gap lies between the belt end and the nearer face of the box. With a half length of 280,
    // a gap of 10 and a length of 100, side 1 starts at 290 and side -1 at -390, so that its +u
    // end is at -290. A side of 0 counts as -1.
    box.start = side > 0 ? end : -end - box.length;
    return addBox(box);
}

std::vector<Box> SimulatedDrives::boxes() const
{
    return sim_->locked([](Rig& rig, MotionProgram&) { return rig.world().boxes(); });
}

void SimulatedDrives::removeBoxes()
{
    sim_->locked([](Rig& rig, MotionProgram&) { rig.world().clear(); });
}

void SimulatedDrives::blockFinger(int axis, double atMm)
{
    checkAxis(axis, true);
    sim_->locked([&](Rig& rig, MotionProgram&) {
        Drive& d = rig.drive(axis);
        // The flag keeps the side from which the finger meets the block, as of now: true when it
        // stands at or below atMm. Moving the finger first and blocking afterwards can therefore
        // give a different block.
        d.blocks.emplace_back(atMm, d.axis.position() <= atMm);
    });
}

void SimulatedDrives::clearFingerBlocks()
{
    sim_->locked([](Rig& rig, MotionProgram&) {
        for (int axis = 1; axis <= AxisCount; ++axis)
            rig.drive(axis).blocks.clear();
    });
}

void SimulatedDrives::setFriction(int axis, double amps)
{
    checkAxis(axis);
    sim_->locked([&](Rig& rig, MotionProgram&) { rig.drive(axis).axis.setFriction(amps); });
}

void SimulatedDrives::failNext(Call call, int times, int axis)
{
    // A count of 0 or less adds nothing; -1 in particular must not get through, because failAlways
    // passes it for a fault without end.
    if (times > 0)
        sim_->addFault(call, axis, times);
}

void SimulatedDrives::failAlways(Call call, int axis)
{
    sim_->addFault(call, axis, -1);
}

void SimulatedDrives::clearFaults()
{
    sim_->clearFaults();
}

void SimulatedDrives::setErrorRegister(int axis, std::uint16_t mer, bool persistent)
{
    checkAxis(axis);
    sim_->locked([&](Rig& rig, MotionProgram&) {
        Drive& d = rig.drive(axis);
        (persistent ? d.merPersistent : d.merLatched) = mer;
        rig.trace("drive " + std::to_string(axis) + " MER set to " + std::to_string(mer));
    });
}

void SimulatedDrives::holdOnce(Call call, std::int64_t ms, std::function<bool()> when)
{
    sim_->holdOnce(call, ms, std::move(when));
}

void SimulatedDrives::holdCalls(Call call, std::int64_t ms)
{
    sim_->hold(call, ms);
}

void SimulatedDrives::setAnswering(int axis, bool answering)
{
    checkAxis(axis);
    sim_->locked([&](Rig& rig, MotionProgram&) {
        rig.drive(axis).answering = answering;
        rig.trace("drive " + std::to_string(axis) + (answering ? " answers again" : " stops answering"));
    });
}

void SimulatedDrives::meetBothLimitSwitchesWhileHoming(int axis, bool on)
{
    checkAxis(axis, true);
    sim_->locked([&](Rig& rig, MotionProgram&) { rig.drive(axis).bothSwitchesWhileHoming = on; });
}

void SimulatedDrives::setMotionVersion(int axis, std::int16_t version)
{
    checkAxis(axis);
    sim_->locked([&](Rig& rig, MotionProgram&) { rig.drive(axis).version = version; });
}

AxisView SimulatedDrives::axis(int axis) const
{
    checkAxis(axis);
    return sim_->locked([&](Rig& rig, MotionProgram&) {
        const DriveAxis& a = rig.drive(axis).axis;
        // All fields are read under one lock, so position, counts and switches belong to the same
        // moment.
        return AxisView{a.position(), a.velocity(), a.current(), a.counts(), rig.lsp(axis), rig.lsm(axis)};
    });
}

std::uint16_t SimulatedDrives::word(int axis, std::uint16_t address) const
{
    checkAxis(axis);
    return sim_->locked([&](Rig& rig, MotionProgram&) {
        // Memory is published first and read under the same lock, so the word reflects the drive's
        // present state.
        rig.publish(axis);
        return rig.drive(axis).memory[address];
    });
}

std::vector<std::uint8_t> SimulatedDrives::downloadedImage(int axis) const
{
    checkAxis(axis);
    return sim_->locked([&](Rig& rig, MotionProgram&) { return rig.drive(axis).image; });
}

bool SimulatedDrives::linkWorld(const std::string& address)
{
    auto connection = WorldConnection::parse(address);
    if (!connection)
        return false;
    // Parsing opens no socket, so true means a well-formed address, not that the world answers. A
    // bad address returns before this line and leaves an earlier link in place.
    sim_->linkWorld(std::make_unique<WorldLink>(std::move(connection)));
    return true;
}

std::vector<std::string> SimulatedDrives::trace() const
{
    return sim_->locked([](Rig& rig, MotionProgram&) { return rig.traceLines(); });
}

} // namespace platform::tml
