// SPDX-License-Identifier: Apache-2.0
// The compression paths behind the hash module, private to the module and its
// tests. Each path lives in a source file of its own and is described by one
// record; the module reaches the compression functions only through the
// records that Active256() and Active512() return, chosen once from what the
// processor offers. No other code tests a CPU flag.
//
// A path compresses `blocks` whole blocks (64 bytes for SHA-256, 128 for
// SHA-512) at `in` into the chaining value `state` (FIPS 180-4 sections
// 6.2.2 and 6.4.2, words in host order). Every path gives the same results;
// none branches on or indexes memory by the state or the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wordcrypt::Hash::Impl {

struct Sha256Path {
    // Short name for test output and the benchmark report ("sha-ni",
    // "armv8-sha2", "portable").
    const char* name;
    void (*blocks)(std::uint32_t state[8], const std::uint8_t* in, std::size_t blocks);
};

struct Sha512Path {
    // "avx2", "armv8-sha512", "portable".
    const char* name;
    void (*blocks)(std::uint64_t state[8], const std::uint8_t* in, std::size_t blocks);
};

// One getter per path, in the source of its code: nullptr when this
// processor (and its system) lacks what the path needs. The portable paths
// are always there.
const Sha256Path* GetSha256Portable();
const Sha256Path* GetSha256ShaNi();
const Sha256Path* GetSha256Armv8();
const Sha512Path* GetSha512Portable();
const Sha512Path* GetSha512Avx2();
const Sha512Path* GetSha512Armv8();

// SHA-1's one compression function (legacy; no processor path).
void Sha1Blocks(std::uint32_t state[5], const std::uint8_t* in, std::size_t blocks);

// The paths in use: the fastest available ones, chosen once, unless the
// environment variable WORDCRYPT_HASH_IMPL (read once, at the first call)
// names others, or a test has forced one. WORDCRYPT_HASH_IMPL is a
// comma-separated list of path names; each family takes the first of its
// paths that the list names, and its fastest when it names none
// ("portable" names both portable paths, "sha-ni,avx2" one of each). A
// list with a name that is no path of either family here writes one line on
// the standard error (PathChoice::WarnUnknown), once.
const Sha256Path& Active256();
const Sha512Path& Active512();

// Every path of each family this processor can run, fastest first.
std::span<const Sha256Path* const> Available256();
std::span<const Sha512Path* const> Available512();

// The choice Active256/Active512 make for a WORDCRYPT_HASH_IMPL value
// (nullptr: the fastest).
const Sha256Path& Choose256(const char* names);
const Sha512Path& Choose512(const char* names);

// Tests and benchmarks: make `path` (one of Available...()) the one in use
// from now on.
void Force(const Sha256Path& path);
void Force(const Sha512Path& path);

}  // namespace wordcrypt::Hash::Impl
