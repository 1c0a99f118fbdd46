#include "station/cycle/EvenementsExceptionnels.h"

#include "peers/devices/XzControllerSimulator.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/ControlePresence.h"
#include "station/learning/DetectionTroncon.h"
#include "station/learning/InventaireLaser.h"
#include "station/learning/ReconnaissanceGoulottes.h"
#include "station/motion/Robot.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/QuandEvenement.h"
#include "tests/support/StockFixture.h"

#include <QCoreApplication>
#include <QHash>
#include <QSignalSpy>

namespace evenements_exceptionnels_test {

namespace {

using peers::XzControllerSimulator;

// Station 1 with its carriage on the simulated XZ board (travel 0..2000 mm, at 100/100 mm),
// a sound folder without files (a sound played shows as a missing file), and these cabinets:
// dispensing-machine cabinets A and B of the station, C of station 2, shelf cabinets E and F
// of the station, G of station 2. The chute count, the chute recognition and the presence
// check are scripted: each call is recorded, the count answers "3" unless told otherwise.
class EvenementsTest : public StockTest {
protected:
    EvenementsTest()
    {
        s().Traduction().InitMessages();
        s().RepertoireSons = t.env.path("sons");
        EXPECT_EQ(RelieControleurXZ(s(), t.clock, xz, XzControllerSimulator::Genre::Carte), "Ok");
        EXPECT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
        for (const auto& [nom, type, station] : {std::tuple{"A", "A", 1}, {"B", "A", 1}, {"C", "A", 2},
                                                 {"E", "E", 1}, {"F", "E", 1}, {"G", "E", 2}}) {
            Insere("ULX_DescMeubles", {{"NomMeuble", nom}, {"typeMeuble", type}, {"CodeChargeur", station},
                                       {"Face", 1}, {"profondeur", 600}});
            Insere("[base MEUBLES]", {{"MEUBLE", nom}, {"LongGoulotteMeuble", 600}});
        }
        s().SurInventaireGoulotteLaser = [this](const QString& cip, const QString& goulotte, bool eteindre) {
            appels << "inventaire " + goulotte + " " + cip + (eteindre ? " eteint" : "");
            if (pendantComptage)
                pendantComptage(goulotte);
            return reponses.value(goulotte, QStringLiteral("3"));
        };
        evenements.ReconnaissanceGoulottesPlateau = [this](const QString& plateau, bool supprimer, bool eteindre) {
            appels << QStringLiteral("reconnaissance '%1' %2 %3").arg(plateau).arg(supprimer).arg(eteindre);
            return QStringLiteral("Ok");
        };
        evenements.ControlePresenceBoites = [this](const QString& filtre, bool effacer, bool simulation) {
            appels << QStringLiteral("presence '%1' %2 %3").arg(filtre).arg(effacer).arg(simulation);
            return QStringLiteral("Ok");
        };
        t.op.zone.clear();
    }

    // A plateau, its corners learnt unless told otherwise.
    void Plateau(const QString& code, qint32 xg = 100, qint32 xd = 1100, qint32 zg = 500, qint32 zd = 500)
    {
        Insere("ULX_DescPlateaux",
               {{"CodePlateau", code}, {"posXgauche", xg}, {"posXdroit", xd}, {"posZgauche", zg}, {"posZdroit", zd}});
    }

    // A product, present and to be loaded unless told otherwise.
    void Produit(const QString& cip, bool present = true)
    {
        Insere("PRODUITS", {{"CIP", cip}, {"LIBELLE", "LIB " + cip}, {"PRESENT", present}, {"aCharger", true},
                            {"LargBoite", 60}, {"HautBoite", 30}, {"LongBoite", 100}});
    }

    // A chute of a product in the machine's table, and in the station's chute table.
    void Goulotte(const QString& code, const QString& cip)
    {
        Insere("posauto", {{"CIP", cip}, {"Meuble", code.left(1)}, {"Rail", code.mid(1, 2).toInt()},
                           {"Colonne", code.mid(3, 2).toInt()}, {"ORDRE", 1}, {"Stock", 2}});
        Insere("ULX_DescGoulottes", {{"CodeGoulotte", code}, {"PosX", 1000}, {"PosZ", 800}});
    }

    // Runs an item; the failed statement behind its result is kept in erreurBase.
    QString Lance(const QString& item) { return evenements.ExecuteEvenementExceptionnel(item, erreurBase); }
    platform::DbError erreurBase;

    // The carriage back at 100/100 mm.
    void ChariotAuDepart()
    {
        xz.fixePosition(200, 200);
        ASSERT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
    }
    QString Position() { return QStringLiteral("%1/%2").arg(s().Position().X()).arg(s().Position().Z()); }

    bool SonJoue(const QString& nom) const
    {
        return t.op.zone.contains("il manque le fichier son: " + t.env.path("sons") + "/" + nom + ".wav");
    }

    XzControllerSimulator xz{XzControllerSimulator::Genre::Carte};
    Robot robot{s()};
    EvenementsExceptionnels evenements{s(), robot};
    QStringList appels;
    QHash<QString, QString> reponses;
    std::function<void(const QString&)> pendantComptage;
};

// ------------------------------------------------------------------ running an item

// Every kind of item, in any case of its keyword, with its parameters read by position; short
// and odd items read nothing past their end.
TEST_F(EvenementsTest, ItemsRunTheOperationTheirKeywordNames)
{
    Produit("3400001");
    Produit("3400002");
    Produit("3400009", false);
    Goulotte("A0102", "3400001");
    Goulotte("A0101", "3400002");
    Goulotte("B0101", "3400001");
    Goulotte("A0201", "3400009"); // product not present
    struct Cas {
        const char* item;
        const char* resultat;
        QStringList appels;
        const char* position; // where the carriage ends
    };
    const Cas cas[] = {
        {"Inven. A01", "Ok", {"inventaire A0101 3400002", "inventaire A0102 3400001"}, "100/100"},
        {"INVEN. A0102", "Ok", {"inventaire A0102 3400001"}, "100/100"},
        {"inven. 3400001", "Ok", {"inventaire A0102 3400001", "inventaire B0101 3400001"}, "100/100"},
        {"Inven. *", "Ok", {"inventaire A0101 3400002", "inventaire A0102 3400001", "inventaire B0101 3400001"},
         "100/100"},
        {"Inven.   B  ", "Ok", {"inventaire B0101 3400001"}, "100/100"},
        // The parameter is taken as written.
        {"Inven. a01", "Err:XXX inconnue", {}, "100/100"},
        {"Inven. A02", "Err:XXX inconnue", {}, "100/100"},
        {"Inven. ", "Ok", {}, "100/100"},
        {"Inven.", "Ok", {}, "100/100"},
        {"Rgoul. A05   noclear", "Ok", {"reconnaissance 'A05' 0 0"}, "100/100"},
        {"RGOUL. A05", "Ok", {"reconnaissance 'A05' 1 0"}, "100/100"},
        {"rgoul. b12 NoClear", "Ok", {"reconnaissance 'b12' 0 0"}, "100/100"},
        {"Rgoul. A5", "Ok", {"reconnaissance 'A5' 1 0"}, "100/100"},
        {"Rgoul.", "Ok", {"reconnaissance '' 1 0"}, "100/100"},
        {"CtrlEtg. E02 SIMUL", "Ok", {"presence 'E02' 0 1"}, "100/100"},
        {"ctrletg. E02", "Ok", {"presence 'E02' 0 0"}, "100/100"},
        {"CTRLETG. E02 simul", "Ok", {"presence 'E02' 0 1"}, "100/100"},
        {"CtrlEtg. E", "Ok", {"presence 'E' 0 0"}, "100/100"},
        {"CtrlEtg.", "Ok", {"presence '' 0 0"}, "100/100"},
        {"PositAbs. 02000/02000", "Ok", {}, "2000/2000"},
        {"positabs. 01500/00800 position de repos", "Ok", {}, "1500/800"},
        {"PositAbs. 01500", "Ok", {}, "1500/100"},
        {"PositAbs. 0150", "Ok", {}, "150/100"},
        {"PositAbs. 00000/0080", "Ok", {}, "100/80"},
        {"PositAbs.", "Ok", {}, "100/100"},
        {"", "Ok", {}, "100/100"},
        {"Inven", "Err:XXX inconnue", {}, "100/100"},
        {" Inven. A01", "Err:XXX inconnue", {}, "100/100"},
        {"Bonjour", "Err:XXX inconnue", {}, "100/100"},
        {"x", "Err:XXX inconnue", {}, "100/100"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.item);
        ChariotAuDepart();
        appels.clear();
        t.op.zone.clear();
        const qint64 debut = t.clock.nowMs();
        EXPECT_EQ(Lance(QString::fromUtf8(c.item)), QString::fromUtf8(c.resultat));
        EXPECT_EQ(appels, c.appels);
        EXPECT_EQ(Position(), c.position);
        // A move is followed by its 5 s pause, on the station's clock.
        const bool deplacement = QString(c.item).toUpper().startsWith("POSITABS.");
        EXPECT_EQ(t.clock.nowMs() - debut >= 5000, deplacement);
        EXPECT_EQ(LignesZone().contains("C <t> Ok   tempo de 5s......"), deplacement) << t.op.zone.toStdString();
    }
}

TEST_F(EvenementsTest, FailedMoveIsTheResult)
{
    // Beyond what the controller's five-digit step field holds: refused, nothing sent.
    const QString r = Lance("PositAbs. 99999/01000");
    EXPECT_TRUE(r.startsWith("Err:D")) << r.toStdString();
    EXPECT_TRUE(LignesZone().contains("C <t> Erreur-défaut positionnement (" + r + ")")) << t.op.zone.toStdString();
    EXPECT_FALSE(t.op.zone.contains("tempo de 5s"));
    EXPECT_EQ(Position(), "100/100");
}

// The cancel key pressed before the event does not stop it; the emergency key does, at the
// first move, since only the operator's acknowledged restart clears it.
TEST_F(EvenementsTest, EventClearsTheCancelButNotTheEmergency)
{
    s().ArretDemande = true;
    EXPECT_EQ(Lance("PositAbs. 01000/01000"), "Ok");
    EXPECT_EQ(Position(), "1000/1000");
    EXPECT_FALSE(s().ArretDemande);

    ChariotAuDepart();
    s().ArretDemande = true;
    s().ArretUrgenceDemande = true;
    EXPECT_EQ(Lance("PositAbs. 01000/01000"), "Err:D01-ArretUrgence");
    EXPECT_TRUE(s().ArretUrgenceDemande);
    EXPECT_FALSE(s().ArretDemande);
    EXPECT_EQ(Position(), "100/100");
    EXPECT_TRUE(LignesZone().contains("C <t> Erreur-défaut positionnement (Err:D01-ArretUrgence)"))
        << t.op.zone.toStdString();
}

// Until the program hands the model the learning layer's routines, their items hold the cycle
// (a stopping error keeps the item first) rather than be dropped as unknown.
TEST_F(EvenementsTest, RecognitionAndPresenceItemsWithoutTheirRoutines)
{
    evenements.ReconnaissanceGoulottesPlateau = nullptr;
    evenements.ControlePresenceBoites = nullptr;
    QString detail;
    EXPECT_EQ(DecodeErreur(Lance("Rgoul. A05   noclear"), detail), "G99");
    EXPECT_EQ(DecodeErreur(Lance("CtrlEtg. E02"), detail), "I99");
}

// An inventory stops at a count that failed on the board or the carriage, or that the base
// refused to keep (its statement given beside), and gives its answer; any other answer counts
// as done and the walk goes on.
TEST_F(EvenementsTest, InventoryStopsOnBoardOrCarriageFailures)
{
    Produit("3400001");
    Goulotte("A0101", "3400001");
    Goulotte("A0102", "3400001");
    struct Cas {
        const char* reponse;
        bool arrete;
        int base; // the failed statement's number given beside, 0: none
    };
    const Cas cas[] = {
        {"Err:I99-inconnu", true, 0},
        {"Err:I04-Err:D05-Time out deplacement", true, 0},
        {"Err:I03-Rep controlLasers: (Err:L03-Time Out carte Lasers)", true, 0},
        {"Err:I98-erreur base de données (19: disque plein)", true, 19},
        {"Err:I08-goulotte inconnu", false, 0},
        {"Err:I05-Hors Zone deplacement", false, 0},
        {"Err:I01-pos XZ inconnu", false, 0},
        {"0", false, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reponse);
        appels.clear();
        reponses = {{"A0101", QString::fromUtf8(c.reponse)}};
        erreurBase = {7, QStringLiteral("d'avant")};
        EXPECT_EQ(Lance("Inven. A01"), c.arrete ? QString::fromUtf8(c.reponse) : QString("Ok"));
        EXPECT_EQ(appels.size(), c.arrete ? 1 : 2);
        EXPECT_EQ(erreurBase.number, c.base);
    }
    // The last chute's answer decides as well.
    reponses = {{"A0102", "Err:I04-Err:D01-ArretUrgence"}};
    EXPECT_EQ(Lance("Inven. A01"), "Err:I04-Err:D01-ArretUrgence");
}

TEST_F(EvenementsTest, CancelDuringAnInventoryEndsIt)
{
    Produit("3400001");
    for (const char* g : {"A0101", "A0102", "A0103"})
        Goulotte(g, "3400001");
    // The cancel key lands while the second chute is counted.
    pendantComptage = [this](const QString& goulotte) {
        if (goulotte == "A0102")
            s().ArretDemande = true;
    };
    s().ArretDemande = true; // an earlier cancel does not count
    EXPECT_EQ(Lance("Inven. A01"), QString::fromUtf8("Err:XXX annulation demandée"));
    EXPECT_EQ(appels, (QStringList{"inventaire A0101 3400001", "inventaire A0102 3400001"}));

    // A count that the cancel abandoned on its way (its move stopped) is the cancel too.
    appels.clear();
    reponses = {{"A0101", "Err:I04-Err:D02-Annul\r\n"}};
    pendantComptage = [this](const QString&) { s().ArretDemande = true; };
    EXPECT_EQ(Lance("Inven. A01"), QString::fromUtf8("Err:XXX annulation demandée"));
    EXPECT_EQ(appels, QStringList{"inventaire A0101 3400001"});
    reponses.clear();

    // Between chutes that are not counted as well.
    appels.clear();
    pendantComptage = nullptr;
    QuandEvenement(&s().Position(), [] { return true; }, [this] { s().ArretDemande = true; });
    EXPECT_EQ(Lance("Inven. A0103"), QString::fromUtf8("Err:XXX annulation demandée"));
    EXPECT_TRUE(appels.isEmpty());
}

// The real chute count on the simulated XZ controller and laser board, through the station's
// hook as the program wires it: both chutes of the plateau counted and written.
TEST_F(EvenementsTest, InventoryCountsOnTheSimulatedControllerAndLaserBoard)
{
    peers::LaserBoardSimulator carte;
    ASSERT_EQ(RelieCarteLasers(s(), carte), "Ok");
    // Laser 2 measures raw millimetres 215 mm from the tray's edge: 500 mm seen in a chute
    // 600 mm deep is 315 mm filled, three boxes of 100 mm.
    s().Params().TabLasers[2] = {136, 7, 0, 0, 0.0f, 1.0f, 0.0f, 0, 0, 215};
    carte.fixeValeur(2, 500);
    CarteLasers lasers(s());
    InventaireLaser comptage(s(), robot, lasers);
    BrancheLasers(s(), lasers, comptage);
    Produit("3400001");
    Goulotte("A0101", "3400001");
    Goulotte("A0102", "3400001");
    Goulotte("C0101", "3400001"); // another station's: the count refuses it

    EXPECT_EQ(Lance("Inven. 3400001"), "Ok");
    EXPECT_EQ(LignesBase(db(), "SELECT Stock FROM posauto ORDER BY nPosAuto").join(','), "3,3,2");
    EXPECT_TRUE(carte.allume(2)); // the cycle switches the lasers off at its end
}

// The real presence check of a shelf plateau, its laser simulated (the front box 100 mm in,
// the back of the shelf at 320 mm): a dry run only lists, the real run deletes the box in
// front of the one seen; the list window keeps what it held.
TEST_F(EvenementsTest, ShelfCheckItemRunsThePresenceCheck)
{
    CarteLasers lasers(s());
    ControlePresence controle(s(), robot, lasers);
    evenements.ControlePresenceBoites = [&controle](const QString& filtre, bool effaceListe, bool simulation) {
        return controle.ControlePresenceBoites(filtre, effaceListe, simulation);
    };
    s().Options().SetValue("ChkSimulLaser", true);
    s().Params().TabLasers[1] = {168, 60, 195, 225, 0.0f, 1.0f, 0.0f, 4, 10, 50};
    QList<qint32> boites;
    for (const int y : {0, 100})
        boites << Insere("ULX_ListeProduits", {{"Cip", "3400001"}, {"Libelle", "LIB"}, {"Largeur", 60},
                                               {"Longueur", 100}, {"Hauteur", 30}, {"CodeChargeur", 1}, {"Zone", "E"},
                                               {"Lieu", "E01"}, {"PosX", 300}, {"PosZ", 1500}, {"PosY", y},
                                               {"Face", 1}})
                      .toInt();
    const auto restantes = [this] {
        return LignesBase(db(), "SELECT \"index\" FROM ULX_ListeProduits ORDER BY \"index\"").join(',');
    };
    const QString toutes = QStringLiteral("%1,%2").arg(boites[0]).arg(boites[1]);
    t.op.liste = "avant\r\n";

    EXPECT_EQ(Lance("CtrlEtg. E01 SIMUL"), "Ok");
    EXPECT_EQ(restantes(), toutes);
    EXPECT_TRUE(t.op.liste.startsWith("avant\r\n"));
    EXPECT_TRUE(t.op.liste.contains("Simulation ")) << t.op.liste.toStdString();

    EXPECT_EQ(Lance("CtrlEtg. E02"), "Ok");
    EXPECT_EQ(restantes(), toutes);
    EXPECT_EQ(Lance("CtrlEtg. E01"), "Ok");
    EXPECT_EQ(restantes(), QString::number(boites[1]));
    EXPECT_TRUE(t.op.liste.startsWith("avant\r\n"));
}

// The real chute recognition of a plateau, its laser simulated (its 21 made-up walls make 15
// chutes of a plateau of rail type R15): the item the builder writes keeps the plateau's
// known chutes, one without "noclear" deletes them first.
TEST_F(EvenementsTest, RecognitionItemRunsTheChuteRecognition)
{
    CarteLasers lasers(s());
    DetectionTroncon detection(s(), robot, lasers);
    ReconnaissanceGoulottes reconnaissance(s(), robot, lasers, detection);
    evenements.ReconnaissanceGoulottesPlateau = [&reconnaissance](const QString& plateau, bool supprimer,
                                                                  bool eteindre) {
        return reconnaissance.ReconnaissanceGoulottesPlateau(plateau, supprimer, eteindre);
    };
    s().Options().SetValue("ChkSimulLaser", true);
    // The scan's speeds as the board's fields take them; the board's edges are read while the
    // carriage runs, each read taking a little time on the virtual clock, as on the line.
    ParamDeplXZ& p = s().Params().ParamXZ;
    p.XvitesseMin_frw = p.ZvitesseMin_frw = 10;
    p.XvitesseMAX = p.ZvitesseMAX = 500;
    p.XvitesseApprenti = p.ZvitesseApprenti = 200;
    p.XdistanceArret = p.ZdistanceArret = 100;
    xz.fixeDefaut(XzControllerSimulator::Commande::Position, {"", peers::Reponse::Tardive, 15});
    s().Params().TabLasers[1].OffsetX = 168;
    s().Params().TabLasers[1].OffsetZ = 60;
    Plateau("A05", 365, 1400, 800, 800);
    Insere("DescPlateaux", {{"codePlateau", "A05"}, {"TypeRail", "R15"}});
    Insere("ULX_DescGoulottes", {{"CodeGoulotte", "A0599"}, {"PosX", 1}, {"PosZ", 1}});
    const auto goulottes = [this] {
        return Valeur("SELECT count(*) || ' ' || coalesce(sum(CASE WHEN CodeGoulotte = 'A0599' THEN 1 ELSE 0 END), 0) "
                      "FROM ULX_DescGoulottes "
                      "WHERE CodeGoulotte LIKE 'A05%'")
            .toString();
    };

    EXPECT_EQ(Lance("Rgoul. A05   noclear"), "Ok");
    EXPECT_EQ(goulottes(), "16 1");
    EXPECT_EQ(Lance("Rgoul. A05"), "Ok");
    EXPECT_EQ(goulottes(), "15 0");
    // A plateau it does not know stops the cycle.
    EXPECT_EQ(Lance("Rgoul. A06   noclear"), "Err:G01-coordonnée Plateau inconnu");
}

// ------------------------------------------------------------------ the builders

TEST_F(EvenementsTest, ShelfCheckBuilderNeedsALoggedInUser)
{
    Plateau("E01");
    EXPECT_TRUE(s().UtilisateurSav.isEmpty());
    evenements.Bt_Ajout_Event_ControleEtagere_Click();
    EXPECT_TRUE(evenements.Items().isEmpty());
    EXPECT_TRUE(t.op.prompts.isEmpty());
    EXPECT_TRUE(LignesZone().contains(QString::fromUtf8(
        "  <t> ***** Vous n'avez pas le droit d'utiliser cette fonction (controle étagère), vous devez être un "
        "utilisateur identifié *****")))
        << t.op.zone.toStdString();
    EXPECT_TRUE(SonJoue("FinCyCleAutomatique"));
}

// Each builder asks its message and adds one item per plateau it selects, in code order, each
// with its line.
TEST_F(EvenementsTest, PlateauBuildersTakeThisStationsPlateauxOfTheirKind)
{
    s().UtilisateurSav = "technicien";
    for (const char* p : {"E02", "E01", "F01", "G01", "A01", "A03", "B01", "C01"})
        Plateau(p);
    Plateau("A02", 100, 1100, 0, 500); // not learnt
    struct Cas {
        void (EvenementsExceptionnels::*builder)();
        int message;
        const char* saisie;
        QStringList items;
    };
    using E = EvenementsExceptionnels;
    const Cas cas[] = {
        {&E::Bt_Ajout_Event_ControleEtagere_Click, 50, "E", {"CtrlEtg. E01", "CtrlEtg. E02"}},
        {&E::Bt_Ajout_Event_ControleEtagere_Click, 50, "e02", {"CtrlEtg. E02"}},
        {&E::Bt_Ajout_Event_ControleEtagere_Click, 50, "*", {"CtrlEtg. E01", "CtrlEtg. E02", "CtrlEtg. F01"}},
        {&E::Bt_Ajout_Event_ControleEtagere_Click, 50, "E0", {}},
        {&E::Bt_Ajout_Event_ControleEtagere_Click, 50, "E011", {}},
        {&E::Bt_Ajout_Event_ControleEtagere_Click, 50, "G", {}},
        {&E::Bt_Ajout_Event_ControleEtagere_Click, 50, "", {}},
        {&E::Bt_Ajout_Events_Inventaire_Click, 51, "A", {"Inven. A01", "Inven. A03"}},
        {&E::Bt_Ajout_Events_Inventaire_Click, 51, "*", {"Inven. A01", "Inven. A03", "Inven. B01"}},
        {&E::Bt_Ajout_Events_Inventaire_Click, 51, "a03", {"Inven. A03"}},
        {&E::Bt_Ajout_Events_Inventaire_Click, 51, "A02", {}},
        {&E::Bt_Ajout_Events_Inventaire_Click, 51, "C", {}},
        {&E::Bt_Ajout_Events_Inventaire_Click, 51, "E", {}},
        {&E::Bt_Ajout_Events_Inventaire_Click, 51, "", {}},
        {&E::Bt_Ajout_Events_RecoGoulX_Click, 52, "*",
         {"Rgoul. A01   noclear", "Rgoul. A02   noclear", "Rgoul. A03   noclear", "Rgoul. B01   noclear"}},
        {&E::Bt_Ajout_Events_RecoGoulX_Click, 52, "b", {"Rgoul. B01   noclear"}},
        {&E::Bt_Ajout_Events_RecoGoulX_Click, 52, "A02", {"Rgoul. A02   noclear"}},
        {&E::Bt_Ajout_Events_RecoGoulX_Click, 52, "A0", {}},
        {&E::Bt_Ajout_Events_RecoGoulX_Click, 52, "C01", {}},
        {&E::Bt_Ajout_Events_RecoGoulX_Click, 52, "E", {}},
        {&E::Bt_Ajout_Events_RecoGoulX_Click, 52, "", {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.message) + " " + c.saisie);
        evenements.Bt_Supp_All_Events_Click();
        t.op.prompts.clear();
        t.op.zone.clear();
        t.op.inputAnswers << QString::fromUtf8(c.saisie);
        (evenements.*c.builder)();
        ASSERT_EQ(t.op.prompts.size(), 1);
        EXPECT_EQ(t.op.prompts[0].text, s().Traduction().Message(c.message));
        EXPECT_EQ(evenements.Items(), c.items);
        // One line per item, naming its plateau.
        const QStringList lignes = LignesZone();
        ASSERT_EQ(lignes.size(), c.items.size()) << t.op.zone.toStdString();
        for (int i = 0; i < lignes.size(); ++i) {
            const QString plateau = c.items[i].section(' ', 1, 1);
            const QString attendue = c.message == 50   ? QString::fromUtf8("  <t> ajout Events : controle étagère ")
                                     : c.message == 51 ? QString("  <t> ajout Events : inventaire ")
                                                       : QString("  <t> ajout Events : recherche positions goulottes "
                                                                 "sur plateau: ");
            EXPECT_EQ(lignes[i], attendue + plateau);
        }
    }
    EXPECT_EQ(t.op.unanswered, 0);
}

// The recognition builder's walk ends at the cancel key.
TEST_F(EvenementsTest, RecognitionBuilderStopsOnCancel)
{
    for (const char* p : {"A01", "A02", "A03", "B01"})
        Plateau(p);
    QuandEvenement(&s().Position(), [this] { return evenements.Items().size() == 2; },
                   [this] { s().ArretDemande = true; });
    t.op.inputAnswers << "*";
    evenements.Bt_Ajout_Events_RecoGoulX_Click();
    EXPECT_EQ(evenements.Items(), (QStringList{"Rgoul. A01   noclear", "Rgoul. A02   noclear"}));
}

// An inventory of five characters is a chute of the chute table, or else a product code; any
// other length than 1 or 3 is a product code, decoded as the scanner's.
TEST_F(EvenementsTest, InventoryBuilderTakesAChuteOrAProduct)
{
    Produit("3400001");
    Produit("12345");
    Produit("3400009", false);
    Goulotte("A0101", "3400001");
    Goulotte("C0101", "12345"); // a chute of another station counts for the product
    Goulotte("A0102", "3400009");
    Insere("ULX_DescGoulottes", {{"CodeGoulotte", "Z0101"}, {"PosX", 0}, {"PosZ", 0}});
    struct Cas {
        const char* saisie;
        QStringList items;
        QStringList lignes;
    };
    const Cas cas[] = {
        {"a0101", {"Inven. A0101"}, {"  <t> ajout Events : inventaire A0101"}},
        {"Z0101", {"Inven. Z0101"}, {"  <t> ajout Events : inventaire Z0101"}},
        {"A0199",
         {},
         {"  <t> ajout Events : A0199 n'est pas une goulotte valide pour l'ulmix",
          "  <t> ajout Events : A0199 n'est pas un produit dans l'automate (avec une goulotte ulmix valide)"}},
        {"12345",
         {"Inven. 12345"},
         {"  <t> ajout Events : 12345 n'est pas une goulotte valide pour l'ulmix",
          "  <t> ajout Events : inventaire 12345"}},
        // Outside text goes to the base as a value: a quote in it is a character like any other.
        // As a product code, the keyboard's digit row reads "'" as 4 and "-" as 6.
        {"'<>'-",
         {},
         {"  <t> ajout Events : '<>'- n'est pas une goulotte valide pour l'ulmix",
          "  <t> ajout Events : 4<>46 n'est pas un produit dans l'automate (avec une goulotte ulmix valide)"}},
        {"3400001", {"Inven. 3400001"}, {"  <t> ajout Events : inventaire 3400001"}},
        {"3400009",
         {},
         {"  <t> ajout Events : 3400009 n'est pas un produit dans l'automate (avec une goulotte ulmix valide)"}},
        {"34", {}, {"  <t> ajout Events : 34 n'est pas un produit dans l'automate (avec une goulotte ulmix valide)"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.saisie);
        evenements.Bt_Supp_All_Events_Click();
        t.op.zone.clear();
        t.op.inputAnswers << QString::fromUtf8(c.saisie);
        evenements.Bt_Ajout_Events_Inventaire_Click();
        EXPECT_EQ(evenements.Items(), c.items);
        EXPECT_EQ(LignesZone(), c.lignes);
    }
}

TEST_F(EvenementsTest, ControlBuilderMovesToTwoThousandTwoThousand)
{
    evenements.Bt_Ajout_Events_Control2000_Click();
    EXPECT_EQ(evenements.Items(), QStringList{"PositAbs. 02000/02000"});
    EXPECT_EQ(LignesZone(), QStringList{"  <t> ajout Events : position 2000/2000"});
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

// The rest position 01 of this station, first by code, zero-filled to five digits; one that
// is not learnt or does not fit five digits is unknown, never cut to fit.
TEST_F(EvenementsTest, RestBuilderTakesThisStationsRestPosition)
{
    struct Position {
        const char* code;
        qint32 x, z;
    };
    struct Cas {
        QList<Position> positions;
        const char* item; // nullptr: unknown
    };
    const Cas cas[] = {
        {{}, nullptr},
        {{{"A-REPO-01", 1500, 800}}, "PositAbs. 01500/00800 position de repos"},
        {{{"E-REPO-01", 7, 99999}}, "PositAbs. 00007/99999 position de repos"},
        {{{"B-REPO-01", 1500, 800}, {"A-REPO-01", 1200, 700}}, "PositAbs. 01200/00700 position de repos"},
        {{{"C-REPO-01", 1500, 800}, {"A-REPO-02", 1200, 700}}, nullptr},
        {{{"A-REPO-01", 0, 800}}, nullptr},
        {{{"A-REPO-01", 1500, 0}}, nullptr},
        {{{"A-REPO-01", -1500, 800}}, nullptr},
        {{{"A-REPO-01", 100000, 800}}, nullptr},
        {{{"A-REPO-01", 1500, 123456}}, nullptr},
        {{{"A-REPO-01", 0, 0}, {"B-REPO-01", 1500, 800}}, nullptr},
    };
    for (const Cas& c : cas) {
        Execute("DELETE FROM ULX_DescGoulottes");
        QString nom;
        for (const Position& p : c.positions) {
            Insere("ULX_DescGoulottes", {{"CodeGoulotte", p.code}, {"PosX", p.x}, {"PosZ", p.z}});
            nom += QStringLiteral("%1 %2/%3 ").arg(p.code).arg(p.x).arg(p.z);
        }
        SCOPED_TRACE(nom.toStdString());
        evenements.Bt_Supp_All_Events_Click();
        t.op.zone.clear();
        evenements.Bt_Ajout_Events_Pos_Repos_Click();
        if (c.item) {
            const QString item = QString::fromUtf8(c.item);
            EXPECT_EQ(evenements.Items(), QStringList{item});
            EXPECT_EQ(LignesZone(), QStringList{QStringLiteral("  <t> ajout Events : position repos %1/%2")
                                                    .arg(item.mid(10, 5).toInt())
                                                    .arg(item.mid(16, 5).toInt())});
        } else {
            EXPECT_TRUE(evenements.Items().isEmpty());
            EXPECT_EQ(LignesZone(), QStringList{"  <t> position repos inconnue"});
        }
    }
}

// ------------------------------------------------------------------ deleting and the label

TEST_F(EvenementsTest, DoubleClickDeletesTheSelectedItemAndTheButtonAll)
{
    for (const char* p : {"A01", "A02", "A03"})
        Plateau(p);
    t.op.inputAnswers << "*";
    evenements.Bt_Ajout_Events_RecoGoulX_Click();
    ASSERT_EQ(evenements.Items().size(), 3);
    t.op.zone.clear();
    QSignalSpy items(&evenements, &EvenementsExceptionnels::ItemsChanged);

    // Nothing selected: nothing deleted.
    evenements.Lst_Events_Exceptionnels_DblClick();
    EXPECT_EQ(evenements.Items().size(), 3);
    EXPECT_TRUE(t.op.zone.isEmpty());
    EXPECT_EQ(items.count(), 0);

    evenements.Selectionne(1);
    evenements.Lst_Events_Exceptionnels_DblClick();
    EXPECT_EQ(evenements.Items(), (QStringList{"Rgoul. A01   noclear", "Rgoul. A03   noclear"}));
    EXPECT_EQ(LignesZone(), QStringList{"  <t> suppr. EVENTS: Rgoul. A02   noclear"});
    EXPECT_EQ(evenements.Selection(), -1);
    EXPECT_EQ(items.count(), 1);

    // The selection stays on its item when the cycle removes the first one.
    evenements.Selectionne(1);
    evenements.RetirePremierSi("Rgoul. A03   noclear");
    EXPECT_EQ(evenements.Items().size(), 2);
    evenements.RetirePremierSi("Rgoul. A01   noclear");
    EXPECT_EQ(evenements.Items(), QStringList{"Rgoul. A03   noclear"});
    EXPECT_EQ(evenements.Selection(), 0);

    t.op.zone.clear();
    evenements.Bt_Supp_All_Events_Click();
    EXPECT_TRUE(evenements.Items().isEmpty());
    EXPECT_EQ(evenements.Selection(), -1);
    EXPECT_TRUE(t.op.zone.isEmpty());
    evenements.RetirePremierSi("Rgoul. A03   noclear");
    evenements.Selectionne(0);
    EXPECT_EQ(evenements.Selection(), -1);
}

TEST_F(EvenementsTest, LabelStartsAsFourDotsAndShowsWhatTheCycleWrites)
{
    EXPECT_EQ(evenements.Libelle(), "....");
    QSignalSpy libelle(&evenements, &EvenementsExceptionnels::LibelleChanged);
    evenements.AfficheLibelle("Inven. A01", EvenementsExceptionnels::kJaune);
    EXPECT_EQ(evenements.Libelle(), "Inven. A01");
    EXPECT_EQ(evenements.CouleurLibelle(), 0x00FFFFu);
    EXPECT_EQ(libelle.count(), 1);
}

} // namespace

} // namespace evenements_exceptionnels_test
