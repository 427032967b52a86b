#pragma once

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// Helpers of the documentation data tests: SQL on the shared connection
// (the one the repository points at the practice database) for setting up
// rows and for looking at what was stored.
namespace docdatatest {

// Runs a statement with named values; throws std::runtime_error on failure.
QSqlQuery sql(const QString &statement, const QVariantMap &values = {});
// First column of the first row, a null QVariant when there is none.
QVariant cell(const QString &statement, const QVariantMap &values = {});
// One column of one documentation row, as the driver delivers it.
QVariant stored(int documentationId, const QString &column);
// The columns of the documentation row that are not NULL.
QStringList nonNullColumns(int documentationId);

int insertInsurance(const QString &kassenNr);
int insertDoctor(int profile);
// An adult patient who passes every check of the export selection.
int insertPatient(int insuranceId, const QString &versichertenNr, const QString &familienname = "Muster");

} // namespace docdatatest

// Dates are stored in the machine's zone; a zone east of UTC shows that
// reading them back relabels instead of converting.
#define DOCDATA_TEST_MAIN(TestClass)                \
    int main(int argc, char **argv)                 \
    {                                               \
        qputenv("TZ", "Europe/Berlin");             \
        tzset();                                    \
        return testenv::run<TestClass>(argc, argv); \
    }
