#pragma once

// The boxes on the belt and in front of it, the two belt barriers that see them, the clamps'
// jaws that meet them and the finger hooks that pull them in.

#include "platform/tml/SimulatedDrives.h"

#include <array>
#include <cstddef>
#include <vector>

namespace platform::tml {

class PackWorld {
public:
    explicit PackWorld(const WorldGeometry& geometry);

    int add(const Box& box);
    const std::vector<Box>& boxes() const { return boxes_; }
    void clear();
    // Removes the boxes for which drop is true.
    template <class Drop>
    void removeIf(Drop drop)
    {
        for (std::size_t i = boxes_.size(); i-- > 0;)
            if (drop(boxes_[i])) {
                boxes_.erase(boxes_.begin() + static_cast<std::ptrdiff_t>(i));
                hooked_.erase(hooked_.begin() + static_cast<std::ptrdiff_t>(i));
                hookSide_.erase(hookSide_.begin() + static_cast<std::ptrdiff_t>(i));
                rode_.erase(rode_.begin() + static_cast<std::ptrdiff_t>(i));
                takenOut_.erase(takenOut_.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
    // Moves a box lying off the belt (index in boxes()).
    void place(std::size_t index, double start) { boxes_.at(index).start = start; }
    bool overlapsBelt(const Box& box) const;
    bool wholeOnBelt(const Box& box) const;
    const WorldGeometry& geometry() const { return geometry_; }

    // Fraction (0..1) of a belt step after which a barrier first saw a box, -1 when it did not
    // start seeing one during the step.
    struct Crossing {
        double plus = -1;
        double minus = -1;
    };
    // The clamps' jaws during a belt step: where each clamp stands (its opening), whether it
    // presses by position (commanded narrower than it stands) and whether it is under torque
    // control. The rig reports them only while the fingers stand still: while a finger moves,
    // the boxes ride the belt under the jaws.
    struct Jaws {
        std::array<double, 2> at{0, 0};
        std::array<bool, 2> pressing{false, false};
        std::array<bool, 2> torque{false, false};
    };
    // Carries the boxes lying on the belt by the belt's travel. The boxes the jaws hold stay;
    // a carried box stops against a box on the belt in its way. The crossing fractions count
    // only the part of the step a box moved. `fingersOut` (signed, 0 for none) is how far the
    // fingers going out in loading mode (a put) moved during the step: they take the box on the
    // belt nearest the end they go out at when they start, and it goes the further of their
    // travel and the belt's until it leaves the belt. The clamp table starts the belt only once
    // the fingers are under way, so the box goes out with the fingers while the belt comes up
    // to speed; the boxes behind it ride the belt.
    Crossing carry(double beltTravel, const Jaws& jaws, double fingersOut = 0);
    Crossing carry(double beltTravel); // no jaw holds
    // Per box, whether the jaws hold it. A jaw stands on a box when its clamp's opening is the
    // box's contact width. A clamp pressing by position holds every box on the belt it stands
    // on; a clamp under torque holds the one nearest its own end of the belt (clamp 1 the LSM
    // end, clamp 2 the LSP end: the operations put the clamp of the side they work at under
    // torque), the boxes behind it being free to close up against it or to be pulled away.
    std::vector<bool> held(const Jaws& jaws) const;

    // Finger extensions along u (finger 2's already turned). A hook that passes outward beyond
    // a box off the belt takes it; it pulls the box in as it comes back, until the box lies
    // wholly on the belt, and the box pushes the boxes in its way along. Fingers going out at
    // an end push the boxes that rode the belt off that end on, until the outermost stands
    // pushClearance inside their hooks and the others close up behind it: a store puts its
    // box at the depth its finger stroke says (stroke = depth + length + clearance).
    void pull(double finger1, double finger2);

    bool sees(int side) const; // barrier at side +1 (LSP) or -1 (LSM) sees a box
    // The smallest opening clamp 1 or 2 can close to from opening jawAt.
    double clampLowerBound(int clamp, double jawAt) const;

private:
    bool seenBy(const Box& box, double barrier) const;
    bool withinReach(const Box& box) const;
    bool standsOn(const Box& box, const Jaws& jaws, std::size_t clamp) const;
    // A box pulled in pushes the boxes in its way along (a column comes in behind its last
    // box, which the hook holds); `before` are the boxes' places before this step.
    void pushAlong(const std::vector<double>& before);
    // The boxes that rode off the belt at `side`, pushed on by fingers standing out there.
    void pushOff(const std::array<double, 2>& fingers, int side);
    // The farthest a box on the belt may move by `wanted` (signed) before it meets another box
    // on the belt, standing at `starts` (their places after this step, for those already moved).
    double freeTravel(std::size_t index, double wanted, const std::vector<double>& starts) const;
    double barrierAt(int side) const { return side * geometry_.barrierDistance / 2; }

    WorldGeometry geometry_;
    std::vector<Box> boxes_;
    std::vector<std::array<bool, 2>> hooked_; // per box, per finger
    std::vector<int> hookSide_;               // per box: the belt end it is pulled towards
    // Per box: it rode the belt and has not been left by the fingers since (the box a store
    // pushes off), as opposed to a box that stood in front of the belt.
    std::vector<bool> rode_;
    // Per box: the fingers going out in loading mode took it; `takingOut_` while they go out.
    std::vector<bool> takenOut_;
    bool takingOut_ = false;
    std::array<double, 2> lastFinger_{0, 0};
};

} // namespace platform::tml
