// The station program killed (SIGKILL) in the middle of its work on the demo store, and
// started again as its users would: the peers program with its store world, the built
// PrjUlmix and the gripper program it launched, all children of the test. The gripper program
// outlives the station; the restart finds it, acquires it again, empties the gripper into the
// bin, and the base it left is whole: each box once, each order line taken never served twice.

#include "gripperlink/GripperLink.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/records/OperationRecords.h"
#include "peers/siblings/BrelithUdp.h"
#include "peers/siblings/RedacteurCommandes.h"
#include "peers/world/WorldClient.h"
#include "platform/db/Database.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlRecord>

#include <csignal>
#include <iostream>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace station_simulee;

namespace {

// The demo store's product ordered: two boxes on shelf F01.
const QString kCip = QStringLiteral("3000001");

const QString kRedemarre =
    QStringLiteral(" Le programme Ulmix redemarre suite a une fermeture ANORMALE du programme (etat=Open)");
const QString kCycle = QStringLiteral(" ---  cycle auto  ---");

// When the station is killed, read from what it has written since the order came.
enum class Moment {
    // The GET has answered, the boxes are rows of the gripper, the carriage leaves for the exit.
    DeplacementAvecBoites,
    // The EMPTY at the exit's eject zone is sent: the gripper program runs it alone.
    PendantEjection,
};

struct Cas {
    const char* nom;
    Moment moment;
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

// The station's cycle takes a sibling's order for one box and is killed at the moment of the
// row; the restart, once the gripper program is idle again, finds the station's state "Open",
// takes the gripper program left running, empties the gripper into the bin and leaves the
// order line as taken: the box is never ejected a second time.
TEST_P(StationTuee, RestartsOnAWholeBaseAndTheGripperProgramLeftRunning)
{
    QProcess& premiere = LanceStation();
    ASSERT_TRUE(AttendTrace(0, kCycle)) << premiere.readAll().toStdString();
    ASSERT_EQ(Processus(gripper).size(), 1);
    const qint64 gripperPid = Processus(gripper).front();
    const QStringList boitesAvant =
        Lignes(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Cip = ? ORDER BY \"index\""), {kCip});
    ASSERT_EQ(boitesAvant.size(), 2) << boitesAvant.join(QLatin1Char(' ')).toStdString();

    // The sibling's order; the station is killed at the row's moment.
    const qsizetype debutCommande = Lit(trace).size();
    peers::RedacteurCommandes freres;
    ASSERT_TRUE(freres.ouvre(base).ok());
    peers::EnteteFrere entete;
    entete.sortie = QStringLiteral("S1");
    const qint64 ligne = freres.ajouteCommande(entete, {kCip, 1, 1, QStringLiteral("01"), QString()});
    ASSERT_NE(ligne, 0);
    const QString aboard = QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Zone = 'G'");
    switch (GetParam().moment) {
    case Moment::DeplacementAvecBoites:
        ASSERT_TRUE(AttendQue([&] { return Lignes(aboard).size() == 1; }, std::chrono::seconds(120)))
            << TraceDepuis(debutCommande).toStdString();
        break;
    case Moment::PendantEjection:
        ASSERT_TRUE(AttendTrace(debutCommande, QStringLiteral(" GRIPPER: EMPTY"), std::chrono::seconds(120)));
        break;
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(premiere.processId()), SIGKILL), 0);
    ASSERT_TRUE(premiere.waitForFinished(30000));
    EXPECT_TRUE(RestesProgrammes::Execute(gripperPid, gripper));
    const QStringList aboardALaMort = Lignes(aboard);

    // The restart waits until the gripper program has answered what it was running.
    EXPECT_TRUE(AttendQue([] { return EtatGripper() == gripper::GripperOp::IDLE; }, std::chrono::seconds(60)));
    gripperlink::Close_GripperLink();
    const qsizetype debutRelance = Lit(trace).size();
    QProcess& seconde = LanceStation();
    ASSERT_TRUE(AttendTrace(debutRelance, kCycle, std::chrono::seconds(120))) << seconde.readAll().toStdString();
    const QString relance = TraceDepuis(debutRelance);
    EXPECT_TRUE(relance.contains(kRedemarre)) << relance.toStdString();
    EXPECT_TRUE(relance.contains(QStringLiteral(" True status GREVON=0"))) << relance.toStdString();
    EXPECT_TRUE(relance.contains(QStringLiteral(" Efface tous les produits contenus dans le gripper")))
        << relance.toStdString();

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

    // The base: whole, no box aboard, the box ordered still once or gone with its journal row,
    // the order line taken and never served.
    EXPECT_EQ(Lignes(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(Lignes(aboard), QStringList());
    EXPECT_EQ(aboardALaMort.size(), 1);
    EXPECT_EQ(Lignes(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits GROUP BY \"index\" HAVING COUNT(*) > 1")),
              QStringList());
    const QStringList boitesApres =
        Lignes(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Cip = ? ORDER BY \"index\""), {kCip});
    EXPECT_EQ(boitesApres.size(), 1) << boitesApres.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Lignes(QStringLiteral("SELECT StatusLigneDetail, QsortieUlmix FROM CdeZdetails WHERE IndexDetail = ?"),
                     {ligne}),
              QStringList{QStringLiteral("00|0")});
    EXPECT_FALSE(relance.contains(QStringLiteral(" GRIPPER: GET"))) << relance.toStdString();

    // The restarted station ends on the sibling's stop order and closes the gripper program.
    EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udp));
    EXPECT_TRUE(seconde.waitForFinished(60000)) << Lit(trace).toStdString();
    EXPECT_EQ(seconde.exitCode(), 0);
    EXPECT_TRUE(AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(30)));
    EXPECT_EQ(ObjetsDuPrefixe(prefixe), QStringList());
    EXPECT_TRUE(peersProgramme.Arrete());
}

INSTANTIATE_TEST_SUITE_P(Moments, StationTuee,
                         ::testing::Values(Cas{"DeplacementAvecBoites", Moment::DeplacementAvecBoites},
                                           Cas{"PendantEjection", Moment::PendantEjection}),
                         [](const ::testing::TestParamInfo<Cas>& i) { return std::string(i.param.nom); });
