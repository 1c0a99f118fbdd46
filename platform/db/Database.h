#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace platform {

// The engine error numbers the programs print and test for.
enum DbErrorNumber : int {
    DbFileNotFound = 3024,  // the database file does not exist
    DbTableNotFound = 3078, // a table or stored query (view) is missing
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

// One statement with positional ('?') parameters. Values are always bound, never spliced.
class Query {
public:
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
    QVariant lastInsertId() const { return q_.lastInsertId(); }
    // Releases the statement's read lock; call after reading the rows you need.
    void finish() { q_.finish(); }

private:
    friend class Database;
    explicit Query(const QSqlDatabase& db);
    QSqlQuery q_;
    QString sql_;
};

// A connection to one SQLite file: opened only when the file exists (never creates one),
// in WAL mode with full synchronisation and a 5 s busy wait, since sibling programs and
// other stations use the same file.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The password is accepted for the callers' sake; the files rely on their mode.
    DbError open(const QString& path, const QString& password = QString());
    // Creates a new, empty database file (mode 0660). Refuses an existing file.
    DbError createNew(const QString& path);
    void close();
    [[nodiscard]] bool isOpen() const;
    QString path() const { return path_; }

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

    // Explicit transactions, taken at once for writing so that two writers queue on the
    // busy wait instead of failing on a lock upgrade.
    DbError begin();
    DbError commit();
    DbError rollback();
    [[nodiscard]] bool inTransaction() const { return inTransaction_; }

    // Maps a driver error to the numbers above (used by Query too).
    static DbError fromSqlError(const QSqlError& e);

private:
    DbError configure();
    QString connectionName_;
    QString path_;
    bool inTransaction_ = false;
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

} // namespace platform
