// The start of a station whose installation was stopped before its base's commit.
#include "peers/install/Installation.h"
#include "platform/db/Database.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/PosteDemarre.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <thread>

namespace {

using platform::SettingsStore;

int Compte(const QString& base, const QString& sql)
{
    platform::Database db;
    QVariant v;
    EXPECT_TRUE(db.open(base).ok());
    if (!db.tableExists("ULX_ParamChargeurs"))
        return 0;
    EXPECT_TRUE(db.value(sql, {}, v).ok()) << sql.toStdString();
    return v.toInt();
}

// Until sql answers a count above 0 on base (real time, at most a minute).
bool Attend(const platform::Database& base, const QString& sql)
{
    for (int i = 0; i < 6000; ++i) {
        QVariant n;
        if (base.value(sql, {}, n).ok() && n.toInt() > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

// The installer is killed at its commit: its settings name the base, which holds nothing of
// this station. Started first, the station tells the operator what to run and writes nothing;
// the installer's run again then ends with a whole installation, and the station starts there.
TEST(InstallationInachevee, AStationStartedBeforeTheRunAgainLeavesTheBaseToTheInstaller)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "the base's commit is held on a server while the installer is killed";
    TestEnvironment env;
    QString error;
    const QString base = testbases::NewBase({}, "tuee", error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    {
        // Station 1, installed from another PC of the pharmacy.
        TestEnvironment autrePoste;
        peers::InstallOptions un;
        un.baseFolder = autrePoste.baseFolder();
        un.databasePath = base;
        const peers::InstallResult r = peers::CreateInstallation(un);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
    }
    platform::Database admin;
    ASSERT_TRUE(admin.open(base).ok());
    // The commit of station 2's rows waits, so that the installer is killed there.
    ASSERT_TRUE(admin.exec("CREATE FUNCTION commit_lent() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN PERFORM pg_sleep(120); RETURN NULL; END$$").ok());
    ASSERT_TRUE(admin.exec("CREATE CONSTRAINT TRIGGER commit_lent AFTER INSERT ON ULX_ParamChargeurs DEFERRABLE "
                           "INITIALLY DEFERRED FOR EACH ROW WHEN (new.CodeChargeur = 2) EXECUTE FUNCTION commit_lent()")
                    .ok());
    QProcess installeur;
    installeur.start(QStringLiteral(BRELITH_INSTALL),
                     {"--base", env.baseFolder(), "--server", base, "--station", "2"});
    ASSERT_TRUE(installeur.waitForStarted());
    const char* const dort = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                             "wait_event = 'PgSleep'";
    ASSERT_TRUE(Attend(admin, dort)) << installeur.readAllStandardError().toStdString();
    installeur.kill();
    ASSERT_TRUE(installeur.waitForFinished());
    // The server ends the session of the killed program (at once here, not at its next write).
    ASSERT_TRUE(admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND wait_event = 'PgSleep'").ok());
    ASSERT_TRUE(Attend(admin, "SELECT CASE WHEN count(*) = 0 THEN 1 ELSE 0 END FROM pg_stat_activity WHERE datname = "
                              "current_database() AND wait_event = 'PgSleep'"));
    ASSERT_TRUE(admin.exec("DROP FUNCTION commit_lent() CASCADE").ok());
    ASSERT_EQ(SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut"), base);
    const QString station2 = "SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = 2";
    ASSERT_EQ(Compte(base, station2), 0);

    {
        PosteDemarre poste(env);
        const bool charge = poste.demarrage.Chargement(QStringLiteral("CHG=2"));
        EXPECT_FALSE(charge);
        if (charge) {
            poste.demarrage.Activation();
            poste.demarrage.Dechargement();
        }
        EXPECT_TRUE(poste.op.ended);
        ASSERT_EQ(poste.op.prompts.size(), 1) << poste.op.zone.toStdString();
        const QString texte = poste.op.prompts[0].text;
        EXPECT_TRUE(texte.contains("n'est pas terminée") && texte.contains("brelith-install pour le poste 2"))
            << texte.toStdString();
    }
    EXPECT_EQ(Compte(base, station2), 0);

    peers::InstallOptions deux;
    deux.baseFolder = env.baseFolder();
    deux.databasePath = base;
    deux.station = 2;
    const peers::InstallResult r = peers::CreateInstallation(deux);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(Compte(base, station2 + " AND Categorie = 'Communication' AND usermodif = 'install'"), 6);
    {
        PosteDemarre poste(env);
        EXPECT_TRUE(poste.demarrage.Chargement(QStringLiteral("CHG=2"))) << poste.op.zone.toStdString();
        EXPECT_TRUE(poste.op.prompts.isEmpty());
    }
    admin.close();
    testbases::DropBase(base);
}
