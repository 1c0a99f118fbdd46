#pragma once

// The five simulated drives behind TML_lib, and the pack world they move: what a test (or
// the demo) sets up, the faults it injects and what it observes. See README.md for what the
// drives model.

#include "platform/clock/Clock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::tml {

inline constexpr int AxisCount = 5; // 1 conveyor, 2 finger 1, 3 finger 2, 4 clamp 1, 5 clamp 2
// The axes' names in the drives' texts.
inline constexpr std::array<const char*, AxisCount> AxisNames{"CB", "F1", "F2", "C1", "C2"};

// The library calls, for fault injection.
enum class Call {
    OpenChannel,
    CloseChannel,
    LoadSetup,
    SetupAxis,
    SelectAxis,
    SetupBroadcast,
    SelectBroadcast,
    Reset,
    Execute,
    GetBuffer,
    SetBuffer,
    ReadStatus,
    GetMultipleInputs,
    SetPosition,
    SetTargetPositionToActual,
    DownloadSwFile,
};

// The gripper seen from above, in millimetres. u runs along the belt: 0 is the belt's centre,
// +u the side of the LSP barrier. Physical axis positions: the belt's travel (+ carries boxes
// towards +u); each finger's extension along u (finger 2 counts the other way: its position is
// minus the extension); each clamp's opening (0 = closed).
struct WorldGeometry {
    double beltHalfLength = 280;  // belt ends, and the finger hooks at rest, at +-this
    double barrierDistance = 500; // LSP barrier at +half of it, LSM barrier at -half
    double barrierHeight = 2;     // a box no higher than the beam is not seen
    double clampReach = 150;      // the jaws reach this far beyond each belt end
    double pushClearance = 20;    // a box the fingers push off stands this far inside their hooks
    double clampOpenStop = 160;   // mechanical end of the clamps' opening
    double clampStart = 100;      // clamps' opening at power-on
    double fingerHomeSwitch = 5;  // finger LSM (home switch) active at -this and below
    double fingerEndSwitch = 410; // finger LSP (end switch) active at +this and above
    double beltFriction = 0.3;    // current each axis needs to move, A
    double fingerFriction = 0.3;
    double clampFriction = 0.5;
};

struct DriveTiming {
    std::int64_t linkMs = 1;    // one exchange on the link (slept on the clock, per drive call)
    std::int64_t bootMs = 1000; // a drive does not answer this long after a reset or download
    std::int16_t motionVersion = 1102; // motion-program version each drive reports at word 953
};

// A medicine box. It rides the belt while any part of it lies on the belt; off the belt it
// stays put unless a finger that reached behind it pulls it in.
struct Box {
    double width = 0;  // across the belt: what the clamps meet
    double height = 0;
    double length = 0; // along the belt
    double start = 0;  // u of its -u end
    double offset = 0; // off the belt's centre line towards clamp 1: clamp 1 meets it at
                       // width + 2 offset, clamp 2 at width - 2 offset
    double slip = 0;   // share of the belt's travel the box fails to follow, 0..1
    int id = 0;        // the store world's number of the box, 0 for a box it does not know
};

// Actual state of one axis, physical and as the drive reports it.
struct AxisView {
    double position = 0; // mm, physical frame (see WorldGeometry)
    double velocity = 0; // mm/s
    double current = 0;  // A, signed along the physical frame
    std::int32_t counts = 0;
    bool lsp = false; // limit switch / barrier inputs as the input word shows them
    bool lsm = false;
};

class DriveSimulation;

// Creating one makes it the drives that TML_lib reaches (the latest one created wins); the
// destructor lets go. With none alive, the library runs a default set on the real clock.
// The simulation advances in 1 ms steps on the given clock, lazily, whenever the library or
// this object is called: with a VirtualClock, time moves only when the test (or a drive call's
// link time) moves it, so a script replays identically.
class SimulatedDrives {
public:
    explicit SimulatedDrives(Clock& clock, WorldGeometry geometry = {}, DriveTiming timing = {});
    ~SimulatedDrives();
    SimulatedDrives(const SimulatedDrives&) = delete;
    SimulatedDrives& operator=(const SimulatedDrives&) = delete;

    // Pack world. The add functions return the box's index for boxes().
    int addBox(const Box& box);
    int addBoxOnBelt(Box box, double centre);
    int addBoxInFront(Box box, int side, double gap); // side +1 or -1, gap to the belt end
    std::vector<Box> boxes() const;
    void removeBoxes();
    // Something in a finger's way at this position of its own frame: it stops there, pressing.
    void blockFinger(int axis, double atMm);
    void clearFingerBlocks();
    void setFriction(int axis, double amps);

    // Faults. axis 0 matches every drive; calls that address no single drive match axis 0 only.
    void failNext(Call call, int times = 1, int axis = 0);
    void failAlways(Call call, int axis = 0);
    void clearFaults();
    // Error bits in MER: latched ones go with the next reset, persistent ones come back.
    void setErrorRegister(int axis, std::uint16_t mer, bool persistent = false);
    void setAnswering(int axis, bool answering); // a drive that stops answering also stops moving
    // Each call of this kind keeps its caller ms on the clock instead of the link's time, as a
    // thread the system holds at that exchange; the drives move on meanwhile. 0: the link's time.
    void holdCalls(Call call, std::int64_t ms);
    // Only the first such call made while `when` is true (any, when empty) is held ms: one
    // hold at a chosen moment of a move. `when` is asked outside the drives' lock, on the
    // calling thread, and may look at them (boxes(), axis()).
    void holdOnce(Call call, std::int64_t ms, std::function<bool()> when = {});
    void meetBothLimitSwitchesWhileHoming(int axis, bool on = true);
    void setMotionVersion(int axis, std::int16_t version); // takes effect at the next start

    // Observation.
    AxisView axis(int axis) const;
    std::uint16_t word(int axis, std::uint16_t address) const;
    std::vector<std::uint8_t> downloadedImage(int axis) const;
    std::vector<std::string> trace() const; // "t=<ms> <event>", ms since creation; the latest 20000
    const WorldGeometry& geometry() const;

    // The store world at "host:port" (see WorldLink.h) fills the places in front of the belt
    // ends and takes back the boxes leaving the belt, as it does for the default drive set
    // when BRELITH_WORLD names it. False, and nothing linked, for an address that is not one.
    bool linkWorld(const std::string& address);

private:
    std::shared_ptr<DriveSimulation> sim_;
    WorldGeometry geometry_;
};

} // namespace platform::tml
