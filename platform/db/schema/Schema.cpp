#include "platform/db/schema/Schema.h"

#include <QHash>
#include <QRegularExpression>

namespace platform {

namespace schema_text {
extern const char* const station;
extern const char* const translation;
extern const char* const reference;
} // namespace schema_text

namespace {

QString FileSchemaSql(SchemaKind kind)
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

// The server's case-blind text, and its comparison with plain text (a piece cut from a
// case-blind column, a parameter cast to it) without regard to case: the file engine compares
// so whenever one side is a case-blind column.
constexpr const char* kCaseBlindText = R"SQL(CREATE EXTENSION IF NOT EXISTS citext;
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                   WHERE o.oprname = '=' AND n.nspname = current_schema()
                   AND o.oprleft = 'text'::regtype AND o.oprright = 'citext'::regtype) THEN
        CREATE FUNCTION texte_egal_casse(text, citext) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1::citext = $2';
        CREATE FUNCTION texte_egal_casse(citext, text) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 = $2::citext';
        CREATE FUNCTION texte_different_casse(text, citext) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1::citext <> $2';
        CREATE FUNCTION texte_different_casse(citext, text) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 <> $2::citext';
        CREATE OPERATOR = (LEFTARG = text, RIGHTARG = citext, FUNCTION = texte_egal_casse, COMMUTATOR = =, NEGATOR = <>);
        CREATE OPERATOR = (LEFTARG = citext, RIGHTARG = text, FUNCTION = texte_egal_casse, COMMUTATOR = =, NEGATOR = <>);
        CREATE OPERATOR <> (LEFTARG = text, RIGHTARG = citext, FUNCTION = texte_different_casse, COMMUTATOR = <>, NEGATOR = =);
        CREATE OPERATOR <> (LEFTARG = citext, RIGHTARG = text, FUNCTION = texte_different_casse, COMMUTATOR = <>, NEGATOR = =);
    END IF;
END
$$;
)SQL";

// The file engine's reading of a stored moment, datetime(text), for the statements that compare
// moments stored as text: every text gives the same "yyyy-mm-dd hh:mm:ss", or null, as on a
// file. Its rules: a date, a date and a time ('T' or blanks between), or a time alone (on
// 2000-01-01), each with optional seconds and fraction and then a 'Z' or an offset of at most
// 14:59; a julian day number; "now" (UTC). Without an offset a date and a time are shown as
// written, 24:00 and 02-30 included (a time alone is on 2000-01-01, 24:00 on the day after);
// with one, and for a number, the moment is a count of milliseconds shown back as a date and
// a time, both worked out with the file engine's own arithmetic (its floating-point steps too),
// so that the rare forms give its very digits. The forms the programs write take one test.
// Patterns only test (~) and fields are cut by position: a pattern with groups to capture
// costs the server milliseconds a row. Nothing a text holds makes a statement fail. Not
// immutable: "now" is the statement's moment (no index or view uses the function).
constexpr const char* kMoments = R"SQL(CREATE OR REPLACE FUNCTION datetime(valeur text) RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    blancs constant text := E' \t\n\013\f\r';
    heure_re constant text :=
        '[0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]+)?)?[ \t\n\v\f\r]*([Zz]|[+-][0-9]{2}:[0-9]{2})?[ \t\n\v\f\r]*$';
    t text;
    an int := 2000;
    mois int := 1;
    jour int := 1;
    h int := 0;
    mi int := 0;
    s float8 := 0;
    zone int := 0;
    date_ecrite boolean := false;
    heure_ecrite boolean := false;
    ms bigint;
    n int;
    f float8;
    echelle float8;
    chiffres text;
    sig text;
    ex int;
    x numeric;
    a int;
    b int;
    c int;
    d int;
    e int;
BEGIN
    IF valeur ~ '^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])( ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9])?$' THEN
        RETURN CASE WHEN length(valeur) = 10 THEN valeur || ' 00:00:00' ELSE valeur END;
    END IF;
    IF valeur ~ ('^-?[0-9]{4}-[0-9]{2}-[0-9]{2}[ \t\n\v\f\rT]*(' || heure_re || ')?$') THEN
        n := CASE WHEN left(valeur, 1) = '-' THEN 1 ELSE 0 END;
        an := substr(valeur, 1, 4 + n)::int;
        mois := substr(valeur, 6 + n, 2)::int;
        jour := substr(valeur, 9 + n, 2)::int;
        IF mois NOT BETWEEN 1 AND 12 OR jour NOT BETWEEN 1 AND 31 OR an < -4713 THEN
            RETURN NULL;
        END IF;
        date_ecrite := true;
        t := ltrim(substr(valeur, 11 + n), blancs || 'T');
        heure_ecrite := t <> '';
    ELSIF valeur ~ ('^' || heure_re) THEN
        t := valeur;
        heure_ecrite := true;
    END IF;
    IF heure_ecrite THEN
        h := substr(t, 1, 2)::int;
        mi := substr(t, 4, 2)::int;
        IF h > 24 OR mi > 59 THEN
            RETURN NULL;
        END IF;
        t := substr(t, 6);
        IF left(t, 1) = ':' THEN
            s := substr(t, 2, 2)::int;
            IF s > 59 THEN
                RETURN NULL;
            END IF;
            t := substr(t, 4);
            IF left(t, 1) = '.' THEN
                -- Digit by digit in doubles, as the file engine adds them: a long fraction may
                -- round up to the next second.
                t := substr(t, 2);
                n := length(t) - length(ltrim(t, '0123456789'));
                f := 0;
                echelle := 1;
                FOR i IN 1 .. n LOOP
                    f := CASE WHEN f > 1.7976931348623157e307 THEN 'Infinity'
                              ELSE f * 10 + ascii(substr(t, i, 1)) - 48 END;
                    echelle := CASE WHEN echelle > 5e307 THEN 'Infinity' ELSE echelle * 10 END;
                END LOOP;
                t := substr(t, n + 1);
                s := s + f / echelle;
                IF s = 'NaN' THEN
                    RETURN NULL;
                END IF;
            END IF;
        END IF;
        t := ltrim(t, blancs);
        IF left(t, 1) IN ('+', '-') THEN
            IF substr(t, 2, 2)::int > 14 OR substr(t, 5, 2)::int > 59 THEN
                RETURN NULL;
            END IF;
            zone := (substr(t, 2, 2)::int * 60 + substr(t, 5, 2)::int) * CASE left(t, 1) WHEN '-' THEN -1 ELSE 1 END;
        END IF;
    END IF;
    IF date_ecrite OR heure_ecrite THEN
        -- Milliseconds of julian days (day 0 began at noon, -4713-11-24): a day past the
        -- month's end runs on into the next month.
        a := an;
        b := mois;
        IF b <= 2 THEN
            a := a - 1;
            b := b + 12;
        END IF;
        c := a / 100;
        ms := trunc((36525 * (a + 4716) / 100 + 306001 * (b + 1) / 10000 + jour + 2 - c + c / 4 - 1524.5::float8)
                    * 86400000)::bigint;
        IF heure_ecrite THEN
            ms := ms + h * 3600000 + mi * 60000 + trunc(s * 1000 + 0.5::float8)::bigint;
            IF zone <> 0 THEN
                ms := ms - zone * 60000;
                date_ecrite := false;
                heure_ecrite := false;
            END IF;
        END IF;
    ELSIF valeur ~ '^[Nn][Oo][Ww]$' THEN
        RETURN to_char(statement_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS');
    ELSIF valeur ~ '^[ \t\n\v\f\r]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t\n\v\f\r]*$' THEN
        -- A julian day number, read as the file engine reads it into a double: at most 19
        -- significant digits kept; a magnitude found first, so that no exponent overflows here.
        t := lower(btrim(valeur, blancs));
        chiffres := replace(split_part(ltrim(t, '+-'), 'e', 1), '.', '');
        sig := ltrim(chiffres, '0');
        ms := 0;
        IF sig <> '' THEN
            ex := CASE WHEN t NOT LIKE '%e%' THEN 0
                       WHEN length(ltrim(ltrim(split_part(t, 'e', 2), '+-'), '0')) > 6 THEN 1000000
                       ELSE ('0' || ltrim(split_part(t, 'e', 2), '+-'))::int END;
            IF split_part(t, 'e', 2) LIKE '-%' THEN
                ex := -ex;
            END IF;
            -- The number is 0.sig times ten to the power ex.
            ex := ex + length(split_part(split_part(ltrim(t, '+-'), 'e', 1), '.', 1))
                  - (length(chiffres) - length(sig));
            IF ex > 8 THEN
                RETURN NULL;
            ELSIF ex >= -330 THEN
                IF length(sig) > 18 THEN
                    sig := left(sig, CASE WHEN left(sig, 18)::numeric < 922337203685477579 THEN 19 ELSE 18 END);
                END IF;
                x := ('0.' || sig || 'e' || ex)::numeric;
                IF left(t, 1) = '-' THEN
                    -- Only what a double takes for -0 is a day (0).
                    IF x > 2.4703282292062327208828439643e-324 THEN
                        RETURN NULL;
                    END IF;
                ELSIF x >= 1e-300 THEN
                    IF x::float8 >= 5373484.5 THEN
                        RETURN NULL;
                    END IF;
                    ms := trunc(x::float8 * 86400000 + 0.5::float8)::bigint;
                END IF;
            END IF;
        END IF;
    ELSE
        RETURN NULL;
    END IF;
    -- From -4713-11-24 12:00:00 to 9999-12-31 23:59:59.999.
    IF ms < 0 OR ms > 464269060799999 THEN
        RETURN NULL;
    END IF;
    IF NOT date_ecrite THEN
        a := ((ms + 43200000) / 86400000)::int;
        c := trunc((a - 1867216.25::float8) / 36524.25::float8)::int;
        a := a + 1 + c - c / 4;
        b := a + 1524;
        c := trunc((b - 122.1::float8) / 365.25::float8)::int;
        d := 36525 * (c & 32767) / 100;
        e := trunc((b - d) / 30.6001::float8)::int;
        jour := b - d - trunc(30.6001::float8 * e)::int;
        mois := CASE WHEN e < 14 THEN e - 1 ELSE e - 13 END;
        an := CASE WHEN mois > 2 THEN c - 4716 ELSE c - 4715 END;
    END IF;
    IF NOT heure_ecrite THEN
        a := ((ms + 43200000) % 86400000 / 1000)::int;
        h := a / 3600;
        mi := a / 60 % 60;
        s := a % 60;
    END IF;
    RETURN CASE WHEN an < 0 THEN '-' ELSE '' END || lpad(abs(an)::text, 4, '0') || '-' || lpad(mois::text, 2, '0')
           || '-' || lpad(jour::text, 2, '0') || ' ' || lpad(h::text, 2, '0') || ':' || lpad(mi::text, 2, '0')
           || ':' || lpad(trunc(s)::text, 2, '0');
END
$$;
)SQL";

// The server's form of the same schema. Text that compares without regard to case becomes the
// server's case-blind text type, and the file engine's reading of moments is added; booleans
// stay 0 / 1 (smallint), since the statements compare them with numbers. Every table gets a
// `rowid` in insertion order, which the file engine gives each row by itself and the statements
// use for "the first row entered". Names in brackets or quotes are translated with the
// statements (ServerSql).
QString ServerSchemaSql(const QString& fileSql)
{
    struct Rule {
        QRegularExpression from;
        const char* to;
    };
    static const Rule rules[] = {
        {QRegularExpression(QStringLiteral("\\bINTEGER PRIMARY KEY AUTOINCREMENT\\b")),
         "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
        {QRegularExpression(QStringLiteral("\\bTEXT COLLATE NOCASE\\b")), "citext"},
        {QRegularExpression(QStringLiteral("\\bBOOLEAN\\b")), "smallint"},
        {QRegularExpression(QStringLiteral("\\bREAL\\b")), "double precision"},
        {QRegularExpression(QStringLiteral("\\bCREATE VIEW IF NOT EXISTS\\b")), "CREATE OR REPLACE VIEW"},
        {QRegularExpression(QStringLiteral("(\\bCREATE TABLE IF NOT EXISTS [^;]*)\\n\\);")),
         "\\1,\n    rowid           bigint GENERATED BY DEFAULT AS IDENTITY\n);"},
    };
    QString sql = fileSql;
    for (const Rule& r : rules)
        sql.replace(r.from, QString::fromLatin1(r.to));
    // The statements sort empty values first, as the file engine does (ServerSql): an index in
    // that order still serves an ORDER BY, read forwards or, for a descending one, backwards.
    static const QRegularExpression index(QStringLiteral("\\bCREATE (?:UNIQUE )?INDEX IF NOT EXISTS [^(;]*\\(([^)]*)\\)"));
    QString indexed;
    qsizetype done = 0;
    for (auto it = index.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList columns = m.captured(1).split(QLatin1Char(','));
        for (QString& c : columns)
            c = c.trimmed() + QStringLiteral(" NULLS FIRST");
        indexed += QStringView(sql).mid(done, m.capturedStart(1) - done);
        indexed += columns.join(QStringLiteral(", "));
        done = m.capturedEnd(1);
    }
    indexed += QStringView(sql).mid(done);
    // The reading of moments is not part of it: a base may hold a newer one (RenewMoments).
    return QString::fromLatin1(kCaseBlindText) + indexed;
}

} // namespace

namespace {

const QRegularExpression& TableRe()
{
    static const QRegularExpression tableRe(
        QStringLiteral("CREATE TABLE IF NOT EXISTS (\\[[^\\]]+\\]|\\w+) \\((.*?)\\n\\);"),
        QRegularExpression::DotMatchesEverythingOption);
    return tableRe;
}

QString BareName(const QString& n)
{
    return n.startsWith(QLatin1Char('[')) || n.startsWith(QLatin1Char('"')) ? n.mid(1, n.size() - 2) : n;
}

// The tables a schema declares, as declared.
QStringList SchemaTables(SchemaKind kind)
{
    QStringList tables;
    for (auto t = TableRe().globalMatch(FileSchemaSql(kind)); t.hasNext();)
        tables << BareName(t.next().captured(1));
    return tables;
}

} // namespace

QString DeclaredName(const QString& table, const QString& column)
{
    // "table.column" in lower case, both as declared.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> out;
        const QRegularExpression& tableRe = TableRe();
        // A column is a line's first word (or bracketed or quoted name) followed by its type.
        static const QRegularExpression columnRe(
            QStringLiteral("^\\s+(\\[[^\\]]+\\]|\"[^\"]+\"|\\w+)\\s+(?:INTEGER|TEXT|REAL|BOOLEAN)\\b"),
            QRegularExpression::MultilineOption);
        const auto bare = BareName;
        for (SchemaKind kind : {SchemaKind::Station, SchemaKind::Translation, SchemaKind::Reference}) {
            for (auto t = tableRe.globalMatch(FileSchemaSql(kind)); t.hasNext();) {
                const auto m = t.next();
                const QString name = bare(m.captured(1));
                out.insert(name.toLower(), name);
                for (auto c = columnRe.globalMatch(m.captured(2)); c.hasNext();) {
                    const QString col = bare(c.next().captured(1));
                    out.insert(name.toLower() + QLatin1Char('.') + col.toLower(), col);
                }
            }
        }
        return out;
    }();
    const QString key = column.isEmpty() ? table.toLower() : table.toLower() + QLatin1Char('.') + column.toLower();
    return names.value(key, column.isEmpty() ? table : column);
}

QString SchemaSql(SchemaKind kind, DbEngine engine)
{
    const QString sql = FileSchemaSql(kind);
    return engine == DbEngine::Server ? ServerSchemaSql(sql) : sql;
}

namespace {

// Columns added to tables that bases installed earlier already hold, as the schema declares them.
struct AddedColumn {
    SchemaKind kind;
    const char* table;
    const char* column;
    const char* fileType;
    const char* serverType;
};
constexpr AddedColumn kAddedColumns[] = {
    {SchemaKind::Station, "ULX_MouvementsEnCours", "LongueurVue", "INTEGER", "integer"},
    {SchemaKind::Station, "ULX_MouvementsEnCours", "IssueVidage", "TEXT COLLATE NOCASE", "citext"},
    {SchemaKind::Station, "ULX_MouvementsEnCours", "Envoi", "INTEGER", "integer"},
    {SchemaKind::Station, "ULX_MouvementsEnCours", "StatusTardif", "INTEGER", "integer"},
};

// The columns of kind that tables of the base lack; a table that does not exist is
// ApplySchema's. Reads only.
DbError MissingColumns(const Database& db, SchemaKind kind, QList<const AddedColumn*>& out)
{
    out.clear();
    for (const AddedColumn& c : kAddedColumns) {
        const QString table = QString::fromLatin1(c.table);
        if (c.kind != kind || !db.tableExists(table))
            continue;
        bool exists = false;
        if (const DbError e = db.columnExists(table, QString::fromLatin1(c.column), exists); e.failed())
            return e;
        if (!exists)
            out << &c;
    }
    return {};
}

// Inside InTransaction, so that the check and the addition are one step: a file is held for
// writing from the transaction's start, a server base's schema by its lock.
DbError AddMissingColumns(Database& db, SchemaKind kind)
{
    const bool server = db.engine() == DbEngine::Server;
    QList<const AddedColumn*> missing;
    if (const DbError e = MissingColumns(db, kind, missing); e.failed())
        return e;
    for (const AddedColumn* c : missing) {
        const QString sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2%3 %4")
                                .arg(QString::fromLatin1(c->table), server ? QStringLiteral("IF NOT EXISTS ") : QString(),
                                     QString::fromLatin1(c->column),
                                     QString::fromLatin1(server ? c->serverType : c->fileType));
        if (const DbError e = db.exec(sql); e.failed())
            return e;
    }
    return {};
}

// Held by whoever changes the schema of a server base, until its transaction ends.
constexpr qint64 kSchemaLock = 0x42524c5343484d41; // "BRLSCHMA"

// On a server two sessions making the same function, extension or table at once collide in
// the catalogue (a duplicate key, or "tuple concurrently updated"), and two stations or two
// installers may start together: the second waits for the first, then finds what the first
// made. A file takes one writing transaction at a time already, from its start.
DbError Serialized(Database& db)
{
    if (db.engine() != DbEngine::Server)
        return {};
    return db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLock));
}

// The version of this program's reading of moments, stamped on the server's function: programs
// of several versions may share a base, and each replaces only an older reading.
constexpr int kMomentsVersion = 1;
constexpr const char* kMomentsStamp = "lecture des moments v";

struct MomentsState {
    bool present = false;
    int version = 0; // 0: made before the stamp
    bool sameText = false;
    bool owned = false; // the session's role may change it (its owner's rights)
};

DbError ReadMoments(const Database& db, MomentsState& out)
{
    out = {};
    QList<QSqlRecord> rows;
    if (const DbError e = db.rows(QStringLiteral("SELECT prosrc, obj_description(oid, 'pg_proc'), "
                                                 "pg_has_role(proowner, 'USAGE') FROM pg_proc "
                                                 "WHERE oid = to_regprocedure('datetime(text)')"),
                                  {}, rows);
        e.failed())
        return e;
    if (rows.isEmpty())
        return {};
    out.present = true;
    out.owned = rows[0].value(2).toBool();
    out.sameText = rows[0].value(0).toString() == QString::fromLatin1(kMoments).section(QStringLiteral("$$"), 1, 1);
    static const QRegularExpression stamp(QStringLiteral("^") + QRegularExpression::escape(QString::fromLatin1(kMomentsStamp)) +
                                          QStringLiteral("([0-9]{1,6})$"));
    const QRegularExpressionMatch m = stamp.match(rows[0].value(1).toString());
    out.version = m.hasMatch() ? m.captured(1).toInt() : 0;
    return {};
}

// Whether the base's reading must be replaced by this program's: absent, or older or of this
// version with another text (rewritten since by a program that knew no stamp). A reading with
// this program's text is left as it is: a station's role need not own it.
bool MomentsToRenew(const MomentsState& m)
{
    return !m.present || (m.version <= kMomentsVersion && !m.sameText);
}

// Whether this program's text, made before the stamp, is to be stamped: by a role that may
// only (the owner's, or a superuser), so that a station's own role changes nothing.
bool MomentsToStamp(const MomentsState& m)
{
    return m.present && m.sameText && m.version < kMomentsVersion && m.owned;
}

DbError StampMoments(Database& db)
{
    return db.exec(QStringLiteral("COMMENT ON FUNCTION datetime(text) IS '%1%2'")
                       .arg(QString::fromLatin1(kMomentsStamp))
                       .arg(kMomentsVersion));
}

QString NewerMomentsNote(const MomentsState& m)
{
    return QStringLiteral("la base lit les dates avec une version plus récente (v%1) que celle de ce programme "
                          "(v%2) : la sienne est gardée")
        .arg(m.version)
        .arg(kMomentsVersion);
}

// A server base made by an earlier program reads moments as that program did: its function is
// replaced when it is older than this program's; a newer one is kept.
DbError RenewMoments(Database& db, const SchemaWatch& watch)
{
    if (db.engine() != DbEngine::Server)
        return {};
    MomentsState m;
    if (const DbError e = ReadMoments(db, m); e.failed())
        return e;
    if (MomentsToStamp(m))
        return StampMoments(db);
    if (!MomentsToRenew(m)) {
        if (m.version > kMomentsVersion && watch.note)
            watch.note(NewerMomentsNote(m));
        return {};
    }
    if (const DbError e = db.execScript(QString::fromLatin1(kMoments)); e.failed())
        return e;
    return StampMoments(db);
}

// Whether an error says that another session holds what this one needs.
bool Busy(const Database& db, const DbError& e)
{
    if (db.engine() == DbEngine::Server)
        return e.number == DbLockConflict;
    // The file engine's "database is locked" and "database table is locked", extended or not.
    return e.number > 0 && ((e.number & 0xff) == 5 || (e.number & 0xff) == 6);
}

// How long one try waits for another program before the operator is told (a file's busy wait,
// a server's lock wait); the connection's own bound is put back after.
constexpr int kTryWaitMs = 1000;

// Runs fn in the caller's transaction when one is open, else in one of its own; on a server,
// after every other change of the schema has ended. With watch.busy, a try that finds the base
// held waits kTryWaitMs at most, is undone whole, and is made again while the watch says so.
template <typename Fn>
DbError InTransaction(Database& db, const SchemaWatch& watch, Fn fn)
{
    if (db.inTransaction()) {
        const DbError e = Serialized(db);
        return e.ok() ? fn() : e;
    }
    const bool bounded = bool(watch.busy);
    const int bound = db.lockWaitMs();
    for (;;) {
        if (bounded) {
            if (const DbError e = db.setLockWaitMs(kTryWaitMs); e.failed())
                return e;
        }
        const DbError e = [&]() -> DbError {
            // One commit instead of one per statement: a new database is made in a single
            // write to disk, and a failure half-way leaves no half schema behind.
            Transaction t(db);
            if (!t.beginError().ok())
                return t.beginError();
            if (const DbError s = Serialized(db); !s.ok())
                return s;
            if (const DbError f = fn(); !f.ok())
                return f;
            return t.commit();
        }();
        if (bounded) {
            if (const DbError r = db.setLockWaitMs(bound); r.failed() && e.ok())
                return r;
        }
        if (e.ok() || !bounded || !Busy(db, e) || !watch.busy(e))
            return e;
    }
}

// The watch with its note told once, whatever the tries: the note of a newer reading.
SchemaWatch NotedOnce(const SchemaWatch& watch, bool& told)
{
    SchemaWatch inner = watch;
    inner.note = [&watch, &told](const QString& note) {
        if (!told && watch.note)
            watch.note(note);
        told = true;
    };
    return inner;
}

} // namespace

DbError ApplySchema(Database& db, SchemaKind kind, const SchemaWatch& watch, QStringList* made)
{
    bool told = false;
    const SchemaWatch inner = NotedOnce(watch, told);
    const DbError e = InTransaction(db, watch, [&] {
        // Looked at in the turn of this change: a table another session made before is not this one's.
        if (made) {
            made->clear();
            for (const QString& table : SchemaTables(kind))
                if (!db.tableExists(table))
                    *made << table;
        }
        DbError e = RenewMoments(db, inner);
        if (e.ok())
            e = db.execScript(SchemaSql(kind, db.engine()));
        return e.ok() ? AddMissingColumns(db, kind) : e;
    });
    if (made && e.failed())
        made->clear();
    return e;
}

DbError UpgradeSchema(Database& db, SchemaKind kind, const SchemaWatch& watch)
{
    // Read first, outside any transaction: a base with nothing to add is never held, and a
    // start beside a program that writes goes on at once.
    QList<const AddedColumn*> missing;
    if (const DbError e = MissingColumns(db, kind, missing); e.failed())
        return e;
    MomentsState moments;
    if (db.engine() == DbEngine::Server) {
        if (const DbError e = ReadMoments(db, moments); e.failed())
            return e;
    }
    const bool renew = db.engine() == DbEngine::Server && (MomentsToRenew(moments) || MomentsToStamp(moments));
    if (missing.isEmpty() && !renew && !db.inTransaction()) {
        if (moments.version > kMomentsVersion && watch.note)
            watch.note(NewerMomentsNote(moments));
        return {};
    }
    bool told = false;
    const SchemaWatch inner = NotedOnce(watch, told);
    return InTransaction(db, watch, [&] {
        const DbError e = RenewMoments(db, inner);
        return e.ok() ? AddMissingColumns(db, kind) : e;
    });
}

} // namespace platform
