#pragma once

// The segment scan's bench: the station's lasers on the simulated board and its carriage on the
// simulated XZ controller, with the plateau scenes of tests/support/ScenesLaser.h.

#include "peers/devices/XzControllerSimulator.h"
#include "station/learning/DetectionTroncon.h"
#include "station/motion/Robot.h"
#include "tests/station/learning/BancLasers.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/ScenesLaser.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRegularExpression>
#include <QSqlRecord>

#include <vector>

// The detection memo of a family as "PosX/PosZ", in the order written.
inline QStringList MemoDetect(const Station& s, const QString& famille)
{
    QStringList l;
    EXPECT_TRUE(s.BaseDAO
                    .forEachRow("SELECT PosX, PosZ FROM ULX_MemoDetect WHERE familleObjet = ? ORDER BY rowid", {famille},
                                [&l](const QSqlRecord& r) {
                                    l << r.value(0).toString() + "/" + r.value(1).toString();
                                    return true;
                                })
                    .ok());
    return l;
}

// The station with its lasers on the simulated board (laser 1: offsets 168/60, window 195 ..
// 225) and its carriage on the simulated XZ controller (0.5 mm per step, travel 0 .. 2000 mm,
// at 100/100 mm), speeds that fit the board's fields: 40 steps per 100 ms when learning, 300
// reduced, 500 normal.
struct BancDetection {
    // The controller first: the board's scene reads it until the board is gone.
    peers::XzControllerSimulator xz;
    BancLasers b;
    Robot robot{b.s};
    DetectionTroncon detection{b.s, robot, b.lasers};

    explicit BancDetection(peers::XzControllerSimulator::Genre genre) : xz(genre)
    {
        EXPECT_EQ(RelieControleurXZ(b.s, b.t.clock, xz, genre), "Ok");
        ParamDeplXZ& p = b.s.Params().ParamXZ;
        p.XvitesseMin_frw = p.ZvitesseMin_frw = 10;
        p.XvitesseMAX = p.ZvitesseMAX = 500;
        p.XvitesseApprenti = p.ZvitesseApprenti = 40;
        p.XdistanceArret = p.ZdistanceArret = 100;
        // The board's edges are read while the carriage runs, one per position read: each read
        // takes a little time, as on the line, and the virtual clock goes on meanwhile.
        if (genre == peers::XzControllerSimulator::Genre::Carte)
            xz.fixeDefaut(peers::XzControllerSimulator::Commande::Position, {"", peers::Reponse::Tardive, 15});
        b.t.op.zone.clear();
    }
    ~BancDetection() { xz.fixeSignalDetection({}); }

    QString scan(qint32 x1, qint32 x2, qint32 z1, qint32 z2, qint32 laser = 1)
    {
        // A scan that never ends fails the test instead of hanging it.
        b.quand([this] { return xz.commandesRecues().size() > 20000; }, [this] { b.s.ArretDemande = true; });
        return detection.DetectionObjetsTroncon(laser, x1, x2, z1, z2);
    }

    // The targets of the moves the controller received, in mm.
    std::vector<QPoint> cibles() const
    {
        std::vector<QPoint> l;
        for (const QString& c : xz.commandesRecues()) {
            if (!c.startsWith(QLatin1Char('D')) || c.size() < 3 || c.at(2) != QLatin1Char('*'))
                continue;
            const QString champs = c.mid(3);
            const qsizetype n = champs.size() / 2;
            l.emplace_back(champs.left(n).toInt() / 2, champs.mid(n).toInt() / 2);
        }
        return l;
    }

    // The speed profiles set, in order, on either controller: "R" (reduced), "A" (learning),
    // "N" (normal), each with the moves ("D") between them.
    QString profilsEtDeplacements() const
    {
        static const QRegularExpression vitesse(QStringLiteral("^(?:R.XV\\d{3}|S.?W05034)(\\w+?)T?$"));
        QString s;
        for (const QString& c : xz.commandesRecues()) {
            if (c.startsWith(QLatin1Char('D'))) {
                s += QLatin1Char('D');
                continue;
            }
            const auto m = vitesse.match(c);
            if (!m.hasMatch())
                continue;
            const QString v = m.captured(1);
            const int n = c.startsWith(QLatin1Char('R')) ? v.toInt() : v.toInt(nullptr, 16);
            s += n == 300 ? QLatin1Char('R') : n == 40 ? QLatin1Char('A') : n == 500 ? QLatin1Char('N') : QLatin1Char('?');
        }
        return s;
    }

    // The plateau as laser 1 sees it, its signal watched by the controller during the moves;
    // the laser on, as the callers of the scan switch it.
    void scene(const scenes::Plateau& p)
    {
        EXPECT_EQ(b.lasers.CommandeLaser(1, "ON"), "Ok");
        b.carte.fixeFonction(1, scenes::VueDuChariot(xz, b.s.Params().ParamXZ, b.s.Params().TabLasers[1], p.vue()));
        xz.fixeSignalDetection([this] { return b.carte.detection(); });
    }

    std::vector<QPoint> detections() const
    {
        std::vector<QPoint> l;
        for (qint32 i = 1; i <= robot.Depl.NbPositionsDetectees; ++i) {
            const PositionDetectee& d = robot.Depl.TabPositionsDetectees[static_cast<std::size_t>(i)];
            l.emplace_back(d.X, d.Z);
        }
        return l;
    }
};
