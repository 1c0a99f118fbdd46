#include "platform/files/WholeFile.h"
#include "tests/support/DisquePlein.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace whole_file_test {

namespace {

QByteArray Lit(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

// A new content that a full disk stops part way leaves the file as it was, whether the content
// is shorter or longer than a write buffer, and nothing beside it; one that fits replaces it.
TEST(WholeFile, AFullDiskLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DisquePlein disque(dir.filePath("disque"), 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    const QString path = dir.filePath("disque/fichier");
    const QByteArray avant = "earlier content\n";
    ASSERT_TRUE(platform::WriteWholeFile(path, avant));
    const struct {
        const char* name;
        qsizetype size;
    } cases[] = {{"shorter than a write buffer", 8864}, {"longer than a write buffer", 40000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for one block of the new content.
        ASSERT_TRUE(disque.Remplit(4096));
        QString error;
        EXPECT_FALSE(platform::WriteWholeFile(path, QByteArray(c.size, 'x'), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(Lit(path), avant);
        EXPECT_EQ(QDir(dir.filePath("disque")).entryList(QDir::Files), QStringList{"fichier"});
        ASSERT_TRUE(disque.Libere());
    }
    const QByteArray apres(40000, 'y');
    EXPECT_TRUE(platform::WriteWholeFile(path, apres));
    EXPECT_EQ(Lit(path), apres);
}

} // namespace whole_file_test
