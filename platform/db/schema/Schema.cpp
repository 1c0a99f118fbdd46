#include "platform/db/schema/Schema.h"

namespace platform {

namespace schema_text {
extern const char* const station;
extern const char* const translation;
extern const char* const reference;
} // namespace schema_text

QString SchemaSql(SchemaKind kind)
{
    switch (kind) {
    case SchemaKind::Station:
        return QString::fromUtf8(schema_text::station);
    case SchemaKind::Translation:
        return QString::fromUtf8(schema_text::translation);
    case SchemaKind::Reference:
        return QString::fromUtf8(schema_text::reference);
    }
    return {};
}

DbError ApplySchema(Database& db, SchemaKind kind)
{
    if (db.inTransaction())
        return db.execScript(SchemaSql(kind));
    // One commit instead of one per statement: a new database is made in a single write to
    // disk, and a failure half-way leaves no half schema behind.
    Transaction t(db);
    if (!t.beginError().ok())
        return t.beginError();
    const DbError e = db.execScript(SchemaSql(kind));
    if (!e.ok())
        return e;
    return t.commit();
}

} // namespace platform
