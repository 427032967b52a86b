// Preloaded into a backup run of the tests: the file system of the backup
// folder as a failing disk or a network share makes it. It records every
// flush with the access its handle has, fails the flushes of chosen paths,
// refuses lock requests on chosen paths, as a share without locks, and
// refuses to set extended attributes on chosen paths, as a share without
// them.
//   TARV_FLUSH_LOG   file that gets a line "read PATH" or "write PATH" per flush
//   TARV_FLUSH_FAIL  extended regular expression: flushes of matching paths fail
//   TARV_FLUSH_ERRNO the errno they fail with (a number; EIO when unset)
//   TARV_LOCK_FAIL   extended regular expression: lock requests on matching paths fail
//   TARV_LOCK_ERRNO  the errno they fail with (a number; ENOLCK when unset)
//   TARV_XATTR_FAIL  extended regular expression: setting an extended attribute on matching paths fails
//   TARV_XATTR_ERRNO the errno it fails with (a number; ENOTSUP when unset)
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <regex.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct Path
{
    char text[4096];
};

Path pathOf(int fd)
{
    char link[64];
    Path path;
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path.text, sizeof path.text - 1);
    path.text[length < 0 ? 0 : length] = '\0';
    return path;
}

Path pathOf(const char *name)
{
    Path path;
    std::snprintf(path.text, sizeof path.text, "%s", name);
    return path;
}

// 0 when the call on the path goes on to the real one, else -1 with errno
// set: the path matches the expression in the variable failing, and the
// errno is the one in the variable error, else otherwise.
int fails(const Path &path, const char *failing, const char *error, int otherwise)
{
    const char *fail = std::getenv(failing);
    if (!fail || !*fail)
        return 0;
    regex_t pattern;
    if (::regcomp(&pattern, fail, REG_EXTENDED | REG_NOSUB) != 0)
        return 0;
    const bool matches = ::regexec(&pattern, path.text, 0, nullptr, 0) == 0;
    ::regfree(&pattern);
    if (!matches)
        return 0;
    const char *chosen = std::getenv(error);
    errno = chosen && *chosen ? std::atoi(chosen) : otherwise;
    return -1;
}

int lookAtFlush(int fd)
{
    const Path path = pathOf(fd);
    if (const char *log = std::getenv("TARV_FLUSH_LOG")) {
        if (FILE *file = std::fopen(log, "a")) {
            const int flags = ::fcntl(fd, F_GETFL);
            std::fprintf(file, "%s %s\n", (flags & O_ACCMODE) == O_RDONLY ? "read" : "write", path.text);
            std::fclose(file);
        }
    }
    return fails(path, "TARV_FLUSH_FAIL", "TARV_FLUSH_ERRNO", EIO);
}

bool isLockRequest(int command)
{
    switch (command) {
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
        return true;
    default:
        return false;
    }
}

using Control = int (*)(int, int, ...);

// Every command's argument fits a pointer, as the C library itself reads it.
int control(Control real, int fd, int command, void *argument)
{
    if (isLockRequest(command) && fails(pathOf(fd), "TARV_LOCK_FAIL", "TARV_LOCK_ERRNO", ENOLCK) != 0)
        return -1;
    return real(fd, command, argument);
}

} // namespace

extern "C" int fsync(int fd)
{
    if (lookAtFlush(fd) != 0)
        return -1;
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    if (lookAtFlush(fd) != 0)
        return -1;
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}

extern "C" int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    static auto real = reinterpret_cast<Control>(::dlsym(RTLD_NEXT, "fcntl"));
    return control(real, fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    static auto real = reinterpret_cast<Control>(::dlsym(RTLD_NEXT, "fcntl64"));
    return control(real, fd, command, argument);
}

using SetByPath = int (*)(const char *, const char *, const void *, size_t, int);

extern "C" int setxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
    if (fails(pathOf(path), "TARV_XATTR_FAIL", "TARV_XATTR_ERRNO", ENOTSUP) != 0)
        return -1;
    static auto real = reinterpret_cast<SetByPath>(::dlsym(RTLD_NEXT, "setxattr"));
    return real(path, name, value, size, flags);
}

extern "C" int lsetxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
    if (fails(pathOf(path), "TARV_XATTR_FAIL", "TARV_XATTR_ERRNO", ENOTSUP) != 0)
        return -1;
    static auto real = reinterpret_cast<SetByPath>(::dlsym(RTLD_NEXT, "lsetxattr"));
    return real(path, name, value, size, flags);
}

extern "C" int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    if (fails(pathOf(fd), "TARV_XATTR_FAIL", "TARV_XATTR_ERRNO", ENOTSUP) != 0)
        return -1;
    static auto real =
        reinterpret_cast<int (*)(int, const char *, const void *, size_t, int)>(::dlsym(RTLD_NEXT, "fsetxattr"));
    return real(fd, name, value, size, flags);
}
