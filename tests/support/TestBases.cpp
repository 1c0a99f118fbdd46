/*
 * Creates, copies and drops the databases that tests run on, either as files in a folder or as
 * databases of a test server, chosen by an environment variable read at each call. On the server,
 * a base gets a unique name, is made by a statement on a short-lived administrative connection,
 * and is then recorded in a shared list. Whatever is still in that list, and the roles recorded
 * beside it, is dropped after the last test by the GoogleTest environment, which therefore has to
 * be registered before the tests run.
 */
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

// Empty when the text does not parse; the reason is discarded.
QString DatabaseOf(const QString& text)
{
    platform::ServerAddress address;
    QString reason;
    return platform::ParseServerText(text, address, reason) ? address.database : QString();
}

// Guards the two lists and the counter below. It is not recursive and NewName locks it, so a
// caller must not hold it when asking for a name.
QMutex g_mutex;
QStringList g_made;
QStringList g_roles;
int g_counter = 0;

// A name the server takes unquoted: lower-case letters, digits and '_', at most 63 long.
QString NewName(const QString& stem)
{
    // Stem "Modele-1" in process 4242, as the first name asked for, gives t4242_1_modele_1. The
    // leading t keeps the name from starting with a digit, and the stem comes last so that cutting
    // it to 30 characters never touches the process id and counter that make the name unique.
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
    // At most 50 tries with 100 ms between them, so about 5 seconds of waiting. A failed open
    // skips the loop, any other error ends it at once, and the last error is what the caller gets.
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
        // The list is emptied under the lock but the drops run outside it, since each one opens a
        // connection and may wait.
        QStringList left;
        {
            const QMutexLocker lock(&g_mutex);
            left.swap(g_made);
        }
        for (const QString& name : left)
            (void)Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        // Once their bases are gone, the roles hold no right anywhere.
        QStringList roles;
        {
            const QMutexLocker lock(&g_mutex);
            roles.swap(g_roles);
        }
        for (const QString& role : roles)
            (void)Admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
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
    // The server accepts a locale other than its template's only when copying template0.
    const QString create =
        serverLocale.isEmpty()
            ? platform::CreateServerDatabaseSql(name)
            : QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' LOCALE '%2' TEMPLATE template0").arg(name, serverLocale);
    if (const platform::DbError e = Admin(create); e.failed()) {
        error = e.text;
        return {};
    }
    // Recorded only once the server has made it, so a failed creation leaves nothing to drop.
    const QMutexLocker lock(&g_mutex);
    g_made << name;
    return TextFor(name);
}

QString CopyBase(const QString& source, const QString& folder, const QString& stem, QString& error)
{
    error.clear();
    if (!OnServer()) {
        const QString path = QDir(folder).filePath(stem + QStringLiteral(".db"));
        // QFile::copy never overwrites: a second copy with the same stem in the same folder fails
        // here.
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

QString StationRole(const QString& base, QString& error)
{
    error.clear();
    platform::ServerAddress address;
    if (!platform::ParseServerText(base, address, error))
        return {};
    const QString role = NewName(QStringLiteral("poste"));
    if (const platform::DbError e = Admin(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)); e.failed()) {
        error = e.text;
        return {};
    }
    {
        const QMutexLocker lock(&g_mutex);
        // Recorded before the grants, so the role is still dropped at the end if one of them
        // fails.
        g_roles << role;
    }
    // Opened on the base itself, not through Admin: schema and table grants act on the connected
    // database only.
    platform::Database owner;
    platform::DbError e = owner.open(base);
    const QString grants[] = {
        // What a new server gives everyone (since version 15), whatever this one's version.
        QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(address.database, role),
        QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1").arg(role),
    };
    // The first failure skips the remaining statements and keeps its error.
    for (const QString& sql : grants) {
        if (e.ok())
            e = owner.exec(sql);
    }
    if (e.failed()) {
        error = e.text;
        return {};
    }
    // The same server and base, the role's own name in place of the owner's.
    const auto quoted = [](QString v) {
        // Backslashes go first, or those added before quotes would be doubled in turn: a'b becomes
        // 'a\'b'.
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        v.replace(QLatin1Char('\''), QLatin1String("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    QString text = QStringLiteral("dbname=%1 user=%2").arg(quoted(address.database), role);
    if (!address.host.isEmpty())
        text += QStringLiteral(" host=") + quoted(address.host);
    if (address.port > 0)
        text += QStringLiteral(" port=%1").arg(address.port);
    return text;
}

void DropBase(const QString& base)
{
    // A file path ends here, so callers may pass either kind of base.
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
    // GoogleTest owns the registered object and deletes it; nothing here may.
    return true;
}

} // namespace testbases
