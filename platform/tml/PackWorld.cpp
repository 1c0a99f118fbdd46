#include "platform/tml/PackWorld.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace platform::tml {

namespace {

constexpr double BoxEps = 1e-9;
// A jaw this close to a box's contact width stands on it (half an encoder count is 0.003 mm).
constexpr double JawTolerance = 0.05;

// The opening at which clamp 1 or 2 meets the box.
double contactWidth(const Box& b, int clamp)
{
    return b.width + (clamp == 1 ? 2 : -2) * b.offset;
}

} // namespace

PackWorld::PackWorld(const WorldGeometry& geometry) : geometry_(geometry) {}

int PackWorld::add(const Box& box)
{
    boxes_.push_back(box);
    hooked_.push_back({false, false});
    hookSide_.push_back(0);
    rode_.push_back(overlapsBelt(box));
    takenOut_.push_back(false);
    return static_cast<int>(boxes_.size()) - 1;
}

void PackWorld::clear()
{
    boxes_.clear();
    hooked_.clear();
    hookSide_.clear();
    rode_.clear();
    takenOut_.clear();
    takingOut_ = false;
}

bool PackWorld::overlapsBelt(const Box& box) const
{
    const double e = geometry_.beltHalfLength;
    return box.start < e - BoxEps && box.start + box.length > -e + BoxEps;
}

bool PackWorld::wholeOnBelt(const Box& box) const
{
    const double e = geometry_.beltHalfLength;
    return box.start >= -e - BoxEps && box.start + box.length <= e + BoxEps;
}

bool PackWorld::seenBy(const Box& box, double barrier) const
{
    return box.height > geometry_.barrierHeight && box.start <= barrier && barrier <= box.start + box.length;
}

bool PackWorld::sees(int side) const
{
    const double barrier = barrierAt(side);
    return std::any_of(boxes_.begin(), boxes_.end(), [&](const Box& b) { return seenBy(b, barrier); });
}

bool PackWorld::withinReach(const Box& box) const
{
    const double reach = geometry_.beltHalfLength + geometry_.clampReach;
    return box.start < reach && box.start + box.length > -reach;
}

bool PackWorld::standsOn(const Box& box, const Jaws& jaws, std::size_t clamp) const
{
    return overlapsBelt(box) && withinReach(box)
           && std::fabs(jaws.at[clamp] - contactWidth(box, static_cast<int>(clamp) + 1)) <= JawTolerance;
}

std::vector<bool> PackWorld::held(const Jaws& jaws) const
{
    std::vector<bool> result(boxes_.size(), false);
    for (std::size_t k = 0; k < 2; ++k) {
        std::optional<std::size_t> nearest; // to the clamp's own end: clamp 1 -u, clamp 2 +u
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            const Box& b = boxes_[i];
            if (!standsOn(b, jaws, k))
                continue;
            if (jaws.pressing[k] && !jaws.torque[k])
                result[i] = true;
            const bool nearer = !nearest
                                || (k == 0 ? b.start < boxes_[*nearest].start
                                           : b.start + b.length > boxes_[*nearest].start + boxes_[*nearest].length);
            if (nearer)
                nearest = i;
        }
        if (jaws.torque[k] && nearest)
            result[*nearest] = true;
    }
    return result;
}

double PackWorld::freeTravel(std::size_t index, double wanted, const std::vector<double>& starts) const
{
    const Box& b = boxes_[index];
    double travel = wanted;
    for (std::size_t j = 0; j < boxes_.size(); ++j) {
        const Box& o = boxes_[j];
        if (j == index || !overlapsBelt(o))
            continue;
        // Only a box ahead in the direction of travel is in the way.
        if (wanted > 0 && o.start > b.start)
            travel = std::min(travel, std::max(0.0, starts[j] - (b.start + b.length)));
        else if (wanted < 0 && o.start < b.start)
            travel = std::max(travel, std::min(0.0, starts[j] + o.length - b.start));
    }
    return travel;
}

PackWorld::Crossing PackWorld::carry(double beltTravel)
{
    return carry(beltTravel, Jaws{});
}

PackWorld::Crossing PackWorld::carry(double beltTravel, const Jaws& jaws, double fingersOut)
{
    Crossing crossing;
    if (fingersOut == 0 && takingOut_) {
        takingOut_ = false;
        std::fill(takenOut_.begin(), takenOut_.end(), false);
    }
    if (beltTravel == 0 && fingersOut == 0)
        return crossing;
    const bool seenPlus = sees(+1);
    const bool seenMinus = sees(-1);
    // The earliest fraction of this step at which a box moving d per step reaches the
    // barrier, within the share upTo of the step during which it moved.
    auto entry = [&](const Box& b, double d, double upTo, double barrier) {
        if (d == 0 || upTo <= 0 || b.height <= geometry_.barrierHeight)
            return -1.0;
        const double a = (barrier - b.start - b.length) / d;
        const double c = (barrier - b.start) / d;
        const double from = std::max(0.0, std::min(a, c));
        return from <= std::min(upTo, std::max(a, c)) ? from : -1.0;
    };
    auto earliest = [](double current, double candidate) {
        if (candidate < 0)
            return current;
        return current < 0 ? candidate : std::min(current, candidate);
    };
    // The boxes ahead first, so that a box behind meets them where they end this step.
    std::vector<std::size_t> order(boxes_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool forwards = (fingersOut != 0 ? fingersOut : beltTravel) > 0;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        return forwards ? boxes_[i].start > boxes_[j].start : boxes_[i].start < boxes_[j].start;
    });
    std::vector<double> starts;
    starts.reserve(boxes_.size());
    for (const Box& b : boxes_)
        starts.push_back(b.start);
    const std::vector<bool> holds = held(jaws);
    if (fingersOut != 0 && !takingOut_) {
        // The fingers start going out: they take the first box on the belt in the order, the
        // one at their end.
        takingOut_ = true;
        for (std::size_t i : order)
            if (overlapsBelt(boxes_[i]) && !holds[i]) {
                takenOut_[i] = true;
                break;
            }
    }
    for (std::size_t i : order) {
        const Box& b = boxes_[i];
        if (!overlapsBelt(b) || holds[i])
            continue;
        double wanted = beltTravel * (1.0 - std::clamp(b.slip, 0.0, 1.0));
        if (takenOut_[i] && (wanted * fingersOut <= 0 || std::fabs(fingersOut) > std::fabs(wanted)))
            wanted = fingersOut;
        if (wanted == 0)
            continue;
        const double d = freeTravel(i, wanted, starts);
        const double upTo = d / wanted;
        if (!seenPlus)
            crossing.plus = earliest(crossing.plus, entry(b, wanted, upTo, barrierAt(+1)));
        if (!seenMinus)
            crossing.minus = earliest(crossing.minus, entry(b, wanted, upTo, barrierAt(-1)));
        starts[i] = b.start + d;
    }
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i].start = starts[i];
    return crossing;
}

void PackWorld::pull(double finger1, double finger2)
{
    const double e = geometry_.beltHalfLength;
    const std::array<double, 2> fingers{finger1, finger2};
    std::vector<double> before;
    before.reserve(boxes_.size());
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        before.push_back(boxes_[i].start);
        if (overlapsBelt(boxes_[i]))
            rode_[i] = true;
    }
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        Box& b = boxes_[i];
        const double end = b.start + b.length;
        const int side = b.start >= e - BoxEps ? 1 : (end <= -e + BoxEps ? -1 : 0);
        for (std::size_t k = 0; k < 2; ++k) {
            // A box the belt put off is pushed on, not taken back.
            if (side == 0 || hooked_[i][k] || rode_[i])
                continue;
            // Taken only by a hook that passes beyond it on its way out.
            const double was = lastFinger_[k] + side * e;
            const double now = fingers[k] + side * e;
            if (side > 0)
                hooked_[i][k] = was < end && end <= now;
            else
                hooked_[i][k] = was > b.start && b.start >= now;
            if (hooked_[i][k])
                hookSide_[i] = side;
        }
        double shift = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            if (!hooked_[i][k])
                continue;
            // The box's far end stays inside the hook.
            if (hookSide_[i] > 0)
                shift = std::min(shift, fingers[k] + e - end);
            else
                shift = std::max(shift, fingers[k] - e - b.start);
        }
        b.start += shift;
    }
    pushAlong(before);
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (wholeOnBelt(boxes_[i])) {
            hooked_[i] = {false, false};
            hookSide_[i] = 0;
        }
    for (const int side : {+1, -1}) {
        // Fingers coming back at an end leave the boxes they pushed off there where they stand;
        // a box the belt puts off while no finger is out there just stands in front.
        bool back = false, out = false;
        for (std::size_t k = 0; k < 2; ++k) {
            back = back || (lastFinger_[k] * side > 0 && (fingers[k] - lastFinger_[k]) * side < 0);
            out = out || fingers[k] * side > 0;
        }
        if (back || !out) {
            for (std::size_t i = 0; i < boxes_.size(); ++i)
                if (!overlapsBelt(boxes_[i]) && (boxes_[i].start >= e - BoxEps) == (side > 0))
                    rode_[i] = false;
        } else {
            pushOff(fingers, side);
        }
    }
    lastFinger_ = fingers;
}

void PackWorld::pushOff(const std::array<double, 2>& fingers, int side)
{
    const double e = geometry_.beltHalfLength;
    // Distances outwards from the belt's centre at this end.
    double limit = -1;
    for (const double f : fingers)
        if (f * side > 0)
            limit = std::max(limit, f * side + e - geometry_.pushClearance);
    if (limit <= e)
        return;
    auto farFace = [&](const Box& b) { return side > 0 ? b.start + b.length : -b.start; };
    std::vector<std::size_t> pushed;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const Box& b = boxes_[i];
        const bool off = side > 0 ? b.start >= e - BoxEps : b.start + b.length <= -e + BoxEps;
        if (off && rode_[i] && !hooked_[i][0] && !hooked_[i][1])
            pushed.push_back(i);
    }
    // The outermost first: each box behind closes up against the one before it.
    std::stable_sort(pushed.begin(), pushed.end(),
                     [&](std::size_t i, std::size_t j) { return farFace(boxes_[i]) > farFace(boxes_[j]); });
    for (const std::size_t i : pushed) {
        Box& b = boxes_[i];
        const double by = limit - farFace(b);
        if (by > 0)
            b.start += side * by;
        limit = farFace(b) - b.length;
    }
}

void PackWorld::pushAlong(const std::vector<double>& before)
{
    // The boxes in order from the +u end (a box pulled towards -u pushes those before it),
    // then from the -u end.
    std::vector<std::size_t> order(boxes_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (const int dir : {-1, +1}) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
            return dir < 0 ? before[i] > before[j] : before[i] < before[j];
        });
        for (std::size_t a = 0; a < order.size(); ++a) {
            const std::size_t k = order[a];
            Box& b = boxes_[k];
            for (std::size_t m = 0; m < a; ++m) {
                const std::size_t j = order[m];
                const Box& pusher = boxes_[j];
                const bool moved = dir < 0 ? pusher.start < before[j] : pusher.start > before[j];
                const bool behind = dir < 0 ? before[j] > before[k] : before[j] < before[k];
                if (!moved || !behind)
                    continue;
                if (dir < 0 && b.start + b.length > pusher.start)
                    b.start = std::min(b.start, pusher.start - b.length);
                else if (dir > 0 && b.start < pusher.start + pusher.length)
                    b.start = std::max(b.start, pusher.start + pusher.length);
            }
        }
    }
}

double PackWorld::clampLowerBound(int clamp, double jawAt) const
{
    double lower = 0; // the jaws meet each other
    for (const Box& b : boxes_) {
        if (!withinReach(b))
            continue;
        const double contact = contactWidth(b, clamp);
        if (contact <= jawAt + 1e-6)
            lower = std::max(lower, contact);
    }
    return lower;
}

} // namespace platform::tml
