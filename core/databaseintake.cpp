/*
 * Takes in a database that a client program fills under a login of its own. The constructor clears
 * old leftovers, creates the database and a short-lived role and makes that role the owner; the
 * client arguments and environment let the filling log in as it. Before any look inside, settle()
 * ends the role's sessions and resets what was set. handOver() then compares the content with what
 * the program's scripts make, and either throws with the findings or passes ownership to the
 * program's user and drops the role. Without a completed hand-over, the destructor drops both.
 */
#include "databaseintake.h"

#include "databaseconnection.h"
#include "messagebox.h"
#include "serverdatabases.h"
#include "sqlhelpers.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Each byte gives two digits: 8 bytes make the 16 digits in the role's name, 16 bytes the 32 of
// its password. The digits 0-9 and a-f need no escaping where they are put into SQL text.
QString randomHex(int bytes)
{
    QByteArray random(bytes, '\0');
    for (char &byte : random)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(random.toHex());
}

// The owner and rights of the schema public, as one text.
const char *const publicSchemaState =
    "SELECT nspowner::text || ':' || coalesce(nspacl::text, '') FROM pg_namespace WHERE nspname = 'public'";

// Objects the server makes itself (in every new database) have numbers below
// 16384; everything a database was filled with has higher ones. Each part
// names what a database of the program never holds. The session runs with
// only pg_catalog on its search path, so every name here is the server's own.
const char *const unexpectedObjects = R"SQL(
SELECT 'Schema ' || quote_ident(nspname) FROM pg_namespace
 WHERE oid >= 16384 AND nspname !~ '^pg_(toast_)?temp_[0-9]+$'
UNION ALL SELECT 'Eigentümer oder Rechte des Schemas public' FROM pg_namespace
 WHERE nspname = 'public' AND nspowner::text || ':' || coalesce(nspacl::text, '') <> :public_schema
UNION ALL SELECT 'Erweiterung ' || quote_ident(extname) FROM pg_extension WHERE oid >= 16384
UNION ALL SELECT 'Sprache ' || quote_ident(lanname) FROM pg_language WHERE oid >= 16384 OR lanacl IS NOT NULL
UNION ALL SELECT 'Funktion ' || oid::regprocedure::text FROM pg_proc WHERE oid >= 16384
UNION ALL SELECT CASE relkind WHEN 'v' THEN 'Sicht ' WHEN 'm' THEN 'Materialisierte Sicht ' WHEN 'f' THEN 'Fremdtabelle '
                  WHEN 'p' THEN 'Partitionierte Tabelle ' WHEN 'c' THEN 'Typ ' ELSE 'Tabelle ' END || oid::regclass::text
  FROM pg_class
 WHERE oid >= 16384
   AND NOT (relnamespace = 'public'::regnamespace AND relkind IN ('r', 'S', 'i'))
   AND NOT (relnamespace = 'pg_toast'::regnamespace AND relkind IN ('t', 'i'))
UNION ALL SELECT 'Ungesicherte Tabelle (UNLOGGED) ' || oid::regclass::text FROM pg_class
 WHERE oid >= 16384 AND relpersistence <> 'p'
UNION ALL SELECT 'Tabelle ' || inhrelid::regclass::text || ' erbt von ' || inhparent::regclass::text FROM pg_inherits
UNION ALL SELECT 'Rechte an ' || oid::regclass::text FROM pg_class WHERE oid >= 16384 AND relacl IS NOT NULL
UNION ALL SELECT 'Zeilensicherheit an ' || oid::regclass::text FROM pg_class
 WHERE oid >= 16384 AND (relrowsecurity OR relforcerowsecurity)
UNION ALL SELECT 'Zugriffsmethode von ' || c.oid::regclass::text FROM pg_class c JOIN pg_am a ON a.oid = c.relam
 WHERE c.oid >= 16384 AND c.relkind = 'r' AND a.amname <> 'heap'
UNION ALL SELECT 'Rechte an ' || attrelid::regclass::text || '.' || quote_ident(attname) FROM pg_attribute
 WHERE attrelid >= 16384 AND attacl IS NOT NULL
UNION ALL SELECT 'Index mit Ausdruck ' || indexrelid::regclass::text FROM pg_index
 WHERE indexrelid >= 16384 AND (indexprs IS NOT NULL OR indpred IS NOT NULL)
UNION ALL SELECT 'Typ ' || t.oid::regtype::text FROM pg_type t
 WHERE t.oid >= 16384 AND t.typrelid = 0
   AND NOT EXISTS (SELECT 1 FROM pg_type e WHERE e.oid = t.typelem AND e.typrelid <> 0 AND e.typarray = t.oid)
UNION ALL SELECT 'Rechte an ' || oid::regtype::text FROM pg_type WHERE oid >= 16384 AND typacl IS NOT NULL
UNION ALL SELECT 'Bedingung ' || quote_ident(conname) FROM pg_constraint
 WHERE oid >= 16384 AND contype NOT IN ('p', 'u', 'f', 'c')
UNION ALL SELECT 'Trigger ' || quote_ident(tgname) || ' auf ' || tgrelid::regclass::text FROM pg_trigger
 WHERE NOT tgisinternal
UNION ALL SELECT 'Regel ' || quote_ident(rulename) || ' auf ' || ev_class::regclass::text FROM pg_rewrite
 WHERE oid >= 16384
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
UNION ALL SELECT 'Voreingestellte Rechte' FROM pg_default_acl WHERE oid >= 16384
UNION ALL SELECT 'Large Object ' || oid::text FROM pg_largeobject_metadata
UNION ALL SELECT 'Rechte an der Datenbank' FROM pg_database WHERE datname = current_database() AND datacl IS NOT NULL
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

// Foreign keys with what they do on deleting and changing, by table: these
// decide which rows go with a deleted one.
const char *const foreignKeys = R"SQL(
SELECT conrelid::regclass::text || ': ' || pg_get_constraintdef(oid) FROM pg_constraint WHERE contype = 'f'
)SQL";

// pg_temp is named last because PostgreSQL otherwise looks there first, and a temporary table
// could hide a catalog table. As public is not on the path, the server writes its names in full,
// "public.t" and not "t", which is the form serialDefault expects.
const char *const searchPath = "SET search_path = pg_catalog, pg_temp";

// Serial columns count from their own sequence.
const QRegularExpression serialDefault("^nextval\\('public\\.[a-z0-9_]+'::regclass\\)$");
// "not negative", on one column.
const QRegularExpression notNegativeCheck("^CHECK \\(\\([a-z_][a-z0-9_]*\\s>=\\s0\\)\\)$");
// The system scripts' text columns default to '' and the version table's
// time to now().
const QRegularExpression emptyTextDefault("^''::text$");
const QRegularExpression nowDefault("^now\\(\\)$");

// The label decides between default and CHECK, the kind decides which patterns count. In a
// practice database "CHECK ((amount >= 0))" passes, but a default of now() does not; in a system
// database now() passes, while a CHECK has no pattern to match and is always refused.
bool allowedExpression(DatabaseKind kind, const QString &what, const QString &expression)
{
    const bool isDefault = what.startsWith("Vorgabewert");
    QList<const QRegularExpression *> shapes;
    if (kind == DatabaseKind::Practice)
        shapes = isDefault ? QList<const QRegularExpression *>{&serialDefault}
                           : QList<const QRegularExpression *>{&notNegativeCheck};
    else if (isDefault)
        shapes = {&serialDefault, &emptyTextDefault, &nowDefault};
    for (const QRegularExpression *shape : shapes)
        if (shape->match(expression).hasMatch())
            return true;
    return false;
}

const char *const prefix = "Error when taking in a database: ";

// Takes the query by value, so that the result of a call can be passed straight in and stepped
// through. Only the first column is read; NULL becomes an empty string.
QStringList readColumn(QSqlQuery query)
{
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    return values;
}

// The foreign keys of a practice database as the migration script makes
// them, read once from a database made from it for the purpose. The system
// scripts make none.
QStringList expectedForeignKeys(ServerDatabases &server, DatabaseKind kind)
{
    // Kept until the program ends. It is filled only when script and query have succeeded, so a
    // failed attempt is repeated at the next call; an empty list counts as not read yet.
    static QStringList practice;
    if (kind == DatabaseKind::System || !practice.isEmpty())
        return kind == DatabaseKind::System ? QStringList() : practice;
    QFile script(":/migrations/V1__init_database.sql");
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error((prefix + script.errorString()).toStdString());
    const QString reference = server.unusedName("reference");
    server.create(reference);
    try {
        ScopedServerConnection connection(server.server(), reference);
        execScript(script.readAll(), prefix, connection.database());
        // Set after the script has run and before the keys are read: the keys are compared as
        // text, so both databases must spell their table names under the same search path.
        execDirect(searchPath, prefix, connection.database());
        practice = readColumn(execDirect(foreignKeys, prefix, connection.database()));
    } catch (const std::runtime_error &) {
        // The connection went out of scope when the try block was left. This matters, as
        // PostgreSQL does not drop a database that still has a session.
        server.drop(reference);
        throw;
    }
    server.drop(reference);
    return practice;
}

void endSessionsOf(ServerDatabases &server, const QString &role)
{
    // With the second argument the server waits up to 5000 ms for each session to be gone, where a
    // plain call would only send the signal.
    execPrepared("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE usename = :role",
                 {{":role", role}}, prefix, server.database());
}

// No new session of the role, and none left.
void lockOut(ServerDatabases &server, const QString &role)
{
    // The login is taken away first; the other way round, a new session could start after the old
    // ones were ended. NOLOGIN alone does not touch sessions that are already open.
    execDirect("ALTER ROLE " + server.quoted(role) + " NOLOGIN", prefix, server.database());
    endSessionsOf(server, role);
}

// Removes an intake role with everything it still owns: its databases and
// its objects in any other database.
void removeIntakeRole(ServerDatabases &server, const QString &role)
{
    // PostgreSQL refuses DROP ROLE while the role owns something or holds rights in any database.
    // So its databases go first, then its objects elsewhere, and the role itself last.
    const QString quotedRole = server.quoted(role);
    lockOut(server, role);
    const Bindings roleName{{":role", role}};
    for (const QString &owned : readColumn(execPrepared(
             "SELECT datname FROM pg_database WHERE datdba = (SELECT oid FROM pg_roles WHERE rolname = :role)",
             roleName, prefix, server.database()))) {
        // A database marked as a template cannot be dropped, so the mark is removed first.
        execDirect("ALTER DATABASE " + server.quoted(owned) + " WITH ALLOW_CONNECTIONS true IS_TEMPLATE false", prefix,
                   server.database());
        server.endSessions(owned);
        server.drop(owned);
    }
    // pg_shdepend lists, for the whole server, which objects depend on a role and in which
    // database they are. The role's own databases are gone by now, so only foreign ones turn up
    // here, each once however many objects it holds.
    for (const QString &elsewhere :
         readColumn(execPrepared("SELECT DISTINCT d.datname FROM pg_shdepend s JOIN pg_database d ON d.oid = s.dbid "
                                 "WHERE s.refclassid = 'pg_authid'::regclass "
                                 "AND s.refobjid = (SELECT oid FROM pg_roles WHERE rolname = :role)",
                                 roleName, prefix, server.database()))) {
        // DROP OWNED reaches the objects of the connected database only, hence one connection for
        // each database found.
        ScopedServerConnection connection(server.server(), elsewhere);
        execDirect("DROP OWNED BY " + quotedRole, prefix, connection.database());
    }
    execDirect("DROP ROLE " + quotedRole, prefix, server.database());
}

// An intake cut off (the program killed, the machine switched off) leaves
// its role and database behind. Once the role's login has long run out,
// nothing can be working with them any more.
void removeLeftovers(ServerDatabases &server)
{
    // The underscores are escaped because a bare one matches any character in LIKE. A role without
    // an end date has NULL there, fails the comparison and is left alone.
    for (const QString &role :
         readColumn(execDirect("SELECT rolname FROM pg_roles WHERE rolname LIKE 'tarv\\_script\\_%' "
                               "AND rolvaliduntil < now() - interval '1 day'",
                               prefix, server.database()))) {
        // Each role has its own try, so that one that cannot be removed stops neither the others
        // nor the intake about to begin.
        try {
            removeIntakeRole(server, role);
            qInfo() << "Removed the intake role" << role << "left by an earlier run";
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not remove the intake role" << role << "left by an earlier run:" << errorText(e);
        }
    }
}

} // namespace

DatabaseIntake::DatabaseIntake(ServerDatabases &server, const QString &name, DatabaseKind kind)
    : server(server), database(name), kind(kind), role("tarv_script_" + randomHex(8)), rolePassword(randomHex(16))
{
    removeLeftovers(server);
    // Stands outside the try: when this fails, for instance because the name is taken, discard()
    // must not run, as it would drop a database that this object did not make.
    server.create(database);
    try {
        {
            ScopedServerConnection fresh(server.server(), database);
            QSqlQuery state = execDirect(publicSchemaState, prefix, fresh.database());
            // Read while the database is still as the server made it. unexpectedContent() compares
            // with this text and not with a fixed one, since the rights on public differ between
            // PostgreSQL releases.
            freshPublicSchema = state.next() ? state.value(0).toString() : QString();
        }
        // Even a role that outlives a crashed run cannot log in for long. Name
        // and password are hex digits of our own.
        execDirect(QString("DO $$BEGIN EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L VALID UNTIL %L', '%1', '%2', "
                           "now() + interval '10 minutes'); END$$")
                       .arg(role, rolePassword),
                   prefix, server.database());
        // From here on there is a role to remove; removeRole() and discard() go by this flag.
        roleMade = true;
        execDirect("ALTER DATABASE " + server.quoted(database) + " OWNER TO " + server.quoted(role), prefix,
                   server.database());
    } catch (const std::runtime_error &) {
        // The destructor does not run for an object whose constructor throws, so the clearing up
        // has to be called here.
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
    return postgresClientArguments(server.server(), role) << "-d" << database;
}

QProcessEnvironment DatabaseIntake::clientEnvironment() const
{
    return postgresClientEnvironment(rolePassword);
}

// Call this only when the filling is finished: settle() ends the role's sessions, and a client
// program still at work would lose its connection.
bool DatabaseIntake::holdsTables(const QStringList &tables)
{
    settle();
    ScopedServerConnection connection(server.server(), database, role, rolePassword);
    execDirect(searchPath, prefix, connection.database());
    QSqlQuery query = execPrepared("SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace "
                                   "AND relkind = 'r' AND relname = ANY (string_to_array(:tables, ','))",
                                   {{":tables", tables.join(',')}}, prefix, connection.database());
    // Each name must be found as an ordinary table in public: three names need a count of 3. The
    // names must be distinct and without commas, as a repeated one is counted once but adds to
    // size(). An empty list gives true.
    return query.next() && query.value(0).toInt() == tables.size();
}

QStringList DatabaseIntake::unexpectedContent()
{
    // Findings are collected to the end, so that they can be reported together; an empty list
    // means that nothing was found. settle() must have run before, since the role has to be able
    // to log in.
    QStringList found;
    {
        // The role's own session: should anything the filling left still run,
        // it runs without rights.
        ScopedServerConnection connection(server.server(), database, role, rolePassword);
        const QSqlDatabase db = connection.database();
        execDirect(searchPath, prefix, db);
        QSqlQuery objects = execPrepared(unexpectedObjects, {{":public_schema", freshPublicSchema}}, prefix, db);
        while (objects.next())
            found << objects.value(0).toString();
        QSqlQuery shapes = execDirect(expressions, prefix, db);
        while (shapes.next()) {
            const QString what = shapes.value(0).toString();
            if (!allowedExpression(kind, what, shapes.value(1).toString()))
                found << what + ": " + shapes.value(1).toString();
        }
        // For the first practice database of a run this creates and drops a further database on
        // the same server; later calls use the stored list.
        const QStringList expected = expectedForeignKeys(server, kind);
        // The whole text is compared, so a key that differs only by an added ON DELETE CASCADE is
        // a finding too. The check looks for keys that are not expected, not for expected ones
        // that are absent.
        for (const QString &key : readColumn(execDirect(foreignKeys, prefix, db)))
            if (!expected.contains(key))
                found << "Fremdschlüssel " + key;
    }
    // Settings for every later session in this database, and objects the
    // role made in other databases, are seen only from outside.
    QSqlQuery outside =
        execPrepared("SELECT 'Einstellungen der Datenbank' FROM pg_db_role_setting s JOIN pg_database d "
                     "ON d.oid = s.setdatabase WHERE d.datname = :database "
                     "UNION ALL SELECT DISTINCT 'Objekte in der Datenbank ' || quote_ident(d.datname) "
                     "FROM pg_shdepend s JOIN pg_database d ON d.oid = s.dbid "
                     "WHERE s.refclassid = 'pg_authid'::regclass AND s.refobjid = (SELECT oid FROM pg_roles "
                     "WHERE rolname = :role) AND d.datname <> :database",
                     {{":database", database}, {":role", role}}, prefix, server.database());
    // The query leaves out this database when it looks for the role's objects, as the role owns
    // the content here by design.
    while (outside.next())
        found << outside.value(0).toString();
    return found;
}

void DatabaseIntake::settle()
{
    // The work is done once. The flag is set after the last statement, so a call that failed
    // halfway is repeated in full by the next one; each of the statements can be run again.
    if (settled)
        return;
    const QString quotedDatabase = server.quoted(database);
    const QString quotedRole = server.quoted(role);
    // Nothing of the filling may still be at work, and what it set on the
    // database and on its role would reach the sessions that follow (or keep
    // the database from being opened or dropped).
    endSessionsOf(server, role);
    // A long restore must not outlast the role's login, which the check
    // still needs.
    const QString validUntil = QDateTime::currentDateTimeUtc().addSecs(600).toString(Qt::ISODate);
    // The login is extended to ten minutes from now: a role made at 12:00 would end at 12:10, but
    // after a restore that took until 12:25 it lasts until 12:35. The time is UTC and says so,
    // which makes the server's own time zone irrelevant. A CONNECTION LIMIT of -1 means none. The
    // last two resets are separate because PostgreSQL keeps a role's general settings apart from
    // those for one database.
    for (const QString &statement :
         {"ALTER ROLE " + quotedRole + " VALID UNTIL '" + validUntil + "'",
          "ALTER DATABASE " + quotedDatabase + " RESET ALL",
          "ALTER DATABASE " + quotedDatabase + " WITH ALLOW_CONNECTIONS true CONNECTION LIMIT -1 IS_TEMPLATE false",
          "ALTER ROLE " + quotedRole + " RESET ALL",
          "ALTER ROLE " + quotedRole + " IN DATABASE " + quotedDatabase + " RESET ALL"})
        execDirect(statement, prefix, server.database());
    settled = true;
}

void DatabaseIntake::handOver()
{
    settle();
    const QStringList found = unexpectedContent();
    if (!found.isEmpty()) {
        qCritical() << "Database" << database << "refused, it holds:" << found;
        // The log gets the full list, the message at most ten entries: of 14 findings it shows 10
        // and then "und 4 weitere".
        QStringList shown = found.mid(0, 10);
        if (found.size() > shown.size())
            shown << QString("und %1 weitere").arg(found.size() - shown.size());
        // handedOver is still false here, so the destructor drops the refused database along with
        // its role.
        throw std::runtime_error(QString("Die Datenbank enthält, was das Programm selbst nicht anlegt, und wird aus "
                                         "Sicherheitsgründen nicht übernommen:\n- %1")
                                     .arg(shown.join("\n- "))
                                     .toStdString());
    }

    // The database and all in it become the program's user's.
    lockOut(server, role);
    {
        // REASSIGN OWNED works on the connected database and on shared objects such as the
        // database itself, so it has to run in here. It must come before removeRole(), which drops
        // every database that the role still owns and would take this one with it.
        ScopedServerConnection connection(server.server(), database);
        execDirect("REASSIGN OWNED BY " + server.quoted(role) + " TO CURRENT_USER", prefix, connection.database());
    }
    removeRole();
    // Set last: if a step before this throws, the object stays responsible and its destructor
    // drops the database.
    handedOver = true;
    qInfo() << "Database" << database << "taken in";
}

void DatabaseIntake::removeRole()
{
    if (!roleMade)
        return;
    removeIntakeRole(server, role);
    // Cleared only after success, so that discard() tries again when the removal has failed.
    roleMade = false;
}

void DatabaseIntake::discard()
{
    // Runs from the destructor too, so errors are logged and not passed on. Database and role have
    // a try each: a failed drop must not keep the role from being removed.
    try {
        // The filling may have marked the database as a template, which would block the drop;
        // settle() takes that back. Without a role its ALTER ROLE statements would fail, so it is
        // left out then.
        if (roleMade)
            settle();
        server.endSessions(database);
        server.drop(database);
    } catch (const std::runtime_error &e) {
        qCritical() << "Could not drop the database" << database << "that was not taken in:" << errorText(e);
    }
    try {
        // This also drops databases that the role still owns, and so gives a second chance when
        // the drop above has failed.
        removeRole();
    } catch (const std::runtime_error &e) {
        qCritical() << "Could not remove the intake role" << role << ":" << errorText(e);
    }
}
