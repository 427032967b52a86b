// Holds an instance's lock file for the single-instance tests, as a program
// of ours would, and prints "held" once it has the lock.
//   lockholder FILE SECONDS live     holds it for SECONDS, then ends
//   lockholder FILE SECONDS ending   its main thread ends at once; another
//                                    thread keeps the lock SECONDS longer, as
//                                    a killed program's threads do on a busy
//                                    machine
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const int fd = ::open(argv[1], O_RDONLY | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    const int seconds = std::atoi(argv[2]);
    std::thread holder([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        ::_exit(0);
    });
    if (std::strcmp(argv[3], "ending") == 0) {
        // Ending the main thread unwinds its stack: the thread must not be
        // joinable then.
        holder.detach();
        ::pthread_exit(nullptr);
    }
    holder.join();
    return 0;
}
