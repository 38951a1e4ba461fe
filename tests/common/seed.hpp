// SPDX-License-Identifier: Apache-2.0
// The seed, the number of cases and the generators of a randomized test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>

namespace wordcrypt::testing {

namespace detail {

// The environment variable `name` when it is set, otherwise `fallback`;
// printed under `tag` so that a failing run can be repeated.
inline std::uint64_t printedSetting(const char* tag, const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    const std::uint64_t value = text != nullptr ? std::strtoull(text, nullptr, 0) : fallback;
    std::cout << tag << ' ' << name << '=' << value << '\n';
    return value;
}

}  // namespace detail

// WORDCRYPT_TEST_SEED when it is set, otherwise `fallback`; printed, so that
// a failing run can be repeated.
inline std::uint64_t TestSeed(std::uint64_t fallback) {
    return detail::printedSetting("[ seed     ]", "WORDCRYPT_TEST_SEED", fallback);
}

// The number of random cases of a differential test: WORDCRYPT_TEST_CASES
// when it is set (for a long run on demand), otherwise `fallback`; printed.
inline std::uint64_t TestCases(std::uint64_t fallback) {
    return detail::printedSetting("[ cases    ]", "WORDCRYPT_TEST_CASES", fallback);
}

// A generator of a test's own, seeded from TestSeed(fallback) and the test's
// `salt`, so that each test sees the same values whichever tests run before it.
inline std::mt19937_64 SaltedGenerator(std::uint64_t fallback, std::uint64_t salt) {
    return std::mt19937_64(TestSeed(fallback) ^ (salt * 0x9E3779B97F4A7C15));
}

// A value below n.
inline std::uint32_t Below(std::mt19937_64& rng, std::uint64_t n) { return static_cast<std::uint32_t>(rng() % n); }

}  // namespace wordcrypt::testing
