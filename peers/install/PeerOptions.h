#pragma once

#include "peers/install/Installation.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace peers {

// The command-line options that place the loopback peers, the same for the installer and for
// the peers program, so that both agree on the ports without further setup.
class PeerOptions {
public:
    PeerOptions();
    void addTo(QCommandLineParser& parser) const;
    // The ports given (defaults for the others) and the gripper program; false and a message
    // when a port is not a number from 1 to 65535 (0 too when anyFreePort: a listener then
    // takes any free port).
    bool read(const QCommandLineParser& parser, SimulatedPeers& peers, QString& error, bool anyFreePort = false) const;

private:
    QCommandLineOption xz_, lasers_, leds_, brecom_, brelithUdp_, gripper_;
};

} // namespace peers
