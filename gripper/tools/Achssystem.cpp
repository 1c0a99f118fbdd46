/*
 * Works out, for one instant of motion, the inertia of a tilting column about the origin and the
 * force on each body it carries. Compute_Loads runs the chain in a fixed order: constants,
 * inertias, accelerations, then forces from those accelerations. The results stay in public
 * members and are overwritten by the next call, even one that returns false.
 */
#include "gripper/tools/Achssystem.h"

#include <cmath>

namespace gripper {

namespace {

constexpr double Gravity = 9.81; // m/s²

bool IsFinite(const T_Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

T_Achssystem::T_Achssystem(const std::string& /*name*/) {}

// Runs at the start of each Compute_Loads, so a mass or position set from outside does not reach
// its results. Of these values only P3 depends on the call, through r.
void T_Achssystem::SetBuiltInValues(double r)
{
    m1 = 11.0;
    m2 = 12.0;
    m3 = 9.0;
    m4 = 0.0;
    width = 0.3;
    zLow = -0.02;
    zHigh = 2.5;
    x3 = -0.05;
    P1 = {-0.1, 0, 2.3};
    P2 = {-0.1, 0, 0.2};
    P3 = {x3, 0, r};
    Outline[0] = {-width / 2, 0, zLow};
    Outline[1] = {width / 2, 0, zLow};
    Outline[2] = {-width / 2, 0, zHigh};
    Outline[3] = {width / 2, 0, zHigh};
}

bool T_Achssystem::Compute_Loads(double, double, double a0, double r, double rDot, double rDDot, double phi, double w,
                                 double alpha)
{
    SetBuiltInValues(r);
    Calc_Inertia_Fixed();
    Calc_Inertia_Slide(r);
    Calc_Inertia_Total();
    A1 = Calc_PointAcc(P1, a0, phi, w, alpha);
    A2 = Calc_PointAcc(P2, a0, phi, w, alpha);
    A3 = Calc_SlideAcc(P3, a0, r, rDot, rDDot, phi, w, alpha);
    F1 = Calc_Force(A1, m1);
    F2 = Calc_Force(A2, m2);
    F3 = Calc_Force(A3, m3 + m4);
    // A non-finite input or an overflow would otherwise pass as a computed load.
    return std::isfinite(JTotal) && IsFinite(F1) && IsFinite(F2) && IsFinite(F3);
}

double T_Achssystem::Calc_Inertia_Fixed()
{
    // The share of m3 that comes from x3 is constant and counted here; its r share is in
    // Calc_Inertia_Slide. The built-in values give 58.3 + 0.6 + 0.0225 = 58.9225.
    JFixed = m1 * (P1.x * P1.x + P1.z * P1.z) + m2 * (P2.x * P2.x + P2.z * P2.z) + m3 * x3 * x3;
    return JFixed;
}

double T_Achssystem::Calc_Inertia_Slide(double r)
{
    JSlide = m4 * (x3 * x3 + r * r) + m3 * r * r;
    return JSlide;
}

double T_Achssystem::Calc_Inertia_Total()
{
    JTotal = JFixed + JSlide;
    return JTotal;
}

T_Vec3 T_Achssystem::Calc_PointAcc(const T_Vec3& p, double a0, double phi, double w, double alpha)
{
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double w2 = w * w;
    // Second time derivative of x = p.x c + p.z s and z = p.z c - p.x s, plus a0; a positive phi
    // leans the column towards +x.
    return {a0 + alpha * (p.z * c - p.x * s) - w2 * (p.x * c + p.z * s), 0,
            -alpha * (p.x * c + p.z * s) + w2 * (p.x * s - p.z * c)};
}

T_Vec3 T_Achssystem::Calc_SlideAcc(const T_Vec3& p, double a0, double r, double rDot, double rDDot, double phi,
                                   double w, double alpha)
{
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    // Beyond the rigid rotation come the Coriolis terms with 2 rDot w and rDDot along the column.
    // p.z is not read: r takes its place.
    const double w2 = w * w;
    return {a0 - p.x * (c * w2 + s * alpha) + r * (c * alpha - s * w2) + 2 * rDot * c * w + rDDot * s, 0,
            p.x * (s * w2 - c * alpha) - r * (s * alpha + c * w2) - 2 * rDot * s * w + rDDot * c};
}

T_Vec3 T_Achssystem::Calc_Force(const T_Vec3& a, double m)
{
    // At rest body 1 gets z = -11 * 9.81 = -107.91 N.
    return {-m * a.x, -m * a.y, -m * a.z - Gravity * m};
}

} // namespace gripper
