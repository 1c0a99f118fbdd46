/*
 * Checks the database layer against real SQLite files in temporary directories: opening and
 * creating, binding, reading, transactions, and two connections competing to write. Fixture tests
 * start from a new file holding one empty table, while the opening tests build their own paths
 * because the opening itself is under test. Calls return a DbError and put results in out
 * parameters, so the error is asserted before a value is read. The last test covers the text
 * helpers alone and needs no database.
 */
#include "platform/db/Database.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using platform::Database;
using platform::DbError;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("test.db");
        ASSERT_TRUE(db.createNew(path).ok());
        // AUTOINCREMENT on a new table numbers rows from 1, which lets tests name ids outright.
        // NOCASE on name governs both the = comparisons and any index built on the column.
        ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "name TEXT COLLATE NOCASE, n INTEGER, d TEXT)")
                        .ok());
    }
    // Declared before db, hence destroyed after it: the connection object is gone before the
    // directory and its files are removed.
    QTemporaryDir dir;
    QString path;
    Database db;
};

} // namespace

TEST(DatabaseOpen, MissingFileIs3024AndCreatesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("absent.db");
    Database db;
    const DbError e = db.open(path, "secret");
    EXPECT_EQ(e.number, platform::DbFileNotFound);
    EXPECT_TRUE(e.text.contains(path));
    // SQLite by default creates a missing file when it opens one, so this fails if open() leaves
    // that default in force.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(db.isOpen());
    // A statement on a closed connection is an error, never a crash.
    EXPECT_FALSE(db.exec("SELECT 1").ok());
}

TEST(DatabaseOpen, FileThatIsNotADatabaseIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("garbage.db");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content must not be empty, since SQLite takes an empty file for a new database. It also
    // reads the header lazily, so open() has to touch the content to refuse it here.
    f.write(QByteArray(4096, 'x'));
    f.close();
    Database db;
    const DbError e = db.open(path);
    EXPECT_FALSE(e.ok());
    EXPECT_FALSE(db.isOpen());
}

TEST(DatabaseOpen, CreateNewRefusesExistingFileAndUsesWal)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.db");
    {
        // The block ends this connection before the second createNew(), so the refusal comes from
        // the file being there and not from a connection still using it.
        Database db;
        ASSERT_TRUE(db.createNew(path).ok());
        QVariant mode;
        ASSERT_TRUE(db.value("PRAGMA journal_mode", {}, mode).ok());
        EXPECT_EQ(mode.toString().toLower(), "wal");
        // In WAL mode SQLite syncs the log at every commit only under FULL; under NORMAL a power
        // cut can lose the latest commits.
        QVariant sync;
        ASSERT_TRUE(db.value("PRAGMA synchronous", {}, sync).ok());
        EXPECT_EQ(sync.toInt(), 2); // FULL
        EXPECT_FALSE(QFile::permissions(path).testFlag(QFileDevice::ReadOther));
    }
    Database again;
    EXPECT_FALSE(again.createNew(path).ok());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(DatabaseTest, MissingTableIs3078)
{
    const DbError e = db.exec("SELECT * FROM ULX_Absente WHERE x = ?", {1});
    EXPECT_EQ(e.number, platform::DbTableNotFound);
    EXPECT_TRUE(e.text.contains("ULX_Absente"));
    QVariant v;
    // The same number must come back through value(), and for a name with a blank.
    EXPECT_EQ(db.value("SELECT count(*) FROM [base ABSENTE]", {}, v).number, platform::DbTableNotFound);
    // Other failures keep the engine's text.
    const DbError syntax = db.exec("SELEKT 1");
    EXPECT_FALSE(syntax.ok());
    EXPECT_NE(syntax.number, platform::DbTableNotFound);
    EXPECT_TRUE(syntax.text.contains("syntax"));
}

TEST_F(DatabaseTest, OutsideTextIsBoundNotSpliced)
{
    // The quote would end a spliced literal and let the DROP run; '%' and '_' are there for the
    // LIKE checks below.
    const QString hostile = "O'Brien %_ '; DROP TABLE t; --";
    ASSERT_TRUE(db.exec("INSERT INTO t (name) VALUES (?)", {hostile}).ok());
    ASSERT_TRUE(db.exec("INSERT INTO t (name) VALUES (?)", {"Obrien plain"}).ok());
    QVariant v;
    ASSERT_TRUE(db.value("SELECT name FROM t WHERE name = ?", {hostile}, v).ok());
    EXPECT_EQ(v.toString(), hostile);

    // A LIKE on outside text matches the text itself, not what its '%' and '_' would.
    ASSERT_TRUE(db.value("SELECT count(*) FROM t WHERE name LIKE ? ESCAPE '\\'",
                         {platform::EscapeLike("O'Brien %_") + "%"}, v)
                    .ok());
    EXPECT_EQ(v.toInt(), 1);
    ASSERT_TRUE(db.value("SELECT count(*) FROM t WHERE name LIKE ? ESCAPE '\\'",
                         {platform::EscapeLike("O%")}, v)
                    .ok());
    // Escaped, the pattern matches only a name that is exactly "O%". Unescaped it would match both
    // rows.
    EXPECT_EQ(v.toInt(), 0);
    // Jet wildcards meant as wildcards.
    ASSERT_TRUE(db.value("SELECT count(*) FROM t WHERE name LIKE ? ESCAPE '\\'",
                         {platform::JetPattern("o*bri?n*")}, v)
                    .ok());
    // The pattern becomes "o%bri_n%": '%' takes the apostrophe in "O'Brien" and nothing in
    // "Obrien", and '_' takes the 'e'. LIKE ignores ASCII case, so both rows count.
    EXPECT_EQ(v.toInt(), 2);
    EXPECT_TRUE(db.tableExists("t"));
}

TEST_F(DatabaseTest, TextComparesWithoutCase)
{
    ASSERT_TRUE(db.exec("INSERT INTO t (name) VALUES ('abc')").ok());
    QVariant v;
    ASSERT_TRUE(db.value("SELECT count(*) FROM t WHERE name = ?", {"ABC"}, v).ok());
    EXPECT_EQ(v.toInt(), 1);
}

TEST_F(DatabaseTest, RowsValuesAndDatesAsLocalText)
{
    const QDateTime when(QDate(2026, 12, 14), QTime(8, 5, 3));
    int affected = 0;
    QVariant id;
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(db.exec("INSERT INTO t (name, n, d) VALUES (?, ?, ?)",
                            {QString("r%1").arg(i), i, when}, &affected, &id)
                        .ok());
    // Both outputs describe the last INSERT alone: one row, not the three of the loop, and its id.
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(id.toInt(), 3);

    QVariant d;
    ASSERT_TRUE(db.value("SELECT d FROM t WHERE id = 1", {}, d).ok());
    EXPECT_EQ(d.toString(), "2026-12-14 08:05:03");

    QList<QSqlRecord> rows;
    ASSERT_TRUE(db.rows("SELECT name, n FROM t WHERE n >= ? ORDER BY id", {2}, rows).ok());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("name").toString(), "r2");
    EXPECT_EQ(rows[1].value("n").toInt(), 3);

    int seen = 0;
    // Returning false ends the walk without an error: the first row gives 1 < 2, the second 2 < 2,
    // and the third is not visited.
    ASSERT_TRUE(db.forEachRow("SELECT id FROM t ORDER BY id", {}, [&](const QSqlRecord&) {
                      return ++seen < 2; // stop after two
                  }).ok());
    EXPECT_EQ(seen, 2);

    // A query without rows succeeds, so callers must test isValid() to tell that nothing was
    // found.
    QVariant none;
    ASSERT_TRUE(db.value("SELECT n FROM t WHERE id = 99", {}, none).ok());
    EXPECT_FALSE(none.isValid());

    // A prepared statement reused in a loop.
    platform::Query q = db.query();
    ASSERT_TRUE(q.prepare("SELECT name FROM t WHERE n = ?").ok());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(q.exec({i}).ok());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QString("r%1").arg(i));
        q.finish();
    }
}

TEST_F(DatabaseTest, FailedStatementLeavesCommittedRowsAndRollsBack)
{
    // The index inherits the column's NOCASE, so 'KEPT' collides with 'kept'.
    ASSERT_TRUE(db.exec("CREATE UNIQUE INDEX ux ON t(name)").ok());
    ASSERT_TRUE(db.exec("INSERT INTO t (name) VALUES ('kept')").ok());
    EXPECT_FALSE(db.exec("INSERT INTO t (name) VALUES ('KEPT')").ok()); // NOCASE unique

    {
        platform::Transaction tr(db);
        // A constructor returns nothing, so the guard reports here whether its transaction began.
        ASSERT_TRUE(tr.beginError().ok());
        ASSERT_TRUE(db.exec("INSERT INTO t (name) VALUES ('lost')").ok());
        // A constraint failure undoes this statement alone in SQLite; 'lost' stays pending until
        // the guard rolls back.
        EXPECT_FALSE(db.exec("INSERT INTO t (name) VALUES ('kept')").ok());
        // not committed: rolled back when the guard ends
    }
    EXPECT_FALSE(db.inTransaction());
    QVariant v;
    ASSERT_TRUE(db.value("SELECT group_concat(name) FROM t", {}, v).ok());
    EXPECT_EQ(v.toString(), "kept");
}

// A commit the engine refuses (here a deferred reference check) undoes the transaction and
// tells the engine's error: the connection is free for the caller to run it again.
TEST_F(DatabaseTest, ARefusedCommitUndoesTheTransactionAndTellsWhy)
{
    ASSERT_TRUE(db.exec("PRAGMA foreign_keys = ON").ok());
    ASSERT_TRUE(db.exec("CREATE TABLE enfant (id INTEGER, parent INTEGER REFERENCES t(id) "
                        "DEFERRABLE INITIALLY DEFERRED)")
                    .ok());
    {
        platform::Transaction tr(db);
        ASSERT_TRUE(tr.beginError().ok());
        ASSERT_TRUE(db.exec("INSERT INTO t (name) VALUES ('undone')").ok());
        // No row 999 exists in t, yet the insert passes because the deferred check waits for the
        // commit.
        ASSERT_TRUE(db.exec("INSERT INTO enfant VALUES (1, 999)").ok());
        // SQLite keeps the transaction open after such a refusal, so without a rollback the next
        // begin would fail.
        const DbError e = tr.commit();
        EXPECT_TRUE(e.failed());
        EXPECT_NE(e.text.indexOf("FOREIGN KEY", 0, Qt::CaseInsensitive), -1) << e.text.toStdString();
    }
    EXPECT_FALSE(db.inTransaction());
    QVariant v;
    ASSERT_TRUE(db.value("SELECT COUNT(*) FROM t", {}, v).ok());
    EXPECT_EQ(v.toInt(), 0);
    platform::Transaction encore(db);
    EXPECT_TRUE(encore.beginError().ok());
}

TEST_F(DatabaseTest, SecondWriterWaitsForTheFirstTransaction)
{
    ASSERT_TRUE(db.begin().ok());
    ASSERT_TRUE(db.exec("INSERT INTO t (name) VALUES ('first')").ok());

    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    // Not atomic: it is read only after join(), which orders the writer's store before the read.
    DbError writerError{-99, {}};
    std::thread writer([&] {
        // Opened inside the thread because a Qt SQL connection may be used only from the thread
        // that created it.
        Database other;
        DbError e = other.open(path);
        // Set even when opening failed, otherwise the loop below would spin forever.
        started = true;
        if (e.ok())
            e = other.exec("INSERT INTO t (name) VALUES ('second')");
        writerError = e;
        finished = true;
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // started precedes the INSERT, so this pause gives the writer time to reach the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(finished.load()); // held back by the open transaction
    // The commit must precede join(), as the writer is waiting for this very transaction.
    ASSERT_TRUE(db.commit().ok());
    writer.join();
    EXPECT_TRUE(writerError.ok()) << writerError.text.toStdString();

    QVariant v;
    ASSERT_TRUE(db.value("SELECT count(*) FROM t", {}, v).ok());
    EXPECT_EQ(v.toInt(), 2);
}

TEST(SqlText, PatternsAndDates)
{
    // The backslash is doubled too, or it would escape whatever follows it in the pattern.
    EXPECT_EQ(platform::EscapeLike("a%b_c\\d"), "a\\%b\\_c\\\\d");
    EXPECT_EQ(platform::JetPattern("*-EJEC-0?"), "%-EJEC-0_");
    // '_' and '%' are ordinary characters in a Jet pattern and get escaped; only '*' turns into a
    // wildcard.
    EXPECT_EQ(platform::JetPattern("M_R%*"), "M\\_R\\%%");
    EXPECT_EQ(platform::SqlDate(QDate(2099, 12, 31)), "2099-12-31");
    EXPECT_EQ(platform::SqlTime(QTime(23, 59, 1)), "23:59:01");
}
