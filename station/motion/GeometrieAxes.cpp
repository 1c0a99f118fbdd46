/*
 * Converts between encoder steps and millimetres, interpolates linearly, and clamps or tests
 * positions against the travel limits. Nothing is kept between calls: each result depends on the
 * arguments alone. Conversions and interpolation compute in double and pass through one range
 * check before narrowing to 32 bits, so an unrepresentable result leaves as an exception instead
 * of a wrapped position.
 */
#include "station/motion/GeometrieAxes.h"

#include <cmath>
#include <limits>

namespace {

bool estAxe(const QString& axe, const char* nom)
{
    return axe.compare(QLatin1String(nom), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void depassement(const char* source)
{
    throw ErreurExecution{ErreurDepassementCapacite, QStringLiteral("Dépassement de capacité"),
                          QString::fromLatin1(source)};
}

[[noreturn]] void divisionParZero(const char* source)
{
    throw ErreurExecution{ErreurDivisionParZero, QStringLiteral("Division par zéro"), QString::fromLatin1(source)};
}

// A double that must fit a 32-bit integer (NaN and infinities do not).
qint32 entier32(double v, const char* source)
{
    // The test is negated so that NaN, which fails both comparisons, is rejected too; casting such
    // a value would be undefined behaviour.
    if (!(v >= static_cast<double>(std::numeric_limits<qint32>::min()) &&
          v <= static_cast<double>(std::numeric_limits<qint32>::max())))
        depassement(source);
    return static_cast<qint32>(v);
}

// a - b as a 32-bit integer.
qint32 difference(qint32 a, qint32 b, const char* source)
{
    // Subtracting in 64 bits cannot overflow, so the range test sees the true difference.
    const qint64 d = static_cast<qint64>(a) - static_cast<qint64>(b);
    if (d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
        depassement(source);
    return static_cast<qint32>(d);
}

float coefficient(const ParamDeplXZ& p, const QString& axe)
{
    return estAxe(axe, "X") ? p.Xcoef : p.Zcoef;
}

} // namespace

qint32 PasVersMm(const ParamDeplXZ& p, const QString& axe, qint32 pas)
{
    // Truncation of value + 0.5: halves go up for positive values, negative ones move
    // towards zero (-2.7 gives -2), as positions have always been converted.
    return entier32(std::trunc(static_cast<double>(pas) * coefficient(p, axe) + 0.5), "PasVersMm");
}

qint32 MmVersPas(const ParamDeplXZ& p, const QString& axe, qint32 mm)
{
    const double coef = coefficient(p, axe);
    // Tested first because a floating division by zero would give infinity or NaN, reported as an
    // overflow instead.
    if (coef == 0)
        divisionParZero("MmVersPas");
    return entier32(std::trunc(static_cast<double>(mm) / coef + 0.5), "MmVersPas");
}

qint32 InterpoleLineaire(qint32 x, qint32 x1, qint32 x2, qint32 y1, qint32 y2)
{
    const qint32 dx = difference(x1, x, "InterpoleLineaire");
    const qint32 dx12 = difference(x1, x2, "InterpoleLineaire");
    const qint32 dy12 = difference(y1, y2, "InterpoleLineaire");
    if (dx12 == 0)
        divisionParZero("InterpoleLineaire");
    // Outside x1..x2 the line is extended, not clamped. With x=5 between (0, 0) and (10, 5), 0 -
    // (-5 / -10) * -5 gives 2.5, returned as 2.
    const double y = static_cast<double>(y1) - static_cast<double>(dx) / dx12 * dy12;
    return entier32(std::nearbyint(y), "InterpoleLineaire");
}

qint32 InterpoleLineaire2(qint32 x, qint32 y1, qint32 y2, qint32 x1, qint32 x2)
{
    return InterpoleLineaire(x, x1, x2, y1, y2);
}

qint32 BorneXZ(const ParamDeplXZ& p, const QString& axe, qint32 valeur)
{
    const bool x = estAxe(axe, "X");
    const qint32 min = x ? p.XpositionMin : p.ZpositionMin;
    const qint32 max = x ? p.XpositionMAX : p.ZpositionMAX;
    qint32 resultat = valeur;
    if (valeur < min)
        resultat = min;
    // Tests the original value, not the result: with min 100 and max 50, 70 ends at 50 but 40
    // stays at 100.
    if (valeur > max)
        resultat = max;
    return resultat;
}

bool DansZoneXZ(const ParamDeplXZ& p, const QString& axes, qint32 premiere, qint32 seconde)
{
    const bool dansX = p.XpositionMin <= premiere && premiere <= p.XpositionMAX;
    if (estAxe(axes, "X"))
        return dansX;
    if (estAxe(axes, "Z"))
        return p.ZpositionMin <= premiere && premiere <= p.ZpositionMAX;
    if (estAxe(axes, "XZ"))
        return dansX && p.ZpositionMin <= seconde && seconde <= p.ZpositionMAX;
    return false;
}
