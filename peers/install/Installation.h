#pragma once

#include <QString>

namespace peers {

struct InstallOptions {
    QString baseFolder;    // created when missing
    QString databasePath;  // empty: <base>/Base/basefic.db
    int station = 1;       // CodeChargeur of the rows written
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

} // namespace peers
