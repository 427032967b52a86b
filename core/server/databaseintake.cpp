#include "databaseintake.h"

#include "databaseconnection.h"
#include "serverdatabases.h"
#include "serverversion.h"
#include "sqlhelpers.h"
#include "transaction.h"
#include "watchedprogram.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <optional>
#include <stdexcept>

namespace {

// The owner and rights of the schema public, as one text.
const char *const publicSchemaState =
    "SELECT nspowner::text || ':' || coalesce(nspacl::text, '') FROM pg_namespace WHERE nspname = 'public'";

// Objects the server makes itself (in every new database) have numbers below
// 16384; everything a database was filled with has higher ones. Each part
// names what a database of the program never holds. The session runs with
// only pg_catalog on its search path, so every name here is the server's own.
// An unlogged table is named once: its indexes, its TOAST table and the
// counters it owns are unlogged with it.
const char *const unexpectedObjects = R"SQL(
SELECT 'Schema ' || quote_ident(nspname) FROM pg_namespace
 WHERE oid >= 16384 AND nspname !~ '^pg_(toast_)?temp_[0-9]+$'
UNION ALL SELECT 'Erweiterung ' || quote_ident(extname) FROM pg_extension WHERE oid >= 16384
UNION ALL SELECT 'Sprache ' || quote_ident(lanname) FROM pg_language WHERE oid >= 16384
UNION ALL SELECT 'Funktion ' || oid::regprocedure::text FROM pg_proc WHERE oid >= 16384
UNION ALL SELECT CASE relkind WHEN 'v' THEN 'Sicht ' WHEN 'm' THEN 'Materialisierte Sicht ' WHEN 'f' THEN 'Fremdtabelle '
                  WHEN 'p' THEN 'Partitionierte Tabelle ' WHEN 'c' THEN 'Typ ' ELSE 'Tabelle ' END || oid::regclass::text
  FROM pg_class
 WHERE oid >= 16384
   AND NOT (relnamespace = 'public'::regnamespace AND relkind IN ('r', 'S', 'i'))
   AND NOT (relnamespace = 'pg_toast'::regnamespace AND relkind IN ('t', 'i'))
UNION ALL SELECT CASE c.relkind WHEN 'S' THEN 'Ungesicherte Sequenz (UNLOGGED) '
                 ELSE 'Ungesicherte Tabelle (UNLOGGED) ' END || c.oid::regclass::text
  FROM pg_class c
 WHERE c.oid >= 16384 AND c.relpersistence <> 'p' AND c.relkind NOT IN ('i', 'I', 't')
   AND NOT EXISTS (SELECT 1 FROM pg_depend d JOIN pg_class t ON t.oid = d.refobjid
                    WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.refclassid = 'pg_class'::regclass
                      AND d.deptype IN ('a', 'i') AND t.relpersistence <> 'p')
UNION ALL SELECT 'Tabelle ' || inhrelid::regclass::text || ' erbt von ' || inhparent::regclass::text FROM pg_inherits
UNION ALL SELECT 'Zeilensicherheit an ' || oid::regclass::text FROM pg_class
 WHERE oid >= 16384 AND (relrowsecurity OR relforcerowsecurity)
UNION ALL SELECT 'Zugriffsmethode von ' || c.oid::regclass::text FROM pg_class c JOIN pg_am a ON a.oid = c.relam
 WHERE c.oid >= 16384 AND c.relkind = 'r' AND a.amname <> 'heap'
UNION ALL SELECT 'Index mit Ausdruck ' || indexrelid::regclass::text FROM pg_index
 WHERE indexrelid >= 16384 AND (indexprs IS NOT NULL OR indpred IS NOT NULL)
UNION ALL SELECT 'Typ ' || t.oid::regtype::text FROM pg_type t
 WHERE t.oid >= 16384 AND t.typrelid = 0
   AND NOT EXISTS (SELECT 1 FROM pg_type e WHERE e.oid = t.typelem AND e.typrelid <> 0 AND e.typarray = t.oid)
UNION ALL SELECT 'Bedingung ' || quote_ident(conname) FROM pg_constraint
 WHERE oid >= 16384 AND contype NOT IN ('p', 'u', 'f', 'c', 'n')
UNION ALL SELECT 'Trigger ' || quote_ident(tgname) || ' auf ' || tgrelid::regclass::text FROM pg_trigger
 WHERE NOT tgisinternal
UNION ALL SELECT 'Regel ' || quote_ident(r.rulename) || ' auf ' || r.ev_class::regclass::text FROM pg_rewrite r
 WHERE r.oid >= 16384
   AND NOT (r.rulename = '_RETURN' AND EXISTS (SELECT 1 FROM pg_class v WHERE v.oid = r.ev_class AND v.relkind IN ('v', 'm')))
UNION ALL SELECT 'Richtlinie ' || quote_ident(polname) || ' auf ' || polrelid::regclass::text FROM pg_policy
UNION ALL SELECT 'Operator ' || oid::regoperator::text FROM pg_operator WHERE oid >= 16384
UNION ALL SELECT 'Operatorklasse ' || quote_ident(opcname) FROM pg_opclass WHERE oid >= 16384
UNION ALL SELECT 'Operatorfamilie ' || quote_ident(opfname) FROM pg_opfamily WHERE oid >= 16384
UNION ALL SELECT 'Typumwandlung ' || castsource::regtype::text || ' in ' || casttarget::regtype::text FROM pg_cast
 WHERE oid >= 16384
UNION ALL SELECT 'Zeichensatzumwandlung ' || quote_ident(conname) FROM pg_conversion WHERE oid >= 16384
UNION ALL SELECT 'Sortierfolge ' || quote_ident(collname) FROM pg_collation WHERE oid >= 16384
UNION ALL SELECT 'Textsuchkonfiguration ' || quote_ident(cfgname) FROM pg_ts_config WHERE oid >= 16384
UNION ALL SELECT 'Textsuchwörterbuch ' || quote_ident(dictname) FROM pg_ts_dict WHERE oid >= 16384
UNION ALL SELECT 'Textsuchparser ' || quote_ident(prsname) FROM pg_ts_parser WHERE oid >= 16384
UNION ALL SELECT 'Textsuchvorlage ' || quote_ident(tmplname) FROM pg_ts_template WHERE oid >= 16384
UNION ALL SELECT 'Zugriffsmethode ' || quote_ident(amname) FROM pg_am WHERE oid >= 16384
UNION ALL SELECT 'Transformation für ' || trftype::regtype::text FROM pg_transform WHERE oid >= 16384
UNION ALL SELECT 'Statistikobjekt ' || quote_ident(stxname) FROM pg_statistic_ext WHERE oid >= 16384
UNION ALL SELECT 'Fremddaten-Wrapper ' || quote_ident(fdwname) FROM pg_foreign_data_wrapper WHERE oid >= 16384
UNION ALL SELECT 'Fremdserver ' || quote_ident(srvname) FROM pg_foreign_server WHERE oid >= 16384
UNION ALL SELECT 'Publikation ' || quote_ident(pubname) FROM pg_publication WHERE oid >= 16384
UNION ALL SELECT 'Ereignistrigger ' || quote_ident(evtname) FROM pg_event_trigger WHERE oid >= 16384
UNION ALL SELECT 'Large Object ' || oid::text FROM pg_largeobject_metadata
)SQL";

// Owners and rights, which a restore without owners and rights leaves
// behind.
const char *const grantedRights = R"SQL(
SELECT 'Eigentümer oder Rechte des Schemas public' FROM pg_namespace
 WHERE nspname = 'public' AND nspowner::text || ':' || coalesce(nspacl::text, '') <> :public_schema
UNION ALL SELECT 'Rechte an der Sprache ' || quote_ident(lanname) FROM pg_language WHERE lanacl IS NOT NULL
UNION ALL SELECT 'Rechte an ' || oid::regclass::text FROM pg_class WHERE oid >= 16384 AND relacl IS NOT NULL
UNION ALL SELECT 'Rechte an ' || attrelid::regclass::text || '.' || quote_ident(attname) FROM pg_attribute
 WHERE attrelid >= 16384 AND attacl IS NOT NULL
UNION ALL SELECT 'Rechte an ' || oid::regtype::text FROM pg_type WHERE oid >= 16384 AND typacl IS NOT NULL
UNION ALL SELECT 'Voreingestellte Rechte' FROM pg_default_acl WHERE oid >= 16384
)SQL";

// Defaults and CHECKs, written out by the server, to be compared with the
// forms the program's scripts use.
const char *const expressions = R"SQL(
SELECT 'Vorgabewert von ' || d.adrelid::regclass::text || '.' || quote_ident(a.attname), pg_get_expr(d.adbin, d.adrelid)
  FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum
UNION ALL SELECT 'Prüfbedingung ' || quote_ident(conname) || ' auf ' || conrelid::regclass::text,
                 pg_get_constraintdef(oid)
  FROM pg_constraint WHERE oid >= 16384 AND contype = 'c'
)SQL";

// Primary keys, UNIQUE constraints, foreign keys (with what they do on
// deleting and changing: this decides which rows go with a deleted one) and
// CHECKs, by what they mean rather than by name: older versions and
// hand-made dumps name them otherwise.
const char *const keys = R"SQL(
SELECT k.conrelid::regclass::text || ': ' || pg_get_constraintdef(k.oid), k.contype::text, c.relname::text,
       pg_get_constraintdef(k.oid)
  FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid
 WHERE k.oid >= 16384 AND k.contype IN ('p', 'u', 'f', 'c')
)SQL";

// Every unique index of the tables in public with its columns and the key it
// serves, if any: one the program does not make refuses rows the program
// writes.
const char *const uniqueIndexes = R"SQL(
SELECT c.relname::text,
       (SELECT string_agg(pg_get_indexdef(i.indexrelid, n, true), ', ' ORDER BY n)
          FROM generate_series(1, i.indnkeyatts) n),
       coalesce((SELECT k.conrelid::regclass::text || ': ' || pg_get_constraintdef(k.oid) FROM pg_constraint k
                  WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid AND k.contype IN ('p', 'u')), '')
  FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid
 WHERE i.indisunique AND c.relnamespace = 'public'::regnamespace
)SQL";

// Every index of the tables in public that neither keeps values apart nor
// serves a constraint, nor has an expression (each found by the queries
// above), by what it says without its name: one the program does not make
// can refuse the program's own changes and rows (an operator class that
// binds a column's type, an index entry too big for a long text).
const char *const plainIndexes = R"SQL(
SELECT x.relname::text, c.relname::text,
       replace(pg_get_indexdef(i.indexrelid), ' INDEX ' || quote_ident(x.relname) || ' ON ', ' INDEX ON ')
  FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid JOIN pg_class x ON x.oid = i.indexrelid
 WHERE NOT i.indisunique AND c.relnamespace = 'public'::regnamespace
   AND i.indexprs IS NULL AND i.indpred IS NULL
   AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = i.indexrelid)
)SQL";

// Every column of the tables in public with its type, how it counts (an
// identity, a default) and the settings of the sequence it counts with,
// whether it may be empty or is computed, and for a counting column a query
// of where its sequence stands against the column's highest value (through
// the column's index, if it has one) and whether it has a number left to
// hand out. Then how the column is stored against how its type is, and
// whether its default (or what computes it) is a fixed value.
const char *const columnShapes = R"SQL(
SELECT c.relname::text, a.attname::text, format_type(a.atttypid, a.atttypmod), a.attidentity::text,
       coalesce(pg_get_expr(d.adbin, d.adrelid), ''),
       coalesce(s.seqtypid::regtype::text || ' ' || s.seqincrement || ' ' || s.seqmin || ' ' || s.seqmax || ' '
                || s.seqcycle, ''),
       a.attnotnull, a.attgenerated::text,
       CASE WHEN s.seqrelid IS NOT NULL THEN
            format('SELECT %L, q.last_value::text, x.m::text, x.m >= n.v, %L::boolean OR n.v BETWEEN %s AND %s '
                   'FROM %s q, (SELECT max(%I)::numeric AS m FROM %s) x, '
                   'LATERAL (SELECT q.last_value::numeric + CASE WHEN q.is_called THEN %s ELSE 0 END AS v) n',
                   c.relname || '.' || a.attname, s.seqcycle, s.seqmin, s.seqmax, s.seqrelid::regclass, a.attname,
                   c.oid::regclass, s.seqincrement)
       ELSE '' END,
       a.attstorage::text, t.typstorage::text, coalesce(d.adbin::text LIKE '{CONST %', false),
       coalesce((SELECT l.collname::text FROM pg_collation l WHERE l.oid = a.attcollation), '')
  FROM pg_class c
  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
  JOIN pg_type t ON t.oid = a.atttypid
  LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum
  LEFT JOIN pg_sequence s ON s.seqrelid = (
        SELECT q.seqrelid FROM pg_depend p JOIN pg_sequence q ON q.seqrelid = p.refobjid
         WHERE p.classid = 'pg_attrdef'::regclass AND p.objid = d.oid AND p.refclassid = 'pg_class'::regclass
        UNION ALL
        SELECT q.seqrelid FROM pg_depend p JOIN pg_sequence q ON q.seqrelid = p.objid
         WHERE p.classid = 'pg_class'::regclass AND p.refclassid = 'pg_class'::regclass AND p.refobjid = c.oid
           AND p.refobjsubid = a.attnum AND p.deptype = 'i'
        LIMIT 1)
 WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r'
 ORDER BY c.relname, a.attnum
)SQL";

// Everything that uses a table's row type (a column of it or of an array of
// it, a type over it) or otherwise stands on the table, beyond the parts a
// table takes with it and the constraints (compared by what they mean): the
// server then refuses to change that table's columns, as the program does
// when it updates a database. Each named with the table it stands on.
const char *const dependents = R"SQL(
SELECT DISTINCT c.relname::text,
       CASE WHEN d.classid = 'pg_class'::regclass AND d.objsubid <> 0 THEN
                 'Spalte ' || d.objid::regclass::text || '.'
                 || quote_ident((SELECT attname FROM pg_attribute WHERE attrelid = d.objid AND attnum = d.objsubid))
            WHEN d.classid = 'pg_class'::regclass THEN 'Tabelle ' || d.objid::regclass::text
            WHEN d.classid = 'pg_type'::regclass THEN 'Typ ' || d.objid::regtype::text
            WHEN d.classid = 'pg_proc'::regclass THEN 'Funktion ' || d.objid::regprocedure::text
            WHEN d.classid = 'pg_attrdef'::regclass THEN
                 (SELECT 'Vorgabewert von ' || f.adrelid::regclass::text || '.' || quote_ident(a.attname)
                    FROM pg_attrdef f JOIN pg_attribute a ON a.attrelid = f.adrelid AND a.attnum = f.adnum
                   WHERE f.oid = d.objid)
            WHEN d.classid = 'pg_rewrite'::regclass THEN
                 (SELECT CASE WHEN r.rulename <> '_RETURN' THEN 'Regel ' || quote_ident(r.rulename) || ' auf '
                              WHEN v.relkind = 'm' THEN 'Materialisierte Sicht ' ELSE 'Sicht ' END
                         || r.ev_class::regclass::text
                    FROM pg_rewrite r JOIN pg_class v ON v.oid = r.ev_class WHERE r.oid = d.objid)
            ELSE pg_describe_object(d.classid, d.objid, d.objsubid) END
       || CASE WHEN d.refclassid = 'pg_type'::regclass THEN ' verwendet den Zeilentyp der Tabelle '
               ELSE ' hängt von der Tabelle ' END
       || c.oid::regclass::text || CASE WHEN d.refclassid = 'pg_type'::regclass THEN '' ELSE ' ab' END
  FROM pg_class c
  JOIN pg_type r ON r.oid = c.reltype
  JOIN pg_depend d ON (d.refclassid = 'pg_class'::regclass AND d.refobjid = c.oid)
                   OR (d.refclassid = 'pg_type'::regclass AND d.refobjid IN (r.oid, r.typarray))
 WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r'
   AND d.deptype = 'n' AND d.classid <> 'pg_constraint'::regclass
 ORDER BY 2
)SQL";

// The storage settings of the tables in public, of their TOAST tables (as
// "toast.", the way ALTER TABLE sets them), their indexes and their columns:
// each a row of the table, what it is set on ("Tabelle", "Index" or
// "Spalte"), the name of that index or column, and the setting. %1 is the
// part for the columns' compression, which servers know from 14 on. Newer
// servers keep values of their own among the options, named "pg_"; no
// statement sets such a name.
const char *const storageSettings = R"SQL(
SELECT * FROM (
SELECT c.relname::text, 'Tabelle', '', o, 0, 0
  FROM pg_class c, unnest(c.reloptions) o
 WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r'
UNION ALL SELECT c.relname::text, 'Tabelle', '', 'toast.' || o, 0, 0
  FROM pg_class c JOIN pg_class t ON t.oid = c.reltoastrelid, unnest(t.reloptions) o
 WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r'
UNION ALL SELECT c.relname::text, 'Index', x.relname::text, o, 1, 0
  FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid JOIN pg_class x ON x.oid = i.indexrelid,
       unnest(x.reloptions) o
 WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r'
UNION ALL SELECT c.relname::text, 'Spalte', a.attname::text, s, 2, a.attnum
  FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped,
       LATERAL (SELECT 'STATISTICS ' || a.attstattarget WHERE coalesce(a.attstattarget::integer, -1) <> -1
                UNION ALL SELECT unnest(a.attoptions)
                UNION ALL SELECT %1) x (s)
 WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r' AND s IS NOT NULL
) settings (relname, setting_of, name, setting, kind, attnum)
 WHERE setting NOT LIKE 'pg\_%'
 ORDER BY 1, 5, 6, 3, 4
)SQL";

const char *const compressionSetting =
    "CASE WHEN a.attcompression <> '' THEN 'COMPRESSION ' || CASE a.attcompression WHEN 'p' THEN 'pglz' "
    "WHEN 'l' THEN 'lz4' ELSE a.attcompression::text END END";

const char *const searchPath = "SET search_path = pg_catalog, pg_temp";
const char *const localSearchPath = "SET LOCAL search_path = pg_catalog, pg_temp";

const char *const prefix = "Die Datenbank konnte nicht geprüft werden: ";

struct Column
{
    QString type;
    QString identity;
    QString defaultValue;
    QString sequence; // type, increment, minimum, maximum, cycle
    bool notNull = false;
    QString generated;
    QString counterQuery; // see columnShapes; empty without a sequence
    QString storage;      // p(lain), e(xternal), m(ain) or x (extended)
    QString typeStorage;  // how its type is stored unless told otherwise
    bool fixedDefault = false;
    QString collation; // how its texts sort and compare; empty for a type without
};

// Tables by name, their columns in order.
using Tables = QMap<QString, QList<QPair<QString, Column>>>;

Tables readTables(const QSqlDatabase &db)
{
    Tables tables;
    QSqlQuery query = execDirect(columnShapes, prefix, db);
    while (query.next())
        tables[query.value(0).toString()].append(
            {query.value(1).toString(),
             {query.value(2).toString(), query.value(3).toString(), query.value(4).toString(),
              query.value(5).toString(), query.value(6).toBool(), query.value(7).toString(), query.value(8).toString(),
              query.value(9).toString(), query.value(10).toString(), query.value(11).toBool(),
              query.value(12).toString()}});
    return tables;
}

const Column *columnOf(const QList<QPair<QString, Column>> &columns, const QString &name)
{
    const auto at = std::find_if(columns.cbegin(), columns.cend(),
                                 [&name](const QPair<QString, Column> &c) { return c.first == name; });
    return at == columns.cend() ? nullptr : &at->second;
}

// A primary key ("p"), UNIQUE constraint ("u"), foreign key ("f") or CHECK
// ("c") of a table, and what it says.
struct Key
{
    QString kind;
    QString table;
    QString definition;
};

// By table and definition (see keys).
using Keys = QMap<QString, Key>;

Keys readKeys(const QSqlDatabase &db)
{
    Keys found;
    QSqlQuery query = execDirect(keys, prefix, db);
    while (query.next())
        found.insert(query.value(0).toString(),
                     {query.value(1).toString(), query.value(2).toString(), query.value(3).toString()});
    return found;
}

// The plain indexes of a database (see plainIndexes): by what they say,
// their table and their name.
struct Index
{
    QString table;
    QString shown;
};
using Indexes = QMap<QString, Index>;

Indexes readIndexes(const QSqlDatabase &db)
{
    Indexes found;
    QSqlQuery query = execDirect(plainIndexes, prefix, db);
    while (query.next())
        found.insert(query.value(2).toString(), {query.value(1).toString(), query.value(0).toString()});
    return found;
}

// A table in public and what of it, in words.
using TableFindings = QList<QPair<QString, QString>>;

TableFindings readDependents(const QSqlDatabase &db)
{
    TableFindings found;
    QSqlQuery query = execDirect(dependents, prefix, db);
    while (query.next())
        found.append({query.value(0).toString(), query.value(1).toString()});
    return found;
}

// A storage setting of a table (see storageSettings), by what it is set on:
// an index by its table alone, as the program's indexes may have other names.
struct StorageSetting
{
    QString table;
    QString on;
    QString name;
    QString setting;
    QString key() const { return table + "\n" + on + "\n" + (on == "Index" ? QString() : name) + "\n" + setting; }
};

QList<StorageSetting> readStorageSettings(const QSqlDatabase &db)
{
    QList<StorageSetting> found;
    const QString compression = serverVersion(db) >= 140000 ? compressionSetting : "NULL";
    QSqlQuery query = execDirect(QString(storageSettings).arg(compression), prefix, db);
    while (query.next())
        found.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                      query.value(3).toString()});
    return found;
}

QSet<QString> keysOf(const QList<StorageSetting> &settings)
{
    QSet<QString> keys;
    for (const StorageSetting &setting : settings)
        keys.insert(setting.key());
    return keys;
}

// What a database of one kind made by the program's scripts holds.
struct Reference
{
    QString publicSchema;
    Keys keys;
    Tables tables;
    Indexes indexes;
    TableFindings dependents;
    QSet<QString> storageSettings; // see StorageSetting::key
};

// Made once per process and server from a database the scripts fill for the
// purpose.
const Reference &referenceOf(const DatabaseServer &address, const DatabaseKind &kind)
{
    static QMap<QString, Reference> made;
    // Checks run on threads of their own; one makes the reference, the
    // others wait for it.
    static QMutex making;
    const QMutexLocker locked(&making);
    const QString key = kind.label + "@" + address.displayName();
    if (made.contains(key))
        return made[key];
    ServerDatabases server(address);
    const QString name = server.unusedName(WorkDatabase::Reference);
    server.create(name);
    Reference reference;
    try {
        ScopedServerConnection connection(server.server(), name);
        for (const QByteArray &script : kind.scripts)
            execScript(script, prefix, connection.database());
        execDirect(searchPath, prefix, connection.database());
        QSqlQuery state = execDirect(publicSchemaState, prefix, connection.database());
        reference.publicSchema = state.next() ? state.value(0).toString() : QString();
        reference.keys = readKeys(connection.database());
        reference.tables = readTables(connection.database());
        reference.indexes = readIndexes(connection.database());
        reference.dependents = readDependents(connection.database());
        reference.storageSettings = keysOf(readStorageSettings(connection.database()));
    } catch (const std::runtime_error &) {
        server.drop(name);
        throw;
    }
    server.drop(name);
    return made[key] = reference;
}

bool countsAs(const Column &found, const Column &expected)
{
    return found.identity == expected.identity && found.defaultValue == expected.defaultValue
           && found.sequence == expected.sequence;
}

// How a column counts differs from the reference: what differs, in words.
QString countingDifference(const Column &found, const Column &expected)
{
    if (found.identity != expected.identity || found.defaultValue != expected.defaultValue)
        return found.defaultValue.isEmpty() && found.identity.isEmpty()
                   ? QStringLiteral("sie zählt nicht selbst weiter")
                   : QString("Vorgabe „%1“").arg(found.defaultValue.isEmpty() ? "Identität" : found.defaultValue);
    const QStringList has = found.sequence.split(' ');
    const QStringList wants = expected.sequence.split(' ');
    if (has.size() != wants.size())
        return QStringLiteral("ohne eigene Sequenz");
    static const QStringList names{"Typ", "Schrittweite", "kleinster Wert", "größter Wert", "Zyklus"};
    QStringList differences;
    for (int i = 0; i < has.size() && i < names.size(); ++i)
        if (has[i] != wants[i])
            differences << QString("%1 %2 statt %3").arg(names[i], has[i], wants[i]);
    return differences.join(", ");
}

// A column's storage as ALTER TABLE ... SET STORAGE names it.
QString storageName(const QString &storage)
{
    static const QMap<QString, QString> names{{"p", "PLAIN"}, {"e", "EXTERNAL"}, {"m", "MAIN"}, {"x", "EXTENDED"}};
    return names.value(storage, storage);
}

// How a column of the reference is otherwise in the database than the
// program's rows need, in words.
QStringList columnDifferences(const DatabaseKind &kind, const QString &name, const Column &has, const Column &wanted)
{
    QStringList differences;
    const bool otherType = has.type != wanted.type;
    if (otherType && !kind.otherTypes.value(name).contains(has.type))
        differences << QString("Die Spalte „%1“ hat den Typ %2 statt %3.").arg(name, has.type, wanted.type);
    else if (!wanted.sequence.isEmpty() && !countsAs(has, wanted))
        // The program numbers its rows with it.
        differences << QString("Die Spalte „%1“ zählt nicht wie vom Programm angelegt: %2.")
                           .arg(name, countingDifference(has, wanted));
    // Another collation changes what the program's searches find and how its
    // lists sort. A type without one differs already by its type.
    if (!has.collation.isEmpty() && !wanted.collation.isEmpty() && has.collation != wanted.collation)
        differences << QString("Die Spalte „%1“ hat die Sortierfolge „%2“ statt „%3“.")
                           .arg(name, has.collation, wanted.collation);
    // The program leaves empty what it made nullable and relies on NOT NULL
    // where it made it.
    if (has.notNull && !wanted.notNull)
        differences << QString("Die Spalte „%1“ darf nicht leer sein, anders als vom Programm angelegt.").arg(name);
    else if (!has.notNull && wanted.notNull && !kind.nullable.contains(name))
        differences << QString("Die Spalte „%1“ darf leer sein, anders als vom Programm angelegt.").arg(name);
    // The program writes the column, or leaves it to its default: a default
    // of another kind may fail (a counter at its end, a function).
    if (!has.generated.isEmpty() && wanted.generated.isEmpty())
        differences << QString("Die Spalte „%1“ wird berechnet und lässt sich nicht schreiben, anders als vom "
                               "Programm angelegt.")
                           .arg(name);
    else if (wanted.sequence.isEmpty() && !has.identity.isEmpty())
        differences << QString("Die Spalte „%1“ zählt selbst weiter, anders als vom Programm angelegt.").arg(name);
    else if (wanted.sequence.isEmpty() && has.defaultValue != wanted.defaultValue && !has.defaultValue.isEmpty())
        differences << QString("Die Spalte „%1“ hat den Vorgabewert „%2“, anders als vom Programm angelegt.")
                           .arg(name, has.defaultValue);
    else if (wanted.sequence.isEmpty() && has.defaultValue.isEmpty() && !wanted.defaultValue.isEmpty() && has.notNull)
        differences << QString("Die Spalte „%1“ darf nicht leer sein und hat keinen Vorgabewert, anders als vom "
                               "Programm angelegt.")
                           .arg(name);
    // Kept in the row only, a long text the program writes makes the row too
    // big. A column of another type the program gives it is stored as that
    // type is.
    const QString storage = otherType ? has.typeStorage : wanted.storage;
    if (has.storage != storage)
        differences << QString("Die Spalte „%1“ wird anders gespeichert als vom Programm angelegt (%2 statt %3).")
                           .arg(name, storageName(has.storage), storageName(storage));
    return differences;
}

// What keeps the program's rows out of a table because of a column the
// program does not make, in words. Each of its rows takes the column's
// default, which must be a fixed value (a counter comes to its end, a
// function may fail) stored as its type is.
QStringList ownColumnTrouble(const QString &name, const Column &has)
{
    const QString own = QString("Die Spalte „%1“ legt das Programm nicht an; ").arg(name);
    if (!has.identity.isEmpty())
        return {own + "sie zählt selbst weiter."};
    if (!has.defaultValue.isEmpty() && !has.fixedDefault)
        return {own + QString("ihr Vorgabewert „%1“ ist kein fester Wert.").arg(has.defaultValue)};
    if (has.notNull && has.defaultValue.isEmpty())
        return {own + "sie darf aber nicht leer sein und hat keinen Vorgabewert."};
    if (!has.defaultValue.isEmpty() && has.storage != has.typeStorage)
        return {own
                + QString("sie wird anders gespeichert, als ihr Typ es vorsieht (%1 statt %2).")
                      .arg(storageName(has.storage), storageName(has.typeStorage))};
    return {};
}

// Every table, column, type and counter of the reference that the database
// lacks or has otherwise, and every column of its own in the reference's
// tables that the program's rows could not fill.
QStringList missingShape(const DatabaseKind &kind, const Tables &expected, const Tables &found)
{
    QStringList missing;
    int tablesFound = 0;
    for (auto table = expected.cbegin(); table != expected.cend(); ++table) {
        if (!found.contains(table.key())) {
            missing << QString("Es fehlt die Tabelle „%1“.").arg(table.key());
            continue;
        }
        ++tablesFound;
        const QList<QPair<QString, Column>> &columns = found[table.key()];
        for (const auto &[column, wanted] : table.value()) {
            const QString name = table.key() + "." + column;
            if (const Column *has = columnOf(columns, column))
                missing << columnDifferences(kind, name, *has, wanted);
            else
                missing << QString("Es fehlt die Spalte „%1“.").arg(name);
        }
        for (const auto &[column, has] : columns)
            if (!columnOf(table.value(), column))
                missing << ownColumnTrouble(table.key() + "." + column, has);
    }
    if (tablesFound == 0 && !expected.isEmpty())
        return {QString("Sie enthält keine der Tabellen einer %1.").arg(kind.label)};
    return missing;
}

// The keys of the reference that the tables found lack, and the unique
// indexes and CHECKs on the reference's tables that it does not have: they
// refuse rows the program writes. The program's values pass the CHECKs it
// makes, so one that is missing does no harm.
QStringList missingKeys(const Reference &reference, const Tables &found, const Keys &has, const QSqlDatabase &db)
{
    QStringList missing;
    for (auto key = reference.keys.cbegin(); key != reference.keys.cend(); ++key) {
        if (key->kind == "c" || !found.contains(key->table) || has.contains(key.key()))
            continue;
        const QString what = key->kind == "p"   ? "der Primärschlüssel"
                             : key->kind == "u" ? "die Eindeutigkeitsbedingung"
                                                : "der Fremdschlüssel";
        missing << QString("Es fehlt %1 von „%2“: %3.").arg(what, key->table, key->definition);
    }
    QSqlQuery indexes = execDirect(uniqueIndexes, prefix, db);
    while (indexes.next())
        if (reference.tables.contains(indexes.value(0).toString())
            && !reference.keys.contains(indexes.value(2).toString()))
            missing << QString("Die Tabelle „%1“ lässt in (%2) keine doppelten Werte zu, anders als vom Programm "
                               "angelegt.")
                           .arg(indexes.value(0).toString(), indexes.value(1).toString());
    for (auto key = has.cbegin(); key != has.cend(); ++key)
        if (key->kind == "c" && reference.tables.contains(key->table) && !reference.keys.contains(key.key()))
            missing << QString("Die Tabelle „%1“ prüft „%2“, anders als vom Programm angelegt.")
                           .arg(key->table, key->definition);
    return missing;
}

// The counters of the reference that would hand out a number their column
// already holds, or have none left to hand out: the program's next row there
// would fail.
QStringList counterTrouble(const Tables &expected, const Tables &found, const QSqlDatabase &db)
{
    QStringList counters;
    for (auto table = expected.cbegin(); table != expected.cend(); ++table) {
        const QList<QPair<QString, Column>> columns = found.value(table.key());
        for (const auto &[column, wanted] : table.value()) {
            const Column *has = columnOf(columns, column);
            if (!wanted.sequence.isEmpty() && has && countsAs(*has, wanted) && !has->counterQuery.isEmpty())
                counters << has->counterQuery;
        }
    }
    if (counters.isEmpty())
        return {};
    QStringList trouble;
    QSqlQuery query = execDirect(counters.join("\nUNION ALL\n"), prefix, db);
    while (query.next()) {
        if (!query.value(4).toBool())
            trouble << QString("Der Zähler von „%1“ steht bei %2 am Ende seines Bereichs und kann keine weitere "
                               "Nummer vergeben.")
                           .arg(query.value(0).toString(), query.value(1).toString());
        else if (query.value(3).toBool())
            trouble << QString("Der Zähler von „%1“ steht bei %2, die Tabelle enthält aber schon die Nummer %3.")
                           .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
    }
    return trouble;
}

bool allowedExpression(const DatabaseKind &kind, const QString &what, const QString &expression)
{
    const QList<QRegularExpression> &shapes = what.startsWith("Vorgabewert") ? kind.defaults : kind.checks;
    return std::any_of(shapes.cbegin(), shapes.cend(),
                       [&expression](const QRegularExpression &shape) { return shape.match(expression).hasMatch(); });
}

QString randomHex(int bytes)
{
    QByteArray random(bytes, '\0');
    for (char &byte : random)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(random.toHex());
}

} // namespace

QString DatabaseFindings::refusal(const DatabaseKind &kind) const
{
    int room = 10;
    auto named = [&room](const QStringList &findings) {
        QStringList shown = findings.mid(0, qMax(room, 0));
        room -= int(shown.size());
        if (findings.size() > shown.size())
            shown << QString("und %1 weitere").arg(findings.size() - shown.size());
        return "\n- " + shown.join("\n- ");
    };
    QString text;
    if (!unexpected.isEmpty())
        text = "Die Datenbank enthält, was das Programm selbst nicht anlegt, und wird aus Sicherheitsgründen nicht "
               "übernommen:"
               + named(unexpected);
    if (!missing.isEmpty()) {
        if (!text.isEmpty())
            text += "\n\nAußerdem ";
        text += QString(text.isEmpty() ? "Die Datenbank ist keine %1, wie das Programm sie anlegt, und wird nicht "
                                         "übernommen:"
                                       : "ist sie keine %1, wie das Programm sie anlegt:")
                    .arg(kind.label)
                + named(missing);
    }
    return text;
}

DatabaseFindings inspectDatabase(const DatabaseServer &server, const DatabaseKind &kind, const QSqlDatabase &db,
                                 bool withRights)
{
    const Reference &reference = referenceOf(server, kind);
    DatabaseFindings findings;
    // Only for the inspection: the session may be one the program goes on
    // working in.
    Transaction inspection(db, prefix);
    execDirect(localSearchPath, prefix, db);
    findings.unexpected = readColumn(execDirect(unexpectedObjects, prefix, db));
    if (withRights)
        findings.unexpected << readColumn(
            execPrepared(grantedRights, {{":public_schema", reference.publicSchema}}, prefix, db));
    QSqlQuery shapes = execDirect(expressions, prefix, db);
    while (shapes.next()) {
        const QString what = shapes.value(0).toString();
        if (!allowedExpression(kind, what, shapes.value(1).toString()))
            findings.unexpected << what + ": " + shapes.value(1).toString();
    }
    const Keys keysFound = readKeys(db);
    for (auto key = keysFound.cbegin(); key != keysFound.cend(); ++key)
        if (key->kind == "f" && !reference.keys.contains(key.key()))
            findings.unexpected << "Fremdschlüssel " + key.key();
    for (const auto &dependent : readDependents(db))
        if (reference.tables.contains(dependent.first) && !reference.dependents.contains(dependent))
            findings.unexpected << dependent.second;
    const Tables tables = readTables(db);
    findings.missing = missingShape(kind, reference.tables, tables) + missingKeys(reference, tables, keysFound, db)
                       + counterTrouble(reference.tables, tables, db);
    const Indexes indexes = readIndexes(db);
    for (auto index = indexes.cbegin(); index != indexes.cend(); ++index)
        if (reference.tables.contains(index->table) && !reference.indexes.contains(index.key()))
            findings.missing << QString("Die Tabelle „%1“ hat den Index „%2“, den das Programm nicht anlegt: %3.")
                                    .arg(index->table, index->shown, index.key());
    for (const StorageSetting &setting : readStorageSettings(db)) {
        if (!reference.tables.contains(setting.table) || reference.storageSettings.contains(setting.key()))
            continue;
        if (setting.on == "Tabelle")
            findings.missing << QString("Die Tabelle „%1“ hat die Speichereinstellung „%2“, die das Programm nicht "
                                        "setzt.")
                                    .arg(setting.table, setting.setting);
        else if (setting.on == "Index")
            findings.missing << QString("Der Index „%1“ der Tabelle „%2“ hat die Speichereinstellung „%3“, die das "
                                        "Programm nicht setzt.")
                                    .arg(setting.name, setting.table, setting.setting);
        else
            findings.missing << QString("Die Spalte „%1.%2“ hat die Einstellung „%3“, die das Programm nicht setzt.")
                                    .arg(setting.table, setting.name, setting.setting);
    }
    inspection.commit();
    return findings;
}

DatabaseIntake::DatabaseIntake(ServerDatabases &server, const QString &name, const DatabaseKind &kind)
    : server(server), database(name), kind(kind), role(loginRolePrefix() + randomHex(8)), rolePassword(randomHex(16))
{
    server.requireRightsToTakeIn();
    server.claims().hold(role);
    server.claims().hold(database);
    server.create(database);
    try {
        // Even a role that outlives a crashed run cannot log in for long.
        server.createLoginRole(role, rolePassword);
        roleMade = true;
        server.setOwner(database, role);
    } catch (const std::runtime_error &) {
        discard();
        throw;
    }
}

DatabaseIntake::~DatabaseIntake()
{
    if (!handedOver)
        discard();
}

QStringList DatabaseIntake::clientArguments() const
{
    return postgresClientArguments(server.server(), role) << "-d" << postgresConnectionString(database);
}

QProcessEnvironment DatabaseIntake::clientEnvironment() const
{
    return postgresClientEnvironment(rolePassword);
}

ProgramRun DatabaseIntake::runFillingProgram(ProgramCall call, const QString &shownAs)
{
    call.arguments = clientArguments() + call.arguments;
    QProcessEnvironment environment = clientEnvironment();
    if (call.environment)
        for (const QString &name : call.environment->keys())
            environment.insert(name, call.environment->value(name));
    call.environment = environment;
    return runWatchedProgram([this] { return server.database(); }, call, ProgramSessions::ofRole(role), shownAs);
}

void DatabaseIntake::settle()
{
    // Nothing of the filling may still be at work: no prepared transaction,
    // which would hold its locks for ever, and no session. What it set on
    // the database and on its role (also its own password) would reach the
    // sessions that follow, or keep the database from being opened, checked
    // or dropped. All of it is undone from outside, as the program's login:
    // nothing here depends on what the filling left of the role.
    server.stopRole(role);
    server.resetDatabase(database);
    server.restoreLogin(role, rolePassword, database);
}

void DatabaseIntake::handOver(std::optional<ScopedServerConnection> *keep)
{
    settle();
    // Rights on the database, and objects the role made in other databases,
    // are seen only from outside; a database that holds rights may not even
    // let its role in for the check.
    DatabaseFindings findings;
    for (const ServerDatabase &made : listDatabases(prefix, server.database(), database))
        if (made.grantsRights)
            findings.unexpected << "Rechte an der Datenbank";
    for (const QString &elsewhere : server.databasesWithObjectsOf(role))
        if (elsewhere != database)
            findings.unexpected << "Objekte in der Datenbank " + server.quoted(elsewhere);
    if (findings.isEmpty()) {
        // The role's own session: should anything the filling left still
        // run, it runs without rights.
        std::optional<ScopedServerConnection> connection;
        try {
            connection.emplace(server.server(), database, role, rolePassword);
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(
                (prefix
                 + QString("Die Anmeldung an ihr ist nicht möglich (%1). Sie wird nicht übernommen.")
                       .arg(errorText(e).trimmed()))
                    .toStdString());
        }
        findings = inspectDatabase(server.server(), kind, connection->database(), true);
    }
    if (!findings.isEmpty()) {
        qCritical() << "Database" << database << "refused, it holds:" << findings.unexpected
                    << "and lacks:" << findings.missing;
        throw std::runtime_error(findings.refusal(kind).toStdString());
    }

    // The database and all in it become the program's user's.
    server.handOver(role, database, keep);
    roleMade = false;
    handedOver = true;
    qInfo() << "Database" << database << "taken in";
}

void DatabaseIntake::discard()
{
    // The role goes with its prepared transactions, its sessions and all it
    // owns: the database too, once the role owns it. Each is done again on a
    // new session should the server have restarted meanwhile.
    try {
        server.runRetryingAfterRestart([this] {
            if (roleMade)
                server.removeRole(role);
            roleMade = false;
        });
    } catch (const std::runtime_error &e) {
        qCritical() << "Could not remove the intake role" << role << ":" << errorText(e);
    }
    try {
        server.runRetryingAfterRestart([this] {
            server.endSessions(database);
            server.drop(database);
        });
    } catch (const std::runtime_error &e) {
        qCritical() << "Could not drop the database" << database << "that was not taken in:" << errorText(e);
    }
}
