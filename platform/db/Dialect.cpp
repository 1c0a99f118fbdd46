#include "platform/db/Dialect.h"

#include <algorithm>

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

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

bool IsServerText(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

namespace {

QString Decoded(QStringView part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// scheme://[user[:password]@][host][:port][/database][?key=value&...], as the engine's own
// tools read it: the host may be a percent-encoded socket folder, which a web address may not.
struct ServerTextParts {
    QStringView user, password, host, port, database, query;
    bool hasPassword = false;
};

ServerTextParts Split(const QString& text)
{
    ServerTextParts p;
    QStringView rest(text);
    rest = rest.mid(rest.indexOf(QLatin1String("://")) + 3);
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        p.query = rest.mid(q + 1);
        rest = rest.left(q);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QStringView authority = slash >= 0 ? rest.left(slash) : rest;
    if (slash >= 0)
        p.database = rest.mid(slash + 1);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QStringView info = authority.left(at);
        const qsizetype colon = info.indexOf(QLatin1Char(':'));
        p.user = colon >= 0 ? info.left(colon) : info;
        if (colon >= 0) {
            p.password = info.mid(colon + 1);
            p.hasPassword = true;
        }
        authority = authority.mid(at + 1);
    }
    const qsizetype bracket = authority.lastIndexOf(QLatin1Char(']'));
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && colon > bracket) {
        p.port = authority.mid(colon + 1);
        authority = authority.left(colon);
    }
    p.host = authority;
    return p;
}

// A query key as this layer compares it: decoded, and in any letter case ("pass%77ord" and
// "PASSWORD" are the password).
QString QueryKey(QStringView item)
{
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    return Decoded(eq >= 0 ? item.left(eq) : item).toLower();
}

bool ReadPort(const QString& text, int& port)
{
    bool ok = false;
    port = text.toInt(&ok);
    return ok && port > 0 && port <= 65535;
}

} // namespace

bool ParseServerText(const QString& text, ServerAddress& out, QString& reason)
{
    out = ServerAddress{};
    const QString noPassword = QStringLiteral("le mot de passe ne doit pas figurer dans le texte de connexion");
    if (!IsServerText(text)) {
        reason = QStringLiteral("texte de connexion illisible");
        return false;
    }
    const ServerTextParts p = Split(text);
    if (p.hasPassword) {
        reason = noPassword;
        return false;
    }
    out.host = Decoded(p.host);
    if (out.host.startsWith(QLatin1Char('[')) && out.host.endsWith(QLatin1Char(']')))
        out.host = out.host.mid(1, out.host.size() - 2);
    if (!p.port.isEmpty() && !ReadPort(Decoded(p.port), out.port)) {
        reason = QStringLiteral("port '%1' invalide").arg(Decoded(p.port));
        return false;
    }
    out.database = Decoded(p.database);
    out.user = Decoded(p.user);
    QStringList options{QStringLiteral("connect_timeout=5")};
    for (const QStringView item : p.query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString key = QueryKey(item);
        const QString value = eq >= 0 ? Decoded(item.mid(eq + 1)) : QString();
        if (key == QLatin1String("user")) {
            out.user = value;
        } else if (key == QLatin1String("host")) {
            out.host = value;
        } else if (key == QLatin1String("port")) {
            if (!ReadPort(value, out.port)) {
                reason = QStringLiteral("port '%1' invalide").arg(value);
                return false;
            }
        } else if (key == QLatin1String("dbname")) {
            out.database = value;
        } else if (key == QLatin1String("password")) {
            reason = noPassword;
            return false;
        } else if (key == QLatin1String("sslmode") || key == QLatin1String("connect_timeout") ||
                   key == QLatin1String("application_name")) {
            // A value ends at the separator of the driver's options, and a blank of any kind
            // separates them too: nothing may add another.
            if (value.isEmpty() || value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('=')) ||
                std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.isSpace(); })) {
                reason = QStringLiteral("valeur de '%1' invalide").arg(key);
                return false;
            }
            if (key == QLatin1String("connect_timeout"))
                options.removeFirst();
            options << key + QLatin1Char('=') + value;
        } else {
            reason = QStringLiteral("option '%1' inconnue").arg(Decoded(eq >= 0 ? item.left(eq) : item));
            return false;
        }
    }
    if (out.database.isEmpty() || out.database.contains(QLatin1Char('/'))) {
        reason = QStringLiteral("aucune base nommée");
        return false;
    }
    out.options = options.join(QLatin1Char(';'));
    return true;
}

QString ShownBaseText(const QString& text)
{
    if (!IsServerText(text))
        return text;
    const ServerTextParts p = Split(text);
    QString shown = text;
    if (p.hasPassword) {
        // ":secret@" goes, the user stays.
        const qsizetype from = p.password.data() - text.constData() - 1;
        shown.remove(from, p.password.size() + 1);
    }
    if (p.query.isEmpty()) {
        if (shown.endsWith(QLatin1Char('?')))
            shown.chop(1);
        return shown;
    }
    // A password item goes whole, under any spelling of its key.
    QStringList kept;
    for (const QStringView item : p.query.split(QLatin1Char('&'), Qt::SkipEmptyParts))
        if (QueryKey(item) != QLatin1String("password"))
            kept << item.toString();
    shown.truncate(shown.size() - p.query.size() - 1);
    if (!kept.isEmpty())
        shown += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    return shown;
}

QString WithDatabase(const QString& text, const QString& database)
{
    if (!IsServerText(text))
        return text;
    const ServerTextParts p = Split(text);
    const qsizetype hostEnd = p.port.isEmpty() ? p.host.data() - text.constData() + p.host.size()
                                               : p.port.data() - text.constData() + p.port.size();
    QString out = text.left(hostEnd) + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(database));
    if (!p.query.isEmpty()) {
        QStringList items;
        for (const QStringView item : p.query.split(QLatin1Char('&'), Qt::SkipEmptyParts))
            if (QueryKey(item) != QLatin1String("dbname"))
                items << item.toString();
        if (!items.isEmpty())
            out += QLatin1Char('?') + items.join(QLatin1Char('&'));
    }
    return out;
}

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
