#include "platform/db/Database.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QHashFunctions>
#include <QThread>

#include <optional>
#include <utility>

namespace platform {

namespace {

QAtomicInteger<quint64> connectionCounter;

QSqlDatabase connection(const QString& name)
{
    return QSqlDatabase::database(name, false);
}

QVariant bindable(const QVariant& v)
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

// The table a statement works on, as the operator is told what a wait is for: the table it
// changes, else the first it reads; empty for a statement on the base as a whole (a file's
// writing transaction begun).
QString LockedTable(const QString& sql)
{
    const QStringList tables = NamedTables(sql);
    return tables.isEmpty() ? QString() : tables.first();
}

// The table of the statement whose name the server gave (in its letters, the statement's may
// differ), else that name.
QString AsNamed(const QString& sql, const QString& server)
{
    for (const QString& t : NamedTables(sql))
        if (t.compare(server, Qt::CaseInsensitive) == 0)
            return t;
    return server;
}

// Statements of a transaction's own control: never behind a savepoint, never made again.
bool TransactionControl(const QString& sql)
{
    static const QRegularExpression control(QStringLiteral("^\\s*(?:BEGIN|START|COMMIT|END|ROLLBACK)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return control.match(sql).hasMatch();
}

// The statements a server's transaction runs outside a savepoint: its own control, its
// savepoints and settings, which wait for no lock.
bool OutsideSavepoint(const QString& sql)
{
    static const QRegularExpression other(QStringLiteral("^\\s*(?:SAVEPOINT|RELEASE|SET)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return TransactionControl(sql) || other.match(sql).hasMatch();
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

int MsSince(std::chrono::steady_clock::time_point start)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// While the watch runs: the connection waits, until the wait's end at the latest.
class DansAttente {
public:
    DansAttente(LockPolicy& p, std::chrono::steady_clock::time_point ends, const QString& what)
        : p_(p), ends_(p.waitEnds), what_(p.waitingFor)
    {
        if (p_.waiting++ == 0 || ends < p_.waitEnds)
            p_.waitEnds = ends;
        p_.waitingFor = what;
    }
    ~DansAttente()
    {
        --p_.waiting;
        p_.waitEnds = ends_;
        p_.waitingFor = what_;
    }
    DansAttente(const DansAttente&) = delete;
    DansAttente& operator=(const DansAttente&) = delete;

private:
    LockPolicy& p_;
    std::chrono::steady_clock::time_point ends_;
    QString what_;
};

} // namespace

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
    if (!q_.prepare(engine_ == DbEngine::Server ? ServerSql(sql) : sql))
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
        q_.bindValue(i, bindable(params[i]));
    if (!q_.exec())
        return Database::fromSqlError(q_.lastError(), engine_);
    return {};
}

DbError Query::execOnce(const QString& sql, const QVariantList& params)
{
    ForwardOnly();
    // The server prepares queries and changes of rows only; a statement without values (a
    // table made, a transaction begun) runs as it is, in one exchange.
    if (engine_ == DbEngine::Server && params.isEmpty()) {
        sql_ = sql;
        if (!q_.exec(ServerSql(sql)))
            return Database::fromSqlError(q_.lastError(), engine_);
        return {};
    }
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

// One wait for another session's lock: from its start to its bound, in elapsed time, whatever
// runs in the watch meanwhile; a wait begun in another's watch ends by the other's end.
struct Query::Attente {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ends;
    bool told = false;
    // A try that waited a slice already, its failure to take first.
    std::optional<DbError> attendu;
    explicit Attente(const LockPolicy& p)
        : ends(start + std::chrono::milliseconds(p.boundMs))
    {
        if (p.waiting > 0)
            ends = std::min(ends, p.waitEnds);
    }
    [[nodiscard]] bool over() const { return std::chrono::steady_clock::now() >= ends; }
};

DbError RefusedDuringWait(const LockPolicy& policy)
{
    return {-1, QStringLiteral("base occupée par une autre station ou un autre programme : modification non faite "
                               "pendant l'attente de %1, à refaire")
                    .arg(policy.waitingFor.isEmpty() ? QStringLiteral("la base") : policy.waitingFor)};
}

DbError Query::patiente(const QString& sql, const QVariantList& params, const std::function<DbError()>& once)
{
    const std::shared_ptr<LockPolicy> policy = policy_;
    if (!policy || !policy->watch)
        return once();
    // Asked by an event run in a wait of this connection: a change would join what the wait
    // holds (a transaction that may yet be undone), a read goes through.
    if (policy->waiting > 0 && !PlainRead(sql))
        return RefusedDuringWait(*policy);
    Attente attente(*policy);
    // On a server a failed statement fails its whole transaction, and a savepoint before each
    // statement would cost as much again as the statement: the transaction's statements run as
    // they are, the engine waiting a slice, until one of them waits longer. That one aborts
    // the transaction, which is then made again (refait) and goes on behind savepoints.
    if (engine_ == DbEngine::Server && policy->inTransaction && !policy->savepoints && !TransactionControl(sql)) {
        const DbError e = once();
        if (e.ok()) {
            policy->done.append({sql, params, answer()});
            return e;
        }
        if (!LockWaitEnded(e, engine_) || attente.over())
            return e;
        if (const DbError r = refait(attente); r.failed())
            return r;
        // The slice waited counts: the watch first.
        attente.attendu = e;
    }
    return attend(sql, once, attente);
}

DbError Query::attend(const QString& sql, const std::function<DbError()>& once, Attente& attente)
{
    const std::shared_ptr<LockPolicy> policy = policy_;
    // Kept for the whole wait: a watch changed meanwhile serves the next one.
    const std::function<void(const LockWait&)> watch = policy->watch;
    // In a server's transaction a slice that ends goes back to a savepoint taken before the
    // statement, so that the transaction goes on, and the statement runs again.
    const bool savepoint = engine_ == DbEngine::Server && policy->inTransaction && !OutsideSavepoint(sql);
    std::optional<QSqlQuery> marque;
    const auto marqueur = [&](const char* texte) -> DbError {
        if (!marque)
            marque.emplace(db_);
        if (!marque->exec(QLatin1String(texte)))
            return Database::fromSqlError(marque->lastError(), engine_);
        return {};
    };
    if (savepoint) {
        if (DbError e = marqueur("SAVEPOINT brelith_attente"); e.failed())
            return e;
    }
    for (;;) {
        const DbError e = attente.attendu ? *std::exchange(attente.attendu, std::nullopt) : once();
        if (e.ok())
            return savepoint ? marqueur("RELEASE SAVEPOINT brelith_attente") : e;
        const bool lockWait = LockWaitEnded(e, engine_);
        const bool over = attente.over();
        // Failed, the statement is undone alone: the transaction goes on as on a file, its
        // owner told of the failure (at the bound, the lock time-out).
        if (savepoint) {
            if (marqueur("ROLLBACK TO SAVEPOINT brelith_attente").failed())
                return e;
            if ((!lockWait || over) && marqueur("RELEASE SAVEPOINT brelith_attente").failed())
                return e;
        }
        if (!lockWait || over)
            return e;
        const bool tell = !attente.told && MsSince(attente.start) >= kLockWaitTellMs;
        const QString what = tableAttendue(sql, tell);
        // A question that failed would leave the transaction failed: undone as well.
        if (savepoint && tell && marqueur("ROLLBACK TO SAVEPOINT brelith_attente").failed())
            return e;
        LockWait w{what, MsSince(attente.start), policy->boundMs, tell};
        attente.told = attente.told || tell;
        {
            DansAttente dans(*policy, attente.ends, w.what);
            watch(w);
        }
        // Events ran in the watch: the base may have been closed meanwhile.
        if (!db_.isOpen())
            return e;
    }
}

DbError Query::refait(Attente& attente)
{
    const std::shared_ptr<LockPolicy> policy = policy_;
    QSqlQuery marque(db_);
    if (!marque.exec(QStringLiteral("ROLLBACK")) || !marque.exec(QStringLiteral("BEGIN")))
        return Database::fromSqlError(marque.lastError(), engine_);
    policy->savepoints = true;
    const QList<LockPolicy::Done> done = std::exchange(policy->done, {});
    for (const LockPolicy::Done& d : done) {
        Query q(db_, engine_, policy);
        if (DbError e = q.attend(d.sql, [&] { return q.execOnce(d.sql, d.params); }, attente); e.failed())
            return e;
        // Another session changed what the transaction read or wrote while it was undone: what
        // its owner did with the first answers no longer holds.
        if (q.answer() != d.answer)
            return {DbLockConflict, QStringLiteral("base modifiée par une autre station pendant l'attente de %1 : "
                                                   "à refaire")
                                        .arg(LockedTable(d.sql))};
        q.finish();
    }
    return {};
}

size_t Query::answer()
{
    size_t h = qHash(q_.numRowsAffected());
    if (!q_.isSelect())
        return h;
    while (q_.next()) {
        const QSqlRecord r = q_.record();
        for (int i = 0; i < r.count(); ++i) {
            const QVariant v = r.value(i);
            h = qHashMulti(h, v.isNull(), v.toString());
        }
    }
    // Back before the first row, for the caller to read.
    (void)q_.seek(-1);
    return h;
}

QString Query::tableAttendue(const QString& sql, bool ask)
{
    if (engine_ != DbEngine::Server)
        return LockedTable(sql);
    // A row's lock: the server says "while locking tuple (0,3) in relation "posauto"".
    static const QRegularExpression relation(QStringLiteral("\\brelation \"([^\"]+)\""));
    if (const auto m = relation.match(q_.lastError().databaseText()); m.hasMatch())
        return AsNamed(sql, m.captured(1));
    // A table's lock (another session changing its form): which of the statement's tables
    // another session holds, asked once the wait is worth a word.
    const QStringList tables = NamedTables(sql);
    if (ask && tables.size() > 1) {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        const QString marks = QStringList(tables.size(), QStringLiteral("?")).join(QLatin1Char(','));
        if (q.prepare(QStringLiteral("SELECT c.relname FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                     "WHERE l.granted AND l.pid <> pg_backend_pid() AND l.mode = "
                                     "'AccessExclusiveLock' AND lower(c.relname) IN (%1) LIMIT 1")
                          .arg(marks))) {
            for (int i = 0; i < tables.size(); ++i)
                q.bindValue(i, tables[i].toLower());
            if (q.exec() && q.next())
                return AsNamed(sql, q.value(0).toString());
        }
    }
    return tables.isEmpty() ? QString() : tables.first();
}

// ---------------------------------------------------------------- Database

Database::Database()
    : connectionName_(QStringLiteral("brelith-db-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

// A statement kept prepared; busy while a caller reads it, so that a walk that runs the same
// text again meanwhile gets a statement of its own.
struct Database::Kept {
    Query query;
    bool prepared = false;
    bool busy = false;
};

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
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(policy_->engineWaitMs()));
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
    return exec(engine_ == DbEngine::Server ? QStringLiteral("SET lock_timeout = %1").arg(policy_->engineWaitMs())
                                            : QStringLiteral("PRAGMA busy_timeout = %1").arg(policy_->engineWaitMs()));
}

DbError Database::setLockWatch(std::function<void(const LockWait&)> watch)
{
    // Given in a transaction, whose statements so far were not kept to be made again: the rest
    // of it goes behind savepoints.
    if (policy_->inTransaction && watch && !policy_->watch)
        policy_->savepoints = true;
    policy_->watch = std::move(watch);
    return applyLockWait();
}

DbError Database::setLockWaitMs(int ms)
{
    policy_->boundMs = std::max(ms, 1);
    return applyLockWait();
}

void Database::close()
{
    if (connectionName_.isEmpty() || !QSqlDatabase::contains(connectionName_))
        return;
    // The kept statements are released while their connection still serves.
    kept_.clear();
    {
        QSqlDatabase db = connection(connectionName_);
        if (policy_->inTransaction)
            db.rollback();
        db.close();
    }
    policy_->newTransaction(false);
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
// that from its own statements, which keep failing until it rolls back.
DbError Database::reconnectIfLost() const
{
    // The driver may have closed the connection itself on finding it broken.
    if (engine_ != DbEngine::Server || policy_->inTransaction || path_.isEmpty() ||
        !QSqlDatabase::contains(connectionName_) || !(lost_ || !isOpen()))
        return {};
    QSqlDatabase db = connection(connectionName_);
    db.close();
    if (!db.open())
        return {DbFileNotFound, QStringLiteral("Base '%1' introuvable : %2")
                                    .arg(ShownBaseText(path_), fromSqlError(db.lastError(), engine_).text)};
    lost_ = false;
    // The statements prepared on the lost connection went with it.
    kept_.clear();
    return configure();
}

DbError Database::run(Query& q, const QString& sql, const QVariantList& params, bool prepared) const
{
    if (DbError e = reconnectIfLost(); e.failed())
        return e;
    if (!isOpen())
        return {-1, QStringLiteral("Base de données non ouverte")};
    DbError e = prepared ? q.exec(params) : q.exec(sql, params);
    if (engine_ != DbEngine::Server || e.ok())
        return e;
    if (e.number == DbFileNotFound) {
        lost_ = true;
    } else if (e.number == DbLockConflict && !policy_->inTransaction && !LockWaitEnded(e, engine_)) {
        // Alone, the statement is its own transaction: once the other connection has gone
        // on, it runs again as it would have. A wait for a lock that ended has had its time.
        QThread::msleep(100);
        e = prepared ? q.exec(params) : q.exec(sql, params);
    }
    return e;
}

// On a server, preparing a statement and releasing it again cost two exchanges more than
// running it: the statements with values are kept prepared, by their text, for the
// connection's life (a bounded number: the programs run a few hundred texts).
DbError Database::withStatement(const QString& sql, const QVariantList& params,
                                const std::function<void(Query&)>& read) const
{
    if (engine_ != DbEngine::Server || params.isEmpty()) {
        Query q = query();
        if (DbError e = run(q, sql, params); e.failed())
            return e;
        read(q);
        q.finish();
        return {};
    }
    if (DbError e = reconnectIfLost(); e.failed())
        return e;
    std::shared_ptr<Kept> kept;
    if (const auto it = kept_.find(sql); it != kept_.end() && !it->second->busy) {
        kept = it->second;
    } else {
        kept = std::make_shared<Kept>(Kept{query()});
        if (it == kept_.end()) {
            if (kept_.size() >= 256)
                std::erase_if(kept_, [](const auto& k) { return !k.second->busy; });
            kept_.emplace(sql, kept);
        }
    }
    kept->busy = true;
    struct Release {
        Kept& k;
        ~Release() { k.busy = false; }
    } release{*kept};
    DbError e = run(kept->query, sql, params, kept->prepared);
    // A kept statement the server no longer knows, or whose tables changed form, is prepared
    // afresh once.
    if (e.failed() && kept->prepared &&
        (e.text.endsWith(QLatin1String("(26000)")) || e.text.endsWith(QLatin1String("(0A000)")))) {
        kept->prepared = false;
        e = run(kept->query, sql, params, false);
    }
    if (e.failed())
        return e;
    kept->prepared = true;
    read(kept->query);
    kept->query.finish();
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
    // An event run in a wait of this connection: the transaction open is the waiting one's.
    if (policy_->waiting > 0)
        return RefusedDuringWait(*policy_);
    if (policy_->inTransaction)
        return {-1, QStringLiteral("Transaction déjà ouverte")};
    DbError e = exec(engine_ == DbEngine::Server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    if (e.ok())
        policy_->newTransaction(true);
    return e;
}

DbError Database::commit()
{
    if (policy_->waiting > 0)
        return RefusedDuringWait(*policy_);
    if (!policy_->inTransaction)
        return {-1, QStringLiteral("Aucune transaction ouverte")};
    DbError e = exec(QStringLiteral("COMMIT"));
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
    if (policy_->waiting > 0)
        return RefusedDuringWait(*policy_);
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
