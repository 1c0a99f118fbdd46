#include "station/cycle/InventaireCycle.h"

#include "peers/devices/XzControllerSimulator.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/InventaireLaser.h"
#include "station/motion/Robot.h"
#include "tests/support/TestBases.h"
#include "tests/support/StockFixture.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/QuandEvenement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace inventaire_cycle_test {

namespace {

QString Posit(const QString& meuble, int rail, int colonne)
{
    return meuble + QStringLiteral("%1%2").arg(rail, 2, 10, QLatin1Char('0')).arg(colonne, 2, 10, QLatin1Char('0'));
}

QString IlYA(qint64 secondes)
{
    return platform::SqlDateTime(QDateTime::currentDateTime().addSecs(-secondes));
}

constexpr qint64 kJour = 86400;

// Station 1 in its automatic cycle with the inventory duty ticked, and a chute count that
// records the chutes it is asked for, dates them as the laser count does and answers from a
// script ("3" boxes unless told otherwise). Cabinet A is a dispensing-machine cabinet of the
// station, known to the machine.
class InventaireCycleTest : public StockTest {
protected:
    InventaireCycleTest()
    {
        s().Options().SetValue("ChkCycleAuto", true);
        s().Options().SetValue("ChkAutoInventaireAutomate", true);
        // The duties it gives way to, unticked unless a case ticks them.
        s().Options().SetValue("ChkAutoExeCdeExt", false);
        s().Options().SetValue("ChkAutoRangeBoiteDuTampon", false);
        Meuble("A");
        s().SurInventaireGoulotteLaser = [this](const QString& cip, const QString& goulotte, bool eteindre) {
            EXPECT_FALSE(eteindre);
            comptees << goulotte;
            cips << cip;
            if (pendant)
                pendant(static_cast<int>(comptees.size()));
            // What the count's own moves let run meanwhile.
            QCoreApplication::processEvents();
            const QString r = reponses.value(goulotte, QStringLiteral("3"));
            if (!r.startsWith(QLatin1String("Err:I08")))
                Execute("UPDATE posauto SET DateInventaire = '" + IlYA(0) + "' WHERE " + PositSql("posauto") + " = '" +
                        goulotte + "'");
            return r;
        };
    }

    // A cabinet; in the machine's own cabinet table unless told otherwise.
    void Meuble(const QString& nom, int station = 1, const QString& type = "A", bool machine = true)
    {
        Insere("ULX_DescMeubles", {{"NomMeuble", nom}, {"typeMeuble", type}, {"CodeChargeur", station},
                                   {"Face", 1}, {"profondeur", 600}});
        if (machine)
            Insere("[base MEUBLES]", {{"MEUBLE", nom}, {"LongGoulotteMeuble", 600}});
    }

    // A chute of a product in the machine; learned by the station unless told otherwise.
    void Goulotte(const QString& cip, const QString& meuble, int rail, int colonne, const QVariant& date = QVariant(),
                  bool present = true, bool apprise = true)
    {
        Execute("INSERT INTO PRODUITS (CIP, LIBELLE, PRESENT, LongBoite) VALUES ('" + cip + "', 'LIB " + cip + "', " +
                (present ? "1" : "0") + ", 60) ON CONFLICT (CIP) DO NOTHING");
        Insere("posauto", {{"CIP", cip}, {"Meuble", meuble}, {"Rail", rail}, {"Colonne", colonne}, {"Stock", 2},
                           {"DateInventaire", date}});
        if (apprise)
            Insere("ULX_DescGoulottes", {{"CodeGoulotte", Posit(meuble, rail, colonne)}, {"PosX", 500}, {"PosZ", 700}});
    }

    QString Jours(const QString& texte)
    {
        s().Options().SetText("Txt_NbJoursInventaireAutomate", texte);
        return texte;
    }

    QString Inventaire(qint32& nb) { return inventaire.InventaireAutomate(nb); }

    // Three chutes due by any count of days.
    void TroisGoulottes()
    {
        Goulotte("3400001", "A", 1, 3);
        Goulotte("3400002", "A", 1, 1);
        Goulotte("3400003", "A", 2, 1);
    }

    QStringList comptees, cips;
    QHash<QString, QString> reponses;
    std::function<void(int)> pendant;
    CarteLasers lasers{s()};
    InventaireCycle inventaire{s(), lasers};
};

// ------------------------------------------------------------------ the days text

TEST_F(InventaireCycleTest, DaysTextChoosesTheChutesDue)
{
    Goulotte("3400001", "A", 1, 1);                      // never counted
    Goulotte("3400002", "A", 1, 2, IlYA(20 * kJour));    // 20 days ago
    Goulotte("3400003", "A", 1, 3, IlYA(3600));          // an hour ago
    Goulotte("3400004", "A", 1, 4, QString(""));         // an empty date
    Goulotte("3400005", "A", 1, 5, IlYA(999 * kJour));   // 999 days ago
    struct Cas {
        const char* jours;
        const char* resultat;
        const char* texteApres;
        QStringList comptees;
    };
    const Cas cas[] = {
        {"abc", "Avt:F21-Nb jours non numérique", "abc", {}},
        {"", "Avt:F21-Nb jours non numérique", "", {}},
        {"10", "Ok", "10", {"A0101", "A0102", "A0104", "A0105"}},
        // Above 1000 the text is bounded and this call gives way at once.
        {"1001", "Ok", "1000", {}},
        {"1000", "Ok", "1000", {"A0101", "A0104"}},
        {" 998 ", "Ok", " 998 ", {"A0101", "A0104", "A0105"}},
        {"0", "Ok", "0", {"A0101", "A0102", "A0103", "A0104", "A0105"}},
    };
    for (const Cas& c : cas) {
        // Every chute back to its first date.
        Execute("UPDATE posauto SET DateInventaire = NULL WHERE CIP = '3400001'");
        Execute("UPDATE posauto SET DateInventaire = '" + IlYA(20 * kJour) + "' WHERE CIP = '3400002'");
        Execute("UPDATE posauto SET DateInventaire = '" + IlYA(3600) + "' WHERE CIP = '3400003'");
        Execute("UPDATE posauto SET DateInventaire = '' WHERE CIP = '3400004'");
        Execute("UPDATE posauto SET DateInventaire = '" + IlYA(999 * kJour) + "' WHERE CIP = '3400005'");
        comptees.clear();
        Jours(c.jours);
        qint32 nb = 7;
        EXPECT_EQ(Inventaire(nb), QString::fromUtf8(c.resultat)) << c.jours;
        EXPECT_EQ(comptees, c.comptees) << c.jours;
        EXPECT_EQ(nb, QString(c.resultat).startsWith("Avt:") ? 7 : c.comptees.size()) << c.jours;
        EXPECT_EQ(s().Options().Text("Txt_NbJoursInventaireAutomate"), QString(c.texteApres)) << c.jours;
    }
}

// ------------------------------------------------------------------ the chutes due

// Only the chutes the laser count can count are due: a chute the count can only answer
// "unknown chute" (I08) would be due again at every idle turn of the cycle, each such call
// counting as work, so that the gripper never rests, and two hundred of them would keep the
// others from ever being counted.
TEST_F(InventaireCycleTest, DueChutesAreThisStationsCountableChutesInCodeOrder)
{
    Jours("0");
    Meuble("B", 2);                       // another station's cabinet
    Meuble("E", 1, "E");                  // a shelf cabinet
    Meuble("C", 1, "A", false);           // unknown to the machine's cabinet table
    Goulotte("3400001", "A", 2, 1);
    Goulotte("3400002", "A", 1, 12);
    Goulotte("3400003", "A", 1, 2, IlYA(kJour));
    Goulotte("3400004", "A", 1, 3, QVariant(), false);        // product not present
    Goulotte("3400005", "A", 1, 4, QVariant(), true, false);  // chute not learned
    Goulotte("3400006", "B", 1, 1);
    Goulotte("3400007", "E", 1, 1);
    Goulotte("3400008", "C", 1, 1);
    Goulotte("3400002", "A", 3, 1);                           // a second chute of one product
    qint32 nb = 0;
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(comptees, (QStringList{"A0102", "A0112", "A0201", "A0301"}));
    EXPECT_EQ(cips, (QStringList{"3400003", "3400002", "3400001", "3400002"}));
    EXPECT_EQ(nb, 4);

    // The list as the benchmark builds it: the same chutes, none kept beyond them.
    QList<InventaireCycle::Goulotte> liste;
    qint32 lues = 0;
    ASSERT_TRUE(inventaire.GoulottesAInventorier(0, liste, lues));
    EXPECT_EQ(lues, 4);
    EXPECT_EQ(liste.size(), 4);
}

TEST_F(InventaireCycleTest, AtMostTwoHundredPerCallTheRestAtTheNext)
{
    QStringList attendues;
    // Inserted out of code order: cabinet B's rows first, each cabinet's columns backwards.
    Meuble("B");
    for (const char* m : {"B", "A"})
        for (int rail = 1; rail <= 5; ++rail)
            for (int colonne = 25; colonne >= 1; --colonne) {
                Goulotte(QStringLiteral("35%1%2%3").arg(m).arg(rail).arg(colonne, 2, 10, QLatin1Char('0')), m, rail,
                         colonne);
                attendues << Posit(m, rail, colonne);
            }
    std::sort(attendues.begin(), attendues.end());
    ASSERT_EQ(attendues.size(), 250);

    qint32 nb = 0;
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(nb, 200);
    EXPECT_EQ(comptees, attendues.mid(0, 200));

    comptees.clear();
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(nb, 50);
    EXPECT_EQ(comptees, attendues.mid(200));

    comptees.clear();
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(nb, 0);
    EXPECT_TRUE(comptees.isEmpty());
}

// ------------------------------------------------------------------ giving way

// What happens from an event handler while the second chute is counted, and whether the
// duty then gives way before the third.
struct Cede {
    const char* nom;
    std::function<void(Station&)> avant;
    std::function<void(Station&)> pendant;
    bool cede;
};

class InventaireCede : public InventaireCycleTest, public ::testing::WithParamInterface<Cede> {};

TEST_P(InventaireCede, BeforeTheNextChute)
{
    const Cede& c = GetParam();
    TroisGoulottes();
    if (c.avant)
        c.avant(s());
    pendant = [&](int n) {
        if (n == 2)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { c.pendant(s()); }, Qt::QueuedConnection);
    };
    s().NbRelancesCycle = 2;
    qint32 nb = 0;
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(nb, c.cede ? 2 : 3);
    EXPECT_EQ(comptees, c.cede ? QStringList({"A0101", "A0103"}) : QStringList({"A0101", "A0103", "A0201"}));
    EXPECT_EQ(s().NbRelancesCycle, 0);
}

const Cede kCede[] = {
    {"EjectionPending", nullptr, [](Station& s) { s.EjectionAfaire = true; }, false},
    {"EjectionPendingServedByTheCycle", [](Station& s) { s.Options().SetValue("ChkAutoExeCdeExt", true); },
     [](Station& s) { s.EjectionAfaire = true; }, true},
    {"LoadingZoneBoxesNotStoredByTheCycle", nullptr,
     [](Station& s) {
         (void)s.BaseDAO.exec("INSERT INTO ULX_ListeProduits (Cip, Zone, Lieu, CodeChargeur) VALUES ('1', 'T', 'T0101', 1)");
     },
     false},
    {"LoadingZoneBoxesStoredByTheCycle",
     [](Station& s) { s.Options().SetValue("ChkAutoRangeBoiteDuTampon", true); },
     [](Station& s) {
         (void)s.BaseDAO.exec("INSERT INTO ULX_ListeProduits (Cip, Zone, Lieu, CodeChargeur) VALUES ('1', 'T', 'T0101', 1)");
     },
     true},
    {"AnotherStationsLoadingZoneBoxes",
     [](Station& s) { s.Options().SetValue("ChkAutoRangeBoiteDuTampon", true); },
     [](Station& s) {
         (void)s.BaseDAO.exec("INSERT INTO ULX_ListeProduits (Cip, Zone, Lieu, CodeChargeur) VALUES ('1', 'T', 'T0101', 2)");
     },
     false},
    {"ShelfBoxes", [](Station& s) { s.Options().SetValue("ChkAutoRangeBoiteDuTampon", true); },
     [](Station& s) {
         (void)s.BaseDAO.exec("INSERT INTO ULX_ListeProduits (Cip, Zone, Lieu, CodeChargeur) VALUES ('1', 'E', 'E0101', 1)");
     },
     false},
    {"DutyUnticked", nullptr, [](Station& s) { s.Options().SetValue("ChkAutoInventaireAutomate", false); }, true},
    {"CycleStopped", nullptr, [](Station& s) { s.Options().SetValue("ChkCycleAuto", false); }, true},
    {"Cancel", nullptr, [](Station& s) { s.ArretDemande = true; }, true},
    {"DaysTextChanged", nullptr, [](Station& s) { s.Options().SetText("Txt_NbJoursInventaireAutomate", "9"); }, true},
    {"DaysTextWrittenUnchanged", nullptr, [](Station& s) { s.Options().SetText("Txt_NbJoursInventaireAutomate", "10"); },
     false},
    {"DetailedTraceTicked", nullptr, [](Station& s) { s.Options().SetValue("Chk_Trace_Detaillee", true); }, false},
};

INSTANTIATE_TEST_SUITE_P(Inventaire, InventaireCede, ::testing::ValuesIn(kCede),
                         [](const ::testing::TestParamInfo<Cede>& i) { return std::string(i.param.nom); });

// ------------------------------------------------------------------ answers of the count

TEST_F(InventaireCycleTest, CountAnswersThatStopAndThatCount)
{
    struct Cas {
        const char* reponse;
        bool arrete;
    };
    const Cas cas[] = {
        {"Err:I04-Err:D05-Time out deplacement", true},
        {"Err:I03-Rep controlLasers: (Err:L03-Time Out carte Lasers)", true},
        {"Err:I03-defaut reponse carte control Lasers: Err:L13-Time Out carte Lasers", true},
        {"Err:I99-inconnu", true},
        {"Err:I08-goulotte inconnu", false},
        {"Err:I01-pos XZ inconnu", false},
        {"Err:I05-Hors Zone deplacement", false},
        {"Avt:I20-un avertissement", false},
        {"0", false},
    };
    Jours("0");
    TroisGoulottes();
    for (const Cas& c : cas) {
        comptees.clear();
        reponses = {{"A0103", QString::fromUtf8(c.reponse)}};
        s().NbRelancesCycle = 2;
        qint32 nb = 0;
        const QString r = Inventaire(nb);
        if (c.arrete) {
            EXPECT_EQ(r, "Err:F07-Inv. (" + QString::fromUtf8(c.reponse) + ")");
            EXPECT_EQ(comptees, (QStringList{"A0101", "A0103"})) << c.reponse;
            EXPECT_EQ(nb, 1) << c.reponse;
        } else {
            EXPECT_EQ(r, "Ok") << c.reponse;
            EXPECT_EQ(comptees, (QStringList{"A0101", "A0103", "A0201"})) << c.reponse;
            EXPECT_EQ(nb, 3) << c.reponse;
        }
        EXPECT_EQ(s().NbRelancesCycle, 0) << c.reponse;
    }

    // A failing first chute counts nothing: the restart counter stays.
    comptees.clear();
    reponses = {{"A0101", "Err:I04-Err:D05-Time out deplacement"}};
    s().NbRelancesCycle = 2;
    qint32 nb = 5;
    EXPECT_EQ(Inventaire(nb), "Err:F07-Inv. (Err:I04-Err:D05-Time out deplacement)");
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(s().NbRelancesCycle, 2);

    // A count the operator's cancel abandoned (its move stopped) ends the duty as the cancel
    // does: no error, that chute not counted.
    comptees.clear();
    reponses = {{"A0103", "Err:I04-Err:D02-Annul\r\n"}};
    pendant = [this](int n) {
        if (n == 2)
            s().ArretDemande = true;
    };
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(comptees, (QStringList{"A0101", "A0103"}));
    EXPECT_EQ(nb, 1);
}

TEST_F(InventaireCycleTest, DetailedTraceLines)
{
    Jours("10");
    TroisGoulottes();
    reponses = {{"A0103", "Err:I08-goulotte inconnu"}};
    qint32 nb = 0;
    ASSERT_EQ(Inventaire(nb), "Ok");
    EXPECT_TRUE(t.op.zone.isEmpty()) << t.op.zone.toStdString();

    s().Options().SetValue("Chk_Trace_Detaillee", true);
    ASSERT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(nb, 1);
    const QStringList lignes = LignesZone();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_TRUE(QRegularExpression(
                    "^  <t> 1 goulotte\\(s\\) à inventorier   temps fabrication liste pour inventaire \\d+ ms$")
                    .match(lignes[0])
                    .hasMatch())
        << lignes[0].toStdString();
    EXPECT_EQ(lignes[1], "C rep inventaire= Err:I08-goulotte inconnu");
}

// The list's time is a difference of two 64-bit clock readings: a station up for more than
// 24.8 days (2^31 ms) still reads it right.
TEST_F(InventaireCycleTest, ListTimeOnAClockPastThirtyOneBits)
{
    s().Options().SetValue("Chk_Trace_Detaillee", true);
    TroisGoulottes();
    t.clock.advance((qint64{1} << 31) - 5);
    // The list lets window events run after each row: the clock moves on by 10 ms meanwhile.
    QuandEvenement(&s().Position(), [] { return true; }, [this] { t.clock.advance(10); });
    qint32 nb = 0;
    ASSERT_EQ(Inventaire(nb), "Ok");
    EXPECT_TRUE(t.op.zone.contains(" 3 goulotte(s) à inventorier   temps fabrication liste pour inventaire 10 ms"))
        << t.op.zone.toStdString();
}

// ------------------------------------------------------------------ failures of the base

TEST_F(InventaireCycleTest, FailingStatementsAreErrors)
{
    Jours("0");
    TroisGoulottes();
    Execute("DROP TABLE ULX_DescGoulottes");
    qint32 nb = 4;
    EXPECT_TRUE(Inventaire(nb).startsWith("Err:F98-erreur base de données ("));
    EXPECT_TRUE(comptees.isEmpty());
    EXPECT_EQ(nb, 0);

    // The loading zone's box count, read before each chute.
    Execute("CREATE TABLE ULX_DescGoulottes (CodeGoulotte TEXT COLLATE NOCASE PRIMARY KEY, PosX INTEGER, PosZ INTEGER)");
    Execute("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ) VALUES ('A0101', 1, 1), ('A0103', 1, 1)");
    s().Options().SetValue("ChkAutoRangeBoiteDuTampon", true);
    // The server keeps the stored query over the table unless it goes too.
    Execute(testbases::OnServer() ? "DROP TABLE ULX_ListeProduits CASCADE" : "DROP TABLE ULX_ListeProduits");
    EXPECT_TRUE(Inventaire(nb).startsWith("Err:F98-erreur base de données ("));
    EXPECT_TRUE(comptees.isEmpty());
}

// ------------------------------------------------------------------ the lasers

// Each count leaves its laser on: a call that counted switches all of them off at its end,
// also when a later chute stopped it; a call that counted nothing sends nothing.
TEST_F(InventaireCycleTest, LasersOffAfterACount)
{
    peers::LaserBoardSimulator carte;
    ASSERT_EQ(RelieCarteLasers(s(), carte), "Ok");
    const auto allumes = [&carte] {
        QList<int> l;
        for (int laser = 1; laser <= 4; ++laser)
            if (carte.allume(laser))
                l << laser;
        return l;
    };
    // What the counts leave: their laser on.
    pendant = [&carte](int) { carte.fixeAllume(2, true); };

    Jours("0");
    qint32 nb = 0;
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_TRUE(carte.commandesRecues().isEmpty());

    TroisGoulottes();
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(carte.commandesRecues(), QStringList{"X$1000"});
    EXPECT_TRUE(allumes().isEmpty());

    // Stopped at its first chute, it counted nothing: the cycle's end switches them off.
    reponses = {{"A0101", "Err:I04-Err:D05-Time out deplacement"}};
    EXPECT_TRUE(Inventaire(nb).startsWith("Err:F07-"));
    EXPECT_EQ(carte.commandesRecues(), QStringList{"X$1000"});
    EXPECT_EQ(allumes(), QList<int>{2});

    reponses = {{"A0103", "Err:I04-Err:D05-Time out deplacement"}};
    EXPECT_TRUE(Inventaire(nb).startsWith("Err:F07-"));
    EXPECT_EQ(carte.commandesRecues(), (QStringList{"X$1000", "X$1000"}));
    EXPECT_TRUE(allumes().isEmpty());
}

// ------------------------------------------------------------------ end to end

// The real chute count on the simulated XZ controller and laser board: the due chutes are
// counted and written, a chute of a cabinet the machine does not know is not asked for, the
// next call finds nothing due, and the lasers end off.
TEST_F(InventaireCycleTest, CountsTheDueChutesOnTheSimulatedControllerAndLaserBoard)
{
    peers::XzControllerSimulator xz(peers::XzControllerSimulator::Genre::Carte);
    ASSERT_EQ(RelieControleurXZ(s(), t.clock, xz, peers::XzControllerSimulator::Genre::Carte), "Ok");
    Robot robot{s()};
    ASSERT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
    peers::LaserBoardSimulator carte;
    ASSERT_EQ(RelieCarteLasers(s(), carte), "Ok");
    // Laser 2 measures raw millimetres 215 mm from the tray's edge: 500 mm seen in a chute
    // 600 mm deep is 315 mm filled, three boxes of 100 mm.
    s().Params().TabLasers[2] = {136, 7, 0, 0, 0.0f, 1.0f, 0.0f, 0, 0, 215};
    carte.fixeValeur(2, 500);

    Meuble("C", 1, "A", false);
    Goulotte("3400001", "A", 1, 2);
    Goulotte("3400002", "A", 1, 1);
    Goulotte("3400003", "C", 1, 1);
    Execute("UPDATE PRODUITS SET LongBoite = 100");
    Execute("UPDATE posauto SET Stock = 1");

    InventaireLaser comptage(s(), robot, lasers);
    BrancheLasers(s(), lasers, comptage);
    Jours("10");
    s().NbRelancesCycle = 1;
    qint32 nb = 0;
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(nb, 2);
    EXPECT_EQ(s().NbRelancesCycle, 0);
    EXPECT_EQ(LignesBase(db(), "SELECT Stock, coalesce(MsgInv, '-') FROM posauto ORDER BY nPosAuto"),
              (QStringList{"3|Ok Ulmix", "3|Ok Ulmix", "1|-"}));
    // The count writes a line per chute it is asked for.
    EXPECT_TRUE(t.op.zone.contains(" inventaire: A0101 ") && t.op.zone.contains(" inventaire: A0102 "));
    EXPECT_FALSE(t.op.zone.contains(" inventaire: C0101 "));
    EXPECT_EQ(Valeur("SELECT count(*) FROM MemoModifQStock").toInt(), 2);
    EXPECT_EQ(carte.commandesRecues().last(), "X$1000");
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(carte.allume(n)) << n;

    const int commandes = static_cast<int>(carte.commandesRecues().size());
    EXPECT_EQ(Inventaire(nb), "Ok");
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(carte.commandesRecues().size(), commandes);
}

} // namespace

} // namespace inventaire_cycle_test
