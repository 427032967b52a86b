/*
 * Turns the repository's queries into records, plain text and yes-or-no results. Writes pass
 * straight through, with the count of affected rows reduced to a bool. Reads step the query to its
 * row first, as it arrives positioned before it, and fromRow then copies the columns by name.
 */
#include "institutionservice.h"

#include <QSqlRecord>

namespace {

// The list leaves telefon, fax and email empty; single rows carry them.
InstitutionModel fromRow(const QSqlQuery &query, bool withContactColumns)
{
    // The query must already stand on a row. Columns are looked up by name because SELECT * leaves
    // their order to the table.
    const QSqlRecord row = query.record();
    auto text = [&](const char *name) { return query.value(row.indexOf(name)).toString(); };
    InstitutionModel record;
    record.setId(query.value(row.indexOf("id")).toInt());
    record.setInstitutionName(text("institution_name"));
    // A record read without these columns must not be passed to update(), which would store the
    // empty values over the existing ones.
    if (withContactColumns) {
        record.setTelefon(text("telefon"));
        record.setFax(text("fax"));
        record.setEmail(text("email"));
    }
    record.setStrasseNr(text("strasse_nr"));
    record.setZipcode(text("zipcode"));
    record.setCity(text("city"));
    record.setLand(text("land"));
    record.setAbbreviation(query.value(row.indexOf("abbreviation")).toInt());
    record.setContactPerson(text("contact_person"));
    record.setNbsnr(text("nbsnr"));
    record.setBsnr(text("bsnr"));
    record.setRegistrationNr(text("registration_nr"));
    return record;
}

InstitutionModel firstRow(QSqlQuery query)
{
    // Without a row the default record comes back, recognisable by its id 0.
    return query.next() ? fromRow(query, true) : InstitutionModel();
}

} // namespace

void InstitutionService::save(const InstitutionModel &record)
{
    repository.insert(record);
}

bool InstitutionService::update(const InstitutionModel &record)
{
    // Qt reports -1 when the number of rows cannot be determined; that counts as false too.
    return repository.update(record) > 0;
}

bool InstitutionService::remove(int id)
{
    return repository.remove(id) > 0;
}

InstitutionModel InstitutionService::getById(int id)
{
    return firstRow(repository.getById(id));
}

InstitutionModel InstitutionService::getLatest()
{
    return firstRow(repository.getLatest());
}

QString InstitutionService::getFieldValue(const QString &dbField)
{
    QSqlQuery query = repository.selectColumn(dbField);
    return query.next() ? query.value(0).toString() : QString();
}

QString InstitutionService::getAddress()
{
    QSqlQuery query = repository.selectAddress();
    if (!query.next())
        return QString();
    const QSqlRecord row = query.record();
    QString address = query.value(row.indexOf("strasse_nr")).toString();
    const QString zipcode = query.value(row.indexOf("zipcode")).toString();
    const QString land = query.value(row.indexOf("land")).toString();
    // "Weg 1", "12345" and "DE" give "Weg 1, 12345 - DE"; without a postcode it is "Weg 1 - DE".
    if (!zipcode.isEmpty())
        address += ", " + zipcode;
    if (!land.isEmpty())
        address += " - " + land;
    return address;
}

QList<InstitutionModel> InstitutionService::getAll()
{
    QSqlQuery query = repository.getAll();
    QList<InstitutionModel> records;
    while (query.next())
        records.append(fromRow(query, false));
    return records;
}
