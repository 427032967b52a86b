// Preloaded into a backup run of the tests: records every flush with the
// access its handle has, and fails the flush of chosen paths, as a disk or
// a network share would.
//   TARV_FLUSH_LOG   file that gets a line "read PATH" or "write PATH" per flush
//   TARV_FLUSH_FAIL  extended regular expression: flushes of matching paths fail
//   TARV_FLUSH_ERRNO the errno they fail with (a number; EIO when unset)
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <regex.h>
#include <unistd.h>

namespace {

// 0 when the flush goes on to the real one, else -1 with errno set.
int look(int fd)
{
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    path[length < 0 ? 0 : length] = '\0';
    if (const char *log = std::getenv("TARV_FLUSH_LOG")) {
        if (FILE *file = std::fopen(log, "a")) {
            const int flags = ::fcntl(fd, F_GETFL);
            std::fprintf(file, "%s %s\n", (flags & O_ACCMODE) == O_RDONLY ? "read" : "write", path);
            std::fclose(file);
        }
    }
    const char *fail = std::getenv("TARV_FLUSH_FAIL");
    if (!fail || !*fail)
        return 0;
    regex_t pattern;
    if (::regcomp(&pattern, fail, REG_EXTENDED | REG_NOSUB) != 0)
        return 0;
    const bool matches = ::regexec(&pattern, path, 0, nullptr, 0) == 0;
    ::regfree(&pattern);
    if (!matches)
        return 0;
    const char *chosen = std::getenv("TARV_FLUSH_ERRNO");
    errno = chosen && *chosen ? std::atoi(chosen) : EIO;
    return -1;
}

} // namespace

extern "C" int fsync(int fd)
{
    if (look(fd) != 0)
        return -1;
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    if (look(fd) != 0)
        return -1;
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}
