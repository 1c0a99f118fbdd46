#include "peers/install/Installation.h"

#include "gripper/files/GripperParameter.h"
#include "peers/store/MagasinDemo.h"
#include "peers/store/ParametresGripperSimule.h"
#include "platform/db/Database.h"
#include "platform/db/schema/Schema.h"
#include "platform/files/WholeFile.h"
#include "platform/settings/SettingsStore.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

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

// A file only: a base on a server is never dropped (the pharmacy made it, and may hold more).
void RemoveDatabase(const QString& path)
{
    if (platform::IsServerText(path))
        return;
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(suffix));
}

// One value of the settings store, or one to remove.
struct Setting {
    QString application, section, key, value;
    bool remove = false;
};

// A setting as it was before the installation wrote it; no value: it was absent.
struct EarlierSetting {
    Setting setting;
    std::optional<QString> value;
};

// Writes the settings in their order and remembers what each was before; false at the first
// that cannot be written, which is left as it was (the store replaces a file whole).
bool WriteSettings(const QList<Setting>& settings, QList<EarlierSetting>& earlier)
{
    // No value holds a line break (the store refuses one): read back, this default says absent.
    const QString absent = QStringLiteral("\n");
    for (const Setting& s : settings) {
        const QString before = platform::SettingsStore::GetSetting(s.application, s.section, s.key, absent);
        if (!(s.remove ? platform::SettingsStore::DeleteSetting(s.application, s.section, s.key)
                       : platform::SettingsStore::SaveSetting(s.application, s.section, s.key, s.value)))
            return false;
        earlier.append({s, before == absent ? std::nullopt : std::optional<QString>(before)});
    }
    return true;
}

// Puts the settings written back as they were, the last written first; false when one could
// not be put back.
bool PutBackSettings(const QList<EarlierSetting>& earlier)
{
    bool ok = true;
    for (auto it = earlier.crbegin(); it != earlier.crend(); ++it) {
        const Setting& s = it->setting;
        ok = (it->value ? platform::SettingsStore::SaveSetting(s.application, s.section, s.key, *it->value)
                        : platform::SettingsStore::DeleteSetting(s.application, s.section, s.key)) &&
             ok;
    }
    return ok;
}

// The files of the settings store an installation writes, as they were before it: a failed
// installation puts each back whole, the sections it opened included.
class StoreFiles {
public:
    explicit StoreFiles(const QList<Setting>& settings)
    {
        for (const Setting& s : settings) {
            if (std::none_of(files_.cbegin(), files_.cend(), [&](const File& f) { return f.application == s.application; }))
                files_.append({s.application, Read(platform::SettingsStore::fileOf(s.application)), {}});
        }
    }
    // What the installation has written: the content each file holds now.
    void Written()
    {
        for (File& f : files_)
            f.written = Read(platform::SettingsStore::fileOf(f.application));
    }
    // Puts back whole each file that holds what the installation wrote and nothing since; the
    // applications whose file another program has written meanwhile (or that could not be read
    // or put back) are returned, for their settings to be put back one by one.
    QStringList PutBack() const
    {
        QStringList byKey;
        for (const File& f : files_) {
            const QString path = platform::SettingsStore::fileOf(f.application);
            const Content now = Read(path);
            if (now.readable && f.before.readable && now.exists == f.before.exists && now.data == f.before.data)
                continue; // as it was: nothing to write (a full disk may take no new file)
            bool done = f.before.readable && f.written.readable && now.readable && now.exists == f.written.exists &&
                        now.data == f.written.data;
            if (done)
                done = f.before.exists ? platform::WriteWholeFile(path, f.before.data, nullptr,
                                                                  platform::SettingsStore::filePermissions())
                                       : (!QFileInfo::exists(path) || QFile::remove(path));
            if (!done)
                byKey << f.application;
        }
        return byKey;
    }

private:
    struct Content {
        bool readable = false;
        bool exists = false;
        QByteArray data;
    };
    struct File {
        QString application;
        Content before, written;
    };
    static Content Read(const QString& path)
    {
        Content c;
        if (!QFileInfo::exists(path)) {
            c.readable = true;
            return c;
        }
        QFile f(path);
        c.exists = true;
        c.readable = f.open(QIODevice::ReadOnly);
        if (c.readable)
            c.data = f.readAll();
        return c;
    }
    QList<File> files_;
};

// What an installation writes in the settings store. The mark of an installation under way
// comes first, and the setting that points the station at its base last: the others are there
// whenever it is. A setting the installer has no value for is left as it is.
QList<Setting> InstallationSettings(const InstallOptions& options, const QString& databasePath)
{
    const bool onServer = platform::IsServerText(databasePath);
    QList<Setting> settings{
        {QStringLiteral("VBulmix"), QStringLiteral("BASE"), QString::fromLatin1(kReglageInstallationEnCours),
         QString::number(options.station)},
        {QStringLiteral("VBulmix"), QStringLiteral("TARVEX"), QStringLiteral("MotCleProduits"),
         QString::fromLatin1(kProductBaseWord)},
        {QStringLiteral("VBulmix"), QStringLiteral("BASE"), QStringLiteral("MotDePasseBaseReference"),
         QString::fromLatin1(kReferencePassword)},
    };
    // On a server the password is the role's: from the user's password file, or written into
    // this setting by whoever holds it; the installer has none, and keeps the pharmacy's. The
    // file base's own password, left by an installation of this station on a file, is no role's:
    // it goes, or the station would send it in place of the password file's.
    const Setting password{QStringLiteral("VBulmix"), QStringLiteral("BASE"), QStringLiteral("MotDePasseBase"),
                           QString::fromLatin1(kDatabasePassword)};
    if (!onServer)
        settings.insert(2, password);
    else if (platform::SettingsStore::GetSetting(password.application, password.section, password.key) ==
             password.value)
        settings.insert(2, {password.application, password.section, password.key, {}, true});
    for (const ServiceSetting& s : kServiceSettings)
        settings.append({QStringLiteral("VBulmix"), QStringLiteral("SAV"), QString::fromLatin1(s.key),
                         QString::fromUtf8(s.value)});
    // The intake creates a product of the reference base without a question.
    if (options.demoStore)
        settings.append({QStringLiteral("VBulmix"), QStringLiteral("PARAMETRES"), QStringLiteral("Chk_Confirm_Creat_New_Ref"),
                         QStringLiteral("N")});
    settings.append({QStringLiteral("VBbrecom"), QStringLiteral("GENERAL"), QStringLiteral("BaseFicDefaut"),
                     onServer ? databasePath : QFileInfo(databasePath).absoluteFilePath()});
    return settings;
}

// A general parameter, which the stations of a base share. The first station installed sets
// it, in place of any row of the same key (the station reads the first); a station joining
// the base adds it only when no row of that key is there, and changes none of the others'.
platform::DbError SetShared(platform::Database& db, const char* category, const char* key, const QString& value,
                            const QString& now, bool first)
{
    const QString k = QString::fromLatin1(key);
    if (!first)
        return db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur, Commentaire, "
                                      "DateModif, utilmodif) SELECT ?, ?, ?, '', ?, 'install' WHERE NOT EXISTS "
                                      "(SELECT 1 FROM ParamInitBRECOM WHERE CodeVariable = ?)"),
                       {QString::fromLatin1(category), k, value, now, k});
    platform::DbError e = db.exec(QStringLiteral("DELETE FROM ParamInitBRECOM WHERE CodeVariable = ?"), {k});
    if (e.ok())
        e = db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur, Commentaire, "
                                   "DateModif, utilmodif) VALUES (?, ?, ?, '', ?, 'install')"),
                    {QString::fromLatin1(category), k, value, now});
    return e;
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

// The command line that starts the gripper program linked into the installation.
QString GripperCommand(const QString& baseFolder)
{
    const QString link = GripperLinkPath(baseFolder);
    // No "-SIM": the program drives its own (simulated) drives.
    return (link.contains(QLatin1Char(' ')) ? QLatin1Char('"') + link + QLatin1Char('"') : link) + QStringLiteral(" -AZ");
}

// Points this station's device settings at the peers and, for the first station of the base,
// the sibling settings the stations share, within the caller's transaction.
QString WriteSimulatedRows(platform::Database& db, int station, const QString& baseFolder, const SimulatedPeers& peers,
                           bool first)
{
    const QString command = peers.gripperProgram.isEmpty() ? QString() : GripperCommand(baseFolder);
    const QString now = platform::SqlDateTime(QDateTime::currentDateTime());
    platform::DbError e;
    // Rows the installation wrote already; each must be there exactly once.
    const struct {
        const char* key;
        QString value;
    } updates[] = {
        {"ComChargeur", Loopback(peers.xzPort)},
        {"ComLasers", Loopback(peers.lasersPort)},
        {"ComLeds", Loopback(peers.ledsPort)},
        {"ComGripper", command.isEmpty() ? QString() : QString::fromLatin1(kGripperPort)},
    };
    for (const auto& u : updates) {
        int rows = 0;
        e = db.exec(QStringLiteral("UPDATE ULX_ParamChargeurs SET Valeur = ? WHERE CodeVariable = ? AND CodeChargeur = ?"),
                    {u.value, QString::fromLatin1(u.key), station}, &rows);
        if (e.failed())
            break;
        if (rows != 1)
            return QStringLiteral("%1 rows of %2 in ULX_ParamChargeurs").arg(rows).arg(QString::fromLatin1(u.key));
    }
    const struct {
        const char* key;
        QString value;
    } siblings[] = {
        {"PocketTCPport", QString::number(peers.brecomPort)},
        {"ReseauPortBrecom", QString::number(peers.brelithUdpPort)},
        {"ReseauAdrBrecom", QString::fromLatin1(kLoopback)},
    };
    for (const auto& s : siblings) {
        if (e.failed())
            break;
        e = SetShared(db, "COMMUNICATION", s.key, s.value, now, first);
    }
    if (e.ok() && !command.isEmpty())
        e = db.exec(QStringLiteral("INSERT INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, Valeur, "
                                   "ValeurDef, Commentaire, DateModif, usermodif) VALUES (?, 'Gripper', "
                                   "'NomProgGrevon', ?, ?, ?, ?, 'install')"),
                    {station, command, QString::fromLatin1(kGripperProgramDefault),
                     QStringLiteral("chemin + nom du programme GREVON"), now});
    return e.ok() ? QString() : QStringLiteral("%1 %2").arg(e.number).arg(e.text);
}

// The demo installation's files beside the database.
constexpr const char* kReferenceParameter = "Base/BaseReference";
constexpr const char* kTipsFile = "TrucsEtAstucesUlmix.txt";
constexpr const char* kManualFile = "ManuelUtilisateurUlmix.txt";

const char* const kTips[] = {
    "Pour ouvrir une livraison, saisissez le numéro du bon de commande puis cliquez sur \"Début de livraison\" "
    "(touche F2).",
    "Une boite se rentre en scannant son code ou en le tapant dans la zone de saisie, puis Entrée.",
    "La goulotte allumée montre où poser la boite; validez avec le clavier de la zone de chargement.",
    "Le code 9999921 valide les boites en attente comme la touche de validation du clavier.",
    "Le cycle automatique range les boites de la zone de chargement sur les étagères.",
    "L'onglet d'éjection envoie une boite vers une sortie.",
    "Le bouton \"?\" ouvre le manuel utilisateur, le bouton \"!\" ces astuces.",
};

const char* const kManual[] = {
    "ULMIX - manuel utilisateur (installation de démonstration)",
    "",
    "Livraison: saisir le numéro du bon de commande, \"Début de livraison\" (F2).",
    "Entrée d'une boite: scanner ou taper le code produit, Entrée; poser la boite dans la goulotte allumée.",
    "Validation: touche de validation du clavier, ou le code 9999921.",
    "Le cycle automatique range les boites, éjecte les commandes et vide le gripper dans la poubelle.",
    "Ejection: onglet d'éjection, choisir le produit et la sortie (S1 ou S2).",
    "Fin de livraison: \"Fin de livraison\".",
};

bool WriteLines(const QString& path, const char* const* lines, std::size_t count)
{
    QByteArray text;
    for (std::size_t i = 0; i < count; ++i)
        text += QByteArray(lines[i]) + '\n';
    return platform::WriteWholeFile(path, text);
}

// The demo store's rows, the devices and siblings the plain simulated installation leaves
// out, and the general parameters of the product bases (shared: see SetShared), within the
// caller's transaction.
QString WriteDemoRows(platform::Database& db, int station, const SimulatedPeers& peers, bool first)
{
    const QString now = platform::SqlDateTime(QDateTime::currentDateTime());
    platform::DbError e;
    for (const auto& [key, port] : {std::pair{"ComScanner", peers.scannerPort}, std::pair{"ComLaserZ", peers.laserZPort}}) {
        if (!e.ok())
            break;
        e = db.exec(QStringLiteral("UPDATE ULX_ParamChargeurs SET Valeur = ? WHERE CodeVariable = ? AND CodeChargeur = ?"),
                    {Loopback(port), QString::fromLatin1(key), station});
    }
    const struct {
        const char* category;
        const char* key;
        QString value;
    } general[] = {
        {"COMMUNICATION", "URLsiteProduits", QStringLiteral("http://%1:%2").arg(QString::fromLatin1(kLoopback)).arg(peers.tarvexPort)},
        // Returns are handled without the HOST: the delivery opens and closes on the station.
        {"COMMUNICATION", "CDAPI-I-Pocket-RI-Host", QStringLiteral("N")},
        {"FICHIER", "baseReference", QString::fromLatin1(kReferenceParameter)},
        {"FICHIER", "FichManuelUtilUlmix", QString::fromLatin1(kManualFile)},
        {"GENERAL", "CodePaysClient", QStringLiteral("FR")},
        {"GENERAL", "CodeProspect", QStringLiteral("DEMO")},
        {"GENERAL", "CodeInstallation", QStringLiteral("ULMIX-DEMO")},
    };
    for (const auto& g : general) {
        if (!e.ok())
            break;
        e = SetShared(db, g.category, g.key, g.value, now, first);
    }
    QStringList errors;
    if (e.ok()) {
        Magasin store(db, station);
        MagasinDemo::Ecrit(store);
        errors = store.Erreurs();
    }
    if (e.ok() && errors.isEmpty())
        return {};
    return errors.isEmpty() ? QStringLiteral("%1 %2").arg(e.number).arg(e.text) : errors.join(QStringLiteral("; "));
}

// The outside reference base: every product of the demo, those the siblings do not know among
// them. A base left by an earlier installation is replaced.
QString WriteReferenceBase(const QString& baseFolder)
{
    const QString path = ReferenceBasePath(baseFolder);
    // Its folder is the station base's only when that base is a file of this installation.
    QDir().mkpath(QFileInfo(path).absolutePath());
    RemoveDatabase(path);
    // Its folder is the station base's only when that base is a file.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(path);
    platform::Database db;
    platform::DbError e = db.createNew(path);
    if (e.ok())
        e = db.begin();
    if (e.ok())
        e = platform::ApplySchema(db, platform::SchemaKind::Reference);
    QStringList errors;
    if (e.ok())
        MagasinDemo::EcritReferences(db, errors);
    if (e.ok() && errors.isEmpty())
        e = db.commit();
    if (e.ok() && errors.isEmpty()) {
        db.close();
        QFile::setPermissions(path, kDatabasePermissions);
        return {};
    }
    (void)db.rollback();
    db.close();
    RemoveDatabase(path);
    return errors.isEmpty() ? QStringLiteral("%1 %2").arg(e.number).arg(e.text) : errors.join(QStringLiteral("; "));
}

// What lies beside the gripper program: its parameter file for the simulated gripper, and the
// updater the station starts from the program's folder.
QString WriteGripperFiles(const QString& baseFolder, const SimulatedPeers& peers)
{
    const QDir folder = QFileInfo(GripperLinkPath(baseFolder)).dir();
    if (!folder.mkpath(QStringLiteral("Parameter")))
        return QStringLiteral("cannot create %1").arg(folder.filePath(QStringLiteral("Parameter")));
    gripper::T_SharedRecord<gripper::T_Gripper_Parameter> values;
    values.Set(SimulatedGripperParameters(platform::tml::WorldGeometry{}));
    gripper::T_Grevon_GripperPar file(folder.filePath(QStringLiteral("Parameter")), values);
    if (!file.SaveToXML(file.FileName()))
        return QStringLiteral("cannot write %1").arg(file.FileName());
    if (peers.updateProgram.isEmpty())
        return {};
    if (!QFileInfo(peers.updateProgram).isFile())
        return QStringLiteral("no update program at %1").arg(peers.updateProgram);
    const QString link = folder.filePath(QStringLiteral("Grevon_Update"));
    QFile::remove(link);
    if (!QFile::link(QFileInfo(peers.updateProgram).absoluteFilePath(), link))
        return QStringLiteral("cannot link %1 to %2").arg(link, peers.updateProgram);
    return {};
}

// A short tone as a PCM WAV file: 16-bit mono at 22050 Hz, faded in and out so that it does
// not click.
QByteArray ToneWav(double frequency, int milliseconds)
{
    constexpr quint32 kRate = 22050;
    constexpr quint16 kBytesPerSample = 2;
    constexpr double kAmplitude = 0.3 * 32767;
    const quint32 samples = kRate * static_cast<quint32>(milliseconds) / 1000;
    const quint32 fade = kRate / 100; // 10 ms
    const quint32 dataSize = samples * kBytesPerSample;

    QByteArray wav;
    wav.reserve(static_cast<qsizetype>(44 + dataSize));
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + dataSize);
    wav.append("WAVEfmt ");
    u32(16);                      // format chunk size
    u16(1);                       // PCM
    u16(1);                       // mono
    u32(kRate);
    u32(kRate * kBytesPerSample); // bytes per second
    u16(kBytesPerSample);         // block alignment
    u16(16);                      // bits per sample
    wav.append("data");
    u32(dataSize);
    for (quint32 i = 0; i < samples; ++i) {
        const double envelope = std::min({1.0, double(i) / fade, double(samples - 1 - i) / fade});
        const double v = kAmplitude * envelope * std::sin(2 * std::numbers::pi * frequency * i / kRate);
        u16(static_cast<quint16>(static_cast<qint16>(std::lround(v))));
    }
    return wav;
}

// A tone of its own pitch for every sound the station plays, in the folder where a station
// whose PathFichSon is not set looks for them. A file already there is the pharmacy's own
// sound and stays.
QString WriteDemoSounds(const QString& baseFolder)
{
    const QString folder = CheminLocal(baseFolder, PathFichSonParDefaut());
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create %1").arg(folder);
    int semitone = 0;
    for (const Son son : TousLesSons()) {
        // A semitone apart each, from A4: every name sounds different.
        const double frequency = 440.0 * std::pow(2.0, semitone++ / 12.0);
        // Written whole or not at all: a sound cut short would be kept by the next run.
        const QString path = CheminSon(folder, NomSon(son));
        if (!QFileInfo::exists(path) && !platform::WriteWholeFile(path, ToneWav(frequency, 200)))
            return QStringLiteral("cannot write %1").arg(path);
    }
    return {};
}

// The demo installation's files beside the database.
QString WriteDemoFiles(const QString& baseFolder, const SimulatedPeers& peers)
{
    QString error = WriteReferenceBase(baseFolder);
    if (error.isEmpty())
        error = WriteGripperFiles(baseFolder, peers);
    if (error.isEmpty())
        error = WriteDemoSounds(baseFolder);
    if (error.isEmpty() && (!WriteLines(TipsFilePath(baseFolder), kTips, std::size(kTips)) ||
                            !WriteLines(ManualPath(baseFolder), kManual, std::size(kManual))))
        error = QStringLiteral("cannot write the tips or the manual in %1").arg(baseFolder);
    return error;
}

// Whether a file at the base's place may be opened to see if it holds anything: an empty file,
// or a database in the journal mode every base of ours has, which opening leaves as it is.
// Another program's database would be switched to that mode by the opening.
bool MayOpenFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The header's read and write versions are 2 in that mode.
    const QByteArray head = f.read(20);
    return head.isEmpty() || (head.size() == 20 && head.startsWith(QByteArrayLiteral("SQLite format 3\0")) &&
                              head.at(18) == 2 && head.at(19) == 2);
}

// What OpenNewBase found.
struct OpenedBase {
    bool created = false; // a new file, which a failed installation removes
    bool first = false;   // no station was installed in the base before
};

// A new file, or a file that holds no table (a run stopped before its commit leaves one); a
// server database that holds no table yet; or a server database or a file (join) holding the
// station tables of the stations installed before this one: the schema goes only where nothing
// else lies, and a station is installed once. A server database must compare text as the file
// does.
platform::DbError OpenNewBase(platform::Database& db, const QString& path, int station, bool join, OpenedBase& opened)
{
    const bool onServer = platform::IsServerText(path);
    opened = {};
    if (!onServer && !join && !QFileInfo::exists(path)) {
        opened = {true, true};
        return db.createNew(path);
    }
    const platform::DbError taken{-1, QStringLiteral("a database already exists at %1; nothing was changed").arg(path)};
    if (!onServer && !join && !MayOpenFile(path))
        return taken;
    platform::DbError e = db.open(path);
    if (e.ok() && onServer) {
        e = platform::CheckTextRules(db);
        if (e.failed())
            e.text += QStringLiteral("; nothing was changed");
    }
    QVariant tables;
    if (e.ok())
        e = db.value(onServer ? QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                               "current_schema()")
                              : QStringLiteral("SELECT count(*) FROM sqlite_master"),
                     {}, tables);
    if (e.failed())
        return e;
    opened.first = tables.toInt() == 0;
    if (opened.first)
        return e;
    if (!onServer && !join)
        return taken;
    if (!db.tableExists(QStringLiteral("ULX_ParamChargeurs")) || !db.tableExists(QStringLiteral("ParamInitBRECOM")))
        return {-1, QStringLiteral("the database %1 is not empty; nothing was changed")
                        .arg(platform::ShownBaseText(path))};
    QVariant rows;
    e = db.value(QStringLiteral("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = ?"), {station}, rows);
    if (e.ok() && rows.toInt() > 0)
        e = {-1, QStringLiteral("station %1 is installed already in %2; nothing was changed")
                     .arg(station)
                     .arg(platform::ShownBaseText(path))};
    return e;
}

// Schema and first rows of a station, within the caller's transaction: never a database with
// tables but without its station rows. The shared rows are written once, by the first station
// installed in a shared base.
platform::DbError WriteStationRows(platform::Database& db, int station)
{
    const QString now = platform::SqlDateTime(QDateTime::currentDateTime());
    platform::DbError e = platform::ApplySchema(db, platform::SchemaKind::Station);
    if (e.ok())
        e = db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur, Commentaire, "
                                   "DateModif, utilmodif) SELECT 'VERSION', 'versionVBbrelith', ?, ?, ?, 'defaut' "
                                   "WHERE NOT EXISTS (SELECT 1 FROM ParamInitBRECOM WHERE Categorie = 'VERSION' "
                                   "AND CodeVariable = 'versionVBbrelith')"),
                    {QString::fromLatin1(kSiblingVersion),
                     QStringLiteral("version du programme VBbrelith"), now});
    // With no sibling programs: no link to the communication program, no UDP listener.
    for (const char* key : {"PocketTCPport", "ReseauPortBrecom"}) {
        if (e.ok())
            e = db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur, "
                                       "Commentaire, DateModif, utilmodif) SELECT 'COMMUNICATION', ?, '', '', ?, "
                                       "'defaut' WHERE NOT EXISTS (SELECT 1 FROM ParamInitBRECOM WHERE Categorie = "
                                       "'COMMUNICATION' AND CodeVariable = ?)"),
                        {QString::fromLatin1(key), now, QString::fromLatin1(key)});
    }
    for (const PortRow& p : kPorts) {
        if (!e.ok())
            break;
        e = db.exec(QStringLiteral("INSERT INTO ULX_ParamChargeurs (CodeChargeur, Categorie, "
                                   "CodeVariable, Valeur, ValeurDef, Commentaire, DateModif, "
                                   "usermodif) VALUES (?, 'Communication', ?, '', ?, ?, ?, ?)"),
                    {station, QString::fromLatin1(p.key), QString::fromUtf8(p.defaultValue),
                     QString::fromUtf8(p.comment), now, QString::fromLatin1(kAuteurInstallation)});
    }
    return e;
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

QString ReferenceBasePath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QString::fromLatin1(kReferenceParameter) + QStringLiteral(".mdb"));
}

QString TipsFilePath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QString::fromLatin1(kTipsFile));
}

QString ManualPath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QString::fromLatin1(kManualFile));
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
    if (options.demoStore && !options.simulated) {
        r.message = QStringLiteral("the demo store needs the simulated peers");
        return r;
    }
    r.databasePath = options.databasePath.isEmpty() ? DefaultDatabasePath(options.baseFolder)
                                                    : options.databasePath;
    const bool onServer = platform::IsServerText(r.databasePath);
    if (onServer) {
        platform::ServerAddress address;
        QString reason;
        if (!platform::ParseServerText(r.databasePath, address, reason, platform::TextLanguage::English)) {
            r.message = QStringLiteral("cannot create the database: -1 connection text %1: %2; nothing was changed")
                            .arg(platform::ShownBaseText(r.databasePath), reason);
            return r;
        }
    }
    const bool joinFile = options.joinDatabase && !onServer && !options.databaseMade;
    if (joinFile && !QFileInfo::exists(r.databasePath)) {
        r.message = QStringLiteral("no database to join at %1").arg(r.databasePath);
        return r;
    }
    if (!onServer && !QFileInfo::exists(r.databasePath) && !QDir().mkpath(QFileInfo(r.databasePath).absolutePath())) {
        r.message = QStringLiteral("cannot create the folders of %1").arg(r.databasePath);
        return r;
    }

    // Every row of the installation in one transaction, committed last, once the files beside
    // the database and the settings store are written too: a failed installation leaves the
    // base as it was (a server's or a joined file's rows of the other stations, and no row of
    // this one), so that it can be run again. A file this run created is removed.
    platform::Database db;
    OpenedBase opened;
    platform::DbError e;
    if (options.databaseMade) {
        // Made for this station alone.
        opened.first = true;
        e = db.open(r.databasePath);
    } else {
        e = OpenNewBase(db, r.databasePath, options.station, joinFile, opened);
    }
    if (e.ok())
        e = db.begin();
    if (e.ok() && !options.databaseMade)
        e = WriteStationRows(db, options.station);
    const auto fail = [&](const QString& message) {
        (void)db.rollback(); // the error is what gets reported
        db.close();
        if (opened.created)
            RemoveDatabase(r.databasePath);
        r.message = message;
        return r;
    };
    if (e.failed())
        return fail(QStringLiteral("cannot create the database: %1 %2").arg(e.number).arg(e.text));
    if (!QDir().mkpath(options.baseFolder))
        return fail(QStringLiteral("cannot create the base folder %1").arg(options.baseFolder));
    if (options.simulated) {
        const SimulatedPeers& peers = *options.simulated;
        QString error = WriteSimulatedRows(db, options.station, options.baseFolder, peers, opened.first);
        if (error.isEmpty() && options.demoStore)
            error = WriteDemoRows(db, options.station, peers, opened.first);
        if (error.isEmpty() && !peers.gripperProgram.isEmpty())
            error = LinkGripperProgram(options.baseFolder, peers.gripperProgram);
        if (error.isEmpty() && options.demoStore)
            error = WriteDemoFiles(options.baseFolder, peers);
        if (!error.isEmpty())
            return fail(QStringLiteral("cannot write the simulated settings: %1").arg(error));
    }

    // The settings before the commit, so that a store that cannot be written fails the
    // installation while its rows can still be undone. Whatever fails from here puts the
    // settings back as they were: no station is left pointed at a base that does not hold it.
    QList<EarlierSetting> earlier;
    const QList<Setting> settings = InstallationSettings(options, r.databasePath);
    StoreFiles storeFiles(settings);
    const bool settingsWritten = WriteSettings(settings, earlier);
    storeFiles.Written();
    if (settingsWritten)
        e = db.commit();
    if (!settingsWritten || e.failed()) {
        QString message = settingsWritten ? QStringLiteral("cannot create the database: %1 %2").arg(e.number).arg(e.text)
                                          : QStringLiteral("the settings store cannot be written (%1); the database "
                                                           "was left as it was")
                                                .arg(platform::SettingsStore::folder());
        const QStringList byKey = storeFiles.PutBack();
        QList<EarlierSetting> rest;
        for (const EarlierSetting& s : earlier)
            if (byKey.contains(s.setting.application))
                rest.append(s);
        if (!PutBackSettings(rest))
            message += QStringLiteral("; the settings store could not be put back as it was (%1)")
                           .arg(platform::SettingsStore::folder());
        return fail(message);
    }
    db.close();
    // The station's rows are there: the installation is whole. A mark that cannot be removed
    // is removed by the station's start, which finds the rows.
    (void)platform::SettingsStore::DeleteSetting(QStringLiteral("VBulmix"), QStringLiteral("BASE"),
                                                 QString::fromLatin1(kReglageInstallationEnCours));
    if (!onServer)
        QFile::setPermissions(r.databasePath, kDatabasePermissions);
    r.ok = true;
    r.message = QStringLiteral("installation created: %1").arg(platform::ShownBaseText(r.databasePath));
    return r;
}

InstallResult MovePeerPorts(const InstallOptions& options)
{
    InstallResult r;
    r.databasePath = options.databasePath.isEmpty() ? DefaultDatabasePath(options.baseFolder) : options.databasePath;
    if (options.station < 1 || options.station > 4) {
        r.message = QStringLiteral("station number must be 1 to 4");
        return r;
    }
    if (!options.simulated) {
        r.message = QStringLiteral("no ports given");
        return r;
    }
    if (!platform::IsServerText(r.databasePath) && !QFileInfo::exists(r.databasePath)) {
        r.message = QStringLiteral("no installation at %1").arg(r.databasePath);
        return r;
    }
    const SimulatedPeers& peers = *options.simulated;
    const QString loopback = QString::fromLatin1(kLoopback) + QLatin1Char(':');
    const QString web = QStringLiteral("http://") + loopback;
    const QString now = platform::SqlDateTime(QDateTime::currentDateTime());
    QStringList changes;
    platform::Database db;
    platform::DbError e = db.open(r.databasePath);
    if (e.ok())
        e = db.begin();
    const auto fail = [&](const QString& message) {
        (void)db.rollback(); // the error is what gets reported
        db.close();
        r.message = QStringLiteral("%1; nothing was changed").arg(message);
        return r;
    };
    if (e.failed())
        return fail(QStringLiteral("cannot open %1: %2 %3").arg(platform::ShownBaseText(r.databasePath)).arg(e.number).arg(e.text));

    // This station's device entries.
    const struct {
        const char* key;
        quint16 port;
    } devices[] = {{"ComChargeur", peers.xzPort},   {"ComLasers", peers.lasersPort}, {"ComLeds", peers.ledsPort},
                   {"ComScanner", peers.scannerPort}, {"ComLaserZ", peers.laserZPort}};
    for (const auto& d : devices) {
        const QString key = QString::fromLatin1(d.key);
        QVariant value;
        e = db.value(QStringLiteral("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeVariable = ? AND CodeChargeur = ?"),
                     {key, options.station}, value);
        if (e.failed())
            return fail(QStringLiteral("cannot read %1: %2 %3").arg(key).arg(e.number).arg(e.text));
        const QString before = value.toString();
        if (!before.startsWith(loopback)) {
            if (key == QLatin1String("ComChargeur"))
                return fail(QStringLiteral("station %1 of %2 is not a simulated installation (ComChargeur \"%3\")")
                                .arg(options.station)
                                .arg(platform::ShownBaseText(r.databasePath), before));
            continue; // a device the installation did not put on a peer
        }
        const QString after = Loopback(d.port);
        if (after == before)
            continue;
        e = db.exec(QStringLiteral("UPDATE ULX_ParamChargeurs SET Valeur = ?, DateModif = ?, usermodif = ? WHERE "
                                   "CodeVariable = ? AND CodeChargeur = ?"),
                    {after, now, QString::fromLatin1(kAuteurInstallation), key, options.station});
        if (e.failed())
            return fail(QStringLiteral("cannot write %1: %2 %3").arg(key).arg(e.number).arg(e.text));
        changes << QStringLiteral("%1 %2 -> %3").arg(key, before, after);
    }

    // The siblings' general parameters, when they are on the loopback.
    QVariant brecomAddress;
    e = db.value(QStringLiteral("SELECT Valeur FROM ParamInitBRECOM WHERE CodeVariable = 'ReseauAdrBrecom'"), {},
                 brecomAddress);
    const bool siblingsHere = brecomAddress.toString() == QLatin1String(kLoopback);
    const struct {
        const char* key;
        QString value;
        bool here;
    } general[] = {
        {"PocketTCPport", QString::number(peers.brecomPort), siblingsHere},
        {"ReseauPortBrecom", QString::number(peers.brelithUdpPort), siblingsHere},
        {"URLsiteProduits", web + QString::number(peers.tarvexPort), true},
    };
    for (const auto& g : general) {
        if (e.failed())
            break;
        const QString key = QString::fromLatin1(g.key);
        QVariant value;
        e = db.value(QStringLiteral("SELECT Valeur FROM ParamInitBRECOM WHERE CodeVariable = ?"), {key}, value);
        const QString before = value.toString();
        if (e.failed() || !g.here || before.isEmpty() || before == g.value ||
            (key == QLatin1String("URLsiteProduits") && !before.startsWith(web)))
            continue;
        e = db.exec(QStringLiteral("UPDATE ParamInitBRECOM SET Valeur = ?, DateModif = ?, utilmodif = 'install' WHERE "
                                   "CodeVariable = ?"),
                    {g.value, now, key});
        changes << QStringLiteral("%1 %2 -> %3").arg(key, before, g.value);
    }
    if (e.ok())
        e = db.commit();
    if (e.failed())
        return fail(QStringLiteral("cannot move the ports: %1 %2").arg(e.number).arg(e.text));
    db.close();
    r.ok = true;
    r.message = changes.isEmpty() ? QStringLiteral("ports unchanged")
                                  : QStringLiteral("ports moved: %1").arg(changes.join(QStringLiteral(", ")));
    return r;
}

QString CreateStationDatabase(const QString& path, int station, bool join)
{
    platform::Database db;
    OpenedBase opened;
    platform::DbError e = OpenNewBase(db, path, station, join, opened);
    // One transaction: one write to disk.
    if (e.ok())
        e = db.begin();
    if (e.ok())
        e = WriteStationRows(db, station);
    if (e.ok())
        e = db.commit();
    if (e.ok())
        return {};
    (void)db.rollback(); // the error is what gets reported
    db.close();
    if (opened.created)
        RemoveDatabase(path);
    return QStringLiteral("%1 %2").arg(e.number).arg(e.text);
}

} // namespace peers
