#include "peers/devices/DeviceSimulator.h"
#include "platform/settings/SettingsStore.h"
#include "station/core/ActionsEnSortie.h"
#include "station/core/Evenements.h"
#include "station/core/SerialTransport.h"
#include "station/core/Station.h"
#include "tests/support/QuandEvenement.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace device_ports_test {

using peers::DeviceSimulator;
using peers::Reponse;

namespace {

const QString kEsc = QString(QChar(27));

// Points entry `port` at a simulated device over loopback TCP.
void relieTcp(DevicePorts& ports, int port, DeviceSimulator& sim, const QString& mode = "M")
{
    const quint16 tcp = sim.ecouteTcp();
    DescPort& e = ports.TabPorts[port];
    e.Parametres = QString("127.0.0.1:%1").arg(tcp);
    e.Libelle = "carte test";
    e.ModeReception = mode;
    e.AdresseIP = DevicePorts::ExtraitAdresseIP(e.Parametres);
    e.PortIP = DevicePorts::ExtraitPortIP(e.Parametres);
}

// A station whose entry `port` talks to a simulated device over loopback TCP.
struct TcpBench {
    TestStation t;
    DevicePorts& ports = t.station->Ports();
    DeviceSimulator sim;
    int port;

    TcpBench(int entry, const QString& type, const QString& mode = "M", TestStation::Temps temps = TestStation::Temps::Reel)
        : t(1, temps), sim(type), port(entry)
    {
        relieTcp(ports, port, sim, mode);
        if (temps == TestStation::Temps::Virtuel)
            sim.fixeHorloge(t.clock);
    }
    QString zone() const { return t.op.zone; }
};

// The same over a pseudo-terminal, as a serial port.
struct SerialBench {
    TestStation t{1, TestStation::Temps::Reel};
    DevicePorts& ports = t.station->Ports();
    DeviceSimulator sim;
    int port = 3;

    explicit SerialBench(const QString& type = "1") : sim(type)
    {
        const QString tty = sim.ouvrePty();
        EXPECT_FALSE(tty.isEmpty());
        EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "PORTS", "COM6", tty));
        DescPort& e = ports.TabPorts[port];
        e.Parametres = "6:9600,n,8,1";
        e.Libelle = "carte XY";
        e.ModeReception = "M";
    }
};

} // namespace

TEST(DevicePortFrames, ChecksumAndFramesByteForByte)
{
    EXPECT_EQ(DevicePorts::CalculCheckSum("abc"), "DA");
    EXPECT_EQ(DevicePorts::CalculCheckSum(""), "00");
    EXPECT_EQ(DevicePorts::CalculCheckSum(QString(QChar(0x80)) + QChar(0x80)), "00"); // remainder 0
    EXPECT_EQ(DevicePorts::CalculCheckSum("1"), "CF");
    EXPECT_EQ(DevicePorts::Trame("abc", "2").toLatin1(), QByteArray("\x1b" "abcDA\r"));
    EXPECT_EQ(DevicePorts::Trame("V", "1").toLatin1(), QByteArray("\x1bV\r"));
}

TEST(DevicePortSettings, KindHostAndPortOfASettingsText)
{
    struct Case {
        const char* text;
        bool tcp;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"6:9600,n,8,1", false, "6", "9600,n,8,1"},
        {"10.0.0.5", true, "10.0.0.5", "10001"},
        {"10.0.0.5:502", true, "10.0.0.5", "502"},
        {"abcd:5", false, "abcd", "5"},      // four characters then a colon: serial
        {"plc01:5000", true, "plc01", "5000"},
        {"", true, "", "10001"},             // not configured: an empty host, handled as serial
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevicePorts::EstPortTCP(c.text), c.tcp) << c.text;
        if (c.tcp) {
            EXPECT_EQ(DevicePorts::ExtraitAdresseIP(c.text), QString(c.host)) << c.text;
            EXPECT_EQ(DevicePorts::ExtraitPortIP(c.text), QString(c.port)) << c.text;
        }
    }
    EXPECT_EQ(DevicePorts::LibelleEtatSocket(7), "port connecté");
    EXPECT_EQ(DevicePorts::LibelleEtatSocket(0), "port fermé");
    EXPECT_EQ(DevicePorts::LibelleEtatSocket(12), "state n° 12 Etat inconnu");
    TestEnvironment env;
    EXPECT_EQ(SerialTransport::CheminPortSerie(6), "/dev/ttyS5");
}

TEST(DevicePortExchange, CommandAndReplyOverTcpForBothFrameTypes)
{
    for (const char* type : {"1", "2"}) {
        TcpBench b(3, type);
        b.sim.regle("V", {"ULX-XZ v2.10"});
        b.sim.regle("ID", {""}); // type 2: "/" address checksum only: an empty payload
        ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
        EXPECT_EQ(b.ports.EtatSocket(b.port), 7);
        EXPECT_EQ(b.ports.EnvoiCommande(b.port, "V", type, 1500), "ULX-XZ v2.10") << type;
        EXPECT_EQ(b.ports.EnvoiCommande(b.port, "ID", type, 1500), "") << type;
        EXPECT_EQ(b.sim.commandesRecues(), (QStringList{"V", "ID"}));
        EXPECT_FALSE(b.zone().contains("essais"));
    }
}

// On the station's virtual clock, a device whose thread is slow to run (a loaded machine) is
// waited for before time moves on: its answer comes within the exchange's first rounds, as
// on a quiet machine, not after a time-out the station's rounds ran through meanwhile.
TEST(DevicePortExchange, ASlowDeviceThreadOnTheVirtualClockIsWaitedFor)
{
    TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
    b.sim.repondeur([](const QString&) {
        QThread::msleep(300);
        return std::optional<Reponse>(Reponse{"OK"});
    });
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    const qint64 debut = b.t.clock.nowMs();
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "V", "1", 100), "OK");
    EXPECT_LE(b.t.clock.nowMs() - debut, 20); // two rounds of the wait at most
    EXPECT_EQ(b.sim.commandesRecues(), QStringList{"V"});
}

TEST(DevicePortExchange, EveryReplyErrorAfterOneRetry)
{
    struct Case {
        const char* type;
        Reponse reponse;
        const char* result;
        int sends;
    };
    const Case cases[] = {
        {"1", {"", Reponse::Muette}, "Err: Time Out", 2},
        {"2", {"OK", Reponse::CheckSumFaux}, "Err: check sum incorrecte", 2},
        {"1", {"abc\r", Reponse::Brute}, "Err: ne commence pas par ESC", 2},
        {"2", {"abc\r", Reponse::Brute}, "Err: ne commence pas par '/'", 2},
        {"2", {"/1F\r", Reponse::Brute}, "Err: check sum incorrecte", 2}, // too short
        {"1", {"X\r", Reponse::Brute}, "Err: Time Out", 2},               // one character
        {"1", {"OK", Reponse::SurReessai}, "OK", 2},
        {"2", {"POS 1250", Reponse::Coupee, 60}, "POS 1250", 1},
        {"1", {"lent", Reponse::Tardive, 100}, "lent", 1},
    };
    // One station for every case, on virtual time: the 400 ms between the attempts pass at
    // once, while the reads still wait for the device in real rounds.
    TestStation t(1, TestStation::Temps::Virtuel);
    DevicePorts& ports = t.station->Ports();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.reponse.texte.toStdString());
        DeviceSimulator sim(c.type);
        relieTcp(ports, 0, sim);
        t.op.zone.clear();
        sim.regle("Q", c.reponse);
        ASSERT_EQ(ports.OuvrePort(0), "Ok");
        EXPECT_EQ(ports.EnvoiCommande(0, "Q", c.type, 300), QString(c.result));
        EXPECT_EQ(sim.commandesRecues().size(), c.sends);
        EXPECT_EQ(t.op.zone.contains(" envoi cde vers carte test pour le 2ème essais"), c.sends == 2);
        ports.FermePort(0);
    }
}

TEST(DevicePortExchange, ClosedOrRefusedPorts)
{
    TestStation t(1, TestStation::Temps::Reel);
    DevicePorts& p = t.station->Ports();
    p.TabPorts[3].Parametres = "6:9600,n,8,1";
    p.TabPorts[3].Libelle = "carte XY";
    EXPECT_EQ(p.EnvoiCommande(3, "V", "1", 100), "Err: port non ouvert");
    EXPECT_EQ(p.EnvoiCommande(9, "V", "1", 100), "Err: port non ouvert"); // no such entry

    // Nobody listens on this port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    DescPort& e = p.TabPorts[0];
    e.Libelle = "control Lasers";
    e.AdresseIP = "127.0.0.1";
    e.PortIP = QString::number(closed);
    EXPECT_EQ(p.OuvrePort(0), "Err: Com reseau Introuvable");
    EXPECT_TRUE(t.op.zone.contains("demande connection sur 127.0.0.1 port " + QString::number(closed)));
    EXPECT_TRUE(e.DerniereReponse.startsWith("Err: WINSOCK n°10061"));
    // A read on an unconnected socket says so and times out.
    EXPECT_EQ(p.LireReponse(0, "2", 50), "Err: Time Out");
    EXPECT_TRUE(t.op.zone.contains(" <- port WINSOCK non ouvert (control Lasers)"));
}

TEST(DevicePortExchange, ALostSocketIsReopenedBySend)
{
    TcpBench b(1, "2");
    b.sim.regle("L01", {"ok"});
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    b.sim.coupeConnexion();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.ports.EtatSocket(b.port) != 7; }, 5000));
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "L01", "2", 1000), "ok");
    EXPECT_EQ(b.sim.nbConnexions(), 2);
    EXPECT_TRUE(b.zone().contains(" -> port WINSOCK non ouvert (carte test)"));
    EXPECT_TRUE(b.zone().contains("reessai envoi apres reouverture du port"));
}

// The device sees each end of its connection, the station's close as its own cut, in order.
TEST(DevicePortExchange, TheDeviceRecordsWhenEachConnectionEnded)
{
    TcpBench b(0, "2");
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    EXPECT_TRUE(b.sim.deconnexions().empty());
    b.ports.FermePort(b.port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim.deconnexions().size() == 1; }, 5000));

    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim.nbConnexions() == 2; }, 5000));
    b.sim.coupeConnexion();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim.deconnexions().size() == 2; }, 5000));
    const auto fins = b.sim.deconnexions();
    EXPECT_LT(fins[0], fins[1]);
}

TEST(DevicePortExchange, ReadsKeepTheCancelRequestAndTraceTheirTimes)
{
    TcpBench b(3, "1");
    b.sim.regle("V", {"v1"});
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    b.t.station->ArretDemande = true;
    b.t.station->Options().SetValue("Chk_TraceCOMM", true);
    b.ports.EnvoiTrame(b.port, "V", "1");
    b.ports.TabPorts[b.port].HeureEnvoi -= 6000; // as if the reply came 6 s after the send
    EXPECT_EQ(b.ports.LireReponse(b.port, "1", 1000), "v1");
    EXPECT_TRUE(b.t.station->ArretDemande); // a reply does not undo the operator's cancel
    EXPECT_TRUE(b.zone().contains("[3] -> V"));
    EXPECT_TRUE(QRegularExpression("\\[3\\] 0ms \\d+ms <- \x1b" "1v1").match(b.zone()).hasMatch());
}

// A reply counts when it comes within its time-out of the frame's write, however long the
// trace line and the events after the write held the read back (virtual time: the trace takes
// 100 ms, the time-out is 120 ms).
TEST(DevicePortExchange, AReplyCountsFromTheWriteNotFromASlowTrace)
{
    const struct {
        int delai; // of the reply after its frame
        const char* resultat;
    } cas[] = {{110, "lent"}, {150, "Err: Time Out"}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.delai);
        TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
        b.sim.regle("Q", {"lent", Reponse::Tardive, c.delai});
        ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
        b.t.station->Options().SetValue("Chk_TraceCOMM", true);
        // The device has the frame before the trace's time passes.
        QuandEvenement(&b.ports, [&] { return b.zone().contains("[3] -> Q"); }, [&] {
            (void)b.t.clock.settle();
            b.t.clock.advance(100);
        });
        EXPECT_EQ(b.ports.EnvoiCommande(b.port, "Q", "1", 120), c.resultat) << b.zone().toStdString();
    }
}

TEST(DevicePortExchange, ASilentSocketIsATimeOutNotASocketError)
{
    TcpBench b(3, "1");
    b.sim.regle("V", {"", Reponse::Muette});
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    b.ports.EnvoiTrame(b.port, "V", "1");
    EXPECT_EQ(b.ports.LireReponse(b.port, "1", 200), "Err: Time Out");
    EXPECT_FALSE(b.zone().contains("Erreur winsock"));
    EXPECT_EQ(b.ports.TabPorts[b.port].DerniereReponse, "");
    EXPECT_EQ(b.ports.EtatSocket(b.port), 7);
}

// A stop the operator asks for while a read waits on a silent device (a key or a timer event)
// ends the read at once, over either kind of link; the request stays for the sequence.
TEST(DevicePortExchange, AStopRequestRaisedDuringAReadEndsIt)
{
    constexpr int kTimeout = 20000;
    const auto lit = [](TestStation& t, int port, bool urgence) {
        DevicePorts& ports = t.station->Ports();
        ASSERT_EQ(ports.OuvrePort(port), "Ok");
        bool& demande = urgence ? t.station->ArretUrgenceDemande : t.station->ArretDemande;
        QTimer::singleShot(50, &ports, [&demande] { demande = true; });
        QElapsedTimer chrono;
        chrono.start();
        EXPECT_EQ(ports.LireLigne(port, kTimeout), "");
        EXPECT_LT(chrono.elapsed(), kTimeout / 2);
        EXPECT_TRUE(demande);
    };
    for (const bool urgence : {false, true}) {
        SCOPED_TRACE(urgence ? "emergency" : "cancel");
        {
            SerialBench b;
            lit(b.t, b.port, urgence);
        }
        {
            TcpBench b(3, "1");
            lit(b.t, b.port, urgence);
        }
    }
    // A command whose reply a stop cut short is not sent a second time.
    TcpBench b(3, "1");
    DevicePorts& ports = b.t.station->Ports();
    ASSERT_EQ(ports.OuvrePort(b.port), "Ok");
    b.sim.regle("V", {"", Reponse::Muette});
    QTimer::singleShot(50, &ports, [&b] { b.t.station->ArretDemande = true; });
    QElapsedTimer chrono;
    chrono.start();
    EXPECT_TRUE(ports.EnvoiCommande(b.port, "V", "1", kTimeout).startsWith("Err:"));
    EXPECT_LT(chrono.elapsed(), kTimeout / 2);
    EXPECT_FALSE(b.t.op.zone.contains("2ème essais"));

    // Held whole, the exchange is answered though the stop came while it waited (on a line of
    // its own: after the cut exchange above, the next command first waits for a quiet line).
    // On the station's clock: the stop comes at 50 ms, before the answer at 300 ms, however
    // late the machine runs either.
    TcpBench entiere(3, "1", "M", TestStation::Temps::Virtuel);
    DevicePorts& ports2 = entiere.t.station->Ports();
    ASSERT_EQ(ports2.OuvrePort(entiere.port), "Ok");
    entiere.sim.regle("V", {"v1", Reponse::Tardive, 300});
    const qint64 t0 = entiere.t.clock.nowMs();
    QuandEvenement(&ports2, [&] { return entiere.t.clock.nowMs() - t0 >= 50; },
                   [&entiere] { entiere.t.station->ArretDemande = true; });
    {
        const DevicePorts::SansCoupure entier(ports2, entiere.port);
        EXPECT_EQ(ports2.EnvoiCommande(entiere.port, "V", "1", kTimeout), "v1");
    }
    EXPECT_TRUE(entiere.t.station->ArretDemande);
}

// A window event (a box clicked, a timer) that starts an exchange on a port whose exchange
// waits for its reply is refused at once and sends nothing: the two exchanges' frames would
// otherwise interleave on the link and the handler would take the other's reply. Another
// entry stays free, and the port is free again once its exchange has ended.
TEST(DevicePortExchange, AnExchangeStartedDuringAnotherOnTheSamePortIsRefused)
{
    // On the station's clock: the event comes at 50 ms, while the answer is due at 300 ms.
    TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
    b.sim.regle("P", {"0012300456a", Reponse::Tardive, 300});
    b.sim.regle("MS", {"Ok"});
    DeviceSimulator autre("1");
    autre.fixeHorloge(b.t.clock);
    relieTcp(b.ports, 0, autre);
    autre.regle("V", {"v2"});
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    ASSERT_EQ(b.ports.OuvrePort(0), "Ok");
    QString imbrique, autrePort;
    const qint64 t0 = b.t.clock.nowMs();
    QuandEvenement(&b.ports, [&] { return b.t.clock.nowMs() - t0 >= 50; }, [&] {
        imbrique = b.ports.EnvoiCommande(b.port, "MS", "1", 1500);
        autrePort = b.ports.EnvoiCommande(0, "V", "1", 1500);
    });
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "P", "1", 2000), "0012300456a");
    EXPECT_EQ(imbrique, "Err: port occupé");
    EXPECT_EQ(autrePort, "v2");
    EXPECT_EQ(b.sim.commandesRecues(), QStringList{"P"});
    EXPECT_TRUE(b.zone().contains("cde 'MS' non envoyée vers carte test"));
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "MS", "1", 1500), "Ok");
}

// A reply that came twice leaves its copy waiting on the link: the next exchange drops it
// before it sends, so each command reads its own reply, on either kind of link.
TEST(DevicePortExchange, InputLeftFromAnEarlierExchangeIsDroppedBeforeSending)
{
    const auto echanges = [](DevicePorts& ports, int port, DeviceSimulator& sim) {
        sim.regle("P", {"\x1b" "1A\r\x1b" "1A\r", Reponse::Brute});
        sim.regle("V", {"XZ 3.2"});
        ASSERT_EQ(ports.OuvrePort(port), "Ok");
        EXPECT_EQ(ports.EnvoiCommande(port, "P", "1", 1500), "A");
        EXPECT_EQ(ports.EnvoiCommande(port, "V", "1", 1500), "XZ 3.2");
        EXPECT_EQ(ports.EnvoiCommande(port, "P", "1", 1500), "A");
        EXPECT_EQ(ports.EnvoiCommande(port, "V", "1", 1500), "XZ 3.2");
        EXPECT_EQ(sim.commandesRecues(), (QStringList{"P", "V", "P", "V"}));
    };
    {
        SCOPED_TRACE("TCP");
        TcpBench b(3, "1");
        echanges(b.ports, b.port, b.sim);
    }
    {
        SCOPED_TRACE("serial");
        SerialBench b;
        echanges(b.ports, b.port, b.sim);
        EXPECT_TRUE(b.t.op.zone.contains(" Vide le buffer (carte XY) car non vide (=" + kEsc + "1A\r)"))
            << b.t.op.zone.toStdString();
    }
}

// The first attempt's answer that comes during the pause before the retry is no answer to
// the retry: a device that answers every command too late fails, and the command after it
// reads its own reply.
TEST(DevicePortExchange, ALateAnswerIsDroppedBeforeTheRetry)
{
    TcpBench b(3, "1");
    // Time-out 300 ms, pause 400 ms: each answer comes 200 ms after its read gave up, in the
    // pause before the retry.
    b.sim.regle("Q", {"tard", Reponse::Tardive, 500});
    b.sim.regle("V", {"XZ 3.2"});
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "Q", "1", 300), "Err: Time Out");
    EXPECT_TRUE(b.zone().contains(" envoi cde vers carte test pour le 2ème essais"));
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "V", "1", 1500), "XZ 3.2");
    EXPECT_EQ(b.sim.commandesRecues(), (QStringList{"Q", "Q", "V"}));
}

// A command whose read a stop cut short is still answered: its answer is dropped while the
// next command waits for a quiet line, and the next command reads its own.
TEST(DevicePortExchange, TheAnswerOfACommandAStopCutShortIsNoAnswerToTheNext)
{
    // Virtual time: the stop at 60 ms lands before the answer at 72 ms however busy the machine.
    TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
    b.sim.regle("LA", {"STOPPED", Reponse::Tardive, 72});
    b.sim.regle("LB", {"lb"});
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    const qint64 t0 = b.t.clock.nowMs();
    QuandEvenement(&b.ports, [&] { return b.t.clock.nowMs() - t0 >= 60; }, [&] { b.t.station->ArretDemande = true; });
    EXPECT_TRUE(b.ports.EnvoiCommande(b.port, "LA", "1", 120).startsWith("Err:"));
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "LB", "1", 120), "lb");
    EXPECT_EQ(b.sim.commandesRecues(), (QStringList{"LA", "LB"}));
    EXPECT_TRUE(b.zone().contains(" réponse hors délai de carte test ignorée (=Esc/1STOPPED"))
        << b.zone().toStdString();
}

// A read cut by a stop part-way owes the line as long a quiet as its time-out would have: an
// answer that comes after the cut's own time-out but before the time-out's quiet has ended is
// still the cut command's (virtual time: time-out 120 ms, the stop at 60 ms, the answer 216 ms
// after the frame).
TEST(DevicePortExchange, AfterACutReadTheLineIsAsQuietAsAfterATimeOut)
{
    TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
    b.sim.regle("LA", {"STOPPED", Reponse::Tardive, 216});
    b.sim.regle("LB", {"lb"});
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    const qint64 t0 = b.t.clock.nowMs();
    QuandEvenement(&b.ports, [&] { return b.t.clock.nowMs() - t0 >= 60; }, [&] { b.t.station->ArretDemande = true; });
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "LA", "1", 120), DevicePorts::ReponseCoupee);
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "LB", "1", 120), "lb");
    EXPECT_EQ(b.sim.commandesRecues(), (QStringList{"LA", "LB"}));
    EXPECT_GE(b.ports.TabPorts[b.port].HeureEnvoi - t0, 216 + 120);
    EXPECT_TRUE(b.zone().contains(" réponse hors délai de carte test ignorée (=Esc/1STOPPED")) << b.zone().toStdString();
}

// The command a stop sends leaves at once, whatever the line owes: inside the quiet wait that
// a cut read left, and inside another exchange's read on the same entry. What came before it
// and what has another shape than its answer is dropped; the command after it waits for a
// quiet line, so that neither the cut answer nor the stop's own reaches it.
TEST(DevicePortExchange, TheStopLeavesAtOnceAndTakesOnlyItsOwnAnswer)
{
    const auto estOk = [](const QString& r) { return r == "Ok"; };
    {
        SCOPED_TRACE("inside the quiet wait of a cut read");
        TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
        b.sim.regle("P", {"0012300456a", Reponse::Tardive, 40});
        b.sim.regle("MS", {"Ok", Reponse::Tardive, 5});
        ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
        const qint64 t0 = b.t.clock.nowMs();
        QuandEvenement(&b.ports, [&] { return b.t.clock.nowMs() - t0 >= 20; }, [&] { b.t.station->ArretDemande = true; });
        EXPECT_EQ(b.ports.EnvoiCommande(b.port, "P", "1", 1500), DevicePorts::ReponseCoupee);
        EXPECT_TRUE(b.ports.LigneCalmeAttendue(b.port));
        const qint64 coupe = b.t.clock.nowMs();
        EXPECT_EQ(b.ports.EnvoiCommandeArret(b.port, "MS", "1", 1500, estOk), "Ok");
        EXPECT_LE(b.ports.TabPorts[b.port].HeureEnvoi - coupe, 10);
        // The late position answer came after the stop's: the next read waits, then reads its own.
        b.sim.regle("P", {"0099900888a"});
        EXPECT_EQ(b.ports.EnvoiCommande(b.port, "P", "1", 1500), "0099900888a");
        EXPECT_TRUE(b.zone().contains(" réponse hors délai de carte test ignorée (=Esc/10012300456a")) << b.zone().toStdString();
    }
    {
        SCOPED_TRACE("the cut answer after the stop's frame, before its answer");
        TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
        b.sim.regle("P", {"0012300456a", Reponse::Tardive, 60});
        b.sim.regle("MS", {"Ok", Reponse::Tardive, 80});
        ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
        const qint64 t0 = b.t.clock.nowMs();
        QuandEvenement(&b.ports, [&] { return b.t.clock.nowMs() - t0 >= 20; }, [&] { b.t.station->ArretDemande = true; });
        EXPECT_EQ(b.ports.EnvoiCommande(b.port, "P", "1", 1500), DevicePorts::ReponseCoupee);
        EXPECT_EQ(b.ports.EnvoiCommandeArret(b.port, "MS", "1", 1500, estOk), "Ok");
        EXPECT_TRUE(b.zone().contains("ignorée (=0012300456a)")) << b.zone().toStdString();
    }
    {
        SCOPED_TRACE("from an event handler, inside another exchange's read");
        TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
        b.sim.regle("P", {"0012300456a", Reponse::Tardive, 300});
        b.sim.regle("MS", {"Ok"});
        ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
        const qint64 t0 = b.t.clock.nowMs();
        QString arret;
        qint64 demande = -1;
        QuandEvenement(&b.ports, [&] { return b.t.clock.nowMs() - t0 >= 50; }, [&] {
            b.t.station->ArretUrgenceDemande = true;
            demande = b.t.clock.nowMs();
            arret = b.ports.EnvoiCommandeArret(b.port, "MS", "1", 1500, estOk);
        });
        EXPECT_EQ(b.ports.EnvoiCommande(b.port, "P", "1", 1500), DevicePorts::ReponseCoupee);
        EXPECT_EQ(arret, "Ok");
        EXPECT_EQ(b.sim.commandesRecues(), (QStringList{"P", "MS"}));
        EXPECT_LE(b.ports.TabPorts[b.port].HeureEnvoi - demande, 10);
        EXPECT_FALSE(b.ports.EchangeEnCours(b.port));
        b.sim.regle("P", {"0099900888a"});
        EXPECT_EQ(b.ports.EnvoiCommande(b.port, "P", "1", 1500), "0099900888a");
    }
}

// After a time-out the next command waits for a quiet line, but a device that never falls
// silent holds it back for three time-outs at most.
TEST(DevicePortExchange, ALineThatNeverFallsQuietHoldsTheRetryBackForAWhileOnly)
{
    TcpBench b(3, "1", "M", TestStation::Temps::Virtuel);
    b.sim.regle("Q", {"", Reponse::Muette});
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    // From 150 ms on, a "~" every 20 ms of the station's clock: on the real clock a loaded
    // machine left gaps long enough for the line to look quiet.
    qint64 prochain = b.t.clock.nowMs() + 150;
    QTimer bavard;
    QObject::connect(&bavard, &QTimer::timeout, [&] {
        if (b.t.clock.nowMs() < prochain)
            return;
        b.sim.envoie("~");
        prochain = b.t.clock.nowMs() + 20;
    });
    bavard.start(0);
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "Q", "1", 200), "Err: Time Out");
    EXPECT_EQ(b.sim.commandesRecues(), (QStringList{"Q", "Q"}));
    EXPECT_TRUE(b.zone().contains(" réponse hors délai de carte test ignorée (=~"));
    EXPECT_TRUE(b.zone().contains(" la ligne de carte test ne se calme pas: envoi sans attendre davantage"));
}

TEST(DevicePortSerial, ExchangeOverAPseudoTerminal)
{
    SerialBench b("1");
    b.sim.regle("V", {"XZ 3.2"});
    b.sim.regle("P", {"\x1b" "1A\r\x1b" "1B\r", Reponse::Brute}); // two replies in one write
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    EXPECT_TRUE(b.t.op.zone.contains(" ouvre COM(3) 6:9600,n,8,1 carte XY"));
    EXPECT_EQ(b.ports.OuvrePort(b.port), "Ok"); // already open
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "V", "1", 1500), "XZ 3.2");

    // Two replies read at once are two lines, never one line with an inner CR.
    b.ports.EnvoiTrame(b.port, "P", "1");
    EXPECT_EQ(b.ports.LireLigne(b.port, 1000), kEsc + "1A");
    EXPECT_EQ(b.ports.LireLigne(b.port, 1000), kEsc + "1B");
    EXPECT_EQ(b.ports.LireLigne(b.port, 50), "");

    // VideBuffer leaves a single waiting character, empties two or more. The device's thread
    // has written what it was given once a clock it follows has settled (it may be slow to run
    // on a loaded machine); the terminal then passes it on at once.
    platform::VirtualClock ecrit;
    b.sim.suitHorloge(ecrit);
    b.sim.envoie("Z");
    ecrit.settle();
    QTest::qWait(100);
    b.ports.VideBuffer(b.port);
    EXPECT_FALSE(b.t.op.zone.contains("Vide le buffer"));
    b.sim.envoie("YX");
    ecrit.settle();
    QTest::qWait(100);
    b.ports.VideBuffer(b.port);
    EXPECT_TRUE(b.t.op.zone.contains(" Vide le buffer (carte XY) car non vide (=ZYX)"));

    b.ports.FermePort(b.port);
    EXPECT_FALSE(b.ports.PortSerieOuvert(b.port));
    EXPECT_EQ(b.ports.EnvoiCommande(b.port, "V", "1", 100), "Err: port non ouvert");
}

// The window stays live during a read: an entry made a TCP entry meanwhile (parameters
// reloaded) gets a new link for its next exchange while the read goes on with the old one.
TEST(DevicePortSerial, AnEntryThatChangesKindDuringARead)
{
    SerialBench b;
    b.sim.regle("V", {"", Reponse::Tardive, 300});
    DeviceSimulator tcp("1");
    const quint16 tcpPort = tcp.ecouteTcp();
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    b.ports.EnvoiTrame(b.port, "V", "1");
    QTimer::singleShot(50, &b.ports, [&] {
        DescPort& e = b.ports.TabPorts[b.port];
        e.AdresseIP = "127.0.0.1";
        e.PortIP = QString::number(tcpPort);
        b.ports.EnvoiTrame(b.port, "ID", "1");
    });
    EXPECT_EQ(b.ports.LireLigne(b.port, 5000), kEsc + "1");
    EXPECT_EQ(tcp.commandesRecues(), QStringList{"ID"});
    EXPECT_EQ(b.ports.EtatSocket(b.port), 7);
}

TEST(DevicePortSerial, OpeningErrors)
{
    SerialBench b;
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    // The same device for a second entry: already in use.
    DescPort& other = b.ports.TabPorts[1];
    other.Parametres = "6:9600,n,8,1";
    other.Libelle = "leds Tampon";
    EXPECT_EQ(b.ports.OuvrePort(1), "Err:C01-Le port COM6 est deja utilise");

    EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "PORTS", "COM7", b.t.env.path("no-such-tty")));
    other.Parametres = "7:9600,n,8,1";
    EXPECT_EQ(b.ports.OuvrePort(1), "Err:C01-Le port COM7 est Inconnu");
    other.Parametres = "7:9600,q,8,1";
    EXPECT_EQ(b.ports.OuvrePort(1), "Err:C01-parametres incorrects (9600,q,8,1) sur COM7");
    other.Parametres = "7:9600,%1,8,1";
    EXPECT_EQ(b.ports.OuvrePort(1), "Err:C01-parametres incorrects (9600,%1,8,1) sur COM7");
    other.Parametres = "x:9600";
    EXPECT_EQ(b.ports.OuvrePort(1), "Err:C01-Le port COMx est Inconnu");
}

TEST(DeviceReceiveEvents, ScannerLinesInOrderSplitLinesWait)
{
    TcpBench b(2, "1", "E");
    QStringList lines;
    b.ports.Ajout1ProdEnAttenteTampon = [&](const QString& l) { lines << l; };
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");

    b.sim.envoie("3400930000001\r\n3400930000002\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.size() == 2; }, 5000));
    EXPECT_EQ(lines, (QStringList{"3400930000001", "3400930000002"}));

    b.sim.envoie("01034");
    QTest::qWait(50);
    b.sim.envoie("\x01" "0093");
    QTest::qWait(50);
    EXPECT_EQ(lines.size(), 2);
    b.sim.envoie("\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.size() == 3; }, 5000));
    EXPECT_EQ(lines[2], "010340093"); // the control character was dropped on arrival
    EXPECT_TRUE(b.zone().contains("[2] chaine recu = 010340093"));
}

TEST(DeviceReceiveEvents, BytesArrivingWhileALineIsHandledAreNotLeftBehind)
{
    // The intake processes events while it handles a line; what arrives meanwhile is read
    // then, not left to wait for the next scan.
    TcpBench b(2, "1", "E");
    QStringList lines;
    b.ports.Ajout1ProdEnAttenteTampon = [&](const QString& l) {
        lines << l;
        if (lines.size() == 1) {
            b.sim.envoie("3400930000002\r");
            QTest::qWait(200);
        }
    };
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    b.sim.envoie("3400930000001\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.size() == 2; }, 3000));
    EXPECT_EQ(lines, (QStringList{"3400930000001", "3400930000002"}));
}

// Lines reach the intake in the order they came, however the reads cut them, even when the
// arrival events of bytes already taken run in the middle of a line's handling (here one is
// raised at every round of event processing, as on a busy link). The intake processes events
// and refuses what reaches it meanwhile, as the loading zone's does: a refused line keeps its
// place among the others.
TEST(DeviceReceiveEvents, LinesReachTheIntakeInTheOrderTheyCameWhateverTheReads)
{
    const QList<QByteArrayList> coupes = {
        {"AB\rCD\r"},
        {"A", "B\rCD\r"},
        {"AB\r", "CD\r"},
        {"AB\rC", "D\r"},
        {"A", "B\rC", "D\r"},
        {"A", "B\r", "CD\r"},
        {"3400002\r9999921\r"},
        {"34000", "02\r9999921\r"},
        {"3400002\r99999", "21\r"},
        {"3400", "002\r9", "999921\r"},
    };
    const auto remet = [](DevicePorts& ports, int port, DeviceSimulator& sim, const QByteArrayList& lectures) {
        QStringList remises;
        bool enCours = false;
        ports.Ajout1ProdEnAttenteTampon = [&](const QString& l) {
            remises << l;
            if (enCours)
                return; // refused: an intake runs
            const DrapeauLeve saisie(enCours);
            for (int i = 0; i < 5; ++i)
                Evenements::Traite();
        };
        QTimer arrivees;
        arrivees.setInterval(0);
        QObject::connect(&arrivees, &QTimer::timeout, &ports, [&ports, port] {
            ports.OnComm(port);
            ports.DataArrival(port);
        });
        arrivees.start();
        QByteArray envoye;
        for (const QByteArray& lecture : lectures) {
            sim.envoie(lecture);
            envoye += lecture;
            // The read has arrived whole before the next one goes out.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                qsizetype recus = ports.BuffersReception[port].size();
                for (const QString& l : remises)
                    recus += l.size() + 1;
                return recus == envoye.size();
            }, 5000));
        }
        EXPECT_EQ(remises, QString::fromLatin1(envoye).split('\r', Qt::SkipEmptyParts));
        ports.Ajout1ProdEnAttenteTampon = nullptr;
    };
    for (const QByteArrayList& lectures : coupes) {
        SCOPED_TRACE(lectures.join('|').replace('\r', "<CR>").toStdString());
        {
            SCOPED_TRACE("TCP");
            TcpBench b(2, "1", "E");
            ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
            remet(b.ports, b.port, b.sim, lectures);
        }
        {
            SCOPED_TRACE("serial");
            SerialBench b;
            b.port = 2;
            b.ports.TabPorts[2] = b.ports.TabPorts[3];
            b.ports.TabPorts[2].ModeReception = "E";
            ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
            remet(b.ports, b.port, b.sim, lectures);
        }
    }
}

TEST(DeviceReceiveEvents, ScannerLineOverASerialPort)
{
    SerialBench b;
    b.port = 2;
    b.ports.TabPorts[2] = b.ports.TabPorts[3];
    b.ports.TabPorts[2].ModeReception = "E";
    QStringList lines;
    b.ports.Ajout1ProdEnAttenteTampon = [&](const QString& l) { lines << l; };
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    b.sim.envoie("3400930000001\r\n3400");
    // The unfinished code waits in the buffer once the whole write has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.ports.BuffersReception[2] == "3400"; }, 5000));
    EXPECT_EQ(lines, QStringList{"3400930000001"});
}

TEST(DeviceReceiveEvents, DistanceFrames)
{
    TestStation t;
    DevicePorts& p = t.station->Ports();
    struct Case {
        const char* buffer;
        qint32 mesure;
        const char* rest;
    };
    const Case cases[] = {
        {"+000523mm", 523, ""},
        {"+00052xmm", 0, ""},
        {"-000523mm", 0, ""},
        {"mm+000100", 0, "+000100"},
        {"+0523.5mm+00", 524, "+00"},   // halves to even
        {"+ 12.50mm", 12, ""},
        {"xx+000042mm", 42, ""},
        {"+000042", 0, "+000042"},        // incomplete: waits
    };
    for (const Case& c : cases) {
        p.MesureZ = -1;
        p.BuffersReception[4] = c.buffer;
        p.AnalyseChaineRecu(4);
        if (QString(c.buffer).contains("mm"))
            EXPECT_EQ(p.MesureZ, c.mesure) << c.buffer;
        else
            EXPECT_EQ(p.MesureZ, -1) << c.buffer;
        EXPECT_EQ(p.BuffersReception[4], QString(c.rest)) << c.buffer;
    }
    // Two frames in one buffer: both handled in one call, the last one counts.
    p.BuffersReception[4] = "+000100mm+000200mm";
    t.op.zone.clear();
    p.AnalyseChaineRecu(4);
    EXPECT_EQ(p.MesureZ, 200);
    EXPECT_EQ(t.op.zone.count(" mesure Z = "), 2);
}

TEST(DeviceReceiveEvents, BoundedBufferAndReadableTraces)
{
    TcpBench b(4, "1", "E");
    ASSERT_EQ(b.ports.OuvrePort(b.port), "Ok");
    b.sim.envoie(QByteArray(DevicePorts::TailleMaxBuffer + 10, '7'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.zone().contains("buffer de réception plein"); }, 5000));
    EXPECT_LE(b.ports.BuffersReception[4].size(), DevicePorts::TailleMaxBuffer);

    EXPECT_EQ(DevicePorts::trsfChaineRecuEnLisible(QString("\x1b" "A\r\n") + QChar(0) + QChar(200) + QChar(7)),
              "Esc/ACr/Lf/Nul/&200&&7&");
}

} // namespace device_ports_test
