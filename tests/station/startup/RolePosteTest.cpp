// The start of a station on a server under a role of its own.
#include "peers/install/Installation.h"
#include "platform/db/Database.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/PosteDemarre.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace role_poste_test {

// A base on the server installed under the owner's role, and the connection text of a station's
// own role on it.
void InstalleSousLeProprietaire(const TestEnvironment& env, const char* nom, QString& base, QString& role)
{
    QString error;
    base = testbases::NewBase({}, nom, error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.databasePath = base;
    const peers::InstallResult r = peers::CreateInstallation(o);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    role = testbases::StationRole(base, error);
    ASSERT_FALSE(role.isEmpty()) << error.toStdString();
}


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
    QString base, role;
    ASSERT_NO_FATAL_FAILURE(InstalleSousLeProprietaire(env, "role", base, role));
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

// After an update that adds to the schema (a column, a table), the first start is the owner's.
// A station's own role that starts first cannot make the change: its box says, in one line,
// what to do, the server's words after it; once the owner's role has started, the station's
// role starts.
TEST(RolePoste, AStartThatNeedsTheOwnerSaysSo)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "a file has no roles";
    TestEnvironment env;
    QString error;
    QString base, role;
    ASSERT_NO_FATAL_FAILURE(InstalleSousLeProprietaire(env, "proprio", base, role));
    platform::Database owner;
    ASSERT_TRUE(owner.open(base).ok());
    // The rights the README has the owner give on the tables it makes later.
    platform::ServerAddress roleAddress;
    ASSERT_TRUE(platform::ParseServerText(role, roleAddress, error)) << error.toStdString();
    ASSERT_TRUE(owner
                    .exec(QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT, INSERT, UPDATE, "
                                         "DELETE ON TABLES TO %1")
                              .arg(roleAddress.user))
                    .ok());
    const auto start = [&env](const QString& text) {
        EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBbrecom", "GENERAL", "BaseFicDefaut", text));
        auto poste = std::make_unique<PosteDemarre>(env);
        EXPECT_TRUE(poste->demarrage.Chargement(QStringLiteral("CHG=1"))) << poste->op.zone.toStdString();
        poste->demarrage.Activation();
        return poste;
    };
    // A base left by the program before its last column, and one before its table of moves.
    for (const char* update : {"ALTER TABLE ULX_MouvementsEnCours DROP COLUMN Envoi", "DROP TABLE ULX_MouvementsEnCours"}) {
        SCOPED_TRACE(update);
        ASSERT_TRUE(owner.exec(QString::fromLatin1(update)).ok());
        {
            const auto poste = start(role);
            EXPECT_TRUE(poste->op.ended);
            ASSERT_EQ(poste->op.prompts.size(), 1) << poste->op.zone.toStdString();
            const QString box = poste->op.prompts.front().text;
            EXPECT_TRUE(box.contains(QStringLiteral(": démarrer une fois sous le rôle propriétaire de la base")))
                << box.toStdString();
            EXPECT_TRUE(box.endsWith(QStringLiteral("(42501))"))) << box.toStdString();
            EXPECT_FALSE(box.contains(QLatin1Char('\n'))) << box.toStdString();
            poste->demarrage.Dechargement();
        }
        for (const QString& text : {base, role}) {
            const auto poste = start(text);
            EXPECT_TRUE(poste->op.zone.contains(" Armoire type : ")) << poste->op.zone.toStdString();
            EXPECT_FALSE(poste->op.ended) << poste->op.zone.toStdString();
            poste->demarrage.Dechargement();
        }
    }
    owner.close();
    testbases::DropBase(base);
}

} // namespace role_poste_test
