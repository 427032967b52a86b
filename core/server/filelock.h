#pragma once

#include <QString>

// A lock on a file that every user of the machine can take: the file is made
// readable for all, and a lock needs no more than reading. The kernel lets
// go of it when the last handle on it closes, also when the process holding
// it dies, however it dies, so a crash never leaves it taken. The file
// itself stays: removing it would let two processes lock two different files
// of one name.
class FileLock
{
public:
    // Opens the file, making it when missing; isOpen() tells whether that
    // worked, error() why not (the system's words in English, for the log)
    // and errorNumber() the system's error number.
    explicit FileLock(const QString &path);
    // Closes this handle. The lock goes with the last handle on it: a child
    // that was handed it (see handle()) keeps it until it ends.
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isOpen() const { return fd >= 0; }
    QString error() const;
    int errorNumber() const { return openErrno; }
    QString path() const { return filePath; }

    // Takes the lock without waiting: false while another handle holds one in
    // the way. Shared locks stand beside each other; an exclusive one stands
    // alone.
    bool tryLock(bool exclusive);
    // Tries again and again until msecs have run out.
    bool lock(bool exclusive, int msecs);

    // The open handle (closed on exec), for a child that is to keep the lock
    // while it runs.
    int handle() const { return fd; }

private:
    QString filePath;
    int openErrno = 0;
    int fd = -1;
};
