#include "connexionform.h"
#include "databasebackup.h"
#include "datenbankform.h"
#include "doctorform.h"
#include "institutionform.h"
#include "insuranceform.h"
#include "modaldriver.h"
#include "patientform.h"
#include "personform.h"
#include "cardpreferenceform.h"
#include "telematikform.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <functional>
#include <memory>

// Tab walks every enabled input of a form, in the order the user sees them:
// row by row from the top, each row from the left. (The sign-in screens,
// which need the system database, are walked by the accounts tests.)

namespace {

using Factory = std::function<QWidget *()>;

const QList<QPair<const char *, Factory>> &forms()
{
    static const QList<QPair<const char *, Factory>> all = {
        {"PatientForm", [] { return new PatientForm(); }},
        {"DoctorForm", [] { return new DoctorForm(); }},
        {"AssistanceForm", [] { return new AssistanceForm(); }},
        {"EmployeeForm", [] { return new EmployeeForm(); }},
        {"MonitoringForm", [] { return new MonitoringForm(); }},
        {"InstitutionForm", [] { return new InstitutionForm(); }},
        {"InsuranceForm", [] { return new InsuranceForm(); }},
        {"ConnexionForm", [] { return new ConnexionForm(); }},
        {"DatabaseBackup", [] { return new DatabaseBackup(); }},
        {"DatenbankForm", [] { return new DatenbankForm(); }},
        {"TelematikForm", [] { return new TelematikForm(); }},
        {"CardPreferenceForm", [] { return new CardPreferenceForm(); }},
    };
    return all;
}

// What a user fills in or presses: the inner line edit of a date field or
// choice list counts as that field.
bool isInput(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget))
        return !qobject_cast<const QAbstractSpinBox *>(widget->parentWidget())
               && !qobject_cast<const QComboBox *>(widget->parentWidget());
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QTextEdit *>(widget);
}

// Inputs in rows from the top, each row from the left; the buttons that act
// on the whole form (save, cancel) last, as the user fills in first. Radio
// buttons of one group are one stop of Tab: the chosen one, else the first.
QList<QWidget *> inputsAsSeen(QWidget *form)
{
    QList<QWidget *> fields;
    QList<QWidget *> buttons;
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        if (!isInput(widget) || !widget->isVisible() || !widget->isEnabled()
            || (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        fields << widget;
    }
    // A push button among fields (a folder's "…") belongs to them; one in a
    // group of buttons acts on the form.
    for (QWidget *widget : QList<QWidget *>(fields)) {
        if (!qobject_cast<QPushButton *>(widget))
            continue;
        bool amongFields = false;
        for (QWidget *sibling : widget->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            amongFields = amongFields || (isInput(sibling) && !qobject_cast<QPushButton *>(sibling));
        if (!amongFields) {
            fields.removeOne(widget);
            buttons << widget;
        }
    }
    auto rect = [form](QWidget *w) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); };
    auto inRows = [&rect](QList<QWidget *> inputs) {
        std::sort(inputs.begin(), inputs.end(),
                  [&rect](QWidget *a, QWidget *b) { return rect(a).center().y() < rect(b).center().y(); });
        // A row: the inputs whose middles lie within half the first one's
        // height from its middle.
        QList<QWidget *> ordered;
        for (qsizetype start = 0; start < inputs.size();) {
            const QRect first = rect(inputs[start]);
            qsizetype end = start + 1;
            while (end < inputs.size() && rect(inputs[end]).center().y() - first.center().y() <= first.height() / 2)
                ++end;
            QList<QWidget *> row = inputs.mid(start, end - start);
            std::sort(row.begin(), row.end(), [&rect](QWidget *a, QWidget *b) { return rect(a).x() < rect(b).x(); });
            ordered += row;
            start = end;
        }
        return ordered;
    };
    QList<QWidget *> ordered = inRows(fields) + inRows(buttons);
    QList<QWidget *> stops;
    for (QWidget *input : ordered) {
        auto *radio = qobject_cast<QRadioButton *>(input);
        if (!radio || !radio->autoExclusive()) {
            stops << input;
            continue;
        }
        QList<QRadioButton *> group;
        for (QWidget *other : ordered) {
            auto *r = qobject_cast<QRadioButton *>(other);
            if (r && r->autoExclusive() && r->parentWidget() == radio->parentWidget())
                group << r;
        }
        QRadioButton *stop = group.first();
        for (QRadioButton *r : group) {
            if (r->isChecked())
                stop = r;
        }
        if (radio == stop)
            stops << input;
    }
    return stops;
}

QString names(const QList<QWidget *> &widgets)
{
    QStringList list;
    for (const QWidget *w : widgets)
        list << w->objectName();
    return list.join(", ");
}

} // namespace

class TestTabOrder : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

private slots:
    void initTestCase() { practice.start(); }
    void cleanupTestCase() { practice.finish(); }

    void tabWalksEveryInputAsSeen_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < forms().size(); ++i)
            QTest::newRow(forms().at(i).first) << i;
    }

    void tabWalksEveryInputAsSeen()
    {
        QFETCH(int, index);
        ModalDriver driver;
        std::unique_ptr<QWidget> form(forms().at(index).second());
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        const QList<QWidget *> seen = inputsAsSeen(form.get());
        QVERIFY2(seen.size() >= 2, qPrintable(names(seen)));

        // The chain is a ring: walked from the first input seen.
        seen.first()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked;
        auto inputWithFocus = [&seen]() -> QWidget * {
            QWidget *focus = QApplication::focusWidget();
            for (QWidget *input : seen) {
                if (focus && (focus == input || input->isAncestorOf(focus)))
                    return input;
            }
            return nullptr;
        };
        for (int presses = 0; presses < 3 * seen.size() + 5; ++presses) {
            QWidget *input = inputWithFocus();
            if (input && !walked.isEmpty() && input == walked.first())
                break;
            if (input && !walked.contains(input))
                walked << input;
            if (qEnvironmentVariableIsSet("TARV_TEST_TAB_TRACE"))
                qDebug() << presses << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Tab);
        }
        QVERIFY2(walked == seen, qPrintable("\n  Tab: " + names(walked) + "\n  seen: " + names(seen)));
        QCOMPARE(driver.unexpected, QStringList());
    }
};

TARV_TEST_MAIN(TestTabOrder)
#include "tst_taborder.moc"
