#include "testenv.h"

#include <QMessageBox>

// Expected to fail (see CMakeLists.txt): a box that opens while no driver is
// there to answer it must end the test at once, naming its text, instead of
// waiting for a click until the time limit.
class TestUnansweredBox : public QObject
{
    Q_OBJECT

private slots:
    void boxWithoutDriver()
    {
        QMessageBox box(QMessageBox::Warning, "Datenbank", "Der Server antwortet nicht.");
        box.exec();
    }
};

TARV_TEST_MAIN(TestUnansweredBox)
#include "tst_unansweredbox.moc"
