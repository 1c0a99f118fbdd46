// The settings files that hold the station's secrets, as the installer writes them and the
// station rewrites them.
#include "peers/install/Installation.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/PosteDemarre.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

namespace reglages_secrets_test {

using platform::SettingsStore;

namespace {

// The file's permission bits; -1 when it is not there.
int Mode(const QString& application)
{
    struct stat st {};
    if (::stat(QFile::encodeName(SettingsStore::fileOf(application)).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

} // namespace

// VBulmix.ini holds the bases' passwords and the service constants: readable by its owner
// only once installed, and again once the station has rewritten it, were it left readable by
// all (as installations of earlier versions left it).
TEST(ReglagesSecrets, VBulmixIsItsOwnersOnlyAfterAnInstallationAndAfterTheStationRewritesIt)
{
    TestEnvironment env;
    QString error;
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    if (testbases::OnServer()) {
        o.databasePath = testbases::NewBase({}, "secrets", error);
        ASSERT_FALSE(o.databasePath.isEmpty()) << error.toStdString();
    }
    const peers::InstallResult r = peers::CreateInstallation(o);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_FALSE(SettingsStore::GetSetting("VBulmix", "SAV", "CleCodeUtilisateur").isEmpty());
    for (const char* application : {"VBulmix", "VBbrecom"})
        EXPECT_EQ(Mode(application), 0600) << application;

    ASSERT_EQ(::chmod(QFile::encodeName(SettingsStore::fileOf("VBulmix")).constData(), 0644), 0);
    PosteDemarre poste(env);
    ASSERT_TRUE(poste.demarrage.Chargement(QStringLiteral("CHG=1"))) << poste.op.zone.toStdString();
    poste.demarrage.Activation();
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "EtatProgramme", "EtatUlmix"), "Open");
    EXPECT_EQ(Mode("VBulmix"), 0600);
    poste.demarrage.Dechargement();
    EXPECT_EQ(Mode("VBulmix"), 0600);
    if (testbases::OnServer())
        testbases::DropBase(o.databasePath);
}

} // namespace reglages_secrets_test
