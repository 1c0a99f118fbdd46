#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace peers {

// Where the peers program serves the store world, and whose base it starts from.
struct WorldSettings {
    quint16 port = 0; // any free port: nothing records it, the ready line shows it
    QString databasePath; // the station's base; empty: the installation's (see StoreWorld)
    int station = 1;
};

// The store world's command-line options: --world-port (default 0: any free port), --world-database
// (default: the installation's, the settings value VBbrecom/GENERAL/BaseFicDefaut, looked up
// until it is there) and --world-station.
class WorldOptions {
public:
    WorldOptions();
    void addTo(QCommandLineParser& parser) const;
    // False and a message for a port or station that is not one.
    bool read(const QCommandLineParser& parser, WorldSettings& settings, QString& error) const;

private:
    QCommandLineOption port_, database_, station_;
};

} // namespace peers
