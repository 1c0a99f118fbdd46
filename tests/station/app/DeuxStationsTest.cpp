// Two stations on one base, as a pharmacy with two of them runs: two PrjUlmix (CHG=1 and
// CHG=2), each with its own peers program (its XZ controller, its store world) and the gripper
// program it launches, each installed with the demo store in its own cabinets of the shared
// base; a sibling gives each station order lines of the same products. Every line is served
// once, by its own station, at that station's exit; no box row changes station, and each
// station's rows and world agree.

#include "peers/siblings/BrelithUdp.h"
#include "peers/siblings/RedacteurCommandes.h"
#include "peers/world/WorldClient.h"
#include "platform/db/Database.h"
#include "tests/support/InvariantsMagasin.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/ObjetsPrefixe.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/ProcesseurGripper.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <array>
#include <iostream>
#include <memory>

using namespace station_simulee;

namespace {

// Products with boxes on the shelves of each station's demo store.
const QStringList kProduits{QStringLiteral("3000001"), QStringLiteral("3000002")};
const QString kCycle = QStringLiteral(" ---  cycle auto  ---");

// One station: its folder and settings, its peers, its process.
struct Poste {
    explicit Poste(int n) : numero(n) {}
    int numero;
    TestEnvironment env;
    Peers peers;
    QProcessEnvironment environnement;
    std::unique_ptr<QProcess> processus;
    QString trace() const { return env.baseFolder() + QStringLiteral("Traces/TracUlmix.txt"); }
    QString gripper() const { return env.baseFolder() + QStringLiteral("Grevon/Grevon_Gripper"); }
};

// While it lives, the settings of the test process are the station's (the installer writes
// them there).
class Reglages {
public:
    explicit Reglages(const TestEnvironment& e)
        : home_(qgetenv("BRELITH_HOME")), config_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("BRELITH_HOME", e.baseFolder().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", e.configRoot().toLocal8Bit());
    }
    ~Reglages()
    {
        qputenv("BRELITH_HOME", home_);
        qputenv("XDG_CONFIG_HOME", config_);
    }
    Reglages(const Reglages&) = delete;
    Reglages& operator=(const Reglages&) = delete;

private:
    QByteArray home_, config_;
};

class DeuxStations : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const auto& p : postes) {
            if (HasFailure())
                std::cerr << "station " << p->numero << "'s trace:\n"
                          << Lit(p->trace()).right(20000).toStdString() << '\n';
            if (p->processus)
                restes.Surveille(p->processus->processId(), QStringLiteral(PRJ_ULMIX));
            for (const qint64 pid : Processus(p->gripper()))
                restes.Surveille(pid, p->gripper());
        }
        restes.Nettoie();
        for (const auto& p : postes)
            RestesProgrammes(prefixe + QString::number(p->numero)).Nettoie();
        if (testbases::OnServer() && !base.isEmpty())
            testbases::DropBase(base);
    }

    QStringList Lignes(const QString& sql, const QVariantList& params = {}) const
    {
        platform::Database db;
        if (!db.open(base).ok())
            return {QStringLiteral("(base not opened)")};
        return LignesBase(db, sql, params);
    }

    std::optional<QList<peers::WorldBox>> Monde(const Poste& p) const
    {
        return peers::WorldClient(p.peers.Port("world")).boxes();
    }

    // Both stores at rest: nothing in a loading zone or aboard, nothing moved a few seconds.
    bool AttendRepos() const
    {
        QList<QPair<int, quint16>> stations;
        for (const auto& p : postes)
            stations.append({p->numero, p->peers.Port("world")});
        return invariants_magasin::AttendRepos(base, stations, std::chrono::seconds(90));
    }

    PrefixeMailbox prefixeMailbox{"ds"};
    const QString prefixe = QString::fromLocal8Bit(qgetenv("BRELITH_IPC_PREFIX"));
    std::array<std::unique_ptr<Poste>, 2> postes{std::make_unique<Poste>(1), std::make_unique<Poste>(2)};
    const quint16 udp = PortUdpLibre();
    QString base;
    RestesProgrammes restes{prefixe};
};

} // namespace

TEST_F(DeuxStations, EachServesItsOwnLinesOnceFromItsOwnBoxes)
{
    ASSERT_GT(udp, 1);
    // On the server the first station creates the schema in an empty database; a file is made
    // by its installation.
    if (testbases::OnServer()) {
        QString erreur;
        base = testbases::NewBase(postes[0]->env.path(QStringLiteral("bases")), QStringLiteral("basefic"), erreur);
        ASSERT_FALSE(base.isEmpty()) << erreur.toStdString();
    }
    for (const auto& p : postes) {
        ASSERT_TRUE(p->env.valid());
        const QString n = QString::number(p->numero);
        p->environnement = Environnement(p->env.path(QStringLiteral("run")), prefixe + n);
        p->environnement.insert(QStringLiteral("BRELITH_HOME"), p->env.baseFolder());
        p->environnement.insert(QStringLiteral("XDG_CONFIG_HOME"), p->env.configRoot());
        ASSERT_TRUE(p->peers.Demarre(QStringLiteral(BRELITH_PEERS), p->environnement, QStringLiteral("PHARMACIE TEST"),
                                     {QStringLiteral("--world-station"), n}))
            << p->peers.Sortie.toStdString();
        const Reglages reglages(p->env);
        const peers::InstallResult installe =
            Installe(p->env.baseFolder(), p->peers, QStringLiteral(GREVON_GRIPPER),
                     static_cast<quint16>(udp + p->numero - 1), true, p->numero, base);
        ASSERT_TRUE(installe.ok) << installe.message.toStdString();
        base = installe.databasePath;
        p->environnement.insert(QStringLiteral("BRELITH_WORLD"),
                                QStringLiteral("127.0.0.1:%1").arg(p->peers.Port("world")));
    }
    // One communication program serves a pharmacy's stations; none here, each peers program's
    // serving one station only.
    {
        platform::Database db;
        ASSERT_TRUE(db.open(base).ok());
        ASSERT_TRUE(db.exec(QStringLiteral("UPDATE ParamInitBRECOM SET Valeur = '' WHERE CodeVariable = 'PocketTCPport'"))
                        .ok());
    }
    const QString boites = QStringLiteral("SELECT CodeChargeur, \"index\" FROM ULX_ListeProduits ORDER BY \"index\"");
    const QStringList boitesAvant = Lignes(boites);

    for (const auto& p : postes) {
        p->processus = std::make_unique<QProcess>();
        p->processus->setProcessEnvironment(p->environnement);
        p->processus->setProcessChannelMode(QProcess::MergedChannels);
        p->processus->start(QStringLiteral(PRJ_ULMIX), {QStringLiteral("CHG=%1").arg(p->numero)});
        ASSERT_TRUE(p->processus->waitForStarted(30000));
        restes.Surveille(p->processus->processId(), QStringLiteral(PRJ_ULMIX));
    }
    for (const auto& p : postes)
        ASSERT_TRUE(AttendQue([&] { return Lit(p->trace()).contains(kCycle); }, std::chrono::seconds(120)))
            << p->numero << ": " << p->processus->readAll().toStdString();

    // Each station is given a line of each product, interleaved.
    peers::RedacteurCommandes freres;
    ASSERT_TRUE(freres.ouvre(base).ok());
    QList<qint64> lignes;
    for (const QString& cip : kProduits)
        for (const auto& p : postes) {
            peers::EnteteFrere entete;
            lignes << freres.ajouteCommande(entete, {cip, 1, p->numero, QStringLiteral("01"), QString()});
            ASSERT_NE(lignes.back(), 0);
        }
    const QString servies = QStringLiteral("SELECT IndexDetail, Cip, StatusLigneDetail, CAST(QaSortirUlmix AS TEXT), "
                                           "CAST(QsortieUlmix AS TEXT), CAST(LigAtraiterPar AS TEXT), "
                                           "ZoneAttenteProduit FROM CdeZdetails ORDER BY IndexDetail");
    QStringList attendues;
    for (int i = 0; i < lignes.size(); ++i)
        attendues << QStringLiteral("%1|%2|01|0|1|0|%3T01").arg(lignes[i]).arg(kProduits[i / 2]).arg(i % 2 + 1);
    const bool servies90s = AttendQue([&] { return Lignes(servies) == attendues; }, std::chrono::seconds(90));
    EXPECT_TRUE(AttendRepos());

    // A gripper program that lacked the processor may have met unsure measures or drive
    // time-outs (see ProcesseurGripper.h): what must hold is checked whatever the machine did,
    // with the lines and boxes its station named to check; the clean path (every line served in
    // time, each station one box of each product the less, nothing named to check) only where
    // both programs had the processor. Read at rest: the program writes them a tick later.
    bool auLarge = true;
    for (const auto& p : postes) {
        const QStringList retards = processeur_gripper::Retards(processeur_gripper::Dossier(p->gripper()));
        if (!retards.isEmpty())
            std::cout << "station " << p->numero << "'s gripper program lacked the processor: the clean path is "
                      << "not checked\n  " << retards.join(QStringLiteral("\n  ")).toStdString() << std::endl;
        auLarge = auLarge && retards.isEmpty();
    }
    if (auLarge) {
        EXPECT_TRUE(servies90s) << Lignes(servies).join(QLatin1Char('\n')).toStdString();
    } else {
        // Restarts take longer; still every line is served, by its own station at its own exit,
        // or left taken and named to check by its station.
        const auto serviesOuAVerifier = [&] {
            QSet<qint64> aVerifier;
            for (const auto& p : postes)
                for (const qint64 ligne : invariants_magasin::LignesAVerifier(Lit(p->trace())).keys())
                    aVerifier.insert(ligne);
            const QStringList lues = Lignes(servies);
            if (lues.size() != attendues.size())
                return false;
            for (int i = 0; i < lues.size(); ++i)
                if (lues[i] != attendues[i] && !aVerifier.contains(lignes[i]))
                    return false;
            return true;
        };
        EXPECT_TRUE(AttendQue(serviesOuAVerifier, std::chrono::seconds(240)))
            << Lignes(servies).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(AttendRepos());
    }

    // No row changed station nor came new; each station lost one box of each product, its own.
    QStringList restantes = boitesAvant;
    const QStringList apres = Lignes(boites);
    for (const QString& b : apres)
        EXPECT_TRUE(restantes.removeOne(b)) << b.toStdString();
    if (auLarge) {
        EXPECT_EQ(restantes.size(), 4) << restantes.join(QLatin1Char(' ')).toStdString();
    }
    for (const auto& p : postes) {
        const auto monde = Monde(*p);
        ASSERT_TRUE(monde.has_value());
        platform::Database db;
        ASSERT_TRUE(db.open(base).ok());
        const QString messages = auLarge ? QString() : Lit(p->trace());
        EXPECT_EQ(invariants_magasin::Violations(db, p->numero, *monde, invariants_magasin::LignesAVerifier(messages),
                                                 invariants_magasin::BoitesAVerifier(messages)),
                  QStringList())
            << p->numero;
        if (auLarge) {
            EXPECT_EQ(restantes.filter(QRegularExpression(QStringLiteral("^%1\\|").arg(p->numero))).size(), 2)
                << restantes.join(QLatin1Char(' ')).toStdString();
        }
    }

    // Each ends on the sibling's stop order, with its gripper program.
    for (const auto& p : postes) {
        EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, static_cast<quint16>(udp + p->numero - 1)));
        EXPECT_TRUE(p->processus->waitForFinished(60000));
        EXPECT_EQ(p->processus->exitCode(), 0);
        EXPECT_TRUE(AttendQue([&] { return !ProgrammeEnCours(p->gripper()); }, std::chrono::seconds(30)));
        EXPECT_EQ(ObjetsDuPrefixe(prefixe + QString::number(p->numero)), QStringList());
        EXPECT_TRUE(p->peers.Arrete());
    }
}
