#pragma once

// Shared set-up of the documentation screen tests: a fresh practice database
// per test, rows put in the way another program would, and a user's hand on
// the step pages.

#include "appsettings.h"
#include "databaseconnection.h"
#include "dateedits.h"
#include "documentationservice.h"
#include "imainwindow.h"
#include "modaldriver.h"
#include "sqlhelpers.h"
#include "testenv.h"

#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include <memory>

namespace screenstest {

// What every test function starts with and ends with: its own practice
// database, selected and opened on the shared connection, and a driver that
// answers the boxes and fails on any unexpected.
struct Practice
{
    testenv::PracticeDatabase database;
    std::unique_ptr<ModalDriver> driver;

    void start()
    {
        database.start();
        // Opening it the way the program does also turns verfahren into text.
        DocumentationService();
        driver = std::make_unique<ModalDriver>();
    }

    void finish()
    {
        QCOMPARE(driver->pending(), 0);
        QCOMPARE(driver->unexpected, QStringList());
        driver.reset();
        database.finish();
    }

    // The program is pointed at a database the server does not have, then
    // back at this one.
    void selectMissingDatabase() { AppSettings::setValue("database_selected", "no_such_practice"); }
    void selectAgain()
    {
        AppSettings::setValue("database_selected", database.name);
        DatabaseConnection::instance().openDatabase(database.name);
    }
};

using testenv::RecordingWindow;

// Runs a statement on the practice database through the shared connection
// and returns the first column of every row.
inline QVariantList column(const QString &sql, const QVariantMap &bindings = {})
{
    QSqlQuery query;
    bool ok = false;
    if (bindings.isEmpty()) {
        // Statements such as ALTER TABLE cannot be prepared.
        ok = query.exec(sql);
    } else {
        query.prepare(sql);
        for (auto it = bindings.constBegin(); it != bindings.constEnd(); ++it)
            query.bindValue(":" + it.key(), it.value());
        ok = query.exec();
    }
    if (!ok)
        qFatal("test statement failed: %s (%s)", qPrintable(query.lastError().text()), qPrintable(sql));
    QVariantList values;
    while (query.next())
        values.append(query.value(0));
    return values;
}

inline QVariant value(const QString &sql, const QVariantMap &bindings = {})
{
    const QVariantList values = column(sql, bindings);
    return values.isEmpty() ? QVariant() : values.first();
}

inline void exec(const QString &sql)
{
    column(sql);
}

inline int addDoctor(const QString &vorname, const QString &familienname)
{
    return value("INSERT INTO doctors (vorname, familienname, sys_created) VALUES (:v, :f, NOW()) RETURNING id",
                 {{"v", vorname}, {"f", familienname}})
        .toInt();
}

inline int addPatient(int patientNr, const QString &familienname, const QString &vorname, const QDate &geburt,
                      bool privat = false)
{
    return value("INSERT INTO patients (patient_nr, familienname, vorname, geburtsdatum, geschlecht, "
                 "versicherten_nr, privat_patient, nr_of_documentations, insurance_id, sys_created) VALUES (:nr, :f, "
                 ":v, :g, 2, :vn, :p, 0, (SELECT MIN(id) FROM insurances), NOW()) RETURNING id",
                 {{"nr", patientNr},
                  {"f", familienname},
                  {"v", vorname},
                  {"g", geburt.isValid() ? QVariant(QDateTime(geburt, QTime(0, 0))) : QVariant(QMetaType::fromType<QDateTime>())},
                  {"vn", QString("A%1").arg(patientNr, 9, 10, QChar('0'))},
                  {"p", privat}})
        .toInt();
}

// A case as an earlier version of the program or another workstation left it.
inline int addCase(int patientId, int doctorId, const QString &verfahren, const QDate &beginn, bool complete = false,
                   const QString &exclusion = QString())
{
    return value("INSERT INTO documentations (patient_id, psychotherapeut_id, verfahren, gruppentherapie, "
                 "therapie_beginn, complete, einschlussdiagnosen_20, vorgang_guid, sys_created) VALUES (:p, :d, :v, "
                 "false, :b, :c, :e, '{00000000-0000-0000-0000-000000000000}', NOW()) RETURNING id",
                 {{"p", patientId},
                  {"d", idOrNull(doctorId)},
                  {"v", verfahren},
                  {"b", beginn.isValid() ? QVariant(QDateTime(beginn, QTime(0, 0))) : QVariant(QMetaType::fromType<QDateTime>())},
                  {"c", complete},
                  {"e", exclusion}})
        .toInt();
}

using testenv::child;

// Fills the wizard's header: a beginning, the first psychotherapist and the
// procedure 35421.
inline void fillHeader(QWidget &wizard, const QDate &beginn)
{
    child<QDateEdit>(&wizard, "therapie_beginn_field")->setDate(beginn);
    child<QComboBox>(&wizard, "psychotherapeut_field")->setCurrentIndex(0);
    child<QComboBox>(&wizard, "verfahren_field_1")->setCurrentIndex(7);
}

// Answers every question a page shows with "Ja", gives every date shown a
// day and every choice shown a value, until nothing new appears. Choices
// prefer a depression code, so no diagnosis excludes the case.
inline void fillPage(QWidget *page, const QDate &day = QDate(2025, 3, 3))
{
    auto usable = [](QWidget *w) { return w->isVisible() && w->isEnabled(); };
    for (int round = 0; round < 5; ++round) {
        for (QRadioButton *radio : page->findChildren<QRadioButton *>()) {
            if (usable(radio) && radio->objectName().endsWith("_yes") && !radio->isChecked())
                radio->click();
        }
        for (QDateEdit *date : page->findChildren<QDateEdit *>()) {
            if (usable(date) && isDateEditEmpty(date))
                date->setDate(day);
        }
        for (QComboBox *combo : page->findChildren<QComboBox *>()) {
            if (!usable(combo) || (combo->currentIndex() >= 0 && combo->currentData().isValid()))
                continue;
            int index = combo->findData("F32.1");
            for (int i = 0; index < 0 && i < combo->count(); ++i) {
                if (combo->itemData(i).isValid())
                    index = i;
            }
            combo->setCurrentIndex(index);
        }
    }
}

} // namespace screenstest
