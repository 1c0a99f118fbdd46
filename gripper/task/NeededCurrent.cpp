// Current levels and speed override that follow the load of an operation's packs: more
// current and less speed for heavy or large loads, up to 20 % more speed for light ones.

#include "gripper/task/GripperTask.h"

#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gripper {

namespace {

using Levels = std::array<float, 4>;

// Each set runs from L1 to L4. The lowest and highest sets are also the end points between which a
// load is interpolated; the middle one serves only the reset.
constexpr Levels kLow{1.0f, 1.2f, 1.5f, 1.8f};
constexpr Levels kMedium{1.3f, 1.5f, 1.8f, 2.1f};
constexpr Levels kHigh{1.5f, 1.8f, 2.1f, 2.4f};

constexpr double kMaxLoad = 600;
// Lies above kMaxLoad on purpose, so packs without dimensions get more current and less speed than
// the heaviest interpolated load.
constexpr double kNoDimensionsLoad = 1000;
// Load figures of a volume (mm³) and an area (mm²) comparable with a weight in grams.
constexpr double kVolumePerLoad = 42900.0 / 23.0;
constexpr double kAreaPerLoad = 780.0 / 23.0;

void SetLevels(const Levels& levels)
{
    G_Current_L1 = levels[0];
    G_Current_L2 = levels[1];
    G_Current_L3 = levels[2];
    G_Current_L4 = levels[3];
}

// a when below a, then b when above b.
double Held(double value, double a, double b)
{
    if (value < a)
        value = a;
    if (value > b)
        value = b;
    return value;
}

} // namespace

// Does not limit x: a value outside x0..x1 extends the line beyond y0..y1. Equal x0 and x1 give y0
// instead of a division by zero.
double T_Grevon_GripperTask::Interpolate(double x, double x0, double x1, double y0, double y1)
{
    if (x1 == x0)
        return y0;
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

bool T_Grevon_GripperTask::Compute_Needed_Current(const T_Gripper_Operation& rec, bool& noDimensions)
{
    noDimensions = false;
    if (rec.Pack_List.Nactive <= 0)
        return RESET_Needed_Current();
    const std::int32_t op = rec.OpCode;
    // Other operations keep the levels and override already set, which Start_Operation takes from
    // RESET_Needed_Current.
    if (op != GripperOp::TEST_GET && op != GripperOp::TEST_PUTS && op != GripperOp::TEST_PUTA)
        return true;

    double area = 0;
    double volume = 0;
    double weight = 0;
    const std::int32_t packs = std::min(rec.Pack_List.Nactive, T_PackList::MaxPacks);
    for (std::int32_t k = 0; k < packs; ++k) {
        const T_Pack& p = rec.Pack_List.Packs[static_cast<std::size_t>(k)];
        area += static_cast<double>(p.Width) * p.Length;
        volume += static_cast<double>(p.Width) * p.Length * p.Height;
        weight += p.Weight;
    }
    // One bad field spoils its sum, so testing the sums covers all packs; Held would let a NaN
    // through, as both its comparisons fail.
    if (!std::isfinite(area) || !std::isfinite(volume) || !std::isfinite(weight)) {
        Error("T_Grevon_GripperTask.Compute_Needed_Current : pack data not a finite number");
        RESET_Needed_Current();
        return false;
    }

    const double byVolume = volume / kVolumePerLoad;
    const double byArea = area / kAreaPerLoad;
    // The largest of the three figures counts: an area of 7800 mm² gives 230, which outweighs a
    // weight of 100.
    double load = byVolume > byArea ? byVolume : byArea;
    load = load > weight ? load : weight;
    double x = Held(load, 0, kMaxLoad);
    // Both must be missing: packs with an area but no height are still rated by area. Setting x
    // after Held lets it pass 600, so L1 becomes 1.0 + 1000/600 * 0.5, about 1.83.
    if (area < 1 && volume < 1) {
        x = kNoDimensionsLoad;
        load = kNoDimensionsLoad;
        noDimensions = true;
    }
    G_Current_L1 = static_cast<float>(Interpolate(x, 0, kMaxLoad, kLow[0], kHigh[0]));
    G_Current_L2 = static_cast<float>(Interpolate(x, 0, kMaxLoad, kLow[1], kHigh[1]));
    G_Current_L3 = static_cast<float>(Interpolate(x, 0, kMaxLoad, kLow[2], kHigh[2]));
    G_Current_L4 = static_cast<float>(Interpolate(x, 0, kMaxLoad, kLow[3], kHigh[3]));

    // Uses load, not the limited x, so speed keeps falling above 600: 1000 gives about 0.77, and
    // 0.35 is the floor. Below 600 it rises, reaching 1.2 at 450. Both branches meet at 1.0.
    const double override = load > kMaxLoad ? Held(1 - (load - kMaxLoad) * 0.7 / 1200, 0.35, 1.0)
                                            : Held(1 - (load - kMaxLoad) * 1.6 / 1200, 1.0, 1.2);
    Global_Override = static_cast<float>(override);
    return true;
}

bool T_Grevon_GripperTask::RESET_Needed_Current()
{
    Global_Override = 1.0f;
    switch (G_Current_Level.load()) {
    case CurrentLevel::LOW: SetLevels(kLow); return true;
    case CurrentLevel::MEDIUM: SetLevels(kMedium); return true;
    case CurrentLevel::HIGH: SetLevels(kHigh); return true;
    // An unknown level still leaves usable currents; only the result tells the caller.
    default:
        Error("T_Grevon_GripperTask.RESET_Needed_Current : G_Current_Level=" + std::to_string(G_Current_Level.load()));
        Error("  --> SET CURRENT TO LOW LEVEL");
        SetLevels(kLow);
        return false;
    }
}

} // namespace gripper
