#include "peers/install/Installation.h"

#include "platform/db/Database.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

int Compte(const QString& base, const QString& sql)
{
    platform::Database db;
    QVariant v;
    EXPECT_TRUE(db.open(base).ok());
    EXPECT_TRUE(db.value(sql, {}, v).ok()) << sql.toStdString();
    return v.toInt();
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
        const QString base = testbases::OnServer() ? testbases::NewBase({}, "reprise", error)
                                                   : peers::DefaultDatabasePath(env.baseFolder());
        ASSERT_FALSE(base.isEmpty()) << error.toStdString();
        const auto compte = [&](const QString& sql) { return Compte(base, sql); };
        peers::InstallOptions o;
        o.baseFolder = env.baseFolder();
        o.databasePath = base;
        if (c.joinsStationOne) {
            ASSERT_TRUE(peers::CreateInstallation(o).ok);
            o.station = 2;
            o.joinDatabase = true;
        }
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
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(compte(QStringLiteral("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = %1 AND "
                                        "CodeVariable = 'NomProgGrevon'").arg(o.station)),
                  1);
        if (c.joinsStationOne) {
            EXPECT_EQ(compte("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = 1"), 6);
        }
        testbases::DropBase(base);
    }
}
