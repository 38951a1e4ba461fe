#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the tests, fuzzers and benchmarks need: GMP and OpenSSL (test
# oracles and benchmark peers), clang with its libFuzzer runtime, valgrind and
# pkg-config, and the build tools a fresh machine already has (CMake,
# GoogleTest, Google Benchmark), so that a bare Debian machine works too.
#
# For the cross builds (aarch64, s390x): Debian's cross compilers and qemu user
# emulation, and the targets' GMP and OpenSSL packages unpacked under
# /opt/wordcrypt-cross/<triple> (see cmake/toolchains/cross-linux.cmake).
# `--native` skips the cross part.
set -euo pipefail

cross=1
[ "${1:-}" = "--native" ] && cross=0

packages=(cmake g++ libgtest-dev libbenchmark-dev libgmp-dev libssl-dev clang libclang-rt-14-dev
          valgrind pkg-config python3)
# The openssl command-line tool: the RSA interoperation tests run it.
packages+=(openssl)
# nm and readelf (the consumer tests), dpkg-shlibdeps (the .deb's dependencies).
packages+=(binutils dpkg-dev)
[ "$cross" -eq 1 ] && packages+=(g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0
update() {
    [ "$updated" -eq 1 ] || $sudo apt-get update -qq
    updated=1
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    update
    $sudo apt-get install -y -qq "${missing[@]}"
fi

[ "$cross" -eq 1 ] || exit 0

# Target libraries: downloaded as packages of the target's architecture and
# unpacked, not installed (a multiarch install would have to match the host's
# C library version exactly, which Debian's mirrors do not always offer).
target_packages=(libgmp10 libgmp-dev libssl3 libssl-dev)
for arch in arm64 s390x; do
    case $arch in
        arm64) triple=aarch64-linux-gnu ;;
        s390x) triple=s390x-linux-gnu ;;
    esac
    root=/opt/wordcrypt-cross/$triple
    [ -f "$root/.complete" ] && continue
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        $sudo dpkg --add-architecture "$arch"
        updated=0
    fi
    update
    work=$(mktemp -d)
    chmod 777 "$work"
    (cd "$work" && apt-get download -qq "${target_packages[@]/%/:$arch}")
    $sudo rm -rf "$root"
    $sudo mkdir -p "$root"
    for deb in "$work"/*.deb; do
        $sudo dpkg-deb -x "$deb" "$root"
    done
    rm -rf "$work"
    $sudo touch "$root/.complete"
done
