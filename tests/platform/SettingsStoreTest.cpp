#include "platform/settings/SettingsStore.h"
#include "tests/support/DisquePlein.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <thread>

#include <sys/stat.h>

namespace settings_store_test {

using platform::SettingsStore;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A file as an installer or a technician writes it: Windows line ends, a comment, blanks
// around '=', a duplicated section in other letters, keys before any section, odd lines.
const QByteArray kHandWritten =
    "; written by the communication program's installer\r\n"
    "Orphan=not in any section\r\n"
    "[GENERAL]\r\n"
    "BaseFicDefaut = C:\\brelith\\Base\\basefic.mdb   \r\n"
    "Liste=a,b, c\r\n"
    "Quoted=\"x y\"\r\n"
    "Empty=\r\n"
    "Pharmacie=Pharmacie de l'Étang ; ouverte\r\n"
    "Equation=a=b\r\n"
    "\tIndented\t=\tv\r\n"
    "a line without equals\r\n"
    "\r\n"
    "[General]\r\n"
    "BaseFicDefaut=second, never read\r\n"
    "Later=from the second section\r\n"
    "[Œuvre]\r\n"
    "clé=valeur\r\n";

} // namespace

TEST(SettingsStore, DefaultWhenAbsentAndRoundTrip)
{
    TestEnvironment env;
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3", "N"), "N");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3"), QString());

    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3", "O"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3", "N"), "O");
    // Stored where the other programs look for it.
    EXPECT_TRUE(QFile::exists(env.configRoot() + "/brelith/VBulmix.ini"));

    // Values keep inner blanks, accents, separators, quotes and a Windows path; the blanks
    // around them go, as in any INI file.
    const std::pair<QString, QString> values[] = {
        {QStringLiteral(" C:\\brelith\\base,1;é=x "), QStringLiteral("C:\\brelith\\base,1;é=x")},
        {QStringLiteral("a,b,c"), QStringLiteral("a,b,c")},
        {QStringLiteral("\"quoted\" and 'single'"), QStringLiteral("\"quoted\" and 'single'")},
        {QStringLiteral("\\\\serveur\\partage\\"), QStringLiteral("\\\\serveur\\partage\\")},
        {QStringLiteral("%General @Variant(x) \\x41"), QStringLiteral("%General @Variant(x) \\x41")},
        {QStringLiteral("Ελληνικά 日本"), QStringLiteral("Ελληνικά 日本")},
        {QString(), QString()},
    };
    for (const auto& [saved, read] : values) {
        ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "GENERAL", "BaseFicDefaut", saved)) << saved.toStdString();
        EXPECT_EQ(SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut", "absent"), read);
    }
}

TEST(SettingsStore, ReadsHandWrittenFiles)
{
    TestEnvironment env;
    writeFile(SettingsStore::fileOf("VBbrecom"), kHandWritten);
    auto get = [](const char* section, const char* key) {
        return SettingsStore::GetSetting("VBbrecom", QString::fromUtf8(section), QString::fromUtf8(key), "absent");
    };
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"GENERAL", "BaseFicDefaut", "C:\\brelith\\Base\\basefic.mdb"},
        {"general", "BASEFICDEFAUT", "C:\\brelith\\Base\\basefic.mdb"}, // names in any letter case
        {"GENERAL", "Liste", "a,b, c"},
        {"GENERAL", "Quoted", "\"x y\""},
        {"GENERAL", "Empty", ""},
        {"GENERAL", "Pharmacie", "Pharmacie de l'Étang ; ouverte"},
        {"GENERAL", "Equation", "a=b"},
        {"GENERAL", "Indented", "v"},
        {"GENERAL", "a line without equals", "absent"},
        {"General", "Later", "from the second section"},
        {"ŒUVRE", "CLÉ", "valeur"},
        {"GENERAL", "Orphan", "absent"},
        {"", "Orphan", "not in any section"}, // the application's own values
    };
    for (const auto& [section, key, value] : cases)
        EXPECT_EQ(get(section, key), QString::fromUtf8(value)) << section << "/" << key;
}

TEST(SettingsStore, RewritingKeepsWhatWasWrittenByHand)
{
    TestEnvironment env;
    const QString path = SettingsStore::fileOf("VBbrecom");
    writeFile(path, "\xEF\xBB\xBF" + kHandWritten);

    // A known key keeps its spelling and place; a new key goes after the last key of the
    // first section of that name; a new section goes at the end.
    ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "general", "BASEFICDEFAUT", "/srv/brelith/basefic.db"));
    ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "GENERAL", "StockMiniReserve", "3"));
    ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "ŒUVRE", "Clé", "autre"));
    ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "PORTS", "COM6", "/dev/ttyUSB0"));
    // Only the changed lines differ.
    QByteArray expected = "\xEF\xBB\xBF" + kHandWritten;
    expected.replace("BaseFicDefaut = C:\\brelith\\Base\\basefic.mdb   \r\n", "BaseFicDefaut=/srv/brelith/basefic.db\r\n");
    expected.replace("\tv\r\n", "\tv\r\nStockMiniReserve=3\r\n");
    expected.replace("clé=valeur\r\n", "clé=autre\r\n\r\n[PORTS]\r\nCOM6=/dev/ttyUSB0\r\n");
    EXPECT_EQ(readFile(path), expected);

    // Deleting a key removes it wherever it would be read; deleting a section removes every
    // section of that name with what it holds; comments outside them stay.
    ASSERT_TRUE(SettingsStore::DeleteSetting("VBbrecom", "GENERAL", "basefICdefaut"));
    EXPECT_EQ(SettingsStore::GetSetting("VBbrecom", "GENERAL", "BaseFicDefaut", "absent"), "absent");
    ASSERT_TRUE(SettingsStore::DeleteSetting("VBbrecom", "general"));
    EXPECT_EQ(readFile(path), "\xEF\xBB\xBF"
                              "; written by the communication program's installer\r\n"
                              "Orphan=not in any section\r\n"
                              "[Œuvre]\r\n"
                              "clé=autre\r\n"
                              "\r\n"
                              "[PORTS]\r\n"
                              "COM6=/dev/ttyUSB0\r\n");
    // Nothing else is left in the folder (no temporary or lock file).
    EXPECT_EQ(QDir(SettingsStore::folder()).entryList(QDir::Files), QStringList{"VBbrecom.ini"});
}

TEST(SettingsStore, RefusesWhatALineCannotHoldAndLeavesTheFile)
{
    TestEnvironment env;
    const QString path = SettingsStore::fileOf("VBulmix");
    writeFile(path, "[PARAMETRES]\nA=1\n");
    const std::tuple<const char*, const char*, const char*> refused[] = {
        {"PARAMETRES", "B", "two\nlines"}, {"PARAMETRES", "B", "cr\r"},  {"PARAMETRES", "B=C", "1"},
        {"PARAMETRES", "", "1"},           {"PARAMETRES", ";B", "1"},    {"PARAMETRES", "[B", "1"},
        {"PARA]METRES", "B", "1"},         {"PARA\nMETRES", "B", "1"},
    };
    for (const auto& [section, key, value] : refused)
        EXPECT_FALSE(SettingsStore::SaveSetting("VBulmix", section, key, value)) << section << "/" << key;
    EXPECT_EQ(readFile(path), "[PARAMETRES]\nA=1\n");

    // A file that cannot be read is not overwritten; a folder that cannot be made fails.
    QFile::remove(path);
    QDir().mkpath(path);
    EXPECT_FALSE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "A", "2"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "A", "absent"), "absent");
    QDir().rmdir(path);
    QDir(SettingsStore::folder()).removeRecursively();
    writeFile(SettingsStore::folder(), "a file where the folder should be");
    EXPECT_FALSE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "A", "2"));
}

// A rewrite that a full disk stops part way leaves the file as it was: a file cut short would
// lose every setting past the cut.
TEST(SettingsStore, AFullDiskLeavesTheFileAsItWas)
{
    TestEnvironment env;
    DisquePlein disque(SettingsStore::folder(), 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    // A pharmacy's settings, over a few blocks of the disk.
    QByteArray pharmacie = "[PARAMETRES]\n";
    for (int i = 0; pharmacie.size() < 3 * 4096; ++i)
        pharmacie += "Reglage" + QByteArray::number(i) + "=valeur " + QByteArray::number(i) + "\n";
    const QString path = SettingsStore::fileOf("VBulmix");
    writeFile(path, pharmacie);
    // Room for the lock file and one block of the new file.
    ASSERT_TRUE(disque.Remplit(2 * 4096));
    EXPECT_FALSE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "Nouveau", "1"));
    EXPECT_EQ(readFile(path), pharmacie);
    EXPECT_EQ(QDir(SettingsStore::folder()).entryList(QDir::Files), QStringList{"VBulmix.ini"});
}

// Only a file's first bytes are a byte-order mark: a U+FEFF that begins a name or a value
// is part of it, also when it begins the file's first line.
TEST(SettingsStore, AByteOrderMarkCharacterInANameOrValueIsKept)
{
    TestEnvironment env;
    const QString bom(QChar(0xFEFF));
    const struct {
        const char* nom;
        QString section, key, value;
    } cases[] = {
        {"key", "HOMING", bom + "Code", "x1"},
        {"key first in a new file", "", bom + "Code", "x1"},
        {"section", bom + "HOMING", "Code", "x1"},
        {"value", "HOMING", "Code", bom + "abc"},
        {"value inside", "HOMING", "Code", "a" + bom + "bc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nom);
        QFile::remove(SettingsStore::fileOf("VBulmix"));
        ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", c.section, c.key, c.value));
        EXPECT_EQ(SettingsStore::GetSetting("VBulmix", c.section, c.key, "absent"), c.value);
        // Rewritten, the file still reads the same.
        ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "Other", "A", "1"));
        EXPECT_EQ(SettingsStore::GetSetting("VBulmix", c.section, c.key, "absent"), c.value);
    }
    // Names with and without the character are two names.
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "HOMING", bom + "Code", "absent"), "absent");
}

TEST(SettingsStore, DeleteKeyAndSection)
{
    TestEnvironment env;
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "A", "1"));
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "B", "2"));
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "compteur", "NumDernFichOld", "7"));

    ASSERT_TRUE(SettingsStore::DeleteSetting("VBulmix", "PARAMETRES", "A"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "A", "x"), "x");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "B", "x"), "2");

    ASSERT_TRUE(SettingsStore::DeleteSetting("VBulmix", "PARAMETRES"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "B", "x"), "x");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "compteur", "NumDernFichOld"), "7");

    // What is not there is deleted already.
    EXPECT_TRUE(SettingsStore::DeleteSetting("VBulmix", "PARAMETRES", "A"));
    EXPECT_TRUE(SettingsStore::DeleteSetting("Absent", "PARAMETRES"));
}

TEST(SettingsStore, TheEmptySectionIsTheLinesBeforeTheFirstSection)
{
    // An application's own values, with no section (the gripper program's alive marker).
    TestEnvironment env;
    const QString path = SettingsStore::fileOf("Grevon-Gripper");
    writeFile(path, "; written by hand\nLastActive=SHUTDOWN UNKNOWN\n[Other]\nLastActive=other\n");
    EXPECT_EQ(SettingsStore::GetSetting("Grevon-Gripper", "", "LastActive"), "SHUTDOWN UNKNOWN");
    ASSERT_TRUE(SettingsStore::SaveSetting("Grevon-Gripper", "", "LastActive", "SHUTDOWN BY USER"));
    ASSERT_TRUE(SettingsStore::SaveSetting("Grevon-Gripper", "", "Next", "1"));
    EXPECT_EQ(readFile(path), "; written by hand\nLastActive=SHUTDOWN BY USER\nNext=1\n[Other]\nLastActive=other\n");
    ASSERT_TRUE(SettingsStore::DeleteSetting("Grevon-Gripper", ""));
    EXPECT_EQ(readFile(path), "; written by hand\n[Other]\nLastActive=other\n");

    // In a new file the values come first.
    ASSERT_TRUE(SettingsStore::SaveSetting("Grevon-Gripper", "Other", "A", "1"));
    QFile::remove(path);
    ASSERT_TRUE(SettingsStore::SaveSetting("Grevon-Gripper", "", "LastActive", "x"));
    EXPECT_EQ(readFile(path), "LastActive=x\n");
}

TEST(SettingsStore, ApplicationsAreKeptApart)
{
    TestEnvironment env;
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "GENERAL", "Key", "station"));
    ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "GENERAL", "Key", "sibling"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "GENERAL", "Key"), "station");
    EXPECT_EQ(SettingsStore::GetSetting("VBbrecom", "GENERAL", "Key"), "sibling");
    ASSERT_TRUE(SettingsStore::DeleteSetting("VBbrecom", "GENERAL"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "GENERAL", "Key"), "station");
}

TEST(SettingsStore, WritersAtOnceLoseNothing)
{
    TestEnvironment env;
    constexpr int kRounds = 40;
    auto writer = [](const QString& key, bool* ok) {
        for (int i = 0; i < kRounds; ++i)
            *ok = SettingsStore::SaveSetting("Grevon-Gripper", "Gripper", key + QString::number(i), "x") && *ok;
    };
    bool okA = true, okB = true;
    std::thread a(writer, QStringLiteral("A"), &okA);
    std::thread b(writer, QStringLiteral("B"), &okB);
    a.join();
    b.join();
    EXPECT_TRUE(okA && okB);
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(SettingsStore::GetSetting("Grevon-Gripper", "Gripper", QStringLiteral("A%1").arg(i)), "x");
        EXPECT_EQ(SettingsStore::GetSetting("Grevon-Gripper", "Gripper", QStringLiteral("B%1").arg(i)), "x");
    }
}

// Any file of the store may hold a secret (the bases' passwords, the service constants): each
// file written is its owner's only, a new one, and one left readable by all before (by an
// earlier version, or by hand) once a value is saved or deleted there.
TEST(SettingsStore, EveryFileWrittenIsItsOwnersOnly)
{
    TestEnvironment env;
    const QString path = SettingsStore::fileOf("VBulmix");
    const auto mode = [&path] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "BASE", "MotDePasseBase", "x"));
    EXPECT_EQ(mode(), 0600);
    const std::function<bool()> rewrites[] = {
        [] { return SettingsStore::SaveSetting("VBulmix", "SAV", "CodeJourK", "7"); },
        [] { return SettingsStore::DeleteSetting("VBulmix", "BASE", "MotDePasseBase"); },
    };
    for (const auto& rewrite : rewrites) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        ASSERT_TRUE(rewrite());
        EXPECT_EQ(mode(), 0600);
    }
}

TEST(SettingsStore, FollowsConfigRootOfTheMoment)
{
    // A second settings root sees nothing of the first.
    {
        TestEnvironment first;
        ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "EtatProgramme", "EtatUlmix", "Open"));
    }
    TestEnvironment second;
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "EtatProgramme", "EtatUlmix", "none"), "none");
}

} // namespace settings_store_test
