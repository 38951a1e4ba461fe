#!/usr/bin/env bash
# Builds the portable AES block implementation with the cross compilers this
# machine has and runs its check (tests/cross/aes_ct64_cross.cpp) under qemu:
# s390x (big-endian) and aarch64 (NEON for the vector slice). A target whose
# compiler (g++-<target>-linux-gnu) or emulator (qemu-user-static) is missing
# is reported and skipped; any failing check stops the script with a non-zero
# status.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/cross
mkdir -p "$out"
sources=(tests/cross/aes_ct64_cross.cpp aes/aes_ct64.cpp aes/transform.cpp
         platform/heap.cpp platform/rts.cpp platform/console.cpp platform/stop.cpp)
status=0
for target in s390x aarch64; do
    compiler=$target-linux-gnu-g++
    emulator=qemu-$target-static
    if ! command -v "$compiler" >/dev/null || ! command -v "$emulator" >/dev/null; then
        echo "$target: skipped ($compiler or $emulator not installed)"
        continue
    fi
    "$compiler" -std=c++20 -O2 -static -Wall -Wextra -Wpedantic -Wshadow -Werror -I. \
        "${sources[@]}" -o "$out/aes_ct64_cross_$target"
    printf '%s: ' "$target"
    "$emulator" "$out/aes_ct64_cross_$target" || status=1
done
exit $status
