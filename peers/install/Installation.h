#pragma once

#include <QString>

namespace peers {

struct InstallOptions {
    QString baseFolder;    // created when missing
    QString databasePath;  // empty: <base>/Base/basefic.db
    int station = 1;       // CodeChargeur of the rows written
    // When set: the database is a copy of this file, a database made by
    // CreateStationDatabase for the same station, instead of being built anew.
    QString templateDatabase;
};

struct InstallResult {
    bool ok = false;
    QString databasePath;
    QString message; // what went wrong, or what was created
};

// The station database's default place in an installation.
QString DefaultDatabasePath(const QString& baseFolder);

// Creates the installation. Refuses (ok false) when the database file already exists.
InstallResult CreateInstallation(const InstallOptions& options);

// Creates a new station database at path (every table, the sibling version and the empty
// device settings of the station) in one transaction. Empty when done, else what went wrong;
// a failed creation leaves no file behind.
QString CreateStationDatabase(const QString& path, int station);

} // namespace peers
