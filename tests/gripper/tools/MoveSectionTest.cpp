/*
 * Checks the motion profile that T_MoveSection computes from start, end, speed and acceleration: a
 * ramp up, a constant phase and a ramp down, or two ramps only when the distance is too short.
 * Inputs are set first, then Compute_Move fills the times, positions and peak speed or refuses
 * with one line on the error channel. Report_ComputeMove writes to the trace channel separately,
 * and what it prints depends on whether the last computation succeeded. The fixture's two channels
 * are drained after each step, so each comparison sees only new lines.
 */
#include "gripper/tools/MoveSection.h"
#include "tests/gripper/base/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace move_section_test {

using namespace gripper;

namespace {

struct ProfileCase {
    const char* what;
    double xstart, xend, vref, aref;
    const char* error; // nullptr: the profile is computed
    double vmove;
    // Times and positions at the four corners of the profile: start, end of the ramp up, start of
    // the ramp down, end. When there is no constant phase the two middle corners coincide.
    double t[4];
    double x[4];
};

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
// The peak speed is sqrt(100 * 10) = sqrt(1000), about 31.6 mm/s, and dividing it by 100 mm/s²
// gives the ramp time sqrt(0.1), about 0.316 s.
const double TriRamp = std::sqrt(0.1); // 10 mm at 100 mm/s²: 5 mm of ramp each way

// These strings have to stay above Cases: the table keeps their c_str() pointers, and globals of
// one source file are initialized in the order of their definition. The trailing blank is part of
// the expected text.
const std::string Sramp = "T_MoveSection.Compute_Move : Sramp ";
const std::string Reached = "T_MoveSection.Compute_Move : Vref is reached";
const std::string NotReached = "T_MoveSection.Compute_Move : Vref is NOT reached";

// For the trapezoid the ramp is 50² / (2 * 100) = 12.5 mm in 0.5 s, which leaves 75 mm at 50 mm/s,
// or 1.5 s. At 25 mm the two ramps just fit and Vref still counts as reached. In the last case
// Vref² is about 1.6e308, just below the largest double, so the ramp check passes and the refusal
// comes from the triangle branch.
const ProfileCase Cases[] = {
    {"trapezoid", 0, 100, 50, 100, nullptr, 50, {0, 0.5, 2.0, 2.5}, {0, 12.5, 87.5, 100}},
    {"triangle", 0, 10, 50, 100, nullptr, std::sqrt(1000.0), {0, TriRamp, TriRamp, 2 * TriRamp}, {0, 5, 5, 10}},
    {"negative move", 0, -100, 50, 100, nullptr, 50, {0, 0.5, 2.0, 2.5}, {0, -12.5, -87.5, -100}},
    {"offset move", 20, 120, 50, 100, nullptr, 50, {0, 0.5, 2.0, 2.5}, {20, 32.5, 107.5, 120}},
    {"negative offset triangle", 30, 20, 50, 100, nullptr, std::sqrt(1000.0), {0, TriRamp, TriRamp, 2 * TriRamp},
     {30, 25, 25, 20}},
    {"zero distance", 30, 30, 50, 100, nullptr, 0, {0, 0, 0, 0}, {30, 30, 30, 30}},
    {"ramps meet exactly", 0, 25, 50, 100, nullptr, 50, {0, 0.5, 0.5, 1.0}, {0, 12.5, 12.5, 25}},
    {"zero acceleration", 0, 100, 50, 0, Sramp.c_str(), 0, {}, {}},
    {"negative acceleration", 0, 100, 50, -100, Sramp.c_str(), 0, {}, {}},
    {"acceleration not a number", 0, 100, 50, NaN, Sramp.c_str(), 0, {}, {}},
    {"ramp distance overflows", 0, 100, 1e200, 1e-200, Sramp.c_str(), 0, {}, {}},
    {"zero speed", 0, 100, 0, 100, Reached.c_str(), 0, {}, {}},
    {"zero speed, zero distance", 5, 5, 0, 100, Reached.c_str(), 0, {}, {}},
    {"negative speed", 0, 100, -50, 100, Reached.c_str(), 0, {}, {}},
    {"infinite end", 0, Inf, 50, 100, Reached.c_str(), 0, {}, {}},
    {"end not a number", 0, NaN, 50, 100, Reached.c_str(), 0, {}, {}},
    {"triangle ramp overflows", 0, 1e308, 1.2649e154, 0.5, NotReached.c_str(), 0, {}, {}},
};

} // namespace

class MoveSectionTest : public ReportTest {};

TEST_F(MoveSectionTest, ComputesTheProfileOrRefusesWithItsErrorLine)
{
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        // The constructor reports through ok whether the report channels could be opened, so ok
        // starts as false here to prove that it is set.
        T_MoveSection move(ok, "INIT");
        ASSERT_TRUE(ok);
        move.Set_Xstart(c.xstart);
        move.Set_Xend(c.xend);
        move.Vref = c.vref;
        move.Aref = c.aref;

        const bool computed = move.Compute_Move();
        EXPECT_EQ(computed, c.error == nullptr);
        // ReportDetails follows the result of the latest Compute_Move and later decides how much
        // Report_ComputeMove prints.
        EXPECT_EQ(move.ReportDetails, computed);
        EXPECT_TRUE(DrainTexts(*traces).empty());
        if (c.error) {
            EXPECT_EQ(DrainTexts(*errors), std::vector<std::string>{c.error});
            // After a refusal the profile fields have no defined expectation, so the number checks
            // are skipped.
            continue;
        }
        EXPECT_TRUE(DrainTexts(*errors).empty());
        EXPECT_NEAR(move.Vmove, c.vmove, 1e-9);
        const double t[] = {move.T0, move.T1, move.T2, move.T3};
        const double x[] = {move.X0, move.X1, move.X2, move.X3};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(t[i], c.t[i], 1e-9) << "T" << i;
            EXPECT_NEAR(x[i], c.x[i], 1e-9) << "X" << i;
        }
        EXPECT_DOUBLE_EQ(move.Get_PosTime(), c.t[3]);
    }
}

TEST_F(MoveSectionTest, RampAndConstantPhasesAreLengthsWhateverTheDirection)
{
    // Only Xend changes sign. The positions would run to -100, yet the lengths and times read back
    // must stay positive and identical.
    for (double xend : {100.0, -100.0}) {
        bool ok = false;
        T_MoveSection move(ok, "INIT");
        move.Set_Xend(xend);
        move.Vref = 50;
        move.Aref = 100;
        ASSERT_TRUE(move.Compute_Move());
        EXPECT_DOUBLE_EQ(move.Get_Sramp(), 12.5);
        EXPECT_DOUBLE_EQ(move.Get_Tramp(), 0.5);
        EXPECT_DOUBLE_EQ(move.Get_Sconst(), 75);
        EXPECT_DOUBLE_EQ(move.Get_Tconst(), 1.5);
        EXPECT_DOUBLE_EQ(move.Get_PosTime(), 2.5);
    }
}

TEST_F(MoveSectionTest, ReportShowsTheProfileOnlyWhileTheLastComputationHeld)
{
    bool ok = false;
    T_MoveSection move(ok, "INIT");
    move.Set_Xend(100);
    move.Vref = 50;
    move.Aref = 100;
    ASSERT_TRUE(move.Compute_Move());
    move.Report_ComputeMove();
    const std::vector<std::string> inputs = {"",
                                             "Xstart  :  0.000",
                                             "Xend    :  100.000",
                                             "Vref    :  50.000",
                                             "Aref    :  100.000",
                                             ""};
    // The complete report is the echoed inputs, with a blank line before and after, followed by
    // the profile lines.
    std::vector<std::string> full = inputs;
    full.insert(full.end(), {"X     :  0.000  12.500  87.500  100.000",
                             "T     :  0.000  0.500  2.000  2.500",
                             "PosTim:  2.500",
                             "Vmove :  50.000",
                             "Tramp :  0.500",
                             "Sramp :  12.500",
                             "Tconst:  1.500",
                             "Sconst:  75.000"});
    EXPECT_EQ(DrainTexts(*traces), full);

    // The fields keep the old profile, but it no longer belongs to the inputs.
    move.Aref = 0;
    EXPECT_FALSE(move.Compute_Move());
    move.Report_ComputeMove();
    std::vector<std::string> failed = inputs;
    // Index 4 is the Aref line, because the list opens with a blank line. The inputs are echoed
    // with their current values even after a refusal.
    failed[4] = "Aref    :  0.000";
    EXPECT_EQ(DrainTexts(*traces), failed);
    EXPECT_EQ(DrainTexts(*errors), std::vector<std::string>{Sramp});
}

TEST_F(MoveSectionTest, WithoutItsReportChannelsItSaysSoAndStillComputes)
{
    const std::string traceName = Global_TraceMBName.Get();
    // The bad name is in place only while the constructor runs and is restored before the first
    // check, so a failing check cannot leave it behind for other tests.
    Global_TraceMBName.Set("no/such/mailbox");
    // Starting from true shows that the constructor itself clears the flag.
    bool ok = true;
    T_MoveSection move(ok, "INIT");
    Global_TraceMBName.Set(traceName);

    EXPECT_FALSE(ok);
    EXPECT_EQ(DrainTexts(*errors), std::vector<std::string>{"Report-Funktionen : T_MoveSection"});
    move.Set_Xend(10);
    move.Vref = 50;
    move.Aref = 100;
    // The missing channel affects reporting only: the result is the same triangle as in the table,
    // and the report call must simply write nothing.
    EXPECT_TRUE(move.Compute_Move());
    EXPECT_NEAR(move.Vmove, std::sqrt(1000.0), 1e-9);
    move.Report_ComputeMove();
    EXPECT_TRUE(DrainTexts(*traces).empty());
}

} // namespace move_section_test
