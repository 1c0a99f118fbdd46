/*
 * Plans a move from Xstart to Xend as a speed profile with equal ramps up and down, and traces it.
 * Compute_Move picks a triangle or a trapezoid and fills the corner times T0 to T3 and positions
 * X0 to X3, from which the getters and the report read. The getters therefore describe the current
 * inputs only after Compute_Move has returned true.
 */
#include "gripper/tools/MoveSection.h"

#include "gripper/base/Utilities.h"

#include <cmath>
#include <initializer_list>

namespace gripper {

namespace {

// A division by zero or an overflow shows up as an infinite or NaN value, where the
// computation has to be refused rather than shown.
bool AllFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Gives 0 for zero and also for NaN, since both comparisons are then false.
double Sign(double value)
{
    return static_cast<double>((value > 0) - (value < 0));
}

std::string Joined(std::initializer_list<double> values)
{
    std::string text;
    for (double v : values)
        text += (text.empty() ? "" : "  ") + FloatToText3(v);
    return text;
}

} // namespace

T_MoveSection::T_MoveSection(bool& ok, const std::string& name) : T_BasicThreadMB(ok, name)
{
    if (!ok)
        GlobalError("Report-Funktionen : T_MoveSection");
}

bool T_MoveSection::Compute_Move()
{
    // Cleared first, so that after a refused computation the report shows the inputs without a
    // profile that does not belong to them.
    ReportDetails = false;
    Distance = Xend - Xstart;

    // A zero or negative acceleration has no ramp: the profile would run backwards in time.
    const double rampDistance = Vref * Vref * 0.5 / Aref;
    // Written as !(Aref > 0) so that NaN is refused too.
    if (!(Aref > 0) || !std::isfinite(rampDistance)) {
        Error("T_MoveSection.Compute_Move : Sramp ");
        return false;
    }

    T0 = 0;
    X0 = Xstart;
    const double halfDistance = std::fabs(Distance) * 0.5;
    // With Vref 2 and Aref 1 a ramp needs 2. A distance of 10 has a half of 5, so the speed is
    // reached; a distance of 2 has a half of 1 and gets the triangle. When both are equal the
    // trapezoid is used, with a constant part of zero length.
    if (rampDistance > halfDistance) {
        if (!ComputeTriangle(halfDistance)) {
            Error("T_MoveSection.Compute_Move : Vref is NOT reached");
            return false;
        }
    } else if (!ComputeTrapezoid(rampDistance)) {
        Error("T_MoveSection.Compute_Move : Vref is reached");
        return false;
    }
    ReportDetails = true;
    return true;
}

// Too short to reach the reference speed: accelerate over one half, brake over the other.
bool T_MoveSection::ComputeTriangle(double halfDistance)
{
    // From s = a t² / 2: a half distance of 1 at Aref 1 gives a ramp time and peak speed of about
    // 1.41, and a T3 of about 2.83.
    const double ramp = std::sqrt(2 * halfDistance / Aref);
    const double speed = Aref * ramp;
    // Distance keeps its sign, so this also holds for a move to a smaller position; x1 and x2 both
    // mark the middle.
    const double x1 = X0 + 0.5 * Distance;
    const double x2 = Xend - 0.5 * Distance;
    // Checked before the members are written, so a refusal leaves no half-filled profile.
    if (!AllFinite({ramp, speed, x1, x2}))
        return false;
    Amove = Aref;
    Vmove = speed;
    T1 = T0 + ramp;
    T2 = T1;
    T3 = T2 + ramp;
    X1 = x1;
    X3 = Xend;
    X2 = x2;
    return true;
}

bool T_MoveSection::ComputeTrapezoid(double rampDistance)
{
    // A speed of zero never arrives, a negative one would give negative times.
    if (!(Vref > 0))
        return false;
    const double ramp = std::sqrt(2 * rampDistance / Aref);
    // Distance 10 with Vref 2 and Aref 1 leaves 10 - 2 * 2 = 6 at full speed, which takes 3; with
    // two ramps of 2 each, T3 is 7.
    const double constant = (std::fabs(Distance) - 2 * rampDistance) / Vref;
    const double s = Sign(Distance);
    const double x1 = X0 + s * rampDistance;
    const double x2 = Xend - s * rampDistance;
    if (!AllFinite({ramp, constant, x1, x2}))
        return false;
    Vmove = Vref;
    Amove = Aref;
    T1 = T0 + ramp;
    T2 = T1 + constant;
    T3 = T2 + ramp;
    X1 = x1;
    X3 = Xend;
    X2 = x2;
    return true;
}

// The getters return magnitudes, because positions fall along a move with a negative Distance.
double T_MoveSection::Get_Sramp() const
{
    return std::fabs(X1 - X0);
}

double T_MoveSection::Get_Tramp() const
{
    return std::fabs(T1 - T0);
}

double T_MoveSection::Get_Sconst() const
{
    return std::fabs(X2 - X1);
}

double T_MoveSection::Get_Tconst() const
{
    return std::fabs(T2 - T1);
}

double T_MoveSection::Get_PosTime() const
{
    // T0 is 0, so the last corner time is the whole duration.
    return T3;
}

void T_MoveSection::Report_ComputeMove()
{
    Trace("");
    Trace("Xstart  :  " + FloatToText3(Xstart));
    Trace("Xend    :  " + FloatToText3(Xend));
    Trace("Vref    :  " + FloatToText3(Vref));
    Trace("Aref    :  " + FloatToText3(Aref));
    Trace("");
    if (!ReportDetails)
        return;
    Trace("X     :  " + Joined({X0, X1, X2, X3}));
    Trace("T     :  " + Joined({T0, T1, T2, T3}));
    Trace("PosTim:  " + FloatToText3(Get_PosTime()));
    Trace("Vmove :  " + FloatToText3(Vmove));
    Trace("Tramp :  " + FloatToText3(Get_Tramp()));
    Trace("Sramp :  " + FloatToText3(Get_Sramp()));
    Trace("Tconst:  " + FloatToText3(Get_Tconst()));
    Trace("Sconst:  " + FloatToText3(Get_Sconst()));
}

} // namespace gripper
