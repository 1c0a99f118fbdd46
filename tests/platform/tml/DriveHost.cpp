/*
 * Turns commands given in millimetres, amperes and seconds into the 16-bit words the drives read,
 * and runs them through TML_lib. A command goes to axis 1 as a table at 944, then as its trigger
 * words; waitDone polls the mask word there until it reads 0. The library's calls act on the axis
 * selected last, so the methods that talk to a drive select theirs first. Failed reads and a
 * failed connection throw, while failed writes return false.
 */
#include "tests/platform/tml/DriveHost.h"

#include "platform/tml/TML_lib.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tmltest {

namespace {

std::size_t idx(int axis)
{
    return static_cast<std::size_t>(axis - 1);
}

std::int32_t round32(double v)
{
    return static_cast<std::int32_t>(std::nearbyint(v));
}

void put32(std::vector<std::uint16_t>& w, std::size_t at, std::int32_t v)
{
    // The low word goes first, and position() joins them in that order. Going through unsigned
    // keeps the bits of negative values: -11469 becomes 0xD333, 0xFFFF.
    const auto u = static_cast<std::uint32_t>(v);
    w[at] = static_cast<std::uint16_t>(u & 0xFFFF);
    w[at + 1] = static_cast<std::uint16_t>(u >> 16);
}

std::uint16_t current16(double amps)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::nearbyint(amps * 5358)));
}

std::int32_t counts(int axis, double mm)
{
    // The clamps' scale is negative, so 60 mm on axis 4 gives -11469 counts, which read back as
    // 60.001 mm.
    return round32(mm / MmPerCount[idx(axis)]);
}

} // namespace

std::vector<std::uint16_t> tableWords(const Command& c)
{
    // Words 0 and 1, the mask and code, stay zero here so that writing the table starts nothing.
    std::vector<std::uint16_t> w(76, 0);
    put32(w, 2, round32(c.timeout / SampleTime[0]));
    put32(w, 4, counts(4, c.clampDiff));
    put32(w, 6, counts(2, c.fingerDiff));
    w[8] = static_cast<std::uint16_t>(c.controlMode);
    for (int axis = 1; axis <= 5; ++axis) {
        const AxisMove& m = c.axes[idx(axis)];
        const double perSample = MmPerCount[idx(axis)] / SampleTime[idx(axis)];
        const std::size_t at = 10 + 10 * idx(axis);
        put32(w, at, counts(axis, m.pos));
        // Counts per sample with 16 fraction bits: 400 mm/s on a finger is 110.6 counts, written
        // as about 7.25 million. The sign stays, and turns round for the clamps with their
        // negative scale.
        put32(w, at + 2, round32(m.vel / perSample * 65536));
        // fabs drops that negative scale, so an acceleration goes out as a magnitude on either
        // kind of axis.
        put32(w, at + 4, round32(std::fabs(m.acc / (perSample / SampleTime[idx(axis)])) * 65536));
        w[at + 6] = current16(m.curRef);
        w[at + 7] = current16(m.curLim);
        put32(w, at + 8, counts(axis, m.moveD));
    }
    return w;
}

std::vector<std::uint16_t> clampTableWords(const std::array<ClampRow, 4>& rows)
{
    std::vector<std::uint16_t> w(36, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Nine words a row: three 32-bit positions, two currents and the action, so the last row
        // starts at 27.
        const std::size_t at = 9 * r;
        put32(w, at, counts(2, rows[r].finger));
        put32(w, at + 2, counts(4, rows[r].clamp1));
        w[at + 4] = current16(rows[r].current1);
        put32(w, at + 5, counts(5, rows[r].clamp2));
        w[at + 7] = current16(rows[r].current2);
        w[at + 8] = static_cast<std::uint16_t>(rows[r].action);
    }
    return w;
}

DriveHost::DriveHost(platform::Clock& clock) : clock_(clock)
{
    if (TS_OpenChannel("COM1", TML_CHANNEL_RS232, 1, 115200) < 0)
        throw std::runtime_error(std::string("open: ") + TS_GetLastErrorText());
    for (int axis = 1; axis <= 5; ++axis) {
        const int setup = TS_LoadSetup(("Axis" + std::to_string(axis) + ".t.zip").c_str());
        if (setup < 0 || !TS_SetupAxis(static_cast<std::uint8_t>(axis), setup))
            throw std::runtime_error(std::string("setup: ") + TS_GetLastErrorText());
    }
    select(1);
}

bool DriveHost::select(int axis)
{
    return TS_SelectAxis(static_cast<std::uint8_t>(axis));
}

bool DriveHost::send(const Command& command)
{
    const auto words = tableWords(command);
    if (!select(1) || !TS_SetBuffer(944, words.data(), static_cast<int>(words.size())))
        return false;
    // The trigger overwrites the first two words only once the parameters are in place, so the
    // drives don't start on a half-written table.
    const std::uint16_t trigger[2]{command.mask, static_cast<std::uint16_t>(command.code)};
    const bool ok = TS_SetBuffer(944, trigger, 2);
    triggeredAt_ = clock_.nowMs();
    return ok;
}

bool DriveHost::sendClampTable(const std::array<ClampRow, 4>& rows)
{
    const auto words = clampTableWords(rows);
    return select(2) && TS_SetBuffer(2187, words.data(), static_cast<int>(words.size()));
}

std::uint16_t DriveHost::mask()
{
    return read(1, 944, 1).at(0);
}

std::int64_t DriveHost::waitDone(std::int64_t maxMs)
{
    // The limit runs from the trigger, not from this call, so time spent before the call counts
    // too.
    while (clock_.nowMs() - triggeredAt_ <= maxMs) {
        if (mask() == 0)
            return clock_.nowMs() - triggeredAt_;
        clock_.sleepMs(1);
    }
    return -1;
}

bool DriveHost::clearMask()
{
    const std::uint16_t zero[2]{0, 0};
    return select(1) && TS_SetBuffer(944, zero, 2);
}

std::vector<std::uint16_t> DriveHost::read(int axis, std::uint16_t address, int words)
{
    std::vector<std::uint16_t> out(static_cast<std::size_t>(words), 0);
    if (!select(axis) || !TS_GetBuffer(address, out.data(), words))
        throw std::runtime_error(std::string("read: ") + TS_GetLastErrorText());
    return out;
}

double DriveHost::position(int axis)
{
    const auto w = read(axis, 552, 2);
    const auto c = static_cast<std::int32_t>(std::uint32_t{w[0]} | (std::uint32_t{w[1]} << 16));
    return c * MmPerCount[idx(axis)];
}

double DriveHost::current(int axis)
{
    // The int16 step restores the sign; without it -1 A would read as about 11.2 A.
    return static_cast<std::int16_t>(read(axis, 560, 1).at(0)) / 5358.0;
}

std::uint16_t DriveHost::inputs(int axis)
{
    std::uint16_t word = 0;
    if (!select(axis) || !TS_GetMultipleInputs("Reserved", &word))
        throw std::runtime_error(std::string("inputs: ") + TS_GetLastErrorText());
    return word;
}

std::uint16_t DriveHost::reg(int axis, int selector)
{
    std::uint16_t word = 0;
    if (!select(axis) || !TS_ReadStatus(selector, &word))
        throw std::runtime_error(std::string("status: ") + TS_GetLastErrorText());
    return word;
}

bool DriveHost::placeCounts(int axis, double mm)
{
    // The target follows the new count; otherwise the old target would now mean another place and
    // the axis could move there.
    return select(axis) && TS_SetPosition(counts(axis, mm)) && TS_SetTargetPositionToActual();
}

Command single(int axis, std::int16_t code, AxisMove move, double timeout)
{
    Command c;
    c.mask = static_cast<std::uint16_t>(1u << (axis - 1));
    c.code = code;
    c.timeout = timeout;
    c.axis(axis) = move;
    return c;
}

Command pair(std::uint16_t mask, std::int16_t code, AxisMove first, AxisMove second, double timeout)
{
    // A mask other than 6 is taken for the clamps, so only 6 and 24 fit.
    const int firstAxis = mask == 6 ? 2 : 4;
    Command c = single(firstAxis, code, first, timeout);
    c.mask = mask;
    c.axis(firstAxis + 1) = second;
    return c;
}

platform::tml::Box box(double width, double length, double height)
{
    platform::tml::Box b;
    b.width = width;
    b.length = length;
    b.height = height;
    return b;
}

Gripper::Gripper()
{
    host.placeCounts(4, drives.geometry().clampStart);
    host.placeCounts(5, drives.geometry().clampStart);
}

} // namespace tmltest
