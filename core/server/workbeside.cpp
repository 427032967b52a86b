#include "workbeside.h"

#include "answerlimit.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>

#include <chrono>
#include <exception>

namespace {

// The shared connection's driver, when it serves this thread.
QObject *sharedConnectionHere()
{
    if (!QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        return nullptr;
    const QSqlDatabase shared = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    return shared.isValid() ? shared.driver() : nullptr;
}

} // namespace

WorkBeside::WorkBeside(std::function<void()> work, SharedConnection shared)
{
    // A connection belongs to the thread of its driver: the driver is let
    // go of here and taken by the work's thread, which gives it back when
    // the work ends (as a restore may have made it anew, whichever serves
    // it then).
    const bool goesAlong = shared == SharedConnection::GoesAlong;
    QObject *const lent = goesAlong ? sharedConnectionHere() : nullptr;
    QThread *const home = QThread::currentThread();
    if (lent)
        lent->moveToThread(nullptr);
    try {
        done = std::async(std::launch::async,
                          [work = std::move(work), limit = AnswerLimit::current(), lent, home, goesAlong] {
                              const AnswerLimit inherited(limit);
                              if (lent)
                                  lent->moveToThread(QThread::currentThread());
                              const auto giveBack = qScopeGuard([home, goesAlong] {
                                  if (QObject *serving = goesAlong ? sharedConnectionHere() : nullptr)
                                      serving->moveToThread(home);
                              });
                              work();
                          });
    } catch (...) {
        // No thread: the connection stays here.
        if (lent)
            lent->moveToThread(home);
        throw;
    }
}

void WorkBeside::wait(const std::function<void()> &turn)
{
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (turn)
            turn();
    done.get();
}

bool isMainThread()
{
    const QCoreApplication *const application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

void onMainThread(const std::function<void()> &work)
{
    if (isMainThread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}
