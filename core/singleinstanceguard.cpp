#include "singleinstanceguard.h"

#include "filelock.h"
#include "files.h"
#include "messagebox.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The state letter of a process or thread as its stat file under /proc
// gives it; 0 where it cannot be read (gone meanwhile).
char stateIn(const QString &statFile)
{
    QFile stat(statFile);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The program's name in parentheses may hold any character.
    const int close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() ? '?' : line.at(close + 2);
}

// An ended thread stays as a zombie until its process is reaped; any other
// state is a thread still at work.
bool hasEnded(char state)
{
    return state == 'Z' || state == 'X';
}

// Whether a thread of the process is left. A killed program's main thread
// may end well before its others, which keep its files, the socket on its
// name among them, open until they have gone as well.
bool threadsLeft(pid_t pid)
{
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return ::kill(pid, 0) == 0 || errno == EPERM;
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        const char state = stateIn(tasks.filePath(id + "/stat"));
        if (state != 0 && !hasEnded(state))
            return true;
    }
    return false;
}

// Waits until every thread of the process has ended; false when msecs ran
// out first.
bool waitForEnd(pid_t pid, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    // A process descriptor becomes readable once the whole process has ended.
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0 && errno == ESRCH)
        return true;
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        int ready = 0;
        do
            ready = ::poll(&ended, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        while (ready < 0 && errno == EINTR);
        ::close(process);
        return ready > 0;
    }
    // A kernel without process descriptors.
    while (threadsLeft(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// What a start finds under the name.
enum class Found {
    Nobody,
    // Accepts but never answers: what a killed instance leaves until its
    // last thread has gone, or a program that is none of ours.
    Silent,
    Instance,
    // The system refuses the connection: another user's name that not every
    // user may reach.
    Unreachable,
};

Found lookUp(const QString &name)
{
    const QDeadlineTimer deadline(1000);
    const auto remaining = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (socket.waitForConnected(remaining()))
        return socket.bytesAvailable() > 0 || socket.waitForReadyRead(remaining()) ? Found::Instance : Found::Silent;
    return socket.error() == QLocalSocket::SocketAccessError ? Found::Unreachable : Found::Nobody;
}

// Where the name's socket lies, as QLocalServer places it.
QString socketPath(const QString &name)
{
    return name.startsWith('/') ? name : QDir::tempPath() + '/' + name;
}

// The process holding a lock, as far as the system tells it.
struct Holder
{
    pid_t pid = 0; // 0: not told
    // Its main thread has gone while others still hold its files.
    bool ending = false;

    bool operator==(const Holder &) const = default;

    // Its program and user, for the log.
    QString described() const
    {
        if (pid <= 0)
            return QStringLiteral("(not told which)");
        QFile comm(QString("/proc/%1/comm").arg(pid));
        const QString program = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : "?";
        const QString name = user();
        return QString("%1 (%2, user %3)").arg(QString::number(pid), program, name.isEmpty() ? "?" : name);
    }

    // Empty where the system does not tell it.
    QString user() const
    {
        struct stat process;
        if (::stat(QString("/proc/%1").arg(pid).toLocal8Bit().constData(), &process) != 0)
            return QString();
        const passwd *account = ::getpwuid(process.st_uid);
        return account ? QString::fromLocal8Bit(account->pw_name) : QString::number(process.st_uid);
    }
};

// Which process holds the whole-file lock on the open file: the system's
// list of locks names it by the file's device and inode.
Holder holderOf(int fd)
{
    struct stat file;
    QFile locks("/proc/locks");
    if (::fstat(fd, &file) != 0 || !locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QByteArray id = QString("%1:%2:%3")
                              .arg(major(file.st_dev), 2, 16, QChar('0'))
                              .arg(minor(file.st_dev), 2, 16, QChar('0'))
                              .arg(file.st_ino)
                              .toLatin1();
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; a waiter's line
    // has "->" after the number.
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != id)
            continue;
        Holder holder;
        holder.pid = pid_t(fields[4].toInt());
        if (holder.pid <= 0)
            return {};
        holder.ending = hasEnded(stateIn(QString("/proc/%1/stat").arg(holder.pid)));
        return holder;
    }
    return {};
}

// " (Prozess 1234 des Benutzers „name“)" for the user's text, as far as the
// system tells the holder.
QString shownHolder(const Holder &holder)
{
    if (holder.pid <= 0)
        return QString();
    const QString user = holder.user();
    return user.isEmpty() ? QString(" (Prozess %1)").arg(holder.pid)
                          : QString(" (Prozess %1 des Benutzers „%2“)").arg(QString::number(holder.pid), user);
}

// Takes the name and answers each connection on it with one byte, on its own
// thread and event loop.
class AnswerThread : public QThread
{
public:
    explicit AnswerThread(const QString &name) : name(name) {}

    // Waits until the thread has tried to take the name.
    bool listening()
    {
        tried.acquire();
        return ok;
    }

    QString errorString() const { return error; }

protected:
    void run() override
    {
        QLocalServer server;
        // One instance on the machine: every user's start must find it.
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("1");
                socket->flush();
            }
        });
        errno = 0;
        ok = server.listen(name);
        if (!ok) {
            // Qt's text comes in the user's language; the log reads the
            // system's reason in English beside it.
            const int reason = errno;
            error = server.errorString();
            if (reason != 0)
                error += " (" + englishSystemError(reason) + ")";
        }
        tried.release();
        if (ok)
            exec();
    }

private:
    const QString name;
    QSemaphore tried;
    bool ok = false;
    QString error;
};

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent) : QObject(parent)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The name goes first (the server removes it as it closes), then the
    // lock that guards it.
    if (answering) {
        answering->quit();
        answering->wait();
        delete answering;
    }
    instanceLock.reset();
}

SingleInstanceGuard::Claim SingleInstanceGuard::claim(const QString &name, int msecs, int endingMsecs)
{
    auto lock = std::make_unique<FileLock>(socketPath(name) + ".lock");
    if (!lock->isOpen()) {
        // Checking and taking the name are then two steps that another start
        // may come between.
        qWarning() << "The lock file" << lock->path() << "cannot be opened:" << lock->error()
                   << "- only the name can guard this instance";
        const Found found = lookUp(name);
        if (found == Found::Instance)
            return Claim::AnotherInstance;
        if (found == Found::Unreachable) {
            qWarning() << "The name" << name << "cannot be reached: it counts as another user's instance";
            return Claim::AnotherInstance;
        }
        const QString error = listen(name);
        if (error.isEmpty())
            return Claim::Taken;
        // Running unguarded, a later start would not find this one.
        qWarning() << "The name" << name << "could not be taken either:" << error
                   << "- this start ends, as a later start could not find it";
        const QString folder = QFileInfo(lock->path()).absolutePath();
        return refuse(
            QString("Tarv wurde nicht gestartet: Im Ordner für temporäre Dateien %1 kann Tarv nicht "
                    "vermerken, dass es läuft (Meldung des Systems: %2). Ohne diesen Vermerk fände ein "
                    "weiterer Start dieses Tarv nicht, und zwei Tarv liefen nebeneinander.\n\nBitte lassen "
                    "Sie prüfen, ob Sie in diesem Ordner schreiben dürfen, oder geben Sie Tarv einen "
                    "anderen Ordner für temporäre Dateien (Umgebungsvariable TMPDIR), und starten Sie Tarv "
                    "dann noch einmal.")
                .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(lock->errorNumber()))));
    }

    // The lock is held by a running instance, or by a start on its way to the
    // name, or by a killed instance whose last threads have not gone yet:
    // on a busy machine they may take many seconds to go. Each holder is
    // given its own time, from when it was first seen holding.
    Holder waitedFor{-1};
    QElapsedTimer since;
    while (!lock->tryLock(true)) {
        if (lookUp(name) == Found::Instance)
            return Claim::AnotherInstance;
        const Holder holder = holderOf(lock->handle());
        if (holder != waitedFor) {
            waitedFor = holder;
            since.start();
            if (holder.ending)
                qInfo().noquote() << QString("The process %1 that holds %2 is ending; this start waits for it to end, "
                                             "at most %3 seconds")
                                         .arg(holder.described(), lock->path(), QString::number(endingMsecs / 1000));
        }
        if (holder.ending && since.hasExpired(endingMsecs)) {
            qWarning().noquote() << QString("The process %1 that holds %2 was still ending after %3 seconds - this "
                                            "start ends")
                                        .arg(holder.described(), lock->path(), QString::number(endingMsecs / 1000));
            return refuse(QString("Tarv wurde nicht gestartet: Ein Tarv%1 wird gerade beendet, ist aber nach %2 "
                                  "Sekunden noch nicht ganz beendet.\n\nBitte warten Sie einen Moment und starten Sie "
                                  "Tarv dann noch einmal. Geschieht das wieder, starten Sie den Rechner neu.")
                              .arg(shownHolder(holder), QString::number(endingMsecs / 1000)));
        }
        if (!holder.ending && since.hasExpired(msecs)) {
            qWarning().noquote() << QString("The process %1 has held %2 for %3 seconds and no instance answers on %4 - "
                                            "this start ends")
                                        .arg(holder.described(), lock->path(), QString::number(msecs / 1000), name);
            // Also an instance found by its lock only (another user's, whose
            // name could not be taken) never answers.
            return refuse(QString("Tarv wurde nicht gestartet: Auf diesem Rechner läuft schon ein Tarv%1, das %2 "
                                  "Sekunden lang nicht auf diesen Start geantwortet hat. Vielleicht ist es angehalten, "
                                  "der Rechner ist stark ausgelastet, oder es kann unter einem anderen Benutzer nicht "
                                  "erreicht werden.\n\nBitte wechseln Sie zu dem laufenden Tarv, oder warten Sie einen "
                                  "Moment und starten Sie Tarv dann noch einmal. Antwortet es weiterhin nicht, beenden "
                                  "Sie es oder starten Sie den Rechner neu.")
                              .arg(shownHolder(holder), QString::number(msecs / 1000)));
        }
        QThread::msleep(100);
    }

    // No other instance holds the lock, so what is under the name is left
    // over, unless an instance answers there whose lock file was removed
    // under it.
    switch (lookUp(name)) {
    case Found::Instance:
        return Claim::AnotherInstance;
    case Found::Silent:
        qInfo() << "The name" << name << "accepts connections but nobody answers on it; it is taken over";
        break;
    case Found::Unreachable:
        qWarning() << "The name" << name << "is left by another user and cannot be reached";
        break;
    case Found::Nobody:
        break;
    }
    instanceLock = std::move(lock);
    if (const QString error = listen(name); !error.isEmpty())
        qWarning() << "The name" << name << "could not be taken:" << error
                   << "- later starts find this instance by its lock only";
    return Claim::Taken;
}

SingleInstanceGuard::Claim SingleInstanceGuard::refuse(const QString &text)
{
    refusalText = text;
    return Claim::Refused;
}

bool SingleInstanceGuard::anotherInstanceRunning(const QString &name)
{
    return lookUp(name) == Found::Instance;
}

QString SingleInstanceGuard::listen(const QString &name)
{
    // Removing the name earlier would cut a live instance off; now nobody
    // answers there.
    QLocalServer::removeServer(name);
    auto *thread = new AnswerThread(name);
    thread->start();
    if (!thread->listening()) {
        const QString error = thread->errorString();
        thread->wait();
        delete thread;
        return error;
    }
    answering = thread;
    return QString();
}

void SingleInstanceGuard::waitForPreviousInstance(int msecs)
{
    const QByteArray value = qgetenv("TARV_WAIT_FOR_PID");
    // Our own children must not wait for a process that is long gone.
    qunsetenv("TARV_WAIT_FOR_PID");
    bool ok = false;
    const qint64 pid = value.toLongLong(&ok);
    if (!ok || pid <= 0)
        return;
    if (!waitForEnd(pid_t(pid), msecs))
        qWarning() << "The previous instance" << pid << "had not ended after" << msecs / 1000 << "seconds";
}

int endStartNotRun(SingleInstanceGuard::Claim claim, const QString &refusal)
{
    if (claim == SingleInstanceGuard::Claim::Refused) {
        qWarning() << "This start does not run; the user is told why";
        showBox(QMessageBox::Critical, refusal, "Start von Tarv");
        return 1;
    }
    qDebug() << "Another instance of the application is already running.";
    return 0;
}
