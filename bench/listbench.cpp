// The patient list against its floor.
#include "benches.h"
#include "screenhelpers.h"

#include "gendercodes.h"
#include "patient.h"
#include "patientservice.h"

#include <QSqlQuery>
#include <QStandardItemModel>

#include <stdexcept>

// Times a refill of the patient list against a floor, then splits the program's own time into
// three parts. The floor reads the same rows in the same order into a bare model, so the gap
// between the two is what the list adds. The three later timings run on the same screen and build
// on each other: the bare statement, the service that also makes records, and the table filled
// from those records. The report gets the medians as a figure and the refill pair as the
// comparison.
void benchPatientList(Report &report, const BenchSize &size)
{
    Patient screen;
    // The floor: the rows the table shows, in the list's order, read straight
    // into a plain model with the same texts.
    const ListTiming list = measureListRefill(size.runs, &screen, [&] { screen.loadAllPatients(); }, [](QObject *parent) {
        QSqlQuery query;
        if (!query.exec("SELECT id, patient_nr, familienname, vorname, geburtsdatum, geschlecht FROM patients "
                        "ORDER BY familienname ASC"))
            throw std::runtime_error("patient floor query failed");
        // The model gets its full row count at the start, so rows do not have to be added one by
        // one while the floor is timed.
        auto *filled = new QStandardItemModel(query.size(), 5, parent);
        filled->setHorizontalHeaderLabels({"Patientennummer", "Name", "Vorname", "Geburtsdatum", "Geschlecht"});
        for (int row = 0; query.next(); ++row) {
            auto *number = new QStandardItem(query.value(1).toString());
            // The row's id goes into the user role of the first column and is not shown, so query
            // columns 1 to 5 land in table columns 0 to 4.
            number->setData(query.value(0), Qt::UserRole);
            filled->setItem(row, 0, number);
            filled->setItem(row, 1, new QStandardItem(query.value(2).toString()));
            filled->setItem(row, 2, new QStandardItem(query.value(3).toString()));
            filled->setItem(row, 3, new QStandardItem(query.value(4).toDate().toString("dd.MM.yyyy")));
            filled->setItem(row, 4, new QStandardItem(genderLabel(query.value(5).toInt())));
        }
        return filled;
    });

    // Where the program's time goes: the list's own statement alone, the
    // service (statement and records), and the table filled from the records.
    PatientService service;
    const Timing statement = measure(size.runs, [&] {
        QSqlQuery query;
        if (!query.exec("SELECT * FROM patients ORDER BY familienname ASC"))
            throw std::runtime_error("patient statement failed");
        // The empty loop steps through all rows, so the figure covers fetching them and not just
        // the execution.
        while (query.next()) {
        }
    });
    QList<PatientModel> patients;
    const Timing read = measure(size.runs, [&] { patients = service.getAll(); });
    // This must run after the service timing, because it fills the table from the records the last
    // of those runs left in the list.
    const Timing fill = measure(size.runs, [&] {
        screen.fillTable(patients);
        settle(&screen);
    });
    report.figure(QString("patient list: %1 rows; its statement alone %2 ms, PatientService::getAll %3 ms, "
                          "Patient::fillTable %4 ms")
                      .arg(list.floorRows)
                      .arg(statement.medianMs, 0, 'f', 1)
                      .arg(read.medianMs, 0, 'f', 1)
                      .arg(fill.medianMs, 0, 'f', 1));
    report.compare("patient-list", "refill of the patient list", list.timing.program, list.timing.floor, 1.5);
}
