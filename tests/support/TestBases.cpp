#include "tests/support/TestBases.h"

#include "platform/db/Database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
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

QString NewBase(const QString& folder, const QString& stem, QString& error, const QString& serverLocale)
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
    const QString create =
        serverLocale.isEmpty()
            ? platform::CreateServerDatabaseSql(name)
            : QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' LOCALE '%2' TEMPLATE template0").arg(name, serverLocale);
    if (const platform::DbError e = Admin(create); e.failed()) {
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
            Admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(name, DatabaseOf(source)));
        e.failed()) {
        error = e.text;
        return {};
    }
    const QMutexLocker lock(&g_mutex);
    g_made << name;
    return TextFor(name);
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
