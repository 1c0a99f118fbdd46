/*
 * Tests the checks on a command's data: the pack counts, and the finger opening against the widest
 * pack. The dimensions of the pack list are tested first, since the opening is judged by the
 * widest width. Two variants of the plausibility check follow, one for commands that need packs
 * and one for EMPTY, which may come without. Each case compares the answer together with the exact
 * error lines, so a wrong, missing or additional line fails it as well.
 */
#include "tests/gripper/task/TaskTestSupport.h"

#include <limits>

namespace command_data_test {

using namespace gripper;

namespace {

class CommandDataTest : public TaskTest {};

// NaN makes any ordering comparison false, so the opening check has to be one that passes only
// when its comparison holds; a test for "too narrow" would let NaN through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The texts are compared character for character. The sign >! stands before the limit that was not
// met.
const std::string kNoPacks = "CHECK_DATA_Plausibility : GripperCmd.Pack_List.Nactive >! 0";
const std::string kTooNarrow = "CHECK_DATA_Plausibility : TaskCmdRec.FingerWidth >! Max_PackWidth + 4";
const std::string kTooNarrowRec = "CHECK_DATA_Plausibility : Rec.FingerWidth >! Max_PackWidth + 4";

// The record is taken by value, so the caller's record keeps its own count while several variants
// are derived from it.
T_Gripper_Operation WithNactive(T_Gripper_Operation rec, std::int32_t nactive)
{
    rec.Pack_List.Nactive = nactive;
    return rec;
}

TEST_F(CommandDataTest, PackListDimensionsCoverTheFirstFiveListedPacks)
{
    // The first number of a pack is its width, the last its length. All five give a widest of 52,
    // a longest of 120 and a sum of 100 + 80 + 120 + 10 + 5 = 315; the first two give 52, 100 and
    // 180.
    const auto five = PackCommand(GripperOp::TEST_GET, 0, 0,
                                  {{40, 1, 100}, {52, 1, 80}, {52, 1, 120}, {30, 1, 10}, {10, 1, 5}});
    const struct {
        const char* what;
        T_Gripper_Operation rec;
        bool any;
        float width, length, sum;
    } cases[] = {
        {"five packs", five, true, 52, 120, 315},
        {"first two", WithNactive(five, 2), true, 52, 100, 180},
        {"Nactive 8: five slots", WithNactive(five, 8), true, 52, 120, 315},
        {"Nactive 0", WithNactive(five, 0), false, 0, 0, 0},
        {"Nactive -1", WithNactive(five, -1), false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that the outputs are written even when the answer is false: a list
        // without active packs has to set all three to 0.
        float width = -1, length = -1, sum = -1;
        EXPECT_EQ(T_Grevon_GripperTask::Get_PackList_Dimensions(c.rec, width, length, sum), c.any) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(length, c.length) << c.what;
        EXPECT_EQ(sum, c.sum) << c.what;
    }
    // A width that is no number stays the widest, whatever comes after it.
    float width = 0, length = 0, sum = 0;
    T_Grevon_GripperTask::Get_PackList_Dimensions(
        PackCommand(GripperOp::TEST_GET, 0, 0, {{40, 1, 100}, {kNaN, 1, 80}, {60, 1, 90}}), width, length, sum);
    // NaN is not equal to itself, so EXPECT_EQ could not confirm it.
    EXPECT_TRUE(std::isnan(width));
}

TEST_F(CommandDataTest, ACommandNeedsPacksAndAnOpeningAtLeastFourMillimetresWiderThanTheWidestOne)
{
    // The opening must reach the widest width plus 4: 56 passes for 52, 55.9 does not. Without
    // packs the width counts as 0, so 4 is enough. A bad count does not end the check, which is
    // why one command can give two errors. For EMPTY a count of 0 passes even with opening 0,
    // whereas a count of -1 still needs an opening of 4.
    const struct {
        const char* what;
        T_Gripper_Operation rec;
        bool forEmpty; // the variant of EMPTY
        std::vector<std::string> errors;
    } cases[] = {
        {"no packs, opening 4", PackCommand(GripperOp::TEST_GET, 0, 4, {}), false, {kNoPacks}},
        {"no packs, opening 3.9", PackCommand(GripperOp::TEST_GET, 0, 3.9f, {}), false, {kNoPacks, kTooNarrow}},
        {"40 and 52 wide in 56", PackCommand(GripperOp::TEST_PUTS, 0, 56, {{40, 1, 1}, {52, 1, 1}}), false, {}},
        {"40 and 52 wide in 55.9", PackCommand(GripperOp::TEST_PUTS, 0, 55.9f, {{40, 1, 1}, {52, 1, 1}}), false,
         {kTooNarrow}},
        // What the station sends: 5 mm more on a shelf, 4 to 8 mm more into a chute.
        {"TEST_PUTS 50 wide in 55", PackCommand(GripperOp::TEST_PUTS, 0, 55, {{50, 1, 1}}), false, {}},
        {"TEST_PUTA 60 wide in 64", PackCommand(GripperOp::TEST_PUTA, 0, 64, {{60, 1, 1}}), false, {}},
        {"TEST_PUTA 60 wide in 68", PackCommand(GripperOp::TEST_PUTA, 0, 68, {{60, 1, 1}}), false, {}},
        {"TEST_GET 52 wide in 160", PackCommand(GripperOp::TEST_GET, 0, 160, {{52, 1, 1}}), false, {}},
        {"Nactive 6 in the list", WithNactive(PackCommand(GripperOp::SLOT_PUSH, 0, 44, {{40, 1, 1}}), 6), false,
         {"CHECK_DATA_Plausibility : GripperCmd.Pack_List.Nactive <! 5"}},
        {"Nactive 6 on the belt",
         [] {
             auto rec = PackCommand(GripperOp::TEST_PUTS, 0, 44, {{40, 1, 1}});
             // Only this count is out of range: the list holds one pack 40 wide, for which 44 is
             // just enough, so no second error may appear.
             rec.Packs_OnGripper.Nactive = 6;
             return rec;
         }(),
         false, {"CHECK_DATA_Plausibility : GripperCmd.Packs_OnGripper.Nactive <! 5"}},
        {"width no number", PackCommand(GripperOp::TEST_GET, 0, 56, {{kNaN, 1, 1}}), false, {kTooNarrow}},
        {"width infinite", PackCommand(GripperOp::TEST_GET, 0, 56, {{kInf, 1, 1}}), false, {kTooNarrow}},
        {"opening infinite", PackCommand(GripperOp::TEST_GET, 0, kInf, {{40, 1, 1}}), false, {kTooNarrow}},
        {"opening no number", PackCommand(GripperOp::TEST_GET, 0, kNaN, {{40, 1, 1}}), false, {kTooNarrow}},
        {"EMPTY without packs", PackCommand(GripperOp::EMPTY, 0, 0, {}), true, {}},
        {"EMPTY, Nactive -1, opening 4", WithNactive(PackCommand(GripperOp::EMPTY, 0, 4, {}), -1), true, {}},
        {"EMPTY, Nactive -1, opening 3.9", WithNactive(PackCommand(GripperOp::EMPTY, 0, 3.9f, {}), -1), true,
         {kTooNarrowRec}},
        {"EMPTY with a pack", PackCommand(GripperOp::EMPTY, 0, 44, {{40, 1, 1}}), true, {}},
        {"EMPTY at the widest opening", PackCommand(GripperOp::EMPTY, 0, 160, {{60, 1, 1}}), true, {}},
        {"EMPTY, opening too narrow for the pack", PackCommand(GripperOp::EMPTY, 0, 43.9f, {{40, 1, 1}}), true,
         {kTooNarrowRec}},
    };
    for (const auto& c : cases) {
        const bool ok = c.forEmpty ? task->CHECK_DATA_PlausibilityRec(c.rec) : task->CHECK_DATA_Plausibility(c.rec);
        EXPECT_EQ(ok, c.errors.empty()) << c.what;
        // Errors() has to hand over just the lines written since its last call, or a case would be
        // compared with those of the case before it.
        EXPECT_EQ(Errors(), c.errors) << c.what;
    }
}

} // namespace

} // namespace command_data_test
