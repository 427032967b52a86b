#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps a second start of the program from running beside the first one: the
// running instance listens on a local server name that a later start can
// connect to.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceGuard(QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // Whether an instance answers on the name within 1000 ms. When none
    // answers, a socket left behind by an ended instance is removed, so that
    // listen() can take the name.
    static bool anotherInstanceRunning(const QString &name);

    // Registers this instance under the name for the rest of the run.
    void listen(const QString &name);

    // After a restart the new instance finds the old one's process id in
    // TARV_WAIT_FOR_PID and waits (at most msecs) for it to end, so the two
    // never run their start-up and shutdown at the same time.
    static void waitForPreviousInstance(int msecs = 20000);

private:
    QLocalServer *server = nullptr;
};
