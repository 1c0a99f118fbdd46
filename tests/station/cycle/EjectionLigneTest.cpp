// The ejection of an order line against the scripted gripper peer (exact statuses) with the
// carriage simulated: the line taken before anything moves, the gripper's boxes stored first,
// the boxes in front of the run moved off its tray, the run loaded and emptied at the exit,
// the count corrected from the measure, and what each outcome leaves in the line and rows.

#include "station/cycle/EjectionLigne.h"

#include "station/cycle/ChoixEjection.h"
#include "station/cycle/ListeEjections.h"
#include "station/stock/Journaux.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/CasLimitesGripper.h"

#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ejection_ligne_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

const QString kA = QStringLiteral("3400930000001");
const QString kB = QStringLiteral("3400930000002");

// Station 1: shelves E (face 1), 500 deep; the loading zone T, the face a box loaded alone
// leaves by; its exit Y-EJEC-01 (face 1, X 2100) and a bin
// Z-POUB-01. The boxes are 60 long, 60 wide and 30 high.
class EjectionLigneTest : public FixtureBoites {
protected:
    EjectionLigneTest() : FixtureBoites("ej")
    {
        BrancheErreursEtJournaux(st());
        GeometrieGripper();
        Portee();
        // An emptying measures what is aboard unless a test says otherwise.
        peer->Script(Op::EMPTY, {GripperReply::MeasuresWhatIsAboard()});
        st().SurInventaireGoulotteLaser = [](const QString&, const QString&, bool) {
            return QStringLiteral("Err:I99-inventaire non prévu");
        };
        magasin.Meuble(QStringLiteral("E"), QStringLiteral("E"), 1, 500);
        magasin.Meuble(QStringLiteral("T"), QStringLiteral("T"), 1, 400);
        magasin.Meuble(QStringLiteral("Y"), QStringLiteral("S"), 1, 0);
        magasin.Meuble(QStringLiteral("Z"), QStringLiteral("S"), 1, 0);
        magasin.Goulotte(QStringLiteral("Y-EJEC-01"), 2100, 700, 300, 100);
        magasin.Goulotte(QStringLiteral("Z-POUB-01"), 2500, 900, 400, 100);
        for (const QString& cip : {kA, kB})
            magasin.Produit(cip, 60, 30, 60);
    }

    // A box on a shelf of face 1; its index.
    qint32 Etagere(const QString& cip, const QString& lieu, qint32 posX, qint32 posY)
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.value(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, CodeChargeur, "
                           "Zone, Lieu, PosX, PosZ, Face, PosY) VALUES (?, 'LIB', 60, 60, 30, 1, 'E', ?, ?, 1020, 1, ?) "
                           "RETURNING \"index\""),
            {cip, lieu, posX, posY}, id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // A box aboard; its index.
    qint32 Aboard(const QString& cip, qint32 posY)
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.value(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                           "PosX, PosZ, Face, PosY) VALUES (?, 60, 60, 30, 1, 'G', '', 0, 0, 1, ?) RETURNING \"index\""),
            {cip, posY}, id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // An order line of kA for station 1, waiting; its IndexDetail.
    qint32 Ligne(qint32 quantite, const QString& zoneGeo = QString())
    {
        QVariant ref, id;
        EXPECT_TRUE(st().BaseDAO
                        .value(QStringLiteral("INSERT INTO CdeZentete (Priorite, NomSortieUtilise, StatusCde) "
                                              "VALUES ('1', 'S1', '01') RETURNING RefCdeInterne"),
                               {}, ref)
                        .ok());
        EXPECT_TRUE(st().BaseDAO
                        .value(QStringLiteral("INSERT INTO CdeZdetails (RefCdeInterne, Cip, QteD, QaSortirUlmix, "
                                              "QsortieUlmix, LigAtraiterPar, StatusLigneDetail, ZoneGeoInterne) "
                                              "VALUES (?, ?, ?, ?, 0, 1, '01', ?) RETURNING IndexDetail"),
                               {ref, kA, quantite, quantite, zoneGeo}, id)
                        .ok());
        return id.toInt();
    }
    // StatusLigneDetail|EtatDemande|LigAtraiterPar|QaSortirUlmix|QsortieUlmix|ZoneAttenteProduit|ZoneGeoInterne
    QString EtatLigne(qint32 indexDetail)
    {
        return LignesBase(st().BaseDAO,
                          QStringLiteral("SELECT StatusLigneDetail, EtatDemande, LigAtraiterPar, QaSortirUlmix, "
                                         "QsortieUlmix, ZoneAttenteProduit, ZoneGeoInterne FROM CdeZdetails "
                                         "WHERE IndexDetail = ?"),
                          {indexDetail})
            .join(QLatin1Char('\n'));
    }
    QStringList Rangees(const QString& zone)
    {
        return LignesBase(st().BaseDAO,
                          QStringLiteral("SELECT \"index\", Lieu, PosX FROM ULX_ListeProduits WHERE Zone = ? "
                                         "ORDER BY \"index\""),
                          {zone});
    }
    // Command|box|order line of each record of a move in flight.
    QStringList MouvementsEnCours()
    {
        return LignesBase(st().BaseDAO, QStringLiteral("SELECT Commande, indexBoite, IndexDetail FROM ULX_MouvementsEnCours "
                                                       "ORDER BY ID_mouvement"));
    }
    QString Total()
    {
        return LignesBase(st().BaseDAO,
                          QStringLiteral("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeChargeur = 1 AND "
                                         "CodeVariable = 'NbTotalBoitesEJECT'"))
            .join(QString());
    }
    std::vector<std::int32_t> Operations() const
    {
        std::vector<std::int32_t> ops;
        for (std::int32_t op : peer->RequestedOpCodes())
            if (op != Op::SLOT_CHECK)
                ops.push_back(op);
        return ops;
    }
    // The line's status as the first window event processed during the ejection saw it.
    void GuetteLigne(qint32 indexDetail)
    {
        QTimer::singleShot(0, [this, indexDetail] { vue = EtatLigne(indexDetail).left(2); });
    }

    ListeEjections liste{st()};
    EjectionLigne ejection{robot, liste};
    QString vue;
};

// Two boxes of a column of three are ejected, the line served in part; a second ejection
// takes the last one and releases the line.
TEST_F(EjectionLigneTest, RunEjectedAtTheExitAndTheLineServedInTwoPasses)
{
    const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 100);
    Etagere(kA, QStringLiteral("E01"), 1200, 200);
    const qint32 derniere = Etagere(kA, QStringLiteral("E01"), 1200, 300);
    const qint32 ligne = Ligne(3);
    const qint32 total = st().Params().CptBoitesEjectees;
    peer->ScriptOnce(Op::EMPTY, {GripperReply::Measured(0, 60, 120, 30)});
    GuetteLigne(ligne);

    EXPECT_EQ(ejection.EjecteBoite(premiere, 2, QStringLiteral("01"), ligne), "Ok") << zone().toStdString();
    EXPECT_EQ(vue, "00");
    EXPECT_EQ(Operations(), (std::vector<std::int32_t>{Op::TEST_GET, Op::EMPTY, Op::MOVE_UNTIL}));
    EXPECT_EQ(peer->Requests().front().Record.Pack_List.Nactive, 2);
    EXPECT_EQ(Rangees(QStringLiteral("E")), QStringList{QString::number(derniere) + QStringLiteral("|E01|1200")});
    EXPECT_TRUE(Rangees(QStringLiteral("G")).isEmpty());
    EXPECT_EQ(EtatLigne(ligne), "01|Ok|1|1|2|1T01|E01-1200 ");
    EXPECT_EQ(st().Params().CptBoitesEjectees, total + 2);
    EXPECT_EQ(Total(), QString::number(total + 2));

    EXPECT_EQ(ejection.EjecteBoite(derniere, 1, QStringLiteral("01"), ligne), "Ok") << zone().toStdString();
    EXPECT_EQ(EtatLigne(ligne), "01|Ok|0|0|3|1T01|E01-1200 E01-1200 ");
    EXPECT_EQ(Total(), QString::number(total + 3));
}

// The measure says three boxes left, not four: the line and the count follow the measure, and
// the column keys the line keeps are cut at 50 characters.
TEST_F(EjectionLigneTest, CountCorrectedFromTheMeasureAndTheKeysCut)
{
    QList<qint32> run;
    for (qint32 y : {100, 200, 300, 400})
        run << Etagere(kA, QStringLiteral("E01"), 1200, y);
    const QString avant(45, QLatin1Char('k'));
    const qint32 ligne = Ligne(4, avant);
    const qint32 total = st().Params().CptBoitesEjectees;
    peer->ScriptOnce(Op::EMPTY, {GripperReply::Measured(0, 60, 190, 30)});

    EXPECT_EQ(ejection.EjecteBoite(run[0], 4, QStringLiteral("01"), ligne), "Ok") << zone().toStdString();
    EXPECT_TRUE(zone().contains(QStringLiteral(" longlu(EMPTY)=190 mm au lieu de 240 mm")));
    EXPECT_TRUE(zone().contains(QStringLiteral(" --> corrige le nb de boite sortie à 3")));
    EXPECT_EQ(EtatLigne(ligne), QStringLiteral("01|Ok|1|1|3|1T01|") + avant + QStringLiteral("E01-1"));
    EXPECT_EQ(st().Params().CptBoitesEjectees, total + 3);
}

// The box the gripper holds is stored first; the two boxes of another product in front of
// the run are moved away, never back onto the run's tray though a column of their product
// stands there; then the run is loaded and emptied.
TEST_F(EjectionLigneTest, GripperBoxesFirstThenBlockingBoxesOffTheRunsTray)
{
    const qint32 tenue = Aboard(kB, 200);
    // No room in front of the first (70 - 20 < 60 + 5): what the gripper holds goes elsewhere.
    const qint32 bloque1 = Etagere(kB, QStringLiteral("E01"), 1200, 70);
    const qint32 bloque2 = Etagere(kB, QStringLiteral("E01"), 1200, 140);
    const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 210);
    // Columns of kB with room in front: on the run's tray, and on another.
    Etagere(kB, QStringLiteral("E01"), 1500, 400);
    Etagere(kB, QStringLiteral("E02"), 1200, 400);
    const qint32 ligne = Ligne(1);

    EXPECT_EQ(ejection.EjecteBoite(premiere, 1, QStringLiteral("01"), ligne), "Ok") << zone().toStdString();
    EXPECT_EQ(Operations(), (std::vector<std::int32_t>{Op::TEST_PUTS, Op::TEST_GET, Op::TEST_PUTS, Op::TEST_GET,
                                                      Op::TEST_PUTS, Op::TEST_GET, Op::EMPTY, Op::MOVE_UNTIL}));
    EXPECT_TRUE(zone().contains(QStringLiteral(" produit pas en facade (id=") + QString::number(bloque1) +
                                QStringLiteral(" --> déplacement")));
    const QStringList places = LignesBase(
        st().BaseDAO, QStringLiteral("SELECT \"index\", Lieu, PosX FROM ULX_ListeProduits WHERE \"index\" IN (?, ?, ?)"),
        {tenue, bloque1, bloque2});
    // What the gripper held goes where the automatic choice puts it; the moved ones off E01.
    EXPECT_EQ(places, (QStringList{QString::number(tenue) + QStringLiteral("|E01|1500"),
                                   QString::number(bloque1) + QStringLiteral("|E02|1200"),
                                   QString::number(bloque2) + QStringLiteral("|E02|1200")}));
    EXPECT_EQ(EtatLigne(ligne), "01|Ok|0|0|1|1T01|E01-1200 ");
}

// A limit lowered while a blocking box is moved away: the GET takes fewer boxes than the run
// found, and only those are ejected and counted; the rest of the column stays on the shelf.
TEST_F(EjectionLigneTest, ALimitLoweredWhileTheColumnIsClearedEjectsOnlyTheGetsBoxes)
{
    Etagere(kB, QStringLiteral("E01"), 1200, 70);
    Etagere(kB, QStringLiteral("E02"), 1200, 400);
    QList<qint32> run;
    for (qint32 j = 0; j < 4; ++j)
        run << Etagere(kA, QStringLiteral("E01"), 1200, 140 + 70 * j);
    const qint32 ligne = Ligne(4);
    const qint32 total = st().Params().CptBoitesEjectees;
    TexteLimitesGripper(st().Options(), "5");
    QObject contexte;
    bool abaisse = false;
    std::function<void()> guette = [&] {
        if (zone().contains(QStringLiteral(" produit pas en facade"))) {
            TexteLimitesGripper(st().Options(), "2");
            abaisse = true;
        } else {
            QTimer::singleShot(0, &contexte, guette);
        }
    };
    QTimer::singleShot(0, &contexte, guette);

    EXPECT_EQ(ejection.EjecteBoite(run[0], 4, QStringLiteral("01"), ligne), "Ok") << zone().toStdString();
    ASSERT_TRUE(abaisse);
    EXPECT_EQ(Rangees(QStringLiteral("E")).size(), 4); // both of kB and two of the run
    EXPECT_EQ(st().Params().CptBoitesEjectees, total + 2);
    EXPECT_EQ(EtatLigne(ligne).section(QLatin1Char('|'), 3, 4), QStringLiteral("2|2"));
}

// What each failure leaves: the result (the box-handling answer inside it), the line, the
// rows, the gripper and the count.
TEST_F(EjectionLigneTest, ResultsOfTheFailures)
{
    struct Cas {
        const char* nom;
        bool bloquante; // a box of kB in front of the run
        bool tenue;     // a box of kB already aboard
        bool indexInconnu;
        std::vector<std::pair<std::int32_t, std::int32_t>> script; // operation, status
        const char* resultat;
        const char* ligne;        // status|LigAtraiterPar|QaSortirUlmix|QsortieUlmix
        qint32 restantesE, surGripper; // rows left on the shelf and aboard
        qint32 ejectees;
    };
    const Cas cas[] = {
        {"unknown box", false, false, true, {}, "Err:E01-index boite inconnu i=99999", "00|0|2|0", 2, 0, 0},
        {"blocking box not loaded", true, false, false, {{Op::TEST_GET, -5}},
         "Err:E02-defaut charg gripper (Err:X08-défaut gripper (status=-5))", "00|0|2|0", 3, 0, 0},
        {"run not loaded", false, false, false, {{Op::TEST_GET, -5}},
         "Err:E02-defaut chargement gripper (Err:X08-défaut gripper (status=-5))", "00|0|2|0", 2, 0, 0},
        {"blocking box absent", true, false, false, {{Op::TEST_GET, -6}},
         "Avt:E20-Pas de boite à l'emplacement spécifié", "01|1|2|0", 2, 0, 0},
        {"run absent", false, false, false, {{Op::TEST_GET, -6}},
         "Avt:E20-Pas de boite(s) à l'emplacement spécifié", "01|1|2|0", 0, 0, 0},
        {"held box not stored", false, true, false, {{Op::TEST_PUTS, -5}},
         "Err:E03-defaut vide gripper (Err:R02-defaut gripper (-5))", "00|0|2|0", 2, 1, 0},
        {"emptying refused", false, false, false, {{Op::EMPTY, -5}},
         "Err:E03-defaut vide gripper (Err:R02-défaut gripper EMPTY(status=-5))", "00|0|2|0", 0, 2, 0},
        // The boxes have left: the line and the count keep them, the result stays E03.
        {"emptying failing after the boxes left", false, false, false, {{Op::MOVE_UNTIL, -5}},
         "Err:E03-defaut vide gripper (Err:R02-défaut gripper MUntil(status=-5))", "00|0|0|2", 0, 0, 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        // Somewhere for a held box to go.
        Etagere(kB, QStringLiteral("E02"), 1200, 400);
        if (c.tenue)
            Aboard(kB, 200);
        if (c.bloquante)
            Etagere(kB, QStringLiteral("E01"), 1200, 50);
        const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 100);
        Etagere(kA, QStringLiteral("E01"), 1200, 200);
        const qint32 ligne = Ligne(2);
        const qint32 total = st().Params().CptBoitesEjectees;
        for (const auto& [op, status] : c.script)
            peer->ScriptOnce(op, {GripperReply::WithStatus(status)});

        const QString r = ejection.EjecteBoite(c.indexInconnu ? 99999 : premiere, 2, QStringLiteral("01"), ligne);
        EXPECT_EQ(r, QString::fromUtf8(c.resultat)) << zone().toStdString();
        const QStringList champs = EtatLigne(ligne).split(QLatin1Char('|'));
        ASSERT_EQ(champs.size(), 7);
        EXPECT_EQ(QStringList({champs[0], champs[2], champs[3], champs[4]}).join(QLatin1Char('|')), c.ligne);
        EXPECT_EQ(champs[1], r.left(50));
        // The shelf rows other than the kB column on E02.
        EXPECT_EQ(Rangees(QStringLiteral("E")).size() - 1, c.restantesE);
        EXPECT_EQ(Rangees(QStringLiteral("G")).size(), c.surGripper);
        EXPECT_EQ(st().Params().CptBoitesEjectees, total + c.ejectees);
        // Nothing aboard for the next case.
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE Zone = 'G'"));
    }
}

// An ejection that ended on a failed statement leaves it to that ejection alone: the next one
// failing on a device or an unknown box gives no database error behind its result.
TEST_F(EjectionLigneTest, AnEarlierEjectionsDatabaseErrorIsNoneOfTheNextOnes)
{
    const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 100);
    Exec(QStringLiteral("ALTER TABLE ULX_ListeProduits RENAME TO Ailleurs"));
    const QString r = ejection.EjecteBoite(premiere, 1, QStringLiteral("01"), Ligne(1));
    Exec(QStringLiteral("ALTER TABLE Ailleurs RENAME TO ULX_ListeProduits"));
    EXPECT_TRUE(r.startsWith(QStringLiteral("Err:E98-"))) << r.toStdString();
    EXPECT_TRUE(ejection.DerniereErreur.failed());

    EXPECT_EQ(ejection.EjecteBoite(99999, 1, QStringLiteral("01"), Ligne(1)), "Err:E01-index boite inconnu i=99999");
    EXPECT_TRUE(ejection.DerniereErreur.ok()) << ejection.DerniereErreur.text.toStdString();
}

// A storing that ends on a warning with boxes still aboard: nothing is loaded over them and
// they are neither emptied at the exit nor dropped from the rows.
class EjectionRangementScripte : public EjectionLigne {
public:
    using EjectionLigne::EjectionLigne;
    QString reponse;

protected:
    QString RangeBoite(QString&, QString&, const QString&) override { return reponse; }
};

TEST_F(EjectionLigneTest, BoxesLeftAboardAfterTheStoringStopTheEjectionBeforeLoading)
{
    EjectionRangementScripte scripte(robot, liste);
    scripte.reponse = QStringLiteral("Avt:R21-goulotte pleine");
    const qint32 tenue = Aboard(kB, 200);
    const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 100);
    const qint32 ligne = Ligne(1);

    EXPECT_EQ(scripte.EjecteBoite(premiere, 1, QStringLiteral("01"), ligne),
              "Err:E03-defaut vide gripper (Avt:R21-goulotte pleine)");
    EXPECT_TRUE(Operations().empty());
    EXPECT_EQ(Rangees(QStringLiteral("G")), QStringList{QString::number(tenue) + QStringLiteral("||0")});
    EXPECT_EQ(EtatLigne(ligne).left(4), "00|E");

    // The same warning with the gripper empty lets the ejection go on.
    Exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE Zone = 'G'"));
    Exec(QStringLiteral("UPDATE CdeZdetails SET StatusLigneDetail = '01', LigAtraiterPar = 1"));
    EXPECT_EQ(scripte.EjecteBoite(premiere, 1, QStringLiteral("01"), ligne), "Ok");
}

// The outcome cannot be written after the boxes have left. Refused once, it is written again;
// refused every time, the result keeps the engine's text and the line stays taken by this
// station, its outcome kept by the emptying's record: once the base answers again, the next
// emptying into a bin (measuring nothing aboard) writes it, the count with it, before any
// other work.
TEST_F(EjectionLigneTest, AnOutcomeThatCannotBeWrittenIsWrittenAgainOrTheLineReleased)
{
    struct Cas {
        const char* nom;
        bool toujours; // the write is refused on every attempt
    };
    for (const Cas c : {Cas{"refused once", false}, Cas{"refused every time", true}}) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(testbases::DropRefusal(QStringLiteral("refus"), true));
        st().Operator().SetMessageZoneText(QString());
        const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 100);
        const qint32 ligne = Ligne(2);
        const qint32 total = st().Params().CptBoitesEjectees;
        // Only the outcome moves the quantities: taking and releasing the line still work.
        const QString refus = QStringLiteral("BEFORE UPDATE OF QsortieUlmix ON CdeZdetails");
        for (const QString& sql : testbases::RefusalTrigger(QStringLiteral("refus"), refus, QStringLiteral("disque plein")))
            Exec(sql);
        QTimer leve;
        if (!c.toujours) {
            LeveRefusApresPremier(leve);
        }

        const QString r = ejection.EjecteBoite(premiere, 1, QStringLiteral("01"), ligne);
        EXPECT_TRUE(Rangees(QStringLiteral("E")).isEmpty());
        EXPECT_TRUE(zone().contains(QStringLiteral(" Erreur d'execution dans: EjecteBoite")));
        if (!c.toujours) {
            EXPECT_EQ(st().Params().CptBoitesEjectees, total + 1);
            EXPECT_EQ(r, "Ok") << zone().toStdString();
            EXPECT_EQ(EtatLigne(ligne), "01|Ok|1|1|1|1T01|E01-1200 ");
            EXPECT_EQ(Total(), QString::number(total + 1));
            EXPECT_EQ(MouvementsEnCours(), QStringList());
            continue;
        }
        EXPECT_TRUE(r.startsWith(QStringLiteral("Err:E98-"))) << r.toStdString();
        EXPECT_TRUE(r.contains(QStringLiteral("disque plein"))) << r.toStdString();
        EXPECT_EQ(EtatLigne(ligne), "00|en cours de traitement par l'ulmix 1|1|2|0||");
        EXPECT_EQ(st().Params().CptBoitesEjectees, total);
        EXPECT_EQ(Total(), QString::number(total));
        EXPECT_EQ(MouvementsEnCours(),
                  (QStringList{QStringLiteral("LIGNE|0|") + QString::number(ligne),
                               QStringLiteral("EMPTY|") + QString::number(premiere) + QStringLiteral("|") + QString::number(ligne)}));

        Exec(testbases::DropRefusal(QStringLiteral("refus")));
        ManipulationBoites boites(robot);
        QString poubelle;
        EXPECT_EQ(boites.VideGripperDansPoubelle(true, poubelle), "Ok");
        EXPECT_EQ(EtatLigne(ligne), "01|Ok|1|1|1|1T01|E01-1200 ");
        EXPECT_EQ(st().Params().CptBoitesEjectees, total + 1);
        EXPECT_EQ(Total(), QString::number(total + 1));
        EXPECT_EQ(MouvementsEnCours(), QStringList());
        const qint32 suivante = Etagere(kA, QStringLiteral("E01"), 1200, 100);
        EXPECT_EQ(ejection.EjecteBoite(suivante, 1, QStringLiteral("01"), Ligne(1)), "Ok");
        EXPECT_EQ(Total(), QString::number(total + 2));
    }
}

// An outcome the base refused is written later by the settling of the emptying's record, and
// it is the one the ejection would have written from the same facts: the count the emptying's
// measure shows, the failure of the arms' move that followed it.
TEST_F(EjectionLigneTest, TheOutcomeWrittenLaterIsTheEjectionsOwn)
{
    struct Cas {
        const char* nom;
        std::vector<std::pair<std::int32_t, GripperReply>> script;
    };
    const Cas cas[] = {
        {"count corrected from the measure", {{Op::EMPTY, GripperReply::Measured(0, 60, 60, 30)}}},
        {"arms failing after the boxes left", {{Op::MOVE_UNTIL, GripperReply::WithStatus(-5)}}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QStringList etats;
        QList<qint32> comptes;
        for (const bool refusee : {false, true}) {
            Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
            const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 100);
            Etagere(kA, QStringLiteral("E01"), 1200, 200);
            const qint32 ligne = Ligne(2);
            const qint32 total = st().Params().CptBoitesEjectees;
            for (const auto& [op, reponse] : c.script)
                peer->ScriptOnce(op, {reponse});
            if (refusee)
                for (const QString& sql : testbases::RefusalTrigger(QStringLiteral("refus"),
                                                                    QStringLiteral("BEFORE UPDATE OF QsortieUlmix ON CdeZdetails"),
                                                                    QStringLiteral("disque plein")))
                    Exec(sql);
            (void)ejection.EjecteBoite(premiere, 2, QStringLiteral("01"), ligne);
            if (refusee) {
                EXPECT_EQ(EtatLigne(ligne).left(3), "00|");
                Exec(testbases::DropRefusal(QStringLiteral("refus")));
                ManipulationBoites boites(robot);
                QString poubelle;
                EXPECT_EQ(boites.VideGripperDansPoubelle(true, poubelle), "Ok") << zone().toStdString();
                EXPECT_EQ(MouvementsEnCours(), QStringList());
            }
            etats << EtatLigne(ligne);
            comptes << st().Params().CptBoitesEjectees - total;
        }
        EXPECT_EQ(etats.front(), etats.back());
        EXPECT_EQ(comptes.front(), comptes.back());
    }
}

// A line another station took, or was given, between the look and the ejection: nothing
// moves, nothing counts, and the line keeps what the other wrote.
TEST_F(EjectionLigneTest, LineTakenElsewhereMeanwhileIsLeftAlone)
{
    const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 100);
    for (const char* autre : {"LigAtraiterPar = 2", "StatusLigneDetail = '00', EtatDemande = 'ailleurs'"}) {
        SCOPED_TRACE(autre);
        const qint32 ligne = Ligne(1);
        Exec(QStringLiteral("UPDATE CdeZdetails SET %1 WHERE IndexDetail = ?").arg(QLatin1String(autre)), {ligne});
        const QString avant = EtatLigne(ligne);
        const qint32 total = st().Params().CptBoitesEjectees;

        const QString r = ejection.EjecteBoite(premiere, 1, QStringLiteral("01"), ligne);
        EXPECT_TRUE(r.startsWith(QStringLiteral("Avt:E21-"))) << r.toStdString();
        EXPECT_EQ(EtatLigne(ligne), avant);
        EXPECT_TRUE(Operations().empty());
        EXPECT_EQ(Rangees(QStringLiteral("E")).size(), 1);
        EXPECT_EQ(st().Params().CptBoitesEjectees, total);
    }
}

// A line deleted before the ejection: the boxes still go and count; nothing is written.
TEST_F(EjectionLigneTest, LineDeletedBeforehand)
{
    const qint32 premiere = Etagere(kA, QStringLiteral("E01"), 1200, 100);
    const qint32 ligne = Ligne(1);
    Exec(QStringLiteral("DELETE FROM CdeZdetails"));
    const qint32 total = st().Params().CptBoitesEjectees;

    EXPECT_EQ(ejection.EjecteBoite(premiere, 1, QStringLiteral("01"), ligne), "Ok");
    EXPECT_TRUE(Rangees(QStringLiteral("E")).isEmpty());
    EXPECT_EQ(st().Params().CptBoitesEjectees, total + 1);
    EXPECT_TRUE(LignesBase(st().BaseDAO, QStringLiteral("SELECT * FROM CdeZdetails")).isEmpty());
}

// Every text of the limits: an order of eight from a column of eight is served by a run of
// one GET of as many boxes as the limit reads; those leave and count, or, when the gripper
// finds nothing, their rows go and the boxes behind stay. With 0 the load refuses the run.
TEST_F(EjectionLigneTest, TheRunIsOneGetOfTheLimitAndOnlyItsBoxesCountOrGo)
{
    ChoixEjection choix(st(), liste);
    for (const CasLimiteGripper& c : kCasLimitesGripper) {
        for (const std::int32_t status : {0, -6}) {
            SCOPED_TRACE(std::string("\"") + c.texte + "\" status " + std::to_string(status));
            Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
            Exec(QStringLiteral("DELETE FROM CdeZdetails"));
            Exec(QStringLiteral("DELETE FROM CdeZentete"));
            for (qint32 j = 0; j < 8; ++j)
                Etagere(kA, QStringLiteral("E01"), 1200, 100 + 100 * j);
            const qint32 ligne = Ligne(8);
            const qint32 total = st().Params().CptBoitesEjectees;
            TexteLimitesGripper(st().Options(), c.texte);
            peer->Script(Op::TEST_GET, {GripperReply::Measured(status, 0, 0, 0)});
            const std::size_t avant = peer->Requests().size();

            qint32 indexDetail = 0, quantite = 0, nb = 0;
            QString sortie, libelle, colonne;
            const qint32 premiere = choix.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nb);
            ASSERT_EQ(indexDetail, ligne);
            EXPECT_EQ(nb, std::max(1, c.limite));
            const QString r = ejection.EjecteBoite(premiere, nb, sortie, indexDetail);

            EXPECT_EQ(PaquetsGet(avant),
                      c.limite == 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{c.limite});

            const qint32 sorties = c.limite > 0 && status == 0 ? c.limite : 0;
            if (c.limite == 0)
                EXPECT_EQ(r, "Err:E02-defaut chargement gripper (Avt:X20-plus de place dans gripper (nb Max))");
            else if (status == 0)
                EXPECT_EQ(r, "Ok") << zone().toStdString();
            else
                EXPECT_EQ(r, "Avt:E20-Pas de boite(s) à l'emplacement spécifié");
            EXPECT_EQ(Rangees(QStringLiteral("E")).size(), 8 - c.limite);
            EXPECT_TRUE(Rangees(QStringLiteral("G")).isEmpty());
            EXPECT_EQ(st().Params().CptBoitesEjectees, total + sorties);
            EXPECT_EQ(EtatLigne(ligne).section(QLatin1Char('|'), 3, 4),
                      QString::number(8 - sorties) + QLatin1Char('|') + QString::number(sorties));
        }
    }
}

} // namespace

} // namespace ejection_ligne_test
