#pragma once

#include <QString>

// One box of a group stored together by one PUT, as the storing sequences hand it to the
// place searches; the search writes PosYRangement, the depth in mm from the front edge of
// the place at which the box's front face is to stand.
struct BoiteARanger {
    QString Cip;
    qint32 Index = 0;
    qint32 Longueur = 0;
    qint32 Largeur = 0;
    qint32 Hauteur = 0;
    // Two values the caller keeps with the box (the storing of the gripper's boxes: 0 and the
    // box's PosY on the belt); the searches leave them alone.
    qint32 Appelant1 = 0;
    qint32 Appelant2 = 0;
    qint32 PosYRangement = 0;
};
