#pragma once

#include <QString>

class QIODevice;

// Checks an SQL script before psql runs it and writes the copy that psql runs
// instead. Only what a plain dump holds passes (also one written with
// --inserts or --column-inserts): SQL, the data of COPY <table> ... FROM
// stdin, and the \restrict and \unrestrict lines, all of it UTF-8. Every
// other psql meta-command, psql variables (:name, :'name', :"name"), bytes
// that are no valid UTF-8 (in COPY data too), statements whose text may
// change the client encoding (all but SET client_encoding = 'UTF8' as pg_dump
// writes it; a name the script computes cannot be read from the text), text
// that psql could split into statements, strings or COPY data differently
// from this check, and statements that choose a tablespace (but for SET
// default_tablespace as pg_dump writes it) are refused. The caller runs psql
// with the client encoding UTF8 (PGCLIENTENCODING): in it no byte of a
// multibyte character is a quote, backslash or semicolon, so psql splits the
// text as this check does.
// The copy is the script byte for byte, except that statements handing an
// object to another owner (ALTER ... OWNER TO ...) are left out, as a restore
// without owners does: the script runs as a role that may not give its
// objects away; so are pg_dump's SET default_tablespace lines, as a restore
// leaves out the tablespaces of a backup: that role needs a right of its own
// for any tablespace but its database's own one, where psql, started with
// the default tablespace empty, makes everything; and so are the \restrict
// and \unrestrict lines: psql is to run the copy restricted to SQL with a key
// of the caller's own, so that a meta-command this check did not see still
// cannot run. The line breaks of what is left out stay, so psql's line
// numbers still fit.
// Returns what stopped the script, as a German phrase for a message (for
// example: den psql-Befehl "\set" in Zeile 3), or an empty text when it
// passes. Throws std::runtime_error when the copy cannot be written.
QString checkPsqlScript(QIODevice &script, QIODevice &runnable);
