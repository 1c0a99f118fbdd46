// The whole station in the test's process, composed and started as PrjUlmix runs it (its
// main window offscreen, the real clock, a scripted operator): a simulated installation with
// a store fit for the cycle, every device of the port table simulated on loopback ports in
// this process, the communication program's stand-in, and the built gripper program, which
// the station launches itself as it does for its users. The start goes to its end and starts
// the cycle; the sibling's stop order, while the cycle runs, ends the station.

#include "gripperlink/GripperLink.h"
#include "peers/devices/DeviceSimulator.h"
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/LedCardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"
#include "peers/install/Installation.h"
#include "peers/siblings/BrecomStandIn.h"
#include "peers/siblings/BrelithUdp.h"
#include "platform/db/Database.h"
#include "platform/settings/SettingsStore.h"
#include "station/app/ProgrammeUlmix.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

using namespace station_simulee;

namespace {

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

// The programs' runtime folder (their single-instance locks) in the test's own folder while
// it lives.
class DossierExecution {
public:
    explicit DossierExecution(const QString& dossier) : avait_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        ancien_ = qgetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(dossier);
        QFile::setPermissions(dossier, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dossier.toLocal8Bit());
    }
    ~DossierExecution()
    {
        if (avait_)
            qputenv("XDG_RUNTIME_DIR", ancien_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool avait_;
    QByteArray ancien_;
};

// Whether the texts come in this order in the text.
bool DansLOrdre(const QString& texte, const QStringList& attendus)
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

// The order the station closes its device ports in at its shutdown.
constexpr std::array<int, 5> kOrdreFermeture{1, 2, 3, 0, 4};

// The gripper program's state while it waits for its drives.
constexpr std::int32_t kEtatInit = -1;

// How long the whole run may take before the test stops it (it takes a fraction of that).
constexpr int kLimiteMs = 150000;

class DemarrageComplet : public ::testing::Test {
protected:
    DemarrageComplet()
    {
        appareils_ = {&carte.device(), &leds.device(), &scanner, &plc.device(), &capteurZ};
    }

    void SetUp() override
    {
        ASSERT_TRUE(env.valid());
        // The peers: the PLC cabinet, homed, its axes on the real clock; the laser board and
        // the finger modules; an LED card for each cabinet letter; the scanner and the
        // distance sensor; the communication program.
        for (const int registre : {5014, 5015})
            plc.fixeRegistre(registre, 0x80);
        plc.demarreMouvements(horloge);
        for (int laser = 1; laser <= 4; ++laser)
            carte.fixeValeur(laser, 500);
        for (char lettre = 'A'; lettre <= 'Z'; ++lettre)
            leds.ajouteCarte(QLatin1Char(lettre));
        brecom.regle(QStringLiteral("PMPH"), {QStringLiteral("PHARMACIE TEST")});
        const quint16 udp = PortUdpLibre();
        ASSERT_GT(udp, 1);

        peers::SimulatedPeers simules;
        simules.xzPort = plc.ecouteTcp();
        simules.lasersPort = carte.ecouteTcp();
        simules.ledsPort = leds.ecouteTcp();
        simules.brecomPort = brecom.ecoute();
        simules.brelithUdpPort = static_cast<quint16>(udp - 1);
        simules.gripperProgram = QStringLiteral(GREVON_GRIPPER);
        const quint16 portScanner = scanner.ecouteTcp();
        const quint16 portCapteur = capteurZ.ecouteTcp();
        for (const quint16 p : {simules.xzPort, simules.lasersPort, simules.ledsPort, simules.brecomPort, portScanner,
                                portCapteur})
            ASSERT_NE(p, 0);
        peers::InstallOptions o;
        o.baseFolder = env.baseFolder();
        o.station = 1;
        o.simulated = simules;
        const peers::InstallResult installe = peers::CreateInstallation(o);
        ASSERT_TRUE(installe.ok) << installe.message.toStdString();
        udpStation_ = udp;
        // The gripper program's parameters match the simulated gripper it drives.
        ASSERT_TRUE(WriteSimulatedGripperParameters(QFileInfo(gripper).dir().filePath(QStringLiteral("Parameter"))));

        // The store the cycle runs over; the scanner and the distance sensor on their ports,
        // and a robot that has taken boxes before.
        platform::Database db;
        ASSERT_TRUE(db.open(installe.databasePath).ok());
        Magasin(db).Complet();
        ParametreStation(db, QStringLiteral("Ports"), QStringLiteral("ComScanner"),
                         QStringLiteral("127.0.0.1:%1").arg(portScanner));
        ParametreStation(db, QStringLiteral("Ports"), QStringLiteral("ComLaserZ"),
                         QStringLiteral("127.0.0.1:%1").arg(portCapteur));
        ParametreStation(db, QStringLiteral("Compteur"), QStringLiteral("NbTotalBoites"), QStringLiteral("100"));

        programme = std::make_unique<ProgrammeUlmix>(op, horloge);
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
    }

    // A station parameter of the installation, written before the station reads it.
    static void ParametreStation(platform::Database& db, const QString& categorie, const QString& cle,
                                 const QString& valeur)
    {
        int lignes = 0;
        ASSERT_TRUE(db.exec(QStringLiteral("UPDATE ULX_ParamChargeurs SET Valeur = ? WHERE CodeChargeur = 1 AND "
                                           "CodeVariable = ?"),
                            {valeur, cle}, &lignes)
                        .ok());
        if (lignes == 0) {
            ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, "
                                               "Valeur, ValeurDef, Commentaire, DateModif, usermodif) "
                                               "VALUES (1, ?, ?, ?, ?, '', '2026-01-01 00:00:00', 'test')"),
                                {categorie, cle, valeur, valeur})
                            .ok());
        }
    }

    // The station started as its main starts it, until it has ended (or the test's limit,
    // past which the cycle is stopped and the station shut down). Every text it writes goes
    // through surTexte first.
    void Execute(const std::function<void(const QString&)>& surTexte)
    {
        op.surAjout = surTexte;
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the run did not end within " << kLimiteMs << " ms";
            programme->superviseur.Bt_ArretCycleAuto_Click();
            programme->demarrage.Dechargement();
        });
        limite.start(kLimiteMs);
        ASSERT_TRUE(BrancheDemarrage(programme->window, programme->demarrage, QStringLiteral("CHG=1")));
        programme->window.show();
        QElapsedTimer t;
        t.start();
        while (!op.script.ended && t.elapsed() < kLimiteMs + 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        op.surAjout = nullptr;
    }

    // At each port's close the station says so just before it closes it: the port closed
    // before has been seen closed by its device. So each device sees its close before the
    // next port is closed, and their records give the order of the closes.
    void AttendFermeturePrecedente(const QString& texte)
    {
        static const QRegularExpression ferme(QStringLiteral(" ferme TCPIP\\((\\d)\\)"));
        const QRegularExpressionMatch m = ferme.match(texte);
        if (!m.hasMatch())
            return;
        const int port = m.captured(1).toInt();
        const auto* ici = std::find(kOrdreFermeture.begin(), kOrdreFermeture.end(), port);
        if (ici == kOrdreFermeture.begin() || ici == kOrdreFermeture.end())
            return;
        const peers::DeviceSimulator* precedent = appareils_[static_cast<std::size_t>(*(ici - 1))];
        EXPECT_TRUE(AttendQue([&] { return !precedent->deconnexions().empty(); }, std::chrono::seconds(10)))
            << "port " << *(ici - 1);
    }

    // The gripper program just launched refuses all but its start-up requests while its
    // drives run their first cycles; on a loaded machine that can outlast the station's start
    // and the move to the bin, and the opening pass then fails on it and the cycle restarts,
    // a run this test is not about. So the move to the bin waits until the program has left
    // that state (read as the station reads it, between two of the station's exchanges).
    static bool AttendFinInitGripper()
    {
        return AttendQue(
            [] {
                gripperlink::T_StationState etat{};
                std::int32_t a = 0, b = 0;
                if (gripperlink::Gripper_State(etat, a, b, 0.2f) == 0)
                    return false;
                std::int32_t state = 0;
                std::memcpy(&state, etat.data(), sizeof state);
                return state != kEtatInit;
            },
            std::chrono::seconds(60));
    }

    // The ports in the order their devices saw them closed; a port whose device saw its
    // connection end other than once is left out.
    std::vector<int> OrdreVuParLesAppareils() const
    {
        std::vector<std::pair<std::chrono::steady_clock::time_point, int>> fins;
        for (int port = 0; port < 5; ++port) {
            const auto f = appareils_[static_cast<std::size_t>(port)]->deconnexions();
            if (f.size() == 1)
                fins.emplace_back(f.front(), port);
        }
        std::sort(fins.begin(), fins.end());
        std::vector<int> ordre;
        for (const auto& fin : fins)
            ordre.push_back(fin.second);
        return ordre;
    }

    Station& st() { return programme->station; }

    PrefixeMailbox prefixeMailbox{"pu"};
    const QString prefixe = QString::fromLocal8Bit(qgetenv("BRELITH_IPC_PREFIX"));
    TestEnvironment env;
    DossierExecution execution{env.path(QStringLiteral("run"))};
    const QString gripper = peers::GripperLinkPath(env.baseFolder());
    platform::RealClock horloge;
    peers::XzControllerSimulator plc{peers::XzControllerSimulator::Genre::Automate};
    peers::LaserBoardSimulator carte;
    peers::LedCardSimulator leds;
    peers::DeviceSimulator scanner;
    peers::DeviceSimulator capteurZ;
    peers::BrecomStandIn brecom;
    quint16 udpStation_ = 0;
    // The device of each port entry, 0 to 4.
    std::array<peers::DeviceSimulator*, 5> appareils_{};
    RestesProgrammes restes{prefixe};
    OperateurSuivi op;
    std::unique_ptr<ProgrammeUlmix> programme;
};

} // namespace

TEST_F(DemarrageComplet, StartsWithEveryStepThenTheSiblingsStopOrderDuringTheCycleEndsIt)
{
    EXPECT_EQ(programme->demarrage.Hooks.NonBranches(), QStringList());
    // The exchanges on the ports are traced until the start has ended.
    st().Options().SetValue(QStringLiteral("Chk_TraceCOMM"), true);
    bool arretEnvoye = false;
    bool gripperPret = false;
    ASSERT_NO_FATAL_FAILURE(Execute([&](const QString& texte) {
        if (texte.contains(QStringLiteral(" fin initialisation")))
            st().Options().SetValue(QStringLiteral("Chk_TraceCOMM"), false);
        if (!gripperPret && texte.contains(QStringLiteral(" se positionne vers la poubelle"))) {
            gripperPret = true;
            EXPECT_TRUE(AttendFinInitGripper());
        }
        // The stop order comes once the cycle turns, after its opening pass.
        if (!arretEnvoye && texte.contains(QStringLiteral(" ---  cycle auto  ---"))) {
            arretEnvoye = true;
            EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udpStation_));
        }
        AttendFermeturePrecedente(texte);
    }));
    const QString& journal = op.journal;
    ASSERT_TRUE(op.script.ended) << journal.toStdString();

    // The start: every step, no question, every version read and reported.
    EXPECT_TRUE(journal.contains(QStringLiteral(" fin initialisation"))) << journal.toStdString();
    EXPECT_TRUE(op.script.prompts.isEmpty()) << op.script.prompts.value(0).text.toStdString();
    const InfosVersions& v = st().VersionsStation;
    const struct {
        const char* composant;
        QString version;
        QString ligneRapport;
    } versions[] = {
        {"XZ", v.ctrlDepl, QStringLiteral("Version firmware XZ: ") + v.ctrlDepl},
        {"lasers", v.ctrlLaser,
         QStringLiteral("Version firmware Ctrl Lasers: ") + v.ctrlLaser + QStringLiteral("    Firmware carte leds : ") +
             v.ctrlLeds},
        {"LEDs", v.ctrlLeds, QStringLiteral("    Firmware carte leds : ") + v.ctrlLeds},
        {"finger 1", v.ctrlFinger1,
         QStringLiteral("Version firmware F1: ") + v.ctrlFinger1 + QStringLiteral("    F2: ") + v.ctrlFinger2},
        {"finger 2", v.ctrlFinger2, QStringLiteral("    F2: ") + v.ctrlFinger2},
        {"gripper", v.Grevon, QStringLiteral("Version prog GREVON: ") + v.Grevon},
        {"VBbrecom", v.Utilisateur, QStringLiteral("utilisateur : ") + v.Utilisateur},
    };
    for (const auto& c : versions) {
        SCOPED_TRACE(c.composant);
        EXPECT_FALSE(c.version.isEmpty());
        EXPECT_FALSE(c.version.startsWith(QLatin1String("Err"))) << c.version.toStdString();
        EXPECT_TRUE(journal.contains(c.ligneRapport + QStringLiteral("\r\n"))) << journal.toStdString();
    }
    EXPECT_EQ(v.Grevon, QStringLiteral("Ver 1.367"));
    EXPECT_EQ(v.Utilisateur, QStringLiteral("PHARMACIE TEST"));
    // The laser board's OFF of the start is answered, not left to its time-out.
    const QRegularExpressionMatch off =
        QRegularExpression(QStringLiteral("\\[0\\] -> X\\$1000\\r\\n[^\\r]*\\[0\\] \\d+ms \\d+ms <- ([^\\r]*)\\r\\n"))
            .match(journal);
    ASSERT_TRUE(off.hasMatch()) << journal.toStdString();
    EXPECT_FALSE(off.captured(1).isEmpty()) << journal.toStdString();

    // Ready: the cycle starts, and its opening pass empties the gripper into the bin, the
    // gripper program's first answer (not referenced) bringing one reference run first.
    EXPECT_FALSE(journal.contains(QStringLiteral("Ne démarre pas le cycle automatique")));
    EXPECT_TRUE(DansLOrdre(journal, {QStringLiteral(" fin initialisation"),
                                     QStringLiteral(" ***** Suppression de tous les produits sur gripper *****"),
                                     QStringLiteral(" se positionne vers la poubelle 01"),
                                     QStringLiteral(" GRIPPER: EMPTY"),
                                     QStringLiteral(" reponse=Err NOK (-3)"),
                                     QStringLiteral(" demande REF du gripper car non fait"),
                                     QStringLiteral(" GRIPPER: REF"), QStringLiteral(" rep=True  status= 0"),
                                     QStringLiteral(" GRIPPER: EMPTY"),
                                     QStringLiteral(" Efface tous les produits contenus dans le gripper"),
                                     QStringLiteral(" ---  cycle auto  ---")}))
        << journal.toStdString();
    EXPECT_EQ(journal.count(QStringLiteral(" demande REF du gripper car non fait")), 1) << journal.toStdString();

    // The stop: the cycle ends, then the shutdown closes the ports, the links and the gripper
    // program, and the station ends.
    EXPECT_TRUE(arretEnvoye);
    EXPECT_TRUE(DansLOrdre(journal, {QStringLiteral(" ---  cycle auto  ---"),
                                     QStringLiteral(" Fermeture du programme ULMIX demandée..."),
                                     QStringLiteral("Fin de programme demandée par un ordre EXTERNE"),
                                     QStringLiteral(" fermeture des ports de communications"),
                                     QStringLiteral(" GRIPPER: CLOSE-GREVON"), QStringLiteral("rep=True  status= 0"),
                                     QStringLiteral(" fin programme")}))
        << journal.toStdString();
    EXPECT_EQ(op.script.exitCode, 0);
    EXPECT_EQ(platform::SettingsStore::GetSetting(QStringLiteral("VBulmix"), QStringLiteral("EtatProgramme"),
                                                  QStringLiteral("EtatUlmix")),
              QStringLiteral("Close"));
    EXPECT_TRUE(AttendQue([&] { return !capteurZ.deconnexions().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(OrdreVuParLesAppareils(), std::vector<int>(kOrdreFermeture.begin(), kOrdreFermeture.end()));
    // Nothing left: the gripper program has ended, the station was the last user of the
    // mailboxes and removed them.
    const qint64 pid = programme->robot.Programme.Pid();
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(RestesProgrammes::Execute(pid, gripper));
    EXPECT_EQ(ObjetsDuPrefixe(prefixe), QStringList());
}
