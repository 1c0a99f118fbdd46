#include "tests/support/TestBases.h"

#include "platform/db/Database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <cstdio>

namespace testbases {

namespace {

QString AdminText()
{
    return qEnvironmentVariable("BRELITH_TEST_SERVER");
}

// The connection text of a database of the test server.
QString TextFor(const QString& database)
{
    return platform::WithDatabase(AdminText(), database);
}

QString DatabaseOf(const QString& text)
{
    platform::ServerAddress address;
    QString reason;
    return platform::ParseServerText(text, address, reason) ? address.database : QString();
}

QMutex g_mutex;
QStringList g_made;
int g_counter = 0;

// A name the server takes unquoted: lower-case letters, digits and '_', at most 63 long.
QString NewName(const QString& stem)
{
    QString clean;
    for (const QChar c : stem.toLower())
        clean += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
    const QMutexLocker lock(&g_mutex);
    return QStringLiteral("t%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(++g_counter).arg(clean.left(30));
}

// Statements on the server's own base, never inside a transaction (CREATE DATABASE refuses
// one). A copy fails while another session still uses the template: it is tried again.
platform::DbError Admin(const QString& sql)
{
    platform::Database admin;
    platform::DbError e = admin.open(AdminText());
    for (int attempt = 0; e.ok() && attempt < 50; ++attempt) {
        e = admin.exec(sql);
        if (e.ok() || !e.text.contains(QLatin1String("being accessed by other users")))
            break;
        QThread::msleep(100);
    }
    return e;
}

class ServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        QStringList left;
        {
            const QMutexLocker lock(&g_mutex);
            left.swap(g_made);
        }
        for (const QString& name : left)
            (void)Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
};

} // namespace

bool OnServer()
{
    return qEnvironmentVariable("BRELITH_TEST_ENGINE") == QLatin1String("server");
}

QString NewBase(const QString& folder, const QString& stem, QString& error)
{
    error.clear();
    if (!OnServer()) {
        const QString path = QDir(folder).filePath(stem + QStringLiteral(".db"));
        platform::Database db;
        if (const platform::DbError e = db.createNew(path); e.failed()) {
            error = e.text;
            return {};
        }
        return path;
    }
    const QString name = NewName(stem);
    if (const platform::DbError e = Admin(QStringLiteral("CREATE DATABASE %1").arg(name)); e.failed()) {
        error = e.text;
        return {};
    }
    const QMutexLocker lock(&g_mutex);
    g_made << name;
    return TextFor(name);
}

QString CopyBase(const QString& source, const QString& folder, const QString& stem, QString& error)
{
    error.clear();
    if (!OnServer()) {
        const QString path = QDir(folder).filePath(stem + QStringLiteral(".db"));
        if (!QFile::copy(source, path)) {
            error = QStringLiteral("cannot copy %1 to %2").arg(source, path);
            return {};
        }
        return path;
    }
    const QString name = NewName(stem);
    if (const platform::DbError e =
            Admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, DatabaseOf(source)));
        e.failed()) {
        error = e.text;
        return {};
    }
    const QMutexLocker lock(&g_mutex);
    g_made << name;
    return TextFor(name);
}

platform::DbError CreateRefusingTrigger(const platform::Database& db, const QString& fileSql)
{
    if (db.engine() != platform::DbEngine::Server)
        return db.exec(fileSql);
    static const QRegularExpression form(
        QStringLiteral("^\\s*CREATE TRIGGER (\\w+) (BEFORE|AFTER) (INSERT|DELETE|UPDATE(?: OF [\\w, ]+?)?) ON (\\w+)"
                       "(?: FOR EACH ROW)?(?: WHEN (.+?))? BEGIN SELECT RAISE\\((?:ABORT|FAIL), *'([^']*)'\\); *END;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = form.match(fileSql);
    if (!m.hasMatch())
        return {-1, QStringLiteral("trigger form not known to the test support: ") + fileSql};
    const QString name = m.captured(1);
    if (platform::DbError e = db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1_refus() RETURNS trigger LANGUAGE "
                                                     "plpgsql AS $f$ BEGIN RAISE EXCEPTION '%2'; END $f$")
                                          .arg(name, m.captured(6)));
        e.failed())
        return e;
    const QString when = m.captured(5).isEmpty() ? QString() : QStringLiteral(" WHEN (%1)").arg(m.captured(5));
    return db.exec(QStringLiteral("CREATE TRIGGER %1 %2 %3 ON %4 FOR EACH ROW%5 EXECUTE FUNCTION %1_refus()")
                       .arg(name, m.captured(2), m.captured(3), m.captured(4), when));
}

platform::DbError DropTrigger(const platform::Database& db, const QString& name, const QString& table)
{
    return db.exec(db.engine() == platform::DbEngine::Server ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)
                                                               : QStringLiteral("DROP TRIGGER %1").arg(name));
}

void DropBase(const QString& base)
{
    if (!platform::IsServerText(base))
        return;
    const QString name = DatabaseOf(base);
    {
        const QMutexLocker lock(&g_mutex);
        g_made.removeAll(name);
    }
    (void)Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

bool InstallEnvironment()
{
    if (OnServer() && AdminText().isEmpty()) {
        std::fprintf(stderr, "BRELITH_TEST_ENGINE=server without a server: no test runs. scripts/db-server starts "
                             "one; its connection text goes in BRELITH_TEST_SERVER.\n");
        return false;
    }
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
    return true;
}

} // namespace testbases
