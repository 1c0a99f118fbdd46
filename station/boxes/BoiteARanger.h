#pragma once

#include <QString>

#include <array>

// One box of a group stored by one put: what the storing copies from its row, and the depth
// at which it is to be put (written by the place or chute choice).
struct BoiteARanger {
    QString Cip;
    qint32 Index = 0;
    qint32 Longueur = 0, Largeur = 0, Hauteur = 0;
    // Two values the caller keeps with the box (the storing: 0, and the box's PosY on the belt).
    qint32 ValeurAppelant1 = 0, ValeurAppelant2 = 0;
    qint32 PosYRangement = 0;
};

// A group: elements 1 to n are used (n at most NbMaxGroupe), element 0 never.
inline constexpr qint32 NbMaxGroupe = 10;
using GroupeARanger = std::array<BoiteARanger, NbMaxGroupe + 1>;
