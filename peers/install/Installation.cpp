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
// The outside product reference base's fixed password.
constexpr const char* kReferencePassword = "QEBROW72864KD";
// The service codes' constants and the two users who may edit the box table, the same for
// every installation; in the settings store only (VBulmix / SAV).
struct ServiceSetting {
    const char* key;
    const char* value;
};
constexpr ServiceSetting kServiceSettings[] = {
    {"CleCodeUtilisateur", "Rouge Gorge et Merle Noir"},
    {"AlphabetCode", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS"},
    {"CodeJourK", "13579"},
    {"CodeJourA", "487"},
    {"CodeJourB", "37"},
    {"CodeJourAnneeBase", "2016"},
    {"EditeursBoites", "QUIL;ZERM"},
};

// Owner and group may read and write the database, nobody else.
constexpr QFileDevice::Permissions kDatabasePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;

// The gripper program's place and options on a station as installed.
constexpr const char* kGripperProgramDefault = "C:\\brelith\\Grevon\\Grevon_Gripper.exe -AZ";
// The port number handed to the gripper program: its drives' link as the program opens it.
constexpr const char* kGripperPort = "1";
constexpr const char* kLoopback = "127.0.0.1";

void RemoveDatabase(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(suffix));
}

bool WriteServiceSettings()
{
    for (const ServiceSetting& s : kServiceSettings)
        if (!platform::SettingsStore::SaveSetting(QStringLiteral("VBulmix"), QStringLiteral("SAV"),
                                                  QString::fromLatin1(s.key), QString::fromUtf8(s.value)))
            return false;
    return true;
}

QString Loopback(quint16 port)
{
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(kLoopback)).arg(port);
}

// Links the gripper program into the installation, next to its data folders.
QString LinkGripperProgram(const QString& baseFolder, const QString& program)
{
    if (!QFileInfo(program).isFile())
        return QStringLiteral("no gripper program at %1").arg(program);
    const QString link = GripperLinkPath(baseFolder);
    const QDir folder = QFileInfo(link).dir();
    for (const char* sub : {"Protocol", "Parameter"}) {
        if (!folder.mkpath(QString::fromLatin1(sub)))
            return QStringLiteral("cannot create %1").arg(folder.filePath(QString::fromLatin1(sub)));
    }
    QFile::remove(link);
    if (!QFile::link(QFileInfo(program).absoluteFilePath(), link))
        return QStringLiteral("cannot link %1 to %2").arg(link, program);
    return {};
}

// Points this station's device settings and the sibling settings at the peers.
QString WriteSimulatedSettings(const QString& path, int station, const QString& baseFolder, const SimulatedPeers& peers)
{
    QString command;
    if (!peers.gripperProgram.isEmpty()) {
        const QString error = LinkGripperProgram(baseFolder, peers.gripperProgram);
        if (!error.isEmpty())
            return error;
        const QString link = GripperLinkPath(baseFolder);
        // No "-SIM": the program drives its own (simulated) drives.
        command = (link.contains(QLatin1Char(' ')) ? QLatin1Char('"') + link + QLatin1Char('"') : link) +
                  QStringLiteral(" -AZ");
    }
    const QString now = platform::SqlDateTime(QDateTime::currentDateTime());
    platform::Database db;
    platform::DbError e = db.open(path);
    if (e.ok())
        e = db.begin();
    // Rows the installation wrote already; each must be there exactly once.
    const struct {
        const char* table;
        const char* key;
        QString value;
    } updates[] = {
        {"ULX_ParamChargeurs", "ComChargeur", Loopback(peers.xzPort)},
        {"ULX_ParamChargeurs", "ComLasers", Loopback(peers.lasersPort)},
        {"ULX_ParamChargeurs", "ComLeds", Loopback(peers.ledsPort)},
        {"ULX_ParamChargeurs", "ComGripper", command.isEmpty() ? QString() : QString::fromLatin1(kGripperPort)},
        {"ParamInitBRECOM", "PocketTCPport", QString::number(peers.brecomPort)},
        {"ParamInitBRECOM", "ReseauPortBrecom", QString::number(peers.brelithUdpPort)},
    };
    for (const auto& u : updates) {
        if (!e.ok())
            break;
        const bool stationRow = QLatin1String(u.table) == QLatin1String("ULX_ParamChargeurs");
        QVariantList params{u.value, QString::fromLatin1(u.key)};
        if (stationRow)
            params << station;
        int rows = 0;
        e = db.exec(QStringLiteral("UPDATE %1 SET Valeur = ? WHERE CodeVariable = ?%2")
                        .arg(QString::fromLatin1(u.table),
                             stationRow ? QStringLiteral(" AND CodeChargeur = ?") : QString()),
                    params, &rows);
        if (e.ok() && rows != 1) {
            (void)db.rollback();
            return QStringLiteral("%1 rows of %2 in %3").arg(rows).arg(QString::fromLatin1(u.key),
                                                                      QString::fromLatin1(u.table));
        }
    }
    if (e.ok())
        e = db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur, Commentaire, "
                                   "DateModif, utilmodif) VALUES ('COMMUNICATION', 'ReseauAdrBrecom', ?, '', ?, "
                                   "'install')"),
                    {QString::fromLatin1(kLoopback), now});
    if (e.ok() && !command.isEmpty())
        e = db.exec(QStringLiteral("INSERT INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, Valeur, "
                                   "ValeurDef, Commentaire, DateModif, usermodif) VALUES (?, 'Gripper', "
                                   "'NomProgGrevon', ?, ?, ?, ?, 'install')"),
                    {station, command, QString::fromLatin1(kGripperProgramDefault),
                     QStringLiteral("chemin + nom du programme GREVON"), now});
    if (e.ok())
        e = db.commit();
    if (e.ok())
        return {};
    (void)db.rollback();
    return QStringLiteral("%1 %2").arg(e.number).arg(e.text);
}

} // namespace

QString GripperLinkPath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QStringLiteral("Grevon/Grevon_Gripper"));
}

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
    if (options.simulated) {
        const QString error =
            WriteSimulatedSettings(r.databasePath, options.station, options.baseFolder, *options.simulated);
        if (!error.isEmpty()) {
            // Half an installation would refuse the next attempt: leave none.
            RemoveDatabase(r.databasePath);
            r.message = QStringLiteral("cannot write the simulated settings: %1").arg(error);
            return r;
        }
    }

    if (!platform::SettingsStore::SaveSetting(QStringLiteral("VBbrecom"), QStringLiteral("GENERAL"),
                                              QStringLiteral("BaseFicDefaut"),
                                              QFileInfo(r.databasePath).absoluteFilePath()) ||
        !platform::SettingsStore::SaveSetting(QStringLiteral("VBulmix"), QStringLiteral("TARVEX"),
                                              QStringLiteral("MotCleProduits"), QString::fromLatin1(kProductBaseWord)) ||
        !platform::SettingsStore::SaveSetting(QStringLiteral("VBulmix"), QStringLiteral("BASE"),
                                              QStringLiteral("MotDePasseBase"), QString::fromLatin1(kDatabasePassword)) ||
        !platform::SettingsStore::SaveSetting(QStringLiteral("VBulmix"), QStringLiteral("BASE"),
                                              QStringLiteral("MotDePasseBaseReference"),
                                              QString::fromLatin1(kReferencePassword)) ||
        !WriteServiceSettings()) {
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
    RemoveDatabase(path);
    return QStringLiteral("%1 %2").arg(e.number).arg(e.text);
}

} // namespace peers
