#pragma once

// Scenes for the simulated laser board: what a gripper laser sees, as a distance in mm, where
// its beam meets the store. Header only, for the programs that link peers_devices.
//
// Coordinates are beam millimetres, those of the geometry tables: the carriage position plus
// the laser's OffsetX and OffsetZ. Distances go to the board as raw values, so a laser whose
// coefficients are 0, 1, 0 reads them back unchanged, and its detection window (DetectMin,
// DetectMax, 195 and 225 by default) compares them as they are.
//
// A plateau's walls seen during a scan, on the two simulators together:
//
//     const scenes::Plateau p = scenes::PlateauRail("R21", 1500, 800); // right end X 1500, top Z 800
//     carte.fixeFonction(1, scenes::VueDuChariot(xz, s.Params().ParamXZ, s.Params().TabLasers[1], p.vue()));
//     xz.fixeSignalDetection([&carte] { return carte.detection(); });
//
// A shelf's lanes measured by the presence check:
//
//     scenes::Etagere e{600, 150, {{1000, 900, 60, 30, {0, 100, 200}}}};
//     carte.fixeFonction(1, scenes::VueDuChariot(xz, s.Params().ParamXZ, s.Params().TabLasers[1], e.vue()));

#include "peers/devices/XzControllerSimulator.h"
#include "station/core/Parametres.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace scenes {

// What a laser reads where nothing lies within its range.
inline constexpr int Rien = 9999;

// The distance (mm) read by a beam that meets the store at (x, z), beam mm.
using Vue = std::function<int(double x, double z)>;

// The board's scene of one laser (LaserBoardSimulator::fixeFonction): the view from where the
// simulated controller's carriage stands, its steps turned into mm by the station's
// coefficients, moved by the laser's offsets. Both are copied now: the function runs in the
// simulators' threads. The controller must outlive the board.
inline std::function<int()> VueDuChariot(const peers::XzControllerSimulator& xz, const ParamDeplXZ& p,
                                         const ParamLaser& laser, Vue vue)
{
    return [&xz, cx = static_cast<double>(p.Xcoef), cz = static_cast<double>(p.Zcoef),
            ox = static_cast<double>(laser.OffsetX), oz = static_cast<double>(laser.OffsetZ), vue = std::move(vue)] {
        return vue(xz.positionX() * cx + ox, xz.positionZ() * cz + oz);
    };
}

// ------------------------------------------------------------------ machine plateaux

// Every dispensing-machine plateau is this long.
inline constexpr int LongueurPlateau = 1035;

// A rail type: its channels, their pitch and the wall of the highest channel, from the
// plateau's right end (mm).
struct TypeRail {
    const char* nom;
    int canaux;
    int pas;
    int premierMur;
};

inline std::optional<TypeRail> Rail(const QString& nom)
{
    static const TypeRail types[] = {
        {"R21", 21, 45, 81}, {"R18", 18, 55, 72}, {"R15", 15, 65, 87},
        {"R13", 13, 75, 92}, {"R11", 11, 90, 105}, {"R08", 8, 123, 142},
    };
    for (const TypeRail& t : types)
        if (nom.compare(QLatin1String(t.nom), Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

// A chute wall: its distance from the plateau's right end (mm) and whether the laser sees
// both its faces.
struct Mur {
    double p = 0;
    bool deuxFaces = true;
};

// A plateau of a dispensing-machine cabinet seen by a horizontal laser, 1035 mm long from its
// right end. On a face-1 cabinet the right end has the larger X, on a face-2 one the smaller.
// Each wall face the laser sees flips the detection signal: a wall seen by both faces is a band
// of its thickness at the wall's distance (an edge where the beam meets it, one where it
// leaves it); a wall seen by one face flips the signal once, at the wall. The walls stand
// from the plateau's top up to hauteurMurs; elsewhere, and where the signal is off, the laser
// looks down the chute at its far end, outside the window. The tray above is no part of what
// the laser sees on the scan: its top is given for the tables.
struct Plateau {
    QString typeRail;
    int face = 1;
    qint32 xDroit = 0;
    qint32 zDroit = 0; // the plateau's top at its right end
    qint32 zGauche = 0; // and at its left end
    qint32 hauteurDessus = 180; // the tray above's top, this far above this one's
    std::vector<Mur> murs;
    double epaisseur = 4;     // of a wall seen by both faces
    int distanceMur = 210;    // read on a wall's edge
    int distanceFond = 700;   // read down a chute
    int hauteurMurs = 30;

    double sens() const { return face == 1 ? -1.0 : 1.0; }
    qint32 xGauche() const { return xDroit + static_cast<qint32>(sens()) * LongueurPlateau; }
    // The beam X at p mm from the right end, and back.
    double x(double p) const { return xDroit + sens() * p; }
    double p(double x) const { return (x - xDroit) * sens(); }
    // The top of this plateau and of the tray above at X (straight between the ends).
    double zHaut(double x) const { return zDroit + (zGauche - zDroit) * p(x) / LongueurPlateau; }
    double zDessus(double x) const { return zHaut(x) + hauteurDessus; }
    qint32 zDessusDroit() const { return zDroit + hauteurDessus; }
    qint32 zDessusGauche() const { return zGauche + hauteurDessus; }

    // The places (p, from the right end) where the signal flips.
    std::vector<double> bascules() const
    {
        std::vector<double> b;
        for (const Mur& m : murs) {
            if (m.deuxFaces) {
                b.push_back(m.p - epaisseur / 2);
                b.push_back(m.p + epaisseur / 2);
            } else {
                b.push_back(m.p);
            }
        }
        return b;
    }
    // The detection signal at X: on past an odd number of flips from the right end.
    bool signal(double x) const
    {
        const double q = p(x);
        const std::vector<double> b = bascules();
        return std::count_if(b.begin(), b.end(), [q](double t) { return t <= q; }) % 2 == 1;
    }
    int distance(double x, double z) const
    {
        const double h = z - zHaut(x);
        if (h < 0 || h > hauteurMurs)
            return Rien;
        return signal(x) ? distanceMur : distanceFond;
    }
    Vue vue() const
    {
        return [pl = *this](double x, double z) { return pl.distance(x, z); };
    }
};

// A plateau of this rail type: its top level at zDroit, a wall at each channel's place (the
// highest channel's wall at the type's first wall, then one per pitch to channel 1's) and the
// right-hand wall of the highest channel, each seen by both faces or by one. An unknown type
// has no walls: the test sets them.
inline Plateau PlateauRail(const QString& typeRail, qint32 xDroit, qint32 zDroit, int face = 1, bool deuxFaces = true)
{
    Plateau pl;
    pl.typeRail = typeRail;
    pl.face = face;
    pl.xDroit = xDroit;
    pl.zDroit = zDroit;
    pl.zGauche = zDroit;
    if (const std::optional<TypeRail> t = Rail(typeRail))
        for (int k = -1; k < t->canaux; ++k)
            pl.murs.push_back({static_cast<double>(t->premierMur + k * t->pas), deuxFaces});
    return pl;
}

// ------------------------------------------------------------------ shelves

// A lane of boxes one behind the other: its X (the boxes' middle) and the tray's top (the
// boxes' bottom), beam mm; the boxes' width and height; the PosY of the boxes really there
// (from the tray's front edge).
struct Allee {
    qint32 posX = 0;
    qint32 posZ = 0;
    qint32 largeur = 60;
    qint32 hauteur = 30;
    std::vector<qint32> posY;
};

// A shelf as its horizontal laser sees it: the nearest box of the lane the beam meets, else the
// back of the shelf at the cabinet's depth; distances counted from the laser, which stands
// distLaserPlateau from the tray's front edge.
struct Etagere {
    qint32 profondeur = 600;
    qint32 distLaserPlateau = 0;
    std::vector<Allee> allees;

    int distance(double x, double z) const
    {
        std::optional<qint32> devant;
        for (const Allee& a : allees) {
            if (a.posY.empty() || std::abs(x - a.posX) > a.largeur / 2.0 || z < a.posZ || z > a.posZ + a.hauteur)
                continue;
            const qint32 y = *std::min_element(a.posY.begin(), a.posY.end());
            devant = devant ? std::min(*devant, y) : y;
        }
        return distLaserPlateau + devant.value_or(profondeur);
    }
    Vue vue() const
    {
        return [e = *this](double x, double z) { return e.distance(x, z); };
    }
};

// ------------------------------------------------------------------ store

// A cabinet as the horizontal laser of its face sees it, beam mm: four corner posts and the
// fronts of its trays. The posts stand outside the cabinet's inner faces, which the tables
// hold as its corners: xGaucheHaut at height zHaut, xGaucheBas at zBas, and so on (top and
// bottom X may differ: the post's face runs straight through them, from the floor up). On a face-1 cabinet the left
// posts have the smaller X, on a face-2 one the larger. A tray front spans the cabinet
// between the posts' faces, its top straight from zGauche (at the left face) to zDroit (at the
// right face), epaisseur high; a post or a front reads distanceObjet, inside the laser's
// window, anything else Rien. A laser moving toward a post or down onto a front flips its
// signal where the beam meets the face or the top: the XZ controller captures the carriage
// there, so learned values compare exactly.
struct Meuble {
    int face = 1;
    qint32 xGaucheHaut = 0, xGaucheBas = 0, xDroitHaut = 0, xDroitBas = 0;
    qint32 zHaut = 0, zBas = 0;
    int epaisseurPoteau = 40;
    struct Front {
        qint32 zGauche = 0;
        qint32 zDroit = 0;
        int epaisseur = 20;
    };
    std::vector<Front> fronts;
    int distanceObjet = 210;

    double sens() const { return face == 1 ? 1.0 : -1.0; } // from left to right in X
    // The inner faces of the posts at height z.
    double xGauche(double z) const { return xGaucheHaut + (xGaucheBas - xGaucheHaut) * (zHaut - z) / (zHaut - zBas); }
    double xDroit(double z) const { return xDroitHaut + (xDroitBas - xDroitHaut) * (zHaut - z) / (zHaut - zBas); }
    // From the left face toward the right one (mm), at height z.
    double dansMeuble(double x, double z) const { return (x - xGauche(z)) * sens(); }
    double largeur(double z) const { return (xDroit(z) - xGauche(z)) * sens(); }

    bool poteau(double x, double z) const
    {
        const double p = dansMeuble(x, z);
        return (p <= 0 && p >= -epaisseurPoteau) || (p >= largeur(z) && p <= largeur(z) + epaisseurPoteau);
    }
    bool front(double x, double z) const
    {
        const double p = dansMeuble(x, z);
        if (p < 0 || p > largeur(z))
            return false;
        for (const Front& f : fronts) {
            const double haut = f.zGauche + (f.zDroit - f.zGauche) * p / largeur(z);
            if (z <= haut && z >= haut - f.epaisseur)
                return true;
        }
        return false;
    }
    int distance(double x, double z) const { return poteau(x, z) || front(x, z) ? distanceObjet : Rien; }
    Vue vue() const
    {
        return [m = *this](double x, double z) { return m.distance(x, z); };
    }
};

// Cabinets, dispensing-machine plateaux and shelves seen by one laser together: the first
// that reads something other than Rien.
inline Vue Ensemble(std::vector<Vue> vues)
{
    return [vues = std::move(vues)](double x, double z) {
        for (const Vue& v : vues)
            if (const int d = v(x, z); d != Rien)
                return d;
        return Rien;
    };
}

// A shelf's distance profile along X: from the right end (larger X on face 1) the distance
// read at each X, by pieces (a piece lasts until the next one's X); Rien outside the pieces
// or away from the shelf's height band [z, z + hauteur].
struct Profil {
    qint32 z = 0;
    qint32 hauteur = 100;
    std::vector<std::pair<qint32, int>> morceaux; // X where the piece starts, distance
    int distance(double x, double zz) const
    {
        if (zz < z || zz > z + hauteur)
            return Rien;
        int d = Rien;
        qint32 meilleur = 0;
        bool trouve = false;
        for (const auto& [debut, dist] : morceaux)
            if (x >= debut && (!trouve || debut > meilleur)) {
                meilleur = debut;
                d = dist;
                trouve = true;
            }
        return d;
    }
    Vue vue() const
    {
        return [p = *this](double x, double zz) { return p.distance(x, zz); };
    }
};

} // namespace scenes
