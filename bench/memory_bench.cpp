// SPDX-License-Identifier: Apache-2.0
// Peak resident memory of the two programs. Each iteration runs the program
// once through wordcrypt_peak_rss (see there why not directly); the time is
// the whole run, the counter "peak_rss_kib" the largest ru_maxrss over the
// iterations and "exit_status" the program's exit status.
//
// Programs/paired/keywright_genrsa512 runs keywright and `openssl genrsa 512`
// (the same key size, 512 bits) alternately, each pair in alternating order,
// and reports the median wall time of each over the pairs, their ratio and
// the larger peak RSS of each.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/build_info.hpp"
#include "bench/common.hpp"

extern char** environ;

namespace wordcrypt::bench {
namespace {

struct ChildRun {
    long maxrssKib = 0;
    int exitStatus = -1;
    long long wallMicroseconds = 0;
};

// Runs the command (program path, then its arguments) through the probe and
// reads the probe's line from a pipe.
ChildRun Measure(const std::vector<std::string>& command) {
    ChildRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::string probe(BuildInfo::peakRss);
    std::vector<char*> argv{probe.data()};
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned == 0) {
        std::FILE* in = fdopen(pipeFds[0], "r");
        if (in == nullptr ||
            std::fscanf(in, "%ld %d %lld", &run.maxrssKib, &run.exitStatus, &run.wallMicroseconds) != 3)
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
                const ChildRun run = Measure({std::string(path)});
                worst.maxrssKib = std::max(worst.maxrssKib, run.maxrssKib);
                worst.exitStatus = std::max(worst.exitStatus, run.exitStatus);
            }
            state.counters["peak_rss_kib"] = static_cast<double>(worst.maxrssKib);
            state.counters["exit_status"] = worst.exitStatus;
            if (worst.exitStatus != 0) state.SkipWithError("the program did not exit with 0");
        });
    Fixed(b, plan, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void RegisterPaired(const Plan& plan) {
    auto* b = benchmark::RegisterBenchmark("Programs/paired/keywright_genrsa512", [](benchmark::State& state) {
        if (BuildInfo::keywright.empty() || BuildInfo::openssl.empty()) {
            state.SkipWithError("keywright was not built or openssl was not found");
            return;
        }
        const std::vector<std::string> ours{std::string(BuildInfo::keywright)};
        const std::vector<std::string> peer{std::string(BuildInfo::openssl), "genrsa", "-out", "/dev/null", "512"};
        std::vector<double> oursMs;
        std::vector<double> peerMs;
        long oursRss = 0;
        long peerRss = 0;
        int worstStatus = 0;
        bool oursFirst = true;
        for (auto _ : state) {
            ChildRun oursRun;
            ChildRun peerRun;
            if (oursFirst) {
                oursRun = Measure(ours);
                peerRun = Measure(peer);
            } else {
                peerRun = Measure(peer);
                oursRun = Measure(ours);
            }
            oursFirst = !oursFirst;
            oursMs.push_back(static_cast<double>(oursRun.wallMicroseconds) / 1000);
            peerMs.push_back(static_cast<double>(peerRun.wallMicroseconds) / 1000);
            oursRss = std::max(oursRss, oursRun.maxrssKib);
            peerRss = std::max(peerRss, peerRun.maxrssKib);
            // keywright stops with 9 in the rare run whose primes cannot take 65537.
            if (oursRun.exitStatus != 0 && oursRun.exitStatus != 9) worstStatus = oursRun.exitStatus;
            if (peerRun.exitStatus != 0) worstStatus = peerRun.exitStatus;
        }
        const double oursMedian = Median(oursMs);
        const double peerMedian = Median(peerMs);
        state.counters["keywright_ms"] = oursMedian;
        state.counters["genrsa_ms"] = peerMedian;
        state.counters["time_ratio"] = oursMedian / peerMedian;
        state.counters["keywright_rss_kib"] = static_cast<double>(oursRss);
        state.counters["genrsa_rss_kib"] = static_cast<double>(peerRss);
        if (worstStatus != 0) state.SkipWithError("a program failed");
    });
    Fixed(b, plan, 101)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The peak memory of one product of two random numbers of 10^7 decimal
// digits with WORDCRYPT_BENCH_HUGE=1 (10^6 otherwise), by Prod and by
// mpz_mul, each a process of its own (wordcrypt_huge_product_peak), run
// alternately; the larger peak of each over the iterations and their ratio.
void RegisterHugeProduct(const Plan& plan) {
    const char* all = std::getenv("WORDCRYPT_BENCH_HUGE");
    const std::string digits = all != nullptr && std::string_view(all) == "1" ? "10000000" : "1000000";
    auto* b = benchmark::RegisterBenchmark(
        ("Memory/paired/huge_product_" + digits + "digits").c_str(), [digits](benchmark::State& state) {
            const std::string program(BuildInfo::hugeProductPeak);
            long oursRss = 0;
            long gmpRss = 0;
            int worstStatus = 0;
            bool oursFirst = true;
            for (auto _ : state) {
                ChildRun oursRun;
                ChildRun gmpRun;
                if (oursFirst) {
                    oursRun = Measure({program, "ours", digits});
                    gmpRun = Measure({program, "gmp", digits});
                } else {
                    gmpRun = Measure({program, "gmp", digits});
                    oursRun = Measure({program, "ours", digits});
                }
                oursFirst = !oursFirst;
                oursRss = std::max(oursRss, oursRun.maxrssKib);
                gmpRss = std::max(gmpRss, gmpRun.maxrssKib);
                worstStatus = std::max({worstStatus, oursRun.exitStatus, gmpRun.exitStatus});
            }
            state.counters["ours_rss_kib"] = static_cast<double>(oursRss);
            state.counters["gmp_rss_kib"] = static_cast<double>(gmpRss);
            state.counters["rss_ratio"] = gmpRss > 0 ? static_cast<double>(oursRss) / static_cast<double>(gmpRss) : 0;
            if (worstStatus != 0) state.SkipWithError("a product failed");
        });
    Fixed(b, plan, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

void RegisterMemory(const Plan& plan) {
    RegisterPaired(plan);
    Register(plan, "keywright", BuildInfo::keywright);
    Register(plan, "blockbench", BuildInfo::blockbench);
    // A program that does nothing, for scale: the floor of the measurement.
    Register(plan, "baseline_true", "/bin/true");
    RegisterHugeProduct(plan);
}

}  // namespace wordcrypt::bench
