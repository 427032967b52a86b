#pragma once

#include <QObject>
#include <QString>

class QThread;

// Keeps a second start of the program from running beside the first one: the
// running instance listens on a local server name that a later start can
// connect to, and answers every connection there with one byte.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceGuard(QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // Whether an instance answers on the name within 1000 ms. A name that
    // only accepts the connection is no instance: the socket of one that was
    // killed stays open until its last thread has gone. When none answers,
    // whatever is left under the name is removed, so that listen() can take
    // it.
    static bool anotherInstanceRunning(const QString &name);

    // Registers this instance under the name for the rest of the run; false
    // when the name could not be taken.
    bool listen(const QString &name);

    // After a restart the new instance finds the old one's process id in
    // TARV_WAIT_FOR_PID and waits (at most msecs) for it to end, so the two
    // never run their start-up and shutdown at the same time.
    static void waitForPreviousInstance(int msecs = 20000);

private:
    // Answers on a thread of its own, so that an instance whose window is
    // busy for a while is still found.
    QThread *answering = nullptr;
};
