// The patient list against its floor.
#include "benches.h"
#include "screenhelpers.h"

#include "patient.h"
#include "patientservice.h"
#include "utils.h"

#include <QApplication>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>

#include <stdexcept>

void benchPatientList(Report &report, const BenchSize &size)
{
    Patient screen;
    showForBench(&screen);

    const auto refill = [&] {
        screen.loadAllPatients();
        settle(&screen);
    };

    // The floor: the rows the table shows, in the list's order, read straight
    // into a plain model on a plain table of the same size, with the same texts.
    QTableView view;
    showForBench(&view);
    QStandardItemModel *model = nullptr;
    int rows = 0;
    const auto plain = [&] {
        QSqlQuery query;
        if (!query.exec("SELECT id, patient_nr, familienname, vorname, geburtsdatum, geschlecht FROM patients "
                        "ORDER BY familienname ASC"))
            throw std::runtime_error("patient floor query failed");
        auto *filled = new QStandardItemModel(query.size(), 5, &view);
        filled->setHorizontalHeaderLabels({"Patientennummer", "Name", "Vorname", "Geburtsdatum", "Geschlecht"});
        int row = 0;
        while (query.next()) {
            auto *number = new QStandardItem(query.value(1).toString());
            number->setData(query.value(0), Qt::UserRole);
            filled->setItem(row, 0, number);
            filled->setItem(row, 1, new QStandardItem(query.value(2).toString()));
            filled->setItem(row, 2, new QStandardItem(query.value(3).toString()));
            filled->setItem(row, 3, new QStandardItem(query.value(4).toDate().toString("dd.MM.yyyy")));
            filled->setItem(row, 4, new QStandardItem(genderLabel(query.value(5).toInt())));
            ++row;
        }
        replaceModel(&view, model, filled);
        rows = row;
    };
    const TimingPair timing = measureInTurns(size.runs, refill, plain);

    // Where the program's time goes: the list's own statement alone, the
    // service (statement and records), and the table filled from the records.
    PatientService service;
    const Timing statement = measure(size.runs, [&] {
        QSqlQuery query;
        if (!query.exec("SELECT * FROM patients ORDER BY familienname ASC"))
            throw std::runtime_error("patient statement failed");
        while (query.next()) {
        }
    });
    QList<PatientModel> patients;
    const Timing read = measure(size.runs, [&] { patients = service.getAll(); });
    const Timing fill = measure(size.runs, [&] {
        screen.fillTable(patients);
        settle(&screen);
    });
    report.figure(QString("patient list: %1 rows; its statement alone %2 ms, PatientService::getAll %3 ms, "
                          "Patient::fillTable %4 ms")
                      .arg(rows)
                      .arg(statement.medianMs, 0, 'f', 1)
                      .arg(read.medianMs, 0, 'f', 1)
                      .arg(fill.medianMs, 0, 'f', 1));
    report.compare("patient-list", "refill of the patient list", timing.program, timing.floor, 1.5);
}
