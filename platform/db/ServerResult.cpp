/*
 * Turns what the client library returns into Qt values, and Qt values into the text the server
 * takes, for statements that bypass the Qt driver. Numbered prepares the statement's text and
 * ServerValue each bound value; the PGresult that comes back is wrapped in a ReponseServeur, which
 * decodes a field only when it is read, or goes to ServerFailure to become a DbError. The column's
 * type number picks the Qt type through TypeOf, both for record() and for data(), so the two
 * agree.
 */
#include "platform/db/ServerResult.h"

#include "platform/db/Attente.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>
#include <QtNumeric>

namespace platform {

namespace {

// The type the programs read a column of the server's type t as.
QMetaType TypeOf(Oid t)
{
    switch (t) {
    case 16:
        return QMetaType(QMetaType::Bool);
    case 20:
        return QMetaType(QMetaType::LongLong);
    case 21:
    case 23:
    case 26:
        return QMetaType(QMetaType::Int);
    case 700:
    case 701:
    case 1700:
        return QMetaType(QMetaType::Double);
    case 1082:
        return QMetaType(QMetaType::QDate);
    case 1083:
    case 1266:
        return QMetaType(QMetaType::QTime);
    case 1114:
    case 1184:
        return QMetaType(QMetaType::QDateTime);
    case 17:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

} // namespace

ReponseServeur::ReponseServeur(const QSqlDriver* driver, PGresult* r) : QSqlResult(driver), r_(r)
{
    setSelect(PQresultStatus(r_) == PGRES_TUPLES_OK);
    setActive(true);
    // No row is current yet: a fetch must succeed before data() or isNull(), which read at the
    // current row without checking it.
    setAt(QSql::BeforeFirstRow);
}

ReponseServeur::~ReponseServeur()
{
    PQclear(r_);
}

QVariant ReponseServeur::data(int i)
{
    const int row = at();
    const QMetaType type = TypeOf(PQftype(r_, i));
    // A null still carries its column's type, so a null number does not look like a null text.
    if (PQgetisnull(r_, row, i))
        return QVariant(type);
    const char* v = PQgetvalue(r_, row, i);
    const int n = PQgetlength(r_, row, i);
    switch (type.id()) {
    case QMetaType::Bool:
        return QVariant(v[0] == 't');
    case QMetaType::LongLong:
        // fromRawData copies nothing: the bytes belong to r_, so the wrapper must not outlive this
        // call.
        return QVariant(QByteArray::fromRawData(v, n).toLongLong());
    case QMetaType::Int:
        return QVariant(QByteArray::fromRawData(v, n).toInt());
    case QMetaType::Double: {
        const QByteArray t = QByteArray::fromRawData(v, n);
        if (t == "NaN")
            return QVariant(qQNaN());
        if (t == "Infinity")
            return QVariant(qInf());
        if (t == "-Infinity")
            return QVariant(-qInf());
        return QVariant(t.toDouble());
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(v, n), Qt::ISODate));
    case QMetaType::QTime:
        // Twelve characters keep the time down to milliseconds: "12:34:56.789123" is read as
        // "12:34:56.789".
        return QVariant(QTime::fromString(QString::fromLatin1(v, n).left(12), Qt::ISODateWithMs));
    case QMetaType::QDateTime: {
        QString t = QString::fromLatin1(v, n);
        // The server writes "+01" for an offset, read as "+01:00".
        if (t.size() > 3 && (t.at(t.size() - 3) == QLatin1Char('+') || t.at(t.size() - 3) == QLatin1Char('-')))
            t += QStringLiteral(":00");
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        return QVariant(PQftype(r_, i) == 1184 ? dt.toLocalTime() : dt);
    }
    case QMetaType::QByteArray: {
        size_t len = 0;
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &len);
        // This constructor makes a deep copy, so the library's buffer can be freed before
        // returning.
        const QByteArray out(reinterpret_cast<const char*>(b), qsizetype(len));
        PQfreemem(b);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(v, n));
    }
}

bool ReponseServeur::isNull(int i)
{
    return PQgetisnull(r_, at(), i) != 0;
}

bool ReponseServeur::fetch(int i)
{
    if (i < 0 || i >= PQntuples(r_))
        return false;
    setAt(i);
    return true;
}

bool ReponseServeur::fetchLast()
{
    // With no rows this asks for row -1, which fetch refuses.
    return fetch(PQntuples(r_) - 1);
}

int ReponseServeur::size()
{
    return isSelect() ? PQntuples(r_) : -1;
}

int ReponseServeur::numRowsAffected()
{
    // The count comes as text, empty for a command that has none, which gives 0.
    return QByteArray(PQcmdTuples(r_)).toInt();
}

QSqlRecord ReponseServeur::record() const
{
    QSqlRecord out;
    for (int i = 0; i < PQnfields(r_); ++i)
        out.append(QSqlField(QString::fromUtf8(PQfname(r_, i)), TypeOf(PQftype(r_, i))));
    return out;
}

// Copies the text in one pass, so "a = ? AND b = '?'" becomes "a = $1 AND b = '?'". Marks are
// numbered from left to right, so values must be bound in that order.
QByteArray Numbered(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    int n = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        // Index of the last character of a stretch to copy untouched, or -1 when its closing mark
        // is not found.
        qsizetype end = -1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote needs no case of its own: 'it''s' is taken as two quoted stretches
            // side by side, and nothing between them can be a mark.
            end = i + 1;
            while (end < sql.size() && sql[end] != c)
                ++end;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            end = sql.indexOf(QLatin1Char('\n'), i);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? -1 : end + 1;
        } else if (c == QLatin1Char('$') && next == QLatin1Char('$')) {
            end = sql.indexOf(QLatin1String("$$"), i + 2);
            end = end < 0 ? -1 : end + 1;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        } else {
            out += c;
            continue;
        }
        // A stretch left open, such as a final "--" comment with no newline, runs to the end of
        // the text.
        if (end < 0 || end >= sql.size())
            end = sql.size() - 1;
        out += sql.mid(i, end - i + 1);
        // The loop's own step then moves past the closing character, so it cannot open a new
        // stretch.
        i = end;
    }
    return out.toUtf8();
}

std::optional<QByteArray> ServerValue(const QVariant& value)
{
    const QVariant v = detail::Bindable(value);
    // A null is told apart from an empty text, which gives an empty array.
    if (v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (qIsNaN(d))
            return QByteArray("NaN");
        if (qIsInf(d))
            return QByteArray(d > 0 ? "Infinity" : "-Infinity");
        // The fewest digits that read back as the same double: 0.1 is written "0.1".
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QString:
        return v.toString().toUtf8();
    case QMetaType::QByteArray: {
        // Written as the server's escaped bytes.
        return QByteArray("\\x") + v.toByteArray().toHex();
    }
    default:
        return v.toString().toUtf8();
    }
}

DbError ServerFailure(PGconn* c, PGresult* r)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // The library ends its messages with a newline, hence the trim. Neither r nor c is released
    // here: both stay the caller's.
    const QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(c)).trimmed();
    return Database::fromSqlError(
        QSqlError(QString(), text.isEmpty() ? QStringLiteral("connexion perdue") : text, QSqlError::StatementError,
                  state ? QString::fromLatin1(state) : QString()),
        DbEngine::Server);
}

} // namespace platform
