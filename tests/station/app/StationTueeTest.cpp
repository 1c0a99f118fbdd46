// The station program killed (SIGKILL) in the middle of its work on the demo store, and
// started again as its users would: the peers program with its store world, the built
// PrjUlmix and the gripper program it launched, all children of the test. The gripper program
// outlives the station; the restart finds it, acquires it again, empties the gripper into the
// bin, which settles the move the kill cut, and the base is whole: each box once, each order
// line served once for the boxes that reached its exit. A restart may itself be killed while
// it settles; the next one takes up what it left.

#include "gripperlink/GripperLink.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/records/OperationRecords.h"
#include "peers/siblings/BrelithUdp.h"
#include "peers/siblings/RedacteurCommandes.h"
#include "peers/store/Magasin.h"
#include "peers/world/WorldClient.h"
#include "platform/db/Database.h"
#include "tests/support/BoiteTampon.h"
#include "tests/support/InvariantsMagasin.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/ProcesseurGripper.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QSqlRecord>

#include <csignal>
#include <iostream>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace station_simulee;

namespace {

// The demo store's product ordered: two boxes on shelf F01; the product put into a chute: one
// box on shelf G02.
const QString kCipCommande = QStringLiteral("3000001");
const QString kCipCharge = QStringLiteral("3000002");
// A product the dispensing machine knows with no box on the shelves (so that no restock takes
// one to its chute), given a chute of the machine the test adds: cabinet C on face 2, beyond
// the shelves, its chute C0101 wide and long enough for three of its boxes.
const QString kCipAutomate = QStringLiteral("3000004");
const QString kGoulotteAutomate = QStringLiteral("C0101");
// The demo store's eject zone of exit S1.
const QString kZoneSortie = QStringLiteral("G-EJEC-01");

const QString kRedemarre =
    QStringLiteral(" Le programme Ulmix redemarre suite a une fermeture ANORMALE du programme (etat=Open)");
const QString kCycle = QStringLiteral(" ---  cycle auto  ---");
const QString kBoitesAbord = QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Zone = 'G'");

// What the station is given: a sibling's order for one box to exit S1; a box validated in a
// chute of the loading zone (the row as the validation writes it; the store world's hand puts
// the box in); the same for a product that goes into a chute of the dispensing machine; a box
// scanned and validated by the scanner's codes; a batch of three boxes scanned (the code, then
// the quantity) and validated.
enum class Travail { Ejection, Rangement, RangementAutomate, Validation, ValidationLot };

// When the station is killed.
enum class Moment {
    // The GET is sent: the gripper program takes the box alone.
    PendantGET,
    // The GET has answered, the boxes are rows of the gripper, the carriage leaves.
    DeplacementAvecBoites,
    // The EMPTY at the exit's eject zone is sent: the gripper program runs it alone.
    PendantEjection,
    // The PUTE on a shelf is sent.
    PendantPUT,
    // The PUTA into the machine's chute is sent: the box's row would go and the chute's stock
    // row be raised.
    PendantPUTA,
    // The validation has written its first box (the batch's last: a child station's trace cannot
    // be read quickly enough to fall between the rows of one batch).
    PendantValidation,
    // The validation of a batch has committed its first box and writes the second: the base
    // holds that write up (a trigger of the test's) until the kill.
    PendantValidationLot,
};

// Where the first restart is killed in its turn, before a last one brings the store to rest.
enum class Reprise {
    Aucune,
    // Its emptying into the bin has kept the length it measured; the settling's transaction
    // is held (a trigger of the test's on the GET's record) and never written.
    MesureGardee,
    // The moves are settled and committed; the release of the order line is held.
    EntreDeuxReglements,
    // Its emptying into the bin is sent: the gripper program runs it alone, and no measure is
    // kept; the last restart meets that emptying's answer, which says what it measured.
    PendantVidage,
    // Its emptying into the bin is recorded and about to be handed to the gripper program, the
    // note that it is being handed held (a trigger of the test's): that command never leaves.
    AvantVidage,
};

struct Cas {
    const char* nom;
    Travail travail;
    Moment moment;
    // Started again 1 s after each kill, while the gripper program still runs the command the
    // killed station sent; else once it is idle again.
    bool relanceImmediate = false;
    Reprise reprise = Reprise::Aucune;
};

void PrintTo(const Cas& c, std::ostream* os)
{
    *os << c.nom;
}

class StationTuee : public ::testing::TestWithParam<Cas> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.valid());
        ASSERT_TRUE(peersProgramme.Demarre(QStringLiteral(BRELITH_PEERS), environnement, "PHARMACIE TEST"))
            << peersProgramme.Sortie.toStdString();
        ASSERT_GT(udp, 1);
        const peers::InstallResult installe =
            Installe(env.baseFolder(), peersProgramme, QStringLiteral(GREVON_GRIPPER), udp, true);
        ASSERT_TRUE(installe.ok) << installe.message.toStdString();
        base = installe.databasePath;
        ASSERT_NE(peersProgramme.Port("world"), 0) << peersProgramme.Sortie.toStdString();
        environnement.insert(QStringLiteral("BRELITH_WORLD"),
                             QStringLiteral("127.0.0.1:%1").arg(peersProgramme.Port("world")));
    }

    // Whatever a failed run left, stations, the gripper programs (found by their path in
    // this installation), the peers or the mailboxes, is not left to the next test.
    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "the station's trace:\n" << Lit(trace).right(30000).toStdString() << '\n';
        gripperlink::Close_GripperLink();
        for (const auto& s : stations_)
            restes.Surveille(s->processId(), QStringLiteral(PRJ_ULMIX));
        for (const qint64 pid : Processus(gripper))
            restes.Surveille(pid, gripper);
        restes.Nettoie();
    }

    // A station started as its users start it; what it prints goes with the others'.
    QProcess& LanceStation()
    {
        auto s = std::make_unique<QProcess>();
        s->setProcessEnvironment(environnement);
        s->setProcessChannelMode(QProcess::MergedChannels);
        s->start(QStringLiteral(PRJ_ULMIX), {QStringLiteral("CHG=1")});
        EXPECT_TRUE(s->waitForStarted(30000));
        restes.Surveille(s->processId(), QStringLiteral(PRJ_ULMIX));
        stations_.push_back(std::move(s));
        return *stations_.back();
    }

    // What the station has written to its trace since that many characters.
    QString TraceDepuis(qsizetype debut) const { return Lit(trace).mid(debut); }

    // Waits for the text in the trace written since debut; false (and the trace shown) when it
    // did not come.
    bool AttendTrace(qsizetype debut, const QString& texte, std::chrono::seconds limite = std::chrono::seconds(90))
    {
        const bool vu = AttendQue([&] { return TraceDepuis(debut).contains(texte); }, limite);
        EXPECT_TRUE(vu) << "waited for '" << texte.toStdString() << "' in\n" << TraceDepuis(debut).toStdString();
        return vu;
    }

    // Waits until the station has sent the gripper command (it writes the line just before it
    // sends the request) and the gripper program runs it.
    bool AttendCommande(qsizetype debut, const QString& commande)
    {
        if (!AttendTrace(debut, QStringLiteral(" GRIPPER: ") + commande, std::chrono::seconds(120)))
            return false;
        const bool enCours =
            AttendQue([] { return EtatGripper() > gripper::GripperOp::IDLE; }, std::chrono::seconds(30));
        EXPECT_TRUE(enCours) << "the gripper program does not run the " << commande.toStdString() << ":\n"
                             << TraceDepuis(debut).toStdString();
        if (!enCours)
            return false;
        // The moment is the command's run once the station knows it left: killed while its
        // record still says it is being handed, the station cannot tell, and its answer then
        // decides nothing (a moment of its own, tried on the settling itself).
        const bool note = AttendQue(
            [&] {
                return Lignes(QStringLiteral("SELECT count(*) FROM ULX_MouvementsEnCours WHERE Commande = ? AND "
                                             "Envoi = 1"),
                              {commande}) == QStringList{QStringLiteral("0")};
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(note) << "the station does not note that its " << commande.toStdString() << " left:\n"
                          << TraceDepuis(debut).toStdString();
        return note;
    }

    // The station killed; the gripper program it acquired goes on.
    void Tue(QProcess& station, qint64 gripperPid)
    {
        ASSERT_EQ(::kill(static_cast<pid_t>(station.processId()), SIGKILL), 0);
        ASSERT_TRUE(station.waitForFinished(30000));
        EXPECT_TRUE(RestesProgrammes::Execute(gripperPid, gripper));
    }

    // Waits until the gripper program has answered what it was running, and lets go of its link
    // before a station is started.
    static bool LibereGripper()
    {
        const bool libre =
            AttendQue([] { return EtatGripper() == gripper::GripperOp::IDLE; }, std::chrono::seconds(60));
        gripperlink::Close_GripperLink();
        return libre;
    }

    // The rows of a query on the installation's base, each row's columns joined by '|'.
    QStringList Lignes(const QString& sql, const QVariantList& params = {}) const
    {
        platform::Database db;
        QStringList lignes;
        if (!db.open(base).ok())
            return {QStringLiteral("(base not opened)")};
        QList<QSqlRecord> records;
        const platform::DbError e = db.rows(sql, params, records);
        if (e.failed())
            return {QStringLiteral("(query failed) ") + sql};
        for (const QSqlRecord& r : records) {
            QStringList champs;
            for (int i = 0; i < r.count(); ++i)
                champs << r.value(i).toString();
            lignes << champs.join(QLatin1Char('|'));
        }
        return lignes;
    }

    // Statements run one by one on the installation's base; what failed, empty when all ran.
    QStringList Ecrit(const QStringList& instructions) const
    {
        platform::Database db;
        if (!db.open(base).ok())
            return {QStringLiteral("(base not opened)")};
        QStringList erreurs;
        for (const QString& i : instructions)
            if (const platform::DbError e = db.exec(i); e.failed())
                erreurs << e.text + QStringLiteral(" [") + i.left(60) + QLatin1Char(']');
        return erreurs;
    }

    // A trigger (quand: its event and condition) that holds the statement firing it, and the
    // transaction around it, with a count that runs for hours: the station doing it is killed
    // there. Relache drops it.
    QStringList Retient(const QString& quand) const
    {
        return Ecrit({QStringLiteral("CREATE TABLE Lenteur (n INTEGER)"),
                      QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000) "
                                     "INSERT INTO Lenteur SELECT n FROM c"),
                      QStringLiteral("CREATE TRIGGER Retenue ") + quand +
                          QStringLiteral(" BEGIN SELECT count(*) FROM Lenteur a, Lenteur b, Lenteur c; END")});
    }
    QStringList Relache() const
    {
        return Ecrit({QStringLiteral("DROP TRIGGER Retenue"), QStringLiteral("DROP TABLE Lenteur")});
    }

    // The lines of the trace written since debut that hold the text.
    QStringList LignesTrace(qsizetype debut, const QString& texte) const
    {
        return TraceDepuis(debut).split(QLatin1Char('\n')).filter(texte);
    }

    // The store's checks on the installation's base and the world of the peers program, an
    // order line left taken allowed only where the station's trace names it to check; a box
    // named to check may stand elsewhere than its row says only where the gripper program
    // lacked the processor (its measures then tell nothing sure).
    QStringList Violations() const
    {
        platform::Database db;
        if (!db.open(base).ok())
            return {QStringLiteral("(base not opened)")};
        peers::WorldClient monde(peersProgramme.Port("world"));
        const std::optional<QList<peers::WorldBox>> boites = monde.boxes();
        if (!boites)
            return {QStringLiteral("(world not read) ") + monde.lastError()};
        const QString messages = Lit(trace);
        return invariants_magasin::Violations(
            db, 1, *boites, invariants_magasin::LignesAVerifier(messages),
            GripperAuLarge() ? QSet<int>() : invariants_magasin::BoitesAVerifier(messages));
    }

    // Whether the gripper program had the processor whenever it needed it (see
    // ProcesseurGripper.h); when not, says so with the lines of its protocol that tell.
    bool GripperAuLarge() const
    {
        const QStringList retards = processeur_gripper::Retards(processeur_gripper::Dossier(gripper));
        if (!retards.isEmpty())
            std::cerr << "the gripper program lacked the processor: only what must hold is checked\n  "
                      << retards.join(QStringLiteral("\n  ")).toStdString() << '\n';
        return retards.isEmpty();
    }

    // Waits until the store is at rest: nothing in the loading zone or aboard, and no row or
    // box moved for a few seconds. False when it did not come to rest.
    bool AttendRepos() const
    {
        return invariants_magasin::AttendRepos(base, {{1, peersProgramme.Port("world")}}, std::chrono::seconds(120));
    }

    // The gripper program's task state, read as the station reads it; INIT when it did not answer.
    static std::int32_t EtatGripper()
    {
        gripperlink::T_StationState etat{};
        std::int32_t a = 0, b = 0;
        if (gripperlink::Gripper_State(etat, a, b, 0.2f) == 0)
            return gripper::GripperOp::INIT;
        std::int32_t state = 0;
        std::memcpy(&state, etat.data(), sizeof state);
        return state;
    }

    PrefixeMailbox prefixeMailbox{"st"};
    const QString prefixe = QString::fromLocal8Bit(qgetenv("BRELITH_IPC_PREFIX"));
    TestEnvironment env;
    QProcessEnvironment environnement = Environnement(env.path("run"), prefixe);
    Peers peersProgramme;
    const quint16 udp = PortUdpLibre();
    const QString gripper = env.baseFolder() + QStringLiteral("Grevon/Grevon_Gripper");
    const QString trace = env.baseFolder() + QStringLiteral("Traces/TracUlmix.txt");
    QString base;
    std::vector<std::unique_ptr<QProcess>> stations_;
    RestesProgrammes restes{prefixe};
};

} // namespace

// The station's cycle is given one box's work and is killed at the row's moment; the restart,
// once the gripper program is idle again, finds the station's state "Open", takes the gripper
// program left running, empties the gripper into the bin, which settles the move the kill cut:
// the base is whole, each box is once in one place, no journal row was written for the work
// cut short, and an order line taken is served once, for the box that reached the exit.
TEST_P(StationTuee, RestartsOnAWholeBaseAndTheGripperProgramLeftRunning)
{
    const Cas& cas = GetParam();
    if (cas.travail == Travail::RangementAutomate) {
        // The machine's cabinet and chute, known to the station and the store world from the start.
        platform::Database db;
        ASSERT_TRUE(db.open(base).ok());
        peers::Magasin magasin(db);
        magasin.MeubleAutomate(kGoulotteAutomate.left(1), 2, 600);
        magasin.Goulotte(kGoulotteAutomate, 1600, 1300, 100, 80);
        ASSERT_EQ(magasin.Erreurs(), QStringList());
    }
    QProcess& premiere = LanceStation();
    ASSERT_TRUE(AttendTrace(0, kCycle)) << premiere.readAll().toStdString();
    ASSERT_EQ(Processus(gripper).size(), 1);
    const qint64 gripperPid = Processus(gripper).front();
    const QString boitesDuProduit =
        QStringLiteral("SELECT \"index\", Zone, Lieu FROM ULX_ListeProduits WHERE Cip = ? ORDER BY \"index\"");
    const QStringList commandeesAvant = Lignes(boitesDuProduit, {kCipCommande});
    const QStringList chargeesAvant = Lignes(boitesDuProduit, {kCipCharge});
    ASSERT_EQ(commandeesAvant.size(), 2) << commandeesAvant.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(chargeesAvant.size(), 1) << chargeesAvant.join(QLatin1Char(' ')).toStdString();
    const QString journaux = QStringLiteral("SELECT (SELECT COUNT(*) FROM JNLVENTE), (SELECT COUNT(*) FROM "
                                            "MemoModifQStock), (SELECT COUNT(*) FROM JnlReceptionProduits)");
    const QStringList journauxAvant = Lignes(journaux);
    // The journals' counts as they were, with rows added to the stock changes and the receptions.
    const auto journauxPlus = [&](int modifsStock, int receptions) {
        const QStringList avant = journauxAvant.value(0).split(QLatin1Char('|'));
        if (avant.size() != 3)
            return journauxAvant;
        return QStringList{avant[0] + QLatin1Char('|') + QString::number(avant[1].toInt() + modifsStock) +
                           QLatin1Char('|') + QString::number(avant[2].toInt() + receptions)};
    };

    // The validation's base as the kill left it, read before the restarted cycle takes the box.
    const auto verifieValidation = [&] {
        // The boxes validated before the kill: each once in its chute, the chute's boxes one
        // behind the other (each row written with the shift of those before it), and each
        // where the world's hand put it.
        const QStringList validees = Lignes(QStringLiteral("SELECT \"index\", Lieu, PosY, Longueur FROM ULX_ListeProduits "
                                                           "WHERE Cip = ? AND Zone = 'T' ORDER BY Lieu, PosY"),
                                            {kCipCharge});
        EXPECT_EQ(validees.size(), 1);
        // Its reception row, the only journal row written, counts the boxes validated.
        ASSERT_EQ(journauxAvant.value(0).count(QLatin1Char('|')), 2);
        EXPECT_EQ(Lignes(journaux), journauxPlus(0, 1));
        // (A batch's row is written with its first box and counts each box in that box's
        // transaction: a kill between two boxes leaves it counting those written.)
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Cip, TypeReception, QtotRecu FROM JnlReceptionProduits")),
                  QStringList{kCipCharge + QStringLiteral("|5-O|") + QString::number(validees.size())});
        peers::WorldClient monde(peersProgramme.Port("world"));
        QString lieuPrecedent;
        qint32 finPrecedente = 0;
        for (const QString& v : validees) {
            const QStringList c = v.split(QLatin1Char('|'));
            ASSERT_EQ(c.size(), 4);
            if (c[1] == lieuPrecedent) {
                EXPECT_GE(c[2].toInt(), finPrecedente) << validees.join(QLatin1Char(' ')).toStdString();
            }
            lieuPrecedent = c[1];
            finPrecedente = c[2].toInt() + c[3].toInt();
            // The hand puts a new row's box in within its next look.
            std::optional<peers::WorldBox> ou;
            ASSERT_TRUE(AttendQue([&] { return (ou = monde.where(c[0].toInt())).has_value(); }, std::chrono::seconds(10)))
                << v.toStdString() << ' ' << monde.lastError().toStdString();
            EXPECT_EQ(ou->place, c[1]) << v.toStdString();
        }
        EXPECT_EQ(Violations(), QStringList());
    };

    // The work; the station is killed at the row's moment.
    const qsizetype debutTravail = Lit(trace).size();
    // A line scanned while the intake before it still runs (its lighting, its lookups) is
    // refused: it is scanned again until the station takes it.
    const auto scanne = [&](const QString& code, const QString& attendu) {
        for (int essai = 0; essai < 10; ++essai) {
            const qsizetype avant = Lit(trace).size();
            if (!peersProgramme.Ecrit(QStringLiteral("SCAN ") + code) ||
                !AttendQue(
                    [&] {
                        const QString t = TraceDepuis(avant);
                        return t.contains(attendu) || t.contains(QStringLiteral("car déjà en cours"));
                    },
                    std::chrono::seconds(90)))
                break;
            if (TraceDepuis(avant).contains(attendu))
                return true;
        }
        ADD_FAILURE() << code.toStdString() << " not taken:\n" << TraceDepuis(debutTravail).toStdString();
        return false;
    };
    qint64 ligne = 0;
    qint64 boiteChargee = 0;
    if (cas.travail == Travail::Ejection) {
        peers::RedacteurCommandes freres;
        ASSERT_TRUE(freres.ouvre(base).ok());
        peers::EnteteFrere entete;
        entete.sortie = QStringLiteral("S1");
        ligne = freres.ajouteCommande(entete, {kCipCommande, 1, 1, QStringLiteral("01"), QString()});
        ASSERT_NE(ligne, 0);
    } else if (cas.travail == Travail::Validation) {
        ASSERT_TRUE(peersProgramme.Ecrit(QStringLiteral("SCAN 3")));
        ASSERT_TRUE(scanne(QStringLiteral("3400930000021"), QStringLiteral("1x ") + kCipCharge));
        ASSERT_TRUE(scanne(QStringLiteral("9999921"), QStringLiteral(" validé dans la zone Tampon")));
    } else if (cas.travail == Travail::ValidationLot) {
        // The batch's second box is held up in its write: its row's insert runs a long count
        // inside the validation's transaction, the first box committed before it.
        const QStringList lenteur =
            Retient(QStringLiteral("AFTER INSERT ON ULX_ListeProduits WHEN NEW.Zone = 'T' AND NEW.Cip = '%1' AND "
                                   "(SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'T' AND Cip = '%1') = 2")
                        .arg(kCipCharge));
        ASSERT_EQ(lenteur, QStringList()) << lenteur.join(QLatin1Char(' ')).toStdString();
        // The product, then the batch's quantity, each once the station has put the one before
        // waiting for validation; then the validation.
        ASSERT_TRUE(scanne(QStringLiteral("3400930000021"), QStringLiteral("1x ") + kCipCharge));
        ASSERT_TRUE(scanne(QStringLiteral("3"), QStringLiteral("3x ") + kCipCharge));
        ASSERT_TRUE(scanne(QStringLiteral("9999921"), QStringLiteral(" validé dans la zone Tampon")));
    } else if (cas.travail == Travail::RangementAutomate) {
        // The product's place in the chute, empty and counted just now: the storing takes its
        // stock as it is, and the cycle's inventory leaves it, without the lasers.
        platform::Database db;
        ASSERT_TRUE(db.open(base).ok());
        peers::Magasin magasin(db);
        magasin.PosAuto(kCipAutomate, kGoulotteAutomate.left(1), 1, 1, 0, 0, 3,
                        platform::SqlDateTime(QDateTime::currentDateTime()));
        ASSERT_EQ(magasin.Erreurs(), QStringList());
        boiteChargee = AjouteBoiteTampon(base, QStringLiteral("B0101"), kCipAutomate,
                                         QStringLiteral("GAVISCON SUSP BUV SACH B/24"), 90, 150, 60);
        ASSERT_NE(boiteChargee, 0);
    } else {
        boiteChargee = AjouteBoiteTampon(base, QStringLiteral("B0101"), kCipCharge,
                                         QStringLiteral("SPASFON LYOC 80MG B/10"), 60, 110, 25);
        ASSERT_NE(boiteChargee, 0);
    }
    switch (cas.moment) {
    case Moment::DeplacementAvecBoites:
        ASSERT_TRUE(AttendQue([&] { return Lignes(kBoitesAbord).size() == 1; }, std::chrono::seconds(120)))
            << TraceDepuis(debutTravail).toStdString();
        break;
    case Moment::PendantGET:
    case Moment::PendantEjection:
    case Moment::PendantPUT:
    case Moment::PendantPUTA:
        ASSERT_TRUE(AttendCommande(debutTravail, cas.moment == Moment::PendantPUT    ? QStringLiteral("PUTE")
                                                 : cas.moment == Moment::PendantPUTA ? QStringLiteral("PUTA")
                                                 : cas.moment == Moment::PendantGET  ? QStringLiteral("GET")
                                                                                     : QStringLiteral("EMPTY")));
        break;
    case Moment::PendantValidation:
        ASSERT_TRUE(AttendTrace(debutTravail, QStringLiteral(" validé dans la zone Tampon"), std::chrono::seconds(120)));
        break;
    case Moment::PendantValidationLot:
        ASSERT_TRUE(AttendQue(
            [&] {
                return Lignes(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Zone = 'T' AND Cip = ?"),
                              {kCipCharge})
                           .size() == 1;
            },
            std::chrono::seconds(120)))
            << TraceDepuis(debutTravail).toStdString();
        break;
    }
    ASSERT_NO_FATAL_FAILURE(Tue(premiere, gripperPid));
    const bool validation = cas.travail == Travail::Validation || cas.travail == Travail::ValidationLot;
    // Killed during its GET, the box is not yet a row of the gripper. Where the gripper program
    // lacked the processor, an unsure measure may have restarted the pass, and the emptying
    // killed may be the restart's.
    if (GripperAuLarge()) {
        EXPECT_EQ(Lignes(kBoitesAbord).size(), validation || cas.moment == Moment::PendantGET ? 0 : 1);
    }

    if (cas.travail == Travail::ValidationLot) {
        const QStringList sansLenteur = Relache();
        EXPECT_EQ(sansLenteur, QStringList()) << sansLenteur.join(QLatin1Char(' ')).toStdString();
    }
    if (validation)
        verifieValidation();

    if (cas.reprise != Reprise::Aucune) {
        // A first restart, killed in its turn once its settling has got that far.
        const QString retenue =
            cas.reprise == Reprise::MesureGardee
                ? QStringLiteral("AFTER DELETE ON ULX_MouvementsEnCours WHEN OLD.Commande = 'GET'")
            : cas.reprise == Reprise::EntreDeuxReglements
                ? QStringLiteral("AFTER UPDATE OF LigAtraiterPar ON CdeZdetails WHEN NEW.IndexDetail = %1 AND "
                                 "OLD.LigAtraiterPar = 1 AND NEW.LigAtraiterPar = 0")
                      .arg(ligne)
            : cas.reprise == Reprise::AvantVidage
                ? QStringLiteral("AFTER UPDATE OF Envoi ON ULX_MouvementsEnCours WHEN NEW.Envoi = 1 AND "
                                 "NEW.Commande = 'EMPTY' AND NEW.Lieu LIKE '%-POUB-%'")
                : QString();
        if (!retenue.isEmpty()) {
            const QStringList retient = Retient(retenue);
            ASSERT_EQ(retient, QStringList()) << retient.join(QLatin1Char(' ')).toStdString();
        }
        if (cas.relanceImmediate) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            gripperlink::Close_GripperLink();
        } else {
            EXPECT_TRUE(LibereGripper());
        }
        const qsizetype debutReprise = Lit(trace).size();
        QProcess& reprise = LanceStation();
        // The base is read while the held transaction is open.
        const auto atteint = [&](const QString& sql, const QStringList& attendu) {
            const bool vu = AttendQue([&] { return Lignes(sql) == attendu; }, std::chrono::seconds(120));
            EXPECT_TRUE(vu) << sql.toStdString() << ": " << Lignes(sql).join(QLatin1Char(' ')).toStdString() << '\n'
                            << TraceDepuis(debutReprise).toStdString();
            return vu;
        };
        switch (cas.reprise) {
        case Reprise::MesureGardee:
            ASSERT_TRUE(atteint(QStringLiteral("SELECT count(*) FROM ULX_MouvementsEnCours WHERE Commande = 'EMPTY' "
                                               "AND LongueurVue IS NOT NULL"),
                                {QStringLiteral("1")}));
            break;
        case Reprise::EntreDeuxReglements:
            ASSERT_TRUE(atteint(QStringLiteral("SELECT Commande FROM ULX_MouvementsEnCours WHERE Commande IN ('GET', "
                                               "'LIGNE')"),
                                {QStringLiteral("LIGNE")}));
            break;
        case Reprise::PendantVidage:
            ASSERT_TRUE(AttendCommande(debutReprise, QStringLiteral("EMPTY")));
            break;
        case Reprise::AvantVidage:
            ASSERT_TRUE(AttendTrace(debutReprise, QStringLiteral(" demande au gripper de vider tous ces produits dans la poubelle"),
                                    std::chrono::seconds(120)));
            break;
        case Reprise::Aucune: break;
        }
        ASSERT_NO_FATAL_FAILURE(Tue(reprise, gripperPid));
        if (!retenue.isEmpty()) {
            const QStringList relache = Relache();
            EXPECT_EQ(relache, QStringList()) << relache.join(QLatin1Char(' ')).toStdString();
        }
    }

    if (cas.relanceImmediate) {
        // The gripper program is still at the killed station's command.
        if (cas.reprise == Reprise::Aucune) {
            EXPECT_GT(EtatGripper(), gripper::GripperOp::IDLE);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        gripperlink::Close_GripperLink();
    } else {
        // The restart waits until the gripper program has answered what it was running.
        EXPECT_TRUE(LibereGripper());
    }
    const qsizetype debutRelance = Lit(trace).size();
    QProcess& seconde = LanceStation();
    ASSERT_TRUE(AttendTrace(debutRelance, kCycle, std::chrono::seconds(120))) << seconde.readAll().toStdString();
    const QString relance = TraceDepuis(debutRelance);
    EXPECT_TRUE(relance.contains(kRedemarre)) << relance.toStdString();
    EXPECT_TRUE(relance.contains(QStringLiteral(" True status GREVON=0"))) << relance.toStdString();
    EXPECT_TRUE(relance.contains(QStringLiteral(" Efface tous les produits contenus dans le gripper")))
        << relance.toStdString();
    if (!validation) {
        EXPECT_FALSE(relance.contains(QStringLiteral(" GRIPPER: GET"))) << relance.toStdString();
    }

    // The gripper program left running is the one acquired; the copy the restart launched
    // has ended on the single-instance lock.
    EXPECT_TRUE(AttendQue([&] { return Processus(gripper) == QList<qint64>{gripperPid}; }, std::chrono::seconds(30)));
    QByteArray sortie;
    EXPECT_TRUE(AttendQue(
        [&] {
            seconde.waitForReadyRead(100);
            sortie += seconde.readAll();
            return sortie.contains(gripper::OnlyOneInstanceText);
        },
        std::chrono::seconds(30)))
        << sortie.toStdString();

    // The store at rest (a validated box stored by the restarted cycle): the base whole,
    // every row on a shelf's tray or in a chute, each box where its row says, the move the
    // kill cut settled from what the restart's emptying found aboard; nothing aboard; no
    // journal row for the work cut short.
    EXPECT_TRUE(AttendRepos()) << TraceDepuis(debutRelance).toStdString();
    EXPECT_EQ(Violations(), QStringList());
    EXPECT_EQ(Lignes(kBoitesAbord), QStringList());
    if (!validation && cas.travail != Travail::RangementAutomate) {
        EXPECT_EQ(Lignes(journaux), journauxAvant);
    }
    // Nothing is left in flight once the restart has emptied the gripper.
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Commande FROM ULX_MouvementsEnCours")), QStringList());
    // What the emptyings measured decides the rest: where the gripper program lacked the
    // processor, a measure may be unsure and the station rightly names the move to check.
    const bool auLarge = GripperAuLarge();
    if (auLarge && cas.travail == Travail::Ejection) {
        // One of the two boxes went with the gripper's load, to the exit or into the bin.
        const QStringList commandees = Lignes(boitesDuProduit, {kCipCommande});
        ASSERT_EQ(commandees.size(), 1) << commandees.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(commandeesAvant.contains(commandees.front()));
        // The EMPTY ran to its end unseen: the restart's emptying finds the gripper empty, and
        // the line gets the box that reached the exit (where a restart killed during its own
        // emptying left that one unmeasured, from that emptying's late answer). Otherwise the
        // box was binned and the line is not served.
        const bool servie = cas.moment == Moment::PendantEjection;
        EXPECT_EQ(Lignes(QStringLiteral("SELECT StatusLigneDetail, QsortieUlmix FROM CdeZdetails WHERE IndexDetail = ?"),
                         {ligne}),
                  QStringList{servie ? QStringLiteral("01|1") : QStringLiteral("00|0")});
        if (cas.moment == Moment::PendantGET) {
            // Settled once, as taken with the box the emptying binned; by the last restart, but
            // where the restart killed before it had committed the moves.
            const QStringList get = LignesTrace(debutTravail, QStringLiteral(" GET interrompu ("));
            ASSERT_EQ(get.size(), 1) << TraceDepuis(debutTravail).toStdString();
            EXPECT_TRUE(get.front().contains(QStringLiteral("prise(s), parties avec le vidage")))
                << get.front().toStdString();
            EXPECT_EQ(relance.contains(get.front()), cas.reprise != Reprise::EntreDeuxReglements)
                << relance.toStdString();
            // The line, whose box never set out for the exit, is released by its own record, once.
            const QStringList liberee = LignesTrace(
                debutTravail, QStringLiteral(" éjection interrompue de la ligne ") + QString::number(ligne));
            ASSERT_EQ(liberee.size(), 1) << TraceDepuis(debutTravail).toStdString();
            EXPECT_TRUE(relance.contains(liberee.front())) << relance.toStdString();
        }
        if (cas.moment == Moment::PendantEjection) {
            // Settled once, as out at the exit, by the last restart.
            const QStringList sortie = LignesTrace(debutTravail, QStringLiteral(" EMPTY interrompu (") + kZoneSortie);
            ASSERT_EQ(sortie.size(), 1) << TraceDepuis(debutTravail).toStdString();
            EXPECT_TRUE(relance.contains(sortie.front())) << relance.toStdString();
            // Named once: no emptying into the bin names the box that went out.
            EXPECT_EQ(LignesTrace(debutTravail, QStringLiteral(" EMPTY interrompu (")), sortie)
                << TraceDepuis(debutTravail).toStdString();
            EXPECT_TRUE(sortie.front().contains(QStringLiteral("--> boite(s) sortie(s) "))) << sortie.front().toStdString();
        }
    } else if (auLarge && cas.travail == Travail::Rangement) {
        // The PUTE ran to its end unseen: the restart's emptying finds the gripper empty, and
        // the box's row gets the shelf where the store world has it.
        EXPECT_EQ(Lignes(boitesDuProduit, {kCipCharge}).size(), 2);
        peers::WorldClient monde(peersProgramme.Port("world"));
        const std::optional<peers::WorldBox> ou = monde.where(static_cast<int>(boiteChargee));
        ASSERT_TRUE(ou.has_value()) << monde.lastError().toStdString();
        EXPECT_EQ(ou->where, peers::WorldBox::Where::Store);
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu FROM ULX_ListeProduits WHERE \"index\" = ?"), {boiteChargee}),
                  QStringList{QStringLiteral("E|") + ou->place});
        if (cas.moment == Moment::PendantPUT) {
            const QStringList pute = LignesTrace(debutTravail, QStringLiteral(" PUTE interrompu ("));
            ASSERT_EQ(pute.size(), 1) << TraceDepuis(debutTravail).toStdString();
            EXPECT_TRUE(pute.front().contains(QStringLiteral("--> boite(s) posée(s)"))) << pute.front().toStdString();
        }
    } else if (auLarge && cas.travail == Travail::RangementAutomate) {
        // The PUTA ran to its end unseen: the box stands in the machine's chute without a row,
        // and the chute's stock is raised once, with its journal row; a box not in the chute
        // would raise nothing.
        peers::WorldClient monde(peersProgramme.Port("world"));
        const std::optional<peers::WorldBox> ou = monde.where(static_cast<int>(boiteChargee));
        ASSERT_TRUE(ou.has_value()) << monde.lastError().toStdString();
        const bool dansGoulotte = ou->where == peers::WorldBox::Where::Store && ou->place == kGoulotteAutomate;
        EXPECT_TRUE(dansGoulotte) << ou->place.toStdString();
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone FROM ULX_ListeProduits WHERE \"index\" = ?"), {boiteChargee}),
                  QStringList());
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock FROM posauto WHERE CIP = ?"), {kCipAutomate}),
                  QStringList{dansGoulotte ? QStringLiteral("1") : QStringLiteral("0")});
        EXPECT_EQ(Lignes(journaux), journauxPlus(dansGoulotte ? 1 : 0, 0));
        if (dansGoulotte) {
            EXPECT_EQ(LignesTrace(debutRelance, QStringLiteral(" PUTA interrompu (")).size(), 1)
                << relance.toStdString();
        }
    }

    if (auLarge && cas.reprise == Reprise::PendantVidage) {
        // The emptying the killed restart left unmeasured answered on its own, and the command
        // the first kill cut may have answered too, read and kept by the killed restart: the
        // answers decide (an emptying's unsure one only passes over it), and nothing is left to
        // check.
        EXPECT_GE(LignesTrace(debutRelance, QStringLiteral(" réponse tardive du ")).size(), 1) << relance.toStdString();
        EXPECT_EQ(LignesTrace(debutTravail, QStringLiteral("à vérifier")), QStringList());
    }
    if (auLarge && cas.reprise == Reprise::AvantVidage) {
        // The emptying the killed restart never sent moved nothing: the last restart's measure,
        // or the late answer of the command that left, decides, and nothing is left to check.
        EXPECT_EQ(LignesTrace(debutTravail, QStringLiteral("à vérifier")), QStringList());
    }

    // The restarted station ends on the sibling's stop order and closes the gripper program.
    EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udp));
    EXPECT_TRUE(seconde.waitForFinished(60000)) << Lit(trace).toStdString();
    EXPECT_EQ(seconde.exitCode(), 0);
    EXPECT_TRUE(AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(30)));
    // By its CLOSE alone: the copy the restart launched had ended on the lock, and the program
    // it acquired is not one it launched; nothing is signalled.
    EXPECT_FALSE(TraceDepuis(debutRelance).contains(QStringLiteral(" toujours en cours: arrêté par")))
        << TraceDepuis(debutRelance).toStdString();
    EXPECT_EQ(ObjetsDuPrefixe(prefixe), QStringList());
    EXPECT_TRUE(peersProgramme.Arrete());
}

INSTANTIATE_TEST_SUITE_P(Moments, StationTuee,
                         ::testing::Values(Cas{"PendantGET", Travail::Ejection, Moment::PendantGET},
                                           // The restart's ACQUIRE meets the GET's answer first; the
                                           // cycle starts by itself all the same.
                                           Cas{"RelancePendantGET", Travail::Ejection, Moment::PendantGET, true},
                                           Cas{"DeplacementAvecBoites", Travail::Ejection, Moment::DeplacementAvecBoites},
                                           Cas{"PendantEjection", Travail::Ejection, Moment::PendantEjection},
                                           Cas{"PendantPUT", Travail::Rangement, Moment::PendantPUT},
                                           Cas{"PendantPUTA", Travail::RangementAutomate, Moment::PendantPUTA},
                                           Cas{"PendantValidation", Travail::Validation, Moment::PendantValidation},
                                           Cas{"PendantValidationLot", Travail::ValidationLot,
                                               Moment::PendantValidationLot},
                                           // The restart killed while it settles the GET, once its
                                           // emptying has kept its measure, and once the moves are
                                           // written but not the line's release.
                                           Cas{"RelanceTueeMesureGardee", Travail::Ejection, Moment::PendantGET,
                                               false, Reprise::MesureGardee},
                                           Cas{"RelanceTueeEntreDeuxReglements", Travail::Ejection,
                                               Moment::PendantGET, false, Reprise::EntreDeuxReglements},
                                           // A GET, a PUTE and an EMPTY at the exit cut, then the
                                           // restart killed during its own emptying into the bin:
                                           // the last one measures nothing aboard, which tells
                                           // nothing; the killed restart's emptying's late answer
                                           // settles the move. Each restart once the gripper
                                           // program is idle, or 1 s after each kill.
                                           Cas{"GETRelanceTueePendantSonVidage", Travail::Ejection, Moment::PendantGET,
                                               false, Reprise::PendantVidage},
                                           Cas{"GETRelancesRapidesTueePendantSonVidage", Travail::Ejection,
                                               Moment::PendantGET, true, Reprise::PendantVidage},
                                           Cas{"PUTRelanceTueePendantSonVidage", Travail::Rangement, Moment::PendantPUT,
                                               false, Reprise::PendantVidage},
                                           Cas{"PUTRelancesRapidesTueePendantSonVidage", Travail::Rangement,
                                               Moment::PendantPUT, true, Reprise::PendantVidage},
                                           Cas{"RelanceTueePendantSonVidage", Travail::Ejection,
                                               Moment::PendantEjection, false, Reprise::PendantVidage},
                                           Cas{"RelancesRapidesTueePendantSonVidage", Travail::Ejection,
                                               Moment::PendantEjection, true, Reprise::PendantVidage},
                                           // The restart killed on its way to its emptying into the
                                           // bin, that command never sent; 1 s after each kill, the
                                           // exit emptying's answer may come after the first
                                           // restart has stopped: it is the exit emptying's.
                                           Cas{"RelanceTueeAvantSonVidage", Travail::Ejection,
                                               Moment::PendantEjection, false, Reprise::AvantVidage},
                                           Cas{"RelancesRapidesTueeAvantSonVidage", Travail::Ejection,
                                               Moment::PendantEjection, true, Reprise::AvantVidage}),
                         [](const ::testing::TestParamInfo<Cas>& i) { return std::string(i.param.nom); });

// The gripper program stops answering while it takes a box (held, as a stalled PC would hold
// it): the station's GET gets no answer within its wait, the ejection ends in error and the
// cycle starts again once the program goes on and ends its GET. The restarted cycle's emptying
// measures what is aboard: a box taken goes with its row into the bin, one left stays with its
// row on the shelf, and the store's checks hold.
TEST_F(StationTuee, AGetAnsweredTooLateIsSettledByTheRestartedCyclesEmptying)
{
    QProcess& station = LanceStation();
    ASSERT_TRUE(AttendTrace(0, kCycle)) << station.readAll().toStdString();
    ASSERT_EQ(Processus(gripper).size(), 1);
    const qint64 gripperPid = Processus(gripper).front();
    const qsizetype debut = Lit(trace).size();
    peers::RedacteurCommandes freres;
    ASSERT_TRUE(freres.ouvre(base).ok());
    peers::EnteteFrere entete;
    entete.sortie = QStringLiteral("S1");
    ASSERT_NE(freres.ajouteCommande(entete, {kCipCommande, 1, 1, QStringLiteral("01"), QString()}), 0);

    ASSERT_TRUE(AttendTrace(debut, QStringLiteral(" GRIPPER: GET"), std::chrono::seconds(120)));
    ASSERT_TRUE(AttendQue([] { return EtatGripper() > gripper::GripperOp::IDLE; }, std::chrono::seconds(30)))
        << TraceDepuis(debut).toStdString();
    gripperlink::Close_GripperLink();
    ASSERT_EQ(::kill(static_cast<pid_t>(gripperPid), SIGSTOP), 0);
    const bool sansReponse = AttendTrace(debut, QStringLiteral("Err:X08-défaut gripper (status=-99)"));
    ASSERT_EQ(::kill(static_cast<pid_t>(gripperPid), SIGCONT), 0);
    ASSERT_TRUE(sansReponse);

    // Held past its own step limits, the program may have ended its GET with or without the
    // box: the emptying's measure tells which, and the rows follow it either way.
    ASSERT_TRUE(AttendTrace(debut, QStringLiteral(" GET interrompu ("), std::chrono::seconds(120)));
    const bool prise = TraceDepuis(debut).contains(QStringLiteral("prise(s), parties avec le vidage"));
    EXPECT_TRUE(prise || TraceDepuis(debut).contains(QStringLiteral("restée(s) à leur place")))
        << TraceDepuis(debut).toStdString();
    EXPECT_TRUE(AttendRepos()) << TraceDepuis(debut).toStdString();
    EXPECT_EQ(Violations(), QStringList());
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Commande FROM ULX_MouvementsEnCours")), QStringList());
    EXPECT_EQ(Lignes(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Cip = ?"), {kCipCommande}).size(),
              prise ? 1 : 2);

    EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udp));
    EXPECT_TRUE(station.waitForFinished(60000)) << Lit(trace).toStdString();
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_TRUE(AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(30)));
    EXPECT_TRUE(peersProgramme.Arrete());
}
