// SPDX-License-Identifier: Apache-2.0
// The minimal standard pseudo-random generator of Park and Miller,
// x <- 16807 * x mod (2^31 - 1). It is the system's only source of
// randomness and it is not cryptographically strong.
//
// The state is the single global `seed`. Threads may draw at once: each draw
// is one indivisible step (a compare-and-swap on `seed`), so a thread alone
// draws exactly the sequence below, and draws on several threads share out
// that same sequence between them, each value going to one draw only; no
// value repeats within the period. The library reads and writes `seed` only
// atomically (std::atomic_ref); a caller that assigns or reads it while
// another thread draws must do the same.
#pragma once

#include <cstdint>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::RandCard {

// The generator's whole state; after each draw it holds the value just
// returned by RandCardinal. Any value may be assigned. A working generator
// needs a seed in [1, 2^31 - 2]: the seeds 0 and 2^31 - 1 both step to
// 2^31 - 1, which steps to itself.
extern std::uint32_t seed;

// Module start-up: sets `seed` to the fixed initial value 1, so that until
// Randomize is called every run draws the same sequence.
void Init();

// Advances `seed` one step and returns the new `seed`. For a seed in
// [1, 2^31 - 2] the result is 16807 * seed mod (2^31 - 1), again in that
// range; for any other seed it is in [1, 2^31 - 1]. Never 0, bit 31 clear.
std::uint32_t RandCardinal();

// min when min >= max, without drawing. Otherwise draws once and returns a
// value in [min, max] (reduced by mod, not corrected for bias); max - min
// must be at most 2^31 - 2, otherwise stops with the report for a whole
// overflow.
std::int32_t RandInt(std::int32_t min, std::int32_t max);

// Sets `seed` from the time of day: (hour * 24 + minute) * 60 + second.
// At exactly 00:00:00 that is the degenerate seed 0, so `seed` becomes
// 36720 instead, one past the largest value the formula gives (23:59:59
// gives 36719), which no other time of day yields.
void Randomize();

}  // namespace wordcrypt::RandCard

WORDCRYPT_PUBLIC_END
