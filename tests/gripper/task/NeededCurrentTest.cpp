/*
 * Checks how the packs of a command are turned into four current levels and a speed override, all
 * held in globals. Cases first overwrite some or all of these globals, then call
 * Compute_Needed_Current or RESET_Needed_Current and compare all five values with a Levels record.
 * The expected values come from the fixed LOW, MEDIUM and HIGH sets, from At(), which interpolates
 * between LOW and HIGH by load, or are written out.
 */
#include "tests/gripper/task/TaskTestSupport.h"

#include <cmath>
#include <limits>

namespace needed_current_test {

using namespace gripper;

namespace {

struct Levels {
    float l1, l2, l3, l4, override;
};

constexpr Levels kLow{1.0f, 1.2f, 1.5f, 1.8f, 1.0f};
constexpr Levels kMedium{1.3f, 1.5f, 1.8f, 2.1f, 1.0f};
constexpr Levels kHigh{1.5f, 1.8f, 2.1f, 2.4f, 1.0f};
// Must equal the values seeded before each call in the load test, or the EMPTY case would fail.
constexpr Levels kUntouched{9.0f, 9.0f, 9.0f, 9.0f, 0.5f};

// The levels at a load of x (0..600) and an override.
Levels At(double x, float override)
{
    // A load of 0 gives LOW and 600 gives HIGH; 300 puts L1 at 1.0 + 0.5 x 0.5 = 1.25. Nothing
    // limits x here.
    const auto lerp = [x](double lo, double hi) { return static_cast<float>(lo + x / 600 * (hi - lo)); };
    return {lerp(1.0, 1.5), lerp(1.2, 1.8), lerp(1.5, 2.1), lerp(1.8, 2.4), override};
}

Levels Globals()
{
    return {G_Current_L1, G_Current_L2, G_Current_L3, G_Current_L4, Global_Override};
}

void ExpectLevels(const Levels& actual, const Levels& expected, const std::string& what)
{
    EXPECT_NEAR(actual.l1, expected.l1, 1e-4) << what;
    EXPECT_NEAR(actual.l2, expected.l2, 1e-4) << what;
    EXPECT_NEAR(actual.l3, expected.l3, 1e-4) << what;
    EXPECT_NEAR(actual.l4, expected.l4, 1e-4) << what;
    EXPECT_NEAR(actual.override, expected.override, 1e-4) << what;
}

class NeededCurrentTest : public TaskTest {};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(NeededCurrentTest, LevelsAndOverrideFollowTheLoadOfThePacks)
{
    const PackSize grams525{10, 10, 10, 525}; // dimensions too small to matter
    struct Case {
        const char* what;
        T_Gripper_Operation rec;
        Levels expected;
        bool noDimensions;
    };
    T_Gripper_Operation sevenListed = PackCommand(GripperOp::TEST_GET, 0, 0, {{10, 10, 10, 100}, {10, 10, 10, 100},
                                                                              {10, 10, 10, 100}, {10, 10, 10, 100},
                                                                              {10, 10, 10, 100}});
    // Held to five slots, the weights make 5 x 100 = 500.
    sevenListed.Pack_List.Nactive = 7;
    T_Gripper_Operation negative = PackCommand(GripperOp::TEST_GET, 0, 0, {{50, 30, 100, 200}});
    negative.Pack_List.Nactive = -3;
    // The largest of weight, area x 23 / 780 and a volume figure is the load. Levels stop at HIGH
    // from 600 on. Below 600 the override is 1 + (600 - load) x 1.6 / 1200, at most 1.2, so 525
    // gives 1.1; above 600 it falls, with a floor of 0.35. Packs without dimensions get the same
    // values whatever their weight. These fit a load of 1000 without the stop at HIGH: 1.0 + 1000
    // / 600 x 0.5 = 1.8333.
    const Case cases[] = {
        // A = 5000 -> 147.4, V = 150000 -> 80.4, W = 200 wins; override 1.533 held to 1.2.
        {"one pack 50x30x100, 200 g", PackCommand(GripperOp::TEST_GET, 0, 0, {{50, 30, 100, 200}}), At(200, 1.2f), false},
        {"weight 525 g", PackCommand(GripperOp::TEST_PUTS, 0, 0, {grams525}), At(525, 1.1f), false},
        {"weight 600 g: HIGH", PackCommand(GripperOp::TEST_PUTA, 0, 0, {{10, 10, 10, 600}}), kHigh, false},
        {"weight 900 g", PackCommand(GripperOp::TEST_GET, 0, 0, {{10, 10, 10, 900}}), {1.5f, 1.8f, 2.1f, 2.4f, 0.825f},
         false},
        {"weight 2000 g: override held at 0.35", PackCommand(GripperOp::TEST_GET, 0, 0, {{10, 10, 10, 2000}}),
         {1.5f, 1.8f, 2.1f, 2.4f, 0.35f}, false},
        // A = 10000 -> 294.9 beats V = 10000 -> 5.4 and no weight.
        {"flat pack: area decides", PackCommand(GripperOp::TEST_GET, 0, 0, {{100, 1, 100, 0}}),
         At(10000 * 23.0 / 780, 1.2f), false},
        {"two packs add up", PackCommand(GripperOp::TEST_PUTA, 0, 0, {{10, 10, 10, 150}, {10, 10, 10, 150}}),
         At(300, 1.2f), false},
        {"no dimensions, no weight", PackCommand(GripperOp::TEST_GET, 0, 0, {{0, 0, 0, 0}}),
         {1.8333f, 2.2f, 2.5f, 2.8f, 0.76667f}, true},
        {"no dimensions, 700 g", PackCommand(GripperOp::TEST_PUTS, 0, 0, {{0, 0, 0, 700}}),
         {1.8333f, 2.2f, 2.5f, 2.8f, 0.76667f}, true},
        {"Nactive 7 reads the five slots only", sevenListed, At(500, static_cast<float>(1 + 100 * 1.6 / 1200)),
         false},
        {"EMPTY: nothing changes", PackCommand(GripperOp::EMPTY, 0, 0, {{50, 30, 100, 900}}), kUntouched, false},
        {"Nactive 0: start level", PackCommand(GripperOp::TEST_GET, 0, 0, {}), kMedium, false},
        {"Nactive -3: start level", negative, kMedium, false},
    };
    for (const Case& c : cases) {
        G_Current_Level = CurrentLevel::MEDIUM;
        G_Current_L1 = G_Current_L2 = G_Current_L3 = G_Current_L4 = 9.0f;
        Global_Override = 0.5f;
        // Starts as the opposite of the expected value, so the call must write the flag even for
        // EMPTY, where the levels stay untouched.
        bool noDimensions = !c.noDimensions;
        EXPECT_TRUE(task->Compute_Needed_Current(c.rec, noDimensions)) << c.what;
        EXPECT_EQ(noDimensions, c.noDimensions) << c.what;
        ExpectLevels(Globals(), c.expected, c.what);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(NeededCurrentTest, PackFiguresThatAreNoNumbersAreRefusedAndTheStartLevelKept)
{
    // The last record has its bad figure in the second slot, so checking slot 1 alone would not
    // do, and negative infinity counts as well.
    const T_Gripper_Operation cases[] = {
        PackCommand(GripperOp::TEST_GET, 0, 0, {{50, 30, 100, kNaN}}),
        PackCommand(GripperOp::TEST_PUTS, 0, 0, {{kInf, 30, 100, 0}}),
        PackCommand(GripperOp::TEST_PUTA, 0, 0, {{50, 30, 100, 0}, {50, -kInf, 100, 0}}),
    };
    for (const auto& rec : cases) {
        G_Current_L1 = 9.0f;
        Global_Override = 0.0f;
        bool noDimensions = true;
        EXPECT_FALSE(task->Compute_Needed_Current(rec, noDimensions));
        EXPECT_FALSE(noDimensions);
        // A refusal still leaves the start level in force, LOW here: L1 is back from 9.0 to 1.0
        // and the override from 0 to 1.0.
        ExpectLevels(Globals(), kLow, "refused");
        EXPECT_EQ(Errors(), (std::vector<std::string>{
                                "T_Grevon_GripperTask.Compute_Needed_Current : pack data not a finite number"}));
    }
}

TEST_F(NeededCurrentTest, TheResetRestoresTheChosenLevelOrFallsBackToLow)
{
    const struct {
        std::int32_t level;
        Levels expected;
        bool ok;
    } cases[] = {{1, kLow, true}, {2, kMedium, true}, {3, kHigh, true}, {7, kLow, false}, {0, kLow, false}};
    for (const auto& c : cases) {
        G_Current_Level = c.level;
        Global_Override = 0.4f;
        // A level outside 1 to 3, such as 7 or 0, returns false but still sets the LOW currents
        // and brings the override back from 0.4 to 1.0.
        EXPECT_EQ(task->RESET_Needed_Current(), c.ok) << c.level;
        ExpectLevels(Globals(), c.expected, "level " + std::to_string(c.level));
        const auto errors = Errors();
        if (c.ok)
            EXPECT_TRUE(errors.empty());
        else
            EXPECT_EQ(errors, (std::vector<std::string>{
                                  "T_Grevon_GripperTask.RESET_Needed_Current : G_Current_Level=" +
                                      std::to_string(c.level),
                                  "  --> SET CURRENT TO LOW LEVEL"}));
    }
}

} // namespace

} // namespace needed_current_test
