#include "tests/station/learning/BancScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scan_etagere_test {

using peers::Reponse;
using peers::XzControllerSimulator;
using CdeXZ = XzControllerSimulator::Commande;

// From the right end to the left one in straight pieces of at most 3 mm of height.
TEST(ScanEtagere, Segments)
{
    struct Cas {
        qint32 zGauche;
        std::vector<QPoint> cibles;
    };
    const Cas cas[] = {
        {1500, {{1400, 1440}, {400, 1440}}},
        {1506, {{1400, 1440}, {900, 1443}, {400, 1446}}},
        {1510, {{1400, 1440}, {1150, 1443}, {900, 1445}, {650, 1448}, {400, 1450}}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.zGauche);
        BancScan t;
        t.etagere("E01", 1500, c.zGauche);
        EXPECT_EQ(t.geo.ScanEtagere("E01", true), "Ok");
        EXPECT_EQ(t.d.cibles(), c.cibles);
        EXPECT_FALSE(t.b.carte.allume(1));
        const QStringList l = t.b.lignes();
        ASSERT_FALSE(l.isEmpty());
        EXPECT_TRUE(l.front().startsWith("  <t> Scan Etagere: E01   face:1   numLaser:1 ... ")) << l.front().toStdString();
        EXPECT_TRUE(l.last().startsWith("   début de Scan troncon " + QString::number(c.cibles.size() - 1) +
                                        " ...  fin du troncon   "))
            << l.last().toStdString();
        EXPECT_TRUE(l.last().endsWith(" mesure(s) laser"));
    }
}

// The samples in beam coordinates, their distances from the shelf's front (a failed reading
// stays 0), and their encoder counts moved by OffsetX / Xcoef.
TEST(ScanEtagere, CorrectedSamples)
{
    BancScan t;
    EXPECT_EQ(t.geo.ScanEtagere("E01", true), "Ok");
    const std::vector<MesureLaserXZ> m = t.mesures();
    ASSERT_GT(m.size(), 10u);
    int vus = 0, rien = 0;
    for (const MesureLaserXZ& s : m) {
        EXPECT_GE(s.X, 500);
        EXPECT_LE(s.X, 1500);
        EXPECT_EQ(s.Z, 1500);
        EXPECT_NEAR(s.XCodeur * 0.5, s.X, 0.5);
        if (s.Mesure == 310)
            ++vus;
        else if (s.Mesure == 0)
            ++rien;
        else
            ADD_FAILURE() << s.Mesure << " at " << s.X;
    }
    EXPECT_GT(vus, 0);
    EXPECT_GT(rien, 0);
}

// With a coefficient of 0.08 mm per count and OffsetX 100, each count grows by 1250.
TEST(ScanEtagere, EncoderCountsOfTheOffset)
{
    BancScan t;
    t.b.s.Params().ParamXZ.Xcoef = 0.08f;
    t.scene([](double, double) { return 350; });
    t.etagere("E01", 1500, 1500, 1400, 1380);
    EXPECT_EQ(t.geo.ScanEtagere("E01", true), "Ok");
    const std::vector<MesureLaserXZ> m = t.mesures();
    ASSERT_FALSE(m.empty());
    for (const MesureLaserXZ& s : m)
        EXPECT_NEAR(s.XCodeur * 0.08, s.X, 0.6);
}

// What is refused before anything moves or any laser is switched.
TEST(ScanEtagere, Refusals)
{
    struct Cas {
        const char* code;
        std::function<void(BancScan&)> prepare;
        const char* resultat;
    };
    const char* g21 = "Err:G21-Type de meuble incorrect pour ce type de reconnaissance";
    const Cas cas[] = {
        {"T01", nullptr, g21},
        {"A01", nullptr, g21},
        {"Z01", nullptr, g21},
        {"E02", nullptr, "Err:G01-coordonnée Plateau inconnu"},
        {"E01", [](BancScan& t) { t.etagere("E01", 1500, 1500, 1500, 0); }, "Err:G01-coordonnée Plateau inconnu"},
        {"E01", [](BancScan& t) { t.etagere("E01", 1500, 1511); }, "Err:G03-diff Z droite/gauche trop importante"},
        {"E01", [](BancScan& t) { t.b.s.Params().ParamXZ.Xcoef = 0; },
         "Err:G23-coefficient X nul (Xcoef), scan impossible"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.resultat);
        BancScan t;
        if (c.prepare)
            c.prepare(t);
        t.robot.Depl.NbMesuresLaser = 5;
        const qsizetype avant = t.b.commandes().size();
        EXPECT_EQ(t.geo.ScanEtagere(c.code, true), QString::fromUtf8(c.resultat));
        EXPECT_TRUE(t.d.cibles().empty());
        EXPECT_EQ(t.b.commandes().size(), avant);
        EXPECT_EQ(t.robot.Depl.NbMesuresLaser, 0);
    }
}

// A failing move or speed profile: its result on a line of its own, then in the G22 text of
// the step; the samples as recorded, the speed profile as it was left, the laser still on.
TEST(ScanEtagere, FailingSteps)
{
    struct Cas {
        const char* etape;
        std::function<void(BancScan&)> prepare;
    };
    const auto nbDeplacements = [](BancScan& t) {
        const QStringList l = t.xz.commandesRecues();
        return std::count_if(l.begin(), l.end(), [](const QString& c) { return c.startsWith(QLatin1Char('D')); });
    };
    const Cas cas[] = {
        {"deplacement vers origine", [](BancScan& t) { t.b.s.ArretUrgenceDemande = true; }},
        {"vitesse ScanEtg",
         [](BancScan& t) { t.xz.fixeDefaut(CdeXZ::EcritureRegistre, {"", Reponse::Muette}, 5034); }},
        {"deplacement en scan",
         [&](BancScan& t) {
             t.b.quand([&t, &nbDeplacements] { return nbDeplacements(t) >= 2 && t.robot.Depl.NbMesuresLaser > 3; },
                       [&t] { t.b.s.ArretDemande = true; });
         }},
        {"vitesse normale",
         [&](BancScan& t) {
             t.b.quand([&t, &nbDeplacements] { return nbDeplacements(t) >= 2; },
                       [&t] { t.xz.fixeDefaut(CdeXZ::EcritureRegistre, {"", Reponse::Muette}, 5034); });
         }},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.etape);
        BancScan t;
        c.prepare(t);
        const QString r = t.geo.ScanEtagere("E01", true);
        const QString debut = QStringLiteral("Err:G22-défaut lors du scan d'une etagere (") + QString::fromUtf8(c.etape) +
                              QStringLiteral(")(");
        ASSERT_TRUE(r.startsWith(debut)) << r.toStdString();
        ASSERT_TRUE(r.endsWith(QLatin1Char(')')));
        // The move layer's cancel text ends with its own line end.
        const QString interne = r.mid(debut.size(), r.size() - debut.size() - 1).trimmed();
        EXPECT_TRUE(interne.startsWith("Err:")) << interne.toStdString();
        const QStringList l = t.b.lignes();
        EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&interne](const QString& x) { return x.contains(interne); }))
            << interne.toStdString() << "|" << l.join(QLatin1Char(10)).toStdString();
        EXPECT_TRUE(t.b.carte.allume(1));
        // The normal speeds are not asked for again after a failure.
        if (QString::fromUtf8(c.etape) != QLatin1String("vitesse normale")) {
            EXPECT_FALSE(t.d.profilsEtDeplacements().endsWith(QLatin1Char('N')));
        }
        for (const MesureLaserXZ& s : t.mesures())
            EXPECT_TRUE(s.Mesure == 350 || s.Mesure == 0) << s.Mesure;
    }
}

// The move layer stops recording at 2000 samples; the scan goes on to the shelf's end.
TEST(ScanEtagere, TwoThousandSamples)
{
    BancScan t;
    t.b.s.Params().ParamXZ.XvitesseScanEtg = 2;
    EXPECT_EQ(t.geo.ScanEtagere("E01", true), "Ok");
    EXPECT_EQ(t.robot.Depl.NbMesuresLaser, 2000);
    EXPECT_EQ(t.xz.positionX(), 2 * 400);
}

} // namespace scan_etagere_test
