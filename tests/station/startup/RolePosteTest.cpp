// The start of a station on a server under a role of its own.
#include "peers/install/Installation.h"
#include "platform/db/Database.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/PosteDemarre.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace role_poste_test {

// The pharmacy gives its stations a role of their own, with the rights the README names (read
// and write the tables), on a base the installer made under the owner's role. The station
// starts there, on the base as the installer left it and as an earlier program left it (its
// reading of moments made before readings carried their version): it changes nothing of the
// schema that is already this program's.
TEST(RolePoste, AStationStartsUnderARoleOfItsOwn)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "a file has no roles";
    TestEnvironment env;
    QString error;
    const QString base = testbases::NewBase({}, "role", error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.databasePath = base;
    const peers::InstallResult r = peers::CreateInstallation(o);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QString role = testbases::StationRole(base, error);
    ASSERT_FALSE(role.isEmpty()) << error.toStdString();
    ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBbrecom", "GENERAL", "BaseFicDefaut", role));
    for (const bool avantLaVersion : {false, true}) {
        SCOPED_TRACE(avantLaVersion ? "moments read as before their version" : "as installed");
        if (avantLaVersion) {
            platform::Database owner;
            ASSERT_TRUE(owner.open(base).ok());
            ASSERT_TRUE(owner.exec("COMMENT ON FUNCTION datetime(text) IS NULL").ok());
        }
        PosteDemarre poste(env);
        ASSERT_TRUE(poste.demarrage.Chargement(QStringLiteral("CHG=1"))) << poste.op.zone.toStdString();
        poste.demarrage.Activation();
        // Past the base's steps (the schema, the parameters read), on to the devices.
        EXPECT_TRUE(poste.op.zone.contains(" Armoire type : ")) << poste.op.zone.toStdString();
        for (const auto& p : poste.op.prompts)
            EXPECT_FALSE(p.text.startsWith("erreur n° ")) << p.text.toStdString();
        EXPECT_FALSE(poste.op.ended) << poste.op.zone.toStdString();
        poste.demarrage.Dechargement();
    }
    testbases::DropBase(base);
}

} // namespace role_poste_test
