#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs every test, as CI does:
#   1. the whole suite in a Release build (warnings are errors), including the
#      adopter tests and the README examples;
#   2. the library and programs with -Wconversion -Wsign-conversion as well,
#      as errors, with g++ and with clang++;
#   3. the plain build a new user runs, with only a compiler and CMake (the
#      test and benchmark packages hidden), the library shared: configure,
#      build, install, and the consumer project against the install;
#   4. the packages (.tar.gz, .deb) with both library kinds, the .deb unpacked
#      and the consumer project built against it;
#   5. the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer;
#   6. the threaded tests under ThreadSanitizer;
#   7. a clang++ build of everything, tests included (warnings are errors);
#   8. cross builds for aarch64 and s390x (big-endian), the whole suite run
#      under qemu user emulation;
#   9. both programs under valgrind memcheck (no error, no leak);
#  10. a smoke run of every fuzz target (clang, libFuzzer);
#  11. a smoke run of the benchmarks.
# Any failure stops the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
passed=0
stage() { printf '\n==== %s (at %d s)\n' "$*" "$SECONDS"; }
done_stage() { passed=$((passed + 1)); }

stage "Release build and tests"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
done_stage

stage "Strict warnings as errors (-Wconversion -Wsign-conversion): g++, clang++"
for preset in strict strict-clang; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
done
done_stage

stage "Plain build with only a compiler and CMake: configure, build, install, consume"
plain=build/plain
rm -rf "$plain"
cmake -S . -B "$plain" --no-warn-unused-cli -DWORDCRYPT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMP=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
cmake --build "$plain" -j "$jobs"
cmake --install "$plain" --prefix "$plain/prefix"
cmake -DMODE=shared -DSOURCE_DIR="$PWD" -DCXX=c++ -DPREFIX="$PWD/$plain/prefix" \
    -DWORK="$PWD/$plain/consumer" -P tests/consumer/run.cmake
done_stage

stage "Packages (.tar.gz, .deb) with both library kinds; the consumer against the unpacked .deb"
# The default tree (static library, programs) and the plain one (shared).
cmake --preset default -DWORDCRYPT_PACKAGE_ALSO="$PWD/$plain"
rm -rf build/default/packages
(cd build/default && cpack)
debroot=build/deb-root
rm -rf "$debroot"
dpkg-deb -x build/default/packages/wordcrypt_*.deb "$debroot"
for file in lib/libwordcrypt.a lib/libwordcrypt.so.0 lib/pkgconfig/wordcrypt.pc bin/keywright bin/blockbench \
    include/wordcrypt/wordcrypt.hpp share/doc/wordcrypt/LICENSE; do
    [ -e "$debroot/usr/$file" ] || { echo "the .deb lacks /usr/$file"; exit 1; }
done
tarball=$(tar -tzf build/default/packages/wordcrypt-*.tar.gz)
for file in lib/libwordcrypt.a lib/libwordcrypt.so.0 bin/keywright; do
    grep -q "/$file\$" <<<"$tarball" || { echo "the .tar.gz lacks $file"; exit 1; }
done
cmake -DMODE=prefix -DSOURCE_DIR="$PWD" -DCXX=c++ -DPREFIX="$PWD/$debroot/usr" \
    -DWORK="$PWD/build/deb-consumer" -P tests/consumer/run.cmake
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

printf '\nstages: %d passed, 0 failed, in %d s\n' "$passed" "$SECONDS"
