// Peak resident memory of the two programs, each run as a child process with
// its standard output sent to /dev/null. The time is the program's whole run;
// the counter "peak_rss_kib" is the child's ru_maxrss from wait4 (the largest
// over the iterations) and "exit_status" its exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "bench/build_info.hpp"
#include "bench/common.hpp"

extern char** environ;

namespace wordcrypt::bench {
namespace {

struct ChildRun {
    long maxrssKib = 0;
    int exitStatus = -1;
};

ChildRun RunChild(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.maxrssKib = usage.ru_maxrss;
            run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void Register(const Plan& plan, const char* name, std::string_view path) {
    auto* b = benchmark::RegisterBenchmark(
        (std::string("Memory/") + name).c_str(), [path](benchmark::State& state) {
            if (path.empty()) {
                state.SkipWithError("the program was not built");
                return;
            }
            ChildRun worst;
            for (auto _ : state) {
                const ChildRun run = RunChild(std::string(path));
                worst.maxrssKib = std::max(worst.maxrssKib, run.maxrssKib);
                worst.exitStatus = std::max(worst.exitStatus, run.exitStatus);
            }
            state.counters["peak_rss_kib"] = static_cast<double>(worst.maxrssKib);
            state.counters["exit_status"] = worst.exitStatus;
            if (worst.exitStatus != 0) state.SkipWithError("the program did not exit with 0");
        });
    Fixed(b, plan, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

void RegisterMemory(const Plan& plan) {
    Register(plan, "keywright", BuildInfo::keywright);
    Register(plan, "blockbench", BuildInfo::blockbench);
    // A program that does nothing, for scale: what any process costs here.
    Register(plan, "baseline_true", "/bin/true");
}

}  // namespace wordcrypt::bench
