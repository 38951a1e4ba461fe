#!/usr/bin/env bash
# Configures, builds and runs the programs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target blockbench >/dev/null
build/release/programs/blockbench
