#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs every test, as CI does:
#   1. the whole suite in a Release build (warnings are errors), including the
#      adopter tests and the README examples;
#   2. the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the threaded tests under ThreadSanitizer;
#   4. a clang++ build of everything, tests included (warnings are errors);
#   5. cross builds for aarch64 and s390x (big-endian), the whole suite run
#      under qemu user emulation;
#   6. both programs under valgrind memcheck (no error, no leak);
#   7. a smoke run of every fuzz target (clang, libFuzzer);
#   8. a smoke run of the benchmarks.
# Any failure stops the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
passed=0
stage() { printf '\n==== %s\n' "$*"; }
done_stage() { passed=$((passed + 1)); }

stage "Release build and tests"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
done_stage

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
done_stage

stage "ThreadSanitizer (threaded tests)"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target bignum_test platform_test randcard_test rsa_test cxx_aes_test
ctest --preset tsan -j "$jobs"
done_stage

stage "clang++ build (warnings are errors)"
cmake --preset clang
cmake --build --preset clang -j "$jobs"
done_stage

stage "Cross builds, suite under qemu: aarch64, s390x (big-endian)"
for target in aarch64 s390x; do
    cmake --preset "$target"
    cmake --build --preset "$target" -j "$jobs"
    ctest --preset "$target" -j "$jobs"
done
done_stage

stage "valgrind memcheck of the programs"
# keywright stops with status 9 in the rare run whose random prime p or q has
# 65537 dividing p - 1 ("Poorly chosen e"); that is its documented behaviour.
memcheck() {
    local program=$1 status=0
    valgrind --quiet --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect,possible \
        "build/default/programs/$program" >"build/default/$program.out" || status=$?
    if [ "$status" -eq 99 ]; then
        echo "$program: memcheck found errors or leaks"
        return 1
    fi
    if [ "$status" -ne 0 ] && ! grep -q "Poorly chosen e" "build/default/$program.out"; then
        echo "$program: exit status $status"
        return 1
    fi
    echo "$program: no memcheck error, no leak"
}
memcheck blockbench
memcheck keywright
done_stage

stage "Fuzz smoke runs"
bash scripts/fuzz.sh --smoke
done_stage

stage "Benchmark smoke run"
cmake --preset bench
cmake --build --preset bench -j "$jobs"
python3 scripts/bench-report.py --smoke build/bench/bench/wordcrypt_bench >build/bench/smoke.md
tail -n 5 build/bench/smoke.md
done_stage

printf '\nstages: %d passed, 0 failed\n' "$passed"
