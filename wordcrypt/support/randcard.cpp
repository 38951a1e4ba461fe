// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/support/randcard.hpp"

#include <atomic>

#include "wordcrypt/platform/clock.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::RandCard {

std::uint32_t seed = 0;

namespace {

// Park and Miller, "Random number generators: good ones are hard to find",
// CACM 31(10), 1988: a = 7^5, m = 2^31 - 1, q = m DIV a, r = m mod a.
constexpr std::int32_t a = 16807;
constexpr std::int32_t m = 2147483647;
constexpr std::int32_t q = 127773;
constexpr std::int32_t r = 2836;

constexpr std::uint32_t HourFactor = 24;
constexpr std::uint32_t MinuteFactor = 60;

constexpr std::uint32_t InitialSeed = 1;
constexpr std::uint32_t MidnightSeed = (23 * HourFactor + 59) * MinuteFactor + 59 + 1;

constexpr std::uint32_t MaxRange = 0x7FFFFFFEu;

bool initialised = false;

// Every access to `seed` inside the library is atomic, so that draws on
// several threads are a partition of the one sequence (see randcard.hpp).
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::required_alignment <= alignof(std::uint32_t));

std::atomic_ref<std::uint32_t> state() { return std::atomic_ref<std::uint32_t>(seed); }

std::uint32_t step(std::uint32_t x) {
    // Schrage's method: for every 32-bit seed, hi < 2^32 / q keeps r * hi
    // small and lo < q keeps a * lo below 2^31, so test stays a signed
    // 32-bit value.
    const auto hi = static_cast<std::int32_t>(x / q);
    const auto lo = static_cast<std::int32_t>(x % q);
    const std::int32_t test = a * lo - r * hi;
    return static_cast<std::uint32_t>(test > 0 ? test : test + m);
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
    state().store(InitialSeed, std::memory_order_relaxed);
}

std::uint32_t RandCardinal() {
    // One draw is one compare-and-swap: a thread that lost the race steps
    // from the value that won, so no value is handed out twice.
    const std::atomic_ref<std::uint32_t> current = state();
    std::uint32_t old = current.load(std::memory_order_relaxed);
    std::uint32_t next = step(old);
    while (!current.compare_exchange_weak(old, next, std::memory_order_relaxed)) next = step(old);
    return next;
}

std::int32_t RandInt(std::int32_t min, std::int32_t max) {
    if (min >= max) return min;
    // The true difference max - min lies in [1, 2^32 - 1]; computed modulo
    // 2^32 it is exact.
    const std::uint32_t span = static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min);
    RTS::Check(span <= MaxRange, RTS::Error::WholeOverflow);
    const std::uint32_t offset = RandCardinal() % (span + 1);
    return min + static_cast<std::int32_t>(offset);
}

void Randomize() {
    const Clock::DateTime now = Clock::GetClock();
    const std::uint32_t fromClock = (now.hour * HourFactor + now.minute) * MinuteFactor + now.second;
    state().store(fromClock == 0 ? MidnightSeed : fromClock, std::memory_order_relaxed);
}

}  // namespace wordcrypt::RandCard
