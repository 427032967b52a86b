/*
 * Runs SQL on Qt's default connection and turns a failed statement into an exception, so a test
 * stops where its setup breaks. Single values are read through cell, which itself goes through
 * sql; the insert helpers take the same route, since RETURNING id makes an INSERT deliver the new
 * key as a result row.
 */
#include "docdatatest.h"

#include <QSqlError>
#include <QSqlRecord>

#include <stdexcept>

namespace docdatatest {

QSqlQuery sql(const QString &statement, const QVariantMap &values)
{
    QSqlQuery query;
    bool ok = false;
    if (values.isEmpty()) {
        // Statements without values run as they are (schema changes cannot
        // be prepared).
        ok = query.exec(statement);
    } else {
        query.prepare(statement);
        // Map keys carry no colon because it is added here: the entry {"id", 5} fills :id.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            query.bindValue(":" + it.key(), it.value());
        ok = query.exec();
    }
    if (!ok)
        throw std::runtime_error((statement + ": " + query.lastError().text()).toStdString());
    // The query is handed back positioned before its first row, so a caller must call next()
    // before reading a value.
    return query;
}

QVariant cell(const QString &statement, const QVariantMap &values)
{
    QSqlQuery query = sql(statement, values);
    return query.next() ? query.value(0) : QVariant();
}

QVariant stored(int documentationId, const QString &column)
{
    // Column names come from the tests themselves.
    return cell(QString("SELECT %1 FROM documentations WHERE id = :id").arg(column), {{"id", documentationId}});
}

QStringList nonNullColumns(int documentationId)
{
    QSqlQuery query = sql("SELECT * FROM documentations WHERE id = :id", {{"id", documentationId}});
    QStringList names;
    if (query.next()) {
        const QSqlRecord row = query.record();
        for (int i = 0; i < row.count(); ++i) {
            // Only SQL NULL is skipped; a stored 0, false or empty string still counts as set.
            if (!query.value(i).isNull())
                names << row.fieldName(i);
        }
    }
    // Sorting makes the result independent of the column order in the table, so expected lists
    // must be in ascending order too.
    names.sort();
    return names;
}

int insertInsurance(const QString &kassenNr)
{
    return cell("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) VALUES (:nr, 'Testkasse', NOW()) "
                "RETURNING id",
                {{"nr", kassenNr}})
        .toInt();
}

int insertDoctor(int profile)
{
    return cell("INSERT INTO doctors (familienname, vorname, profile, sys_created) VALUES ('Doc', 'Tor', :profile, "
                "NOW()) RETURNING id",
                {{"profile", profile}})
        .toInt();
}

int insertPatient(int insuranceId, const QString &versichertenNr, const QString &familienname)
{
    return cell("INSERT INTO patients (familienname, vorname, geburtsdatum, versicherten_nr, status, privat_patient, "
                "selektiv_vertrag, insurance_id, sys_created) VALUES (:familienname, 'Erika', '1980-05-17', :nr, 0, "
                "false, false, :insurance, NOW()) RETURNING id",
                {{"familienname", familienname}, {"nr", versichertenNr}, {"insurance", insuranceId}})
        .toInt();
}

} // namespace docdatatest
