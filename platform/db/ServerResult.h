#pragma once

// A server's answers and values as the programs read and bind them, for the statements run
// through the client library itself (inside platform/db, not for the programs).

#include "platform/db/Database.h"

#include <QByteArray>
#include <QSqlResult>
#include <QString>
#include <QVariant>

#include <libpq-fe.h>

#include <optional>

namespace platform {

// A server's answer, read as the server's driver reads it; owns the result.
class ReponseServeur final : public QSqlResult {
public:
    ReponseServeur(const QSqlDriver* driver, PGresult* r);
    ~ReponseServeur() override;
    ReponseServeur(const ReponseServeur&) = delete;
    ReponseServeur& operator=(const ReponseServeur&) = delete;

protected:
    QVariant data(int i) override;
    bool isNull(int i) override;
    bool reset(const QString&) override { return false; }
    bool fetch(int i) override;
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;

private:
    PGresult* r_;
};

// The statement with its '?' marks numbered as the server reads them ($1, $2...), outside
// quoted text, quoted names, comments and $$-quoted bodies.
QByteArray Numbered(const QString& sql);

// A bound value as the server reads it in text, as its driver wrote values; none for a null.
std::optional<QByteArray> ServerValue(const QVariant& value);

// The failure r tells, or, without one, the connection's (a lost connection: 3024).
DbError ServerFailure(PGconn* c, PGresult* r);

} // namespace platform
