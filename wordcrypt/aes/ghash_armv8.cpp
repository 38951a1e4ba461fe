// SPDX-License-Identifier: Apache-2.0
// GHASH on the ARMv8 polynomial multiply ("pmull", PMULL/PMULL2 of the
// cryptography extension), aggregated as on x86-64: a group of k <= 8 blocks
// takes the products of its blocks by H^k .. H^1, summed unreduced, and one
// reduction.
// CT: no branch and no memory address depends on the key or the data; the
// polynomial multiply takes the same time for every operand.
#include <cstddef>
#include <cstdint>

#include "wordcrypt/aes/ghash_impl.hpp"

#if defined(__aarch64__)
#include <arm_neon.h>
#include <sys/auxv.h>
#endif

namespace wordcrypt::AES::Ghash {

#if defined(__aarch64__)

namespace {

// HWCAP_PMULL of the kernel's aarch64 hwcap bits (<asm/hwcap.h>).
constexpr unsigned long HwcapPmull = 1UL << 4;

__attribute__((target("+crypto"))) inline uint64x2_t clmul(std::uint64_t a, std::uint64_t b) {
    return vreinterpretq_u64_p128(vmull_p64(a, b));
}

__attribute__((target("+crypto"))) Element group(const Element& y, const HashKey& key, const std::uint8_t* data,
                                                 std::size_t k) {
    uint64x2_t lo = vdupq_n_u64(0);
    uint64x2_t hi = lo;
    uint64x2_t mid = lo;
    for (std::size_t j = 0; j < k; ++j) {
        Element x = Load(data + 16 * j);
        if (j == 0) {
            x.hi ^= y.hi;
            x.lo ^= y.lo;
        }
        const Element& h = key.power[k - 1 - j];
        lo = veorq_u64(lo, clmul(x.lo, h.lo));
        hi = veorq_u64(hi, clmul(x.hi, h.hi));
        mid = veorq_u64(mid, veorq_u64(clmul(x.lo, h.hi), clmul(x.hi, h.lo)));
    }
    const std::uint64_t m0 = vgetq_lane_u64(mid, 0);
    const std::uint64_t m1 = vgetq_lane_u64(mid, 1);
    return Reduce(vgetq_lane_u64(lo, 0), vgetq_lane_u64(lo, 1) ^ m0, vgetq_lane_u64(hi, 0) ^ m1,
                  vgetq_lane_u64(hi, 1));
}

__attribute__((target("+crypto"))) void update(Element& y, const HashKey& key, const std::uint8_t* data,
                                               std::size_t blocks) {
    Element acc = y;
    for (; blocks >= Powers; blocks -= Powers, data += 16 * Powers) acc = group(acc, key, data, Powers);
    if (blocks > 0) acc = group(acc, key, data, blocks);
    y = acc;
}

constexpr Implementation Pmull{"pmull", update};

}  // namespace

const Implementation* GetPmull() {
    static const bool present = (getauxval(AT_HWCAP) & HwcapPmull) != 0;
    return present ? &Pmull : nullptr;
}

#else

const Implementation* GetPmull() { return nullptr; }

#endif

}  // namespace wordcrypt::AES::Ghash
