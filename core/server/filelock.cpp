#include "filelock.h"

#include "files.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openForLocking(const QByteArray &path)
{
    // Opened without O_CREAT first: where the system protects files in shared
    // folders such as /tmp, O_CREAT is refused on a file another user made.
    // O_NOFOLLOW and O_EXCL keep a link planted there from leading elsewhere.
    int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // Whatever the umask: every user must be able to open it.
        ::fchmod(fd, 0644);
        return fd;
    }
    if (errno == EEXIST)
        return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

} // namespace

FileLock::FileLock(const QString &path) : filePath(path)
{
    fd = openForLocking(QFile::encodeName(path));
    if (fd < 0)
        openErrno = errno;
}

QString FileLock::error() const
{
    return englishSystemError(openErrno);
}

FileLock::~FileLock()
{
    // Never LOCK_UN: that would take the lock from a child sharing the handle.
    if (fd >= 0)
        ::close(fd);
}

bool FileLock::tryLock(bool exclusive)
{
    if (fd < 0)
        return false;
    int result = 0;
    do
        result = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool FileLock::lock(bool exclusive, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!tryLock(exclusive)) {
        if (fd < 0 || deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}
