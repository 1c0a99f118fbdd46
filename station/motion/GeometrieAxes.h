#pragma once

// Conversions and limits of the X (along the cabinets) and Z (height) axes, shared by every
// move and placement of the station. Pure functions of the XZ parameters.
//
// The axis is a text compared without regard to case: "X", "Z" or "XZ". A result or an
// intermediate difference outside the 32-bit range, or a division by zero, is thrown to the
// caller as an ErreurExecution (numbers 6 and 11, as the station's run-time errors always
// were), for its error handler to report.

#include "station/core/Parametres.h"
#include "station/core/Traces.h"

#include <QString>

// Run-time error numbers thrown here.
inline constexpr long long ErreurDepassementCapacite = 6;
inline constexpr long long ErreurDivisionParZero = 11;

// Encoder steps to mm: trunc(steps x coefficient + 0.5), Xcoef for "X", Zcoef otherwise.
qint32 PasVersMm(const ParamDeplXZ& p, const QString& axe, qint32 pas);
// mm to encoder steps: trunc(mm / coefficient + 0.5).
qint32 MmVersPas(const ParamDeplXZ& p, const QString& axe, qint32 mm);
// y at x on the line through (x1, y1) and (x2, y2), rounded half to even.
qint32 InterpoleLineaire(qint32 x, qint32 x1, qint32 x2, qint32 y1, qint32 y2);
// The same with the arguments in the order x, y1, y2, x1, x2.
qint32 InterpoleLineaire2(qint32 x, qint32 y1, qint32 y2, qint32 x1, qint32 x2);
// The value held within the limits of the axis ("X", else Z). With crossed limits a value
// above the maximum gets the maximum.
qint32 BorneXZ(const ParamDeplXZ& p, const QString& axe, qint32 valeur);
// Whether a position lies in the travel area, limits included: "X" and "Z" test the first
// coordinate, "XZ" the first against X and the second against Z; any other axis is outside.
bool DansZoneXZ(const ParamDeplXZ& p, const QString& axes, qint32 premiere, qint32 seconde);
