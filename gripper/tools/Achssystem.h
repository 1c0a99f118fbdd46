#pragma once

// Rigid-body model of the gripper's axis system: a column tilting in its x-z plane about
// the origin, with two fixed bodies and one body sliding along the column, on a base that
// may accelerate along x. SI units throughout; the masses and positions are built in.

#include <string>

namespace gripper {

struct T_Vec3 {
    double x = 0;
    double y = 0; // always 0 in this model
    double z = 0;
};

class T_Achssystem {
public:
    // An empty model: the built-in values are set by each Compute_Loads. The name is not kept.
    explicit T_Achssystem(const std::string& name);

    // The first two values are not used by the model. Then the base acceleration along x,
    // the slide position, speed and acceleration, the tilt angle, angular speed and
    // angular acceleration. Fills the inertias, accelerations and forces; false when an
    // input is such that a result is not finite (the results are then not meaningful).
    bool Compute_Loads(double, double, double a0, double r, double rDot, double rDDot, double phi, double w,
                       double alpha);

    double Calc_Inertia_Fixed();
    double Calc_Inertia_Slide(double r);
    double Calc_Inertia_Total();
    static T_Vec3 Calc_PointAcc(const T_Vec3& p, double a0, double phi, double w, double alpha);
    // The sliding body at (p.x, 0, r).
    static T_Vec3 Calc_SlideAcc(const T_Vec3& p, double a0, double r, double rDot, double rDDot, double phi,
                                double w, double alpha);
    // Inertial force plus weight (gravity along -z).
    static T_Vec3 Calc_Force(const T_Vec3& a, double m);

    // Built-in values (kg, m).
    double m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    double width = 0, zLow = 0, zHigh = 0;
    double x3 = 0; // x offset of the sliding body's axis
    T_Vec3 P1, P2, P3;
    T_Vec3 Outline[4]; // the column's outline; kept for display, no formula uses it

    // Results (kg m², m/s², N).
    double JFixed = 0, JSlide = 0, JTotal = 0;
    T_Vec3 A1, A2, A3;
    T_Vec3 F1, F2, F3;

private:
    void SetBuiltInValues(double r);
};

} // namespace gripper
