#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang++ (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each on a copy of its seed
# corpus from fuzz/corpus/<target>/.
#   scripts/fuzz.sh --smoke       a fixed number of runs each, fixed seed (CI)
#   scripts/fuzz.sh [seconds]     each target for that many seconds (default 60)
# Extra arguments after the seconds go to every target, e.g. -jobs=4 -workers=4.
# Crash inputs are written to build/fuzz/artifacts/<target>/; the script exits
# non-zero when any target fails. Installs nothing: scripts/install-deps.sh
# brings clang and its libFuzzer runtime. JOBS sets the parallel compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_hexdata fuzz_aes fuzz_bignum_text fuzz_bignum_gmp fuzz_rsa_keyfile fuzz_hash fuzz_gcm)
# Runs per target in a smoke run, sized for well under a minute each: the
# text target forks for some inputs.
declare -A smoke_runs=([fuzz_hexdata]=20000 [fuzz_aes]=20000 [fuzz_bignum_text]=10000
                       [fuzz_bignum_gmp]=4000 [fuzz_rsa_keyfile]=20000 [fuzz_hash]=4000 [fuzz_gcm]=4000)
# The text target's smoke run (about 10 s) also takes a short timeout, whose
# alarm (every timeout / 2 + 1 s) then interrupts it several times, waits for
# a forked child included.
declare -A smoke_extra=([fuzz_bignum_text]=-timeout=2)

mode=time
seconds=60
if [ "${1:-}" = "--smoke" ]; then
    mode=smoke
    shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWORDCRYPT_BUILD_FUZZ=ON -DBUILD_TESTING=OFF -DWORDCRYPT_WERROR=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
    work="$build/work/$target"
    artifacts="$build/artifacts/$target"
    rm -rf "$work" "$artifacts"
    mkdir -p "$work" "$artifacts"
    cp fuzz/corpus/"$target"/* "$work"/
    if [ "$mode" = smoke ]; then
        limits=(-runs="${smoke_runs[$target]}" -seed=1 ${smoke_extra[$target]:-})
    else
        limits=(-max_total_time="$seconds")
    fi
    printf '\n==== %s (%s)\n' "$target" "${limits[*]}"
    if "$build/fuzz/$target" "${limits[@]}" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$@" "$work" 2>"$build/$target.log"; then
        grep -E '^(Done|stat::number_of_executed_units)' "$build/$target.log" || true
    else
        tail -n 40 "$build/$target.log"
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    printf '\nfuzz targets failed: %s (inputs in %s/artifacts/)\n' "${failed[*]}" "$build"
    exit 1
fi
printf '\nfuzz targets: %d passed, 0 failed\n' "${#targets[@]}"
