#pragma once

// The trapezoidal speed profile of one straight move, for the window's move-profile tool.

#include "gripper/base/BasicClass.h"

#include <string>

namespace gripper {

class T_MoveSection : public T_BasicThreadMB {
public:
    // ok: both report mailboxes opened; when not, "Report-Funktionen : T_MoveSection" goes
    // to the global error channel and the object still computes.
    T_MoveSection(bool& ok, const std::string& name);

    void Set_Xstart(double value) { Xstart = value; }
    void Set_Xend(double value) { Xend = value; }

    // Fills the profile from Xstart, Xend, Vref and Aref. False, with an error line, when
    // a step gives no finite result or the speed or acceleration is not positive; the
    // fields may then be partly updated and the profile is not valid.
    bool Compute_Move();

    double Get_Sramp() const;   // ramp distance
    double Get_Tramp() const;   // ramp time
    double Get_Sconst() const;  // constant-speed distance
    double Get_Tconst() const;  // constant-speed time
    double Get_PosTime() const; // total positioning time

    // The inputs, and the profile when it is valid, as trace lines.
    void Report_ComputeMove();

    double Xstart = 0;
    double Xend = 0;
    double Vref = 0; // length units per second
    double Aref = 0; // length units per second squared
    double Distance = 0;
    double Vmove = 0; // speed actually reached
    double Amove = 0;
    // Start, end of acceleration, start of deceleration, end; times in seconds from the start.
    double X0 = 0, X1 = 0, X2 = 0, X3 = 0;
    double T0 = 0, T1 = 0, T2 = 0, T3 = 0;
    bool ReportDetails = false; // the profile is valid

private:
    bool ComputeTriangle(double halfDistance);
    bool ComputeTrapezoid(double rampDistance);
};

} // namespace gripper
