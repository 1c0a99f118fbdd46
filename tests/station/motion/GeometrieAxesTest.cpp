/*
 * Checks the conversion between motor steps and millimetres, linear interpolation, and the
 * clamping and area tests for X and Z travel. The axis tests share one parameter block and change
 * only copies of it, so no case affects the next. Expected failures go through a helper that turns
 * the thrown error into its number, so a division by zero can be told from an overflow.
 */
#include "station/motion/GeometrieAxes.h"

#include <gtest/gtest.h>

#include <limits>

namespace geometrie_axes_test {

namespace {

ParamDeplXZ LimitesEssai()
{
    ParamDeplXZ p;
    // 0.25 is exact in binary, so the half-millimetre cases, such as 102 steps = 25.5 mm, test the
    // rounding itself.
    p.Xcoef = 0.25f;
    p.Zcoef = 0.4f;
    // Both minimums are equal; only the maximums, 2000 and 1500, show which axis's limits were
    // used.
    p.XpositionMin = 950;
    p.XpositionMAX = 2000;
    p.ZpositionMin = 950;
    p.ZpositionMAX = 1500;
    return p;
}

// The run-time error number a call throws, 0 when it throws none.
template <typename Call>
long long Erreur(Call call)
{
    try {
        call();
    } catch (const ErreurExecution& e) {
        // Any other exception type leaves the helper and fails the test.
        return e.numero;
    }
    return 0;
}

constexpr qint32 kMax = std::numeric_limits<qint32>::max();
constexpr qint32 kMin = std::numeric_limits<qint32>::min();

} // namespace

TEST(GeometrieAxes, StepsAndMillimetres)
{
    const ParamDeplXZ p = LimitesEssai();
    struct Cas {
        const char* axe;
        qint32 pas;
        qint32 mm;
    };
    // Xcoef 0.25 mm per step; any axis but X is Z (0.4).
    const Cas versMm[] = {
        {"x", 100, 25}, {"X", 101, 25}, {"X", 102, 26}, // 25.25 + 0.5 and 25.5 + 0.5 truncated
        {"X", -10, -2},                                 // -2.5 + 0.5 = -2
        {"X", -9, -1},                                  // -2.25 + 0.5 = -1.75, towards zero
        {"Z", 25, 10}, {"Y", 25, 10},
    };
    for (const Cas& c : versMm)
        EXPECT_EQ(PasVersMm(p, c.axe, c.pas), c.mm) << c.axe << " " << c.pas;
    // 0.4f is slightly above 0.4, so the exact quotient is just under 25; truncating it would give
    // 24.
    EXPECT_EQ(MmVersPas(p, "Z", 10), 25);
    EXPECT_EQ(MmVersPas(p, "x", 25), 100);

    // Out of range or by zero: the caller's run-time error.
    ParamDeplXZ zero = p;
    zero.Zcoef = 0;
    EXPECT_EQ(Erreur([&] { MmVersPas(zero, "Z", 10); }), ErreurDivisionParZero);
    ParamDeplXZ grand = p;
    grand.Xcoef = 4;
    EXPECT_EQ(Erreur([&] { PasVersMm(grand, "X", kMax); }), ErreurDepassementCapacite);
    EXPECT_EQ(Erreur([&] { MmVersPas(p, "X", kMax); }), ErreurDepassementCapacite);
}

TEST(GeometrieAxes, LinearInterpolation)
{
    // The x pair precedes the y pair here and follows it in InterpoleLineaire2; both give 100 + 5
    // * 100 / 10 = 150.
    EXPECT_EQ(InterpoleLineaire(5, 0, 10, 100, 200), 150);
    EXPECT_EQ(InterpoleLineaire2(5, 100, 200, 0, 10), 150);
    EXPECT_EQ(InterpoleLineaire(1, 0, 2, 2, 3), 2);   // 2.5 to the even neighbour
    EXPECT_EQ(InterpoleLineaire(1, 0, 2, 3, 4), 4);   // 3.5 likewise
    EXPECT_EQ(InterpoleLineaire(20, 0, 10, 100, 200), 300); // beyond the points too
    EXPECT_EQ(Erreur([] { InterpoleLineaire(5, 3, 3, 0, 1); }), ErreurDivisionParZero);
    // Even the exact result, (kMin - 1) / -1 = 2147483649, is 2 above kMax.
    EXPECT_EQ(Erreur([] { InterpoleLineaire(kMin, 1, 0, 0, 1); }), ErreurDepassementCapacite);
    EXPECT_EQ(Erreur([] { InterpoleLineaire(kMax, 0, 1, 0, kMax); }), ErreurDepassementCapacite);
}

TEST(GeometrieAxes, LimitsAndTravelArea)
{
    const ParamDeplXZ p = LimitesEssai();
    EXPECT_EQ(BorneXZ(p, "X", 900), 950);
    EXPECT_EQ(BorneXZ(p, "x", 2100), 2000);
    EXPECT_EQ(BorneXZ(p, "X", 1500), 1500);
    EXPECT_EQ(BorneXZ(p, "Z", 1600), 1500);
    // With crossed limits, 1500 is first raised to 2000, then cut to 950; the reverse order would
    // end at 2000.
    ParamDeplXZ croisees = p;
    croisees.XpositionMin = 2000;
    croisees.XpositionMAX = 950;
    EXPECT_EQ(BorneXZ(croisees, "X", 2100), 950); // the maximum test comes last
    EXPECT_EQ(BorneXZ(croisees, "X", 1500), 950);  // below the minimum, but above the maximum

    struct Cas {
        const char* axes;
        qint32 premiere, seconde;
        bool dedans;
    };
    // Bounds are inclusive, and a single axis ignores the second position. For "XZ" the first is X
    // and the second Z: 1600 would fit X but exceeds Z's 1500. "Y" is refused here, although the
    // conversions treat it as Z.
    const Cas cas[] = {
        {"Z", 960, 0, true},     {"z", 1501, 0, false},   {"X", 950, -1, true},  {"X", 2000, 0, true},
        {"X", 2001, 0, false},   {"XZ", 1000, 1600, false}, {"xz", 1000, 1500, true},
        {"XZ", 949, 1000, false}, {"Y", 1000, 1000, false}, {"", 1000, 1000, false},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(DansZoneXZ(p, c.axes, c.premiere, c.seconde), c.dedans) << c.axes << " " << c.premiere;
}

} // namespace geometrie_axes_test
