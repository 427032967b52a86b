// The documentation list against its floor.
#include "benches.h"
#include "screenhelpers.h"

#include "documentation.h"
#include "headerrules.h"
#include "patient.h"

#include <QSqlQuery>
#include <QStandardItemModel>

#include <algorithm>
#include <stdexcept>

void benchDocumentationList(Report &report, const BenchSize &size)
{
    // The list below a patient list without a selection: every case.
    Patient patients;
    // The screen keeps to the patient list it is given, so that list is declared first; locals go
    // in reverse order, which destroys the screen before it.
    Documentation screen(&patients);
    // The floor: the columns the list shows, read by one SELECT into a plain
    // model with the same texts, colours and order.
    const ListTiming list = measureListRefill(size.runs, &screen, [&] { screen.loadTable(); }, [](QObject *parent) {
        QSqlQuery query;
        if (!query.exec("SELECT id, verfahren, complete, einschlussdiagnosen_20 FROM documentations ORDER BY id DESC"))
            throw std::runtime_error("documentation floor query failed");
        // One list row held in memory, because the order by label text can only be made once the
        // codes have been translated.
        struct Row
        {
            QString verfahren;
            int id;
            bool complete;
            bool excluded;
        };
        QList<Row> read;
        while (query.next()) {
            QStringList labels;
            const QString stored = query.value(1).toString();
            // Splitting an empty text gives one empty part, which toInt() turns into 0, so a case
            // without codes would get the label of code 0. A stored "1,3" gives two labels on two
            // lines of one cell.
            if (!stored.isEmpty()) {
                for (const QString &code : stored.split(','))
                    labels << getVerfahrenLabel(code.toInt());
            }
            // A NULL in the last column reads as an empty text and so counts as not excluded.
            read.append({labels.join('\n'), query.value(0).toInt(), query.value(2).toBool(),
                         query.value(3).toString() == QLatin1String("EXCLUDE")});
        }
        // Stable, so cases with equal texts keep the statement's descending ids: ids 9, 7, 5 with
        // texts B, A, A end up as 7, 5, 9.
        std::stable_sort(read.begin(), read.end(),
                         [](const Row &a, const Row &b) { return QString::compare(a.verfahren, b.verfahren) < 0; });
        // The parent owns the model, and the model owns the items set below. Its full size is
        // given at once, so no row has to be added while filling.
        auto *filled = new QStandardItemModel(int(read.size()), 3, parent);
        filled->setHorizontalHeaderLabels({"Dokumentation", "DeQS-Modul", "Status"});
        QFont bold;
        bold.setWeight(QFont::Bold);
        for (int row = 0; row < read.size(); ++row) {
            auto *verfahren = new QStandardItem(read[row].verfahren);
            verfahren->setData(read[row].id, Qt::UserRole);
            filled->setItem(row, 0, verfahren);
            filled->setItem(row, 1, new QStandardItem("QS-tARV"));
            // The QString around the first choice is needed, as two plain literals cannot be
            // joined with +. A complete, excluded case reads "Abgeschlossen - Ausgeschlossen".
            auto *status = new QStandardItem(QString(read[row].complete ? "Abgeschlossen" : "In Bearbeitung")
                                             + (read[row].excluded ? " - Ausgeschlossen" : ""));
            status->setForeground(QBrush(QColor(read[row].complete ? "#008000" : "#E1A624")));
            status->setFont(bold);
            filled->setItem(row, 2, status);
        }
        return filled;
    });

    report.figure(QString("documentation list: %1 rows").arg(list.floorRows));
    report.compare("documentation-list", "refill of the documentation list", list.timing.program, list.timing.floor,
                   1.5);
}
