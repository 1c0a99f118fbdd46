#pragma once

#include "tests/station/learning/BancGeometrie.h"

#include <vector>

// Storage cabinet E (face 1) and shelf E01 from X 1500 (right) to 500 (left), laser 1 with
// OffsetX 100, OffsetZ 60, DistLaserPlateau 40 and no calibration, measuring through the
// station's hook; a distance of 350 read along the right half of the shelf, nothing on the
// left half.
struct BancScan : BancGeometrie {
    BancScan()
    {
        ParamLaser& l = b.s.Params().TabLasers[1];
        l.OffsetX = 100;
        l.OffsetZ = 60;
        l.DistLaserPlateau = 40;
        l.InvOffsetZ = 0;
        l.CoefA = 0;
        l.CoefB = 1;
        l.CoefC = 0;
        b.s.SurMesureLaser = [this](qint32 laser, qint32& brut, qint32 n) { return b.lasers.MesureLaser(laser, brut, n); };
        meuble("E", "E", 1);
        meuble("T", "T", 1);
        meuble("A", "A", 1);
        etagere("E01", 1500, 1500);
        for (const char* code : {"T01", "A01"})
            plateau(code, QVariant(), 500, 1500, 1500, 1500);
        scenes::Profil p;
        p.z = 1400;
        p.hauteur = 200;
        p.morceaux = {{1000, 350}, {1501, scenes::Rien}};
        scene(p.vue());
    }
    void etagere(const QString& code, qint32 zDroit, qint32 zGauche, qint32 xDroit = 1500, qint32 xGauche = 500)
    {
        plateau(code, QVariant(), xGauche, zGauche, xDroit, zDroit);
    }
    std::vector<MesureLaserXZ> mesures() const
    {
        const DeplacementsXZ& d = robot.Depl;
        return {d.TabMesuresLaser.begin() + 1, d.TabMesuresLaser.begin() + 1 + d.NbMesuresLaser};
    }
};
