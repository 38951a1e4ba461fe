// A small per-thread index for spreading shared counters over separate cache
// lines: each thread gets a slot the first time it asks, round robin, so
// that up to Count threads working at once never share one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wordcrypt::ThreadSlot {

inline constexpr std::uint32_t Count = 32;

// Bytes between two slots' data, so that they never share a cache line (64
// bytes on the x86-64 and ARMv8 processors this runs on; 128 covers the
// adjacent-line prefetcher of Intel cores).
inline constexpr std::size_t Spacing = 128;

// The calling thread's slot, 0 .. Count - 1; the same for the thread's
// whole life.
std::uint32_t Current();

}  // namespace wordcrypt::ThreadSlot
