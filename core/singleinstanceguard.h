#pragma once

#include "localserver.h"

#include <QObject>
#include <QString>

#include <memory>

class FileLock;
class QThread;

// Keeps a second start of the program from running beside the first one, on
// the whole machine, whichever user starts it. The running instance holds a
// lock on a file beside its local server name for its whole run, and listens
// on the name, which every user may reach, answering each connection there
// with one byte.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceGuard(QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    enum class Claim {
        // This start is the one instance.
        Taken,
        // Another instance answers on the name: this start ends quietly.
        AnotherInstance,
        // This start may not run, and refusal() says why.
        Refused,
    };

    // Makes this start the one instance: takes the lock and then the name,
    // removing what is left there. Where the name cannot be taken the
    // instance runs found by its lock alone, and says so in the log; where
    // neither can be taken, it is refused. A lock held by a live process
    // that does not answer on the name is waited for msecs; one held by a
    // process that is ending (its main thread has gone, its others still
    // hold its files) until that has ended, at most endingMsecs.
    Claim claim(const QString &name, int msecs = 10000, int endingMsecs = 60000);

    // Why a refused start does not run and what the user can do, in German.
    QString refusal() const { return refusalText; }

    // Whether an instance answers on the name within 1000 ms. A name that
    // only accepts the connection is no instance: the socket of one that was
    // killed stays open until its last thread has gone.
    static bool anotherInstanceRunning(const QString &name);

    // After a restart the new instance finds the old one's process id in
    // TARV_WAIT_FOR_PID and waits (at most msecs) for it to end, so the two
    // never run their start-up and shutdown at the same time. The old one
    // waits for its local server's stop first, and closes its window before.
    static void waitForPreviousInstance(int msecs = localServerStopWaitMs + 15000);

private:
    // Why the name could not be taken, else empty.
    QString listen(const QString &name);
    Claim refuse(const QString &text);

    std::unique_ptr<FileLock> instanceLock;
    // Answers on a thread of its own, so that an instance whose window is
    // busy for a while is still found.
    QThread *answering = nullptr;
    QString refusalText;
};

// Ends a start the guard did not let run, and returns its exit code: beside
// an instance that answers it only says so in the log (0); a refused start
// also tells the user why in a box (1).
int endStartNotRun(SingleInstanceGuard::Claim claim, const QString &refusal);
