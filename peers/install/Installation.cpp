#include "peers/install/Installation.h"

#include "platform/db/Database.h"
#include "platform/db/schema/Schema.h"
#include "platform/settings/SettingsStore.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>

namespace peers {

namespace {

// Device settings left empty so that a new station opens no port; the loader keeps them.
struct PortRow {
    const char* key;
    const char* defaultValue;
    const char* comment;
};

constexpr PortRow kPorts[] = {
    {"ComChargeur", "6:9600,n,8,1", "Parametres COM vers carte XZ"},
    {"ComLeds", "7:9600,n,8,1", "Parametres COM vers Leds Tampon"},
    {"ComLasers", "8:9600,n,8,1", "Parametres COM vers Lasers (sur Gripper)"},
    {"ComScanner", "", "Parametres COM vers Scanner Tampon"},
    {"ComLaserZ", "", "Parametres COM vers Laser Z (vertical)"},
    {"ComGripper", "9", "n° du port COM utiliser par le gripper (seulement n° port)"},
};

// Oldest sibling version the station accepts.
constexpr const char* kSiblingVersion = "v3.5.37";
// The word shared with the online product base for its lookup key, the same for every
// installation; it lives in the settings store, never in the program.
constexpr const char* kProductBaseWord = "pilulex";
// The station database's password, the same for every installation; in the settings store
// only (the file itself relies on its mode).
constexpr const char* kDatabasePassword = "KAPRIMUS90457";

// Owner and group may read and write the database, nobody else.
constexpr QFileDevice::Permissions kDatabasePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;

} // namespace

QString DefaultDatabasePath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QStringLiteral("Base/basefic.db"));
}

InstallResult CreateInstallation(const InstallOptions& options)
{
    InstallResult r;
    if (options.baseFolder.isEmpty()) {
        r.message = QStringLiteral("no base folder given");
        return r;
    }
    if (options.station < 1 || options.station > 4) {
        r.message = QStringLiteral("station number must be 1 to 4");
        return r;
    }
    r.databasePath = options.databasePath.isEmpty() ? DefaultDatabasePath(options.baseFolder)
                                                    : options.databasePath;
    if (QFileInfo::exists(r.databasePath)) {
        r.message = QStringLiteral("a database already exists at %1; nothing was changed")
                        .arg(r.databasePath);
        return r;
    }
    if (!QDir().mkpath(options.baseFolder) ||
        !QDir().mkpath(QFileInfo(r.databasePath).absolutePath())) {
        r.message = QStringLiteral("cannot create the folders of %1").arg(r.databasePath);
        return r;
    }

    if (options.templateDatabase.isEmpty()) {
        const QString error = CreateStationDatabase(r.databasePath, options.station);
        if (!error.isEmpty()) {
            r.message = QStringLiteral("cannot create the database: %1").arg(error);
            return r;
        }
    } else if (!QFile::copy(options.templateDatabase, r.databasePath)) {
        r.message = QStringLiteral("cannot copy %1 to %2").arg(options.templateDatabase, r.databasePath);
        return r;
    }
    QFile::setPermissions(r.databasePath, kDatabasePermissions);

    if (!platform::SettingsStore::SaveSetting(QStringLiteral("VBbrecom"), QStringLiteral("GENERAL"),
                                              QStringLiteral("BaseFicDefaut"),
                                              QFileInfo(r.databasePath).absoluteFilePath()) ||
        !platform::SettingsStore::SaveSetting(QStringLiteral("VBulmix"), QStringLiteral("TARVEX"),
                                              QStringLiteral("MotCleProduits"), QString::fromLatin1(kProductBaseWord)) ||
        !platform::SettingsStore::SaveSetting(QStringLiteral("VBulmix"), QStringLiteral("BASE"),
                                              QStringLiteral("MotDePasseBase"), QString::fromLatin1(kDatabasePassword))) {
        r.message = QStringLiteral("database created, but the settings store cannot be written (%1)")
                        .arg(platform::SettingsStore::folder());
        return r;
    }
    r.ok = true;
    r.message = QStringLiteral("installation created: %1").arg(r.databasePath);
    return r;
}

QString CreateStationDatabase(const QString& path, int station)
{
    const QString now = platform::SqlDateTime(QDateTime::currentDateTime());
    platform::Database db;
    platform::DbError e = db.createNew(path);
    // Schema and first rows in one transaction: one write to disk, and never a database
    // with tables but without its station rows.
    if (e.ok())
        e = db.begin();
    if (e.ok())
        e = platform::ApplySchema(db, platform::SchemaKind::Station);
    if (e.ok())
        e = db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, "
                                   "Valeur, Commentaire, DateModif, utilmodif) "
                                   "VALUES ('VERSION', 'versionVBbrelith', ?, ?, ?, 'defaut')"),
                    {QString::fromLatin1(kSiblingVersion),
                     QStringLiteral("version du programme VBbrelith"), now});
    // With no sibling programs: no link to the communication program, no UDP listener.
    for (const char* key : {"PocketTCPport", "ReseauPortBrecom"}) {
        if (e.ok())
            e = db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, "
                                       "Valeur, Commentaire, DateModif, utilmodif) "
                                       "VALUES ('COMMUNICATION', ?, '', '', ?, 'defaut')"),
                        {QString::fromLatin1(key), now});
    }
    for (const PortRow& p : kPorts) {
        if (!e.ok())
            break;
        e = db.exec(QStringLiteral("INSERT INTO ULX_ParamChargeurs (CodeChargeur, Categorie, "
                                   "CodeVariable, Valeur, ValeurDef, Commentaire, DateModif, "
                                   "usermodif) VALUES (?, 'Communication', ?, '', ?, ?, ?, "
                                   "'install')"),
                    {station, QString::fromLatin1(p.key), QString::fromUtf8(p.defaultValue),
                     QString::fromUtf8(p.comment), now});
    }
    if (e.ok())
        e = db.commit();
    if (e.ok())
        return {};
    (void)db.rollback(); // the error is what gets reported
    db.close();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(suffix));
    return QStringLiteral("%1 %2").arg(e.number).arg(e.text);
}

} // namespace peers
