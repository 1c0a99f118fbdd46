#include "platform/db/Database.h"

#include "platform/db/Attente.h"
#include "platform/db/ServerExchange.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QHashFunctions>
#include <QThread>

#include <utility>

namespace platform {

namespace {

QAtomicInteger<quint64> connectionCounter;

QSqlDatabase connection(const QString& name)
{
    return QSqlDatabase::database(name, false);
}

} // namespace

QVariant detail::Bindable(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.isNull() ? QVariant() : QVariant(SqlDateTime(v.toDateTime()));
    case QMetaType::QDate:
        return v.isNull() ? QVariant() : QVariant(SqlDate(v.toDate()));
    case QMetaType::QTime:
        return v.isNull() ? QVariant() : QVariant(SqlTime(v.toTime()));
    case QMetaType::Bool:
        return QVariant(v.toBool() ? 1 : 0);
    default:
        return v;
    }
}

namespace {

// Splits a script into statements at ';' outside quotes, brackets, comments and a server's
// $$-quoted bodies.
QStringList splitScript(const QString& script)
{
    QStringList out;
    QString cur;
    QChar quote;
    bool lineComment = false;
    bool blockComment = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        const QChar n = i + 1 < script.size() ? script[i + 1] : QChar();
        if (lineComment) {
            if (c == QLatin1Char('\n'))
                lineComment = false;
            continue;
        }
        if (blockComment) {
            if (c == QLatin1Char('*') && n == QLatin1Char('/')) {
                blockComment = false;
                ++i;
            }
            continue;
        }
        if (!quote.isNull()) {
            cur += c;
            const QChar close = quote == QLatin1Char('[') ? QLatin1Char(']') : quote;
            if (c == close)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('-') && n == QLatin1Char('-')) {
            lineComment = true;
            continue;
        }
        if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
            blockComment = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            quote = c;
            cur += c;
            continue;
        }
        if (c == QLatin1Char('$') && n == QLatin1Char('$')) {
            const qsizetype end = script.indexOf(QLatin1String("$$"), i + 2);
            const qsizetype stop = end < 0 ? script.size() : end + 2;
            cur += script.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char(';')) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

} // namespace

QString SqlDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SqlDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString SqlTime(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString EscapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString JetPattern(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size());
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            out += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            out += QLatin1Char('_');
        else
            out += EscapeLike(QString(c));
    }
    return out;
}

namespace {

const QString kTableIntrouvable = QStringLiteral(
    "Le moteur de base de données ne peut pas trouver la table ou la requête source '%1'. Assurez-vous "
    "qu'elle existe et que son nom est correctement orthographié.");

// A server's failure carries its SQLSTATE, five characters. The client library reports a
// lost or refused connection without one.
DbError FromServerError(const QSqlError& e, const QString& driverText)
{
    const QString state = e.nativeErrorCode();
    static const QRegularExpression missing(QStringLiteral("^(?:ERROR: *)?relation \"([^\"]+)\" does not exist"));
    if (state == QLatin1String("42P01")) {
        const auto m = missing.match(driverText);
        return {DbTableNotFound, kTableIntrouvable.arg(m.hasMatch() ? m.captured(1) : driverText)};
    }
    // The server's message runs over several lines (the statement, a pointer under the fault)
    // and ends with its state: one line for the traces, the state kept.
    QString withState = driverText.section(QLatin1Char('\n'), 0, 0).trimmed();
    static const QRegularExpression severity(QStringLiteral("^(?:ERROR|FATAL|PANIC): +"));
    withState.remove(severity);
    if (!state.isEmpty())
        withState += QStringLiteral(" (") + state + QLatin1Char(')');
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) || state == QLatin1String("3D000") ||
        state.startsWith(QLatin1String("57P")) || state == QLatin1String("28000") ||
        state == QLatin1String("28P01"))
        return {DbFileNotFound, withState};
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        return {DbLockConflict, withState};
    return {-1, withState};
}

} // namespace

DbError Database::fromSqlError(const QSqlError& e, DbEngine engine)
{
    if (e.type() == QSqlError::NoError)
        return {};
    const QString driverText = (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed();
    if (engine == DbEngine::Server)
        return FromServerError(e, driverText);
    static const QRegularExpression missing(
        QStringLiteral("^no such (?:table|view): (?:\\w+\\.)?(.+)$"));
    const auto m = missing.match(driverText);
    if (m.hasMatch())
        return {DbTableNotFound, kTableIntrouvable.arg(m.captured(1))};
    bool isNumber = false;
    int number = e.nativeErrorCode().toInt(&isNumber);
    if (!isNumber || number == 0)
        number = -1;
    return {number, driverText};
}

namespace {

// Whether a try ended because another session held what it needs, past the engine's wait: the
// file's busy wait ("database is locked", extended or not), a server's lock time-out.
bool LockWaitEnded(const DbError& e, DbEngine engine)
{
    if (engine == DbEngine::Server)
        return e.number == DbLockConflict && e.text.endsWith(QLatin1String("(55P03)"));
    return e.number > 0 && (e.number & 0xff) == 5;
}

// The tables a statement names, in its order, as it names them: what follows FROM, JOIN,
// UPDATE, INTO or TABLE (past the brackets of nested joins), a bracketed or quoted name whole.
QStringList NamedTables(const QString& sql)
{
    static const QRegularExpression table(
        QStringLiteral("\\b(?:UPDATE|INTO|FROM|JOIN|TABLE)\\s+(?:ONLY\\s+)?(?:\\(\\s*)*(?:\\[([^\\]]+)\\]|\"([^\"]+)\"|(\\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = table.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(1) + m.captured(2) + m.captured(3);
        // Words that are no table: a subquery's FROM (SELECT ...) names its tables inside it;
        // FOR UPDATE OF, DO UPDATE SET.
        static const QRegularExpression mot(QStringLiteral("^(?:SELECT|LATERAL|OF|SET|NOWAIT|SKIP)$"),
                                            QRegularExpression::CaseInsensitiveOption);
        if (!m.captured(3).isEmpty() && mot.match(name).hasMatch())
            continue;
        out << name;
    }
    return out;
}

// Statements of a transaction's own control: their failure is not the transaction's.
bool TransactionControl(const QString& sql)
{
    static const QRegularExpression control(QStringLiteral("^\\s*(?:BEGIN|START|COMMIT|END|ROLLBACK)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return control.match(sql).hasMatch();
}

// A read that changes and locks nothing: what may run while the connection waits.
bool PlainRead(const QString& sql)
{
    static const QRegularExpression read(QStringLiteral("^\\s*(?:SELECT|WITH)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression changes(
        QStringLiteral("\\b(?:FOR\\s+(?:NO\\s+KEY\\s+)?(?:UPDATE|SHARE|KEY\\s+SHARE)|INSERT|UPDATE|DELETE|"
                       "pg_(?:try_)?advisory\\w*|nextval|setval)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return read.match(sql).hasMatch() && !changes.match(sql).hasMatch();
}

} // namespace

QString detail::LockedTable(const QString& sql)
{
    const QStringList tables = NamedTables(sql);
    return tables.isEmpty() ? QString() : tables.first();
}

QString detail::AsNamed(const QString& sql, const QString& server)
{
    for (const QString& t : NamedTables(sql))
        if (t.compare(server, Qt::CaseInsensitive) == 0)
            return t;
    return server;
}

// ---------------------------------------------------------------- Query

Query::Query(const QSqlDatabase& db, DbEngine engine, std::shared_ptr<LockPolicy> policy)
    : db_(db), q_(db), engine_(engine), policy_(std::move(policy))
{
    ForwardOnly();
}

// Rows are read once, in order: the file engine keeps no client-side copy of them. A
// server's driver would then fetch them one by one, and a statement run before the last was
// read (by a walk's callback, by a window event during it) would silently drop the rest:
// there the rows come whole.
void Query::ForwardOnly()
{
    q_.setForwardOnly(engine_ != DbEngine::Server);
}

DbError Query::prepare(const QString& sql)
{
    sql_ = sql;
    // On a server the text goes with its values at each run, through the wait (see serveur):
    // read there, it would take the locks of its tables outside of it.
    if (engine_ == DbEngine::Server)
        return {};
    if (!q_.prepare(sql))
        return Database::fromSqlError(q_.lastError(), engine_);
    return {};
}

DbError Query::execOnce(const QVariantList& params)
{
    // A statement prepared before its base was closed: the driver would run it on no
    // connection.
    if (!db_.isOpen())
        return {-1, QStringLiteral("Base de données non ouverte")};
    for (int i = 0; i < params.size(); ++i)
        q_.bindValue(i, detail::Bindable(params[i]));
    if (!q_.exec())
        return Database::fromSqlError(q_.lastError(), engine_);
    return {};
}

DbError Query::execOnce(const QString& sql, const QVariantList& params)
{
    ForwardOnly();
    if (DbError e = prepare(sql); e.failed())
        return e;
    return execOnce(params);
}

DbError Query::exec(const QVariantList& params)
{
    return patiente(sql_, params, [&] { return execOnce(params); });
}

DbError Query::exec(const QString& sql, const QVariantList& params)
{
    return patiente(sql, params, [&] { return execOnce(sql, params); });
}

DbError RefusedDuringWait(const LockPolicy& policy)
{
    const QString what = policy.waitingFor.isEmpty() ? QStringLiteral("la base") : policy.waitingFor;
    if (policy.waiting > 0 && policy.waitHeld)
        return {-1, QStringLiteral("base occupée par une autre station ou un autre programme : modification non faite "
                                   "pendant l'attente de %1, à refaire")
                        .arg(what)};
    // Nothing known held by anyone else: the statement waited for is this station's, working.
    if (policy.waiting > 0)
        return {-1, QStringLiteral("traitement de cette station en cours : modification non faite pendant l'attente de "
                                   "%1, à refaire")
                        .arg(what)};
    return {-1, QStringLiteral("transaction d'un autre traitement de cette station en cours : modification non faite, "
                               "à refaire")};
}

bool LockPolicy::foreignTransaction() const
{
    return inTransaction && eventDepth && eventDepth() > transactionDepth;
}

DbError LockPolicy::refusal() const
{
    if (waiting > 0 || foreignTransaction())
        return RefusedDuringWait(*this);
    return {};
}

DbError Query::patiente(const QString& sql, const QVariantList& params, const std::function<DbError()>& once)
{
    const std::shared_ptr<LockPolicy> policy = policy_;
    // Asked by an event run in a wait of this connection, or inside a transaction that a routine
    // still running holds open (a message shown in it runs events): a change would join that
    // transaction and could be undone with it; a read goes through.
    if (policy && !PlainRead(sql)) {
        if (DbError r = policy->refusal(); r.failed())
            return r;
    }
    if (engine_ == DbEngine::Server) {
        const DbError e = serveur(sql, params);
        // A server's transaction fails whole at its first failed statement: its commit would
        // only undo it. A read that ran beside it (asked by an event during a wait) is out of
        // the transaction: its failure is its caller's alone.
        if (e.failed() && policy && policy->inTransaction && policy->failed.ok() && !TransactionControl(sql) &&
            !beside_)
            policy->failed = e;
        return e;
    }
    if (!policy || !policy->watch)
        return once();
    Attente attente(*policy);
    return attend(sql, once, attente);
}

// On a file, a statement that finds the base held fails after the engine's slice, having done
// nothing, and the transaction goes on: it is tried again after the watch, until the bound.
DbError Query::attend(const QString& sql, const std::function<DbError()>& once, Attente& attente)
{
    const std::shared_ptr<LockPolicy> policy = policy_;
    // Kept for the whole wait: a watch changed meanwhile serves the next one.
    const std::function<void(const LockWait&)> watch = policy->watch;
    for (;;) {
        const auto essai = std::chrono::steady_clock::now();
        const DbError e = once();
        if (e.ok() || !LockWaitEnded(e, engine_) || attente.over())
            return e;
        // The engine answered at once: the rest of the slice is one sleep, one wake-up on a busy
        // machine instead of the engine's half a dozen, each of which may wait for a processor.
        if (const int reste = kLockSliceMs - detail::MsSince(essai); reste > 0)
            QThread::msleep(unsigned(std::min(reste, attente.leftMs())));
        // At the bound, a last try without the watch. One reading of the clock: the slice told
        // is always one before the bound.
        const auto maintenant = std::chrono::steady_clock::now();
        if (maintenant >= attente.ends)
            continue;
        const int attendu = int(std::chrono::duration_cast<std::chrono::milliseconds>(maintenant - attente.start).count());
        const bool tell = !attente.told && attendu >= kLockWaitTellMs;
        LockWait w{detail::LockedTable(sql), attendu, policy->boundMs, tell};
        attente.told = attente.told || tell;
        {
            // A file found busy is held by another writer.
            detail::DansAttente dans(*policy, attente.ends, w.what, true);
            watch(w);
        }
        // Events ran in the watch: the base may have been closed meanwhile.
        if (!db_.isOpen())
            return e;
    }
}

// ---------------------------------------------------------------- Database

Database::Database()
    : connectionName_(QStringLiteral("brelith-db-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    close();
}

DbError Database::open(const QString& path, const QString& password)
{
    close();
    if (IsServerText(path))
        return openServer(path, password);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return {DbFileNotFound, QStringLiteral("Fichier '%1' introuvable.").arg(path)};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(policy_->engineWaitMs(DbEngine::File)));
    if (!db.open()) {
        DbError e = fromSqlError(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        return e;
    }
    path_ = path;
    engine_ = DbEngine::File;
    if (DbError e = configure(); e.failed()) {
        close();
        return e;
    }
    return {};
}

DbError Database::openServer(const QString& text, const QString& password)
{
    ServerAddress address;
    QString reason;
    if (!ParseServerText(text, address, reason))
        return {DbFileNotFound, QStringLiteral("Base '%1' introuvable : %2").arg(ShownBaseText(text), reason)};
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return {DbFileNotFound, QStringLiteral("Base '%1' introuvable : le pilote du serveur de base de "
                                               "données n'est pas installé")
                                    .arg(ShownBaseText(text))};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    db.setHostName(address.host);
    if (address.port > 0)
        db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(address.user);
    if (!password.isEmpty())
        db.setPassword(password);
    db.setConnectOptions(address.options);
    if (!db.open()) {
        const DbError e = fromSqlError(db.lastError(), DbEngine::Server);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        return {DbFileNotFound, QStringLiteral("Base '%1' introuvable : %2").arg(ShownBaseText(text), e.text)};
    }
    path_ = text;
    engine_ = DbEngine::Server;
    lost_ = false;
    ++policy_->connexion;
    if (DbError e = configure(); e.failed()) {
        close();
        return e;
    }
    return {};
}

DbError Database::createNew(const QString& path)
{
    close();
    if (QFileInfo::exists(path))
        return {-1, QStringLiteral("Le fichier '%1' existe déjà.").arg(path)};
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {-1, QStringLiteral("Impossible de créer le fichier '%1' : %2")
                            .arg(path, f.errorString())};
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                         QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    }
    DbError e = open(path);
    if (e.failed())
        QFile::remove(path);
    return e;
}

DbError Database::configure() const
{
    // The server's notices ("already exists, skipping") are no news for the traces.
    if (engine_ == DbEngine::Server) {
        Query q = query();
        if (DbError e = q.exec(QStringLiteral("SET client_min_messages TO warning"), {}); e.failed())
            return e;
        return applyLockWait();
    }
    // journal_mode answers with a row; the other two answer nothing. A file that is not a
    // database fails here rather than at the first real query.
    if (DbError e = exec(QStringLiteral("PRAGMA journal_mode=WAL")); e.failed())
        return e;
    if (DbError e = exec(QStringLiteral("PRAGMA synchronous=FULL")); e.failed())
        return e;
    return applyLockWait();
}

DbError Database::applyLockWait() const
{
    if (!isOpen())
        return {};
    // Set for the session: a server's SET in a transaction would go with its rollback.
    return exec(engine_ == DbEngine::Server ? QStringLiteral("SET lock_timeout = %1").arg(policy_->engineWaitMs(engine_))
                                            : QStringLiteral("PRAGMA busy_timeout = %1").arg(policy_->engineWaitMs(engine_)));
}

DbError Database::setLockWatch(std::function<void(const LockWait&)> watch)
{
    policy_->watch = std::move(watch);
    return applyLockWait();
}

DbError Database::setLockWaitMs(int ms)
{
    policy_->boundMs = std::max(ms, 1);
    return applyLockWait();
}

void Database::setEventDepth(std::function<int()> depth)
{
    policy_->eventDepth = std::move(depth);
}

void Database::closeBeside() const
{
    FermeLiens(*policy_);
}

void Database::close()
{
    if (connectionName_.isEmpty() || !QSqlDatabase::contains(connectionName_))
        return;
    closeBeside();
    {
        QSqlDatabase db = connection(connectionName_);
        if (policy_->inTransaction)
            db.rollback();
        db.close();
    }
    policy_->newTransaction(false);
    policy_->kept.clear();
    ++policy_->connexion;
    QSqlDatabase::removeDatabase(connectionName_);
    path_.clear();
    engine_ = DbEngine::File;
    lost_ = false;
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(connectionName_) && connection(connectionName_).isOpen();
}

QSqlDatabase Database::connexion() const
{
    return QSqlDatabase::contains(connectionName_) ? QSqlDatabase::database(connectionName_, false) : QSqlDatabase();
}

Query Database::query() const
{
    return Query(connection(connectionName_), engine_, policy_);
}

// A server connection found lost is made again before the next statement, outside a
// transaction only: a transaction's work went with the connection, and its owner must learn
// that from its own statements, which keep failing until it rolls back. Never while a statement
// waits on it (a read asked then goes beside it): that statement's answer is the server's.
DbError Database::reconnectIfLost() const
{
    // The driver may have closed the connection itself on finding it broken.
    if (engine_ != DbEngine::Server || policy_->inTransaction || policy_->waiting > 0 || path_.isEmpty() ||
        !QSqlDatabase::contains(connectionName_) || !(lost_ || !isOpen()))
        return {};
    QSqlDatabase db = connection(connectionName_);
    db.close();
    if (!db.open())
        return {DbFileNotFound, QStringLiteral("Base '%1' introuvable : %2")
                                    .arg(ShownBaseText(path_), fromSqlError(db.lastError(), engine_).text)};
    lost_ = false;
    ++policy_->connexion;
    closeBeside();
    // The statements kept prepared on the lost connection went with it.
    policy_->kept.clear();
    return configure();
}

DbError Database::run(Query& q, const QString& sql, const QVariantList& params) const
{
    if (DbError e = reconnectIfLost(); e.failed())
        return e;
    if (!isOpen())
        return {-1, QStringLiteral("Base de données non ouverte")};
    DbError e = q.exec(sql, params);
    if (engine_ != DbEngine::Server || e.ok())
        return e;
    // A connection beside that was lost is the exchange's to replace; the base's own is made
    // again at the next statement.
    if (e.number == DbFileNotFound && !q.beside_) {
        lost_ = true;
    } else if (e.number == DbLockConflict && !policy_->inTransaction && !LockWaitEnded(e, engine_)) {
        // Alone, the statement is its own transaction: once the other connection has gone
        // on, it runs again as it would have. A wait for a lock that ended has had its time.
        QThread::msleep(100);
        e = q.exec(sql, params);
    }
    return e;
}

DbError Database::withStatement(const QString& sql, const QVariantList& params,
                                const std::function<void(Query&)>& read) const
{
    Query q = query();
    if (DbError e = run(q, sql, params); e.failed())
        return e;
    read(q);
    q.finish();
    return {};
}

DbError Database::exec(const QString& sql, const QVariantList& params, int* rowsAffected,
                       QVariant* lastInsertId) const
{
    return withStatement(sql, params, [&](Query& q) {
        if (rowsAffected)
            *rowsAffected = q.rowsAffected();
        if (lastInsertId)
            *lastInsertId = q.lastInsertId();
    });
}

DbError Database::execScript(const QString& script) const
{
    for (const QString& stmt : splitScript(script)) {
        if (DbError e = exec(stmt); e.failed())
            return {e.number, e.text + QStringLiteral(" [") + stmt.left(80) + QLatin1Char(']')};
    }
    return {};
}

DbError Database::value(const QString& sql, const QVariantList& params, QVariant& out) const
{
    out = QVariant();
    return withStatement(sql, params, [&](Query& q) {
        if (q.next())
            out = q.value(0);
    });
}

DbError Database::forEachRow(const QString& sql, const QVariantList& params,
                             const std::function<bool(const QSqlRecord&)>& fn) const
{
    return withStatement(sql, params, [&](Query& q) {
        while (q.next()) {
            if (!fn(q.record()))
                break;
        }
    });
}

DbError Database::rows(const QString& sql, const QVariantList& params,
                       QList<QSqlRecord>& out) const
{
    out.clear();
    return forEachRow(sql, params, [&out](const QSqlRecord& r) {
        out.append(r);
        return true;
    });
}

bool Database::tableExists(const QString& name) const
{
    QVariant v;
    const QString sql =
        engine_ == DbEngine::Server
            ? QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                             "AND lower(table_name) = lower(?)")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table','view') AND name = ? "
                             "COLLATE NOCASE");
    const DbError e = value(sql, {name}, v);
    return e.ok() && v.toInt() > 0;
}

DbError Database::columnExists(const QString& table, const QString& column, bool& exists) const
{
    exists = false;
    QVariant v;
    const QString sql =
        engine_ == DbEngine::Server
            ? QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                             "AND lower(table_name) = lower(?) AND lower(column_name) = lower(?)")
            : QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE");
    const DbError e = value(sql, {table, column}, v);
    exists = e.ok() && v.toInt() > 0;
    return e;
}

DbError Database::views(QStringList& out) const
{
    out.clear();
    return forEachRow(engine_ == DbEngine::Server
                          ? QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = "
                                           "current_schema()")
                          : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"),
                      {}, [&out](const QSqlRecord& r) {
                          out << r.value(0).toString();
                          return true;
                      });
}

DbError Database::begin()
{
    // An event run in a wait of this connection, or in a routine's open transaction: the
    // transaction open is the routine's.
    if (DbError r = policy_->refusal(); r.failed())
        return r;
    if (policy_->inTransaction)
        return {-1, QStringLiteral("Transaction déjà ouverte")};
    DbError e = exec(engine_ == DbEngine::Server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    if (e.ok())
        policy_->newTransaction(true);
    return e;
}

DbError Database::commit()
{
    if (DbError r = policy_->refusal(); r.failed())
        return r;
    if (!policy_->inTransaction)
        return {-1, QStringLiteral("Aucune transaction ouverte")};
    // A server answers the commit of a transaction it undid at a failed statement as a
    // success: the failure is the commit's.
    DbError e = policy_->failed.failed() ? policy_->failed : exec(QStringLiteral("COMMIT"));
    if (e.ok()) {
        policy_->newTransaction(false);
        return e;
    }
    // A commit that fails undoes the whole transaction, so that nothing of it stays pending on
    // the connection and the caller may run it again; the commit's own error is the one told.
    (void)rollback();
    return e;
}

DbError Database::rollback()
{
    if (!policy_->inTransaction)
        return {};
    if (DbError r = policy_->refusal(); r.failed())
        return r;
    policy_->newTransaction(false);
    return exec(QStringLiteral("ROLLBACK"));
}

DbError CheckTextRules(const Database& db)
{
    if (db.engine() != DbEngine::Server)
        return {};
    QVariant fits;
    DbError e = db.value(QStringLiteral("SELECT 'B' < 'a' AND 'Z' < 'a' AND lower('\u00c9') = '\u00c9' "
                                        "AND upper('\u00e9') = '\u00e9'"),
                         {}, fits);
    if (e.failed() || fits.toBool())
        return e;
    QVariant locale;
    e = db.value(QStringLiteral("SELECT datcollate || ' / ' || datctype FROM pg_database "
                                "WHERE datname = current_database()"),
                 {}, locale);
    if (e.failed())
        return e;
    return {-1, QStringLiteral("the database %1 sorts or folds letters by its locale (%2), not by their bytes as the "
                               "stations need: make it with the locale C (createdb --encoding UTF8 --locale C "
                               "--template template0)")
                    .arg(ShownBaseText(db.path()), locale.toString())};
}

} // namespace platform
