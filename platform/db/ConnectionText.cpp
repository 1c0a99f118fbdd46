#include "platform/db/ConnectionText.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace platform {

namespace {

// Blanks around a setting, and a byte-order mark an editor put before it, are no part of it.
QString Cleaned(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && (text.at(start).isSpace() || text.at(start) == QChar(0xFEFF)))
        ++start;
    return text.mid(start).trimmed();
}

// The keywords the library reads, whatever this layer takes of them.
const QStringList& LibraryKeywords()
{
    static const QStringList keywords = [] {
        QStringList out;
        std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> defaults(PQconndefaults(), &PQconninfoFree);
        for (const PQconninfoOption* o = defaults.get(); o && o->keyword; ++o)
            out << QString::fromLatin1(o->keyword);
        return out;
    }();
    return keywords;
}

// Whether a cleaned text that is no server's by its form carries what only a server's text
// holds: a password item after '?' or '&' ("h:5432/stock?user=u&password=..."), or a user part
// with a password before an '@' ("u:...@h/stock": a name, maybe empty, without '/' or
// backslash before the first ':', and no '/' or backslash right after it, which
// "C:/data/a@b.db" has), at the start, after a leading "//" ("//u:...@h/stock", or anywhere
// before the first '/' after it), or after a word and '@' ("postgresql@u:...@h/stock"). A
// password may begin with '/' after a leading "//" or a word and '@', or after a name of two
// letters or more (a drive has one; "file:" begins a file's address) when no other '/' or
// backslash comes before its '@' ("ulmix:/Zq7@h/stock", never "file:/data/x@y.db"). A
// server's text whose scheme was forgotten or mistyped, never a file: a file path with '@' but
// no such user part stays one.
bool MistypedServerText(const QString& text)
{
    static const QRegularExpression passwordItem(QStringLiteral("[?&]['\"]?[a-z_]*password['\"]?\\s*="),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userPart(
        QStringLiteral("^(?://|[^/\\\\:@\\s]+@)?[^/\\\\:@]*:(?![/\\\\])[^@]*@"));
    static const QRegularExpression slashPassword(
        QStringLiteral("^(?:(?://|[^/\\\\:@\\s]+@)[^/\\\\:@]*|(?!file:)[^/\\\\:@]{2,}):/[^/\\\\@]*@"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression firstPiece(QStringLiteral("^//[^/\\\\]*:[^/\\\\]*@"));
    return passwordItem.match(text).hasMatch() || userPart.match(text).hasMatch() ||
           slashPassword.match(text).hasMatch() || firstPiece.match(text).hasMatch();
}

// Whether a cleaned setting has the form of a server's text, read by the library or not: a
// scheme of the server's in any spelling ("postgresql:/", "Postgres//"), a "://", a keyword then
// '=' at its start (quoted or misspelt too), or one of the library's keywords then '=' after a
// blank.
bool ServerForm(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^postgres[a-z]*(:|//)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression leadingKeyword(QStringLiteral("^['\"]?[A-Za-z_][A-Za-z0-9_-]*['\"]?\\s*="));
    static const QRegularExpression laterKeyword = [] {
        QStringList escaped;
        for (const QString& k : LibraryKeywords())
            escaped << QRegularExpression::escape(k);
        return QRegularExpression(QStringLiteral("\\s['\"]?(%1)['\"]?\\s*=").arg(escaped.join(QLatin1Char('|'))),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    return scheme.match(text).hasMatch() || text.contains(QLatin1String("://")) ||
           leadingKeyword.match(text).hasMatch() || laterKeyword.match(text).hasMatch();
}

// Whether a cleaned setting was meant as a server's text: by its form, or by a password where
// a file path has none.
bool LooksLikeServerText(const QString& text)
{
    return ServerForm(text) || MistypedServerText(text);
}

// Whether the library reads text as a URI and finds a '@' past its user part. The library ends
// the user part at the first '@' or '/': a password holding '/' leaves its tail, and the '@'
// that was to end it, to the host, the port, the base or the query. A value's own '@' is
// written %40 there.
bool StrayAt(const QString& text)
{
    QStringView rest(text);
    bool uri = false;
    for (const QLatin1StringView prefix : {QLatin1StringView("postgresql://"), QLatin1StringView("postgres://")}) {
        if (rest.startsWith(prefix)) {
            rest = rest.mid(prefix.size());
            uri = true;
            break;
        }
    }
    if (!uri)
        return false;
    const auto end = std::find_if(rest.cbegin(), rest.cend(), [](QChar c) { return c == u'@' || c == u'/'; });
    if (end != rest.cend() && *end == u'@')
        rest = rest.mid(end - rest.cbegin() + 1);
    return rest.contains(QLatin1Char('@'));
}

enum class Refusal { None, Unreadable, Password, NotTaken, Port, Value, NoDatabase, StrayAt, NoScheme };

// What this layer takes of a connection text, as the server's client library read it.
struct Reading {
    Refusal refusal = Refusal::None; // the first one met
    QString refusedKey;              // a keyword of the library's, never a value
    const char* unreadable = nullptr; // what the library could not read, when known
    ServerAddress address;
    QString port; // as read, when taken
    std::vector<std::pair<QString, QString>> options; // taken, in the library's order
};

// The library's messages quote the text they could not read, which may hold a password: only
// the kind of fault is kept (the messages may also come in another language: then none).
const char* UnreadableKind(const char* message, TextLanguage language)
{
    struct Kind {
        const char* prefix;
        const char* french;
        const char* english;
    };
    static const Kind kinds[] = {
        {"missing \"=\" after", "« = » manquant après un mot", "a word without \"=\""},
        {"unterminated quoted string", "guillemet non fermé", "unterminated quote"},
        {"invalid connection option", "mot-clé inconnu", "unknown keyword"},
        {"invalid percent-encoded token", "encodage « % » invalide", "invalid percent-encoding"},
        {"forbidden value %00", "encodage « % » invalide", "invalid percent-encoding"},
        {"extra key/value separator", "paramètre illisible après « ? »", "unreadable parameter after \"?\""},
        {"missing key/value separator", "paramètre illisible après « ? »", "unreadable parameter after \"?\""},
        {"invalid URI query parameter", "paramètre illisible après « ? »", "unreadable parameter after \"?\""},
        {"end of string reached when looking for matching", "adresse d'hôte illisible", "unreadable host address"},
        {"IPv6 host address may not be empty", "adresse d'hôte illisible", "unreadable host address"},
        {"unexpected character", "adresse d'hôte illisible", "unreadable host address"},
    };
    if (!message)
        return nullptr;
    const QLatin1StringView text(message);
    for (const Kind& k : kinds)
        if (text.startsWith(QLatin1StringView(k.prefix)))
            return language == TextLanguage::French ? k.french : k.english;
    return nullptr;
}

bool ReadPort(const QString& text, int& port)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    port = text.toInt();
    return port > 0 && port <= 65535;
}

// Whether an option value may be handed on: what the server would refuse anyway is refused
// here with a clear reason; a control character or ';' (the driver turns it into a blank
// inside the quotes) would not reach the server as written.
bool TakenValue(const QString& key, const QString& value)
{
    if (key == QLatin1String("sslmode")) {
        static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"),
                                       QStringLiteral("prefer"),  QStringLiteral("require"),
                                       QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
        return modes.contains(value);
    }
    if (key == QLatin1String("connect_timeout")) {
        static const QRegularExpression seconds(QStringLiteral("^[0-9]{1,6}$"));
        return seconds.match(value).hasMatch();
    }
    return !value.isEmpty() && std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        return c == QLatin1Char(';') || c.category() == QChar::Other_Control;
    });
}

Reading Read(const QString& text, TextLanguage language)
{
    Reading r;
    // A server's text without its scheme: the library would read it as a text of keywords, or
    // not at all; it is refused whole, whatever the library would find in it.
    if (!ServerForm(text)) {
        r.refusal = Refusal::NoScheme;
        return r;
    }
    const auto refuse = [&r](Refusal why, const QString& key = QString()) {
        if (r.refusal == Refusal::None) {
            r.refusal = why;
            r.refusedKey = key;
        }
    };
    const QByteArray bytes = text.toUtf8();
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> items(PQconninfoParse(bytes.constData(), &error),
                                                                        &PQconninfoFree);
    if (!items) {
        r.unreadable = UnreadableKind(error, language);
        PQfreemem(error);
        refuse(Refusal::Unreadable);
        return r;
    }
    for (const PQconninfoOption* o = items.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromLatin1(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        // The library marks the items it would never show itself (a password of any kind).
        if (o->dispchar && o->dispchar[0] == '*') {
            refuse(Refusal::Password);
        } else if (value.toUtf8() != QByteArrayView(o->val)) {
            // Bytes that are no UTF-8 ("%FF") would reach the driver as other characters.
            refuse(Refusal::Value, key);
        } else if (key == QLatin1String("user")) {
            r.address.user = value;
        } else if (key == QLatin1String("host")) {
            r.address.host = value;
        } else if (key == QLatin1String("port")) {
            if (ReadPort(value, r.address.port))
                r.port = value;
            else
                refuse(Refusal::Port);
        } else if (key == QLatin1String("dbname")) {
            // A name holding '/' is a path written where a server text was meant.
            if (!value.contains(QLatin1Char('/')))
                r.address.database = value;
        } else if (key == QLatin1String("sslmode") || key == QLatin1String("connect_timeout") ||
                   key == QLatin1String("application_name")) {
            if (TakenValue(key, value))
                r.options.emplace_back(key, value);
            else
                refuse(Refusal::Value, key);
        } else {
            refuse(Refusal::NotTaken, key);
        }
    }
    if (StrayAt(text))
        refuse(Refusal::StrayAt);
    if (r.address.database.isEmpty())
        refuse(Refusal::NoDatabase);
    // Each value quoted as the library reads a quoted value: the driver adds the options to its
    // own text as they are.
    const auto quoted = [](QString v) {
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        v.replace(QLatin1Char('\''), QLatin1String("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    QStringList options;
    bool timeout = false;
    for (const auto& [key, value] : r.options) {
        timeout = timeout || key == QLatin1String("connect_timeout");
        options << key + QLatin1Char('=') + quoted(value);
    }
    if (!timeout)
        options.prepend(QStringLiteral("connect_timeout='5'"));
    r.address.options = options.join(QLatin1Char(';'));
    return r;
}

QString Reason(const Reading& r, TextLanguage language)
{
    const bool fr = language == TextLanguage::French;
    switch (r.refusal) {
    case Refusal::None:
        return {};
    case Refusal::Unreadable: {
        QString s = fr ? QStringLiteral("texte de connexion illisible") : QStringLiteral("the connection text cannot be read");
        if (r.unreadable)
            s += QStringLiteral(" (") + QString::fromUtf8(r.unreadable) + QLatin1Char(')');
        return s;
    }
    case Refusal::Password:
        return fr ? QStringLiteral("le mot de passe ne doit pas figurer dans le texte de connexion")
                  : QStringLiteral("the password must not be in the connection text");
    case Refusal::NotTaken:
        return (fr ? QStringLiteral("option '%1' non admise") : QStringLiteral("option '%1' is not accepted"))
            .arg(r.refusedKey);
    case Refusal::Port:
        return fr ? QStringLiteral("port invalide") : QStringLiteral("invalid port");
    case Refusal::Value:
        return (fr ? QStringLiteral("valeur de '%1' invalide") : QStringLiteral("invalid value of '%1'")).arg(r.refusedKey);
    case Refusal::NoDatabase:
        return fr ? QStringLiteral("aucune base nommée") : QStringLiteral("no database named");
    case Refusal::StrayAt:
        return fr ? QStringLiteral("« @ » après la partie utilisateur (un mot de passe contenant « / » ?)")
                  : QStringLiteral("'@' after the user part (a password holding '/'?)");
    case Refusal::NoScheme:
        return fr ? QStringLiteral("texte de serveur sans « postgresql:// » (avec un mot de passe)")
                  : QStringLiteral("a server text without \"postgresql://\" (with a password)");
    }
    return {};
}

QString Encoded(const QString& v, const QByteArray& kept = QByteArray())
{
    return QString::fromLatin1(QUrl::toPercentEncoding(v, kept));
}

// The text of the items taken, in the "postgresql://" form, which the library reads back as
// the same items: every value percent-encoded (the library decodes the host, inside brackets
// too), so that no '@', ']', '%' or '/' of a value is read as a separator.
QString Rebuilt(const Reading& r, const QString& database)
{
    const ServerAddress& a = r.address;
    QString out = QStringLiteral("postgresql://");
    if (!a.user.isEmpty())
        out += Encoded(a.user) + QLatin1Char('@');
    // An address with ':' (IPv6) keeps them, in brackets; a list of hosts is encoded whole.
    if (a.host.contains(QLatin1Char(':')) && !a.host.contains(QLatin1Char(',')))
        out += QLatin1Char('[') + Encoded(a.host, QByteArrayLiteral(":")) + QLatin1Char(']');
    else
        out += Encoded(a.host);
    if (!r.port.isEmpty())
        out += QLatin1Char(':') + r.port;
    out += QLatin1Char('/') + Encoded(database);
    QStringList query;
    for (const auto& [key, value] : r.options)
        query << key + QLatin1Char('=') + Encoded(value);
    if (!query.isEmpty())
        out += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return out;
}

} // namespace

bool IsServerText(const QString& text)
{
    return LooksLikeServerText(Cleaned(text));
}

bool ParseServerText(const QString& text, ServerAddress& out, QString& reason, TextLanguage language)
{
    out = ServerAddress{};
    reason.clear();
    const QString cleaned = Cleaned(text);
    Reading r;
    if (LooksLikeServerText(cleaned))
        r = Read(cleaned, language);
    else
        r.refusal = Refusal::Unreadable;
    if (r.refusal != Refusal::None) {
        reason = Reason(r, language);
        return false;
    }
    out = r.address;
    return true;
}

QString ShownBaseText(const QString& text)
{
    const QString cleaned = Cleaned(text);
    if (!LooksLikeServerText(cleaned))
        return text;
    // A text refused shows nothing of what the library read: where a password holds '@' or
    // '/', the library reads its tail as the host, the port or the base.
    const Reading r = Read(cleaned, TextLanguage::French);
    if (r.refusal != Refusal::None)
        return QStringLiteral("postgresql://…");
    return Rebuilt(r, r.address.database);
}

QString WithDatabase(const QString& text, const QString& database)
{
    const QString cleaned = Cleaned(text);
    if (!LooksLikeServerText(cleaned))
        return text;
    const Reading r = Read(cleaned, TextLanguage::French);
    if (r.refusal != Refusal::None && r.refusal != Refusal::NoDatabase)
        return text;
    return Rebuilt(r, database);
}

} // namespace platform
