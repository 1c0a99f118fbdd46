// The automatic cycle end to end, started as the end of start-up starts it: the station's
// objects composed as the program composes them (the pass, its supervisor, the order list,
// the laser board, the queue of exceptional events, start-up's hooks), the real gripper
// program in the test process over the simulated drives and their pack world, the carriage
// on the simulated PLC cabinet (its axes in real time, fast), the laser board simulated on
// port 0, a sibling's order writer on the shared database and the communication program's
// stand-in. Each run ends with the operator's stop button, pressed during the pause that
// ends the first turn without work.

#include "gripper/records/OperationRecords.h"
#include "peers/siblings/BrecomStandIn.h"
#include "peers/siblings/BrelithUdp.h"
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/EvenementsExceptionnels.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/startup/Demarrage.h"
#include "station/startup/ServicesDemarrage.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/FixtureCommandes.h"
#include "tests/support/FixtureReelle.h"
#include "tests/support/QuandEvenement.h"

#include <QUdpSocket>

namespace cycle_reel_test {


namespace {

namespace Op = gripper::GripperOp;
const QString kCip = Magasin::kCip;

// The main window's captions, as start-up and the cycle write them.
struct Fenetre : FenetreDemarrage {
    QStringList titres;
    void Titre(const QString& titre) override { titres << titre; }
};

// Station 1 on face 2: the shelf F, the exit Y-EJEC-01, a bin and the rest position within
// the carriage's travel, the product kCip. The cycle's options as delivered.
class CycleReelTest : public FixtureReelleLasers {
protected:
    void Installe() override
    {
        GeometrieGripper();
        RelieLasers();
        const quint16 port = brecom.ecoute();
        ASSERT_NE(port, 0);
        st().Params().AdresseIPBrecom = QStringLiteral("127.0.0.1");
        st().Params().PortTCPBrecom = QString::number(port);
        st().Params().SortieParDefaut = QStringLiteral("S1");
        ASSERT_TRUE(freres.ouvre(ts.databasePath).ok());
        // A sound played shows as its missing file.
        st().RepertoireSons = ts.env.path(QStringLiteral("sons"));

        magasin.Etagere();
        magasin.Sortie();
        magasin.Meuble(QStringLiteral("Z"), QStringLiteral("S"), 2, 0);
        magasin.Goulotte(QStringLiteral("Z-POUB-01"), 1500, 900, 400, 100);
        magasin.Goulotte(QStringLiteral("Z-REPO-01"), 100, 100, 100, 100);
        magasin.Produit(kCip, 50, 30, 100, QStringLiteral("DOLIPRANE"));

        // As the program wires them.
        BrancheServicesDemarrage(demarrage, st(), robot);
        cycle.AfficheNomFenetre = [this](const QString& etat) { demarrage.AfficheNomFenetrePrincipale(etat); };
        superviseur.Quitter = [this] { ++quitte; };
        demarrage.Hooks.DemarreCycleComplet = [this] { superviseur.DemarreCycleAuDemarrage(); };
        demarrage.Hooks.ReporteFin = [this] { return superviseur.ReporteFin(); };
        demarrage.Hooks.ReinitEtat = [this] {
            st().TempsDernierReassort = 0;
            st().TempsDerniereReorganisation = 0;
        };
        st().Freres().ActionArretCycleAuto = [this] { superviseur.Bt_ArretCycleAuto_Click(); };
        BrancheFileEvenements(cycle, evenements);
        Prepare();
    }

    // A box of the product on the shelf, in front of the belt's face-2 end, posY from the
    // column's front.
    void BoiteEtagere(qint32 posY)
    {
        magasin.Boite({{"Cip", kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30},
                       {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", 900}, {"PosZ", 450}, {"Face", 2}, {"PosY", posY},
                       {"DatePeremption", "2099-12-31"}});
        programme.PutShelfBox({50, 30, 100, 0}, +1, posY);
    }
    // A sibling's order of one box of the product for exit 01.
    qint64 Commande() { return CommandeUneBoite(freres, kCip); }

    // The end of start-up, its readiness check passed; the stop button pressed in the pause
    // of the first turn that found no work. Returns when the supervisor has ended.
    void Demarre()
    {
        QuandEvenement(&contexte, [this] { return cycle.TempoVisible(); },
                       [this] { superviseur.Bt_ArretCycleAuto_Click(); });
        demarrage.Hooks.DemarreCycleComplet();
    }

    QStringList Zone(const QString& filtre) const
    {
        return zone().split(QLatin1Char('\n')).filter(filtre);
    }
    // Whether the message zone holds these texts in this order after the restart's message.
    bool ApresRelance(const QStringList& textes) const
    {
        qsizetype depuis = zone().indexOf(QStringLiteral(" RELANCE CYCLE AUTOMATIQUE après 1 ERREUR(s)"));
        for (const QString& t : textes) {
            if (depuis < 0)
                return false;
            depuis = zone().indexOf(t, depuis);
        }
        return depuis >= 0;
    }
    bool Son() const { return zone().contains(QStringLiteral("FinCycleAutomatique")); }
    // The cycle's errors in the journal of changes: what, then the detail.
    QStringList Journal()
    {
        return Lignes(QStringLiteral("SELECT QuoiModif, DetailModif FROM MemoModifProduitsParams "
                                     "WHERE QuoiModif LIKE 'ErrCycle%' ORDER BY rowid"));
    }
    QStringList EtatLigne(qint64 ligne)
    {
        return Lignes(QStringLiteral("SELECT StatusLigneDetail, LigAtraiterPar, QaSortirUlmix, QsortieUlmix "
                                     "FROM CdeZdetails WHERE IndexDetail = ?"),
                      {ligne});
    }
    // The cycle has ended and shows so; the program was told to quit this many times.
    void Fini(int quitter = 0)
    {
        EXPECT_FALSE(superviseur.EnCours());
        EXPECT_TRUE(superviseur.DemarrageVisible());
        EXPECT_FALSE(st().Options().Value(QStringLiteral("ChkCycleAuto")));
        EXPECT_EQ(Zone(QStringLiteral("FIN CYCLE AUTOMATIQUE")).size(), 1) << zone().toStdString();
        EXPECT_EQ(Zone(QStringLiteral(" msg fin cycle auto= Ok")).size(), 1) << zone().toStdString();
        EXPECT_TRUE(carte.commandesRecues().contains(QStringLiteral("X$1000")))
            << carte.commandesRecues().join(' ').toStdString();
        EXPECT_TRUE(st().LieuEnCoursGripper.isEmpty());
        EXPECT_TRUE(fenetre.titres.value(0).startsWith(QStringLiteral("ULMIX-1 Auto ")))
            << fenetre.titres.join('\n').toStdString();
        EXPECT_TRUE(fenetre.titres.value(fenetre.titres.size() - 1).startsWith(QStringLiteral("ULMIX-1 ARRET ")))
            << fenetre.titres.join('\n').toStdString();
        EXPECT_EQ(cycle.CouleurStatus(), CycleAuto::kRougeClair);
        EXPECT_EQ(quitte, quitter);
    }

    peers::BrecomStandIn brecom;
    peers::RedacteurCommandes freres;
    Fenetre fenetre;
    Demarrage demarrage{st(), robot, fenetre};
    ListeEjections ejections{st()};
    CycleAuto cycle{st(), robot, lasers, ejections};
    SuperviseurCycle superviseur{st(), robot, cycle};
    EvenementsExceptionnels evenements{st(), robot};
    QObject contexte;
    int quitte = 0;
};

} // namespace

TEST_F(CycleReelTest, AWritersLineEjectedThenTheStopButtonEndsTheCycle)
{
    BoiteEtagere(10);
    const qint64 ligne = Commande();

    Demarre();

    Fini();
    EXPECT_FALSE(Son());
    EXPECT_EQ(EtatLigne(ligne), QStringList{QStringLiteral("01|0|0|1")});
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits")).isEmpty());
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_TRUE(brecom.requetesRecues().contains(QStringLiteral("CD_REFRESH_LISTE_CDES")))
        << brecom.requetesRecues().join(' ').toStdString();
    EXPECT_EQ(Zone(QStringLiteral(" charge le gripper avec 1/1 boite(s) à éjecter (F01-900 ")).size(), 1)
        << zone().toStdString();
    EXPECT_TRUE(Journal().isEmpty());
}

TEST_F(CycleReelTest, TheSiblingsStopOrderEndsTheCycleThenTheProgramQuits)
{
    // The station listens for the dispensing machine's manager on a free port.
    QUdpSocket libre;
    ASSERT_TRUE(libre.bind(QHostAddress::LocalHost, 0));
    st().Params().PortUDPBrelith = QString::number(libre.localPort() - 1);
    libre.close();
    st().Freres().OuvreEcouteBrelith();
    ASSERT_NE(st().Freres().PortEcouteBrelith(), 0) << zone().toStdString();
    // Its stop order comes during the pause of the first turn without work.
    QuandEvenement(&contexte, [this] { return cycle.TempoVisible(); }, [this] {
        EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, st().Freres().PortEcouteBrelith()));
    });

    demarrage.Hooks.DemarreCycleComplet();

    Fini(1);
    EXPECT_TRUE(st().Freres().ArretExterne);
    EXPECT_FALSE(Son());
}

TEST_F(CycleReelTest, TwoBoxesFromAShelfIntoAMachineChuteInTheFirstTurnWithoutWork)
{
    // The machine's cabinet C and its chute C0312, where the machine believes one box lies,
    // counted long ago; it really holds two: 200 mm filled, the nearest box 615 mm from the
    // laser of face 2, which measures raw millimetres 215 mm from the chute's mouth.
    magasin.Automate();
    magasin.PosAuto(kCip, QStringLiteral("C"), 3, 12, 1, -1, 0, QStringLiteral("2000-01-01 00:00:00"));
    Laser4Face2();
    carte.fixeValeur(4, 615);
    BoiteEtagere(10);
    BoiteEtagere(115);

    Demarre();

    Fini();
    EXPECT_FALSE(Son());
    EXPECT_EQ(Zone(QStringLiteral(" demande le Reassort (1/1) de 2 boite(s) ") + kCip +
                   QStringLiteral(" DOLIPRANE prise(s) sur F01-900 pour C0312"))
                  .size(),
              1)
        << zone().toStdString();
    EXPECT_EQ(Zone(QStringLiteral(" fin mode réassort interne Status=Ok")).size(), 1) << zone().toStdString();
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits")).isEmpty());
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock, MsgInv FROM posauto")), QStringList{QStringLiteral("4|Ok Ulmix")});
    const QStringList journal = Lignes(QStringLiteral("SELECT Goulotte, QstAvant, QstApres, SourceModif, DetailModif "
                                                      "FROM MemoModifQStock ORDER BY rowid"));
    ASSERT_EQ(journal.size(), 2);
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("C0312|1|2|"))) << journal[0].toStdString();
    EXPECT_EQ(journal[1], QStringLiteral("C0312|2|4|ULX-chg|+2"));
    EXPECT_NE(st().TempsDernierReassort, 0);
}

TEST_F(CycleReelTest, AnXZStallInAnEjectionRestartsTheCycleOnTheRealGripper)
{
    BoiteEtagere(10);
    const qint64 ligne = Commande();
    // The first pass does not empty the gripper: its first move is the ejection's, to the box.
    st().Options().SetValue(QStringLiteral("ChkVideGripperAvantDepartCycle"), false);
    // That move stalls on X, and so do its retries and its special move: the cabinet gives up.
    plc.bloqueAxe(QLatin1Char('X'), 5);
    plc.fixeTimeOutDeplacement(300, 5);
    // The line the failed ejection released is ordered again by the sibling meanwhile.
    qint64 reprise = 0;
    QuandEvenement(&contexte, [this] { return zone().contains(QStringLiteral("RELANCE CYCLE AUTOMATIQUE")); },
                   [&] { reprise = Commande(); });

    Demarre();

    Fini();
    EXPECT_TRUE(Son());
    const QStringList journal = Journal();
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("ErrCycleAu|Err:F03-Ej. boite (Err:E02-")))
        << journal[0].toStdString();
    EXPECT_TRUE(journal[0].contains(QStringLiteral("Err:D09-"))) << journal[0].toStdString();
    EXPECT_EQ(Zone(QStringLiteral(" RELANCE CYCLE AUTOMATIQUE après 1 ERREUR(s)")).size(), 1) << zone().toStdString();
    EXPECT_EQ(EtatLigne(ligne), QStringList{QStringLiteral("00|0|1|0")});
    // The restart resets and references the real gripper, then empties it into the bin, and
    // the pass goes on: the line ordered again is served.
    EXPECT_TRUE(ApresRelance({QStringLiteral("GRIPPER: RESET"), QStringLiteral("GRIPPER: REF"),
                              QStringLiteral("se positionne vers la poubelle 01"),
                              QStringLiteral(" charge le gripper avec 1/1 boite(s) à éjecter")}))
        << zone().toStdString();
    ASSERT_NE(reprise, 0);
    EXPECT_EQ(EtatLigne(reprise), QStringList{QStringLiteral("01|0|0|1")});
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits")).isEmpty());
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_EQ(st().NbRelancesCycle, 0);
    EXPECT_TRUE(st().Options().Value(QStringLiteral("ChkVideGripperAvantDepartCycle")));
}

TEST_F(CycleReelTest, AGripperLeftInErrorFailsTheOpeningThenTheRestartBringsItBack)
{
    // A put sent as code 3, an operation the gripper program does not have: it falls into
    // ERROR, and refuses from then on what it is asked (-32033) but its recovery.
    st().Options().SetValue(QStringLiteral("Chk_UsePUTA3"), true);
    qint32 status = 0, premier = 0, second = 0, troisieme = 0;
    (void)robot.Gripper.CdeGripper(kCip, 100, 50, 30, QStringLiteral("PUTA"), 0, 0, 1, 2, status, premier, second,
                                   troisieme);
    st().Options().SetValue(QStringLiteral("Chk_UsePUTA3"), false);
    ASSERT_TRUE(programme.WaitForState(Op::ERROR));
    BoiteEtagere(10);
    const qint64 ligne = Commande();

    Demarre();

    Fini();
    EXPECT_TRUE(Son());
    // The opening's emptying into the bin fails with the gripper's refusal.
    const QStringList journal = Journal();
    ASSERT_EQ(journal.size(), 1) << zone().toStdString();
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("ErrCycleAu|Err:F02-vidage gripper (Err:P")))
        << journal[0].toStdString();
    EXPECT_EQ(Zone(QStringLiteral(" msg fin cycle auto= Err:F02-vidage gripper (Err:P")).size(), 1)
        << zone().toStdString();
    EXPECT_TRUE(zone().contains(QStringLiteral("-32033"))) << zone().toStdString();
    // The restart's reset then reference bring it back: the bin, then the line ejected.
    EXPECT_TRUE(ApresRelance({QStringLiteral("GRIPPER: RESET"), QStringLiteral("GRIPPER: REF"),
                              QStringLiteral("Efface tous les produits contenus dans le gripper"),
                              QStringLiteral(" charge le gripper avec 1/1 boite(s) à éjecter")}))
        << zone().toStdString();
    EXPECT_EQ(EtatLigne(ligne), QStringList{QStringLiteral("01|0|0|1")});
    EXPECT_TRUE(programme.OnBelt().empty());
}

namespace {

// Where the database server is lost (the station's connection cut, no new one accepted, as
// when the server stops) during an ejection of one box.
struct Coupure {
    const char* nom;
    const char* table;     // the write that cuts the connection, on this table
    const char* condition; // over new.* and old.*
    const char* fin;       // the pass's end text, after " msg fin cycle auto= Err:F03-Ej. boite ("
    // The line (status|station|left|served) and the boxes' rows once the server is back and
    // the cycle has started again, and what that start settled; nullptr: nothing to settle.
    const char* ligne;
    const char* regle;
};

class ServeurPerduTest : public CycleReelTest, public ::testing::WithParamInterface<Coupure> {};

const Coupure kCoupures[] = {
    // Before anything moves: the line is not taken, the next start serves it.
    {"LineTaken", "CdeZdetails", "new.StatusLigneDetail = '00' AND old.StatusLigneDetail = '01'", "Err:E98-", "01|0|0|1",
     nullptr},
    // The box taken aboard, its row not written: the next start's emptying finds it aboard and
    // bins it; the line is given back, unserved.
    {"GetRows", "ULX_ListeProduits", "new.Zone = 'G' AND old.Zone = 'E'", "Err:E02-defaut chargement gripper (Err:X98-",
     "00|0|1|0", "GET interrompu (F01-900)"},
    // The box out at the exit, the line's outcome not written: the next start's emptying finds
    // the gripper empty and writes it, before any other work.
    {"Outcome", "CdeZdetails", "new.QsortieUlmix IS DISTINCT FROM old.QsortieUlmix", "Err:E98-", "01|0|0|1",
     "EMPTY interrompu (Y-EJEC-01) ligne"},
};

} // namespace

// The database server lost at a moment of an ejection: the cycle ends as on any database error,
// saying what the server said. Once the server is back, the next start first settles what was
// in flight, so that the line holds the outcome of what happened to its box and every row is
// where its box is; nothing is left to settle.
TEST_P(ServeurPerduTest, TheLineHoldsWhatHappenedToItsBoxOnceTheServerIsBack)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "a file has no server to lose";
    const Coupure& c = GetParam();
    BoiteEtagere(10);
    const qint64 ligne = Commande();
    // The test's own connections: one to the station's base, one to the server's own.
    platform::Database autre, serveur;
    ASSERT_TRUE(autre.open(ts.databasePath).ok());
    ASSERT_TRUE(serveur.open(qEnvironmentVariable("BRELITH_TEST_SERVER")).ok());
    QVariant base;
    ASSERT_TRUE(autre.value(QStringLiteral("SELECT current_database()"), {}, base).ok());
    const auto connexions = [&serveur, &base](bool acceptees) {
        const platform::DbError e = serveur.exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
                                                     .arg(base.toString(), acceptees ? QStringLiteral("true")
                                                                                     : QStringLiteral("false")));
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
    };
    connexions(false);
    ASSERT_TRUE(autre.exec(QStringLiteral("CREATE FUNCTION coupe() RETURNS trigger LANGUAGE plpgsql AS "
                                          "$$BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END$$"))
                    .ok());
    ASSERT_TRUE(autre.exec(QStringLiteral("CREATE TRIGGER coupe BEFORE UPDATE ON %1 FOR EACH ROW WHEN (%2) "
                                          "EXECUTE FUNCTION coupe()")
                               .arg(QLatin1String(c.table), QLatin1String(c.condition)))
                    .ok());

    Demarre();

    EXPECT_FALSE(superviseur.EnCours());
    EXPECT_EQ(Zone(QStringLiteral("FIN CYCLE AUTOMATIQUE")).size(), 1) << zone().toStdString();
    EXPECT_EQ(Zone(QStringLiteral(" msg fin cycle auto= Err:F03-Ej. boite (") + QLatin1String(c.fin)).size(), 1)
        << zone().toStdString();
    // The connection cut, then every new one refused: a lost base's error.
    EXPECT_TRUE(zone().contains(QStringLiteral("(3024: "))) << zone().toStdString();
    EXPECT_TRUE(zone().contains(QStringLiteral("is not currently accepting connections"))) << zone().toStdString();
    EXPECT_EQ(Zone(QStringLiteral(" ERREUR BASE DE DONNEES: cycle arrêté sans relance")).size(), 1)
        << zone().toStdString();
    EXPECT_FALSE(zone().contains(QStringLiteral("RELANCE CYCLE AUTOMATIQUE"))) << zone().toStdString();

    connexions(true);
    ASSERT_TRUE(autre.exec(QStringLiteral("DROP FUNCTION coupe() CASCADE")).ok());
    const int gets = Zone(QStringLiteral(" GRIPPER: GET")).size();
    const qsizetype avant = zone().size();
    Demarre();

    EXPECT_FALSE(superviseur.EnCours());
    const QString relance = zone().mid(avant);
    EXPECT_TRUE(relance.contains(QStringLiteral(" msg fin cycle auto= Ok"))) << relance.toStdString();
    if (c.regle) {
        EXPECT_TRUE(relance.contains(QLatin1String(c.regle))) << relance.toStdString();
        // Settled, not served again.
        EXPECT_EQ(Zone(QStringLiteral(" GRIPPER: GET")).size(), gets) << relance.toStdString();
    }
    EXPECT_EQ(EtatLigne(ligne), QStringList{QLatin1String(c.ligne)});
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits")).isEmpty());
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_MouvementsEnCours")).isEmpty());
    EXPECT_TRUE(programme.OnBelt().empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, ServeurPerduTest, ::testing::ValuesIn(kCoupures),
                         [](const ::testing::TestParamInfo<Coupure>& i) { return std::string(i.param.nom); });

namespace {

// A write the base refuses inside a step of the cycle: the restock's (its GET's rows, the
// journal row of its put) or the inventory's (the chute's counted stock, its journal row),
// the inventory run as the cycle's duty or as an exceptional event.
struct RefusBase {
    const char* nom;
    bool reassort;           // two boxes on the shelf to restock; else only the chute's count is due
    const char* declencheur; // the trigger's event and condition
    const char* fin;         // the start of the pass's end text
    const char* lignes;      // Zone|Lieu of each box row afterwards
    const char* stock;       // the chute's stock afterwards
    const char* aVerifier;   // the check named in the message zone
    std::size_t aBord;       // boxes left on the belt
    const char* evenement;   // the exceptional event queued, which stays first; nullptr: none
};

class RefusBaseCycleTest : public CycleReelTest, public ::testing::WithParamInterface<RefusBase> {};

const RefusBase kRefusBase[] = {
    {"GetRows", true, "BEFORE UPDATE ON ULX_ListeProduits WHEN new.Zone = 'G' AND old.Zone = 'E'",
     "Err:F10-reassort (Err:H02-Reassort(Charg.) Err:X98-", "E|F01 E|F01", "1",
     " Err: base non mise à jour après le GET, à vérifier: F01-900 boite(s) 1, 2 (sur le gripper)", 2, nullptr},
    {"PutJournal", true, "BEFORE INSERT ON MemoModifQStock WHEN new.SourceModif = 'ULX-chg'",
     "Err:F10-reassort (Err:H03-Reassort(Range) Err:R98-", "G| G|", "2",
     " Err: base non mise à jour après le PUTA, à vérifier: C0312 boite(s) 2, 1 (la base les voit sur le gripper)",
     0, nullptr},
    {"CountStock", false, "BEFORE UPDATE OF Stock ON posauto", "Err:F07-inv.Auto (Err:F07-Inv. (Err:I98-", "", "1",
     " -> non mémorisé: Err:I98-", 0, nullptr},
    {"CountJournal", false, "BEFORE INSERT ON MemoModifQStock WHEN new.SourceModif = 'ULX-inv'",
     "Err:F07-inv.Auto (Err:F07-Inv. (Err:I98-", "", "1", " -> non mémorisé: Err:I98-", 0, nullptr},
    {"EventCountStock", false, "BEFORE UPDATE OF Stock ON posauto", "Err:F07-Inv. (Err:I98-", "", "1",
     " -> non mémorisé: Err:I98-", 0, "Inven. C0312"},
    {"EventCountJournal", false, "BEFORE INSERT ON MemoModifQStock WHEN new.SourceModif = 'ULX-inv'",
     "Err:F07-Inv. (Err:I98-", "", "1", " -> non mémorisé: Err:I98-", 0, "Inven. C0312"},
};

} // namespace

// Rows a refused write leaves out of step with the boxes are not acted on: the cycle ends
// after the journal of its error, without the restart whose reset and bin emptying would
// throw away the rows of boxes that are not in the bin, and the place and boxes to check are
// named.
TEST_P(RefusBaseCycleTest, ARefusedWriteInAStepEndsTheCycleWithoutRestart)
{
    const RefusBase& c = GetParam();
    // The machine's chute C0312, where the machine believes one box lies, counted long ago;
    // it really holds two (see the restock above).
    magasin.Automate();
    magasin.PosAuto(kCip, QStringLiteral("C"), 3, 12, 1, -1, 0, QStringLiteral("2000-01-01 00:00:00"));
    Laser4Face2();
    carte.fixeValeur(4, 615);
    if (c.reassort) {
        BoiteEtagere(10);
        BoiteEtagere(115);
    }
    for (const QString& sql : testbases::RefusalTrigger(QStringLiteral("refus"), QLatin1String(c.declencheur),
                                                        QStringLiteral("disque plein")))
        Exec(sql);
    if (c.evenement) {
        ts.op.inputAnswers.enqueue(QString::fromLatin1(c.evenement).mid(7));
        evenements.Bt_Ajout_Events_Inventaire_Click();
        ASSERT_EQ(evenements.Items(), QStringList{QLatin1String(c.evenement)}) << zone().toStdString();
    }

    Demarre();

    EXPECT_FALSE(superviseur.EnCours());
    EXPECT_EQ(Zone(QStringLiteral("FIN CYCLE AUTOMATIQUE")).size(), 1) << zone().toStdString();
    const QStringList journal = Journal();
    ASSERT_EQ(journal.size(), 1) << zone().toStdString();
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("ErrCycleAu|") + QLatin1String(c.fin))) << journal[0].toStdString();
    EXPECT_TRUE(journal[0].contains(QStringLiteral("disque plein"))) << journal[0].toStdString();
    EXPECT_FALSE(zone().contains(QStringLiteral("RELANCE CYCLE AUTOMATIQUE"))) << zone().toStdString();
    EXPECT_FALSE(zone().contains(QStringLiteral("GRIPPER: RESET"))) << zone().toStdString();
    EXPECT_EQ(Zone(QStringLiteral(" ERREUR BASE DE DONNEES: cycle arrêté sans relance")).size(), 1)
        << zone().toStdString();
    EXPECT_TRUE(zone().contains(QString::fromUtf8(c.aVerifier))) << zone().toStdString();
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu FROM ULX_ListeProduits ORDER BY \"index\"")).join(' '),
              QLatin1String(c.lignes));
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock FROM posauto")), QStringList{QLatin1String(c.stock)});
    EXPECT_EQ(programme.OnBelt().size(), c.aBord);
    // The event's job was not done: it stays for the operator's restart.
    EXPECT_EQ(evenements.Items(), c.evenement ? QStringList{QLatin1String(c.evenement)} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Etapes, RefusBaseCycleTest, ::testing::ValuesIn(kRefusBase),
                         [](const ::testing::TestParamInfo<RefusBase>& i) { return std::string(i.param.nom); });

} // namespace cycle_reel_test
