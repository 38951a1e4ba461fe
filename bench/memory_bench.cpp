// Peak resident memory of the two programs. Each iteration runs the program
// once through wordcrypt_peak_rss (see there why not directly); the time is
// the whole run, the counter "peak_rss_kib" the largest ru_maxrss over the
// iterations and "exit_status" the program's exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// Runs `program` through the probe and reads the probe's line from a pipe.
ChildRun Measure(const std::string& program) {
    ChildRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::string probe(BuildInfo::peakRss);
    char* argv[] = {probe.data(), const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned == 0) {
        std::FILE* in = fdopen(pipeFds[0], "r");
        if (in == nullptr || std::fscanf(in, "%ld %d", &run.maxrssKib, &run.exitStatus) != 2)
            run = ChildRun{};
        if (in != nullptr) std::fclose(in);
        int status = 0;
        waitpid(pid, &status, 0);
    } else {
        close(pipeFds[0]);
    }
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
                const ChildRun run = Measure(std::string(path));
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
    // A program that does nothing, for scale: the floor of the measurement.
    Register(plan, "baseline_true", "/bin/true");
}

}  // namespace wordcrypt::bench
