#include "platform/db/Dialect.h"

#include <algorithm>

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

namespace platform {

namespace {

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// True when the word at i (any case) is `word`, standing alone.
bool WordAt(const QString& sql, qsizetype i, QLatin1StringView word)
{
    if (i > 0 && IsNameChar(sql[i - 1]))
        return false;
    if (QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = i + word.size();
    return end >= sql.size() || !IsNameChar(sql[end]);
}

// "COLLATE" blanks "NOCASE" at i: its length, else 0.
qsizetype CollateNocaseAt(const QString& sql, qsizetype i)
{
    if (!WordAt(sql, i, QLatin1StringView("COLLATE")))
        return 0;
    qsizetype j = i + 7;
    while (j < sql.size() && sql[j].isSpace())
        ++j;
    if (j == i + 7 || !WordAt(sql, j, QLatin1StringView("NOCASE")))
        return 0;
    return j + 6 - i;
}

// "ORDER" blanks "BY" at i: its length, else 0.
qsizetype OrderByAt(const QString& sql, qsizetype i)
{
    if (!WordAt(sql, i, QLatin1StringView("ORDER")))
        return 0;
    qsizetype j = i + 5;
    while (j < sql.size() && sql[j].isSpace())
        ++j;
    if (j == i + 5 || !WordAt(sql, j, QLatin1StringView("BY")))
        return 0;
    return j + 2 - i;
}

// A word that ends an ORDER BY list at its own level.
bool EndsOrderList(const QString& sql, qsizetype i)
{
    static const QLatin1StringView words[] = {
        QLatin1StringView("LIMIT"), QLatin1StringView("OFFSET"), QLatin1StringView("FETCH"),
        QLatin1StringView("FOR"), QLatin1StringView("UNION"), QLatin1StringView("INTERSECT"),
        QLatin1StringView("EXCEPT"), QLatin1StringView("ROWS"), QLatin1StringView("RANGE"),
        QLatin1StringView("GROUPS")};
    for (const QLatin1StringView w : words)
        if (WordAt(sql, i, w))
            return true;
    return false;
}

// The file engine sorts empty values before all others, the server after them: each term of
// an ORDER BY gets the file engine's order spelled out, unless it says its own. A row number
// is never empty, and leaving it bare keeps the server's index order for "the first row".
QString NullsFor(QStringView term)
{
    static const QRegularExpression nulls(QStringLiteral("\\bNULLS\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rowNumber(QStringLiteral("^(\\w+\\.)?\"?rowid\"?(\\s+ASC)?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression descending(QStringLiteral("\\bDESC$"), QRegularExpression::CaseInsensitiveOption);
    const QString t = term.trimmed().toString();
    if (t.isEmpty() || nulls.match(t).hasMatch() || rowNumber.match(t).hasMatch())
        return {};
    return descending.match(t).hasMatch() ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
}

QString Translate(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    // The ORDER BY lists open at this point, innermost last, with where their current term
    // starts and where its last token ends in the output.
    struct OrderList {
        int depth;
        qsizetype termStart, termEnd;
    };
    QList<OrderList> orders;
    int depth = 0;
    const auto endTerm = [&out, &orders] {
        OrderList& o = orders.back();
        out.insert(o.termEnd, NullsFor(QStringView(out).mid(o.termStart, o.termEnd - o.termStart)));
    };
    const auto endList = [&endTerm, &orders] {
        endTerm();
        orders.removeLast();
    };
    const auto atListLevel = [&orders, &depth] { return !orders.isEmpty() && orders.back().depth == depth; };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        // Blanks and comments are not part of an ORDER BY term's text.
        bool token = !c.isSpace();
        if (atListLevel() && (c == QLatin1Char(',') || c == QLatin1Char(')') || c == QLatin1Char(';') ||
                              EndsOrderList(sql, i))) {
            if (c == QLatin1Char(',')) {
                endTerm();
                out += c;
                ++i;
                orders.back().termStart = orders.back().termEnd = out.size();
                continue;
            }
            endList();
        }
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        }
        if (const qsizetype len = OrderByAt(sql, i); len > 0) {
            out += QStringView(sql).mid(i, len);
            i += len;
            orders.append({depth, out.size(), out.size()});
            continue;
        }
        if (c == QLatin1Char('\'')) {
            // Quoted text, '' standing for one quote inside it.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('$') && next == QLatin1Char('$')) {
            // The server's own quoted body (a function's, in the server's schema): its text is
            // already the server's.
            qsizetype j = sql.indexOf(QLatin1String("$$"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            token = false;
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            token = false;
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            qsizetype j = sql.indexOf(close, i + 1);
            j = j < 0 ? n : j;
            out += QLatin1Char('"');
            out += QStringView(sql).mid(i + 1, j - i - 1).toString().toLower();
            out += QLatin1Char('"');
            i = j + 1;
        } else if (const qsizetype len = CollateNocaseAt(sql, i); len > 0) {
            // The file engine compares a case-blind operand without regard to case whatever the
            // other, and so does the server's case-blind text (its schema adds the mixed
            // comparisons with plain text).
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
            out += QLatin1String("::citext");
            i += len;
        } else if (WordAt(sql, i, QLatin1StringView("LIKE"))) {
            // The file engine's LIKE ignores the case of ASCII letters, whatever the columns.
            out += QLatin1String("ILIKE");
            i += 4;
        } else if (WordAt(sql, i, QLatin1StringView("IFNULL"))) {
            out += QLatin1String("COALESCE");
            i += 6;
        } else {
            out += c;
            ++i;
        }
        if (token && !orders.isEmpty())
            orders.back().termEnd = out.size();
    }
    while (!orders.isEmpty())
        endList();
    return out;
}

} // namespace

QString ServerSql(const QString& sql)
{
    // The programs run the same few hundred statements again and again.
    static QMutex mutex;
    static QHash<QString, QString> known;
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = known.constFind(sql); it != known.cend())
            return it.value();
    }
    QString translated = Translate(sql);
    const QMutexLocker lock(&mutex);
    if (known.size() > 4000)
        known.clear();
    known.insert(sql, translated);
    return translated;
}

QString CreateServerDatabaseSql(const QString& name)
{
    return QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' LOCALE 'C' TEMPLATE template0").arg(name);
}

} // namespace platform
