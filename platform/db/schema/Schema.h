#pragma once

#include "platform/db/Database.h"

#include <QStringList>

#include <functional>

namespace platform {

// The three databases the station reads.
enum class SchemaKind {
    Station,     // "basefic", shared with the sibling programs
    Translation, // table Traductions
    Reference,   // the outside product reference base
};

// What a caller hears while a schema is brought up to date beside other programs at work.
struct SchemaWatch {
    // Another program or station holds what the change needs: each try waits a moment only (a
    // file's writer, a server table's lock), then this is called with the engine's error; it
    // tells the operator, lets events run a while and returns whether to try again. Unset: the
    // engine's own wait, then its error.
    std::function<bool(const DbError& busy)> busy;
    // What the operator should know that is no failure (a newer reading of moments kept).
    std::function<void(const QString& note)> note;
};

// Creates every missing table, index and view of one database (existing ones are kept), all
// or nothing: in the caller's transaction when one is open, else in a transaction of its own.
// On a server, sessions that apply or upgrade a schema at the same moment take turns: the
// first holds the turn until its transaction ends; the reading of stored moments is brought
// as UpgradeSchema brings it. made, when given, gets the tables this call created (none that
// another session made meanwhile; none when it failed).
DbError ApplySchema(Database& db, SchemaKind kind, const SchemaWatch& watch = {}, QStringList* made = nullptr);

// Adds to the tables of a base made before them the columns the programs have added since
// (a column's rows then hold null), and on a server brings this program's reading of stored
// moments when the base's is older (a newer one is kept, and told through watch.note): all or
// nothing, as ApplySchema. What is there already is only read: a base with nothing to add is
// never held for writing. Tables that do not exist are left to ApplySchema.
DbError UpgradeSchema(Database& db, SchemaKind kind, const SchemaWatch& watch = {});

// When ApplySchema or UpgradeSchema failed for want of the owner's rights (on a server, a role
// that does not own the base's tables may neither add to them nor make new ones: the server's
// state 42501), the server's words, without the statement a script names after them; else
// nothing.
[[nodiscard]] inline QString OwnerNeeded(const DbError& e)
{
    const QLatin1String state("(42501)");
    const qsizetype end = e.failed() ? e.text.indexOf(state) + state.size() : 0;
    if (end < state.size() || (end < e.text.size() && !e.text.mid(end).startsWith(QLatin1String(" ["))))
        return {};
    return e.text.left(end);
}

// The SQL text itself, in the engine's form (one description, two forms).
QString SchemaSql(SchemaKind kind, DbEngine engine = DbEngine::File);

// A table's name (column empty) or one of its columns' as the schema writes it
// ("ulx_paramchargeurs", "valeurdef" gives "ValeurDef"): the server gives its names in lower
// case, and a window shows them as they were declared. A name the schema does not know comes
// back as it is.
QString DeclaredName(const QString& table, const QString& column = QString());

} // namespace platform
