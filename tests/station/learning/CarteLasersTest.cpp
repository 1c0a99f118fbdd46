#include "peers/devices/XzControllerSimulator.h"
#include "station/learning/InventaireLaser.h"
#include "station/motion/Robot.h"
#include "tests/station/learning/BancLasers.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/ReponsesTardives.h"

#include <gtest/gtest.h>

#include <QList>

namespace carte_lasers_test {

using peers::LaserBoardSimulator;
using peers::Reponse;
using Cde = LaserBoardSimulator::Commande;

namespace {

QString L13() { return QStringLiteral("Err:L13-Time Out carte Lasers"); }

} // namespace

// ------------------------------------------------------------------ orders and their frames

// Each order's frame exactly as the board must read it, and what the order answers.
TEST(CarteLasers, OrdersSendTheirFrames)
{
    struct Cas {
        qint32 laser;
        const char* ordre;
        QStringList trames;
        const char* resultat; // nullptr: the board's to judge
    };
    const Cas cas[] = {
        {1, "On", {"X$1110"}, "Ok"},
        {1, "ON", {"X$1110"}, "Ok"},
        {0, "OFF", {"X$1000"}, "Ok"},
        {0, "On", {"X$1010"}, "Ok"},
        {4, "off", {"X$1400"}, "Ok"},
        // Element 0 holds no laser: its empty window goes out.
        {0, "DETECTGOULOTTE", {"G$1000000000"}, nullptr},
        {3, "DetectGoulotte", {"G$1301950225"}, "Ok"},
        {5, "ON", {}, "Err:L99-inconnu"},
        {-1, "OFF", {}, "Err:L99-inconnu"},
        {1, "CLIGNOTE", {}, "Err:L99-inconnu"},
    };
    BancLasers b;
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.laser) + " " + c.ordre);
        const qsizetype avant = b.commandes().size();
        QString ordre = QString::fromLatin1(c.ordre);
        const QString r = b.lasers.CommandeLaser(c.laser, ordre);
        if (c.resultat) {
            EXPECT_EQ(r, c.resultat);
        }
        EXPECT_EQ(ordre, QString::fromLatin1(c.ordre).toUpper()); // the caller's order, upper-cased in place
        EXPECT_EQ(b.commandes().mid(avant), c.trames);
    }
    EXPECT_TRUE(b.carte.allume(1) && b.carte.allume(2) && b.carte.allume(3));
    EXPECT_FALSE(b.carte.allume(4));
    EXPECT_EQ(b.carte.detectMin(3), 195);
    EXPECT_EQ(b.carte.detectMax(3), 225);
    EXPECT_TRUE(b.lignes().contains("M detect goulotte laser: 3 de 195 --> 225"));
}

// A board that does not answer, answers wrongly or cannot take the window: the L texts, and a
// window that does not fit four digits never leaves the station.
TEST(CarteLasers, FailedOrders)
{
    struct Cas {
        const char* nom;
        qint32 laser;
        const char* ordre;
        Cde commande;
        Reponse defaut;
        qint32 detectMin, detectMax;
        QString resultat;
        qsizetype envoyees;
    };
    const Reponse normale{};
    const Cas cas[] = {
        {"checksum", 2, "ON", Cde::Allumage, {"", Reponse::CheckSumFaux}, 195, 225, L13(), 2},
        {"window not taken", 1, "DETECTGOULOTTE", Cde::Fenetre, {"NOK"}, 195, 225, "Err:L12-NOK", 1},
        {"window broken", 1, "DETECTGOULOTTE", Cde::Fenetre, {"", Reponse::CheckSumFaux}, 195, 225, L13(), 2},
        {"window end of five digits", 1, "DETECTGOULOTTE", Cde::Fenetre, normale, 195, 10225, "Err:L14", 0},
        {"window start below zero", 1, "DETECTGOULOTTE", Cde::Fenetre, normale, -5, 225, "Err:L14", 0},
        {"window of four digits", 1, "DETECTGOULOTTE", Cde::Fenetre, normale, 0, 9999, "Ok", 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancLasers b;
        b.s.Params().TabLasers[1].DetectMin = c.detectMin;
        b.s.Params().TabLasers[1].DetectMax = c.detectMax;
        b.carte.fixeDefaut(c.commande, c.defaut);
        const QString r = b.lasers.CommandeLaser(c.laser, QString::fromLatin1(c.ordre));
        EXPECT_TRUE(r.startsWith(c.resultat)) << r.toStdString();
        EXPECT_EQ(b.commandes().size(), c.envoyees);
    }
}

// The board answers one attempt at switching laser 1 on late, once that attempt's exchange
// has timed out (1500 ms), and stays silent from the third command on. Wherever the late
// answer falls, it is no answer to what the station sends next: not to the retry, not to
// switching laser 2 on.
TEST(CarteLasers, ALateAnswerIsNoAnswerToTheNextCommand)
{
    for (const CasReponseTardive& c : CasReponsesTardives(1500)) {
        SCOPED_TRACE(c.nom);
        BancLasers b;
        b.carte.device().fixeHorloge(b.t.clock);
        for (const DefautCommande& d : c.defauts)
            b.carte.fixeDefaut(Cde::Allumage, d.reponse, d.nombre, d.apres);
        b.carte.fixeDefaut(Cde::Allumage, {"", Reponse::Muette}, -1, 2);
        EXPECT_EQ(b.lasers.CommandeLaser(1, QStringLiteral("ON")), c.reessaiRepondu ? "Ok" : L13());
        EXPECT_EQ(b.lasers.CommandeLaser(2, QStringLiteral("ON")), L13());
        EXPECT_EQ(b.commandes(), (QStringList{"X$1110", "X$1110", "X$1210", "X$1210"}));
        EXPECT_TRUE(b.t.op.zone.contains(" réponse hors délai de control Lasers ignorée (=/1OK")) << b.t.op.zone.toStdString();
    }
}

// Ticked, the simulation switch answers for the board: nothing reaches it, and the raw mean
// stays what the caller had.
TEST(CarteLasers, SimulationSendsNothing)
{
    BancLasers b;
    b.s.Options().SetValue(QStringLiteral("ChkSimulLaser"), true);
    for (const char* ordre : {"ON", "OFF", "DETECTGOULOTTE", "LECTURECONTINU", "LECTUREDETECTCONTINU", "X"})
        EXPECT_EQ(b.lasers.CommandeLaser(1, QString::fromLatin1(ordre)), "Ok") << ordre;
    qint32 brut = 77;
    EXPECT_EQ(b.lasers.MesureLaser(2, brut, 7), "500");
    EXPECT_EQ(brut, 77);
    EXPECT_EQ(b.lasers.MesureLaser(0, brut, 7), "500");
    EXPECT_TRUE(b.commandes().isEmpty());
    EXPECT_TRUE(b.t.op.zone.isEmpty());
}

// ------------------------------------------------------------------ measurement

// What the board's raw values make: calibrated, truncated, averaged with halves to even, the
// special codes, and replies that are no measurement.
TEST(CarteLasers, MesureLaserTable)
{
    struct Cas {
        const char* nom;
        QList<int> bruts; // the scene of laser 1, one value per request
        float coefB;
        qint32 echantillons;
        const char* resultat;
        qint32 brut;
        int demandes;
    };
    const Cas cas[] = {
        {"500 raw is 516.5 mm, truncated", {500}, 1.033f, 7, "516", 500, 7},
        {"516 and 517 average to 516", {516, 517}, 1.0f, 2, "516", 516, 2},
        {"517 and 518 average to 518", {517, 518}, 1.0f, 2, "518", 518, 2},
        {"9000 and above are skipped", {500, 9000, 9500, 500}, 1.0f, 4, "500", 500, 4},
        {"nothing valid in seven", {9000, 9001, 9999}, 1.033f, 7, "0", 0, 7},
        {"code 1 is no distance, at once", {1, 500}, 1.033f, 7, "0", 0, 1},
        {"code 1 after a distance", {500, 1}, 1.033f, 7, "0", 0, 2},
        {"code 0: laser off", {500, 0}, 1.033f, 7, "Err:L04-laser non allume", 0, 2},
        {"code 2: laser not connected", {2}, 1.033f, 7, "Err:L05-laser non connecte", 0, 1},
        {"no sample asked", {500}, 1.033f, 0, "0", 0, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancLasers b;
        b.s.Params().TabLasers[1].CoefB = c.coefB;
        b.carte.fixeAllume(1, true);
        b.carte.fixeSequence(1, c.bruts);
        qint32 brut = -7;
        EXPECT_EQ(b.lasers.MesureLaser(1, brut, c.echantillons), c.resultat);
        EXPECT_EQ(brut, c.brut);
        EXPECT_EQ(b.carte.nbMesures(), c.demandes);
        EXPECT_EQ(b.commandes(), QStringList(c.demandes, QStringLiteral("M$11")));
    }
}

// A reply that is a number gives the number its first four characters form: blanks around
// it and a sign are the board's to write; a negative value is no distance and is skipped.
TEST(CarteLasers, MesureLaserReadsTheNumberOfTheFirstFourCharacters)
{
    struct Cas {
        const char* reponse;
        const char* resultat;
        qint32 brut;
    };
    const Cas cas[] = {
        {" 500", "516", 500}, {"0500", "516", 500}, {"500 ", "516", 500},  {"+500", "516", 500},
        {"12", "12", 12},     {"05001", "516", 500}, {"-012", "0", 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reponse);
        BancLasers b;
        b.carte.fixeAllume(3, true);
        b.carte.fixeDefaut(Cde::Mesure, {c.reponse});
        qint32 brut = -7;
        EXPECT_EQ(b.lasers.MesureLaser(3, brut, 7), c.resultat);
        EXPECT_EQ(brut, c.brut);
        EXPECT_EQ(b.carte.nbMesures(), 7);
    }
}

// A reply that is not a whole number, or a frame that fails, ends the measurement at once;
// the samples already taken are dropped.
TEST(CarteLasers, MesureLaserFaults)
{
    struct Cas {
        Reponse defaut;
        const char* resultat;
    };
    const Cas cas[] = {
        {{"12a4"}, "Err:L02-12a4"},
        {{"0500xyz"}, "Err:L02-0500xyz"},
        {{"E1"}, "Err:L02-E1"},
        {{"5.5"}, "Err:L02-5.5"},
        {{"- 12"}, "Err:L02-- 12"},
        {{"", Reponse::Vide}, "Err:L02-"},
        {{"", Reponse::CheckSumFaux}, "Err:L03-Time Out carte Lasers"},
        {{"", Reponse::Muette}, "Err:L03-Time Out carte Lasers"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.resultat);
        BancLasers b;
        b.carte.fixeAllume(3, true);
        b.carte.fixeValeur(3, 500);
        b.carte.fixeDefaut(Cde::Mesure, c.defaut, -1, 2);
        qint32 brut = -7;
        EXPECT_EQ(b.lasers.MesureLaser(3, brut, 7), c.resultat);
        EXPECT_EQ(brut, 0);
    }
    // Laser 0 is no laser to measure with: nothing is sent.
    BancLasers b;
    qint32 brut = -7;
    EXPECT_EQ(b.lasers.MesureLaser(0, brut, 7), "Err:L99-inconnu");
    EXPECT_EQ(brut, 0);
    EXPECT_TRUE(b.commandes().isEmpty());
}

// The move layer's measuring mode takes one 1-sample measurement of the mode's laser per
// recorded point through the station's hook, the board's value as it comes.
TEST(CarteLasers, MoveRecordsOneSamplePerPoint)
{
    BancLasers b;
    peers::XzControllerSimulator xz(peers::XzControllerSimulator::Genre::Carte);
    ASSERT_EQ(RelieControleurXZ(b.s, b.t.clock, xz, peers::XzControllerSimulator::Genre::Carte), "Ok");
    Robot robot(b.s);
    ASSERT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
    InventaireLaser inventaire(b.s, robot, b.lasers);
    BrancheLasers(b.s, b.lasers, inventaire);
    b.s.Params().TabLasers[1].CoefB = 1.0f;
    b.carte.fixeAllume(1, true);
    b.carte.fixeSequence(1, {400, 9500, 420, 0, 430});

    EXPECT_EQ(robot.Depl.demDeplXZ(600, 0, QStringLiteral("MemoMesuresLaser1")), "Ok");
    const qint32 n = robot.Depl.NbMesuresLaser;
    ASSERT_GE(n, 5);
    EXPECT_EQ(b.carte.nbMesures(), n);
    EXPECT_EQ(b.commandes(), QStringList(n, QStringLiteral("M$11")));
    // 9500 is no distance ("0"), 0 a laser off (an error, recorded as 0).
    const std::vector<qint32> attendues{400, 0, 420, 0, 430};
    for (std::size_t k = 0; k < attendues.size(); ++k)
        EXPECT_EQ(robot.Depl.TabMesuresLaser[k + 1].Mesure, attendues[k]) << k + 1;
    EXPECT_EQ(robot.Depl.TabMesuresLaser[static_cast<std::size_t>(n)].Mesure, 430);
}

// ------------------------------------------------------------------ the panel's read-outs

// The continuous measurement: each pass clears the zone and shows the measurement, the
// distance sensor's value when it has one and the pass rate; the operator's cancel, from an
// event handler, ends it with "Ok", a failed measurement with L13 and that measurement's text.
TEST(CarteLasers, ContinuousMeasurement)
{
    {
        BancLasers b;
        b.carte.fixeAllume(1, true);
        b.carte.fixeValeur(1, 500);
        b.s.Ports().MesureZ = 250;
        b.s.ArretDemande = true; // an earlier cancel does not stop the read-out before it starts
        // At the end of a pass (its rate written), as a click between two passes.
        b.quand([&b] { return b.carte.nbMesures() >= 14 && b.t.op.zone.contains(" fois/s"); },
                [&b] { b.s.ArretDemande = true; });
        EXPECT_EQ(b.lasers.CommandeLaser(1, QStringLiteral("LECTURECONTINU")), "Ok");
        EXPECT_GE(b.carte.nbMesures(), 14);
        const QStringList l = b.lignes();
        ASSERT_GE(l.size(), 4);
        EXPECT_EQ(l[0], "M <t> --> 516 mm  [Vbrut=500]  (appuyer sur 'Annuler' pour arreter la lecture a partir du PC)");
        EXPECT_EQ(l[1], "M 7 prises de mesure par mesure pour calcul moyenne");
        EXPECT_EQ(l[2], "M valeur lue en RS232 = 250 mm");
        EXPECT_TRUE(l[3].startsWith("M ") && l[3].endsWith(" fois/s")) << l[3].toStdString();
        EXPECT_EQ(l.last(), "M --- fin mesure demandée ---");
    }
    {
        BancLasers b;
        b.carte.fixeAllume(1, true);
        b.carte.fixeValeur(1, 500);
        b.carte.fixeDefaut(Cde::Mesure, {"12a4"}, 1, 10);
        EXPECT_EQ(b.lasers.CommandeLaser(1, QStringLiteral("LECTURECONTINU")), L13() + " Err:L02-12a4");
        EXPECT_EQ(b.carte.nbMesures(), 11);
        EXPECT_FALSE(b.s.ArretDemande);
        EXPECT_EQ(b.lignes().last(), "M --- fin mesure demandée ---");
        EXPECT_FALSE(b.t.op.zone.contains("RS232"));
    }
}

// The detection read-out: the flags of the laser in detection mode until the cancel; a laser
// not in detection mode ends it with L11, a board that does not answer with L13.
TEST(CarteLasers, ContinuousDetection)
{
    {
        BancLasers b;
        b.carte.fixeValeur(1, 200); // inside the window 195..225
        ASSERT_EQ(b.lasers.CommandeLaser(1, QStringLiteral("ON")), "Ok");
        ASSERT_EQ(b.lasers.CommandeLaser(1, QStringLiteral("DETECTGOULOTTE")), "Ok");
        ASSERT_TRUE(b.carte.detection());
        const qsizetype avant = b.commandes().size();
        b.quand(
            [&b] {
                return b.carte.commandesRecues().count(QStringLiteral("g$1")) >= 3 && b.t.op.zone.contains(" fois/s");
            },
            [&b] { b.s.ArretDemande = true; });
        EXPECT_EQ(b.lasers.CommandeLaser(1, QStringLiteral("LectureDetectContinu")), "Ok");
        const QStringList passe = b.commandes().mid(avant, 3);
        EXPECT_EQ(passe, (QStringList{"M$11", "M$11", "g$1"}));
        const QStringList l = b.lignes();
        ASSERT_GE(l.size(), 6);
        EXPECT_EQ(l[0], "M <t> --> 11     (appuyer sur 'Annuler' pour arreter la lecture a partir du PC)");
        EXPECT_EQ(l[1], "M   *** DETECTION POSITION ***");
        EXPECT_EQ(l[2], "M   --- memoire detection --- ");
        EXPECT_EQ(l[3], "M valeur lue brut = 200");
        EXPECT_TRUE(l[4].endsWith(" fois/s")) << l[4].toStdString();
        EXPECT_EQ(l.last(), "M --- fin demandée ---");
    }
    struct Cas {
        Reponse defaut;
        QString resultat;
    };
    const Cas cas[] = {
        {{"E1"}, "Err:L11-laser non allumé ou pas en mode detect"},
        {{"", Reponse::CheckSumFaux}, L13()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.resultat.toStdString());
        BancLasers b;
        b.carte.fixeAllume(1, true);
        b.carte.fixeDefaut(Cde::Drapeaux, c.defaut);
        EXPECT_EQ(b.lasers.CommandeLaser(1, QStringLiteral("LECTUREDETECTCONTINU")), c.resultat);
        EXPECT_EQ(b.lignes().last(), "M --- fin demandée ---");
    }
}

} // namespace carte_lasers_test
