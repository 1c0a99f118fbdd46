/*
 * Answers the drive library's calls from a simulated rig instead of real hardware. Time passes
 * only inside calls: those that reach the drives, and opening or closing the channel, first let
 * the rig and the motion program catch up with the clock, then act on the state of that moment. A
 * call finds its drives through the open channel and the selected axis or broadcast, so a setup
 * must be loaded and assigned before anything can be selected. One mutex covers this state, and
 * failures come back as text naming the call. The functions at the end decide which simulation the
 * process uses.
 */
#include "platform/tml/DriveSimulation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace platform::tml {

namespace {

constexpr std::size_t MemoryWords = 65536;

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

std::string upper(std::string text)
{
    // toupper is undefined for negative char values, hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // A non-blank character was found above, so the second search cannot fail either.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

const char* callName(Call call)
{
    // There is no default case, so a compiler can warn when a new Call has no name here. The names
    // start the error texts below.
    switch (call) {
    case Call::OpenChannel: return "TS_OpenChannel";
    case Call::CloseChannel: return "TS_CloseChannel";
    case Call::LoadSetup: return "TS_LoadSetup";
    case Call::SetupAxis: return "TS_SetupAxis";
    case Call::SelectAxis: return "TS_SelectAxis";
    case Call::SetupBroadcast: return "TS_SetupBroadcast";
    case Call::SelectBroadcast: return "TS_SelectBroadcast";
    case Call::Reset: return "TS_Reset";
    case Call::Execute: return "TS_Execute";
    case Call::GetBuffer: return "TS_GetBuffer";
    case Call::SetBuffer: return "TS_SetBuffer";
    case Call::ReadStatus: return "TS_ReadStatus";
    case Call::GetMultipleInputs: return "TS_GetMultipleInputs";
    case Call::SetPosition: return "TS_SetPosition";
    case Call::SetTargetPositionToActual: return "TS_SetTargetPositionToActual";
    case Call::DownloadSwFile: return "TS_DownloadSwFile";
    }
    return "?";
}

// The rig starts at the clock's present time, so the first advance does not replay the time before
// construction. program_ is built on rig_, so rig_ has to stay declared before it in the class.
DriveSimulation::DriveSimulation(Clock& clock, const WorldGeometry& geometry, const DriveTiming& timing)
    : clock_(clock), timing_(timing), rig_(clock.nowMs(), geometry, timing), program_(rig_)
{
}

// Brings the rig up to the clock's time. The caller must hold mutex_, since rig_, program_ and
// world_ all change here.
void DriveSimulation::advance()
{
    const std::int64_t now = clock_.nowMs();
    while (rig_.now() < now) {
        // Both must be at rest before time may be skipped; while either is busy, a clock that is 5
        // ms ahead is caught up in steps of 1 ms.
        if (program_.idle() && rig_.settled()) {
            rig_.idleUntil(now); // nothing moves: skip the quiet time at once
            break;
        }
        // The program acts around each rig step: before it on the state so far, after it on what
        // the belt did in that step.
        program_.beforeStep();
        const Rig::BeltStep belt = rig_.step(1, program_.loading());
        program_.afterStep(belt);
    }
    // Moves are reported once per catch-up, not once per step, and only when a world is linked.
    if (world_)
        world_->reportMoves(rig_.world());
}

void DriveSimulation::linkWorld(std::unique_ptr<WorldLink> world)
{
    // A null link is allowed and leaves the simulation without a world; a former link is destroyed
    // here.
    std::lock_guard lock(mutex_);
    world_ = std::move(world);
}

void DriveSimulation::addFault(Call call, int axis, int times)
{
    // times counts the calls that will fail; with 0 or less the fault stays until clearFaults.
    // Axis 0 makes it apply whatever drive the call addresses.
    std::lock_guard lock(mutex_);
    faults_.push_back({call, axis, times});
}

void DriveSimulation::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Uses up one matching fault and fills in error; the caller holds mutex_. When several faults
// match, the one added first goes first.
bool DriveSimulation::injected(Call call, int axis, std::string& error)
{
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // A broadcast call comes in with axis 0, so a fault set for one particular drive does not
        // hit it.
        if (it->call != call || (it->axis != 0 && it->axis != axis))
            continue;
        // With a count of 2 the first call leaves 1, the second reaches 0 and removes the entry,
        // and the third gets through. The iterator is not used after the erase, as the function
        // returns below.
        if (it->remaining > 0 && --it->remaining == 0)
            faults_.erase(it);
        error = std::string(callName(call)) + ": injected fault";
        rig_.trace(error + (axis != 0 ? " on drive " + std::to_string(axis) : std::string()));
        return true;
    }
    return false;
}

// Fills axes with the drives a call goes to, or gives the reason there are none. When needOne is
// set, success means exactly one entry, so callers may use axes.front().
bool DriveSimulation::addressed(Call call, bool needOne, std::vector<int>& axes, std::string& error)
{
    // This check comes before the faults, so a call on a closed channel uses none of them up.
    if (!open_) {
        error = std::string(callName(call)) + ": no channel open";
        return false;
    }
    if (injected(call, broadcast_ ? 0 : selected_, error))
        return false;
    axes.clear();
    if (broadcast_) {
        if (needOne) {
            error = std::string(callName(call)) + ": needs one drive, not broadcast";
            return false;
        }
        // Broadcast is not acknowledged: a drive that does not answer just misses it.
        for (int axis = 1; axis <= AxisCount; ++axis)
            if (rig_.answers(axis))
                axes.push_back(axis);
        // Succeeds even if the list is empty, because no drive answering is not an error in
        // broadcast.
        return true;
    }
    if (selected_ == 0)
        error = std::string(callName(call)) + ": no axis selected";
    else if (!rig_.answers(selected_))
        error = std::string(callName(call)) + ": drive " + std::to_string(selected_) + " does not answer";
    else
        axes.push_back(selected_);
    return !axes.empty();
}

// The common frame of the calls that reach drives: lock, catch up, find the drives, run f on them.
// f returns an empty string for success or the problem, which gets the call's name in front. The
// lock is held throughout, so f must not call a public method that locks again.
template <class F>
bool DriveSimulation::onDrives(Call call, bool needOne, std::string& error, F&& f)
{
    std::lock_guard lock(mutex_);
    advance();
    std::vector<int> axes;
    if (!addressed(call, needOne, axes, error))
        return false;
    const std::string problem = f(axes);
    if (!problem.empty())
        error = std::string(callName(call)) + ": " + problem;
    return problem.empty();
}

// The counterpart of onDrives for calls that only change the setup and selection tables: no drive
// has to answer and no time passes. Here a fault is used up even when the channel is closed.
template <class F>
bool DriveSimulation::declare(Call call, int axis, std::string& error, F&& f)
{
    std::lock_guard lock(mutex_);
    if (injected(call, axis, error))
        return false;
    const std::string problem = open_ ? f() : std::string("no channel open");
    if (!problem.empty())
        error = std::string(callName(call)) + ": " + problem;
    return problem.empty();
}

bool DriveSimulation::loaded(int setup) const
{
    // Setup indexes are positions in setups_, so the valid ones run from 0 to its size less one.
    return setup >= 0 && setup < static_cast<int>(setups_.size());
}

// Returns the new handle, or -1 with the reason in error. Only one channel can be open at a time.
int DriveSimulation::openChannel(const char* device, std::uint8_t type, std::string& error)
{
    std::lock_guard lock(mutex_);
    advance();
    if (injected(Call::OpenChannel, 0, error))
        return -1;
    if (open_)
        error = "TS_OpenChannel: a channel is already open";
    else if (device == nullptr || *device == '\0')
        error = "TS_OpenChannel: no device name";
    else if (type != 0 && type != 16)
        error = "TS_OpenChannel: channel type " + std::to_string(type) + " not supported";
    // The checks above report through error alone, so it must come in empty: text left from an
    // earlier call would make this one fail.
    if (!error.empty())
        return -1;
    open_ = true;
    // Handles count upwards and are not given out twice. The selection is cleared with each new
    // channel, while loaded setups and axis assignments carry over from the one before.
    handle_ = nextHandle_++;
    selected_ = 0;
    broadcast_ = false;
    rig_.trace(std::string("channel ") + std::to_string(handle_) + " open on " + device);
    return handle_;
}

bool DriveSimulation::closeChannel(int channel, std::string& error)
{
    std::lock_guard lock(mutex_);
    advance();
    if (injected(Call::CloseChannel, 0, error))
        return false;
    // -1 closes whichever channel is open; any other number must be the current handle.
    if (!open_ || (channel != -1 && channel != handle_)) {
        error = "TS_CloseChannel: no channel " + std::to_string(channel) + " open";
        return false;
    }
    open_ = false;
    rig_.trace("channel " + std::to_string(handle_) + " closed");
    return true;
}

// Works without an open channel. The first setup gets index 0, the next 1, and loading the same
// path twice gives two indexes.
int DriveSimulation::loadSetup(const char* path, std::string& error)
{
    std::lock_guard lock(mutex_);
    if (injected(Call::LoadSetup, 0, error))
        return -1;
    if (path == nullptr || *path == '\0') {
        error = "TS_LoadSetup: no setup file name";
        return -1;
    }
    // The archive itself is not read: the simulated drives carry their setup.
    setups_.emplace_back(path);
    return static_cast<int>(setups_.size()) - 1;
}

bool DriveSimulation::setupAxis(int axis, int setup, std::string& error)
{
    return declare(Call::SetupAxis, axis, error, [&]() -> std::string {
        // The range is checked first because axis is used as an index into axisSetup_ below.
        if (axis < 1 || axis > AxisCount)
            return "no drive with axis id " + std::to_string(axis);
        if (!loaded(setup))
            return "setup index " + std::to_string(setup) + " not loaded";
        axisSetup_[static_cast<std::size_t>(axis)] = setup;
        return {};
    });
}

bool DriveSimulation::selectAxis(int axis, std::string& error)
{
    return declare(Call::SelectAxis, axis, error, [&]() -> std::string {
        // A negative entry in axisSetup_ means no setup was assigned, so setupAxis has to come
        // before this call.
        if (axis < 1 || axis > AxisCount || axisSetup_[static_cast<std::size_t>(axis)] < 0)
            return "axis " + std::to_string(axis) + " is not set up";
        selected_ = axis;
        // Selecting one axis is what ends broadcast mode, short of opening a new channel.
        broadcast_ = false;
        return {};
    });
}

bool DriveSimulation::setupBroadcast(int setup, std::string& error)
{
    return declare(Call::SetupBroadcast, 0, error, [&]() -> std::string {
        if (!loaded(setup))
            return "setup index " + std::to_string(setup) + " not loaded";
        // Only the fact that a valid setup was named is kept, not which one.
        broadcastReady_ = true;
        return {};
    });
}

bool DriveSimulation::selectBroadcast(std::string& error)
{
    return declare(Call::SelectBroadcast, 0, error, [&]() -> std::string {
        if (!broadcastReady_)
            return "broadcast is not set up";
        // selected_ keeps its value but is not looked at while broadcast is on.
        broadcast_ = true;
        return {};
    });
}

bool DriveSimulation::reset(std::string& error)
{
    return onDrives(Call::Reset, false, error, [&](const std::vector<int>& axes) {
        // The program has to drop the axis along with the restart, or it would go on with work
        // begun before it. In broadcast this reaches each drive that answers.
        for (int axis : axes) {
            rig_.restart(axis);
            program_.dropAxis(axis);
            rig_.trace("drive " + std::to_string(axis) + " reset");
        }
        return std::string();
    });
}

bool DriveSimulation::execute(const char* text, std::string& error)
{
    return onDrives(Call::Execute, false, error, [&](const std::vector<int>& axes) -> std::string {
        if (text == nullptr)
            return "no program text";
        // Parse all first: a text with one unknown statement runs none of it.
        std::vector<std::string> statements;
        std::string rest = text;
        // Cuts the text at semicolons and keeps what follows the last one too: "reset; ;End" gives
        // RESET, an empty piece and END. The empty ones are erased below, so blank text succeeds
        // and does nothing.
        for (std::size_t semicolon; (semicolon = rest.find(';')) != std::string::npos; rest.erase(0, semicolon + 1))
            statements.push_back(upper(trimmed(rest.substr(0, semicolon))));
        statements.push_back(upper(trimmed(rest)));
        std::erase(statements, std::string());
        for (const std::string& s : statements)
            if (s != "RESET" && s != "END" && s != "AXISOFF" && s != "DINT")
                return "unknown instruction '" + s + "'";
        // One drive runs all its statements before the next drive starts.
        for (int axis : axes)
            for (const std::string& s : statements)
                run(axis, s);
        return {};
    });
}

// Expects a statement execute has already checked and put in upper case. DINT matches no branch
// and is only traced.
void DriveSimulation::run(int axis, const std::string& statement)
{
    Drive& d = rig_.drive(axis);
    if (statement == "RESET") {
        // The motion program starts over: motion stopped, command words and latched errors
        // cleared.
        d.axis.halt();
        d.homing = false;
        d.merLatched = 0;
        d.memory[address::CommandTable] = 0;
        d.memory[address::CommandTable + 1] = 0;
        program_.dropAxis(axis);
    } else if (statement == "END") {
        d.programRunning = false;
        d.homing = false;
        // Unlike RESET, which halts at once, this makes the present position the target and leaves
        // it to the axis to come to rest.
        d.axis.holdHere();
        program_.dropAxis(axis);
    } else if (statement == "AXISOFF") {
        d.axisOn = false;
    }
    rig_.trace("drive " + std::to_string(axis) + " executed " + statement);
}

// Returns an empty string if the block fits, otherwise the problem text. At address 0xFFFF one
// word still fits, as 65535 + 1 = 65536, but two do not. count is tested for being positive first,
// since a negative one would turn into a huge size_t.
std::string DriveSimulation::outsideMemory(std::uint16_t address, int count)
{
    if (count > 0 && static_cast<std::size_t>(address) + static_cast<std::size_t>(count) <= MemoryWords)
        return {};
    return std::to_string(count) + " words at 0x" + hex4(address) + " lie outside drive memory";
}

bool DriveSimulation::getBuffer(std::uint16_t address, std::uint16_t* words, int count, std::string& error)
{
    return onDrives(Call::GetBuffer, true, error, [&](const std::vector<int>& axes) {
        std::string problem = outsideMemory(address, count);
        if (problem.empty()) {
            // publish has to run before the copy, so that whatever it puts into the drive's memory
            // is in the words returned. words needs room for count entries and is left untouched
            // on failure.
            rig_.publish(axes.front());
            std::copy_n(rig_.drive(axes.front()).memory.begin() + address, count, words);
        }
        return problem;
    });
}

bool DriveSimulation::setBuffer(std::uint16_t address, const std::uint16_t* words, int count, std::string& error)
{
    return onDrives(Call::SetBuffer, false, error, [&](const std::vector<int>& axes) {
        std::string problem = outsideMemory(address, count);
        if (!problem.empty())
            return problem;
        // A command starts when drive 1's mask word is written non-zero: the boxes in front
        // of the belt are then those of the place where the carriage now stands.
        const int trigger = address::CommandTable - address;
        // trigger is the mask word's place within the block: a write starting two words before the
        // command table finds it at words[2]. Negative, or not below count, means the block misses
        // it, and the range tests must come before words[trigger] is read.
        if (world_ && trigger >= 0 && trigger < count && words[trigger] != 0 &&
            std::find(axes.begin(), axes.end(), 1) != axes.end())
            world_->syncFront(rig_.world());
        for (int axis : axes)
            std::copy_n(words, count, rig_.drive(axis).memory.begin() + address);
        return problem;
    });
}

bool DriveSimulation::readStatus(int selector, std::uint16_t* value, std::string& error)
{
    return onDrives(Call::ReadStatus, true, error, [&](const std::vector<int>& axes) -> std::string {
        // An unknown selector fails and leaves value as it was.
        switch (selector) {
        case 3: *value = rig_.srl(axes.front()); return {};
        case 4: *value = rig_.srh(axes.front()); return {};
        case 5: *value = rig_.mer(axes.front()); return {};
        default: return "no register " + std::to_string(selector);
        }
    });
}

bool DriveSimulation::getInputs(const char* name, std::uint16_t* value, std::string& error)
{
    return onDrives(Call::GetMultipleInputs, true, error, [&](const std::vector<int>& axes) -> std::string {
        // The name must not be empty but does not choose anything: each name reads the same input
        // word.
        if (name == nullptr || *name == '\0')
            return "no variable name";
        *value = rig_.inputWord(axes.front());
        return {};
    });
}

bool DriveSimulation::setPosition(std::int32_t counts, std::string& error)
{
    return onDrives(Call::SetPosition, false, error, [&](const std::vector<int>& axes) {
        // Shifts the count frame only. An axis at 5 mm set to 0 counts stays at 5 mm, and a move
        // under way keeps its physical target.
        for (int axis : axes)
            rig_.drive(axis).axis.setCounts(counts);
        return std::string();
    });
}

bool DriveSimulation::setTargetToActual(std::string& error)
{
    return onDrives(Call::SetTargetPositionToActual, false, error, [&](const std::vector<int>& axes) {
        for (int axis : axes)
            rig_.drive(axis).axis.holdHere();
        return std::string();
    });
}

bool DriveSimulation::download(const char* path, std::string& error)
{
    return onDrives(Call::DownloadSwFile, true, error, [&](const std::vector<int>& axes) -> std::string {
        // A null path becomes an empty name, which cannot be opened. A missing file and an empty
        // one therefore end in the same error below.
        std::ifstream file(path != nullptr ? path : "", std::ios::binary);
        std::vector<std::uint8_t> image;
        if (file)
            image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (image.empty())
            return std::string("cannot read a software image from ") + (path != nullptr ? path : "(none)");
        const int axis = axes.front();
        // Traced before the move below, while image still has its size.
        rig_.trace("drive " + std::to_string(axis) + " took a software image of " + std::to_string(image.size()) + " bytes");
        rig_.drive(axis).image = std::move(image);
        rig_.restart(axis); // the new software starts
        program_.dropAxis(axis);
        return {};
    });
}

namespace {

std::mutex registryMutex;
// Weak, so the registry does not keep an attached simulation alive: once its owners let go,
// currentSimulation turns to the fallback.
std::weak_ptr<DriveSimulation> attached;
std::shared_ptr<DriveSimulation> fallback;

} // namespace

// Prefers the attached simulation and otherwise builds the fallback on first need. The fallback
// runs on the real clock with default geometry and timing and then stays for the life of the
// process. Holding the lock while it is built keeps two threads from making two.
std::shared_ptr<DriveSimulation> currentSimulation()
{
    std::lock_guard lock(registryMutex);
    if (auto simulation = attached.lock())
        return simulation;
    if (!fallback) {
        fallback = std::make_shared<DriveSimulation>(realClock(), WorldGeometry{}, DriveTiming{});
        fallback->linkWorld(WorldLink::fromEnvironment());
    }
    return fallback;
}

void attachSimulation(const std::shared_ptr<DriveSimulation>& simulation)
{
    std::lock_guard lock(registryMutex);
    attached = simulation;
}

void detachSimulation(const DriveSimulation* simulation)
{
    std::lock_guard lock(registryMutex);
    // Clears the entry only if it still refers to this simulation, so a late detach of an old one
    // does not remove a newer one attached since.
    if (attached.lock().get() == simulation)
        attached.reset();
}

} // namespace platform::tml
