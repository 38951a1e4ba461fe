// SPDX-License-Identifier: Apache-2.0
// Heap allocation with explicit byte counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Heap {

// How many later Retire calls a retired block outlives (see Retire). For
// BigNum's records, which hold their words up to 8192 bits (64 bytes for a
// number of up to two words, about 1 KiB at most), that holds 64 KiB to
// 1.1 MiB per thread slot in use, against 2.5 MiB of a program's resident
// memory.
inline constexpr std::uint32_t RetireDepth = 1024;

// Returns a new block of `bytes` bytes (a distinct non-null block for 0), or
// nullptr when memory is exhausted or the test seam says so.
void* Allocate(std::size_t bytes);

// As Allocate, for a block whose address is a multiple of `alignment` (a
// power of two); released with Release like any other block.
void* AllocateAligned(std::size_t bytes, std::size_t alignment);

// Releases a block from Allocate; `bytes` is the count it was allocated with.
// Releasing nullptr does nothing.
void Release(void* block, std::size_t bytes);

// Releases a block from Allocate as Release does for the statistics, but
// keeps its storage, unchanged and not given to any new block, until
// RetireDepth more blocks have been retired after it into the same queue
// (one per thread slot, ThreadSlot, and one for threads sharing slots),
// hence at least until RetireDepth more Retire calls of the whole program;
// then it is freed, oldest first. A caller may thus read
// a retired block it still points at (a record marked dead) within that
// window. Retiring nullptr does nothing.
void Retire(void* block, std::size_t bytes);

// Recycled blocks: as Allocate and Retire, for callers that release
// same-sized blocks over and over (BigNum's records). A block retired with
// RetireRecycled is kept exactly as Retire keeps a block; once it leaves the
// window it is not freed but kept for reuse by AllocateRecycled of the same
// size class on the thread that holds the slot (a few blocks per class; the
// rest are freed). A recycled block is a successful allocation for the
// statistics and the test seam but reaches no system allocator, so it does
// not count in AllocationCount. Blocks of more than MaxRecycledBytes, and
// every block of threads sharing slots, take the system allocator.
inline constexpr std::size_t MaxRecycledBytes = 2048;
void* AllocateRecycled(std::size_t bytes);
// A block from AllocateRecycled, with the byte count it was allocated with.
void RetireRecycled(void* block, std::size_t bytes);

// Overwrites `bytes` bytes at `block` with zeros in a way the compiler may
// not remove: for key material about to be released or to go out of scope.
void Wipe(void* block, std::size_t bytes);

// Number of successful allocations that reached the system allocator
// (Allocate, AllocateAligned, AllocateRecycled without a recycled block)
// since the program started: the heap calls per operation.
std::uint64_t AllocationCount();

// Blocks and bytes allocated and not yet released or retired (as the callers
// counted them).
//
// The three counts are kept per thread slot, so that threads allocating at
// once do not contend on them, and summed when read: exact whenever no
// allocation or release is running on another thread.
std::uint64_t BlocksInUse();
std::uint64_t BytesInUse();

namespace Testing {
// After `successes` more successful allocations, every Allocate fails until
// Reset(). Thread-safe.
void FailAfter(std::uint64_t successes);
void Reset();
}  // namespace Testing

}  // namespace wordcrypt::Heap

WORDCRYPT_PUBLIC_END
