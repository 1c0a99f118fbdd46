#pragma once

#include <QString>

namespace platform {

// Where a base lives: an embedded file, or a database on a server shared over the network by
// several stations and the sibling programs.
enum class DbEngine { File, Server };

// A base is named either by a file path or by a connection text
// "postgresql://host[:port]/dbname?user=NAME" (also "postgres://"). The host may be a
// percent-encoded socket folder ("%2Frun%2Fpostgresql"), or be given as "?host=/folder".
bool IsServerText(const QString& text);

struct ServerAddress {
    QString host;     // name, address or socket folder; empty: the engine's default
    int port = -1;    // -1: the engine's default
    QString database; // never empty
    QString user;     // empty: the engine's default (the login name)
    QString options;  // the driver's connect options ("connect_timeout=5;sslmode=require")
};

// Reads a connection text. False, with the reason, for a text that names no database, holds
// a password (passwords come from the user's password file or the secret setting, never
// from a text that traces and windows show) or asks for an option this layer does not know.
// Keys are read decoded and in any letter case; an option value holds no blank, which would
// start another of the driver's options.
bool ParseServerText(const QString& text, ServerAddress& out, QString& reason);

// The name of a base as traces and windows may show it: a server text loses any password
// ("user:secret@host" shows "user@host", and "?Pass%77ord=secret" goes whole).
QString ShownBaseText(const QString& text);

// The same server text naming another database of the same server (a file path is returned as
// it is).
QString WithDatabase(const QString& text, const QString& database);

// The statement that makes a station database on a server (run on another database of that
// server, outside a transaction): in UTF-8 with the locale C, so that text sorts by its bytes
// and case-blind text folds the ASCII letters only, as on the file engine.
QString CreateServerDatabaseSql(const QString& name);

// The server's form of a statement written as the programs write it. Kept from the file
// engine's dialect, and translated here only:
// - names in brackets ("[base MEUBLES]") and in double quotes: quoted names, lower case, as
//   the server's schema creates every name (unquoted names fold to lower case by themselves);
// - "x COLLATE NOCASE": x cast to the server's case-blind text ("x::citext"); the server's
//   schema makes the case-blind columns of that type, and compares them with plain text
//   without regard to case, as the file engine does when one side is such a column;
// - LIKE: ILIKE, as the file engine's LIKE ignores the case of letters;
// - IFNULL(: COALESCE(.
// Quoted text (also the server's own, between "$$"), and comments are left as they are.
QString ServerSql(const QString& sql);

} // namespace platform
