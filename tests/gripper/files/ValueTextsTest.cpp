/*
 * Checks the conversions between values and the texts used in files: floats in general and fixed
 * form, integers, booleans and date-times. Most cases are tables of a value and its exact text.
 * Readers return an empty optional for text they cannot take, so a bad text is never confused with
 * zero. Two tests also send values through writer and reader to see that they come back.
 */
#include "gripper/files/ValueTexts.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace value_texts_test {

using namespace gripper;

TEST(ValueTexts, GeneralFloatTextHas15DigitsAndExponentOnlyAtTheEnds)
{
    // Small numbers stay plain down to 0.00001 and large ones up to 15 digits before the point. A
    // 16-digit number is rounded to 15 digits and gets an exponent, written without plus sign or
    // leading zeros.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {0.5, "0.5"},
        {10.0, "10"},
        {-2.25, "-2.25"},
        {static_cast<double>(1.2f), "1.20000004768372"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.00001, "0.00001"},
        {0.0000015, "1.5E-6"},
        {-1e-20, "-1E-20"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e20, "1E20"},
        {999999999999999.9, "1E15"}, // rounds up to 16 digits before the point
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeneralFloatText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(ValueTexts, FixedFloatTextRoundsHalfAwayFromZero)
{
    // 2.675 and 1.005 are stored slightly below their decimal value, yet must round up in size as
    // written. A result of zero carries no minus sign, as -0.001 shows.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.00"},   {12.5, "12.50"},   {3.14159, "3.14"},  {2.675, "2.68"},
        {-1.005, "-1.01"}, {99.999, "100.00"}, {-0.001, "0.00"}, {0.005, "0.01"},
        {1234567.891, "1234567.89"}, {1e-9, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedFloatText(c.value, 2), QString::fromLatin1(c.text)) << c.value;
}

TEST(ValueTexts, NumbersReadWithEitherSeparatorAndNeverAsZeroByMistake)
{
    // Point or comma may serve as the decimal separator, but not both in one number. Blanks around
    // a number are accepted, a blank inside it is not.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.50", 12.5}, {"12,50", 12.5}, {" -3,25 ", -3.25}, {"1.5E-6", 1.5e-6}, {"1,5E-6", 1.5e-6},
        {"+7", 7.0},     {"0", 0.0},      {"", std::nullopt},  {"abc", std::nullopt},
        {"12.5x", std::nullopt}, {"1.234,5", std::nullopt}, {"1 000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFloat(QString::fromLatin1(c.text)), c.value) << c.text;

    EXPECT_EQ(ReadInteger(QStringLiteral(" -42 ")), -42);
    EXPECT_EQ(ReadInteger(QStringLiteral("2147483647")), 2147483647);
    // One above the largest 32-bit integer is refused instead of wrapping to a negative number.
    EXPECT_EQ(ReadInteger(QStringLiteral("2147483648")), std::nullopt);
    EXPECT_EQ(ReadInteger(QStringLiteral("1.0")), std::nullopt);
    // Both numbers and words are understood: -1 counts as true, while a word such as yes is
    // refused and not taken as false.
    EXPECT_EQ(ReadBoolean(QStringLiteral("-1")), true);
    EXPECT_EQ(ReadBoolean(QStringLiteral("0")), false);
    EXPECT_EQ(ReadBoolean(QStringLiteral("True")), true);
    EXPECT_EQ(ReadBoolean(QStringLiteral("yes")), std::nullopt);
}

TEST(ValueTexts, EveryF32SurvivesItsText)
{
    // The fixed seed gives the same bit patterns in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        // Random bits can also form infinities and NaN. NaN would fail even a comparison with
        // itself.
        if (!std::isfinite(f))
            continue;
        const QString text = GeneralFloatText(f);
        const auto back = ReadFloat(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        // The value is narrowed back to float before comparing. Nine significant digits are enough
        // to identify a float, so the 15 written leave room to spare.
        ASSERT_EQ(static_cast<float>(*back), f) << text.toStdString();
    }
    // Infinity was left out of the loop and is checked here as a double.
    EXPECT_EQ(ReadFloat(GeneralFloatText(std::numeric_limits<double>::infinity())),
              std::numeric_limits<double>::infinity());
}

TEST(ValueTexts, DateTimeTextsAreDayMonthYearWithMilliseconds)
{
    // Day 45000 is 15 March 2023; 0.5 is noon.
    const double t = 45000.5 + 1234.0 / 86400000.0;
    ASSERT_EQ(DateTimeText(t), QStringLiteral("15/03/23 12:00:01.234"));
    // The value is tested for presence first, because the next line dereferences the result.
    ASSERT_TRUE(ReadDateTime(QStringLiteral("15/03/23 12:00:01.234")).has_value());
    // The tolerance of 1e-9 day is about 0.09 milliseconds, so a result that is off by one
    // millisecond fails.
    EXPECT_NEAR(*ReadDateTime(QStringLiteral("15/03/23 12:00:01.234")), t, 1e-9);

    // Other separators and a four-digit year read to the same moment.
    EXPECT_NEAR(*ReadDateTime(QStringLiteral("15.03.2023 12:00:01,234")), t, 1e-9);
    // A date without a time means midnight, a whole day number.
    EXPECT_DOUBLE_EQ(*ReadDateTime(QStringLiteral("15-03-23")), 45000.0);
    EXPECT_EQ(ReadDateTime(QStringLiteral("32/01/23 00:00:00.000")), std::nullopt);
    EXPECT_EQ(ReadDateTime(QStringLiteral("15/03/23 25:00:00.000")), std::nullopt);

    // A fraction that rounds to a whole day moves to the next day's midnight.
    EXPECT_EQ(DateTimeText(45000.9999999999), QStringLiteral("16/03/23 00:00:00.000"));
    // NaN is no moment in time, so there is no text for it.
    EXPECT_EQ(DateTimeText(std::nan("")), std::nullopt);
}

} // namespace value_texts_test
