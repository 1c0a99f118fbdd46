#pragma once

#include "platform/db/ConnectionText.h"
#include "platform/db/Dialect.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace platform {

class LienServeur;
enum class EtapeServeur;

// The engine error numbers the programs print and test for.
enum DbErrorNumber : int {
    DbFileNotFound = 3024,  // the database file does not exist
    DbTableNotFound = 3078, // a table or stored query (view) is missing
    DbLockConflict = 3260,  // another connection holds what this one needs: try again
};

// A database failure as the programs report it: a number and a text.
// Number 0 means success. Numbers other than the two above are the engine's own codes.
// Every operation returns one: dropping it unread would take a failure for a success.
struct [[nodiscard]] DbError {
    int number = 0;
    QString text;
    [[nodiscard]] bool ok() const { return number == 0; }
    [[nodiscard]] bool failed() const { return number != 0; }
};

// Dates are stored as local-time text so that the siblings' rows and ours compare.
QString SqlDateTime(const QDateTime& dt); // "YYYY-MM-DD HH:MM:SS"
QString SqlDate(const QDate& d);          // "YYYY-MM-DD"
QString SqlTime(const QTime& t);          // "HH:MM:SS"

// LIKE pattern pieces. EscapeLike makes outside text match itself only (use with ESCAPE '\').
// JetPattern turns a pattern whose '*' and '?' are meant as wildcards into a LIKE pattern,
// escaping any '%', '_' or '\' it holds.
QString EscapeLike(const QString& text);
QString JetPattern(const QString& pattern);

class Database;

// A statement that waits for another session's lock: the file's writer (another program or
// station writing the same file), or a row or table a server's session holds.
struct LockWait {
    QString what;       // the table the statement works on; empty: the base as a whole
    int waitedMs = 0;   // waited so far
    int boundMs = 0;    // where the wait ends, failing
    bool tell = false;  // set once per wait, when it first passes kLockWaitTellMs: worth a word
};

// How long a statement waits for another session's lock before it fails, alike on both engines
// (the file's busy wait, a server's lock wait); the moment a wait is worth a word to the
// operator; and, with a watch, the slices the wait goes in: the window's events run between
// them.
inline constexpr int kLockWaitMs = 5000;
inline constexpr int kLockWaitTellMs = 1000;
inline constexpr int kLockSliceMs = 50;

// What a connection's statements share about their waits: the bound, the watch, whether a
// transaction is open and whose it is, and the waits in progress.
struct LockPolicy {
    int boundMs = kLockWaitMs;
    std::function<void(const LockWait&)> watch;
    bool inTransaction = false;
    // How deep in the running of events the program is (a routine's wait, a message box): a
    // transaction belongs to the routine at the depth that began it, and a change asked deeper
    // (by an event) while it is open is not joined to it. None given: every statement is the
    // transaction's.
    std::function<int()> eventDepth;
    int transactionDepth = 0;
    // On a server, the first failure of the open transaction's statements: the server has
    // undone the transaction, and its commit fails with this.
    DbError failed;
    // Waits in progress on the connection (the watch runs inside them: events run there), when
    // the outermost of them ends, what the innermost waits for, and whether another session is
    // known to hold it (else the wait may be this station's statement working long). A wait
    // begun inside another ends by then at the latest.
    int waiting = 0;
    std::chrono::steady_clock::time_point waitEnds;
    QString waitingFor;
    bool waitHeld = false;
    // On a server: which opening of the connection is the current one (a statement waiting on
    // it goes on only with the one it was sent on); the connections beside it, for the reads
    // asked while it waits and to ask what it waits for (ServerExchange.h); the statements with
    // values kept prepared on it, by their text: their names.
    int connexion = 0;
    std::vector<std::shared_ptr<LienServeur>> voisins;
    std::unordered_map<QString, QByteArray> kept;
    int keptSerial = 0;
    // The wait the engine itself makes at one try: on a file, none with a watch (the slices are
    // the watch's), else the whole bound; on a server the whole bound, the watch running while
    // the answer is awaited.
    [[nodiscard]] int engineWaitMs(DbEngine engine) const
    {
        return watch && engine == DbEngine::File ? 0 : boundMs;
    }
    // A transaction begun or ended.
    void newTransaction(bool open)
    {
        inTransaction = open;
        transactionDepth = open && eventDepth ? eventDepth() : 0;
        failed = {};
    }
    // Whether the transaction open belongs to a routine that runs the events asking now.
    [[nodiscard]] bool foreignTransaction() const;
    // Why a change or a transaction's control asked now is not made: asked in a wait, or in
    // another routine's transaction; ok otherwise.
    [[nodiscard]] DbError refusal() const;
};

// The failure of a statement asked while its connection waits (by an event run in the wait: a
// key, a timer), or while another routine's transaction is open on it: a change made then would
// join that transaction and could be undone with it, so it is not made. It says what holds it
// back: another station or program when one is known to hold what the wait is for, else this
// station's own work under way.
DbError RefusedDuringWait(const LockPolicy& policy);

// One statement with positional ('?') parameters. Values are always bound, never spliced.
class Query {
public:
    // On a server the text is kept only: the server reads it at its first run, through the
    // wait as every statement (reading it takes its tables' locks).
    DbError prepare(const QString& sql);
    // Binds params in order and runs the prepared statement.
    DbError exec(const QVariantList& params = {});
    // prepare + exec.
    DbError exec(const QString& sql, const QVariantList& params);

    [[nodiscard]] bool next() { return q_.next(); }
    QVariant value(int i) const { return q_.value(i); }
    QVariant value(const QString& name) const { return q_.value(name); }
    QSqlRecord record() const { return q_.record(); }
    int rowsAffected() const { return q_.numRowsAffected(); }
    // The file engine's number of the row just inserted; invalid on a server, whose driver
    // would answer a sequence's last value, not necessarily the row's (ask RETURNING there).
    QVariant lastInsertId() const { return engine_ == DbEngine::Server ? QVariant() : q_.lastInsertId(); }
    // Releases the statement's read lock; call after reading the rows you need.
    void finish() { q_.finish(); }

private:
    friend class Database;
    Query(const QSqlDatabase& db, DbEngine engine, std::shared_ptr<LockPolicy> policy);
    void ForwardOnly();
    // One try of the statement on a file: binds and runs it (prepared), or prepares and runs sql.
    DbError execOnce(const QVariantList& params);
    DbError execOnce(const QString& sql, const QVariantList& params);
    // Runs the statement, waiting the bound at most for another session's lock, the watch
    // called every slice meanwhile; refused when asked in a wait or another routine's
    // transaction.
    DbError patiente(const QString& sql, const QVariantList& params, const std::function<DbError()>& once);
    struct Attente;
    // A file's tries of one statement, the watch between them.
    DbError attend(const QString& sql, const std::function<DbError()>& once, Attente& attente);
    // A server's statement: sent with its values, its answer awaited with the watch
    // (ServerExchange.cpp).
    DbError serveur(const QString& sql, const QVariantList& params);
    // The answer of what was sent on c (sent: whether it left), awaited with the watch until the
    // bound; pid: the session asked about what it waits for (0: none); ouverte: whether c is
    // still there after the watch; last: the statement's result, when it did not fail.
    DbError reponse(pg_conn* c, bool sent, const std::function<bool()>& ouverte, const QString& sql, Attente& attente,
                    int pid, pg_result*& last);
    // The steps of an exchange on a connection (avance, taken when its socket is ready) until
    // done or failed (fin), the watch running every slice; fails only when the connection went
    // meanwhile (ouverte).
    DbError attendServeur(const std::function<int()>& socket, const std::function<EtapeServeur()>& avance,
                          const std::function<bool()>& ouverte, const QString& sql, Attente& attente, int pid,
                          EtapeServeur& fin);
    // Holds the connection's driver for the statement's life: a statement kept past its base's
    // close then fails as "not open" instead of reaching a driver that is gone.
    QSqlDatabase db_;
    QSqlQuery q_;
    QString sql_;
    DbEngine engine_ = DbEngine::File;
    std::shared_ptr<LockPolicy> policy_;
    // Whether the last statement ran on a connection beside the base's own (see serveur).
    bool beside_ = false;
};

// A connection to one base, a file or a database on a server (see Dialect.h). A file is
// opened only when it exists (never creates one), in WAL mode with full synchronisation, since
// sibling programs and other stations on this PC use the same file. A server base is shared by
// stations on several PCs; a connection lost to it (server stopped, network cut) is an error for
// the statement that meets it, and the next statement connects again. A statement that finds
// what it needs held by another session waits kLockWaitMs at most on either engine, then fails
// (the file's "database is locked", a server's lock time-out, DbLockConflict).
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A file path or a server connection text. The password serves a server (empty: the
    // user's password file); the files rely on their mode.
    DbError open(const QString& path, const QString& password = QString());
    // Creates a new, empty database file (mode 0660). Refuses an existing file.
    DbError createNew(const QString& path);
    void close();
    [[nodiscard]] bool isOpen() const;
    QString path() const { return path_; }
    [[nodiscard]] DbEngine engine() const { return engine_; }

    Query query() const;
    // The connection itself, for the item models that read and write through it; an invalid
    // one while closed. Models over it go before the connection closes.
    QSqlDatabase connexion() const;

    // Runs one statement. rowsAffected / lastInsertId are filled when given.
    DbError exec(const QString& sql, const QVariantList& params = {}, int* rowsAffected = nullptr,
                 QVariant* lastInsertId = nullptr) const;
    // Runs a script of several statements separated by ';' (no parameters).
    DbError execScript(const QString& script) const;
    // First column of the first row; an invalid QVariant when there is no row.
    DbError value(const QString& sql, const QVariantList& params, QVariant& out) const;
    // Calls fn for each row until it returns false. The statement is finished before return.
    DbError forEachRow(const QString& sql, const QVariantList& params,
                       const std::function<bool(const QSqlRecord&)>& fn) const;
    // All rows, read at once (for walks that change rows as they go).
    DbError rows(const QString& sql, const QVariantList& params, QList<QSqlRecord>& out) const;

    [[nodiscard]] bool tableExists(const QString& name) const; // table or view
    // Whether the table has the column (names in any letter case).
    DbError columnExists(const QString& table, const QString& column, bool& exists) const;
    // The names of the stored queries (views), as the engine keeps them.
    DbError views(QStringList& out) const;

    // Explicit transactions. On a file, taken at once for writing so that two writers queue on
    // the busy wait instead of failing on a lock upgrade. On a server, rows are locked as they
    // are written (or by SELECT ... FOR UPDATE); a deadlock or a serialisation failure fails
    // the statement with DbLockConflict and leaves the transaction to roll back.
    DbError begin();
    DbError commit();
    DbError rollback();
    [[nodiscard]] bool inTransaction() const { return policy_->inTransaction; }

    // Who hears of the waits for another session's lock. With a watch, a wait goes in slices of
    // kLockSliceMs and the watch is called between them, until the bound, in elapsed time from
    // the wait's start (events may run there: a read asked meanwhile is served, a change or a
    // transaction is refused, see RefusedDuringWait). The waiting statement and its transaction
    // keep what they hold: nothing is undone or made again; a server's transaction fails only
    // where the server fails it (its lock time-out at the bound, a deadlock, a serialisation
    // failure). Without a watch, each statement waits the bound whole in the engine (the
    // connection a window's item model writes through keeps that).
    DbError setLockWatch(std::function<void(const LockWait&)> watch);
    // The bound of the waits (kLockWaitMs unless changed: a caller that tries again itself may
    // wait less at each try).
    DbError setLockWaitMs(int ms);
    [[nodiscard]] int lockWaitMs() const { return policy_->boundMs; }
    // How deep in the running of events the program is (see LockPolicy::eventDepth).
    void setEventDepth(std::function<int()> depth);

    // Maps a driver error to the numbers above (used by Query too).
    static DbError fromSqlError(const QSqlError& e, DbEngine engine = DbEngine::File);

private:
    DbError configure() const;
    // Gives the engine its own wait at one try (see LockPolicy::engineWaitMs).
    DbError applyLockWait() const;
    DbError openServer(const QString& text, const QString& password);
    DbError reconnectIfLost() const;
    // Closes the connections opened beside this one (see LockPolicy).
    void closeBeside() const;
    DbError run(Query& q, const QString& sql, const QVariantList& params) const;
    // Runs sql and hands the statement to read before finishing it.
    DbError withStatement(const QString& sql, const QVariantList& params,
                          const std::function<void(Query&)>& read) const;
    QString connectionName_;
    QString path_;
    DbEngine engine_ = DbEngine::File;
    std::shared_ptr<LockPolicy> policy_ = std::make_shared<LockPolicy>();
    mutable bool lost_ = false;
};

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) { error_ = db_.begin(); }
    ~Transaction()
    {
        // A rollback that fails leaves nothing more to do here: the engine drops an
        // unfinished transaction when the connection closes.
        if (error_.ok() && !done_)
            (void)db_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    const DbError& beginError() const { return error_; }
    DbError commit()
    {
        done_ = true;
        return db_.commit();
    }

private:
    Database& db_;
    DbError error_;
    bool done_ = false;
};

// Whether a base compares text as the file engine does: sorted by its bytes, case-blind text
// folding the ASCII letters only. A server database made with a linguistic locale sorts "a"
// before "B" and takes "É" for "é", so the stations' orders and searches would answer otherwise
// than on a file (and its case-blind searches cost more): refused, with its locale and how to
// make one that fits. A file always fits.
DbError CheckTextRules(const Database& db);

} // namespace platform
