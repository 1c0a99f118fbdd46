/*
 * Checks the conversions between the program's units and the integer words of the drives, from
 * single values up to whole commands and clamp tables, together with the byte layouts of the
 * records and the building of commands from text fields. Finite values beyond an axis limit are
 * clamped, while values that no drive word can hold raise a range error, which the record
 * conversions turn into a false result. No simulated drive is needed: the tests call the functions
 * directly, and the state they share is the report channel and the axis offsets.
 */
#include "gripper/drives/DriveUnits.h"

#include "tests/gripper/drives/DriveTestSupport.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>

namespace drive_units_test {

using namespace gripper;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Prints bytes in memory order, two lowercase digits each, so the expected strings below show the
// low byte of every number first.
std::string Hex(std::span<const std::uint8_t> bytes)
{
    std::string s;
    // Two digits and the terminating zero that snprintf writes.
    char b[3];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

class DriveUnitsTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The position conversions read Global_AxisOffset, which two of the tests change, so each
        // test starts from reset globals.
        ResetDriveGlobals();
    }
};

struct Conversion {
    const char* what;
    std::function<std::int64_t()> convert;
    std::int64_t expected;
    const char* warning; // the report line the conversion writes, or nullptr
};

TEST_F(DriveUnitsTest, ConversionsClampRoundAndReportAsTheDrivesNeedThem)
{
    // Builds a time of exactly k samples from the axis's own sample time, so that the division
    // lands on a true tie: 2.5 samples must give 2 and 3.5 must give 4.
    const auto half = [](double k, int axis) { return k * static_cast<double>(AxisValue(Axis_SampleTime, axis)); };
    // The expected words also show the scales. A current of -0.5 gives -2679, about 5358 per
    // ampere, so 32148 for 7.5 means it was cut to 6. Acceleration loses its sign, while speed and
    // position on axis 4 change theirs. The time limit of 86400 s gives 86399996 rather than
    // 86400000, which matches division by a sample time of 0.001 held in single precision.
    const Conversion cases[] = {
        {"clamp travel, warned", [] { return PosToCounts(4, 250); }, -38229, "Warning : Limited  Position[4] 250.000 to 200.000"},
        {"just inside the warning", [] { return PosToCounts(4, 200.0005f); }, -38229, nullptr},
        {"clamp below", [] { return PosToCounts(1, -9000); }, -2086104, "Warning : Limited  Position[1] -9000.000 to -8000.000"},
        {"clamp at zero", [] { return PosToCounts(4, 0); }, 0, nullptr},
        {"clamps count the other way", [] { return PosToCounts(4, 10); }, -1911, nullptr},
        {"finger", [] { return PosToCounts(2, 123.4f); }, 34128, nullptr},
        {"distance: no clamp", [] { return DistToCounts(4, 250); }, -47787, nullptr},
        {"speed at its limit", [] { return SpeedToDrive(1, 600); }, 5126809, nullptr},
        {"speed above it", [] { return SpeedToDrive(1, 6000); }, 5126809, nullptr},
        {"clamp speed signed", [] { return SpeedToDrive(4, 100); }, -1252695, nullptr},
        {"acceleration", [] { return AccToDrive(5, 1000); }, 12527, nullptr},
        {"negative acceleration", [] { return AccToDrive(5, -1000); }, 12527, nullptr},
        {"acceleration clamped", [] { return AccToDrive(1, 9000); }, 12817, nullptr},
        {"current clamped", [] { return CurrentToDrive(1, 7.5); }, 32148, nullptr},
        {"negative current", [] { return CurrentToDrive(1, -0.5); }, -2679, nullptr},
        {"negative time", [] { return TimeToSamples(1, -3); }, 0, nullptr},
        {"time", [] { return TimeToSamples(1, 5); }, 10000, nullptr},
        {"time clamped to a day", [] { return TimeToSamples(2, 1e9); }, 86399996, nullptr},
        {"half rounds to even, down", [&] { return TimeToSamples(1, half(2.5, 1)); }, 2, nullptr},
        {"half rounds to even, up", [&] { return TimeToSamples(1, half(3.5, 1)); }, 4, nullptr},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.convert(), c.expected);
        // Draining inside the loop ties each warning to its own case. Cases without an expected
        // text must write nothing, which covers the silent clamps of speed, acceleration, current
        // and time.
        const auto lines = DrainTexts(*errors);
        if (c.warning)
            EXPECT_EQ(lines, std::vector<std::string>{c.warning});
        else
            EXPECT_TRUE(lines.empty());
    }
}

TEST_F(DriveUnitsTest, PositionsTakeTheAxisOffsetBothWays)
{
    // Index 3 belongs to axis 4. The offset is subtracted on the way to the drive, 60 - 50 = 10,
    // and added again on the way back.
    Global_AxisOffset[3] = 50.0f;
    EXPECT_EQ(PosToCounts(4, 60), -1911);
    // Not exactly 60, because whole counts lose a fraction: 1911 counts are 9.99759 in position,
    // plus the offset of 50.
    EXPECT_NEAR(CountsToPos(-1911, 4), 59.99759, 1e-5);
    EXPECT_FLOAT_EQ(CountsToPos(1000, 1), 3.8349f);
    EXPECT_FLOAT_EQ(DriveToCurrent(-2679), -0.5f);
}

TEST_F(DriveUnitsTest, ValuesWithoutADriveWordAreRangeErrors)
{
    // Infinity must fail even where a clamp exists, as in PosToCounts and TimeToSamples; clamped
    // first, it would become an ordinary limit value. The 1e7 case is finite, but at about 277
    // counts per unit on axis 2 it gives some 2.8e9, more than a signed 32-bit word holds.
    const std::function<void()> failing[] = {
        [] { DistToCounts(2, 1e7); },       // beyond 32 bits
        [] { DistToCounts(2, NaN); },       // nothing non-finite reaches a drive
        [] { PosToCounts(1, Inf); },
        [] { PosToCounts(2, NaN); },
        [] { SpeedToDrive(3, NaN); },
        [] { AccToDrive(3, -Inf); },
        [] { CurrentToDrive(4, NaN); },
        [] { TimeToSamples(1, Inf); },
        [] { PosToCounts(0, 1); },          // no axis 0
        [] { SpeedToDrive(6, 1); },
    };
    for (std::size_t i = 0; i < std::size(failing); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(failing[i](), std::range_error);
    }
    // An offset that is not a number leaves no position either.
    Global_AxisOffset[4] = std::numeric_limits<float>::quiet_NaN();
    // The position itself is valid here; the offset of axis 5 alone makes the result not a number.
    EXPECT_THROW(PosToCounts(5, 10), std::range_error);
}

TEST_F(DriveUnitsTest, CommandConversionFailsOnAnyFieldWithoutADriveWord)
{
    T_CommCmd good = Command(CommCode::C_MOVEABS_05, AxisMask::All, 2.0f);
    good.Axis[0] = {100, 50, 500, 1.0f, 2.0f, 30};
    T_DriveCmdTable table;
    // The unspoiled command must convert, otherwise the failures below would prove nothing about
    // the single field each case changes.
    ASSERT_TRUE(ConvertCommand(good, table));

    const std::function<void(T_CommCmd&)> spoil[] = {
        [](T_CommCmd& c) { c.Axis[2].MoveD = 1e7f; },
        [](T_CommCmd& c) { c.B12_PositionDiff = 2e7f; },
        [](T_CommCmd& c) { c.Axis[0].Vel = std::numeric_limits<float>::quiet_NaN(); },
        [](T_CommCmd& c) { c.Axis[4].Pos = std::numeric_limits<float>::infinity(); },
        [](T_CommCmd& c) { c.Axis[3].CurLim = -std::numeric_limits<float>::infinity(); },
        [](T_CommCmd& c) { c.Timeout = std::numeric_limits<float>::quiet_NaN(); },
    };
    for (std::size_t i = 0; i < std::size(spoil); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy for each case, so exactly one field is bad at a time.
        T_CommCmd bad = good;
        spoil[i](bad);
        EXPECT_FALSE(ConvertCommand(bad, table));
    }
}

TEST_F(DriveUnitsTest, ClampTableActionOutside16BitsFailsAfterAllRows)
{
    T_AGC_Table table;
    for (std::size_t i = 0; i < T_AGC_Table::Rows; ++i)
        table.Row[i] = {10.0f * static_cast<float>(i), 20, 1.0f, 30, 1.5f, static_cast<std::int32_t>(i)};
    // 40000 fits the 32-bit field of the table but not the 16-bit Action of the drive row, whose
    // largest value is 32767.
    table.Row[1].Action = 40000;
    T_AgcDriveTable drive;
    // A marker value that shows whether the failed conversion writes to this field.
    drive.Row[1].Action = 7;
    EXPECT_FALSE(ConvertAgcTable(table, drive));
    EXPECT_EQ(drive.Row[1].Action, 7); // left unwritten
    EXPECT_EQ(drive.Row[3].Action, 3); // later rows still converted
    // Row 3 was given a finger position of 10 * 3 = 30, and the table uses the conversion of axis
    // 2 for it.
    EXPECT_EQ(drive.Row[3].FingerPos, PosToCounts(2, 30));

    // Made valid again, so that the second failure can come only from the current in row 2.
    table.Row[1].Action = 1;
    table.Row[2].B2_CurRef = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ConvertAgcTable(table, drive));
}

TEST_F(DriveUnitsTest, RecordLayoutsAreFixedBytes)
{
    T_CommCmd c;
    c.OperationActive = 0x0102;
    c.Status = -2;
    c.Timeout = 1.0f;
    c.B12_PositionDiff = -2.0f;
    c.F12_PositionDiff = 0.5f;
    c.B12_ControlMode = 0x0100;
    c.Reserved = 7;
    c.Axis[4] = {1, 2, 3, 4, 5, -1};
    c.Sequence = 0x0a0b0c0d;
    const auto bytes = c.Encode();
    // The header takes 20 bytes: two 16-bit fields, three 32-bit floats and two more 16-bit
    // fields. 0x0102 appears as 0201 and -2 as feff.
    EXPECT_EQ(Hex(std::span(bytes).first(20)), "0201feff0000803f000000c00000003f00010700");
    // Each axis block has six 4-byte floats, so Axis[4] starts at 20 + 4 * 24 = 116 and the
    // sequence number follows at 140.
    EXPECT_EQ(Hex(std::span(bytes).subspan(116, 24)), "0000803f0000004000004040000080400000a040000080bf");
    EXPECT_EQ(Hex(std::span(bytes).subspan(140)), "0d0c0b0a");
    EXPECT_EQ(T_CommCmd::Decode(bytes), c);
    // Compared by itself, so that the check of Sequence does not depend on what the equality of
    // two commands covers.
    EXPECT_EQ(T_CommCmd::Decode(bytes).Sequence, c.Sequence);

    T_AGC_Table t;
    t.Row[0] = {1.0f, 2.0f, 0.5f, -1.0f, 0.25f, -2};
    t.Row[3].Action = 0x01020304;
    const auto tb = t.Encode();
    EXPECT_EQ(Hex(std::span(tb).first(24)), "0000803f000000400000003f000080bf0000803efeffffff");
    EXPECT_EQ(Hex(std::span(tb).last(4)), "04030201");
    EXPECT_EQ(T_AGC_Table::Decode(tb), t);

    T_DriveCmdTable d;
    d.Mask = 31;
    d.Code = 5;
    d.Timeout = 0x01020304;
    d.ClampDiff = -1;
    d.FingerDiff = 2;
    d.ControlMode = 0x0101;
    d.Reserved = -3;
    d.Axis[0] = {-10, 0x00010000, 5, -2, 3, 0x7fffffff};
    const auto db = d.Encode();
    // The 20 header bytes and the first axis block, also 20 bytes: three 32-bit values, two 16-bit
    // values and one more 32-bit value.
    EXPECT_EQ(Hex(std::span(db).first(40)),
              "1f00050004030201ffffffff020000000101fdff" "f6ffffff0000010005000000feff0300ffffff7f");
    // The same record as 16-bit words, low word first: the timeout 0x01020304 becomes 0x0304, then
    // 0x0102. The header and five axis blocks make 120 bytes or 60 words; the remaining 16 words
    // of the block must be zero.
    const auto words = d.ParameterBlock();
    EXPECT_EQ(words.size(), 76u);
    EXPECT_EQ(words[0], 31);
    EXPECT_EQ(words[2], 0x0304);
    EXPECT_EQ(words[3], 0x0102);
    EXPECT_TRUE(std::all_of(words.begin() + 60, words.end(), [](std::uint16_t w) { return w == 0; }));

    T_AgcDriveTable a;
    a.Row[0] = {-1, 2, -3, 0x01020304, 5, -6};
    const auto ab = a.Encode();
    // A drive row is 18 bytes without padding, although 32-bit fields follow 16-bit ones.
    EXPECT_EQ(Hex(std::span(ab).first(18)), "ffffffff02000000fdff04030201" "0500faff");
}

TEST_F(DriveUnitsTest, TextsReadWithPointOrComma)
{
    EXPECT_DOUBLE_EQ(TextToFloat("  5.5 "), 5.5);
    EXPECT_DOUBLE_EQ(TextToFloat("5,5"), 5.5);
    EXPECT_DOUBLE_EQ(TextToFloat("-1e3"), -1000);
    EXPECT_DOUBLE_EQ(TextToFloat("+2"), 2);
    // A single point or comma is accepted as decimal sign, so grouped digits such as 1.000,5 fail.
    // The words nan and inf and the overflowing 1e999 fail too, which keeps non-finite numbers
    // from entering through a text field.
    for (const char* bad : {"", "  ", "abc", "5.5mm", "1.000,5", "nan", "inf", "1e999", "+-2"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TextToFloat(bad), std::invalid_argument);
    }
}

TEST_F(DriveUnitsTest, BuildersComposeTheServiceWindowsCommand)
{
    struct Case {
        std::int32_t code;
        bool keepMask;
        bool boxes[5];
        std::uint16_t mask;
    };
    // Without keepMask, codes 1, 2 and 3 set fixed axes and ignore the boxes: code 2 with the
    // first box ticked still gives the clamps. With keepMask, or with code 5, the boxes count as
    // 1, 2, 4, 8 and 16, so the first, third and fifth make 21.
    const Case cases[] = {
        {1, false, {}, AxisMask::Fingers},
        {1, true, {}, 0},
        {2, false, {true}, AxisMask::Clamps},
        {3, false, {false, true}, AxisMask::CB},
        {5, false, {true, false, true, false, true}, 1 + 4 + 16},
        {3, true, {false, true, true}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        T_CommCmd h;
        ASSERT_TRUE(Build_CmdHeader(c.code, c.boxes[0], c.boxes[1], c.boxes[2], c.boxes[3], c.boxes[4], " 2,5 ", "1.5",
                                    "-3", true, false, 9, h, c.keepMask));
        EXPECT_EQ(h.OperationActive, c.mask);
        EXPECT_EQ(h.Status, c.code);
    }
    T_CommCmd h;
    ASSERT_TRUE(Build_CmdHeader(10, false, false, false, true, true, "0.2", "0", "0", false, true, 0, h, false));
    EXPECT_FLOAT_EQ(h.Timeout, 0.2f);
    // The second of the two mode flags alone sets the high byte, 0x0100.
    EXPECT_EQ(h.B12_ControlMode, 256);
    // 40000 does not fit the signed 16-bit Status; the next call fails on a timeout text that is
    // not a number.
    EXPECT_FALSE(Build_CmdHeader(40000, false, false, false, false, false, "1", "0", "0", false, false, 0, h, false));
    EXPECT_FALSE(Build_CmdHeader(5, false, false, false, false, false, "x", "0", "0", false, false, 0, h, false));

    T_AxisBlock b;
    ASSERT_TRUE(Build_AxisBlock("1", "2,5", " 3 ", "0.5", "1", "-7", b));
    EXPECT_EQ(b, (T_AxisBlock{1, 2.5f, 3, 0.5f, 1, -7}));
    EXPECT_FALSE(Build_AxisBlock("1", "2", "3", "4", "5", "", b));
    // 1e39 is a valid double but lies above the largest float, about 3.4e38, so the text is
    // readable and the block still fails.
    EXPECT_FALSE(Build_AxisBlock("1e39", "2", "3", "4", "5", "6", b)); // no f32 holds it
}

} // namespace

} // namespace drive_units_test
