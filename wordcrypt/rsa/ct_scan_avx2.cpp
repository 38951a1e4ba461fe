// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/rsa/ct_scan_avx2_internal.hpp"

#include <string_view>

#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/platform/consttime.hpp"
#include "wordcrypt/platform/heap.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "wordcrypt/platform/cpu_x86.hpp"
#endif

namespace wordcrypt::RSAConstTime::X86 {

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Copies one entry out of a table of limb arrays without showing which one, by reading every entry
// and keeping the wanted one with masks. ScanAvx2 hands back scan, or nullptr where this path does
// not apply. scan turns the index into one mask per entry, then has gather combine the limbs in
// blocks of shrinking width.
constexpr Size MaxEntries = 32;

// out[0 .. 4 B - 1] := the masked or of the entries' limbs k .. k + 4 B - 1.
template <Size B>
__attribute__((target("avx2"), always_inline)) inline void gather(Limb* out, const Limb* table, Size entries,
                                                                 Size n, const Limb* masks) {
    __m256i acc[B];
#pragma GCC unroll 8
    for (Size j = 0; j < B; ++j) acc[j] = _mm256_setzero_si256();
    for (Size i = 0; i < entries; ++i) {
        const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(masks[i]));
        const Limb* entry = table + i * n;
#pragma GCC unroll 8
        for (Size j = 0; j < B; ++j) {
            const __m256i limbs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entry + 4 * j));
            acc[j] = _mm256_or_si256(acc[j], _mm256_and_si256(limbs, mask));
        }
    }
#pragma GCC unroll 8
    for (Size j = 0; j < B; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j), acc[j]);
}

__attribute__((target("avx2"))) void scan(Limb* out, const Limb* table, Size entries, Size n, Limb index) {
    Limb masks[MaxEntries];
    for (Size i = 0; i < entries; ++i) {
        // The mask is all ones where i equals index and zero elsewhere, so the or over the entries
        // leaves just the wanted limbs.
        masks[i] = ConstTime::Equal<Limb>(index, i);
        // Hidden from the compiler, so that no comparison with the index
        // comes back in its place.
        __asm__("" : "+r"(masks[i]));
    }
    Size k = 0;
    // Wide blocks first, narrower ones for the rest: n = 23 takes one block of 16, one of 4 and
    // three single limbs. The split depends on n alone, not on the index.
    for (; k + 32 <= n; k += 32) gather<8>(out + k, table + k, entries, n, masks);
    for (; k + 16 <= n; k += 16) gather<4>(out + k, table + k, entries, n, masks);
    for (; k + 4 <= n; k += 4) gather<1>(out + k, table + k, entries, n, masks);
    for (; k < n; ++k) {
        Limb a = 0;
        for (Size i = 0; i < entries; ++i) a |= table[i * n + k] & masks[i];
        out[k] = a;
    }
    Heap::Wipe(masks, sizeof masks);
}

}  // namespace

ScanFunction ScanAvx2() {
    if (!Cpu::X86().avx2) return nullptr;
    // A prefix test, so a table whose name extends bmi2-adx passes too.
    if (!std::string_view(BigNum::Kernels::CpuPathName()).starts_with("bmi2-adx")) return nullptr;
    return scan;
}
#else
ScanFunction ScanAvx2() { return nullptr; }
#endif

}  // namespace wordcrypt::RSAConstTime::X86
