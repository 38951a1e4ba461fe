// SPDX-License-Identifier: Apache-2.0
// wordcrypt_peak_rss PROGRAM [ARGUMENT...]: runs PROGRAM with the arguments
// (standard output to /dev/null) and writes "<peak resident KiB> <exit
// status> <wall microseconds>" on standard output, the peak being the child's
// ru_maxrss from wait4 and the wall time that from the spawn to the end of
// the wait.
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

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wordcrypt_peak_rss PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "wordcrypt_peak_rss: cannot run %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    const auto wall = std::chrono::steady_clock::now() - start;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%ld %d %lld\n", usage.ru_maxrss, exitStatus,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count()));
    return 0;
}
