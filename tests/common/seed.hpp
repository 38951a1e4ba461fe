// The seed of a randomized test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace wordcrypt::testing {

// WORDCRYPT_TEST_SEED when it is set, otherwise `fallback`; printed, so that
// a failing run can be repeated.
inline std::uint64_t TestSeed(std::uint64_t fallback) {
    const char* text = std::getenv("WORDCRYPT_TEST_SEED");
    const std::uint64_t seed = text != nullptr ? std::strtoull(text, nullptr, 0) : fallback;
    std::cout << "[ seed     ] WORDCRYPT_TEST_SEED=" << seed << '\n';
    return seed;
}

}  // namespace wordcrypt::testing

namespace wordcrypt::testing {

// The number of random cases of a differential test: WORDCRYPT_TEST_CASES
// when it is set (for a long run on demand), otherwise `fallback`; printed.
inline std::uint64_t TestCases(std::uint64_t fallback) {
    const char* text = std::getenv("WORDCRYPT_TEST_CASES");
    const std::uint64_t cases = text != nullptr ? std::strtoull(text, nullptr, 0) : fallback;
    std::cout << "[ cases    ] WORDCRYPT_TEST_CASES=" << cases << '\n';
    return cases;
}

}  // namespace wordcrypt::testing
