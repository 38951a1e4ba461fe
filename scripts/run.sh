#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs both programs. Needs only a C++ compiler and CMake: the
# "run" preset leaves the tests (GoogleTest, GMP, OpenSSL) out.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset run >/dev/null
cmake --build --preset run -j "$(nproc)" --target blockbench keywright >/dev/null
build/run/programs/blockbench
build/run/programs/keywright
