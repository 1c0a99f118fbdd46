#pragma once

#include <QString>

namespace platform {

// Where a base lives: an embedded file, or a database on a server shared over the network by
// several stations and the sibling programs.
enum class DbEngine { File, Server };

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
