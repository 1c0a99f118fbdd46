#include "peers/install/Installation.h"

#include "platform/db/Database.h"
#include "platform/settings/SettingsStore.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "tests/support/DisquePlein.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtEndian>

#include <optional>
#include <tuple>

namespace installation_test {

namespace {

int Compte(const QString& base, const QString& sql)
{
    platform::Database db;
    QVariant v;
    EXPECT_TRUE(db.open(base).ok());
    EXPECT_TRUE(db.value(sql, {}, v).ok()) << sql.toStdString();
    return v.toInt();
}

// The base a test installs in: a new database of the server, or the installation's file.
QString BaseInstallee(const QString& baseFolder, const char* stem, QString& error)
{
    return testbases::OnServer() ? testbases::NewBase({}, stem, error) : peers::DefaultDatabasePath(baseFolder);
}

// The options of station 1 in base; joining, of station 2 once station 1 is installed there.
peers::InstallOptions OptionsDuPoste(const QString& baseFolder, const QString& base, bool joinsStationOne)
{
    peers::InstallOptions o;
    o.baseFolder = baseFolder;
    o.databasePath = base;
    if (joinsStationOne) {
        const peers::InstallResult un = peers::CreateInstallation(o);
        EXPECT_TRUE(un.ok) << un.message.toStdString();
        o.station = 2;
        o.joinDatabase = true;
    }
    return o;
}

QStringList Lignes(const QString& base, const QString& sql)
{
    platform::Database db;
    EXPECT_TRUE(db.open(base).ok());
    return LignesBase(db, sql);
}

// A WAV file is whole when its length is the one its RIFF header gives.
bool SonEntier(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wav = f.readAll();
    return wav.size() >= 8 && wav.startsWith("RIFF") && qFromLittleEndian<quint32>(wav.constData() + 4) + 8 == quint32(wav.size());
}

} // namespace

TEST(Installation, CreatesAStartableInstallation)
{
    TestEnvironment env;
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.station = 2;
    const peers::InstallResult r = peers::CreateInstallation(o);
    ASSERT_TRUE(r.ok) << r.message.toStdString();

    // The station finds its database through the settings store, as at start-up.
    const QString path = platform::SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut");
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(r.databasePath).canonicalFilePath());

    platform::Database db;
    ASSERT_TRUE(db.open(path).ok());
    QVariant v;
    ASSERT_TRUE(db.value("SELECT Valeur FROM ParamInitBRECOM WHERE Categorie = 'VERSION' AND "
                         "CodeVariable = 'versionVBbrelith'", {}, v).ok());
    EXPECT_EQ(v.toString(), "v3.5.37");
    // Empty device settings for this station: no port is opened at the first start.
    QList<QSqlRecord> rows;
    ASSERT_TRUE(db.rows("SELECT CodeVariable, Valeur FROM ULX_ParamChargeurs WHERE CodeChargeur = ? "
                        "AND Categorie = 'Communication' ORDER BY CodeVariable", {2}, rows).ok());
    QStringList keys;
    for (const auto& row : rows) {
        keys << row.value(0).toString();
        EXPECT_EQ(row.value(1).toString(), QString()) << row.value(0).toString().toStdString();
    }
    EXPECT_EQ(keys, (QStringList{"ComChargeur", "ComGripper", "ComLasers", "ComLaserZ", "ComLeds", "ComScanner"}));
    EXPECT_TRUE(db.tableExists("ULX_ListeProduits"));
    EXPECT_TRUE(db.tableExists("Req_positProdFacade_V1"));
}

TEST(Installation, RefusesToOverwriteAndChecksItsInput)
{
    TestEnvironment env;
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    ASSERT_TRUE(peers::CreateInstallation(o).ok);
    {
        platform::Database db;
        ASSERT_TRUE(db.open(peers::DefaultDatabasePath(o.baseFolder)).ok());
        ASSERT_TRUE(db.exec("INSERT INTO PRODUITS (CIP) VALUES ('keep me')").ok());
    }
    const peers::InstallResult again = peers::CreateInstallation(o);
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.message.contains("already exists"));
    platform::Database db;
    ASSERT_TRUE(db.open(peers::DefaultDatabasePath(o.baseFolder)).ok());
    QVariant v;
    ASSERT_TRUE(db.value("SELECT count(*) FROM PRODUITS", {}, v).ok());
    EXPECT_EQ(v.toInt(), 1);

    peers::InstallOptions bad = o;
    bad.databasePath = env.path("other.db");
    bad.station = 5;
    EXPECT_FALSE(peers::CreateInstallation(bad).ok);
    EXPECT_FALSE(QFileInfo::exists(bad.databasePath));
}

// A connection text the server's library reads otherwise than meant, or that holds a password,
// is refused before anything is made, in the installer's language, and never shown as written.
TEST(Installation, ARefusedConnectionTextChangesNothingAndIsNeverShownAsWritten)
{
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ulmix:Sekr?3tA6@host/brelith", "the password must not be in the connection text"},
        {"postgresql://h/b?sslmode=prefer%09password=Sekr3t", "cannot be read"},
        {"postgresql://h/b?application_name=st%0Apassword%3DSekr3t", "invalid value of 'application_name'"},
        {"postgresql://h/b?user=ulmix?password=Sekr3tC1", "cannot be read"},
        {"host=h dbname=b password=Sekr3t", "the password must not be in the connection text"},
        {"host=h dbname=b options=-cfoo", "option 'options' is not accepted"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        TestEnvironment env;
        peers::InstallOptions o;
        o.baseFolder = env.baseFolder() + "neuve";
        o.databasePath = text;
        const peers::InstallResult r = peers::CreateInstallation(o);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.startsWith("cannot create the database: -1 connection text " +
                                         platform::ShownBaseText(text) + ": ") &&
                    r.message.contains(reason) && r.message.endsWith("; nothing was changed"))
            << r.message.toStdString();
        EXPECT_FALSE(r.message.contains("Sekr")) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(o.baseFolder));
        EXPECT_EQ(platform::SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut"), QString());
    }
}

// On a server the stations of a pharmacy share one database: the first creates the schema in
// the empty database, the next join it with their own rows; nothing is ever dropped, and a
// database that holds something else, or the station already, is refused untouched.
TEST(Installation, StationsJoinOneServerDatabase)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "needs the test server";
    TestEnvironment env;
    QString error;
    const QString base = testbases::NewBase({}, "partagee", error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    for (int station : {1, 2}) {
        peers::InstallOptions o;
        o.baseFolder = env.baseFolder();
        o.databasePath = base;
        o.station = station;
        const peers::InstallResult r = peers::CreateInstallation(o);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
    }
    EXPECT_EQ(platform::SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut"), base);
    // The file base's password is not the server role's: the user's password file gives it.
    EXPECT_EQ(platform::SettingsStore::GetSetting("VBulmix", "BASE", "MotDePasseBase"), QString());

    platform::Database db;
    ASSERT_TRUE(db.open(base).ok());
    QVariant v;
    ASSERT_TRUE(db.value("SELECT count(*) FROM ParamInitBRECOM WHERE CodeVariable = 'versionVBbrelith'", {}, v).ok());
    EXPECT_EQ(v.toInt(), 1);
    ASSERT_TRUE(db.value("SELECT count(DISTINCT CodeChargeur) FROM ULX_ParamChargeurs", {}, v).ok());
    EXPECT_EQ(v.toInt(), 2);

    peers::InstallOptions again;
    again.baseFolder = env.baseFolder();
    again.databasePath = base;
    again.station = 2;
    const peers::InstallResult twice = peers::CreateInstallation(again);
    EXPECT_FALSE(twice.ok);
    EXPECT_TRUE(twice.message.contains("station 2 is installed already")) << twice.message.toStdString();

    const QString other = testbases::NewBase({}, "autre", error);
    ASSERT_FALSE(other.isEmpty()) << error.toStdString();
    {
        platform::Database foreign;
        ASSERT_TRUE(foreign.open(other).ok());
        ASSERT_TRUE(foreign.exec("CREATE TABLE comptes (n integer)").ok());
    }
    again.databasePath = other;
    const peers::InstallResult refused = peers::CreateInstallation(again);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.contains("is not empty")) << refused.message.toStdString();
    platform::Database check;
    ASSERT_TRUE(check.open(other).ok());
    EXPECT_TRUE(check.tableExists("comptes"));
    EXPECT_FALSE(check.tableExists("ULX_ListeProduits"));

    // A database that would sort or fold letters otherwise than the file base.
    const QString linguistic = testbases::NewBase({}, "langue", error, "C.UTF-8");
    ASSERT_FALSE(linguistic.isEmpty()) << error.toStdString();
    again.databasePath = linguistic;
    const peers::InstallResult locale = peers::CreateInstallation(again);
    EXPECT_FALSE(locale.ok);
    EXPECT_TRUE(locale.message.contains("locale (C.UTF-8 / C.UTF-8)") && locale.message.contains("nothing was changed"))
        << locale.message.toStdString();
    platform::Database untouched;
    ASSERT_TRUE(untouched.open(linguistic).ok());
    EXPECT_FALSE(untouched.tableExists("ULX_ListeProduits"));
}

// A second station joins the file of the first: its own rows added, the first's rows and the
// shared rows kept; it joins once, and a failed join leaves the file as it was.
TEST(Installation, ASecondStationJoinsTheFileOfTheFirst)
{
    TestEnvironment env;
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    ASSERT_TRUE(peers::CreateInstallation(o).ok);
    const QString base = peers::DefaultDatabasePath(o.baseFolder);
    {
        platform::Database db;
        ASSERT_TRUE(db.open(base).ok());
        ASSERT_TRUE(db.exec("INSERT INTO PRODUITS (CIP) VALUES ('keep me')").ok());
    }
    const auto compte = [&](const QString& sql) { return Compte(base, sql); };

    peers::InstallOptions deux = o;
    deux.station = 2;
    deux.databasePath = base;
    deux.joinDatabase = true;
    const peers::InstallResult r = peers::CreateInstallation(deux);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(compte("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = 1"), 6);
    EXPECT_EQ(compte("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = 2"), 6);
    EXPECT_EQ(compte("SELECT count(*) FROM ParamInitBRECOM WHERE CodeVariable = 'versionVBbrelith'"), 1);
    EXPECT_EQ(compte("SELECT count(*) FROM PRODUITS"), 1);

    const peers::InstallResult encore = peers::CreateInstallation(deux);
    EXPECT_FALSE(encore.ok);
    EXPECT_TRUE(encore.message.contains("installed already")) << encore.message.toStdString();
    EXPECT_EQ(compte("SELECT count(*) FROM PRODUITS"), 1);

    peers::InstallOptions rien = deux;
    rien.station = 3;
    rien.databasePath = env.path("absent.db");
    EXPECT_FALSE(peers::CreateInstallation(rien).ok);
    EXPECT_FALSE(QFileInfo::exists(rien.databasePath));
}

// An installation that fails on a missing program can be run again once the program is there,
// on a file as on a server: the failed run leaves nothing of the station behind, and the rows of
// a station installed before are kept.
TEST(Installation, AFailedInstallationCanBeRunAgain)
{
    struct Case {
        const char* name;
        bool joinsStationOne; // a second station joins the base of the first
        bool demoStore;
        bool missingUpdater;  // else the gripper program is missing
    };
    const Case cases[] = {
        {"no gripper program", false, false, false},
        {"no gripper program, joining", true, false, false},
        {"no update program, demo store", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        const QString program = env.path("programme");
        {
            QFile f(program);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QString error;
        const QString base = BaseInstallee(env.baseFolder(), "reprise", error);
        ASSERT_FALSE(base.isEmpty()) << error.toStdString();
        const auto compte = [&](const QString& sql) { return Compte(base, sql); };
        peers::InstallOptions o = OptionsDuPoste(env.baseFolder(), base, c.joinsStationOne);
        o.simulated = peers::SimulatedPeers{};
        o.demoStore = c.demoStore;
        o.simulated->gripperProgram = c.missingUpdater ? program : env.path("absent");
        o.simulated->updateProgram = c.missingUpdater ? env.path("absent") : QString();
        const peers::InstallResult failed = peers::CreateInstallation(o);
        EXPECT_FALSE(failed.ok);
        EXPECT_TRUE(failed.message.contains(c.missingUpdater ? "no update program" : "no gripper program"))
            << failed.message.toStdString();

        o.simulated->gripperProgram = program;
        o.simulated->updateProgram = c.missingUpdater ? program : QString();
        const peers::InstallResult r = peers::CreateInstallation(o);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(compte(QStringLiteral("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = %1 AND "
                                        "CodeVariable = 'NomProgGrevon'").arg(o.station)),
                  1);
        if (c.joinsStationOne) {
            EXPECT_EQ(compte("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = 1"), 6);
        }
        testbases::DropBase(base);
    }
}

// A failed installation puts the settings store's files back whole, the sections it opened
// included; a successful one leaves as they are the settings it has no value for (on a server,
// the password of the base the pharmacy set).
TEST(Installation, TheSettingsStoreIsPutBackWholeAndKeepsWhatTheInstallerHasNoValueFor)
{
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "a settings file before" : "no settings file before");
        TestEnvironment env;
        QString error;
        const QString base = BaseInstallee(env.baseFolder(), "reglages", error);
        ASSERT_FALSE(base.isEmpty()) << error.toStdString();
        const QString ulmix = platform::SettingsStore::fileOf("VBulmix");
        const QString brecom = platform::SettingsStore::fileOf("VBbrecom");
        const auto contenu = [&] {
            QFile f(ulmix);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<absent>");
        };
        const QString avant = existed ? QStringLiteral("; notes de la pharmacie\r\n[EtatProgramme]\r\nEtatUlmix=Close\r\n")
                                      : QStringLiteral("<absent>");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ulmix).absolutePath()));
        if (existed) {
            QFile f(ulmix);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(avant.toUtf8()), avant.toUtf8().size());
        }
        // The siblings' file cannot be written: the installation fails at its last setting.
        ASSERT_TRUE(QDir().mkpath(brecom));
        peers::InstallOptions o;
        o.baseFolder = env.baseFolder();
        o.databasePath = base;
        const peers::InstallResult failed = peers::CreateInstallation(o);
        EXPECT_FALSE(failed.ok);
        EXPECT_TRUE(failed.message.contains("settings store cannot be written")) << failed.message.toStdString();
        EXPECT_EQ(contenu(), avant);
        ASSERT_TRUE(QDir().rmdir(brecom));

        const bool server = testbases::OnServer();
        if (server) {
            ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "BASE", "MotDePasseBase", "MdP-pharmacie"));
        }
        const peers::InstallResult r = peers::CreateInstallation(o);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        if (server) {
            EXPECT_EQ(platform::SettingsStore::GetSetting("VBulmix", "BASE", "MotDePasseBase"), QStringLiteral("MdP-pharmacie"));
        }
        // Whole: no mark of an installation under way is left.
        EXPECT_EQ(platform::SettingsStore::GetSetting("VBulmix", "BASE", "InstallationEnCours", "(aucune)"),
                  QStringLiteral("(aucune)"));
        testbases::DropBase(base);
    }
}

// A station installed on the file base, then onto a server: the file base's password is no
// role's, and the station would send it in place of the user's password file's. The server's
// installation removes it (a failed one puts it back with the rest).
TEST(Installation, AStationMovedFromItsFileOntoAServerKeepsNoFilePassword)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "needs the test server";
    TestEnvironment env;
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.databasePath = peers::DefaultDatabasePath(env.baseFolder());
    ASSERT_TRUE(peers::CreateInstallation(o).ok);
    const auto password = [] {
        return platform::SettingsStore::GetSetting("VBulmix", "BASE", "MotDePasseBase", "(aucun)");
    };
    const QString filePassword = password();
    ASSERT_NE(filePassword, "(aucun)");
    QString error;
    o.databasePath = testbases::NewBase({}, "depuis_fichier", error);
    ASSERT_FALSE(o.databasePath.isEmpty()) << error.toStdString();

    const QString brecom = platform::SettingsStore::fileOf("VBbrecom");
    ASSERT_TRUE(QFile::rename(brecom, brecom + ".avant"));
    ASSERT_TRUE(QDir().mkpath(brecom));
    EXPECT_FALSE(peers::CreateInstallation(o).ok);
    // Compared, never printed: a secret.
    EXPECT_TRUE(password() == filePassword) << "the file base's password was not put back";
    ASSERT_TRUE(QDir().rmdir(brecom));
    ASSERT_TRUE(QFile::rename(brecom + ".avant", brecom));

    const peers::InstallResult r = peers::CreateInstallation(o);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(password() == "(aucun)") << "the file base's password is left";
    EXPECT_EQ(platform::SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut"), o.databasePath);
    testbases::DropBase(o.databasePath);
}

// A disk that fills while the installation writes the settings store, a sound, or the base's
// commit (a server's base refuses the commit instead): the failed run leaves no row of the
// station and the settings store as it was, so that nothing names a base without the station;
// once there is space again, the run again installs the station once, with whole files. A
// joining station is installed as on another computer of the pharmacy, with settings of its
// own.
TEST(Installation, AnInstallationStoppedByAFullDiskCanBeRunAgain)
{
    enum class Plein { Reglages, Sons, Base };
    struct Case {
        const char* name;
        Plein plein;
        bool joinsStationOne;
        bool demoStore;
    };
    const Case cases[] = {
        {"settings store full", Plein::Reglages, false, false},
        {"settings store full, joining", Plein::Reglages, true, false},
        {"a sound cut short", Plein::Sons, false, true},
        {"base full at the commit, joining", Plein::Base, true, false},
    };
    constexpr qint64 kPetit = 1024 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool server = testbases::OnServer();
        TestEnvironment premier;
        // On the file engine, the base's folder on a disk of its own, before the base is made.
        std::optional<DisquePlein> disqueBase;
        if (c.plein == Plein::Base && !server) {
            disqueBase.emplace(QFileInfo(peers::DefaultDatabasePath(premier.baseFolder())).absolutePath(), kPetit);
            if (!disqueBase->Monte())
                GTEST_SKIP() << "no right to mount a small file system here";
        }
        QString error;
        const QString base = BaseInstallee(premier.baseFolder(), "plein", error);
        ASSERT_FALSE(base.isEmpty()) << error.toStdString();
        const auto compte = [&](const QString& sql) { return Compte(base, sql); };
        peers::InstallOptions o = OptionsDuPoste(premier.baseFolder(), base, c.joinsStationOne);
        std::optional<TestEnvironment> autrePoste;
        if (c.joinsStationOne) {
            autrePoste.emplace();
            o.baseFolder = autrePoste->baseFolder();
        }
        if (c.demoStore) {
            o.simulated = peers::SimulatedPeers{};
            o.demoStore = true;
        }
        const QString sons = CheminLocal(o.baseFolder, PathFichSonParDefaut());
        std::optional<DisquePlein> disque;
        if (c.plein != Plein::Base) {
            disque.emplace(c.plein == Plein::Reglages ? platform::SettingsStore::folder() : sons, kPetit);
            if (!disque->Monte())
                GTEST_SKIP() << "no right to mount a small file system here";
        }

        // A reader keeps the file base's shared files open: only the commit then needs space.
        platform::Database lecteur;
        if (c.plein == Plein::Base && !server) {
            ASSERT_TRUE(lecteur.open(base).ok());
            QVariant v;
            ASSERT_TRUE(lecteur.value("SELECT count(*) FROM ParamInitBRECOM", {}, v).ok());
        }
        if (c.plein == Plein::Base && server) {
            // Checked only when the transaction commits, as a full disk is found.
            ASSERT_TRUE(lecteur.open(base).ok());
            ASSERT_TRUE(lecteur.exec("CREATE FUNCTION refus_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN RAISE EXCEPTION 'disque plein'; END$$").ok());
            ASSERT_TRUE(lecteur.exec("CREATE CONSTRAINT TRIGGER refus_commit AFTER INSERT ON ULX_ParamChargeurs "
                                     "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (new.CodeChargeur = 2) "
                                     "EXECUTE FUNCTION refus_commit()").ok());
        } else {
            DisquePlein& plein = c.plein == Plein::Base ? *disqueBase : *disque;
            // Room for half a sound: the first is cut short.
            ASSERT_TRUE(plein.Remplit(c.plein == Plein::Sons ? 4096 : 0));
        }
        const peers::InstallResult failed = peers::CreateInstallation(o);
        EXPECT_FALSE(failed.ok);
        EXPECT_TRUE(failed.message.contains(c.plein == Plein::Reglages ? "settings store cannot be written"
                                            : c.plein == Plein::Sons   ? "cannot write"
                                                                       : "cannot create the database"))
            << failed.message.toStdString();
        if (c.joinsStationOne) {
            EXPECT_EQ(compte("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = 2"), 0);
        } else if (server) {
            platform::Database db;
            ASSERT_TRUE(db.open(base).ok());
            EXPECT_FALSE(db.tableExists("ULX_ParamChargeurs"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(base));
        }
        for (const auto& [application, section, key] :
             {std::tuple{"VBbrecom", "GENERAL", "BaseFicDefaut"}, std::tuple{"VBulmix", "BASE", "MotDePasseBaseReference"}})
            EXPECT_EQ(platform::SettingsStore::GetSetting(application, section, key, "(none)"), QString("(none)")) << key;

        if (c.plein == Plein::Base && server) {
            ASSERT_TRUE(lecteur.exec("DROP FUNCTION refus_commit() CASCADE").ok());
        } else {
            ASSERT_TRUE((c.plein == Plein::Base ? *disqueBase : *disque).Libere());
        }
        lecteur.close();
        const peers::InstallResult r = peers::CreateInstallation(o);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(compte(QStringLiteral("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = %1 AND "
                                        "Categorie = 'Communication'")
                             .arg(o.station)),
                  6);
        if (c.joinsStationOne) {
            EXPECT_EQ(compte("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = 1"), 6);
        }
        EXPECT_EQ(platform::SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut"),
                  server ? base : QFileInfo(base).absoluteFilePath());
        if (c.plein == Plein::Sons) {
            for (const Son son : TousLesSons())
                EXPECT_TRUE(SonEntier(CheminSon(sons, NomSon(son)))) << NomSon(son).toStdString();
        }
        disque.reset();
        autrePoste.reset();
        testbases::DropBase(base);
    }
}

// A run killed before its commit leaves a database file without any table, which the settings
// store may name already: the run again takes it. Any other file is refused and kept as it was,
// another program's base too (opening it would change its journal mode).
TEST(Installation, ABaseFileLeftWithoutTablesIsTakenByTheRunAgain)
{
    if (testbases::OnServer())
        GTEST_SKIP() << "a file base";
    enum class Fichier { Vide, SansTable, Texte, AutreBase };
    const struct {
        const char* name;
        Fichier fichier;
        bool taken;
    } cases[] = {{"an empty file", Fichier::Vide, true},
                 {"a base whose first transaction never ended", Fichier::SansTable, true},
                 {"a text", Fichier::Texte, false},
                 {"another program's base", Fichier::AutreBase, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        const QString base = peers::DefaultDatabasePath(env.baseFolder());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(base).absolutePath()));
        if (c.fichier == Fichier::SansTable) {
            platform::Database db;
            ASSERT_TRUE(db.createNew(base).ok());
            ASSERT_TRUE(db.begin().ok());
            ASSERT_TRUE(db.exec("CREATE TABLE ULX_ParamChargeurs (CodeChargeur integer)").ok());
        } else if (c.fichier == Fichier::AutreBase) {
            {
                QSqlDatabase autre = QSqlDatabase::addDatabase("QSQLITE", "autre");
                autre.setDatabaseName(base);
                ASSERT_TRUE(autre.open());
                ASSERT_TRUE(QSqlQuery(autre).exec("CREATE TABLE notes (texte text)"));
            }
            QSqlDatabase::removeDatabase("autre");
        } else {
            QFile f(base);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (c.fichier == Fichier::Texte) {
                ASSERT_GT(f.write("notes de la pharmacie\n"), 0);
            }
        }
        const auto contenu = [&] {
            QFile f(base);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        };
        const QByteArray avant = contenu();
        peers::InstallOptions o;
        o.baseFolder = env.baseFolder();
        const peers::InstallResult r = peers::CreateInstallation(o);
        if (c.taken) {
            EXPECT_TRUE(r.ok) << r.message.toStdString();
            EXPECT_EQ(Compte(base, "SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = 1"), 6);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.message.contains("already exists")) << r.message.toStdString();
            EXPECT_EQ(contenu(), avant);
        }
    }
}

// A second simulated station joins the base of the first with peers of its own (on another
// computer of the pharmacy): it adds its own rows only. The rows the stations share (the
// siblings' address and ports, the online product base, the demo's codes) stay as the first
// station wrote them, once each, and the first station's own rows are untouched.
TEST(Installation, ASimulatedStationJoiningChangesNothingOfTheFirst)
{
    TestEnvironment premier;
    QString error;
    const QString base = BaseInstallee(premier.baseFolder(), "deux", error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    peers::InstallOptions o = OptionsDuPoste(premier.baseFolder(), base, false);
    o.simulated = peers::SimulatedPeers{};
    o.demoStore = true;
    ASSERT_TRUE(peers::CreateInstallation(o).ok);
    const QString partages = "SELECT Categorie, CodeVariable, Valeur FROM ParamInitBRECOM ORDER BY CodeVariable, Valeur";
    const QString duPremier =
        "SELECT CodeVariable, Valeur FROM ULX_ParamChargeurs WHERE CodeChargeur = 1 ORDER BY CodeVariable";
    const QStringList partagesAvant = Lignes(base, partages);
    const QStringList premierAvant = Lignes(base, duPremier);
    ASSERT_EQ(partagesAvant.filter("|ReseauAdrBrecom|").size(), 1);

    {
        TestEnvironment second;
        peers::SimulatedPeers autres;
        for (quint16* port : {&autres.xzPort, &autres.lasersPort, &autres.ledsPort, &autres.brecomPort,
                              &autres.brelithUdpPort, &autres.scannerPort, &autres.laserZPort, &autres.tarvexPort})
            *port += 100;
        o.baseFolder = second.baseFolder();
        o.station = 2;
        o.joinDatabase = true;
        o.simulated = autres;
        const peers::InstallResult r = peers::CreateInstallation(o);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(Lignes(base, "SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeChargeur = 2 AND "
                               "CodeVariable = 'ComChargeur'"),
                  QStringList{QStringLiteral("127.0.0.1:%1").arg(autres.xzPort)});
    }
    EXPECT_EQ(Lignes(base, partages), partagesAvant);
    EXPECT_EQ(Lignes(base, duPremier), premierAvant);
    testbases::DropBase(base);
}

} // namespace installation_test
