// wordcrypt_peak_rss PROGRAM: runs PROGRAM (no arguments, standard output to
// /dev/null) and writes "<peak resident KiB> <exit status>" on standard
// output, the peak being the child's ru_maxrss from wait4.
//
// Why a separate process: Linux records in ru_maxrss the high-water mark of
// the memory a process had before its exec too, and a child spawned from the
// large benchmark process starts out with the benchmark's memory. Spawned
// from this small program instead, the child's figure is its own peak (or
// this program's few hundred KiB, whichever is larger).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wordcrypt_peak_rss PROGRAM\n");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* childArgv[] = {argv[1], nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[1], &actions, nullptr, childArgv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "wordcrypt_peak_rss: cannot run %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%ld %d\n", usage.ru_maxrss, exitStatus);
    return 0;
}
