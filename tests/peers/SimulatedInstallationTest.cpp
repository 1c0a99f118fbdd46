// A simulated installation as the station's start-up reads it, and the peers program it
// points at.

#include "peers/install/Installation.h"
#include "peers/install/PeerOptions.h"
#include "peers/siblings/BrelithUdp.h"
#include "peers/store/MagasinDemo.h"

#include "station/core/RechercheProduit.h"
#include "station/motion/ProgrammeGripper.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>

namespace simulated_installation_test {

namespace {

// A station over the installation's database with its parameters loaded, as after the
// start-up's parameter step.
struct StationInstallee {
    // Reads the installation in the order the members depend on: the station number and database
    // path are set first, the database is opened at that path, the messages are initialised, then
    // the parameters are read. The checks are EXPECT because a fatal gtest assertion cannot be
    // used in a constructor, so a failed step is reported and the test goes on with whatever was
    // loaded.
    StationInstallee(const TestEnvironment& env, platform::Clock& clock, int numero)
        : station(op, clock, env.baseFolder())
    {
        station.NumChargeur = numero;
        station.CheminBaseDonnees = peers::DefaultDatabasePath(env.baseFolder());
        EXPECT_TRUE(station.BaseDAO.open(station.CheminBaseDonnees).ok());
        station.Traduction().InitMessages();
        EXPECT_TRUE(station.Params().LectureParametres().ok());
    }
    // Declared before the station because members are constructed in declaration order and the
    // station's constructor is given the operator.
    ScriptedOperator op;
    Station station;
};

// Writes an installation under the environment's base folder, with every option other than the
// folder, the station number and the peers left at its default. The result is returned unchecked,
// so that a test can expect a refusal as well as a success.
peers::InstallResult Installe(const TestEnvironment& env, int numero, const peers::SimulatedPeers& simulated)
{
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.station = numero;
    o.simulated = simulated;
    return peers::CreateInstallation(o);
}

} // namespace

// Goes round the whole way for each case: the installer writes the settings, a fresh station reads
// them from the database, and what it read is compared with the ports asked for. Nothing connects
// to these ports, so fixed numbers do not clash with a program in use.
TEST(SimulatedInstallation, PointsTheStationAtItsPeers)
{
    const struct {
        const char* name;
        int station;
        bool gripper;
    } cases[] = {{"with the gripper program", 1, true}, {"without it", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        const QString gripper = env.path("build/Grevon_Gripper");
        ASSERT_TRUE(QDir().mkpath(env.path("build")));
        // An empty file stands for the program, since the test looks at the command line and does
        // not run it. The temporary QFile closes at the end of the statement, before the installer
        // looks at the path.
        ASSERT_TRUE(QFile(gripper).open(QIODevice::WriteOnly));
        peers::SimulatedPeers simulated;
        // All five numbers differ, so a port written to the wrong entry shows up as a mismatch
        // below.
        simulated.xzPort = 41003;
        simulated.lasersPort = 41000;
        simulated.ledsPort = 41001;
        simulated.brecomPort = 41002;
        simulated.brelithUdpPort = 41064;
        simulated.gripperProgram = c.gripper ? gripper : QString();
        const peers::InstallResult r = Installe(env, c.station, simulated);
        ASSERT_TRUE(r.ok) << r.message.toStdString();

        platform::VirtualClock clock;
        StationInstallee s(env, clock, c.station);
        const Parametres& p = s.station.Params();
        const auto& ports = s.station.Ports().TabPorts;
        // The entry is the index in the station's port table: 3 for the XZ controller, 0 for the
        // lasers, 1 for the LEDs.
        const struct {
            int entry;
            quint16 port;
        } tcp[] = {{3, simulated.xzPort}, {0, simulated.lasersPort}, {1, simulated.ledsPort}};
        for (const auto& t : tcp) {
            EXPECT_EQ(ports[t.entry].AdresseIP, "127.0.0.1") << t.entry;
            EXPECT_EQ(ports[t.entry].PortIP, QString::number(t.port)) << t.entry;
        }
        // Entries 2 and 4 are those a demo store uses for the scanner and the laser Z port; this
        // installation is not a demo one, so they stay empty.
        for (int unused : {2, 4})
            EXPECT_EQ(ports[unused].Parametres, QString()) << unused;
        EXPECT_EQ(p.AdresseIPBrecom, "127.0.0.1");
        EXPECT_EQ(p.PortTCPBrecom, "41002");
        EXPECT_EQ(p.PortUDPBrelith, "41064");

        // Without a gripper program there is no command line to look at, so the case ends here.
        if (!c.gripper) {
            EXPECT_EQ(p.PortGripper, QString());
            continue;
        }
        // The station starts the link, with options that keep the program on its drives,
        // in the folder that holds the program's data.
        EXPECT_FALSE(p.PortGripper.isEmpty());
        ProgrammeGripper programme(s.station);
        const ProgrammeGripper::LigneCommande ligne = programme.CommandeProgramme();
        EXPECT_EQ(ligne.programme, peers::GripperLinkPath(env.baseFolder()));
        // The station starts the link, not the program itself. symLinkTarget gives an absolute
        // path, hence the absolute path on the other side.
        EXPECT_EQ(QFileInfo(ligne.programme).symLinkTarget(), QFileInfo(gripper).absoluteFilePath());
        // On a string list, contains compares whole entries, so this rules out an option equal to
        // -SIM in either case, not one that merely includes it.
        EXPECT_FALSE(ligne.options.contains("-SIM", Qt::CaseInsensitive)) << ligne.options.join(' ').toStdString();
        for (const char* data : {"Protocol", "Parameter"})
            EXPECT_TRUE(QDir(programme.DossierProgramme()).exists(data)) << data;
    }
}

TEST(SimulatedInstallation, MissingGripperProgramLeavesNoInstallation)
{
    TestEnvironment env;
    peers::SimulatedPeers simulated;
    // The nowhere folder is not created, so the path leads to no file.
    simulated.gripperProgram = env.path("nowhere/Grevon_Gripper");
    const peers::InstallResult r = Installe(env, 1, simulated);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("no gripper program")) << r.message.toStdString();
    // A second attempt, with the program built, is not refused for a database left behind.
    EXPECT_FALSE(QFileInfo::exists(peers::DefaultDatabasePath(env.baseFolder())));
}

TEST(SimulatedInstallation, MovedPortsAreThoseTheStationReads)
{
    const struct {
        const char* name;
        bool demo;
    } cases[] = {{"demo store", true}, {"plain", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        peers::InstallOptions o;
        o.baseFolder = env.baseFolder();
        // The installation is first made on the default ports, which the move must then find and
        // replace; the XZ controller's is 47003, as the message checked below shows.
        o.simulated = peers::SimulatedPeers{};
        o.demoStore = c.demo;
        ASSERT_TRUE(peers::CreateInstallation(o).ok);

        // Every port elsewhere, as a run whose defaults were busy gives them.
        peers::SimulatedPeers moved;
        moved.xzPort = 48003;
        moved.lasersPort = 48000;
        moved.ledsPort = 48001;
        moved.brecomPort = 48002;
        moved.brelithUdpPort = 48064;
        moved.scannerPort = 48012;
        moved.laserZPort = 48004;
        moved.tarvexPort = 48080;
        o.simulated = moved;
        // The same options go to the move, with the new ports in place of the old, so it works on
        // the installation just created in that folder.
        const peers::InstallResult r = peers::MovePeerPorts(o);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("ComChargeur 127.0.0.1:47003 -> 127.0.0.1:48003")) << r.message.toStdString();

        platform::VirtualClock clock;
        {
            // The inner block destroys this station before the ports are moved a second time on
            // the same installation.
            StationInstallee s(env, clock, 1);
            const Parametres& p = s.station.Params();
            const auto& ports = s.station.Ports().TabPorts;
            const struct {
                int entry;
                quint16 port;
            } tcp[] = {{3, moved.xzPort}, {0, moved.lasersPort}, {1, moved.ledsPort},
                       {2, moved.scannerPort}, {4, moved.laserZPort}};
            for (const auto& t : tcp) {
                if (!c.demo && (t.entry == 2 || t.entry == 4)) {
                    // Entries the plain installation leaves empty stay so.
                    EXPECT_EQ(ports[t.entry].Parametres, QString()) << t.entry;
                    continue;
                }
                EXPECT_EQ(ports[t.entry].PortIP, QString::number(t.port)) << t.entry;
            }
            EXPECT_EQ(p.PortTCPBrecom, "48002");
            EXPECT_EQ(p.PortUDPBrelith, "48064");
            // The product base address carries the tarvex port, 48080 here, and is written for the
            // demo store alone.
            EXPECT_EQ(p.URLProduits, c.demo ? QStringLiteral("http://127.0.0.1:48080") : QString());
        }

        // Run again on the same ports, nothing changes.
        EXPECT_EQ(peers::MovePeerPorts(o).message, "ports unchanged");
    }
}

// The installation is created with no simulated peers set; they are put in the options afterwards,
// for the move alone. The move must refuse, and the settings read back must still be empty.
TEST(SimulatedInstallation, PortsOfAnInstallationOnRealDevicesStay)
{
    TestEnvironment env;
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    ASSERT_TRUE(peers::CreateInstallation(o).ok);
    o.simulated = peers::SimulatedPeers{};
    const peers::InstallResult r = peers::MovePeerPorts(o);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("not a simulated installation")) << r.message.toStdString();
    platform::VirtualClock clock;
    StationInstallee s(env, clock, 1);
    EXPECT_EQ(s.station.Ports().TabPorts[3].Parametres, QString());
    EXPECT_EQ(s.station.Params().PortTCPBrecom, QString());
}

TEST(SimulatedInstallation, PeersProgramAnswersOnEachPortAndEndsOnSigterm)
{
    // If an assertion leaves the test early, the QProcess destructor kills the program, so it does
    // not outlive the test.
    QProcess peersProgram;
    // The program takes whatever ports are free, so parallel runs do not collide; the test learns
    // the numbers from the ready line.
    peersProgram.start(QStringLiteral(BRELITH_PEERS),
                       peers::PeerOptions().anyFreePortArguments() << "--name" << "PHARMACIE TEST");
    ASSERT_TRUE(peersProgram.waitForStarted(30000));
    QString ready;
    // The line may arrive in pieces, so they are gathered up to the line end. On a time-out or an
    // early exit the loop stops, and the next assertion shows what was read.
    while (!ready.contains('\n') && peersProgram.waitForReadyRead(30000))
        ready += QString::fromUtf8(peersProgram.readAllStandardOutput());
    ASSERT_TRUE(ready.startsWith(QStringLiteral("brelith-peers %1 ready:").arg(peersProgram.processId())))
        << ready.toStdString();
    peers::SimulatedPeers simulated;
    const struct {
        const char* name;
        // A reference into simulated: assigning e.port in the loop fills the structure the
        // installer gets, even though the row itself is const.
        quint16& port;
    } ecoutes[] = {{"xz", simulated.xzPort}, {"lasers", simulated.lasersPort}, {"leds", simulated.ledsPort}, {"brecom", simulated.brecomPort}};
    for (const auto& e : ecoutes) {
        const auto m = QRegularExpression(QStringLiteral(" %1 127\\.0\\.0\\.1:(\\d+)").arg(e.name)).match(ready);
        ASSERT_TRUE(m.hasMatch()) << e.name;
        e.port = static_cast<quint16>(m.captured(1).toUInt());
    }

    // The station reaches each peer through the settings the installer wrote.
    TestEnvironment env;
    ASSERT_TRUE(Installe(env, 1, simulated).ok);
    // The peers run in another process and answer in real time, so a virtual clock would not do
    // here.
    platform::RealClock clock;
    StationInstallee s(env, clock, 1);
    DevicePorts& ports = s.station.Ports();
    for (int entry : {3, 0, 1})
        ASSERT_EQ(ports.OuvrePort(entry), "Ok") << entry;
    const struct {
        int entry;
        // A QString rather than a char pointer, because the first command ends with the character
        // 0xF0, which as a lone byte is not valid UTF-8.
        QString commande;
        const char* typeTrame;
        const char* reponse;
    } echanges[] = {
        {3, QStringLiteral("V") + QChar(0xF0), "1", "PLC-XZ 2.4"},
        {0, QStringLiteral("V$1"), "2", "CTRL LASER V2.1"},
        {0, QStringLiteral("V%1"), "2", "FINGER1 V1.4"},
        {0, QStringLiteral("V%2"), "2", "FINGER2 V1.4"},
        {0, QStringLiteral("X$1010"), "2", "OK"},
        {0, QStringLiteral("M$13"), "2", "0500"},
        {0, QStringLiteral("X$1000"), "2", "OK"},
        {1, QStringLiteral("Vt1"), "2", "LEDS V1.0 T"},
        {1, QStringLiteral("Dt3C163"), "2", "OK"},
        {1, QStringLiteral("VA1"), "2", "BRE2 V1.0"},
    };
    // The rows run in order and depend on it: M$13 comes after X$1010 has lit all lasers, since a
    // laser that is off answers 0000 instead of its value. X$1000 then puts them out.
    for (const auto& e : echanges)
        EXPECT_EQ(ports.EnvoiCommande(e.entry, e.commande, e.typeTrame, 1500), e.reponse) << e.commande.toStdString();
    // The answer is the name given to the program with --name at its start.
    EXPECT_EQ(s.station.Freres().EnvoiMessageBrecom("PMPH", 2000), "PHARMACIE TEST");
    for (int entry : {3, 0, 1})
        ports.FermePort(entry);

    peersProgram.terminate(); // SIGTERM
    ASSERT_TRUE(peersProgram.waitForFinished(30000));
    // A process killed by the signal itself would be reported as a crash, so a normal exit with
    // code 0 shows that the program caught SIGTERM and shut down in order.
    EXPECT_EQ(peersProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peersProgram.exitCode(), 0);
    EXPECT_TRUE(peersProgram.readAllStandardOutput().contains("stopped"));
}

TEST(SimulatedInstallation, DemoPeersServeTheScannerTheProductBaseAndTheInternetDatagram)
{
    // The station's UDP port (base + 1) taken here, as the station would.
    QUdpSocket station;
    // Port 0 lets the system choose a free port. The program is then given that number less one as
    // its base: if the socket got 45001, the base is 45000 and the datagrams go to 45001.
    ASSERT_TRUE(station.bind(QHostAddress::LocalHost, 0));
    QProcess peersProgram;
    peersProgram.start(QStringLiteral(BRELITH_PEERS), peers::PeerOptions().anyFreePortArguments()
                                                          << "--brelith-udp-port"
                                                          << QString::number(station.localPort() - 1));
    ASSERT_TRUE(peersProgram.waitForStarted(30000));
    QString ready;
    while (!ready.contains('\n') && peersProgram.waitForReadyRead(30000))
        ready += QString::fromUtf8(peersProgram.readAllStandardOutput());
    peers::SimulatedPeers simulated;
    const struct {
        const char* name;
        quint16& port;
    } ecoutes[] = {{"xz", simulated.xzPort},           {"lasers", simulated.lasersPort},
                   {"leds", simulated.ledsPort},       {"brecom", simulated.brecomPort},
                   {"scanner", simulated.scannerPort}, {"laserz", simulated.laserZPort},
                   {"tarvex", simulated.tarvexPort}};
    for (const auto& e : ecoutes) {
        const auto m = QRegularExpression(QStringLiteral(" %1 127\\.0\\.0\\.1:(\\d+)").arg(e.name)).match(ready);
        ASSERT_TRUE(m.hasMatch()) << e.name << " in " << ready.toStdString();
        e.port = static_cast<quint16>(m.captured(1).toUInt());
    }

    // The internet-up datagram reaches a station that listens, and comes again.
    for (int fois = 0; fois < 2; ++fois) {
        // A datagram may already be there, since the program has been running while its ready line
        // was read; the wait is for the case where none has come yet.
        ASSERT_TRUE(station.hasPendingDatagrams() || station.waitForReadyRead(10000)) << fois;
        // The buffer takes the size of the waiting datagram, because readDatagram drops whatever
        // does not fit.
        QByteArray datagramme(static_cast<int>(station.pendingDatagramSize()), '\0');
        station.readDatagram(datagramme.data(), datagramme.size());
        EXPECT_EQ(QString::fromLatin1(datagramme), peers::BrelithUdp::InternetOk);
    }

    // A line on the peers' standard input comes out of the scanner, ended as a scanner ends it.
    QTcpSocket scanner;
    scanner.connectToHost(QHostAddress::LocalHost, simulated.scannerPort);
    ASSERT_TRUE(scanner.waitForConnected(5000));
    // Once the scanner has its station connected, the line goes out.
    QByteArray lu;
    // Up to 50 rounds of 200 ms. The line is sent again while nothing has come back, as one
    // written before the scanner has accepted the connection may reach nobody. Once the first
    // bytes arrive, the loop only reads on to the carriage return.
    for (int essai = 0; essai < 50 && !lu.contains('\r'); ++essai) {
        if (lu.isEmpty()) {
            peersProgram.write("SCAN 3400930000120\n");
            peersProgram.waitForBytesWritten(1000);
        }
        if (scanner.waitForReadyRead(200))
            lu += scanner.readAll();
    }
    // Repeated SCAN lines may bring the code more than once, so the comparison stops at the first
    // carriage return.
    EXPECT_EQ(lu.left(lu.indexOf('\r') + 1), "3400930000120\r");

    // The station of a demo installation finds a demo product in the online base.
    TestEnvironment env;
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    // The ports are those read from the ready line, so the product base address written for the
    // demo store leads to the running program.
    o.simulated = simulated;
    o.demoStore = true;
    ASSERT_TRUE(peers::CreateInstallation(o).ok);
    platform::RealClock clock;
    StationInstallee s(env, clock, 1);
    // The datagrams went to the test's own socket, not to this station, so the flag is set by hand
    // before the online search.
    s.station.Freres().ConnexionInternetOk = true;
    const peers::ProduitDemo& produit = peers::MagasinDemo::Produits().back();
    FicheProduit fiche;
    QString codeClient;
    // The search goes by the code of the last demo product, and the record it fills must carry
    // that product's label and width.
    EXPECT_EQ(RechercheProduit(s.station).RechercheProduitInternet(QStringLiteral("FR"), produit.cip, codeClient, fiche),
              "Ok");
    EXPECT_EQ(fiche.Libelle, produit.libelle);
    EXPECT_EQ(fiche.Largeur, produit.largeur);

    peersProgram.terminate();
    ASSERT_TRUE(peersProgram.waitForFinished(30000));
    EXPECT_EQ(peersProgram.exitCode(), 0);
}

} // namespace simulated_installation_test
