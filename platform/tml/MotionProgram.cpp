/*
 * Turns a command table in drive 1's memory into moves of the five simulated axes, one job per
 * masked axis. Before a physics step the mask in memory is compared with the live mask, which
 * starts, keeps or aborts a command; after the step each job is checked against what its axis
 * reached. Jobs end through one routine that clears the axis's bit both here and in drive 1's
 * memory, so the host can follow progress there. Loading mode adds a second table, read from drive
 * 2, whose rows are released by the travel of finger 1. Axes are numbered from 1, while arrays and
 * mask bits count from 0.
 */
#include "platform/tml/MotionProgram.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace platform::tml {

namespace {

constexpr std::uint16_t CommandError = 1u << 14; // MER bit for a code the program does not know
// Codes 0 to 11 are accepted; a code outside that range ends the command before an axis moves.
constexpr int LastMotionCode = 11;

std::string at(double mm)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", mm);
    return text;
}

std::size_t index(int axis)
{
    return static_cast<std::size_t>(axis - 1);
}

} // namespace

// A header of ten words comes first, then ten words per axis: axis 3 has i = 2, so its block
// starts at base + 30. Working from this copy means that later host writes to the table, other
// than to the mask, do not disturb a running command.
MotionProgram::Table MotionProgram::readTable(const std::vector<std::uint16_t>& memory)
{
    const std::size_t base = address::CommandTable;
    Table t;
    t.mask = memory[base];
    t.code = static_cast<std::int16_t>(memory[base + 1]);
    t.timeout = read32(memory, base + 2);
    t.clampDiff = read32(memory, base + 4);
    t.fingerDiff = read32(memory, base + 6);
    t.controlMode = static_cast<std::int16_t>(memory[base + 8]);
    for (std::size_t i = 0; i < t.axes.size(); ++i) {
        const std::size_t at = base + 10 + 10 * i;
        AxisBlock& b = t.axes[i];
        b.pos = read32(memory, at);
        b.vel = read32(memory, at + 2);
        b.acc = read32(memory, at + 4);
        b.curRef = static_cast<std::int16_t>(memory[at + 6]);
        b.curLim = static_cast<std::int16_t>(memory[at + 7]);
        b.moveD = read32(memory, at + 8);
    }
    return t;
}

// With drive 1 silent or its program stopped, a written mask counts as idle, because beforeStep
// would not take it up either.
bool MotionProgram::idle() const
{
    if (active_)
        return false;
    if (!rig_.answers(1) || !rig_.drive(1).programRunning)
        return true;
    return rig_.drive(1).memory[address::CommandTable] == 0;
}

void MotionProgram::beforeStep()
{
    if (!rig_.answers(1) || !rig_.drive(1).programRunning)
        return;
    auto& memory = rig_.drive(1).memory;
    const std::uint16_t mask = memory[address::CommandTable];
    // finish and start write the live mask back to memory, so a difference here means that the
    // host wrote the word.
    if (active_ && mask == liveMask_)
        return;
    if (active_)
        abort(); // the host rewrote the mask under a running command
    // After an abort the same step can already start the new command; a mask of 0 just leaves the
    // program idle.
    if (mask != 0)
        start(readTable(memory));
}

void MotionProgram::start(const Table& table)
{
    table_ = table;
    active_ = true;
    startedAt_ = rig_.now();
    liveMask_ = table.mask & 0x1F;
    rig_.trace("command " + std::to_string(table.code) + " mask " + std::to_string(table.mask));
    if (table.code < 0 || table.code > LastMotionCode) {
        rig_.drive(1).merLatched |= CommandError;
        rig_.trace("command error: code " + std::to_string(table.code));
        liveMask_ = 0;
    }
    // The trimmed mask has to go back to memory. A host mask of 0x21 runs as 0x01, and if 0x21
    // stayed there, the next beforeStep would see a difference and abort the command.
    rig_.drive(1).memory[address::CommandTable] = liveMask_;
    if (liveMask_ == 0) {
        active_ = false;
        return;
    }
    for (int axis = 1; axis <= AxisCount; ++axis) {
        job(axis) = Job{};
        if (!inMask(axis))
            continue;
        Job& j = job(axis);
        const AxisBlock& b = table_.axes[index(axis)];
        const DriveAxis& a = rig_.drive(axis).axis;
        j.speed = a.speedFromDrive(b.vel, SampleTime[index(axis)]);
        j.accel = a.accelFromDrive(b.acc, SampleTime[index(axis)]);
        // Currents are magnitudes from here on; the sign in the table is dropped.
        j.curRef = std::fabs(b.curRef / CurrentScale);
        j.curLim = std::fabs(b.curLim / CurrentScale);
        if (!rig_.answers(axis) || !rig_.drive(axis).programRunning)
            j.task = Task::Stuck; // its part never starts: the host's time-out ends the command
    }
    if (table_.code == 11) {
        startLoading();
        return;
    }
    // Stuck axes are passed over but keep their mask bit, so the command cannot complete without
    // them.
    for (int axis = 1; axis <= AxisCount; ++axis)
        if (inMask(axis) && job(axis).task == Task::None)
            startAxis(axis);
}

// A current-controlled move, or a clamp switched to torque, is limited by the reference current;
// other moves by the current limit. Callers must set the torque flag before asking.
double MotionProgram::limitFor(int axis, bool currentControlled) const
{
    const Job& j = jobs_[index(axis)];
    return currentControlled || rig_.drive(axis).torque ? j.curRef : j.curLim;
}

void MotionProgram::startAxis(int axis)
{
    Drive& d = rig_.drive(axis);
    DriveAxis& a = d.axis;
    Job& j = job(axis);
    const AxisBlock& b = table_.axes[index(axis)];
    const double absolute = a.countsToPosition(b.pos);
    const double relative = a.position() + a.countsToDistance(b.moveD);
    // Axes that a code does not concern are finished at once, so their bits do not hold up the
    // command.
    switch (table_.code) {
    case 0:
        a.stop();
        j.task = Task::Move;
        break;
    case 1:
        if (!isFinger(axis))
            return finish(axis);
        d.homing = true;
        j.travel = std::fabs(a.countsToDistance(b.moveD));
        // Phase 0 moves in the plus direction until the switch releases, phase 1 in the minus
        // direction until it closes, and phase 2 goes to the final position.
        j.phase = rig_.lsm(axis) ? 0 : 1; // first leave the switch when standing on it
        a.moveTo(a.position() + (j.phase == 0 ? j.travel : -j.travel), j.speed, j.accel, j.curLim);
        j.task = Task::HomeFinger;
        break;
    case 2:
        if (!isClamp(axis))
            return finish(axis);
        a.moveTo(a.position() + std::fabs(a.countsToDistance(b.moveD)), j.speed, j.accel, j.curRef);
        j.task = Task::HomeClamp;
        break;
    case 3:
        if (axis == 1) {
            a.setCounts(b.pos);
            a.holdHere();
        }
        return finish(axis);
    case 4: {
        // Axis 3 follows 2 and axis 5 follows 4 when the leader is in the mask too. With mask 6
        // (axes 2 and 3) axis 3 follows; with mask 4 it moves alone to its own position. A
        // follower gets its first target in progress.
        const bool follower = (axis == 3 || axis == 5) && inMask(axis - 1);
        j.task = follower ? Task::Follow : Task::MoveCC;
        if (!follower)
            a.moveTo(absolute, j.speed, j.accel, j.curRef);
        break;
    }
    case 5:
    case 6:
        // Codes 6 and 8 may also end against an obstacle at the reference current, while 5 and 7
        // end on arrival alone.
        a.moveTo(absolute, j.speed, j.accel, limitFor(axis, table_.code == 6));
        j.task = table_.code == 6 ? Task::MoveCC : Task::Move;
        break;
    case 7:
    case 8:
        a.moveTo(relative, j.speed, j.accel, limitFor(axis, table_.code == 8));
        j.task = table_.code == 8 ? Task::MoveCC : Task::Move;
        break;
    case 9: {
        // Pos is how far to go at most, the speed's sign the direction, MoveD the distance to
        // go on from where the barrier in front was reached.
        j.dir = sign(static_cast<double>(b.vel)) * sign(a.mmPerCount());
        const double travel = std::fabs(a.countsToDistance(b.pos));
        if (j.dir == 0 || travel == 0)
            return finish(axis);
        j.after = a.countsToDistance(b.moveD);
        j.task = Task::Until;
        a.moveTo(a.position() + j.dir * travel, j.speed, j.accel, limitFor(axis, false));
        // An axis already at the barrier would see no new crossing, so it triggers from where it
        // stands.
        if (j.dir > 0 ? rig_.lsp(axis) : rig_.lsm(axis))
            trigger(axis, a.position());
        break;
    }
    case 10:
        // The low byte of the control mode is for axis 4, the high byte for axis 5: 0x0100 leaves
        // 4 in position control and puts 5 in torque control. This comes before the move because
        // limitFor reads the flag.
        if (isClamp(axis))
            torque(axis) = ((table_.controlMode >> (axis == 4 ? 0 : 8)) & 0xFF) != 0;
        a.moveTo(absolute, j.speed, j.accel, limitFor(axis, false));
        j.task = Task::Hold; // the command's time-out is its end
        break;
    default:
        break;
    }
}

void MotionProgram::startLoading()
{
    const auto& table = rig_.drive(2).memory;
    bool beltOnRow = false;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // A row is nine words: finger position (2), then position (2) and current (1) for each
        // clamp, then the action (1).
        const std::size_t at = address::ClampTable + 9 * r;
        Row& row = rows_[r];
        row.finger = read32(table, at);
        row.clampPos[0] = read32(table, at + 2);
        row.clampCur[0] = static_cast<std::int16_t>(table[at + 4]);
        row.clampPos[1] = read32(table, at + 5);
        row.clampCur[1] = static_cast<std::int16_t>(table[at + 7]);
        row.action = static_cast<std::int16_t>(table[at + 8]);
        beltOnRow = beltOnRow || row.action == 1;
    }
    // The belt waits for a row with action 1 only if finger 1 takes part, since the rows are
    // released by its travel.
    beltOnRow = beltOnRow && inMask(2);
    for (int axis = 1; axis <= AxisCount; ++axis) {
        Job& j = job(axis);
        if (!inMask(axis) || j.task == Task::Stuck)
            continue;
        DriveAxis& a = rig_.drive(axis).axis;
        const double absolute = a.countsToPosition(table_.axes[index(axis)].pos);
        if (axis == 1) {
            j.target = absolute;
            j.task = Task::WaitStart;
            if (!beltOnRow)
                startBelt();
            continue;
        }
        if (isClamp(axis)) {
            torque(axis) = ((table_.controlMode >> (axis == 4 ? 0 : 8)) & 0xFF) != 0;
            j.task = Task::Hold; // the clamps follow the table until the host ends the command
        } else {
            j.task = Task::Move;
        }
        a.moveTo(absolute, j.speed, j.accel, limitFor(axis, false));
    }
    const DriveAxis& f1 = rig_.drive(2).axis;
    // The direction is fixed once, from the finger's counts at the start to its target. If they
    // are equal it is 0, and applyRows then holds no row back.
    fingerDir_ = inMask(2) ? sign(table_.axes[1].pos - static_cast<double>(f1.counts())) : 0;
    nextRow_ = 0;
    // Rows at or behind the finger's starting point take effect now, before the first step.
    applyRows();
}

void MotionProgram::startBelt()
{
    Job& j = job(1);
    // Later rows with action 1, a belt outside the mask and a stuck belt all stop here, so the
    // belt is started at most once per command.
    if (j.task != Task::WaitStart)
        return;
    rig_.drive(1).axis.moveTo(j.target, j.speed, j.accel, limitFor(1, false));
    j.task = Task::Move;
}

void MotionProgram::applyRows()
{
    const double finger = rig_.drive(2).axis.counts();
    while (nextRow_ < rows_.size()) {
        // Rows are taken strictly in order, several in one step if the finger passed them all.
        // Moving up from 0 to 1000, a row at 400 waits at 300 (-100 is negative) and applies at
        // 400 (0 is not).
        const Row& row = rows_[nextRow_];
        // A row applies once finger 1 has passed its position.
        if (inMask(2) && (finger - row.finger) * fingerDir_ < 0)
            return;
        rig_.trace("clamp table row " + std::to_string(nextRow_ + 1) + " action " + std::to_string(row.action));
        ++nextRow_;
        // Torque goes off before the loop below, so that limitFor gives this row's moves the
        // current limit instead of its reference current.
        if (row.action == 2)
            torque(4) = torque(5) = false; // clamps back to position control
        for (int axis : {4, 5}) {
            Job& j = job(axis);
            if (j.task != Task::Hold)
                continue;
            DriveAxis& a = rig_.drive(axis).axis;
            j.curRef = std::fabs(row.clampCur[index(axis - 3)] / CurrentScale);
            a.moveTo(a.countsToPosition(row.clampPos[index(axis - 3)]), j.speed, j.accel, limitFor(axis, false));
        }
        if (row.action == 1)
            startBelt();
    }
}

void MotionProgram::trigger(int axis, double at)
{
    Job& j = job(axis);
    j.triggered = true;
    DriveAxis& a = rig_.drive(axis).axis;
    // The rest of the way counts from where the barrier was reached, not from where the axis is
    // now, and keeps the limit already in force.
    a.moveTo(at + j.after, j.speed, j.accel, a.limit());
    rig_.trace(std::string(AxisNames[index(axis)]) + " barrier reached at " + platform::tml::at(at));
}

void MotionProgram::afterStep(const Rig::BeltStep& belt)
{
    if (!active_ || !rig_.answers(1) || !rig_.drive(1).programRunning)
        return;
    if (table_.code == 11)
        applyRows();
    // Leaders have lower numbers than their followers, so a follower sees its leader finish within
    // the same step. The loop stops once finish has ended the command.
    for (int axis = 1; axis <= AxisCount && active_; ++axis)
        progress(axis, belt);
    if (active_ && table_.code == 10) {
        // The time-out counts samples of axis 1: at a sample time of 0.001 s, 500 samples make 500
        // ms. Stuck axes are not finished by it.
        const double timeoutMs = table_.timeout * SampleTime[0] * 1000;
        if (static_cast<double>(rig_.now() - startedAt_) >= timeoutMs)
            for (int axis = 1; axis <= AxisCount && active_; ++axis)
                if (job(axis).task == Task::Hold)
                    finish(axis);
    }
}

void MotionProgram::progress(int axis, const Rig::BeltStep& belt)
{
    Job& j = job(axis);
    Drive& d = rig_.drive(axis);
    DriveAxis& a = d.axis;
    const AxisBlock& b = table_.axes[index(axis)];
    switch (j.task) {
    case Task::Move:
        if (a.arrived())
            finish(axis);
        break;
    case Task::MoveCC:
        // Done on the target, or where something holds the axis at its current reference.
        if (a.arrived() || (a.blocked() && std::fabs(a.current()) >= j.curRef - 1e-9))
            finish(axis);
        break;
    case Task::Until:
        if (!j.triggered && (j.dir > 0 ? rig_.lsp(axis) : rig_.lsm(axis))) {
            double reached = a.position();
            const double f = j.dir > 0 ? belt.crossing.plus : belt.crossing.minus;
            // A fraction of 0 or more tells where within the step the belt met the barrier. Going
            // from 100 to 102 mm with 0.25 gives 100.5, so a further 20 mm ends at 120.5 whatever
            // the step length.
            if (axis == 1 && f >= 0)
                reached = belt.before + f * (belt.after - belt.before);
            trigger(axis, reached);
        }
        // Arrival ends the job whether or not a barrier was met: the maximum travel may simply be
        // used up.
        if (a.arrived())
            finish(axis);
        break;
    case Task::HomeFinger:
        if (j.phase == 0 && !rig_.lsm(axis)) {
            j.phase = 1;
            a.moveTo(a.position() - j.travel, j.speed, j.accel, j.curLim);
        } else if (j.phase == 1 && rig_.lsm(axis)) {
            // The switch edge is captured: it becomes the home switch's place in counts.
            const double edge = -rig_.geometry().fingerHomeSwitch;
            // With the switch at 10 mm and 0.01 mm per count, the edge at -10 mm becomes count
            // -1000. The final target is converted after this, so that it refers to the new
            // counts.
            a.setCountsAt(edge, std::nearbyint(edge / a.mmPerCount()));
            a.moveTo(a.countsToPosition(b.pos), j.speed, j.accel, j.curLim);
            j.phase = 2;
            rig_.trace(std::string(AxisNames[index(axis)]) + " home switch found");
        } else if (j.phase == 2 && a.arrived()) {
            d.homing = false;
            finish(axis);
        } else if (j.phase < 2 && a.arrived()) {
            j.task = Task::Stuck; // no switch within the search distance
        }
        break;
    case Task::HomeClamp:
        // Homing succeeds on the mechanical stop, not on arrival: reaching the end of the search
        // distance unblocked leaves the axis stuck with its bit set.
        if (a.blocked() && std::fabs(a.current()) >= j.curRef - 1e-9) {
            a.setCounts(b.pos);
            a.holdHere();
            finish(axis);
        } else if (a.arrived()) {
            j.task = Task::Stuck;
        }
        break;
    case Task::Follow: {
        const std::int32_t leader = rig_.drive(axis - 1).axis.counts();
        // Clamps keep a fixed offset and fingers mirror the leader. With the leader at 1200 and a
        // difference of 50, a clamp goes to 1250 and a finger to -1150.
        const double counts = isClamp(axis) ? static_cast<double>(leader) + table_.clampDiff
                                            : -static_cast<double>(leader) + table_.fingerDiff;
        a.moveTo(a.countsToPosition(counts), j.speed, j.accel, j.curRef);
        // The follower ends with its leader, after one last target, without checking its own
        // arrival. A stuck leader therefore keeps it running.
        if (job(axis - 1).task == Task::None)
            finish(axis);
        break;
    }
    default:
        break;
    }
}

void MotionProgram::finish(int axis)
{
    job(axis).task = Task::None;
    // Axis 2 finishing in mask 6 leaves 4. The axis is not stopped here and keeps its last target.
    liveMask_ &= static_cast<std::uint16_t>(~(1u << (axis - 1)));
    rig_.drive(1).memory[address::CommandTable] = liveMask_;
    rig_.trace(std::string(AxisNames[index(axis)]) + " done at " + at(rig_.drive(axis).axis.position()));
    if (liveMask_ == 0) {
        active_ = false;
        rig_.trace("command " + std::to_string(table_.code) + " done");
    }
}

// The mask in memory is left alone, because it already holds what the host wrote and beforeStep
// may start from it.
void MotionProgram::abort()
{
    for (int axis = 1; axis <= AxisCount; ++axis) {
        if (job(axis).task == Task::None)
            continue;
        job(axis).task = Task::None;
        rig_.drive(axis).homing = false;
        rig_.drive(axis).axis.stop();
    }
    active_ = false;
    liveMask_ = 0;
    rig_.trace("command " + std::to_string(table_.code) + " ended by the host");
}

void MotionProgram::dropAxis(int axis)
{
    torque(axis) = false;
    if (axis != 1) {
        if (job(axis).task != Task::None)
            job(axis).task = Task::Stuck; // its bit stays: the host's time-out ends the command
        return;
    }
    // Drive 1 runs the program for all axes, so losing it ends the whole command. The other axes
    // are not told to stop; they lose only their jobs and homing state.
    for (int other = 1; other <= AxisCount; ++other) {
        job(other).task = Task::None;
        rig_.drive(other).homing = false;
    }
    active_ = false;
    liveMask_ = 0;
}

} // namespace platform::tml
