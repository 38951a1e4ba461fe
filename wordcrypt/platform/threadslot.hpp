// SPDX-License-Identifier: Apache-2.0
// A small per-thread index for spreading shared counters over separate cache
// lines: each thread gets the lowest free slot the first time it asks and
// gives it back when it ends, so that up to Count threads running at once
// never share one (beyond that, slots are shared round robin).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wordcrypt::ThreadSlot {

// Twice the 15 cores of the machines this is measured on; a reader that sums
// every slot (BigNum's usage report takes 32 locks) stays cheap.
inline constexpr std::uint32_t Count = 32;

// Bytes between two slots' data, so that they never share a cache line (64
// bytes on the x86-64 and ARMv8 processors this runs on; 128 covers the
// adjacent-line prefetcher of Intel cores).
inline constexpr std::size_t Spacing = 128;

namespace Detail {
// Count + 1 marks a thread that has not asked yet. Constant-initialised, so
// that reading them costs no guard.
inline constexpr std::uint32_t Unassigned = Count + 1;
extern constinit thread_local std::uint32_t slot;
extern constinit thread_local bool alone;
// Assigns the calling thread its slot.
void Claim();
}  // namespace Detail

// The calling thread's slot, 0 .. Count - 1; the same for the thread's
// whole life.
inline std::uint32_t Current() {
    if (Detail::slot == Detail::Unassigned) [[unlikely]]
        Detail::Claim();
    return Detail::slot;
}

// Whether the calling thread holds its slot alone (it does unless more than
// Count threads run at once); data of a slot held alone is written by that
// thread only.
inline bool Alone() {
    Current();
    return Detail::alone;
}

}  // namespace wordcrypt::ThreadSlot
