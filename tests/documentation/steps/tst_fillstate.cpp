/*
 * Tests the functions that judge how far a form is filled and the one that clears hidden inputs.
 * The tests build and show a small form, change it through its widgets and then hand it over as a
 * plain container widget. Two judges differ in when a combo box counts as filled: one takes a
 * current index, the other wants data behind the entry. The third looks for one usable combo box
 * with data, whatever the other inputs hold.
 */
#include "dateedits.h"
#include "fillstate.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// How a step page's inputs are judged and cleaned, on small hand-made forms
// that are shown on screen (the judges go by what is visible).

Q_DECLARE_METATYPE(FillState)

namespace {

// A shown form with one of each input kind the judges look at.
struct Form
{
    // The layouts make the other widgets children of this one, so the plain pointers below don't
    // own anything and stay valid as long as the Form lives.
    QWidget widget;
    QLineEdit *line;
    QComboBox *combo;      // no empty entry: filled when an item is current
    QComboBox *icd;        // empty first entry without data
    QWidget *pair;         // the container of one radio pair
    QRadioButton *yes;
    QRadioButton *no;
    QDateEdit *date;

    Form()
    {
        auto *layout = new QHBoxLayout(&widget);
        line = new QLineEdit;
        combo = new QComboBox;
        combo->addItem("Patientin/Patient lehnte ab", 1);
        combo->addItem("anderer Grund", 8);
        // A combo box selects its first item by itself when it is added, so the index is put back
        // to -1 to start unfilled.
        combo->setCurrentIndex(-1);
        icd = new QComboBox;
        // This entry becomes current when added and stays so, which gives index 0 with no data
        // behind it.
        icd->addItem("");
        icd->addItem("F32.1   Mittelgradige depressive Episode", "F32.1");
        pair = new QWidget;
        auto *pairLayout = new QHBoxLayout(pair);
        yes = new QRadioButton("Ja");
        no = new QRadioButton("Nein");
        pairLayout->addWidget(yes);
        pairLayout->addWidget(no);
        date = new QDateEdit;
        initEmptyDateEdit(date);
        // The casts give the list one element type; pair is a QWidget already.
        for (QWidget *w : {static_cast<QWidget *>(line), static_cast<QWidget *>(combo), static_cast<QWidget *>(icd),
                           pair, static_cast<QWidget *>(date)})
            layout->addWidget(w);
        // Never inputs: these never change the state.
        layout->addWidget(new QPushButton("cmt"));
        layout->addWidget(new QCheckBox("Behandlung"));
        layout->addWidget(new QSpinBox);
        widget.show();
    }

    void fillAll()
    {
        line->setText("x");
        combo->setCurrentIndex(1);
        icd->setCurrentIndex(1);
        no->setChecked(true);
        date->setDate(QDate(2024, 3, 5));
    }
};

} // namespace

class TestFillState : public QObject
{
    Q_OBJECT

private slots:
    void judgesSeeOnlyVisibleEnabledInputs_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<FillState>("byIndex");
        QTest::addColumn<FillState>("byData");

        // The empty ICD entry is a current item, but carries no data.
        QTest::newRow("nothing filled") << "" << FillState::Partial << FillState::Empty;
        QTest::newRow("all filled") << "all" << FillState::Complete << FillState::Complete;
        QTest::newRow("one filled") << "line" << FillState::Partial << FillState::Partial;
        // The ICD box goes back to index 0: still a current item, so complete by index, but
        // without data and so only partial by data.
        QTest::newRow("empty entry selected") << "all,icd-empty" << FillState::Complete << FillState::Partial;
        QTest::newRow("only Nein of the pair") << "no" << FillState::Partial << FillState::Partial;
        QTest::newRow("date on the empty day") << "all,date-empty-day" << FillState::Partial << FillState::Partial;
        QTest::newRow("unfilled inputs hidden") << "line,hide-rest" << FillState::Complete << FillState::Complete;
        QTest::newRow("unfilled inputs disabled") << "line,disable-rest" << FillState::Complete << FillState::Complete;
        QTest::newRow("every input hidden") << "hide-all" << FillState::Complete << FillState::Complete;
        // The hidden line no longer counts. By index the ICD box on its empty entry is still
        // filled, hence Partial; by data nothing visible is filled, hence Empty.
        QTest::newRow("filled input hidden") << "line,hide-line" << FillState::Partial << FillState::Empty;
    }

    void judgesSeeOnlyVisibleEnabledInputs()
    {
        QFETCH(QString, setup);
        QFETCH(FillState, byIndex);
        QFETCH(FillState, byData);

        Form form;
        const QStringList steps = setup.split(',', Qt::SkipEmptyParts);
        const QList<QWidget *> rest = {form.combo, form.icd, form.pair, form.date};
        // Steps run from left to right, so "all,icd-empty" first fills the form and then takes the
        // diagnosis back.
        for (const QString &step : steps) {
            if (step == "all")
                form.fillAll();
            else if (step == "line")
                form.line->setText("x");
            else if (step == "no")
                form.no->setChecked(true);
            else if (step == "icd-empty")
                form.icd->setCurrentIndex(0);
            else if (step == "date-empty-day")
                form.date->setDate(QDate(2023, 12, 31));
            else if (step == "hide-rest")
                for (QWidget *w : rest)
                    w->hide();
            else if (step == "disable-rest")
                for (QWidget *w : rest)
                    w->setEnabled(false);
            else if (step == "hide-all")
                for (QWidget *w : rest + QList<QWidget *>{form.line})
                    w->hide();
            else if (step == "hide-line")
                form.line->hide();
        }
        QCOMPARE(getFormFillState(&form.widget), byIndex);
        QCOMPARE(getFormFillStateByData(&form.widget), byData);
    }

    void containerWithoutWidgetsIsComplete()
    {
        QWidget empty;
        empty.show();
        QCOMPARE(getFormFillState(&empty), FillState::Complete);
        QCOMPARE(getFormFillStateByData(&empty), FillState::Complete);
        // The other two judges find nothing left to fill, while this one needs a combo box and
        // there is none.
        QCOMPARE(getComboFillState(&empty), FillState::Partial);
    }

    void comboStateNeedsOneVisibleComboWithData()
    {
        Form form;
        QCOMPARE(getComboFillState(&form.widget), FillState::Partial);
        form.line->setText("x");
        form.no->setChecked(true);
        QCOMPARE(getComboFillState(&form.widget), FillState::Partial);
        // One box is enough: the ICD box is still on its empty entry here. Disabling this box
        // below takes the state back to Partial until the other one gets data.
        form.combo->setCurrentIndex(0);
        QCOMPARE(getComboFillState(&form.widget), FillState::Complete);
        form.combo->setEnabled(false);
        QCOMPARE(getComboFillState(&form.widget), FillState::Partial);
        form.icd->setCurrentIndex(1);
        QCOMPARE(getComboFillState(&form.widget), FillState::Complete);
        form.icd->hide();
        QCOMPARE(getComboFillState(&form.widget), FillState::Partial);
    }

    void clearingResetsHiddenInputsOnly()
    {
        Form form;
        form.fillAll();
        // Ja replaces the Nein set by fillAll(). Qt ignores setChecked(false) on the checked
        // button of an exclusive group, so clearing needs more than that, and the clicks at the
        // end check that the pair is exclusive again.
        form.yes->setChecked(true);
        for (QWidget *w : {static_cast<QWidget *>(form.line), static_cast<QWidget *>(form.combo), form.pair,
                           static_cast<QWidget *>(form.date)})
            w->hide();
        clearHiddenInputs(&form.widget);

        QVERIFY(form.line->text().isEmpty());
        QCOMPARE(form.combo->currentIndex(), -1);
        QVERIFY(!form.yes->isChecked());
        QVERIFY(!form.no->isChecked());
        QVERIFY(isDateEditEmpty(form.date));
        // The smallest date is also the empty day, so it has to survive the clearing.
        QCOMPARE(form.date->minimumDate(), QDate(2023, 12, 31));
        // The visible ICD combo keeps its diagnosis.
        QCOMPARE(form.icd->currentData().toString(), QString("F32.1"));

        // Shown again, the cleared inputs look empty and the pair still
        // works as one exclusive group.
        form.pair->show();
        form.date->show();
        QCOMPARE(form.date->findChild<QLineEdit *>()->text(), QString("--/--/----"));
        form.no->click();
        form.yes->click();
        QVERIFY(form.yes->isChecked());
        QVERIFY(!form.no->isChecked());
    }

    void clearingLeavesVisibleInputsAlone()
    {
        Form form;
        form.fillAll();
        clearHiddenInputs(&form.widget);
        QCOMPARE(form.line->text(), QString("x"));
        QCOMPARE(form.combo->currentIndex(), 1);
        QVERIFY(form.no->isChecked());
        QCOMPARE(form.date->date(), QDate(2024, 3, 5));
    }
};

TARV_TEST_MAIN(TestFillState)
#include "tst_fillstate.moc"
