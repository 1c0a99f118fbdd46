#include "platform/settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

using platform::SettingsStore;

TEST(SettingsStore, DefaultWhenAbsentAndRoundTrip)
{
    TestEnvironment env;
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3", "N"), "N");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3"), QString());

    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3", "O"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3", "N"), "O");
    // Stored where the other programs look for it.
    EXPECT_TRUE(QFile::exists(env.configRoot() + "/brelith/VBulmix.ini"));

    // Values keep blanks, accents, separators and a Windows path.
    const QString odd = QStringLiteral(" C:\\brelith\\base,1;é=x ");
    ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "GENERAL", "BaseFicDefaut", odd));
    EXPECT_EQ(SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut"), odd);
}

TEST(SettingsStore, DeleteKeyAndSection)
{
    TestEnvironment env;
    SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "A", "1");
    SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "B", "2");
    SettingsStore::SaveSetting("VBulmix", "compteur", "NumDernFichOld", "7");

    ASSERT_TRUE(SettingsStore::DeleteSetting("VBulmix", "PARAMETRES", "A"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "A", "x"), "x");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "B", "x"), "2");

    ASSERT_TRUE(SettingsStore::DeleteSetting("VBulmix", "PARAMETRES"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "B", "x"), "x");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "compteur", "NumDernFichOld"), "7");
}

TEST(SettingsStore, ApplicationsAreKeptApart)
{
    TestEnvironment env;
    SettingsStore::SaveSetting("VBulmix", "GENERAL", "Key", "station");
    SettingsStore::SaveSetting("VBbrecom", "GENERAL", "Key", "sibling");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "GENERAL", "Key"), "station");
    EXPECT_EQ(SettingsStore::GetSetting("VBbrecom", "GENERAL", "Key"), "sibling");
    SettingsStore::DeleteSetting("VBbrecom", "GENERAL");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "GENERAL", "Key"), "station");
}

TEST(SettingsStore, FollowsConfigRootOfTheMoment)
{
    // A second settings root sees nothing of the first.
    {
        TestEnvironment first;
        SettingsStore::SaveSetting("VBulmix", "EtatProgramme", "EtatUlmix", "Open");
    }
    TestEnvironment second;
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "EtatProgramme", "EtatUlmix", "none"), "none");
}
