/*
 * Seeds a station database with cabinets, trays, boxes and sales, runs the information report and
 * compares its text line by line, including each rounded ratio. The same figures are then taken to
 * their limits, where a divisor is zero or a share passes 100%, and the daily ejections are
 * checked in their long and short forms. The report leaves by three ways: the text list window,
 * the message zone and an option holding the occupancy percentage. The last test reaches it
 * through the start-up hooks instead of a direct call.
 */
#include "gripperlink/GripperLink.h"
#include "station/motion/Robot.h"
#include "station/startup/Demarrage.h"
#include "tests/station/reports/FixtureEditions.h"

#include <string>
#include <unistd.h>

namespace edition_infos_test {

namespace {

// Seeding helpers for shelves and sales. Expected figures depend on the defaults used here: boxes
// 50 mm wide, the far expiry date 2099-12-31 and the position mark of station 1.
class EditionInfosTest : public EditionsTest {
protected:
    // The shelf cabinet F of this station: trays F01 (930 mm usable) and F02 (430 mm).
    void Etageres()
    {
        // The usable length is 70 mm less than the span of the tray: 2000 - 1000 - 70 = 930 and
        // 1500 - 1000 - 70 = 430, together 1360 mm, printed as 1,4 m.
        magasin.Meuble("F", "E", 2, 500);
        magasin.Plateau("F01", 1000, 2000, 700, 80, 1);
        magasin.Plateau("F02", 1000, 1500, 900, 80, 2);
    }
    // A shelf box of 50 mm at x on F01.
    void BoiteEtagere(const QString& cip, int x, const QString& peremption = "2099-12-31")
    {
        magasin.Boite({{"Cip", cip}, {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", x}, {"Largeur", 50},
                       {"DatePeremption", peremption}});
    }
    void Vente(const QString& jour, const QVariant& quantite, const QString& posit = "#@@@01")
    {
        // The quantity is a QVariant so that a test can store a null one. The last two digits of
        // Vposit tie the sale to a station.
        Insere("JNLVENTE", {{"Vcip", "3400000000002"}, {"Vdate", jour}, {"VQserv", quantite}, {"Vposit", posit}});
    }
    QStringList Rapport() { return t.op.liste.split("\r\n"); }
};

} // namespace

TEST_F(EditionInfosTest, ReportOfASeededStore)
{
    // These counters feed the ratios: 50 / 200 gives 25% ejected, 1234.5 / 400 gives 3.09 m per
    // move and 1234.5 / 200 gives 6.17 m per box entered.
    Parametres& p = s().Params();
    p.CptBoitesEntrees = 200;
    p.CptBoitesGET = 180;
    p.CptBoitesEjectees = 50;
    p.CptDeplacements = 400;
    p.CptDistanceParcourue = 1234.5;
    p.ParamXZ.typeArmoire = "OMRON";
    InfosVersions& v = s().VersionsStation;
    // Filled by position, with a different text in each field, so two versions swapped in the
    // report would show.
    v = {"v1.0.96", "XZ-V2.1", "L-4", "F1-1", "F2-1", "G-3.2", "PHARMA-TEST", "LED-2"};
    s().CheminBaseDonnees = "/base/basefic.db";

    // 13 boxes of a product only the robot holds in 8 places of F01, 3 with an expiry date.
    Etageres();
    Produit("3400000000001", "ROBOT SEUL");
    // The modulo puts the last 5 boxes on positions already used, so 13 boxes take 8 places: 13 /
    // 8 = 1.625, printed as 1,62. Only the first 3 count as managed for expiry; those dated
    // 2099-12-31 do not.
    for (int i = 0; i < 13; ++i)
        BoiteEtagere("3400000000001", 1100 + 100 * (i % 8), i < 3 ? "2027-06-30" : "2099-12-31");
    // A machine product: two chutes of 6 boxes holding 4 and 5; 2 of its boxes in the
    // loading zone, 1 on the gripper.
    Produit("3400000000002", "MACHINE");
    // Each chute of this cabinet holds 6 boxes, so the capacity is 12 and the stock 4 + 5 = 9
    // makes 75%.
    magasin.MeubleAutomate("C", 2, 620);
    magasin.PosAuto("3400000000002", "C", 1, 1, 4, -1, 0, "", 1);
    magasin.PosAuto("3400000000002", "C", 1, 2, 5, -1, 0, "", 2);
    Boites("3400000000002", 2, "T", "B0102");
    Boites("3400000000002", 1, "G", "");
    // Two sales of the same day are added, 40 + 2 = 42. The 99 of station 2 must not appear, which
    // also leaves 2026-12-11 out of the line of days.
    Vente("2026-12-13", 40);
    Vente("2026-12-13", 2);
    Vente("2026-12-12", 37);
    Vente("2026-12-11", 99, "#@@@02");

    editions.EditionInfos(true);
    // The occupied length is rounded to 0,5 m but its share is taken before rounding: 39.7% of
    // 1360 mm is about 540 mm, whereas 500 mm would give 36.8%. F02 holds no box and is the one
    // free shelf.
    const QStringList attendu{
        "utilisateur : PHARMA-TEST",
        "le: 13/12/2026 10:20:30",
        "-------------------------   ULMIX   ----------------------------",
        "200 boites entrees dans Zone Chg              180 boites (GET)",
        QString::fromUtf8("13 boite(s) dans Etageres  (1,62 boite(s) par emplacement)  [3 gérée(s) en péremption]"),
        QString::fromUtf8("  dont 13 boite(s) pour l'Ulmix seul avec 1 référence(s) --> 100% des boites"),
        QString::fromUtf8("  dont 0 boite(s) pour réassort automate"),
        "2 boite(s) dans zone de Chargement    1 boite(s) dans Gripper",
        QString::fromUtf8("1,4 m de linéaire Ulmix Utile sur 2 étagères"),
        QString::fromUtf8("0,5 m de linéaire occupé    (39,7%)  1 étagère(s) entièrement libre"),
        "-------------------------   AUTOMATE   -------------------------",
        QString::fromUtf8("12 capacité Automate (avec Réf et meuble ulmix)"),
        QString::fromUtf8("2 goulotte(s)   pour 1 référence(s)"),
        QString::fromUtf8("9 boite(s) en stock dans l'automate (avec meuble ulmix)  --> 75% de la capacité"),
        QString::fromUtf8("50 boites éjectées de l'ulmix     (25% des boites chargées)"),
        "  13/12/26(42) 12/12/26(37) ",
        "-------------------------   DEPLACEMENTS   ---------------------",
        QString::fromUtf8("400 mvts    1,2 Kms     --> 3,09 m/mvt    --> 6,17 m/boiteEntrée"),
        "-------------------------   VERSIONS   -------------------------",
        "version logiciel:    v1.0.96    (" + Demarrage::CommentaireVersion() + ")",
        "base:                /base/basefic.db",
        "type armoire:        OMRON        Version firmware XZ: XZ-V2.1",
        "Version prog GREVON: G-3.2",
        "Version firmware F1: F1-1    F2: F2-1",
        "Version firmware Ctrl Lasers: L-4    Firmware carte leds : LED-2",
        QString(87, QLatin1Char('-')),
    };
    EXPECT_EQ(Rapport(), attendu);
    EXPECT_FALSE(t.op.liste.endsWith("\r\n"));
    EXPECT_EQ(t.op.listeAffichee, 1);
    // The bar receives the same rounded percentage as the report line, stored as text with a
    // decimal point.
    EXPECT_EQ(s().Options().Text(Editions::BarreOccupation()).toDouble(), 39.7);
    EXPECT_TRUE(t.op.zone.startsWith("  ")) << t.op.zone.toStdString();
    EXPECT_TRUE(LignesZone().first().endsWith(" Demande infos...")) << LignesZone().first().toStdString();
    EXPECT_TRUE(t.op.zone.contains(attendu.join("\r\n")));

    // Without display the text list window is left alone.
    t.op.liste.clear();
    editions.EditionInfos(false);
    EXPECT_TRUE(t.op.liste.isEmpty());
    EXPECT_EQ(t.op.listeAffichee, 1);
}

TEST_F(EditionInfosTest, GuardedRatiosAndTheOccupancyBar)
{
    // The field ligne is the index of the checked line in the report, counted from 0, and barre
    // the occupancy percentage expected in the option.
    struct Cas {
        const char* nom;
        std::function<void()> prepare;
        int ligne;
        QString texte;
        double barre;
    };
    // With a zero divisor the report drops the boxes-per-place part, leaves the ejection
    // percentage blank, prints 0 for the movement means and shows 100% occupancy.
    const QList<Cas> cas{
        {"pas de place occupée", [] {}, 4,
         QString::fromUtf8("0 boite(s) dans Etageres  [0 gérée(s) en péremption]"), 100},
        {"linéaire utile nul", [] {}, 9,
         QString::fromUtf8("0 m de linéaire occupé    (100%)  0 étagère(s) entièrement libre"), 100},
        {"occupé au-delà de l'utile",
         [this] {
             // The tray has 1100 - 1000 - 70 = 30 mm usable while three boxes of 50 mm lie on it.
             // The share is held at 100 instead of going beyond.
             magasin.Meuble("F", "E", 2, 500);
             magasin.Plateau("F01", 1000, 1100, 700, 80, 1);
             for (int x : {1000, 1100, 1200})
                 BoiteEtagere("3400000000001", x);
         },
         9, QString::fromUtf8("0,2 m de linéaire occupé    (100%)  0 étagère(s) entièrement libre"), 100},
        {"aucune boite entrée", [] {}, 14, QString::fromUtf8("0 boites éjectées de l'ulmix     (% des boites chargées)"),
         100},
        {"ni mouvement ni entrée", [] {}, 17, QString::fromUtf8("0 mvts    0 Kms     --> 0 m/mvt    --> 0 m/boiteEntrée"),
         100},
        {"plus de boites robot seul qu'en étagère",
         [this] {
             // Boxes in the loading zone count for the robot-only product but not for the shelves,
             // so the remainder is 0 - 2 = -2 and is printed with its sign.
             Produit("3400000000001", "ROBOT SEUL");
             Boites("3400000000001", 2, "T", "B0102");
         },
         6, QString::fromUtf8("  dont -2 boite(s) pour réassort automate"), 100},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The cases share one database; rows left by one would change the ratios of the next.
        Execute("DELETE FROM ULX_ListeProduits");
        Execute("DELETE FROM ULX_DescPlateaux");
        Execute("DELETE FROM ULX_DescMeubles");
        Execute("DELETE FROM PRODUITS");
        c.prepare();
        editions.EditionInfos(true);
        // QList::value gives an empty string for an index past the end, so a report that is too
        // short fails the comparison without stopping the run.
        EXPECT_EQ(Rapport().value(c.ligne), c.texte);
        EXPECT_EQ(s().Options().Text(Editions::BarreOccupation()).toDouble(), c.barre);
    }
}

TEST_F(EditionInfosTest, EjectionsPerDayWithTheirRunningMean)
{
    struct Cas {
        int station;
        QList<QVariant> quantites; // newest first, one day each
        int limite;
        QStringList longue;        // the long form's lines after its heading
    };
    // The mean covers the days read so far, and halves go to the even number: 23 / 2 = 11.5 gives
    // 12, 21 / 2 = 10.5 gives 10. A null quantity counts as a day with 0, so 5, null, 7 gives 5,
    // 2, 4. In the five-character columns 123456 keeps its last digits as a quantity and its first
    // as a mean.
    const QList<Cas> cas{
        {1, {10, 13}, 300, {"13/12/26    10 m=10   ", "12/12/26    13 m=12   "}},
        {1, {10, 11}, 300, {"13/12/26    10 m=10   ", "12/12/26    11 m=10   "}},
        {3, {123456}, 300, {"13/12/26 23456 m=12345"}},
        {1, {5, QVariant(), 7}, 300, {"13/12/26     5 m=5    ", "12/12/26     0 m=2    ", "11/12/26     7 m=4    "}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 7, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quantites.size());
        Execute("DELETE FROM JNLVENTE");
        s().NumChargeur = c.station;
        for (int i = 0; i < c.quantites.size(); ++i)
            Vente(QDate(2026, 12, 13).addDays(-i).toString("yyyy-MM-dd"), c.quantites[i],
                  QStringLiteral("#@@@%1").arg(c.station, 2, 10, QLatin1Char('0')));
        // Another station's ejections never count.
        Vente("2026-12-13", 1000, c.station == 1 ? "#@@@03" : "#@@@01");
        t.op.liste.clear();
        const QString courte = editions.EditionNbEjections(true, c.limite);
        const QStringList longue = Rapport();
        EXPECT_EQ(longue.first(), QString::fromUtf8("Nombre d'éjections par jour de l'Ulmix") + QString::number(c.station));
        if (!c.longue.isEmpty()) {
            // Drops the heading and the closing line, leaving one line per day.
            EXPECT_EQ(longue.mid(1, longue.size() - 2), c.longue);
        } else {
            // The limit 7 reads 8 days.
            EXPECT_EQ(longue.size(), 1 + 8 + 1);
            EXPECT_EQ(courte.count('('), 8);
        }
    }
    s().NumChargeur = 1;
    Execute("DELETE FROM JNLVENTE");
    Vente("2026-12-13", 42);
    Vente("2026-12-12", 37);
    t.op.liste.clear();
    // The short form is returned whether or not the list is shown, and keeps a space after each
    // day.
    EXPECT_EQ(editions.EditionNbEjections(false, 7), "13/12/26(42) 12/12/26(37) ");
    EXPECT_TRUE(t.op.liste.isEmpty());
}

// The start-up with both hooks set: the counts line in the message zone and the report
// written there without the text list window.
TEST(DemarrageEditions, StartUpWritesTheRobotOnlyCountsAndTheInformationReport)
{
    // The process id in the prefix keeps the IPC names of test programs running at the same time
    // apart. It is set before the station is built.
    setenv("BRELITH_IPC_PREFIX", ("edi" + std::to_string(getpid()) + "_").c_str(), 1);
    TestStation ts;
    Station& st = *ts.station;
    {
        // The inner scope ends the seeding helper before the database it writes to is closed.
        Magasin magasin(st.BaseDAO);
        magasin.Produit("3400000000001", 50, 30, 100, "ROBOT SEUL");
        for (int i = 0; i < 3; ++i)
            magasin.Boite({{"Cip", "3400000000001"}, {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", 100 * i}});
    }
    st.BaseDAO.close();
    Robot robot(st);
    FenetreDemarrage fenetre;
    Demarrage demarrage(st, robot, fenetre);
    Editions editions(st);
    // Both hooks hold editions by reference, so it must stay alive as long as the start-up can
    // call them. They are set before Chargement.
    demarrage.Hooks.CompteRefUlmixSeul = [&editions](qint32& boites) { return editions.CompteRefUlmixSeul(boites); };
    demarrage.Hooks.EditionInfos = [&editions](bool affiche) { editions.EditionInfos(affiche); };
    ts.op.boxAnswers << MsgAnswer::No;
    ASSERT_TRUE(demarrage.Chargement(QString()));
    demarrage.Activation();
    EXPECT_TRUE(demarrage.InitialisationFaite);
    EXPECT_TRUE(ts.op.zone.contains(QString::fromUtf8(" 1 référence(s) Ulmix Seul pour 3 boite(s)")))
        << ts.op.zone.toStdString();
    EXPECT_TRUE(ts.op.zone.contains(" Demande infos..."));
    EXPECT_TRUE(ts.op.zone.contains(QString::fromUtf8("  dont 3 boite(s) pour l'Ulmix seul avec 1 référence(s) --> 100% "
                                                      "des boites")));
    EXPECT_TRUE(ts.op.zone.contains("base:                " + ts.databasePath));
    EXPECT_EQ(ts.op.listeAffichee, 0);
    // No tray is seeded, so the usable length is 0 and the bar shows 100 although three boxes are
    // on F01.
    EXPECT_EQ(st.Options().Text(Editions::BarreOccupation()), "100");
    demarrage.Dechargement();
    gripperlink::Close_GripperLink();
}

} // namespace edition_infos_test
