#include "practicedatabasekind.h"

#include <QFile>

#include <stdexcept>

QByteArray practiceDatabaseScript()
{
    QFile script(":/migrations/V1__init_database.sql");
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error(("The migration script cannot be read: " + script.errorString()).toStdString());
    return script.readAll();
}

const DatabaseKind &practiceDatabaseKind()
{
    static const DatabaseKind kind{
        .label = "Praxisdatenbank",
        .scripts = {practiceDatabaseScript()},
        // Serial columns count from their own sequence.
        .defaults = {QRegularExpression("^nextval\\('public\\.[a-z0-9_]+'::regclass\\)$")},
        // "not negative", on one column.
        .checks = {QRegularExpression("^CHECK \\(\\([a-z_][a-z0-9_]*\\s>=\\s0\\)\\)$")},
        // The documentation data turn the procedures into a list on first use.
        .otherTypes = {{"documentations.verfahren", {"text"}}},
        .nullable = {},
    };
    return kind;
}
