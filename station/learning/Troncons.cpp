/*
 * Tells whether either end of a scan lies outside the travel zone, then clamps both in place.
 */
#include "station/learning/Troncons.h"

#include "station/motion/GeometrieAxes.h"

bool BorneTroncon(const ParamDeplXZ& p, qint32& x1, qint32& z1, qint32& x2, qint32& z2)
{
    const QString xz = QStringLiteral("XZ");
    // Must precede the clamps, which overwrite the coordinates tested here.
    const bool dehors = !DansZoneXZ(p, xz, x1, z1) || !DansZoneXZ(p, xz, x2, z2);
    x1 = BorneXZ(p, QStringLiteral("X"), x1);
    z1 = BorneXZ(p, QStringLiteral("Z"), z1);
    x2 = BorneXZ(p, QStringLiteral("X"), x2);
    z2 = BorneXZ(p, QStringLiteral("Z"), z2);
    return dehors;
}
