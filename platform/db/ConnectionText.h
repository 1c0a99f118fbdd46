#pragma once

#include <QString>

namespace platform {

// A base is named either by a file path or by a connection text of the database server, in
// either of the forms the server's client library reads:
//   "postgresql://[user@][host][:port]/dbname[?key=value&...]" (also "postgres://"; the host
//   may be a percent-encoded socket folder, "%2Frun%2Fpostgresql"), or
//   "host=... dbname=... user=..." (keywords, values quoted with '...' where they hold blanks).
// Blanks and a byte-order mark around a text are no part of it. A text is a server's when it
// starts with a scheme of the server's in any spelling ("postgres…:" or "postgres…//"), holds
// "://", starts with a keyword (quoted or not) and "=", or holds one of the library's keywords
// and "=" after a blank: read as a server's text then, taken or refused, never opened as a
// file. So is a text that carries a password where a file path holds none: a password item
// after '?' or '&', or a user part with a password ("name:...@", no '/' or backslash before
// the ':' and none right after it) at its start, after a leading "//" (or anywhere before the
// first '/' after it), or after a word and '@' ("postgresql@name:...@"): a server's text whose
// scheme was forgotten or mistyped, always refused. Any other text is a file path.
bool IsServerText(const QString& text);

struct ServerAddress {
    QString host;     // name, address or socket folder; empty: the engine's default
    int port = -1;    // -1: the engine's default
    QString database; // never empty
    QString user;     // empty: the engine's default (the login name)
    // The driver's connect options, each value quoted ("connect_timeout='5';sslmode='require'"):
    // the driver joins them as they are, so a value can never start another option.
    QString options;
};

enum class TextLanguage { French, English };

// Reads a connection text exactly as the server's client library reads it. False, with the
// reason, for a text the library cannot read, that names no database, holds a '@' past a
// URI's user part (where the library reads the tail of a password holding '/'), holds a password
// (passwords come from the user's password file or the secret setting, never from a text
// that traces and windows show), or holds an option this layer does not take or a value it
// cannot hand on as it is (bytes that are no UTF-8 among them). No reason ever repeats a value
// of the text.
bool ParseServerText(const QString& text, ServerAddress& out, QString& reason,
                     TextLanguage language = TextLanguage::French);

// The name of a base as traces and windows may show it. A server text is never shown as
// written: a text taken is rebuilt in the "postgresql://" form from the items read, every value
// percent-encoded, so that the library reads it back as the same host, port, base, user and
// options; a text refused, for whatever reason, shows as "postgresql://…" alone. A file path is
// shown as it is.
QString ShownBaseText(const QString& text);

// The same server text naming another database of the same server (a file path, or a server
// text refused for another reason than its database, is returned as it is).
QString WithDatabase(const QString& text, const QString& database);

} // namespace platform
