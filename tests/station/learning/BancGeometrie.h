#pragma once

// The geometry learning's bench: the segment scan's bench (lasers on the simulated board,
// carriage on the simulated XZ controller) with the routines that learn the store over it,
// and helpers to lay out and read back cabinets, trays and chutes.

#include "station/learning/GeometrieMeubles.h"
#include "station/learning/ReconnaissanceGoulottes.h"
#include "tests/station/learning/BancDetection.h"

#include <QSqlRecord>

#include <map>
#include <string>

struct BancGeometrie {
    explicit BancGeometrie(peers::XzControllerSimulator::Genre genre = peers::XzControllerSimulator::Genre::Automate)
        : d(genre)
    {
        EXPECT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
        b.t.op.zone.clear();
    }

    // What lasers 1 and 3 see, the controller watching the board's detection signal. Set after
    // the lasers' offsets: the scene takes them now.
    void scene(const scenes::Vue& vue)
    {
        for (const int laser : {1, 3})
            scene(laser, vue);
    }
    void scene(int laser, const scenes::Vue& vue)
    {
        b.carte.fixeFonction(laser, scenes::VueDuChariot(xz, b.s.Params().ParamXZ,
                                                         b.s.Params().TabLasers[static_cast<std::size_t>(laser)], vue));
        xz.fixeSignalDetection([this] { return b.carte.detection(); });
    }

    void exec(const QString& sql, const QVariantList& params = {}) { b.exec(sql, params); }

    // Laser 1 (face 1) and laser 3 (face 2) with these offsets.
    void offsetsLasers(qint32 offsetX, qint32 offsetZ)
    {
        for (const int laser : {1, 3}) {
            ParamLaser& l = b.s.Params().TabLasers[static_cast<std::size_t>(laser)];
            l.OffsetX = offsetX;
            l.OffsetZ = offsetZ;
        }
    }
    // A whole store's travel, 0 .. 4000 mm in X and 100 .. 2000 mm in Z, with lasers 1 and 3
    // at OffsetX 100 and OffsetZ 60.
    void courseMagasin()
    {
        ParamDeplXZ& p = b.s.Params().ParamXZ;
        p.XpositionMAX = 4000;
        p.ZpositionMin = 100;
        offsetsLasers(100, 60);
    }

    void meuble(const QString& nom, const QString& type, qint32 face, qint32 station = 1)
    {
        exec("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, profondeur, "
             "numpremierplateautrouve) VALUES (?, ?, ?, ?, 600, 1)",
             {nom, type, face, station});
    }
    void coins(const QString& nom, const QVariantList& xzHgHdBgBd)
    {
        QVariantList p = xzHgHdBgBd;
        p << nom;
        exec("UPDATE ULX_DescMeubles SET Xhautg = ?, Zhautg = ?, Xhautd = ?, Zhautd = ?, Xbasg = ?, Zbasg = ?, "
             "Xbasd = ?, Zbasd = ? WHERE NomMeuble = ?",
             p);
    }
    void plateau(const QString& code, const QVariant& type, qint32 xGauche, qint32 zGauche, qint32 xDroit, qint32 zDroit)
    {
        exec("INSERT OR REPLACE INTO ULX_DescPlateaux (CodePlateau, TypeEtagere, posXgauche, posZgauche, posXdroit, "
             "posZdroit) VALUES (?, ?, ?, ?, ?, ?)",
             {code, type, xGauche, zGauche, xDroit, zDroit});
    }
    void goulotte(const QString& code, qint32 pos = 1)
    {
        exec("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur, usermodif) "
             "VALUES (?, ?, ?, 50, 30, 'avant')",
             {code, pos, pos});
    }

    // Rows of a query as "a|b|c" texts keyed by their first column.
    std::map<std::string, std::string> lignes(const QString& sql, const QVariantList& params = {})
    {
        std::map<std::string, std::string> l;
        EXPECT_TRUE(b.s.BaseDAO
                        .forEachRow(sql, params,
                                    [&l](const QSqlRecord& r) {
                                        QStringList champs;
                                        for (int i = 1; i < r.count(); ++i)
                                            champs << r.value(i).toString();
                                        l[r.value(0).toString().toStdString()] =
                                            champs.join(QLatin1Char('|')).toStdString();
                                        return true;
                                    })
                        .ok());
        return l;
    }
    // The chutes as code -> "PosX|PosZ|Largeur|Hauteur|usermodif".
    std::map<std::string, std::string> goulottes()
    {
        return lignes("SELECT CodeGoulotte, PosX, PosZ, Largeur, Hauteur, usermodif FROM ULX_DescGoulottes");
    }
    // The trays as code -> "posXgauche|posZgauche|posXdroit|posZdroit|HauteurUtile".
    std::map<std::string, std::string> plateaux()
    {
        return lignes("SELECT CodePlateau, posXgauche, posZgauche, posXdroit, posZdroit, HauteurUtile "
                      "FROM ULX_DescPlateaux");
    }
    // The cabinet's corners as "Xhautg/Zhautg Xhautd/Zhautd Xbasg/Zbasg Xbasd/Zbasd usermodif".
    std::string coinsDe(const QString& nom)
    {
        QList<QSqlRecord> r;
        EXPECT_TRUE(b.s.BaseDAO
                        .rows("SELECT Xhautg, Zhautg, Xhautd, Zhautd, Xbasg, Zbasg, Xbasd, Zbasd, usermodif "
                              "FROM ULX_DescMeubles WHERE NomMeuble = ?",
                              {nom}, r)
                        .ok());
        if (r.isEmpty())
            return {};
        QString s;
        for (int i = 0; i < 8; i += 2)
            s += r.front().value(i).toString() + "/" + r.front().value(i + 1).toString() + " ";
        return (s + r.front().value(8).toString()).toStdString();
    }

    BancDetection d;
    BancLasers& b = d.b;
    peers::XzControllerSimulator& xz = d.xz;
    Robot& robot = d.robot;
    GeometrieMeubles geo{b.s, robot, b.lasers, d.detection};
    ReconnaissanceGoulottes reco{b.s, robot, b.lasers, d.detection};
};
