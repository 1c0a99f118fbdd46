/*
 * Turns command-line options into the port numbers and program paths of a SimulatedPeers, with the
 * defaults declared there. An instance builds its options once; addTo registers them on a parser,
 * and read takes the values back after that parser has parsed the command line. The Programs value
 * given at construction decides in both steps whether the gripper and updater paths take part.
 */
#include "peers/install/PeerOptions.h"

namespace peers {

namespace {

QCommandLineOption PortOption(const char* name, const char* what, quint16 port)
{
    // The default is stored as text in the option, so the parser returns it when the option is not
    // given and read needs no fallback of its own.
    return QCommandLineOption(QString::fromLatin1(name),
                              QStringLiteral("Loopback TCP port of %1 (default %2).").arg(QString::fromLatin1(what)).arg(port),
                              QStringLiteral("port"), QString::number(port));
}

} // namespace

PeerOptions::PeerOptions(Programs programs)
    : programs_(programs),
      xz_(PortOption("xz-port", "the XZ controller", SimulatedPeers::DefaultXzPort)),
      lasers_(PortOption("lasers-port", "the laser and finger modules", SimulatedPeers::DefaultLasersPort)),
      leds_(PortOption("leds-port", "the loading zone's LED cards", SimulatedPeers::DefaultLedsPort)),
      brecom_(PortOption("brecom-port", "the communication program VBbrecom", SimulatedPeers::DefaultBrecomPort)),
      brelithUdp_(QStringLiteral("brelith-udp-port"),
                  QStringLiteral("Base UDP port the station listens on for VBbrelith, plus its number (default %1).")
                      .arg(SimulatedPeers::DefaultBrelithUdpPort),
                  QStringLiteral("port"), QString::number(SimulatedPeers::DefaultBrelithUdpPort)),
      scanner_(PortOption("scanner-port", "the loading zone's scanner", SimulatedPeers::DefaultScannerPort)),
      laserZ_(PortOption("laserz-port", "the vertical distance sensor", SimulatedPeers::DefaultLaserZPort)),
      tarvex_(PortOption("tarvex-port", "the online product base Tarvex (HTTP)", SimulatedPeers::DefaultTarvexPort)),
      gripper_(QStringLiteral("gripper"), QStringLiteral("The built gripper program to link into the installation."),
               QStringLiteral("program")),
      update_(QStringLiteral("update"),
              QStringLiteral("The built firmware updater to link beside the gripper program (with --demo-store)."),
              QStringLiteral("program"))
{
}

void PeerOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({xz_, lasers_, leds_, brecom_, brelithUdp_, scanner_, laserZ_, tarvex_});
    if (programs_ == Programs::With)
        parser.addOptions({gripper_, update_});
}

// Ports are written one by one: on a bad value, error names the option, and those earlier in the
// table are already changed in peers.
bool PeerOptions::read(const QCommandLineParser& parser, SimulatedPeers& peers, QString& error, bool anyFreePort) const
{
    // Each row ties an option to a reference into peers, so assigning p.port below fills the
    // caller's structure.
    const struct {
        const QCommandLineOption& option;
        quint16& port;
    } ports[] = {{xz_, peers.xzPort}, {lasers_, peers.lasersPort}, {leds_, peers.ledsPort}, {brecom_, peers.brecomPort},
                 {brelithUdp_, peers.brelithUdpPort}, {scanner_, peers.scannerPort}, {laserZ_, peers.laserZPort},
                 {tarvex_, peers.tarvexPort}};
    for (const auto& p : ports) {
        bool ok = false;
        const uint value = parser.value(p.option).toUInt(&ok);
        // Zero passes only with anyFreePort. The upper bound keeps the cast below from wrapping:
        // 65536 would become 0.
        if (!ok || value < (anyFreePort ? 0U : 1U) || value > 65535) {
            error = QStringLiteral("--%1: not a port number: %2").arg(p.option.names().constFirst(), parser.value(p.option));
            return false;
        }
        p.port = static_cast<quint16>(value);
    }
    // Without programs, addTo has not registered these two options, so the paths in peers stay as
    // they were.
    if (programs_ == Programs::With) {
        peers.gripperProgram = parser.value(gripper_);
        peers.updateProgram = parser.value(update_);
    }
    return true;
}

// The result must be read with anyFreePort set, since read otherwise refuses 0.
QStringList PeerOptions::anyFreePortArguments() const
{
    QStringList arguments;
    // The UDP option is left out and keeps its default: it is a base to which the station number
    // is added, so 0 would give station 1 port 1, not a free one.
    for (const QCommandLineOption* o : {&xz_, &lasers_, &leds_, &brecom_, &scanner_, &laserZ_, &tarvex_})
        arguments << QStringLiteral("--") + o->names().constFirst() << QStringLiteral("0");
    return arguments;
}

} // namespace peers
