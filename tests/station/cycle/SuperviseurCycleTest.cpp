#include "station/cycle/SuperviseurCycle.h"

#include "station/learning/ApprentissageGeometrie.h"
#include "station/learning/InventaireLaser.h"
#include "station/startup/Demarrage.h"
#include "tests/station/cycle/PasseScriptee.h"
#include "tests/support/QuandEvenement.h"

#include "peers/siblings/BrelithUdp.h"
#include "platform/signals/StopSignals.h"

#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <ostream>

namespace superviseur_cycle_test {

// The supervisor over the scripted pass: the journal of the cycle's errors and the program's
// quit are recorded. Each pass runs one turn unless a test says otherwise.
class SuperviseurCycleTest : public CycleAutomatiqueTest {
protected:
    SuperviseurCycleTest()
    {
        s().SurNoteModifProduitsParams = [this](const QString& quoi, const QString& element, const QString& detail,
                                                const QString& qui) {
            EXPECT_TRUE(element.isEmpty());
            EXPECT_TRUE(qui.isNull());
            journal << quoi + "=" + detail;
        };
        superviseur.Quitter = [this] { ++quitte; };
        Coche("ChkAutoRestartSurErreur");
        Coche("ChkVideGripperAvantDepartCycle");
    }

    // Passes whose first turn's inventory answers the given results, one per pass: an error
    // ends the pass, "Ok" lets it stop at the next turn.
    void Passes(const QStringList& resultats)
    {
        passe.reponses["inventaire"] = resultats;
        Coche("ChkAutoInventaireAutomate");
        // One turn a pass: the inventory answers, then the next head unticks.
        passe.arret = [this](int tour) { return tour > 1 || passe.reponses["inventaire"].isEmpty(); };
    }
    int NbPasses() const { return static_cast<int>(passe.journal.count("lasers off")); }
    QStringList Zone(const QString& filtre) const { return LignesZone().filter(filtre); }

    SuperviseurCycle superviseur{s(), robot, passe};
    QStringList journal;
    int quitte = 0;
};

TEST_F(SuperviseurCycleTest, ErrorsAreJournalledAndRestartedAtMostTwiceInARow)
{
    struct Cas {
        const char* nom;
        QStringList resultats;
        bool relance;
        int passes;
        int journaux;
    };
    const Cas cas[] = {
        {"one error then a stop", {"Err:H04-x", "Ok"}, true, 2, 1},
        {"three errors end it", {"Err:H04-x", "Err:H04-x", "Err:H04-x", "Ok"}, true, 3, 3},
        {"restart unticked", {"Err:H04-x", "Ok"}, false, 1, 1},
    };
    for (const Cas& c : cas) {
        journal.clear();
        passe.journal.clear();
        t.op.zone.clear();
        Passes(c.resultats);
        Coche("ChkAutoRestartSurErreur", c.relance);
        superviseur.Bt_DemarreCycleComplet_Click();
        EXPECT_EQ(NbPasses(), c.passes) << c.nom;
        EXPECT_EQ(journal.size(), c.journaux) << c.nom;
        EXPECT_EQ(journal.value(0), "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)") << c.nom;
        EXPECT_EQ(Zone("FIN CYCLE AUTOMATIQUE").size(), 1) << c.nom;
        EXPECT_FALSE(superviseur.EnCours());
        EXPECT_TRUE(superviseur.DemarrageVisible());
    }
}

TEST_F(SuperviseurCycleTest, RestartWaitsFiveSecondsThenResetsReferencesAndEmpties)
{
    Passes({"Err:H04-x", "Ok"});
    Coche("ChkVideGripperAvantDepartCycle", false);
    qint64 fin = 0, debut = 0;
    passe.pendant = [&](const QString& op) {
        if (op == "lasers off" && debut == 0)
            fin = Maintenant();
        if (op == "RESET")
            debut = Maintenant();
    };
    superviseur.Bt_DemarreCycleComplet_Click();
    // The first pass without emptying (the box unticked, and ticked again at once), the
    // restart with reset, reference and emptying.
    EXPECT_EQ(Operations({"RESET", "REF", "poubelle", "lasers"}),
              (QStringList{"lasers off", "RESET", "REF", "poubelle", "lasers off"}));
    EXPECT_TRUE(s().Options().Value("ChkVideGripperAvantDepartCycle"));
    EXPECT_GE(debut - fin, 5000);
    EXPECT_EQ(Zone("RELANCE"), QStringList{"  <t> RELANCE CYCLE AUTOMATIQUE après 1 ERREUR(s)"});
    EXPECT_EQ(Zone("msg fin cycle auto=").size(), 2);
}

TEST_F(SuperviseurCycleTest, WorkBetweenErrorsRenewsTheRestarts)
{
    // Errors, with an ejection done in the second and the fourth pass before they fail.
    Passes({"Err:H04-x", "Err:H04-x", "Err:H04-x", "Err:H04-x", "Ok"});
    Coche("ChkAutoExeCdeExt");
    int pass = 0;
    passe.pendant = [&](const QString& op) {
        if (op == "RESET" || op == "poubelle")
            return;
        if (op == "version" && passe.tours == 1) {
            ++pass;
            if (pass == 2 || pass == 4)
                passe.reponses["rech"] = {"12", "0"};
        }
    };
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_EQ(NbPasses(), 5);
    EXPECT_EQ(journal.size(), 4);
}

// A database error, the pass's own or a step's however wrapped: journalled, then the cycle
// ends with no restart (no reset, no bin) and says the boxes named are to be checked.
TEST_F(SuperviseurCycleTest, DatabaseErrorsEndTheCycleWithoutRestart)
{
    Coche("ChkAutoExeCdeExt");
    passe.reponses["rech"] = {"db:disk I/O error"};
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_EQ(NbPasses(), 1);
    EXPECT_EQ(journal, QStringList{"ErrCycleAuto=Err:F99-disk I/O error"});
    EXPECT_TRUE(Zone("RELANCE").isEmpty());
    EXPECT_EQ(Zone(" ERREUR BASE DE DONNEES: cycle arrêté sans relance").size(), 1);

    journal.clear();
    passe.journal.clear();
    t.op.zone.clear();
    Passes({"db:Err:F07-Inv. (Err:I98-disk I/O error)", "Ok"});
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_EQ(NbPasses(), 1);
    EXPECT_EQ(journal, QStringList{"ErrCycleAuto=Err:F07-inv.Auto (Err:F07-Inv. (Err:I98-disk I/O error))"});
    EXPECT_TRUE(Zone("RELANCE").isEmpty());
    EXPECT_FALSE(passe.journal.contains("RESET"));
    EXPECT_EQ(Zone(" ERREUR BASE DE DONNEES: cycle arrêté sans relance").size(), 1);
}

TEST_F(SuperviseurCycleTest, SafetyHoldOnThePlcOnly)
{
    struct Cas {
        const char* armoire;
        QString securite;
        bool tient;
    };
    const Cas cas[] = {
        {"OMRON", "AU porte", true}, {"OMRON", "NR rearmement", true}, {"OMRON", "DL lecture", true},
        {"OMRON", "SG gripper", false}, {"", "DL lecture", false},
    };
    for (const Cas& c : cas) {
        passe.journal.clear();
        s().Params().ParamXZ.typeArmoire = c.armoire;
        passe.reponses["securite trace"] = QStringList(3, c.securite);
        const qint64 debut = Maintenant();
        superviseur.Bt_DemarreCycleComplet_Click();
        EXPECT_EQ(NbPasses(), 1) << c.securite.toStdString();
        const qint64 attente = c.tient ? 3 * 3000 : 0;
        EXPECT_GE(Maintenant() - debut, attente) << c.securite.toStdString();
        EXPECT_LT(Maintenant() - debut, attente + 3000) << c.securite.toStdString();
        passe.reponses.clear();
    }
}

TEST_F(SuperviseurCycleTest, StopButtonEndsAHold)
{
    s().Params().ParamXZ.typeArmoire = "OMRON";
    passe.reponses["securite trace"] = QStringList(100, "AU porte");
    passe.pendant = [&](const QString& op) {
        if (op == "securite trace" && passe.journal.count("securite trace") == 3)
            superviseur.Bt_ArretCycleAuto_Click();
    };
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_EQ(NbPasses(), 0);
    EXPECT_EQ(passe.journal.count("securite trace"), 3);
    EXPECT_EQ(s().Onglets().Courant("SSTab1"), 1);
    EXPECT_EQ(Zone("FIN CYCLE AUTOMATIQUE").size(), 1);
}

TEST_F(SuperviseurCycleTest, EmergencyKeyEndsTheCycleWithoutRestart)
{
    // In a pass, in a safety hold and in the wait before a restart.
    struct Cas {
        const char* ou;
        const char* armoire;
        QString operation;
    };
    const Cas cas[] = {
        {"pass", "", "inventaire"},
        {"hold", "OMRON", "securite trace"},
        {"restart wait", "", "lasers off"},
    };
    for (const Cas& c : cas) {
        passe.journal.clear();
        s().ArretUrgenceDemande = false;
        s().Params().ParamXZ.typeArmoire = c.armoire;
        Passes({"Err:H04-x", "Err:H04-x"});
        if (QString(c.ou) == "hold")
            passe.reponses["securite trace"] = {"AU porte"};
        passe.pendant = [&](const QString& op) {
            if (op == c.operation && passe.journal.count(op) == 1)
                superviseur.Bt_Touche_ArrUrg_Click();
        };
        superviseur.Bt_DemarreCycleComplet_Click();
        EXPECT_TRUE(Operations({"RESET", "REF"}).isEmpty()) << c.ou;
        EXPECT_FALSE(superviseur.EnCours());
        EXPECT_TRUE(s().ArretUrgenceDemande);
        EXPECT_TRUE(s().ArretDemande);
        EXPECT_FALSE(s().Options().Value("ChkCycleAuto"));
        passe.pendant = nullptr;
    }
    EXPECT_TRUE(t.op.zone.contains("{touche Arret Urgence}"));
}

TEST_F(SuperviseurCycleTest, StartAfterTheEmergencyKeyNeedsTheOperatorsYes)
{
    s().ArretUrgenceDemande = true;
    // Start-up never acknowledges it.
    superviseur.DemarreCycleAuDemarrage();
    EXPECT_TRUE(passe.journal.isEmpty());
    EXPECT_TRUE(s().ArretUrgenceDemande);
    EXPECT_TRUE(t.op.prompts.isEmpty());
    // No, the default: nothing starts.
    superviseur.Bt_DemarreCycleComplet_Click();
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.unanswered, 1);
    EXPECT_TRUE(passe.journal.isEmpty());
    EXPECT_TRUE(s().ArretUrgenceDemande);
    t.op.boxAnswers.enqueue(MsgAnswer::Yes);
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_FALSE(s().ArretUrgenceDemande);
    EXPECT_EQ(NbPasses(), 1);
}

TEST_F(SuperviseurCycleTest, NeverTwiceNorBesideAGripperFunction)
{
    s().FonctionGripperEnCours = true;
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_TRUE(passe.journal.isEmpty());
    s().FonctionGripperEnCours = false;
    int dedans = 0;
    passe.pendant = [&](const QString& op) {
        if (op == "version") {
            superviseur.Bt_DemarreCycleComplet_Click();
            superviseur.DemarreCycleAuDemarrage();
            ++dedans;
        }
    };
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_EQ(NbPasses(), 1);
    EXPECT_EQ(Zone("DEBUT DE CYCLE").size(), 2 - 1);
    EXPECT_GE(dedans, 1);
}

TEST_F(SuperviseurCycleTest, QuitWhileRunningStopsThenQuits)
{
    passe.arret = [](int) { return false; };
    Coche("ChkAutoReassortInterneAutomate");
    passe.pendant = [&](const QString& op) {
        if (op == "reassort") {
            EXPECT_TRUE(superviseur.ReporteFin());
            EXPECT_EQ(quitte, 0);
        }
    };
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_EQ(quitte, 1);
    EXPECT_EQ(NbPasses(), 1);
    // Nothing of the cycle starts after.
    passe.journal.clear();
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_TRUE(passe.journal.isEmpty());
}

TEST_F(SuperviseurCycleTest, ExternalStopWhileRunningThenQuits)
{
    passe.arret = [](int) { return false; };
    passe.pendant = [&](const QString& op) {
        if (op == "version") {
            s().Freres().ArretExterne = true;
            superviseur.Bt_ArretCycleAuto_Click();
        }
    };
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_EQ(quitte, 1);
}

TEST_F(SuperviseurCycleTest, QuitWhileIdleIsNotDeferred)
{
    EXPECT_FALSE(superviseur.ReporteFin());
    EXPECT_EQ(quitte, 0);
}

TEST_F(SuperviseurCycleTest, CancelKeyEndsThePassWithOk)
{
    passe.arret = [](int) { return false; };
    Passes({"Ok"});
    passe.arret = [](int) { return false; };
    s().LieuEnCoursGripper = "E0101";
    passe.pendant = [&](const QString& op) {
        if (op == "inventaire") {
            superviseur.BT_Touche_Annul_Click();
            EXPECT_TRUE(s().LieuEnCoursGripper.isEmpty());
        }
    };
    superviseur.Bt_DemarreCycleComplet_Click();
    EXPECT_EQ(NbPasses(), 1);
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_TRUE(t.op.zone.contains("{touche Annulation}"));
}

// A step that the cancel key cuts and that reports it as its error ("Err:D02-Annulation
// demandee"), or a pass that ends in error once the program was asked to end (a stop signal or
// the quit button, the sibling's order): the pass is journalled, and the supervisor ends at once,
// with no restart announced, no 5 s pause and no new pass. So too for a cancel, the emergency
// key or a stop signal asked while a pass that failed on its own is ending (once its end was
// classed, as its lasers go off). The same requests during the pause before a restart end the
// pause at once.
TEST_F(SuperviseurCycleTest, ACancelledPassOrTheProgramsEndIsNotRestarted)
{
    struct Cas {
        const char* nom;
        QString resultat;         // what the inventory answers
        QString pendant;          // the operation during which the request comes ("": the restart's pause)
        std::function<void(SuperviseurCycle&)> demande;
        QString journalise;
        int quitte;
    };
    const QString d02 = QStringLiteral("Err:D02-Annulation demandee");
    const Cas cas[] = {
        {"the cancel key in a step", d02, "inventaire", [](SuperviseurCycle& sup) { sup.BT_Touche_Annul_Click(); },
         "ErrCycleAuto=Err:F07-inv.Auto (" + d02 + ")", 0},
        {"a stop signal or the quit button in a step", "Err:H04-x", "inventaire",
         [](SuperviseurCycle& sup) { EXPECT_TRUE(sup.ReporteFin()); }, "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)", 1},
        {"the sibling's stop order in a step", "Err:H04-x", "inventaire",
         [this](SuperviseurCycle& sup) {
             s().Freres().ArretExterne = true;
             sup.Bt_ArretCycleAuto_Click();
         },
         "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)", 1},
        {"the cancel key in the pause before a restart", "Err:H04-x", "",
         [](SuperviseurCycle& sup) { sup.BT_Touche_Annul_Click(); },
         "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)", 0},
        {"the emergency key in the pause before a restart", "Err:H04-x", "",
         [](SuperviseurCycle& sup) { sup.Bt_Touche_ArrUrg_Click(); },
         "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)", 0},
        {"a stop signal in the pause before a restart", "Err:H04-x", "",
         [](SuperviseurCycle& sup) { EXPECT_TRUE(sup.ReporteFin()); }, "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)",
         1},
        {"the cancel key as a failed pass ends", "Err:H04-x", "lasers off",
         [](SuperviseurCycle& sup) { sup.BT_Touche_Annul_Click(); },
         "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)", 0},
        {"the emergency key as a failed pass ends", "Err:H04-x", "lasers off",
         [](SuperviseurCycle& sup) { sup.Bt_Touche_ArrUrg_Click(); },
         "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)", 0},
        {"a stop signal as a failed pass ends", "Err:H04-x", "lasers off",
         [](SuperviseurCycle& sup) { EXPECT_TRUE(sup.ReporteFin()); }, "ErrCycleAuto=Err:F07-inv.Auto (Err:H04-x)",
         1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // ReporteFin holds for the supervisor's life: one each.
        SuperviseurCycle sup(s(), robot, passe);
        sup.Quitter = [this] { ++quitte; };
        journal.clear();
        passe.journal.clear();
        t.op.zone.clear();
        quitte = 0;
        s().Freres().ArretExterne = false;
        s().ArretUrgenceDemande = false;
        Passes({c.resultat, "Ok"});
        Coche("ChkAutoRestartSurErreur");
        qint64 demande = -1;
        passe.pendant = [&](const QString& op) {
            if (!c.pendant.isEmpty() && op == c.pendant && passe.journal.count(op) == 1)
                c.demande(sup);
        };
        if (c.pendant.isEmpty())
            QuandEvenement(&s().Position(), [this] { return !Zone("RELANCE").isEmpty(); }, [&] {
                demande = Maintenant();
                c.demande(sup);
            });
        const qint64 debut = Maintenant();
        sup.Bt_DemarreCycleComplet_Click();
        EXPECT_EQ(NbPasses(), 1);
        EXPECT_EQ(journal, QStringList{c.journalise});
        EXPECT_FALSE(passe.journal.contains("RESET"));
        EXPECT_EQ(Zone("FIN CYCLE AUTOMATIQUE").size(), 1);
        EXPECT_FALSE(sup.EnCours());
        EXPECT_EQ(quitte, c.quitte);
        if (c.pendant.isEmpty()) {
            EXPECT_EQ(Zone("RELANCE").size(), 1);
            // The pause ends within a round or two of the request.
            ASSERT_GE(demande, 0);
            EXPECT_LE(Maintenant() - demande, 50);
        } else {
            EXPECT_TRUE(Zone("RELANCE").isEmpty()) << t.op.zone.toStdString();
            EXPECT_LT(Maintenant() - debut, SuperviseurCycle::kAttenteRelance);
        }
        passe.pendant = nullptr;
    }
}

// A request to end that comes while the restart's reset or reference waits for the gripper ends
// the cycle there: nothing more is commanded, no emptying, no turn.
TEST_F(SuperviseurCycleTest, AnEndAskedDuringTheRestartsResetOrReferenceEndsTheCycle)
{
    struct Cas {
        const char* nom;
        const char* pendant;
        std::function<void(SuperviseurCycle&)> demande;
        QStringList suite; // the restart's operations
    };
    const Cas cas[] = {
        {"the cancel key in the reset", "RESET", [](SuperviseurCycle& sup) { sup.BT_Touche_Annul_Click(); }, {"RESET"}},
        {"the cancel key in the reference", "REF", [](SuperviseurCycle& sup) { sup.BT_Touche_Annul_Click(); },
         {"RESET", "REF"}},
        {"a stop signal in the reset", "RESET", [](SuperviseurCycle& sup) { EXPECT_TRUE(sup.ReporteFin()); }, {"RESET"}},
        {"the sibling's order in the reference", "REF",
         [this](SuperviseurCycle&) { s().Freres().ArretExterne = true; }, {"RESET", "REF"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SuperviseurCycle sup(s(), robot, passe);
        sup.Quitter = [] {};
        journal.clear();
        passe.journal.clear();
        t.op.zone.clear();
        s().Freres().ArretExterne = false;
        Passes({"Err:H04-x", "Ok"});
        Coche("ChkVideGripperAvantDepartCycle", false);
        passe.pendant = [&](const QString& op) {
            if (op == QLatin1String(c.pendant))
                c.demande(sup);
        };
        sup.Bt_DemarreCycleComplet_Click();
        passe.pendant = nullptr;
        EXPECT_FALSE(sup.EnCours());
        EXPECT_EQ(Operations({"RESET", "REF", "poubelle"}), c.suite) << t.op.zone.toStdString();
        EXPECT_EQ(passe.journal.count("version"), 1) << "no turn after the restart's reset";
    }
    s().Freres().ArretExterne = false;
}

TEST_F(SuperviseurCycleTest, OptionChangesMakeTheSlowDutiesDue)
{
    struct Cas {
        const char* nom;
        std::function<void()> change;
        qint64 Station::*temps;
    };
    const Cas cas[] = {
        {"restock ticked", [&] { Coche("ChkAutoReassortInterneAutomate", true); }, &Station::TempsDernierReassort},
        {"restock unticked", [&] { Coche("ChkAutoReassortInterneAutomate", false); }, &Station::TempsDernierReassort},
        {"reorganisation", [&] { Coche("Chk_AutoReorganisation", true); }, &Station::TempsDerniereReorganisation},
        {"gain", [&] { s().Options().SetText("Txt_ParamAutoReorganisation", "33"); },
         &Station::TempsDerniereReorganisation},
    };
    for (const Cas& c : cas) {
        s().TempsDernierReassort = 123456;
        s().TempsDerniereReorganisation = 123456;
        c.change();
        EXPECT_EQ(s().*c.temps, 0) << c.nom;
    }
}

TEST_F(SuperviseurCycleTest, RestockRetickedDuringTheCycleRunsAtOnce)
{
    Coche("ChkAutoReassortInterneAutomate");
    QList<qint64> debuts;
    passe.arret = [&](int) { return Maintenant() > 40000; };
    passe.pendant = [&](const QString& op) {
        if (op == "reassort")
            debuts << Maintenant();
        if (op == "version" && Maintenant() > 20000 && debuts.size() == 1) {
            Coche("ChkAutoReassortInterneAutomate", false);
            Coche("ChkAutoReassortInterneAutomate", true);
        }
    };
    superviseur.Bt_DemarreCycleComplet_Click();
    ASSERT_EQ(debuts.size(), 2);
    EXPECT_LT(debuts[1] - debuts[0], 25000);
}

// The start button or F4 while a laser function runs - the learning's corner search, the
// physical inventory between two chutes - would run the whole cycle inside it, whose end turns
// the lasers off under it: refused with one line, no pass.
TEST_F(SuperviseurCycleTest, NoStartInsideTheLearningOrThePhysicalInventory)
{
    Passes({"Ok"});
    Coche("ChkSimulLaser");
    const QString refus = QStringLiteral("  <t> fonction impossible à démarrer car une fonction laser est en cours");

    Insere("ULX_DescMeubles", {{"NomMeuble", "A"}, {"typeMeuble", "E"}, {"Face", 1}, {"CodeChargeur", 1}});
    ApprentissageGeometrie::Etapes etapes;
    int coins = 0;
    etapes.RechCoinsMeuble = [this, &coins](const QString&, bool) {
        ++coins;
        superviseur.Bt_DemarreCycleComplet_Click();
        return QStringLiteral("Ok");
    };
    ApprentissageGeometrie apprentissage(s(), lasers, etapes);
    Coche("Chk_Reco_X_meubles");
    t.op.inputAnswers << "A";
    apprentissage.Bt_Exec_Reconnaissance_Click();
    EXPECT_EQ(coins, 1);
    EXPECT_EQ(NbPasses(), 0);
    EXPECT_EQ(Zone("impossible"), QStringList{refus});
    EXPECT_TRUE(Zone("Fin apprentissage").size() == 1);

    t.op.zone.clear();
    Execute("INSERT INTO PRODUITS (CIP, LIBELLE, PRESENT) VALUES ('3400001', 'x', 1)");
    Execute("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock) VALUES ('3400001', 'A', 1, 1, 1, 4)");
    Execute("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock) VALUES ('3400001', 'A', 1, 2, 1, 4)");
    InventaireLaser inventaire(s(), robot, lasers);
    bool clic = false;
    QuandEvenement(&s().Position(), [this] { return !s().Options().Enabled("Bt_InventairePhysiqueAutomate"); },
                   [this, &clic] {
                       clic = true;
                       superviseur.Bt_DemarreCycleComplet_Click();
                   });
    t.op.inputAnswers << "*";
    inventaire.Bt_InventairePhysiqueAutomate_Click();
    EXPECT_TRUE(clic);
    EXPECT_EQ(NbPasses(), 0);
    EXPECT_EQ(Zone("impossible"), QStringList{refus});
    EXPECT_EQ(Zone("FIN INVENTAIRE").size(), 1);
}

namespace {

// The ways a quit reaches the station, each wired as the program wires it.
enum class VoieQuit { BoutonFermer, Sigterm, OrdreDuFrere };

struct CasQuit {
    const char* nom;
    VoieQuit voie;
    MsgAnswer reponse = MsgAnswer::Yes; // to the question, once the quit has arrived
};

void PrintTo(const CasQuit& c, std::ostream* os)
{
    *os << c.nom;
}

// The supervisor with the program's shutdown behind it: the close button, a stop signal and
// the sibling's stop datagram run it, and it defers to a running cycle.
class QuitPendantQuestionTest : public SuperviseurCycleTest, public ::testing::WithParamInterface<CasQuit> {
protected:
    QuitPendantQuestionTest()
    {
        superviseur.Quitter = [this] {
            ++quitte;
            demarrage.Dechargement();
        };
        demarrage.Hooks.ReporteFin = [this] { return superviseur.ReporteFin(); };
        s().Freres().ActionQuitter = [this] { demarrage.Dechargement(); };
        s().Freres().ActionArretCycleAuto = [this] { superviseur.Bt_ArretCycleAuto_Click(); };
    }
    ~QuitPendantQuestionTest() override { platform::OnStopSignals({}); }

    // The quit arrives by its way and is handled as the event loop hands it over.
    void Quitte(VoieQuit voie)
    {
        const QString differee = QStringLiteral("fermeture demandée pendant le cycle automatique");
        switch (voie) {
        case VoieQuit::BoutonFermer:
            demarrage.Dechargement();
            break;
        case VoieQuit::Sigterm:
            ASSERT_TRUE(platform::OnStopSignals([this] { demarrage.Dechargement(); }));
            ASSERT_EQ(std::raise(SIGTERM), 0);
            break;
        case VoieQuit::OrdreDuFrere:
            ASSERT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, s().Freres().PortEcouteBrelith()));
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.op.zone.contains(differee); }, 10000)) << t.op.zone.toStdString();
    }

    FenetreDemarrage fenetre;
    Demarrage demarrage{s(), robot, fenetre};
};

} // namespace

// A quit that lands while the start asks whether the robot is ready after the emergency key
// is seen when the question returns: "Oui" starts no pass, and the program ends ("Non" too).
TEST_P(QuitPendantQuestionTest, AQuitDuringTheEmergencyQuestionStartsNoPassAndEndsTheProgram)
{
    const CasQuit& c = GetParam();
    if (c.voie == VoieQuit::OrdreDuFrere) {
        QUdpSocket libre;
        ASSERT_TRUE(libre.bind(QHostAddress::LocalHost, 0));
        s().Params().AdresseIPBrecom = QStringLiteral("127.0.0.1");
        s().Params().PortUDPBrelith = QString::number(libre.localPort() - s().NumChargeur);
        libre.close();
        s().Freres().OuvreEcouteBrelith();
        ASSERT_NE(s().Freres().PortEcouteBrelith(), 0);
    }
    s().ArretUrgenceDemande = true;
    t.op.boxAnswers.enqueue(c.reponse);
    bool demandee = false;
    t.op.whileAsked = [&](const ScriptedOperator::Prompt&) {
        demandee = true;
        Quitte(c.voie);
    };

    superviseur.Bt_DemarreCycleComplet_Click();

    EXPECT_TRUE(demandee);
    EXPECT_EQ(t.op.unanswered, 0);
    EXPECT_TRUE(passe.journal.isEmpty()) << passe.journal.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(superviseur.EnCours());
    EXPECT_EQ(quitte, 1);
    EXPECT_TRUE(t.op.ended) << t.op.zone.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Voies, QuitPendantQuestionTest,
                         ::testing::Values(CasQuit{"the close button", VoieQuit::BoutonFermer},
                                           CasQuit{"SIGTERM", VoieQuit::Sigterm},
                                           CasQuit{"the sibling's stop order", VoieQuit::OrdreDuFrere},
                                           CasQuit{"the close button, then Non", VoieQuit::BoutonFermer, MsgAnswer::No}));

} // namespace superviseur_cycle_test
