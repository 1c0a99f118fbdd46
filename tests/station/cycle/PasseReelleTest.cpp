// The pass's turns over the real duties on the virtual clock: the order list, the choice and
// the ejection of the lines a sibling wrote, box handling against the scripted gripper peer,
// the carriage simulated.

#include "station/cycle/CycleAutomatique.h"
#include "station/boxes/MouvementsEnCours.h"
#include "station/cycle/EvenementsExceptionnels.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/InventaireLaser.h"
#include "station/stock/Journaux.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/FixtureCommandes.h"
#include "tests/support/PendantAttenteGripper.h"
#include "tests/support/QuandEvenement.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <string>

namespace passe_reelle_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;
namespace Result = gripper::GripperResult;

namespace {

const QString kCip = Magasin::kCip;

// How the base takes the rows a storing writes after its put.
enum class Ecriture { Acceptee, RefuseeUneFois, RefuseeDeuxFois };

// Station 1 on face 2: the shelf F, the exit Y-EJEC-01, the bin and the rest position, the
// product kCip; only the ejections and the loading zone among the cycle's duties.
class PasseReelleTest : public FixtureBoites {
protected:
    PasseReelleTest() : FixtureBoites("pr")
    {
        BrancheErreursEtJournaux(st());
        GeometrieGripper();
        Portee();
        // An emptying measures what is aboard unless a test says otherwise.
        peer->Script(Op::EMPTY, {GripperReply::MeasuresWhatIsAboard()});
        EXPECT_TRUE(freres.ouvre(ts.databasePath).ok());
        st().Params().SortieParDefaut = QStringLiteral("S1");
        magasin.Etagere();
        magasin.Sortie();
        magasin.PoubelleEtRepos();
        magasin.Produit(kCip, 50, 30, 100, QStringLiteral("DOLIPRANE"));
        for (const char* nom :
             {"ChkAutoEventsExceptionnel", "ChkAutoReassortInterneAutomate", "ChkAutoInventaireAutomate",
              "Chk_AutoReorganisation", "ChkAutoDemoEtagVersTampon", "ChkDemoDeplAleatoire", "ChkAutoPositionRepos"})
            st().Options().SetValue(QString::fromLatin1(nom), false);
        for (const char* nom : {"ChkAutoExeCdeExt", "ChkAutoRangeBoiteDuTampon"})
            st().Options().SetValue(QString::fromLatin1(nom), true);
        BrancheFileEvenements(cycle, evenements);
        QObject::connect(&evenements, &EvenementsExceptionnels::LibelleChanged, &contexte, [this] {
            if (evenements.Libelle().contains(QStringLiteral(" --> ")))
                executes << evenements.Libelle();
        });
    }

    // The pass stops in the pause of the turn where this holds.
    void ArretQuand(std::function<bool()> condition)
    {
        QuandEvenement(
            &contexte, [this, condition = std::move(condition)] { return cycle.TempoVisible() && condition(); },
            [this] { st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false); });
    }

    // A box of the product alone in its shelf column at X posX.
    void BoiteEtagere(qint32 posX)
    {
        magasin.Boite({{"Cip", kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30},
                       {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", posX}, {"PosZ", 450}, {"Face", 2}, {"PosY", 10},
                       {"DatePeremption", "2099-12-31"}});
    }
    // A sibling's order of one box of the product for exit 01.
    qint64 Commande() { return CommandeUneBoite(freres, kCip); }
    // A line's state and the quantity ejected by this station.
    QString EtatLigne(qint64 ligne)
    {
        return Lignes(QStringLiteral("SELECT StatusLigneDetail, QsortieUlmix FROM CdeZdetails WHERE IndexDetail = ?"),
                      {ligne})
            .value(0);
    }
    QString Passe()
    {
        bool refaire = false, vider = false;
        return cycle.CycleAutomatique(refaire, vider).Texte;
    }

    // The loading zone, and a PUTE checked after, for the storings below.
    void MagasinRangements()
    {
        magasin.ZoneChargement();
        st().Options().SetValue(QStringLiteral("Chk_ChechAferPUTE"), true);
        peer->Script(Op::TEST_GET, {GripperReply::Measured(0, 0, 0, 0)});
    }
    // A storing to come in the duty ticked (with the ejections' unticked unless it is theirs):
    // the product's box on the shelf, room in front of it; the box to store in the loading
    // zone's chute for the loading zone, aboard the gripper for the others; the ejection's
    // line. The PUTE's rows refused as asked (the refusal lifted by leve once told), and the
    // CHECK after it finding the place free or occupied.
    void Rangement(const char* coche, Ecriture ecriture, bool occupee, QTimer& leve)
    {
        ts.op.zone.clear();
        for (const char* sql : {"DELETE FROM ULX_ListeProduits", "DELETE FROM CdeZdetails", "DELETE FROM CdeZentete",
                                "DELETE FROM ULX_MouvementsEnCours"})
            Exec(QString::fromLatin1(sql));
        for (const char* nom : {"ChkAutoRangeBoiteDuTampon", "ChkAutoReassortInterneAutomate",
                                "Chk_AutoReorganisation", "ChkAutoExeCdeExt"})
            st().Options().SetValue(QString::fromLatin1(nom), false);
        st().Options().SetValue(QString::fromLatin1(coche), true);
        st().TempsDernierReassort = 0;
        st().TempsDerniereReorganisation = 0;
        // Every third filling of an empty gripper would take only wide boxes.
        st().CompteurCyclesChargement = 0;
        // The product's box on the shelf, room in front of it; the box to store in the
        // loading zone's chute for the loading zone, aboard the gripper for the others; the
        // ejection's line.
        magasin.Boite({{"Cip", kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", 100},
                       {"Hauteur", 30}, {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", 900}, {"PosZ", 500},
                       {"Face", 2}, {"PosY", 200}, {"DatePeremption", "2099-12-31"}});
        QVariantMap boite{{"Cip", kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", 100},
                          {"Hauteur", 30}, {"Face", 2}, {"PosY", 10}};
        if (QLatin1String(coche) == QLatin1String("ChkAutoRangeBoiteDuTampon")) {
            boite.insert({{"Zone", "T"}, {"Lieu", "B0102"}, {"PosX", 600}, {"PosZ", 450}});
        } else {
            boite.insert({{"Zone", "G"}, {"Lieu", ""}, {"PosX", 0}, {"PosZ", 0}});
        }
        magasin.Boite(boite);
        if (QLatin1String(coche) == QLatin1String("ChkAutoExeCdeExt"))
            Commande();
        peer->Script(Op::SLOT_CHECK, {GripperReply::WithStatus(occupee ? -2 : 0)});
        Exec(testbases::DropRefusal(QStringLiteral("refus"), true));
        if (ecriture != Ecriture::Acceptee)
            for (const QString& sql : testbases::RefusalTrigger(
                     QStringLiteral("refus"), QStringLiteral("BEFORE UPDATE ON ULX_ListeProduits "
                                                          "WHEN new.Zone = 'E' AND new.usermodif = 'gripperP'"),
                     QStringLiteral("disque plein")))
                Exec(sql);
        if (ecriture == Ecriture::RefuseeUneFois)
            LeveRefusApresPremier(leve);
    }

    peers::RedacteurCommandes freres;
    CarteLasers lasers{st()};
    ListeEjections ejections{st()};
    CycleAuto cycle{st(), robot, lasers, ejections};
    EvenementsExceptionnels evenements{st(), robot};
    QObject contexte;
    // The events run, each with its result, as the queue's label showed them.
    QStringList executes;
};

} // namespace

TEST_F(PasseReelleTest, TheLinesAreEjectedOneAfterTheOtherEachAfterItsHighlight)
{
    BoiteEtagere(1100);
    BoiteEtagere(1300);
    const qint64 premiere = Commande(), seconde = Commande();
    st().NbRelancesCycle = 2;
    // Each highlight of the pass, with the ejections begun and the restarts' count then.
    QStringList etapes;
    QObject::connect(&cycle, &CycleAuto::AffichageChange, &contexte, [&] {
        const QString etape = cycle.ControleSurligne() + QLatin1Char(' ') +
                              QString::number(zone().count(QStringLiteral(" boite(s) à éjecter ("))) +
                              QStringLiteral(" r=") + QString::number(st().NbRelancesCycle);
        if (!cycle.ControleSurligne().isEmpty() && etapes.value(etapes.size() - 1) != etape)
            etapes << etape;
    });

    ArretQuand([] { return true; });
    EXPECT_EQ(Passe(), QStringLiteral("Ok")) << zone().toStdString();

    // The stop in the pause is seen at the next turn's first check, after its search.
    EXPECT_EQ(etapes, (QStringList{"ChkAutoExeCdeExt 0 r=2", "ChkAutoExeCdeExt 1 r=0", "ChkAutoExeCdeExt 2 r=0",
                                   "ChkAutoRangeBoiteDuTampon 2 r=0", "Lbl_TempoFinCycleAuto 2 r=0",
                                   "ChkAutoExeCdeExt 2 r=0"}))
        << zone().toStdString();
    EXPECT_EQ(PaquetsGet(0), (std::vector<std::int32_t>{1, 1}));
    for (const qint64 ligne : {premiere, seconde})
        EXPECT_EQ(EtatLigne(ligne), QStringLiteral("01|1")) << ligne << zone().toStdString();
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits")).isEmpty());
}

TEST_F(PasseReelleTest, TheRestockRunsInTheFirstTurnWithoutWorkThenNinetySecondsAfterItsStart)
{
    // The machine's chute C0312 holds the product, but no box of it stands on the shelves.
    magasin.Automate();
    magasin.PosAuto(kCip, QStringLiteral("C"), 3, 12, 1, -1, 0, QStringLiteral("2000-01-01 00:00:00"));
    st().Options().SetValue(QStringLiteral("ChkAutoReassortInterneAutomate"), true);
    QList<qint64> debuts;
    QObject::connect(&cycle, &CycleAuto::AffichageChange, &contexte, [&] {
        if (cycle.ControleSurligne() == QLatin1String("ChkAutoReassortInterneAutomate") &&
            (debuts.isEmpty() || ts.clock.nowMs() - debuts.back() > 1000))
            debuts << ts.clock.nowMs();
    });
    const qint64 debut = ts.clock.nowMs();
    ArretQuand([&] { return debuts.size() == 2; });

    EXPECT_EQ(Passe(), QStringLiteral("Ok")) << zone().toStdString();

    ASSERT_EQ(debuts.size(), 2);
    // The first turn: no ejection, the loading zone empty.
    EXPECT_LT(debuts[0] - debut, 1000);
    EXPECT_GT(debuts[1] - debuts[0], CycleAuto::kIntervalleReassort);
    // Not a turn later than due (a turn without work lasts about 2.5 s).
    EXPECT_LT(debuts[1] - debuts[0], CycleAuto::kIntervalleReassort + 3000);
    EXPECT_EQ(zone().count(QStringLiteral(" fin mode réassort interne Status=Ok")), 2) << zone().toStdString();
}

TEST_F(PasseReelleTest, OneEventATurnAndTheEjectionsLookedForBetween)
{
    st().Options().SetValue(QStringLiteral("ChkAutoEventsExceptionnel"), true);
    // Three moves: to 2000/2000, to the rest position, to 2000/2000 again.
    evenements.Bt_Ajout_Events_Control2000_Click();
    evenements.Bt_Ajout_Events_Pos_Repos_Click();
    evenements.Bt_Ajout_Events_Control2000_Click();
    ASSERT_EQ(evenements.Items().size(), 3);
    // A sibling orders a box while the first move's pause runs.
    BoiteEtagere(1100);
    qint64 ligne = 0;
    QuandEvenement(&contexte, [this] { return zone().contains(QStringLiteral("tempo de 5s")); },
                   [&] { ligne = Commande(); });
    // Each highlight of the pass, with the ejections begun and the events left then.
    QStringList etapes;
    QObject::connect(&cycle, &CycleAuto::AffichageChange, &contexte, [&] {
        const QString etape = cycle.ControleSurligne() + QStringLiteral(" e=") +
                              QString::number(zone().count(QStringLiteral(" boite(s) à éjecter ("))) +
                              QStringLiteral(" n=") + QString::number(evenements.Items().size());
        if (!cycle.ControleSurligne().isEmpty() && etapes.value(etapes.size() - 1) != etape)
            etapes << etape;
    });
    ArretQuand([] { return true; });

    EXPECT_EQ(Passe(), QStringLiteral("Ok")) << zone().toStdString();

    EXPECT_EQ(etapes, (QStringList{"ChkAutoExeCdeExt e=0 n=3", "ChkAutoEventsExceptionnel e=0 n=3",
                                   "ChkAutoExeCdeExt e=0 n=2", "ChkAutoExeCdeExt e=1 n=2",
                                   "ChkAutoEventsExceptionnel e=1 n=2", "ChkAutoExeCdeExt e=1 n=1",
                                   "ChkAutoEventsExceptionnel e=1 n=1", "ChkAutoExeCdeExt e=1 n=0",
                                   "ChkAutoEventsExceptionnel e=1 n=0", "ChkAutoRangeBoiteDuTampon e=1 n=0",
                                   "Lbl_TempoFinCycleAuto e=1 n=0", "ChkAutoExeCdeExt e=1 n=0"}))
        << zone().toStdString();
    ASSERT_NE(ligne, 0);
    EXPECT_EQ(EtatLigne(ligne), QStringLiteral("01|1"));
    // The last move's.
    EXPECT_EQ(X(), 2000);
    EXPECT_EQ(Z(), 2000);
    EXPECT_EQ(evenements.Libelle(), QStringLiteral("PositAbs. 02000/02000 --> Ok"));
}

TEST_F(PasseReelleTest, TheStopButtonDuringAnEjectionEndsThePassAtItsNextCheck)
{
    BoiteEtagere(1100);
    BoiteEtagere(1300);
    const qint64 premiere = Commande(), seconde = Commande();
    PendantAttenteGripper pendant(*peer, Op::TEST_GET,
                                  [this] { st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false); });

    EXPECT_EQ(Passe(), QStringLiteral("Ok")) << zone().toStdString();

    EXPECT_TRUE(pendant.Fired());
    EXPECT_EQ(EtatLigne(premiere), QStringLiteral("01|1")) << zone().toStdString();
    EXPECT_EQ(EtatLigne(seconde), QStringLiteral("01|0"));
    EXPECT_EQ(PaquetsGet(0), (std::vector<std::int32_t>{1}));
    EXPECT_FALSE(zone().contains(QStringLiteral("FinCycleAutomatique")));
    EXPECT_TRUE(st().LieuEnCoursGripper.isEmpty());
}

TEST_F(PasseReelleTest, OneMoveToTheRestPositionThirtySecondsAfterTheLastWork)
{
    st().Options().SetValue(QStringLiteral("ChkAutoPositionRepos"), true);
    BoiteEtagere(1100);
    // Work once: a sibling orders a box a minute after the start.
    const qint64 t0 = ts.clock.nowMs();
    QuandEvenement(&contexte, [&] { return ts.clock.nowMs() > t0 + 60000; }, [this] { (void)Commande(); });
    QList<qint64> repos;
    qint64 travail = 0;
    QObject::connect(&cycle, &CycleAuto::AffichageChange, &contexte, [&] {
        const qint64 t = ts.clock.nowMs() - t0;
        const bool reposEnCours = cycle.ControleSurligne() == QLatin1String("ChkAutoPositionRepos");
        if (reposEnCours && (repos.isEmpty() || t - repos.back() > 1000))
            repos << t;
        // The first highlight after the ejection began.
        if (travail == 0 && zone().contains(QStringLiteral(" boite(s) à éjecter (")))
            travail = t;
    });
    ArretQuand([&] { return ts.clock.nowMs() > t0 + 150000; });

    EXPECT_EQ(Passe(), QStringLiteral("Ok")) << zone().toStdString();

    ASSERT_EQ(repos.size(), 2) << zone().toStdString();
    EXPECT_GT(repos[0], 30000);
    EXPECT_LT(repos[0], 30000 + 3000);
    EXPECT_GT(repos[1] - travail, 30000);
    EXPECT_LT(repos[1] - travail, 30000 + 3000);
    EXPECT_EQ(zone().count(QStringLiteral("deplace le gripper vers la position de REPOS 01")), 2);
    EXPECT_EQ(X(), 100);
    EXPECT_EQ(Z(), 100);
}

TEST_F(PasseReelleTest, TheLoadingZonesBoxIsStoredThenTheTurnBeginsAgain)
{
    magasin.ZoneChargement();
    st().Options().SetValue(QStringLiteral("ChkAutoReassortInterneAutomate"), true);
    // The product's box on the shelf, and one of it waiting in the loading zone's chute.
    magasin.Boite({{"Cip", kCip}, {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30}, {"Zone", "E"}, {"Lieu", "F01"},
                   {"PosX", 900}, {"PosZ", 500}, {"Face", 2}, {"PosY", 200}});
    const qint32 boite =
        magasin.Boite({{"Cip", kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30},
                       {"Zone", "T"}, {"Lieu", "B0102"}, {"PosX", 600}, {"PosZ", 450}, {"Face", 2}, {"PosY", 10}});
    peer->Script(Op::TEST_GET, {GripperReply::Measured(0, 0, 0, 0)});
    QStringList etapes;
    QObject::connect(&cycle, &CycleAuto::AffichageChange, &contexte, [&] {
        if (!cycle.ControleSurligne().isEmpty() && etapes.value(etapes.size() - 1) != cycle.ControleSurligne())
            etapes << cycle.ControleSurligne();
    });
    ArretQuand([] { return true; });

    EXPECT_EQ(Passe(), QStringLiteral("Ok")) << zone().toStdString();

    // Stored, then the next turn: its loading zone empty, it goes on to the slower duties.
    EXPECT_EQ(etapes, (QStringList{"ChkAutoExeCdeExt", "ChkAutoRangeBoiteDuTampon", "ChkAutoExeCdeExt",
                                   "ChkAutoRangeBoiteDuTampon", "ChkAutoReassortInterneAutomate",
                                   "Lbl_TempoFinCycleAuto", "ChkAutoExeCdeExt"}))
        << zone().toStdString();
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu, PosX FROM ULX_ListeProduits WHERE \"index\" = ?"), {boite}),
              QStringList{QStringLiteral("E|F01|900")});
    EXPECT_EQ(Requetes(Op::TEST_PUTS), 1);
}

TEST_F(PasseReelleTest, AnEventThatHoldsTheCycleStaysFirstAnUnknownOneIsRemoved)
{
    magasin.ZoneChargement();
    magasin.Automate();
    magasin.PosAuto(kCip, QStringLiteral("C"), 3, 12, 1, -1, 0, QStringLiteral("2000-01-01 00:00:00"));
    st().Options().SetValue(QStringLiteral("ChkAutoEventsExceptionnel"), true);
    // The laser count of the machine's chute fails for want of its laser.
    QStringList comptees;
    st().SurInventaireGoulotteLaser = [&](const QString&, const QString& goulotte, bool) {
        comptees << goulotte;
        return QStringLiteral("Err:I04-laser muet");
    };
    // The operator asks for a count of the loading zone's chute (no product of the machine
    // there), then of the machine's chute.
    ts.op.inputAnswers << QStringLiteral("B0102") << QStringLiteral("C0312");
    evenements.Bt_Ajout_Events_Inventaire_Click();
    evenements.Bt_Ajout_Events_Inventaire_Click();
    ASSERT_EQ(evenements.Items(), (QStringList{"Inven. B0102", "Inven. C0312"}));

    EXPECT_EQ(Passe(), QStringLiteral("Err:F07-Inv. (Err:I04-laser muet)")) << zone().toStdString();

    EXPECT_EQ(comptees, QStringList{QStringLiteral("C0312")});
    EXPECT_EQ(evenements.Items(), QStringList{QStringLiteral("Inven. C0312")});
    EXPECT_EQ(executes,
              (QStringList{"Inven. B0102 --> Err:XXX inconnue", "Inven. C0312 --> Err:I04-laser muet"}));
}

TEST_F(PasseReelleTest, TheRunningEventDeletedMeanwhileLeavesItsSuccessor)
{
    st().Options().SetValue(QStringLiteral("ChkAutoEventsExceptionnel"), true);
    evenements.Bt_Ajout_Events_Control2000_Click();
    evenements.Bt_Ajout_Events_Pos_Repos_Click();
    // The operator deletes the running move's item during its pause.
    QuandEvenement(&contexte, [this] { return zone().contains(QStringLiteral("tempo de 5s")); },
                   [this] {
                       evenements.Selectionne(0);
                       evenements.Lst_Events_Exceptionnels_DblClick();
                   });
    ArretQuand([] { return true; });

    EXPECT_EQ(Passe(), QStringLiteral("Ok")) << zone().toStdString();

    EXPECT_EQ(executes, (QStringList{"PositAbs. 02000/02000 --> Ok",
                                     "PositAbs. 00100/00100 position de repos --> Ok"}));
    EXPECT_TRUE(evenements.Items().isEmpty());
    EXPECT_EQ(X(), 100);
}

// The storing of a box in front of the product's box on the shelf, by a PUTE checked after:
// its rows' write accepted, refused once then written, or refused twice, and the CHECK that
// finds the place free or occupied. Whichever sequence stores (the loading zone's, or the
// restock's, the reorganisation's or the ejection's storing of what the gripper holds), the
// pass's end and its kind come from what ended it alone: a refusal written on its retry
// leaves no database error behind a device fault that follows.
TEST_F(PasseReelleTest, TheEndsKindOfAStoringComesFromWhatEndedItNotFromARetriedWrite)
{
    MagasinRangements();
    struct Etape {
        const char* nom;
        const char* coche; // the duty ticked besides the ejections
        const char* fin;   // the pass's end text of the step, up to the storing's answer
    };
    const Etape etapes[] = {
        {"the loading zone's storing", "ChkAutoRangeBoiteDuTampon", "Err:F05-Rg boite (Err:R"},
        {"the restock's", "ChkAutoReassortInterneAutomate", "Err:F10-reassort (Err:H01-Reassort(Range initial) Err:R"},
        {"the reorganisation's", "Chk_AutoReorganisation", "Err:F10-reorganisation (Err:B01-Optimise(Range initial) Err:R"},
        {"the ejection's", "ChkAutoExeCdeExt", "Err:F03-Ej. boite (Err:E03-defaut vide gripper (Err:R"},
    };
    const struct {
        const char* nom;
        Ecriture ecriture;
    } ecritures[] = {{"accepted", Ecriture::Acceptee},
                     {"refused once", Ecriture::RefuseeUneFois},
                     {"refused twice", Ecriture::RefuseeDeuxFois}};
    for (const Etape& e : etapes) {
        for (const auto& w : ecritures) {
            for (const bool occupee : {false, true}) {
                SCOPED_TRACE(std::string(e.nom) + ", " + w.nom + (occupee ? ", the place occupied" : ", the place free"));
                QTimer leve;
                Rangement(e.coche, w.ecriture, occupee, leve);
                QObject cas;
                QuandEvenement(&cas, [this] { return cycle.TempoVisible(); },
                               [this] { st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false); });

                bool refaire = false, vider = false;
                const FinPasse fin = cycle.CycleAutomatique(refaire, vider);

                if (w.ecriture == Ecriture::RefuseeDeuxFois) {
                    EXPECT_TRUE(fin.Texte.startsWith(QLatin1String(e.fin) + QStringLiteral("98-"))) << fin.Texte.toStdString();
                    EXPECT_EQ(fin.Nature, NatureFin::Base) << fin.Texte.toStdString();
                } else if (occupee) {
                    EXPECT_TRUE(fin.Texte.startsWith(QLatin1String(e.fin) + QStringLiteral("07-"))) << fin.Texte.toStdString();
                    EXPECT_EQ(fin.Nature, NatureFin::Appareil) << fin.Texte.toStdString();
                } else {
                    EXPECT_EQ(fin.Texte, QStringLiteral("Ok")) << zone().toStdString();
                    EXPECT_EQ(fin.Nature, NatureFin::Aucune);
                }
                EXPECT_EQ(zone().contains(QStringLiteral(" Erreur d'execution dans: Range1BoiteDuGripper")),
                          w.ecriture != Ecriture::Acceptee);
            }
        }
    }
    Exec(testbases::DropRefusal(QStringLiteral("refus"), true));
}

// The supervisor over the restock whose storing ends on an occupied place after its rows were
// refused: written on the retry, the pass is restarted as after any device fault; refused
// again, the cycle ends without a restart for the rows to be checked.
TEST_F(PasseReelleTest, TheSupervisorRestartsAfterADeviceFaultThatFollowsARetriedWrite)
{
    MagasinRangements();
    st().Options().SetValue(QStringLiteral("ChkAutoRestartSurErreur"), true);
    SuperviseurCycle superviseur{st(), robot, cycle};
    const QString relance = QStringLiteral(" RELANCE CYCLE AUTOMATIQUE après 1 ERREUR(s)");
    const QString base = QStringLiteral(" ERREUR BASE DE DONNEES: cycle arrêté sans relance");
    for (const Ecriture ecriture : {Ecriture::RefuseeUneFois, Ecriture::RefuseeDeuxFois}) {
        const bool relancee = ecriture == Ecriture::RefuseeUneFois;
        SCOPED_TRACE(relancee ? "refused once" : "refused twice");
        QTimer leve;
        Rangement("ChkAutoReassortInterneAutomate", ecriture, true, leve);
        // The box aboard is to be stored, not emptied into the bin (a start ticks it again).
        st().Options().SetValue(QStringLiteral("ChkVideGripperAvantDepartCycle"), false);
        // The restarted pass stops in its first pause.
        QObject cas;
        QuandEvenement(&cas, [this] { return cycle.TempoVisible(); },
                       [this] { st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false); });

        superviseur.Bt_DemarreCycleComplet_Click();

        EXPECT_FALSE(superviseur.EnCours());
        EXPECT_EQ(zone().contains(relance), relancee) << zone().toStdString();
        EXPECT_EQ(zone().contains(base), !relancee) << zone().toStdString();
        EXPECT_TRUE(zone().contains(QStringLiteral(" msg fin cycle auto= Err:F10-reassort (Err:H01-Reassort(Range initial) Err:R") +
                                    (relancee ? QStringLiteral("07-") : QStringLiteral("98-"))))
            << zone().toStdString();
    }
    Exec(testbases::DropRefusal(QStringLiteral("refus"), true));
}

// The start's emptying into the bin answered that its move ran to its end unmeasured: the boxes
// surely aboard went into the bin, and a move left behind that waited for that measure gets none
// later either (the gripper is empty now): it is named once, its box's row left where it stood, and
// the pass goes on without a restart. A step's code with the program back at rest is a refusal,
// nothing moved; in ERROR a drive failed: both are faults.
TEST_F(PasseReelleTest, AnUnsureMeasureOfTheStartsEmptyingClosesTheMovesBeforeItWithoutARestart)
{
    const QString echec = QStringLiteral("Err:F02-vidage gripper (Err:P03-défaut gripper EMPTY(status=-5004))");
    struct Cas {
        const char* nom;
        bool getLaisse; // a GET of the shelf's box left behind, its end unseen
        std::int32_t status;
        bool enErreur; // the program in ERROR after its answer
        const char* fin;
        NatureFin nature;
        QStringList enregistrements;
        const char* aBord; // the rows aboard afterwards
    };
    const Cas cas[] = {
        {"nothing open", false, Result::MEASURE_UNSURE, false, "Ok", NatureFin::Aucune, {}, "0"},
        {"a GET left behind", true, Result::MEASURE_UNSURE, false, "Ok", NatureFin::Aucune, {}, "0"},
        {"refused before any move", false, -5004, false, nullptr, NatureFin::Appareil, {}, "1"},
        {"a drive failed", false, -5004, true, nullptr, NatureFin::Appareil, {"EMPTY"}, "1"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ts.op.zone.clear();
        for (const char* sql : {"DELETE FROM ULX_ListeProduits", "DELETE FROM ULX_MouvementsEnCours"})
            Exec(QString::fromLatin1(sql));
        magasin.Boite({{"Cip", kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30},
                       {"Zone", "G"}, {"Lieu", ""}, {"PosX", 0}, {"PosZ", 0}, {"Face", 2}, {"PosY", 10}});
        qint32 laissee = 0;
        if (c.getLaisse) {
            BoiteEtagere(1100);
            laissee = Lignes(QStringLiteral("SELECT max(\"index\") FROM ULX_ListeProduits")).value(0).toInt();
            MouvementsEnCours mouvements(st());
            Mouvement m;
            m.Commande = QStringLiteral("GET");
            m.Boites << BoiteEnMouvement{laissee, 100, QStringLiteral("E"), QStringLiteral("F01"), 2, 1100, 450, 10, {}};
            const qint64 numero = mouvements.Note(m);
            ASSERT_NE(numero, 0);
            const LienGripper::SuiviEnvoi suivi = mouvements.SuiviEnvoi(numero);
            ASSERT_TRUE(suivi.Avant().ok());
            suivi.Apres();
        }
        gripper::T_GSM etat;
        if (c.enErreur) {
            etat.State = Op::ERROR;
            etat.ErrorSinceRef = 1;
        }
        peer->SetState(etat);
        peer->ScriptOnce(Op::EMPTY, {GripperReply::WithStatus(c.status)});
        QObject arret;
        QuandEvenement(&arret, [this] { return cycle.TempoVisible(); },
                       [this] { st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false); });

        bool refaire = false, vider = true;
        const FinPasse fin = cycle.CycleAutomatique(refaire, vider);
        peer->SetState(gripper::T_GSM{});

        EXPECT_EQ(fin.Texte, c.fin ? QString::fromUtf8(c.fin) : echec) << zone().toStdString();
        EXPECT_EQ(fin.Nature, c.nature) << fin.Texte.toStdString();
        EXPECT_EQ(Lignes(QStringLiteral("SELECT DISTINCT Commande, Mouvement FROM ULX_MouvementsEnCours ORDER BY Mouvement"))
                      .replaceInStrings(QRegularExpression(QStringLiteral("\\|.*")), QString()),
                  c.enregistrements);
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'")),
                  QStringList{QString::fromLatin1(c.aBord)});
        EXPECT_EQ(Requetes(Op::RESET) + Requetes(Op::REF), 0);
        if (c.getLaisse) {
            EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu, PosX FROM ULX_ListeProduits WHERE \"index\" = ?"), {laissee}),
                      QStringList{QStringLiteral("E|F01|1100")});
            EXPECT_EQ(zone().count(QStringLiteral("GET interrompu (F01-1100) boite(s) %1: mesure du gripper incertaine pour 100 "
                                                  "ou 200 mm attendus, à vérifier")
                                       .arg(laissee)),
                      1)
                << zone().toStdString();
        }
    }
}

// The gripper's measures unsure time after time (a machine too busy for its sampling): the
// cycle stops once, saying why and what to do, instead of restarting; no row is lost.
TEST_F(PasseReelleTest, MeasuresUnsureTimeAfterTimeStopTheCycleOnce)
{
    st().Options().SetValue(QStringLiteral("ChkAutoRestartSurErreur"), true);
    SuperviseurCycle superviseur{st(), robot, cycle};
    for (const qint32 x : {1100, 1300, 1500, 1700})
        BoiteEtagere(x);
    for (int k = 0; k < 4; ++k)
        (void)Commande();
    peer->Script(Op::TEST_GET, {GripperReply::WithStatus(Result::MEASURE_UNSURE)});
    peer->Script(Op::EMPTY, {GripperReply::WithStatus(Result::MEASURE_UNSURE)});

    superviseur.Bt_DemarreCycleComplet_Click();

    EXPECT_FALSE(superviseur.EnCours());
    EXPECT_EQ(zone().count(QStringLiteral(" CYCLE ARRETE: mesures du gripper incertaines de suite")), 1)
        << zone().toStdString();
    EXPECT_LT(Requetes(Op::TEST_GET) + Requetes(Op::EMPTY), 2 * CycleAuto::kMaxMesuresIncertaines);
    EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'E'")), QStringList{"4"})
        << zone().toStdString();
    EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_MouvementsEnCours WHERE Commande <> 'LIGNE'")),
              QStringList{"0"});
}

// An ejection whose GET answers that its move ran to its end unmeasured: the box is written
// aboard, the GET's record kept, and the pass goes on to the exit, whose emptying tells: a length
// seen, the box left and the line is served; 0 mm seen, the box never left its place and the line
// is not served; unmeasured too, nothing can tell any more: the row goes back to its place and the
// line stays taken, each named. Nothing goes into the bin.
TEST_F(PasseReelleTest, AnUnsureGetIsSettledByTheExitsEmptying)
{
    struct Cas {
        const char* nom;
        GripperReply vidage;
        const char* ligne;   // its state and quantity ejected afterwards
        const char* rangee;  // the box's row afterwards (none: deleted)
        const char* message;
    };
    const Cas cas[] = {
        {"a length seen", GripperReply::Measured(0, 50, 100, 0), "01|1", nullptr, "--> boite(s) prise(s)"},
        {"none seen", GripperReply::Measured(0, 0, 0, 0), "01|0", "E|F01|1100", "--> boite(s) restée(s) à leur place"},
        {"unmeasured", GripperReply::WithStatus(Result::MEASURE_UNSURE), "00|0", "E|F01|1100",
         "laissée prise: mesure du gripper incertaine au GET et au vidage"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ts.op.zone.clear();
        const int vidages = Requetes(Op::EMPTY);
        for (const char* sql : {"DELETE FROM ULX_ListeProduits", "DELETE FROM ULX_MouvementsEnCours",
                                "DELETE FROM CdeZdetails", "DELETE FROM CdeZentete"})
            Exec(QString::fromLatin1(sql));
        BoiteEtagere(1100);
        const qint32 boite = Lignes(QStringLiteral("SELECT max(\"index\") FROM ULX_ListeProduits")).value(0).toInt();
        const qint64 ligne = Commande();
        peer->ScriptOnce(Op::TEST_GET, {GripperReply::WithStatus(Result::MEASURE_UNSURE)});
        peer->ScriptOnce(Op::EMPTY, {c.vidage});
        // One ejection: a line not served would be taken again at once.
        QObject arret;
        QuandEvenement(&arret, [&] { return Requetes(Op::EMPTY) > vidages; },
                       [this] { st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false); });

        bool refaire = false, vider = false;
        (void)cycle.CycleAutomatique(refaire, vider);

        EXPECT_EQ(zone().count(QStringLiteral("GET: mesure du gripper incertaine (status=-19), boite(s) %1 de F01-1100 à "
                                              "confirmer par la mesure suivante")
                                   .arg(boite)),
                  1)
            << zone().toStdString();
        EXPECT_EQ(Requetes(Op::EMPTY) - vidages, 1); // the exit's, none into the bin
        EXPECT_EQ(EtatLigne(ligne), QString::fromLatin1(c.ligne)) << zone().toStdString();
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu, PosX FROM ULX_ListeProduits WHERE \"index\" = ?"), {boite}),
                  c.rangee ? QStringList{QString::fromLatin1(c.rangee)} : QStringList{});
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.message))) << zone().toStdString();
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_MouvementsEnCours")), QStringList{"0"});
    }
}

// A GET refused before any move (a step's code, the program back at rest) took nothing: the box
// stays on its shelf, no record is left, and the line is not served. A drive that failed in that
// step (the program in ERROR) is a move whose end is unknown: its record stays for the next
// emptying's measure.
TEST_F(PasseReelleTest, AGetRefusedBeforeAnyMoveTakesNothing)
{
    for (const bool enErreur : {false, true}) {
        SCOPED_TRACE(enErreur ? "the program in ERROR" : "the program back at rest");
        ts.op.zone.clear();
        for (const char* sql : {"DELETE FROM ULX_ListeProduits", "DELETE FROM ULX_MouvementsEnCours",
                                "DELETE FROM CdeZdetails", "DELETE FROM CdeZentete"})
            Exec(QString::fromLatin1(sql));
        BoiteEtagere(1100);
        const qint32 boite = Lignes(QStringLiteral("SELECT max(\"index\") FROM ULX_ListeProduits")).value(0).toInt();
        const qint64 ligne = Commande();
        gripper::T_GSM etat;
        if (enErreur) {
            etat.State = Op::ERROR;
            etat.ErrorSinceRef = 1;
        }
        peer->SetState(etat);
        peer->ScriptOnce(Op::TEST_GET, {GripperReply::WithStatus(-6004)});

        bool refaire = false, vider = false;
        const FinPasse fin = cycle.CycleAutomatique(refaire, vider);
        peer->SetState(gripper::T_GSM{});

        EXPECT_TRUE(fin.Texte.contains(QStringLiteral("Err:X08-défaut gripper (status=-6004)"))) << fin.Texte.toStdString();
        EXPECT_EQ(fin.Nature, NatureFin::Appareil);
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu, PosX FROM ULX_ListeProduits WHERE \"index\" = ?"), {boite}),
                  QStringList{QStringLiteral("E|F01|1100")});
        EXPECT_NE(EtatLigne(ligne).section(QLatin1Char('|'), 1), QStringLiteral("1"));
        EXPECT_EQ(Lignes(QStringLiteral("SELECT DISTINCT Commande FROM ULX_MouvementsEnCours WHERE Commande <> 'LIGNE'")),
                  enErreur ? QStringList{QStringLiteral("GET")} : QStringList{})
            << zone().toStdString();
        EXPECT_EQ(zone().contains(QStringLiteral("commande refusée avant tout mouvement")), !enErreur) << zone().toStdString();
    }
}

// A sure GET and an emptying at the exit that ran to its end unmeasured: the box was surely
// aboard, so it is out and the line is served in the same pass, with no emptying into the bin.
TEST_F(PasseReelleTest, AnUnsureEmptyingAtTheExitAfterASureGetServesItsLine)
{
    BoiteEtagere(1100);
    const qint64 ligne = Commande();
    peer->ScriptOnce(Op::EMPTY, {GripperReply::WithStatus(Result::MEASURE_UNSURE)});
    ArretQuand([] { return true; });

    bool refaire = false, vider = false;
    const FinPasse fin = cycle.CycleAutomatique(refaire, vider);
    EXPECT_EQ(fin.Texte, QStringLiteral("Ok")) << zone().toStdString();
    EXPECT_EQ(EtatLigne(ligne), QStringLiteral("01|1")) << zone().toStdString();
    EXPECT_EQ(Requetes(Op::EMPTY), 1);
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits")).isEmpty());
    EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_MouvementsEnCours")), QStringList{"0"});
}

// The loading zone's box stored after a GET and a PUTE: a put that ran to its end unmeasured after
// a sure GET is done; after an unsure GET, a sure put settles both (done: the row on the shelf; no
// box found: the row back in its chute); both unsure, the row goes where the put leaves it,
// named. No record stays and nothing is emptied into the bin.
TEST_F(PasseReelleTest, APutSettlesTheUnsureGetBeforeIt)
{
    MagasinRangements();
    struct Cas {
        const char* nom;
        std::int32_t get, put;
        const char* rangee;
        const char* message;
    };
    const Cas cas[] = {
        {"sure GET, unsure put", Result::OK, Result::MEASURE_UNSURE, "E|F01", "tenue(s) pour posée(s) en F01"},
        {"unsure GET, sure put", Result::MEASURE_UNSURE, Result::OK, "E|F01", "à confirmer par la mesure suivante"},
        {"both unsure", Result::MEASURE_UNSURE, Result::MEASURE_UNSURE, "E|F01", "après un GET incertain, à vérifier"},
        // Last: the refused put marks its place in error.
        {"unsure GET, no box to put", Result::MEASURE_UNSURE, Result::PUT_NOPACK_LS, "T|B0102",
         "le GET incertain n'avait rien pris"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QTimer leve;
        Rangement("ChkAutoRangeBoiteDuTampon", Ecriture::Acceptee, false, leve);
        const qint32 boite = Lignes(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Zone = 'T'")).value(0).toInt();
        ASSERT_NE(boite, 0);
        const int vidages = Requetes(Op::EMPTY);
        peer->ScriptOnce(Op::TEST_GET, {GripperReply::WithStatus(c.get)});
        peer->ScriptOnce(Op::TEST_PUTS, {GripperReply::WithStatus(c.put)});
        QObject arret;
        QuandEvenement(&arret, [this] { return cycle.TempoVisible(); },
                       [this] { st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false); });

        bool refaire = false, vider = false;
        (void)cycle.CycleAutomatique(refaire, vider);

        EXPECT_EQ(Requetes(Op::EMPTY), vidages);
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu FROM ULX_ListeProduits WHERE \"index\" = ?"), {boite}),
                  QStringList{QString::fromLatin1(c.rangee)})
            << zone().toStdString();
        EXPECT_EQ(zone().count(QString::fromUtf8(c.message)), 1) << zone().toStdString();
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_MouvementsEnCours")), QStringList{"0"});
    }
}

// The supervisor over the real pass, the carriage on the simulated PLC cabinet, whose safety
// word it reads before each pass.
class SuperviseurReelTest : public PasseReelleTest {
protected:
    SuperviseurReelTest()
    {
        Simulation(false);
        EXPECT_EQ(RelieControleurXZ(st(), ts.clock, plc, peers::XzControllerSimulator::Genre::Automate), "Ok");
        QObject::connect(&cycle, &CycleAuto::AffichageChange, &contexte, [this] {
            if (debutPasse < 0 && cycle.CouleurStatus() == CycleAuto::kVertClair)
                debutPasse = ts.clock.nowMs();
        });
    }

    peers::XzControllerSimulator plc{peers::XzControllerSimulator::Genre::Automate};
    SuperviseurCycle superviseur{st(), robot, cycle};
    qint64 debutPasse = -1;
};

TEST_F(SuperviseurReelTest, TheSafetyFaultsOfThePlcHoldTheCycleInThreeSecondSteps)
{
    struct Cas {
        const char* nom;
        quint16 mot;     // register 5097
        int apres;       // holds before the change
        bool arret;      // the change: the stop button, else the fault cleared
        bool passe;      // a pass ran
    };
    const Cas cas[] = {
        {"emergency stop or door, cleared", 0x0180, 3, false, true},
        {"not re-armed, cleared", 0x0280, 1, false, true},
        {"gripper safety alone does not hold", 0x0300, 0, false, true},
        {"the stop button ends a hold", 0x0180, 2, true, false},
    };
    for (const Cas& c : cas) {
        ts.op.zone.clear();
        debutPasse = -1;
        plc.fixeRegistre(5097, c.mot);
        const qint64 t0 = ts.clock.nowMs();
        // The change comes in the middle of the hold's last wait.
        QuandEvenement(&contexte, [&] { return ts.clock.nowMs() >= t0 + c.apres * 3000 - 1500; },
                       [&] {
                           if (c.arret)
                               superviseur.Bt_ArretCycleAuto_Click();
                           else
                               plc.fixeRegistre(5097, 0x0380);
                       });
        ArretQuand([] { return true; });

        superviseur.Bt_DemarreCycleComplet_Click();

        EXPECT_FALSE(superviseur.EnCours()) << c.nom;
        EXPECT_TRUE(zone().contains(QStringLiteral("FIN CYCLE AUTOMATIQUE"))) << c.nom;
        EXPECT_EQ(debutPasse >= 0, c.passe) << c.nom << "\n" << zone().toStdString();
        if (c.passe) {
            EXPECT_GE(debutPasse - t0, c.apres * 3000) << c.nom;
            EXPECT_LT(debutPasse - t0, c.apres * 3000 + 500) << c.nom;
        }
    }
}

// A cancel, the emergency key, a stop signal or the sibling's order asked in the middle of a
// safety hold ends the cycle at once, without a pass.
TEST_F(SuperviseurReelTest, AnEndAskedInASafetyHoldEndsTheCycleAtOnce)
{
    struct Cas {
        const char* nom;
        std::function<void()> demande;
    };
    const Cas cas[] = {
        {"the cancel key", [this] { superviseur.BT_Touche_Annul_Click(); }},
        {"the emergency key", [this] { superviseur.Bt_Touche_ArrUrg_Click(); }},
        {"the sibling's order", [this] { st().Freres().ArretExterne = true; }},
        // Last: the supervisor keeps it for its life.
        {"a stop signal", [this] { EXPECT_TRUE(superviseur.ReporteFin()); }},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ts.op.zone.clear();
        debutPasse = -1;
        st().ArretUrgenceDemande = false;
        st().Freres().ArretExterne = false;
        plc.fixeRegistre(5097, 0x0180);
        const qint64 t0 = ts.clock.nowMs();
        qint64 demande = -1;
        QuandEvenement(&contexte, [&] { return demande < 0 && ts.clock.nowMs() >= t0 + 4500; }, [&] {
            demande = ts.clock.nowMs();
            c.demande();
        });

        superviseur.Bt_DemarreCycleComplet_Click();

        EXPECT_FALSE(superviseur.EnCours());
        EXPECT_LT(debutPasse, 0) << zone().toStdString();
        ASSERT_GE(demande, 0);
        EXPECT_LE(ts.clock.nowMs() - demande, 200);
    }
    st().ArretUrgenceDemande = false;
    st().Freres().ArretExterne = false;
    plc.fixeRegistre(5097, 0x0380);
}

// The cancel key while an inventory event counts the machine's chute, landing during the
// measurement or while the lasers are switched (the move then abandoned): the event ends as
// cancelled and leaves the queue, and the cycle ends at its next head of turn, without an
// error, a restart or the gripper's reset; the next start runs a pass and not the event again.
TEST_F(SuperviseurReelTest, ACancelDuringAnInventoryEventEndsItAndTheCycle)
{
    using Cde = peers::LaserBoardSimulator::Commande;
    magasin.Automate();
    magasin.PosAuto(kCip, QStringLiteral("C"), 3, 12, 1, -1, 0, QStringLiteral("2000-01-01 00:00:00"));
    peers::LaserBoardSimulator carte;
    ASSERT_EQ(RelieCarteLasers(st(), carte), "Ok");
    carte.fixeValeur(4, 515);
    InventaireLaser comptage(st(), robot, lasers);
    BrancheLasers(st(), lasers, comptage);
    st().Options().SetValue(QStringLiteral("ChkAutoEventsExceptionnel"), true);
    struct Cas {
        const char* nom;
        Cde commande; // the kind whose answer is late, the cancel landing while it is awaited
        int avant;    // answers of that kind given at once before it
        const char* prefixe;
        const char* goulotte; // the chute's MsgInv, and whether it was dated anew
    };
    const Cas cas[] = {
        {"during the measurement", Cde::Mesure, 2, "M$", "Ok Ulmix|1"},
        {"while the lasers are switched", Cde::Allumage, 1, "X$", "-|0"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ts.op.zone.clear();
        executes.clear();
        const QString dateAvant = QStringLiteral("2000-01-01 00:00:00");
        ASSERT_TRUE(st().BaseDAO.exec(QStringLiteral("UPDATE posauto SET MsgInv = NULL, DateInventaire = ?"), {dateAvant})
                        .ok());
        ts.op.inputAnswers << QStringLiteral("C0312");
        evenements.Bt_Ajout_Events_Inventaire_Click();
        ASSERT_EQ(evenements.Items(), QStringList{QStringLiteral("Inven. C0312")});
        carte.effaceDefauts();
        carte.fixeDefaut(c.commande, {"", peers::Reponse::Tardive, 300}, 1, c.avant);
        const qsizetype dejaRecues = carte.commandesRecues().size();
        // Well inside the late answer's wait, not as the command goes out.
        QElapsedTimer depuis;
        const auto annule = [&] {
            if (depuis.isValid())
                return depuis.elapsed() >= 100;
            const QStringList recues = carte.commandesRecues().mid(dejaRecues);
            if (std::count_if(recues.begin(), recues.end(), [&](const QString& r) {
                    return r.startsWith(QLatin1String(c.prefixe));
                }) == c.avant + 1)
                depuis.start();
            return false;
        };
        QuandEvenement(&contexte, annule, [this] { superviseur.BT_Touche_Annul_Click(); });
        const int resets = Requetes(Op::RESET), refs = Requetes(Op::REF);

        superviseur.Bt_DemarreCycleComplet_Click();

        EXPECT_EQ(executes, QStringList{QStringLiteral("Inven. C0312 --> Err:XXX annulation demandée")})
            << zone().toStdString();
        EXPECT_TRUE(evenements.Items().isEmpty());
        EXPECT_EQ(Lignes(QStringLiteral("SELECT coalesce(MsgInv, '-'), "
                                        "CASE WHEN DateInventaire <> ? THEN 1 ELSE 0 END FROM posauto"),
                         {dateAvant}),
                  QStringList{QString::fromLatin1(c.goulotte)})
            << zone().toStdString();
        EXPECT_EQ(zone().count(QStringLiteral(" msg fin cycle auto= ")), 1);
        EXPECT_TRUE(zone().contains(QStringLiteral(" msg fin cycle auto= Ok")));
        EXPECT_FALSE(zone().contains(QStringLiteral("RELANCE")));
        EXPECT_TRUE(Lignes(QStringLiteral("SELECT DetailModif FROM MemoModifProduitsParams "
                                          "WHERE QuoiModif = 'ErrCycleAuto'"))
                        .isEmpty());
        EXPECT_EQ(Requetes(Op::RESET), resets);
        EXPECT_EQ(Requetes(Op::REF), refs);

        // Started again: a pass runs to its pause, the cancelled event is not run again.
        ts.op.zone.clear();
        debutPasse = -1;
        ArretQuand([] { return true; });
        superviseur.Bt_DemarreCycleComplet_Click();
        EXPECT_GE(debutPasse, 0);
        EXPECT_EQ(executes.size(), 1);
        EXPECT_TRUE(zone().contains(QStringLiteral(" msg fin cycle auto= Ok"))) << zone().toStdString();
        EXPECT_EQ(Requetes(Op::RESET), resets);
    }
}

} // namespace passe_reelle_test
