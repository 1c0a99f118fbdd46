#include "station/tools/OutilsLasers.h"
#include "station/core/TextHelpers.h"
#include "tests/station/learning/BancScan.h"
#include "tests/support/DisquePlein.h"
#include "tests/support/LignesMessages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTest>

using peers::Reponse;
using Cde = peers::LaserBoardSimulator::Commande;

namespace {

// The laser tools over the scan's bench (board on port 0, carriage on the XZ controller), in
// French.
struct BancOutilsLasers : BancScan {
    OutilsLasers outils{b.s, robot, b.lasers, geo};
    ScriptedOperator& op = b.t.op;

    BancOutilsLasers() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    ~BancOutilsLasers() { QLocale::setDefault(QLocale::c()); }

    // The message zone's lines without the blanks of the empty tag.
    QStringList lignes() const { return SansTagVide(b.lignes()); }
};

} // namespace

// ------------------------------------------------------------------ calibration

// The result line from the six answers, the summary after each pair, and no result for input
// the system cannot solve.
TEST(OutilsLasers, Calibration)
{
    const QStringList resumes = {"goulotte vide (1 boite) 817 --> 1085 mm", "goulotte à moitiée 532 --> 646 mm",
                                 "goulotte pleine 215 --> 237 mm"};
    struct Cas {
        const char* nom;
        QStringList reponses;
        QStringList lignes;
    };
    const Cas cas[] = {
        {"proposals", {"817", "1085", "532", "646", "215", "237"},
         resumes + QStringList{"a=0,00042      b=0,98     c=7"}},
        {"cancel at the fourth", {"817", "1085", "532", ""}, {resumes[0]}},
        {"not a number",
         {"817", "1085", "5x2", "646", "215", "237"},
         {resumes[0], "goulotte à moitiée 5x2 --> 646 mm", resumes[2],
          "calcul impossible: chaque réponse doit être un nombre"}},
        {"equal readings",
         {"817", "1085", "817", "646", "215", "237"},
         {resumes[0], "goulotte à moitiée 817 --> 646 mm", resumes[2],
          "calcul impossible: les trois valeurs lues doivent être différentes et non nulles"}},
        {"zero reading",
         {"0", "1085", "532", "646", "215", "237"},
         {"goulotte vide (1 boite) 0 --> 1085 mm", resumes[1], resumes[2],
          "calcul impossible: les trois valeurs lues doivent être différentes et non nulles"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutilsLasers t;
        t.b.t.op.zone = "avant\r\n";
        for (const QString& r : c.reponses)
            t.op.inputAnswers.enqueue(r);
        t.outils.Bt_Calcul_Coef_Laser_ABC_Click();
        EXPECT_EQ(t.lignes(), c.lignes);
        EXPECT_EQ(t.op.unanswered, 0);
    }
    // The boxes' prompts, titles and proposals, in order.
    BancOutilsLasers t;
    t.outils.Bt_Calcul_Coef_Laser_ABC_Click();
    ASSERT_EQ(t.op.prompts.size(), 6);
    EXPECT_EQ(t.op.prompts[0].text, "valeur lue pour 1 boite dans la goulotte");
    EXPECT_EQ(t.op.prompts[3].text, "valeur mesurée (en mm) pour la goulotte à moitié");
    EXPECT_EQ(t.op.prompts[3].title, "moitié");
    EXPECT_EQ(t.op.prompts[5].defaultText, "237");
    EXPECT_EQ(t.lignes().last(), "a=0,00042      b=0,98     c=7");
}

// Fix toward zero, also below zero: 1000·b + 0.5 = −1.8 gives −1.
TEST(OutilsLasers, CoefficientsAsShown)
{
    struct Cas {
        double a, b, c;
        double ea, eb, ec;
    };
    const Cas cas[] = {
        {0.000415498, 0.979843, 7.127, 0.00042, 0.98, 7},
        {0, -0.0023, -7.6, 0, -0.001, -7},
        {-0.0000223, 1.0334, 0.4, -0.00001, 1.033, 0},
        {-0.0000123, 0, 0, 0, 0, 0},
    };
    for (const Cas& c : cas) {
        double a = c.a, b = c.b, cc = c.c;
        OutilsLasers::ArrondiCoefs(a, b, cc);
        EXPECT_DOUBLE_EQ(a, c.ea);
        EXPECT_DOUBLE_EQ(b, c.eb);
        EXPECT_DOUBLE_EQ(cc, c.ec);
    }
}

// ------------------------------------------------------------------ orders and measures

TEST(OutilsLasers, OnOffAndTheAllLasersEntry)
{
    BancOutilsLasers t;
    t.outils.Cmb_NumLaser = "laser 0 (tous)";
    t.outils.Bt_CdeLaser_Click(0);
    EXPECT_EQ(t.b.commandes().last(), "X$1010");
    EXPECT_EQ(t.lignes().last(), "<t> Ok");

    t.b.t.op.zone.clear();
    const qsizetype avant = t.b.commandes().size();
    t.outils.Bt_CdeLaser_Click(1);
    EXPECT_EQ(t.lignes(), (QStringList{"mesure en cours ...", "<t> --> Err:L99-inconnu mm    [Vbrut=0]",
                                       "Annul la mesure suite à une erreur"}));
    EXPECT_EQ(t.b.commandes().size(), avant);

    t.outils.Cmb_NumLaser = "";
    EXPECT_EQ(t.outils.NumLaser(), 0);
    t.outils.Cmb_NumLaser = "laser 3";
    t.outils.Bt_CdeLaser_Click(3);
    EXPECT_EQ(t.b.commandes().last(), "X$1300");
    EXPECT_TRUE(t.b.s.ArretDemande);
}

// "Arret" with the XZ controller out of reach: its stop of the carriage is tried on the link
// as it is and shown as the controller's fault; the laser's OFF leaves at once, no connection
// asked for in the click.
TEST(OutilsLasers, StopWithTheXzControllerOutOfReach)
{
    BancOutilsLasers t;
    ControleurXZInjoignable(t.b.s);
    t.outils.Cmb_NumLaser = "laser 3";
    const qint64 debut = t.b.t.clock.nowMs();
    t.outils.Bt_CdeLaser_Click(3);
    EXPECT_LE(t.b.t.clock.nowMs() - debut, 100);
    EXPECT_EQ(t.b.commandes().last(), "X$1300");
    EXPECT_TRUE(t.b.s.ArretDemande);
    EXPECT_FALSE(t.b.t.op.zone.contains("demande connection")) << t.b.t.op.zone.toStdString();
    EXPECT_TRUE(t.b.t.op.zone.contains(ResultatsXZ::PrefixeD07)) << t.b.t.op.zone.toStdString();
}

// "Mesure" reads on until "Arret" is clicked: the cancel ends the read-out at once, and the OFF
// goes out once the read-out has let the port go.
TEST(OutilsLasers, MeasureUntilStopped)
{
    BancOutilsLasers t;
    t.b.carte.fixeValeur(1, 600);
    t.b.carte.fixeAllume(1, true);
    int mesures = 0;
    // Clicked while a sample's exchange holds the port, after a few rounds of the read-out.
    t.b.quand(
        [&] {
            if (t.b.t.op.zone.contains("fois/s"))
                ++mesures;
            return mesures > 3 && t.b.s.Ports().EchangeEnCours(0);
        },
        [&] { t.outils.Bt_CdeLaser_Click(3); });
    t.outils.Bt_CdeLaser_Click(1);
    const QStringList l = t.lignes();
    ASSERT_FALSE(l.isEmpty());
    EXPECT_EQ(l.mid(l.size() - 2), (QStringList{"M --- fin mesure demandée ---", "<t> Ok"}));
    EXPECT_EQ(t.b.commandes(true).last(), "X$1100");
    EXPECT_FALSE(t.b.carte.allume(1));
}

// The board's version then its supply, the elapsed times on each line; no supply request
// after a failed version.
TEST(OutilsLasers, VersionAndSupply)
{
    struct Cas {
        int alim;
        bool versionEchoue;
        QString fin;
    };
    const Cas cas[] = {{241, false, "24,1 v"}, {240, false, "24 v"}, {245, false, "24,5 v"}, {240, true, ""}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.alim);
        BancOutilsLasers t;
        t.b.carte.fixeAlimentation(c.alim);
        if (c.versionEchoue)
            t.b.carte.fixeDefaut(Cde::Version, {"", Reponse::Muette});
        t.outils.Bt_CdeLaser_Click(4);
        const QStringList l = t.lignes();
        ASSERT_FALSE(l.isEmpty());
        if (c.versionEchoue) {
            EXPECT_FALSE(t.b.commandes().contains("C$1"));
            EXPECT_TRUE(QRegularExpression("^\\d+ms  --> Err:").match(l.last()).hasMatch()) << l.last().toStdString();
            continue;
        }
        EXPECT_EQ(t.b.commandes().mid(t.b.commandes().size() - 2), (QStringList{"V$1", "C$1"}));
        ASSERT_EQ(l.size(), 2);
        EXPECT_TRUE(QRegularExpression("^\\d+ms  --> CTRL LASER V2.1$").match(l[0]).hasMatch()) << l[0].toStdString();
        EXPECT_TRUE(QRegularExpression("^\\d+ms  --> " + c.fin + "$").match(l[1]).hasMatch()) << l[1].toStdString();
    }
}

// A detection order the board refuses offers no continuous reading.
TEST(OutilsLasers, DetectionQuestionOnlyAfterOk)
{
    BancOutilsLasers t;
    t.b.carte.fixeDefaut(Cde::Fenetre, {"NOK"});
    t.outils.Bt_CdeLaser_Click(2);
    EXPECT_TRUE(t.op.prompts.isEmpty());
    EXPECT_TRUE(t.lignes().last().startsWith("<t> Err:L12-")) << t.lignes().last().toStdString();
}

// After the board accepted the window, the question; Yes reads the detection state on until
// "Arret", whose OFF follows the read-out; No leaves the laser in detection mode.
TEST(OutilsLasers, DetectionQuestionAnswered)
{
    for (const MsgAnswer reponse : {MsgAnswer::Yes, MsgAnswer::No}) {
        const bool oui = reponse == MsgAnswer::Yes;
        SCOPED_TRACE(oui ? "yes" : "no");
        BancOutilsLasers t;
        ParamLaser& p = t.b.s.Params().TabLasers[1];
        p.DetectMin = 195;
        p.DetectMax = 225;
        t.b.carte.fixeValeur(1, 210);
        t.b.carte.fixeAllume(1, true);
        t.op.boxAnswers.enqueue(reponse);
        bool arret = false;
        t.b.quand([&] { return t.b.t.op.zone.contains("*** DETECTION POSITION ***"); },
                  [&] {
                      arret = true;
                      t.outils.Bt_CdeLaser_Click(3);
                  });
        t.outils.Bt_CdeLaser_Click(2);
        ASSERT_EQ(t.op.prompts.size(), 1);
        EXPECT_EQ(t.op.prompts[0].text, "Voulez-lire en continu l'etat de la détection ?");
        EXPECT_EQ(t.op.unanswered, 0);
        const QStringList c = t.b.commandes(true);
        ASSERT_FALSE(c.isEmpty());
        EXPECT_EQ(c.first(), "G$1101950225");
        EXPECT_EQ(arret, oui);
        EXPECT_EQ(c.contains("g$1"), oui);
        const QStringList l = t.lignes();
        ASSERT_GE(l.size(), 2);
        if (oui) {
            // The read-out's end, its result, then the OFF's.
            EXPECT_EQ(l.mid(l.size() - 3), (QStringList{"M --- fin demandée ---", "Ok", "<t> Ok"}));
            EXPECT_EQ(c.last(), "X$1100");
            EXPECT_FALSE(t.b.carte.allume(1));
        } else {
            EXPECT_EQ(l.last(), "<t> Ok");
            EXPECT_EQ(t.b.carte.laserEnDetection(), 1);
        }
    }
}

// "Arret" clicked while another exchange waits on the board's port: not refused, the cancel
// is raised at once (it ends that exchange), and the OFF goes out once the port is free.
TEST(OutilsLasers, StopWhileThePortIsHeld)
{
    BancOutilsLasers t;
    t.b.carte.fixeAllume(1, true);
    t.b.carte.fixeDefaut(Cde::Version, {"", Reponse::Muette}, 1);
    bool clique = false;
    bool leveAuClic = false;
    QStringList envoyeesAuClic;
    // Once the board has the exchange's command, while its reply is awaited.
    t.b.quand([&] { return t.b.s.Ports().EchangeEnCours(0) && t.b.commandes().contains("V$1"); },
              [&] {
                  clique = true;
                  t.outils.Bt_CdeLaser_Click(3);
                  leveAuClic = t.b.s.ArretDemande;
                  envoyeesAuClic = t.b.commandes();
              });
    EXPECT_TRUE(EstErreur(t.b.s.Ports().EnvoiCommande(0, "V$1", "2", 1500)));
    ASSERT_TRUE(clique);
    EXPECT_TRUE(leveAuClic);
    EXPECT_EQ(envoyeesAuClic, QStringList{"V$1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.b.commandes().contains("X$1100"); }, 5000))
        << t.b.commandes().join(' ').toStdString();
    // Sent once, after the exchange's frame, with its result line and no refusal.
    EXPECT_EQ(t.b.commandes(), (QStringList{"V$1", "X$1100"}));
    EXPECT_FALSE(t.b.carte.allume(1));
    EXPECT_FALSE(t.b.t.op.zone.contains("impossible")) << t.b.t.op.zone.toStdString();
    EXPECT_EQ(t.lignes().last(), "<t> Ok");
}

// ------------------------------------------------------------------ listings

TEST(OutilsLasers, Listings)
{
    BancOutilsLasers t;
    DeplacementsXZ& d = t.robot.Depl;
    d.NbPositionsDetectees = 3;
    d.TabPositionsDetectees[3] = {87, 1450, 123456};
    d.TabPositionsDetectees[1] = {123456, 5, 12345678901 % 100000000};
    t.outils.Bt_CdeLaser_Click(5);
    const QStringList l = t.lignes();
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0], "<t> 3 position(s) detectee(s)");
    EXPECT_EQ(l[1], "001    23456 - 00005   ---    45678901ms");
    EXPECT_EQ(l[3], "003    00087 - 01450   ---      123456ms");

    // No sample: the count line alone, and no file.
    QFile::remove(t.outils.FichierMesures());
    t.b.t.op.zone.clear();
    d.NbMesuresLaser = 0;
    t.outils.Bt_CdeLaser_Click(6);
    EXPECT_EQ(t.lignes(), QStringList{"<t> Liste des mesures Laser      0 mesure(s)"});
    EXPECT_FALSE(QFile::exists(t.outils.FichierMesures()));

    t.b.t.op.zone.clear();
    d.NbMesuresLaser = 2;
    d.TabMesuresLaser[1] = {10, 20, 350, 1000, 4321};
    d.TabMesuresLaser[2] = {11, 20, 0, 1012, 4330};
    t.outils.Bt_CdeLaser_Click(6);
    EXPECT_EQ(t.lignes(), (QStringList{"<t> Liste des mesures Laser      2 mesure(s)",
                                       "<t> les mesures sont copiées dans le fichier " + t.outils.FichierMesures()}));
    QFile f(t.outils.FichierMesures());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "1;1000;4321;350\r\n2;1012;4330;0\r\n");
}

// On a full disk the measurements' file is not written: the earlier one stays whole and the
// operator is told instead of "copiées".
TEST(OutilsLasers, ListingOnAFullDiskLeavesTheEarlierFile)
{
    BancOutilsLasers t;
    DisquePlein disque(QFileInfo(t.outils.FichierMesures()).absolutePath(), 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    DeplacementsXZ& d = t.robot.Depl;
    d.NbMesuresLaser = 1;
    d.TabMesuresLaser[1] = {10, 20, 350, 1000, 4321};
    t.outils.Bt_CdeLaser_Click(6);
    QFile f(t.outils.FichierMesures());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray avant = f.readAll();
    f.close();
    ASSERT_EQ(avant, "1;1000;4321;350\r\n");

    ASSERT_TRUE(disque.Remplit());
    t.b.t.op.zone.clear();
    d.NbMesuresLaser = 2;
    d.TabMesuresLaser[2] = {11, 20, 0, 1012, 4330};
    t.outils.Bt_CdeLaser_Click(6);
    const QStringList l = t.lignes();
    ASSERT_EQ(l.size(), 2);
    EXPECT_TRUE(l[1].startsWith("<t> impossible de créer le fichier " + t.outils.FichierMesures())) << l[1].toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), avant);
}

// ------------------------------------------------------------------ refusals and the scan

// Not while the cycle or a gripper function runs, nor while the board's port waits: one line,
// nothing sent, the cancel left alone.
TEST(OutilsLasers, RefusedWhileBusy)
{
    struct Cas {
        const char* nom;
        std::function<std::optional<FonctionsEnCours::Garde>(BancOutilsLasers&)> prepare;
        const char* raison;
    };
    const Cas cas[] = {
        {"cycle",
         [](BancOutilsLasers& t) {
             return std::optional<FonctionsEnCours::Garde>(std::in_place, t.b.s.Fonctions(),
                                                           FonctionLongue::CycleAutomatique);
         },
         "le cycle automatique est en cours"},
        {"gripper",
         [](BancOutilsLasers& t) {
             t.b.s.FonctionGripperEnCours = true;
             return std::optional<FonctionsEnCours::Garde>();
         },
         "une fonction Gripper est en cours"},
    };
    for (const Cas& c : cas) {
        for (int index : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(std::string(c.nom) + " " + std::to_string(index));
            BancOutilsLasers t;
            const auto occupe = c.prepare(t);
            const qsizetype avant = t.b.commandes().size();
            t.outils.Bt_CdeLaser_Click(index);
            EXPECT_EQ(t.b.commandes().size(), avant);
            EXPECT_FALSE(t.b.s.ArretDemande);
            ASSERT_EQ(t.lignes().size(), 1);
            EXPECT_TRUE(t.lignes()[0].contains(c.raison)) << t.lignes()[0].toStdString();
        }
    }
    // A click that lands while another exchange waits on port 0.
    BancOutilsLasers t;
    t.b.carte.fixeDefaut(Cde::Version, {"", Reponse::Tardive, 300}, 1);
    QStringList refus;
    const qsizetype avant = t.b.commandes().size();
    t.b.quand([&] { return t.b.s.Ports().EchangeEnCours(0); },
              [&] {
                  t.outils.Bt_CdeLaser_Click(0);
                  refus << t.lignes().last();
              });
    (void)t.b.s.Ports().EnvoiCommande(0, "V$1", "2", 1500);
    // The exchange's own frame only: the refused click sent nothing.
    EXPECT_EQ(t.b.commandes().mid(avant), QStringList{"V$1"});
    ASSERT_EQ(refus.size(), 1);
    EXPECT_EQ(refus[0], "<t> Marche laser impossible: la carte lasers est occupée");
}

// The scan test upper-cases the shelf, scans it, then lists its samples; an emergency stop
// left set is not cleared: the scan's move ends on it.
TEST(OutilsLasers, ShelfScan)
{
    {
        BancOutilsLasers t;
        t.op.inputAnswers.enqueue("e01");
        t.outils.Bt_Test_Scan_Etagere_Click();
        const QStringList l = t.lignes();
        ASSERT_GE(l.size(), 3);
        EXPECT_EQ(l[l.size() - 3], "Ok");
        EXPECT_GT(t.robot.Depl.NbMesuresLaser, 0);
        EXPECT_TRUE(l[l.size() - 2].endsWith(" mesure(s)"));
        EXPECT_TRUE(QFile::exists(t.outils.FichierMesures()));
    }
    BancOutilsLasers t;
    t.b.s.ArretUrgenceDemande = true;
    t.op.inputAnswers.enqueue("E01");
    t.outils.Bt_Test_Scan_Etagere_Click();
    EXPECT_TRUE(t.b.s.ArretUrgenceDemande);
    EXPECT_EQ(t.op.unanswered, 0);
    EXPECT_TRUE(t.lignes().join('\n').contains("Err:D01")) << t.lignes().join('\n').toStdString();
    EXPECT_EQ(t.lignes().last(), "<t> Liste des mesures Laser      0 mesure(s)");
}
