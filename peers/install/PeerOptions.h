#pragma once

#include "peers/install/Installation.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace peers {

// The command-line options that place the loopback peers, the same for the installer and for
// the peers program, so that both agree on the ports without further setup.
class PeerOptions {
public:
    // The installer alone links the gripper program and its updater: its options name them.
    enum class Programs { Without, With };
    explicit PeerOptions(Programs programs = Programs::Without);
    void addTo(QCommandLineParser& parser) const;
    // The ports given (defaults for the others), and with Programs::With the gripper program and
    // its updater; false and a message
    // when a port is not a number from 1 to 65535 (0 too when anyFreePort: a listener then
    // takes any free port).
    bool read(const QCommandLineParser& parser, SimulatedPeers& peers, QString& error, bool anyFreePort = false) const;
    // The arguments that give every listener of the peers program any free port ("0"), for a
    // run beside others; the ports taken are on its ready line.
    QStringList anyFreePortArguments() const;

private:
    Programs programs_;
    QCommandLineOption xz_, lasers_, leds_, brecom_, brelithUdp_, scanner_, laserZ_, tarvex_, gripper_, update_;
};

} // namespace peers
