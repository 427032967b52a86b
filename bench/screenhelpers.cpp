/*
 * Times a screen's list refill against the plainest way to show the same rows. Both windows are
 * shown at one size, and each timed fill ends in the same settling step, so layout, painting and
 * disposal count on both sides.
 */
#include "screenhelpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <stdexcept>

void settle(QWidget *window)
{
    // processEvents alone can leave deferred deletions pending, so they are sent explicitly;
    // nullptr means for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    window->repaint();
}

namespace {

void showForBench(QWidget *window)
{
    window->resize(1200, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        throw std::runtime_error("a window of the benchmark was not shown");
}

void replaceModel(QTableView *view, QStandardItemModel *&current, QStandardItemModel *filled)
{
    view->setModel(filled);
    // Null on the first fill only; later the old model is deleted inside the next settle, within
    // the timed run.
    if (current)
        current->deleteLater();
    current = filled;
    settle(view);
}

} // namespace

ListTiming measureListRefill(int runs, QWidget *screen, const std::function<void()> &refill,
                             const std::function<QStandardItemModel *(QObject *parent)> &fillFloor)
{
    showForBench(screen);
    QTableView view;
    showForBench(&view);
    QStandardItemModel *model = nullptr;
    ListTiming result;
    result.timing = measureInTurns(
        runs,
        [&] {
            refill();
            settle(screen);
        },
        [&] {
            replaceModel(&view, model, fillFloor(&view));
            result.floorRows = model->rowCount();
        });
    return result;
}
