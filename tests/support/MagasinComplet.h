#pragma once

// The whole store of the demo installation for tests: the demo installation in the test's own
// folder, every device and sibling and the store world hosted in the test's process on free
// loopback ports (peers::PairsInstallation), the built gripper program linked into the
// installation with its drives on that world, and the station program composed as PrjUlmix
// composes it (ProgrammeUlmix: its window offscreen, a scripted operator, the real clock),
// made when the test asks for it. The test has its own mailbox prefix, runtime folder,
// settings and base; whatever it started (the gripper program its station launched above
// all) is ended by its id and the prefix's shared-memory objects removed, even when it fails.
// Header only; the test program links station_app, peers_installation and Qt Network and Sql,
// and defines GREVON_GRIPPER, the built gripper program.

#include "gripperlink/GripperLink.h"
#include "peers/app/PairsInstallation.h"
#include "peers/install/Installation.h"
#include "station/app/ProgrammeUlmix.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/ScriptedOperator.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <functional>
#include <memory>

namespace magasin_complet {

// The scripted operator, and every text the station adds to its message zone handed at once
// to the test (the zone itself is cut back as it grows; the journal keeps it all).
class OperateurSuivi final : public OperatorInterface {
public:
    ScriptedOperator script;
    QString journal;
    std::function<void(const QString&)> surAjout;

    MsgAnswer MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                     int defaultButton) override
    {
        return script.MsgBox(text, buttons, icon, title, defaultButton);
    }
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) override
    {
        return script.InputBox(prompt, title, defaultText);
    }
    bool CtrlDown() const override { return script.CtrlDown(); }
    bool ShiftDown() const override { return script.ShiftDown(); }
    void EndProgram(int code) override { script.EndProgram(code); }
    QString MessageZoneText() const override { return script.MessageZoneText(); }
    void SetMessageZoneText(const QString& text) override { script.SetMessageZoneText(text); }
    void AppendMessageZone(const QString& text) override
    {
        script.AppendMessageZone(text);
        journal += text;
        if (surAjout)
            surAjout(text);
    }
    QString ListeTexte() const override { return script.ListeTexte(); }
    void SetListeTexte(const QString& text) override { script.SetListeTexte(text); }
    void AfficheListe() override { script.AfficheListe(); }
    bool OuvreDocument(const QString& path) override { return script.OuvreDocument(path); }
};

// An environment variable set while the object lives, then put back as it was.
class VariableEnvironnement {
public:
    VariableEnvironnement(const char* nom, const QByteArray& valeur)
        : nom_(nom), avait_(qEnvironmentVariableIsSet(nom)), ancien_(qgetenv(nom))
    {
        qputenv(nom_, valeur);
    }
    ~VariableEnvironnement()
    {
        if (avait_)
            qputenv(nom_, ancien_);
        else
            qunsetenv(nom_);
    }
    VariableEnvironnement(const VariableEnvironnement&) = delete;
    VariableEnvironnement& operator=(const VariableEnvironnement&) = delete;

private:
    const char* nom_;
    bool avait_;
    QByteArray ancien_;
};

// The programs' runtime folder (their single-instance locks) in the test's own folder.
inline QByteArray DossierPrive(const QString& dossier)
{
    QDir().mkpath(dossier);
    QFile::setPermissions(dossier, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dossier.toLocal8Bit();
}

// Whether the texts come in this order in the text.
inline bool DansLOrdre(const QString& texte, const QStringList& attendus)
{
    qsizetype depuis = 0;
    for (const QString& t : attendus) {
        depuis = texte.indexOf(t, depuis);
        if (depuis < 0)
            return false;
        depuis += t.size();
    }
    return true;
}

class MagasinComplet : public ::testing::Test {
protected:
    // How long a run may take before the test stops it; a longer run sets its own.
    int limiteMs = 150000;

    void SetUp() override
    {
        ASSERT_TRUE(env.valid());
        udpStation = station_simulee::PortUdpLibre();
        ASSERT_GT(udpStation, 1);
        ports.xzPort = ports.lasersPort = ports.ledsPort = ports.brecomPort = 0;
        ports.scannerPort = ports.laserZPort = ports.tarvexPort = 0;
        ports.brelithUdpPort = static_cast<quint16>(udpStation - 1);
        ports.gripperProgram = QStringLiteral(GREVON_GRIPPER);
        // The world finds the base as brelith-peers does, through the settings the installation
        // writes last: named by its path, it could read the base before the store's rows are in.
        peers::WorldSettings monde;
        QString erreur;
        ASSERT_TRUE(pairs.ecoute(ports, monde, erreur)) << erreur.toStdString();
        mondeEnv_ = std::make_unique<VariableEnvironnement>(
            "BRELITH_WORLD", QStringLiteral("127.0.0.1:%1").arg(monde.port).toLocal8Bit());

        peers::InstallOptions o;
        o.baseFolder = env.baseFolder();
        o.station = 1;
        o.simulated = ports;
        o.demoStore = true;
        // On a run for the server engine, the station's base is a database of the test server
        // (the demo store's reference base stays a file: the station reads it as one).
        if (testbases::OnServer()) {
            QString pourquoi;
            o.databasePath = testbases::NewBase({}, QStringLiteral("magasin"), pourquoi);
            ASSERT_FALSE(o.databasePath.isEmpty()) << pourquoi.toStdString();
        }
        const peers::InstallResult installe = peers::CreateInstallation(o);
        ASSERT_TRUE(installe.ok) << installe.message.toStdString();
        cheminBase = installe.databasePath;
    }

    // The gripper program is recorded while the station still knows it; then the station
    // goes, then whatever a failed run left behind.
    void TearDown() override
    {
        if (programme)
            restes.Surveille(programme->robot.Programme.Pid(), gripper);
        programme.reset();
        gripperlink::Close_GripperLink();
        restes.Nettoie();
        testbases::DropBase(cheminBase);
    }

    // The station program, composed over the installation (not started).
    ProgrammeUlmix& Programme()
    {
        if (!programme)
            programme = std::make_unique<ProgrammeUlmix>(op, horloge);
        return *programme;
    }

    // The station started as its main starts it (with this command line), events processed
    // until it has ended or fini says so (or the test's limit, past which the cycle is stopped
    // and the station shut down). Every text it writes goes through surTexte first.
    void Execute(const std::function<void(const QString&)>& surTexte, const std::function<bool()>& fini = {},
                 const QString& ligneCommande = QStringLiteral("CHG=1"))
    {
        ProgrammeUlmix& p = Programme();
        op.surAjout = surTexte;
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the run did not end within " << limiteMs << " ms";
            programme->superviseur.Bt_ArretCycleAuto_Click();
            programme->demarrage.Dechargement();
        });
        limite.start(limiteMs);
        ASSERT_TRUE(BrancheDemarrage(p.window, p.demarrage, ligneCommande));
        p.window.show();
        Attend([&] { return fini && fini(); }, limiteMs + 60000);
        op.surAjout = nullptr;
    }

    // Events processed until the station has ended, the condition holds or the bound has
    // passed (real time); whether the condition holds.
    bool Attend(const std::function<bool()>& condition, int borneMs)
    {
        QElapsedTimer t;
        t.start();
        while (!condition() && !op.script.ended && t.elapsed() < borneMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return condition();
    }

    Station& st() { return Programme().station; }

    PrefixeMailbox prefixeMailbox{"mc"};
    const QString prefixe = QString::fromLocal8Bit(qgetenv("BRELITH_IPC_PREFIX"));
    TestEnvironment env;
    VariableEnvironnement execution{"XDG_RUNTIME_DIR", DossierPrive(env.path(QStringLiteral("run")))};
    const QString gripper = peers::GripperLinkPath(env.baseFolder());
    platform::RealClock horloge;
    // Every device and sibling, and the store world, on free loopback ports.
    peers::PairsInstallation pairs{QStringLiteral("PHARMACIE TEST")};
    peers::SimulatedPeers ports;
    quint16 udpStation = 0;
    QString cheminBase;
    RestesProgrammes restes{prefixe};
    OperateurSuivi op;
    std::unique_ptr<ProgrammeUlmix> programme;

private:
    std::unique_ptr<VariableEnvironnement> mondeEnv_;
};

} // namespace magasin_complet
