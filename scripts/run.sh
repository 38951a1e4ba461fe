#!/usr/bin/env bash
# Builds and runs both programs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target blockbench keywright >/dev/null
build/default/programs/blockbench
build/default/programs/keywright
