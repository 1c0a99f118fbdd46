/*
 * Checks a model of three masses, two at fixed points and one on a slide, against hand-worked
 * inertias, accelerations and forces. A table of motion states runs through Compute_Loads, and the
 * result fields it leaves in the model are compared body by body. A second test ties the two
 * static acceleration formulas to each other, and a third feeds input that has no finite result.
 */
#include "gripper/tools/Achssystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace achssystem_test {

using namespace gripper;

namespace {

struct LoadCase {
    const char* what;
    double a0, r, rDot, rDDot, phi, w, alpha;
    // JSlide is 9 kg times r squared, so r = 1 gives 9 and r = 0 gives 0, while JFixed stays at
    // 58.9225 in each case.
    double jFixed, jSlide, jTotal;
    // Each force is mass times gravity minus acceleration. In the turning case F1.z = 11 * (-9.81
    // + 2.3) = -82.61.
    T_Vec3 a1, a2, a3, f1, f2, f3;
};

// Weights: 11, 12 and 9 kg at 9.81 m/s².
const LoadCase Cases[] = {
    {"at rest", 0, 0, 0, 0, 0, 0, 0, 58.9225, 0, 58.9225,
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, -107.91}, {0, 0, -117.72}, {0, 0, -88.29}},
    {"base accelerating, slide raised", 1, 1, 0, 0, 0, 0, 0, 58.9225, 9, 67.9225,
     {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-11, 0, -107.91}, {-12, 0, -117.72}, {-9, 0, -88.29}},
    // Centripetal: every body is pulled back toward the tilt axis.
    {"turning at 1 rad/s", 0, 1, 0, 0, 0, 1, 0, 58.9225, 9, 67.9225,
     {0.1, 0, -2.3}, {0.1, 0, -0.2}, {0.05, 0, -1.0}, {-1.1, 0, -82.61}, {-1.2, 0, -115.32}, {-0.45, 0, -79.29}},
};

void ExpectNear(const T_Vec3& actual, const T_Vec3& expected, const char* name)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << name;
    // The motion stays in the x-z plane, so y has to be exactly 0, while x and z are allowed
    // rounding error.
    EXPECT_EQ(actual.y, 0.0) << name;
    EXPECT_NEAR(actual.z, expected.z, 1e-9) << name;
}

} // namespace

TEST(AchssystemTest, ComputesInertiaAccelerationsAndForces)
{
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.what);
        T_Achssystem model("Main");
        ASSERT_TRUE(model.Compute_Loads(0, 0, c.a0, c.r, c.rDot, c.rDDot, c.phi, c.w, c.alpha));
        EXPECT_NEAR(model.JFixed, c.jFixed, 1e-9);
        EXPECT_NEAR(model.JSlide, c.jSlide, 1e-9);
        EXPECT_NEAR(model.JTotal, c.jTotal, 1e-9);
        ExpectNear(model.A1, c.a1, "A1");
        ExpectNear(model.A2, c.a2, "A2");
        ExpectNear(model.A3, c.a3, "A3");
        ExpectNear(model.F1, c.f1, "F1");
        ExpectNear(model.F2, c.f2, "F2");
        ExpectNear(model.F3, c.f3, "F3");
    }
}

TEST(AchssystemTest, AFixedPointMovesLikeASlidingBodyAtRest)
{
    const T_Vec3 points[] = {{-0.1, 0, 2.3}, {0.4, 0, -0.7}};
    const double states[][4] = {{0, 0.3, 2, 0}, {1.5, -1.2, 0.5, 3}, {-2, 3.0, -4, -0.25}}; // a0, phi, w, alpha
    for (const auto& p : points)
        for (const auto& s : states) {
            const T_Vec3 fixed = T_Achssystem::Calc_PointAcc(p, s[0], s[1], s[2], s[3]);
            // With r = p.z and both derivatives of r at 0 the slide stands still at p, so the two
            // formulas must agree.
            const T_Vec3 slide = T_Achssystem::Calc_SlideAcc(p, s[0], p.z, 0, 0, s[1], s[2], s[3]);
            EXPECT_NEAR(fixed.x, slide.x, 1e-12);
            EXPECT_NEAR(fixed.z, slide.z, 1e-12);
        }
}

TEST(AchssystemTest, AnInputThatGivesNoFiniteLoadIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    T_Achssystem model("Main");
    EXPECT_FALSE(model.Compute_Loads(0, 0, 0, 0, 0, 0, nan, 0, 0));
    EXPECT_FALSE(model.Compute_Loads(0, 0, 0, 1, 0, 0, 0, 1e200, 0)); // w² overflows
    // The same object is used again, which shows that a refusal does not block later valid input.
    EXPECT_TRUE(model.Compute_Loads(0, 0, 0, 0, 0, 0, 0, 0, 0));
}

} // namespace achssystem_test
