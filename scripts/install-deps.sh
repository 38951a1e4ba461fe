#!/usr/bin/env bash
# Installs what the tests, fuzzers and benchmarks need: GMP and OpenSSL (test
# oracles and benchmark peers), clang with its libFuzzer runtime, valgrind and
# pkg-config, and the build tools a fresh machine already has (CMake,
# GoogleTest, Google Benchmark), so that a bare Debian machine works too.
set -euo pipefail

packages=(cmake g++ libgtest-dev libbenchmark-dev libgmp-dev libssl-dev clang libclang-rt-14-dev
          valgrind pkg-config python3)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
