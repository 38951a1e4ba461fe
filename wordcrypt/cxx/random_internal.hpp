// SPDX-License-Identifier: Apache-2.0
// The system calls behind SystemRandom, as a seam: tests pass their own to
// inject interruptions, short counts and failures.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace wordcrypt::cxx {

// Each as its system call: a count, or -1 with errno set.
struct SystemCalls {
    ssize_t (*getrandom)(void* buffer, std::size_t length, unsigned int flags);
    int (*open)(const char* path, int flags);
    ssize_t (*read)(int fd, void* buffer, std::size_t length);
    int (*close)(int fd);
};

// getrandom(2), open(2), read(2), close(2).
const SystemCalls& RealSystemCalls();

// What SystemRandom::fill does, through `calls`.
void FillFromSystem(std::span<std::uint8_t> out, const SystemCalls& calls);

}  // namespace wordcrypt::cxx
