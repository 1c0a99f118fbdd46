#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace peers {

// Where a simulated installation finds what lies outside the station: every device and
// sibling on a loopback port, and the built gripper program.
struct SimulatedPeers {
    // Fixed defaults, shared by the installer and the peers program.
    static constexpr quint16 DefaultXzPort = 47003;      // XZ controller (port entry 3)
    static constexpr quint16 DefaultLasersPort = 47000;  // laser and finger modules (entry 0)
    static constexpr quint16 DefaultLedsPort = 47001;    // the loading zone's LED cards (entry 1)
    static constexpr quint16 DefaultBrecomPort = 47002;  // the communication program's TCP server
    static constexpr quint16 DefaultBrelithUdpPort = 47064; // base UDP port: station n listens on base + n
    static constexpr quint16 DefaultScannerPort = 47012;  // the loading zone's scanner (entry 2)
    static constexpr quint16 DefaultLaserZPort = 47004;   // the vertical distance sensor (entry 4)
    static constexpr quint16 DefaultTarvexPort = 47080;   // the online product base (HTTP)

    quint16 xzPort = DefaultXzPort;
    quint16 lasersPort = DefaultLasersPort;
    quint16 ledsPort = DefaultLedsPort;
    quint16 brecomPort = DefaultBrecomPort;
    quint16 brelithUdpPort = DefaultBrelithUdpPort;
    quint16 scannerPort = DefaultScannerPort;
    quint16 laserZPort = DefaultLaserZPort;
    quint16 tarvexPort = DefaultTarvexPort;
    // The built gripper program, linked into the installation; empty: the gripper is left
    // unconfigured (no program, no port), as on a new station.
    QString gripperProgram;
    // The gripper modules' firmware updater, linked beside the gripper program; empty: none.
    QString updateProgram;
};

struct InstallOptions {
    QString baseFolder;    // created when missing
    // empty: <base>/Base/basefic.db. A server connection text: an existing, empty database of
    // the server, where the schema is created (nothing is ever dropped there).
    QString databasePath;
    int station = 1;       // CodeChargeur of the rows written
    // When set: the database at databasePath is there already, a copy of one made by
    // CreateStationDatabase for the same station, instead of being built anew.
    bool databaseMade = false;
    // When set: the file at databasePath exists and holds the stations installed before this
    // one; this station's rows are added to it, as a server base is joined. Nothing of theirs
    // is changed, and a failed installation leaves the file as it was.
    bool joinDatabase = false;
    // When set: the device and sibling settings point at loopback peers and the gripper
    // program at a built one (see GripperLinkPath), so that the station starts on them.
    std::optional<SimulatedPeers> simulated;
    // With simulated peers: the demo store (peers::MagasinDemo) and what a whole store needs
    // besides, so that the station starts its automatic cycle on its own: every device entry
    // on its peer, the online product base, the outside reference base, the gripper program's
    // parameter file and its updater, the option boxes that make the intake ask nothing, the
    // tips and the user manual.
    bool demoStore = false;
};

struct InstallResult {
    bool ok = false;
    QString databasePath;
    QString message; // what went wrong, or what was created
};

// The station database's default place in an installation.
QString DefaultDatabasePath(const QString& baseFolder);

// Where a simulated installation links the gripper program: its folder holds the program's
// data (Protocol/, Parameter/), and the station starts the program there.
QString GripperLinkPath(const QString& baseFolder);

// Where the demo store's outside reference base lies, and the general parameter that names it
// (the station adds ".mdb").
QString ReferenceBasePath(const QString& baseFolder);
// The tips file and the user manual the demo installation writes.
QString TipsFilePath(const QString& baseFolder);
QString ManualPath(const QString& baseFolder);

// Creates the installation. Refuses (ok false) when the database file already exists and holds
// tables. A failed installation writes no row and leaves the settings store as it was: it can
// be run again once its cause is mended.
InstallResult CreateInstallation(const InstallOptions& options);

// Points the devices and siblings of an existing simulated installation (options.simulated,
// its station and base) at the ports given, so that it follows the peers of a run on other
// ports. Only what the installation put on the loopback moves: a device entry left empty stays
// empty, and an installation whose XZ controller is not on the loopback is refused untouched.
// ok and a message that names each change (or none), else what went wrong, nothing changed.
InstallResult MovePeerPorts(const InstallOptions& options);

// Creates a new station database at path (every table, the sibling version and the empty
// device settings of the station) in one transaction. Empty when done, else what went wrong;
// a failed creation leaves no file behind. A server connection text names an existing database
// that must hold no table yet, or the tables of the stations installed before (joined). With
// join, a file is joined the same way: it must exist and hold the station tables, and is kept
// whatever happens.
QString CreateStationDatabase(const QString& path, int station, bool join = false);

} // namespace peers
