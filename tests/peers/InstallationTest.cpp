#include "peers/install/Installation.h"

#include "platform/db/Database.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFileInfo>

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
