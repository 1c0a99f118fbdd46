/*
 * Declares the store world's command-line options, hands them to the program's parser and turns
 * the parsed text into WorldSettings; addTo has to run before the parser processes the arguments,
 * read after.
 */
#include "peers/world/WorldOptions.h"

namespace peers {

WorldOptions::WorldOptions()
    : port_(QStringLiteral("world-port"), QStringLiteral("Loopback TCP port of the store world (default 0: any free port)."),
            QStringLiteral("port"), QStringLiteral("0")),
      database_(QStringLiteral("world-database"),
                QStringLiteral("The station base the store world starts from, a file or a server connection "
                               "text (default: the installation's, VBbrecom/GENERAL/BaseFicDefaut)."),
                QStringLiteral("path")),
      station_(QStringLiteral("world-station"), QStringLiteral("The station whose store the world is (default 1)."),
               QStringLiteral("number"), QStringLiteral("1"))
{
}

void WorldOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({port_, database_, station_});
}

// Settings is written only once port and station have both passed, so a refusal leaves it
// untouched.
bool WorldOptions::read(const QCommandLineParser& parser, WorldSettings& settings, QString& error) const
{
    bool ok = false;
    const uint port = parser.value(port_).toUInt(&ok);
    // Text such as "abc" or "-1" clears ok, while 70000 converts and is stopped by the bound,
    // which keeps the later cast to quint16 lossless.
    if (!ok || port > 65535) {
        error = QStringLiteral("--world-port: not a port number: %1").arg(parser.value(port_));
        return false;
    }
    // This conversion overwrites ok, so the port's result must be tested before it.
    const int station = parser.value(station_).toInt(&ok);
    if (!ok || station < 1 || station > 4) {
        error = QStringLiteral("--world-station: not a station number from 1 to 4: %1").arg(parser.value(station_));
        return false;
    }
    settings.port = static_cast<quint16>(port);
    settings.station = station;
    settings.databasePath = parser.value(database_); // empty: the installation's, when there is one
    return true;
}

} // namespace peers
