#pragma once

#include "platform/db/Database.h"

#include <QStringList>

namespace platform {

// The three databases the station reads.
enum class SchemaKind {
    Station,     // "basefic", shared with the sibling programs
    Translation, // table Traductions
    Reference,   // the outside product reference base
};

// Creates every missing table, index and view of one database (existing ones are kept), all
// or nothing: in the caller's transaction when one is open, else in a transaction of its own.
// On a server, sessions that apply or upgrade a schema at the same moment take turns: the
// first holds the turn until its transaction ends.
DbError ApplySchema(Database& db, SchemaKind kind);

// Adds to the tables of a base made before them the columns the programs have added since
// (a column's rows then hold null), and on a server brings this program's reading of stored
// moments: all or nothing, as ApplySchema. Tables that do not exist are left to ApplySchema.
DbError UpgradeSchema(Database& db, SchemaKind kind);

// The SQL text itself, in the engine's form (one description, two forms).
QString SchemaSql(SchemaKind kind, DbEngine engine = DbEngine::File);

// A table's name (column empty) or one of its columns' as the schema writes it
// ("ulx_paramchargeurs", "valeurdef" gives "ValeurDef"): the server gives its names in lower
// case, and a window shows them as they were declared. A name the schema does not know comes
// back as it is.
QString DeclaredName(const QString& table, const QString& column = QString());

} // namespace platform
