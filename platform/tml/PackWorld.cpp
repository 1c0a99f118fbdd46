#include "platform/tml/PackWorld.h"

#include <algorithm>

namespace platform::tml {

namespace {

constexpr double Eps = 1e-9;

} // namespace

PackWorld::PackWorld(const WorldGeometry& geometry) : geometry_(geometry) {}

int PackWorld::add(const Box& box)
{
    boxes_.push_back(box);
    hooked_.push_back({false, false});
    hookSide_.push_back(0);
    return static_cast<int>(boxes_.size()) - 1;
}

void PackWorld::clear()
{
    boxes_.clear();
    hooked_.clear();
    hookSide_.clear();
}

bool PackWorld::overlapsBelt(const Box& box) const
{
    const double e = geometry_.beltHalfLength;
    return box.start < e - Eps && box.start + box.length > -e + Eps;
}

bool PackWorld::wholeOnBelt(const Box& box) const
{
    const double e = geometry_.beltHalfLength;
    return box.start >= -e - Eps && box.start + box.length <= e + Eps;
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

PackWorld::Crossing PackWorld::carry(double beltTravel)
{
    Crossing crossing;
    if (beltTravel == 0)
        return crossing;
    const bool seenPlus = sees(+1);
    const bool seenMinus = sees(-1);
    // The earliest fraction of this step at which a moving box reaches the barrier.
    auto entry = [&](const Box& b, double d, double barrier) {
        if (d == 0 || b.height <= geometry_.barrierHeight)
            return -1.0;
        const double a = (barrier - b.start - b.length) / d;
        const double c = (barrier - b.start) / d;
        const double from = std::max(0.0, std::min(a, c));
        return from <= std::min(1.0, std::max(a, c)) ? from : -1.0;
    };
    auto earliest = [](double current, double candidate) {
        if (candidate < 0)
            return current;
        return current < 0 ? candidate : std::min(current, candidate);
    };
    for (Box& b : boxes_) {
        if (!overlapsBelt(b))
            continue;
        const double d = beltTravel * (1.0 - std::clamp(b.slip, 0.0, 1.0));
        if (!seenPlus)
            crossing.plus = earliest(crossing.plus, entry(b, d, barrierAt(+1)));
        if (!seenMinus)
            crossing.minus = earliest(crossing.minus, entry(b, d, barrierAt(-1)));
        b.start += d;
    }
    return crossing;
}

void PackWorld::pull(double finger1, double finger2)
{
    const double e = geometry_.beltHalfLength;
    const std::array<double, 2> fingers{finger1, finger2};
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        Box& b = boxes_[i];
        const double end = b.start + b.length;
        const int side = b.start >= e - Eps ? 1 : (end <= -e + Eps ? -1 : 0);
        for (std::size_t k = 0; k < 2; ++k) {
            if (side == 0 || hooked_[i][k])
                continue;
            // Taken only by a hook that passes beyond it on its way out.
            const double before = lastFinger_[k] + side * e;
            const double now = fingers[k] + side * e;
            if (side > 0)
                hooked_[i][k] = before < end && end <= now;
            else
                hooked_[i][k] = before > b.start && b.start >= now;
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
        if (wholeOnBelt(b)) {
            hooked_[i] = {false, false};
            hookSide_[i] = 0;
        }
    }
    lastFinger_ = fingers;
}

double PackWorld::clampLowerBound(int clamp, double jawAt) const
{
    const double reach = geometry_.beltHalfLength + geometry_.clampReach;
    double lower = 0; // the jaws meet each other
    for (const Box& b : boxes_) {
        if (b.start >= reach || b.start + b.length <= -reach)
            continue;
        const double contact = b.width + (clamp == 1 ? 2 : -2) * b.offset;
        if (contact <= jawAt + 1e-6)
            lower = std::max(lower, contact);
    }
    return lower;
}

} // namespace platform::tml
