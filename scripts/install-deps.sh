#!/usr/bin/env bash
# Installs what the tests, fuzzers and benchmarks need beyond a fresh machine's
# g++, CMake, GoogleTest and Google Benchmark: GMP and OpenSSL (test oracles and
# benchmark peers), clang with its libFuzzer runtime, and valgrind.
set -euo pipefail

packages=(libgmp-dev libssl-dev clang libclang-rt-14-dev valgrind pkg-config)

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
