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

DbError ApplySchema(const Database& db, SchemaKind kind)
{
    return db.execScript(SchemaSql(kind));
}

} // namespace platform
