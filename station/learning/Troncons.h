#pragma once

#include "station/core/Parametres.h"

#include <QString>

#include <algorithm>
#include <limits>

// What the laser learnings share to place their scans: 64-bit sums held in 32 bits, and a
// scan's two ends held within the travel.

// The message tag of the laser learnings' lines, and the area letter of their errors.
inline const QString kTagApprentissage = QStringLiteral("A");
inline const QString kFamilleGeometrie = QStringLiteral("G");

// Every tray takes this much of the room under the tray above.
constexpr qint64 kEpaisseurPlateau = 43;

// A number held in 32 bits; what lies beyond is beyond every travel limit too.
inline qint32 Sature(qint64 v)
{
    return static_cast<qint32>(
        std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Holds both ends of a scan within the travel limits; true when either lay outside them (the
// caller's warning line is then due).
bool BorneTroncon(const ParamDeplXZ& p, qint32& x1, qint32& z1, qint32& x2, qint32& z2);
