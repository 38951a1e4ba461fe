// AES on SSSE3 byte shuffles ("ssse3"): one block in a 128-bit register,
// every step on all sixteen bytes at once. It is the x86-64 path for CBC
// encryption without the AES instructions, where the bit-sliced "ct64" pays
// for eight blocks to encrypt one; the modes whose blocks are independent
// (ECB both ways, CBC decryption) keep four blocks in flight.
// CT: no branch and no memory address depends on the key or the data. The
// S-box is a scan of the whole table: pshufb looks up sixteen bytes at once
// in a register, and every row of the table takes part for every byte.
//
// The scan: rows R_0..R_15 of a 256-byte table T (R_H[l] = T[16 H + l]).
// pshufb gives zero for an index with bit 7 set and otherwise looks up its
// low nibble, so for the byte x = 16 H + l and h = 1..8 the index
// x +sat (0x80 - 16 h) (addition saturated at 0xff) looks up l exactly when
// H < h. With D_h = R_(h-1) ^ R_h (h < 8) and D_8 = R_7, the terms that look
// up l add up to R_H[l] for H < 8 and to nothing for H >= 8 (x >= 0x80 sets
// bit 7 of every index); the rows 8..15 take the same scan of x ^ 0x80.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "aes/aes_impl.hpp"
#include "aes/aes_internal.hpp"
#include "aes/aes_ssse3.hpp"
#include "platform/heap.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#include <tmmintrin.h>
#endif

namespace wordcrypt::AES::Impl {

#if defined(__x86_64__)

namespace {

using Row = std::array<std::uint8_t, 16>;

// D_1..D_8 for rows 0..7 of `box`, then for rows 8..15 (see the top).
struct alignas(16) ScanRows {
    std::array<Row, 16> d;
};

constexpr ScanRows scanRows(const std::array<std::uint8_t, 256>& box) {
    ScanRows rows{};
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned h = 1; h <= 8; ++h) {
            const unsigned H = 8 * half + h - 1;
            for (unsigned l = 0; l < 16; ++l)
                rows.d[8 * half + h - 1][l] =
                    static_cast<std::uint8_t>(box[16 * H + l] ^ (h < 8 ? box[16 * (H + 1) + l] : 0));
        }
    return rows;
}

constexpr ScanRows ForwardRows = scanRows(Sbox);
constexpr ScanRows InverseRows = scanRows(InvSbox);

// Byte permutations of a block for pshufb: byte n of the result is byte
// index[n] of the operand. Byte n of a block is row n % 4 of column n / 4.
struct alignas(16) Shuffle {
    Row index;
};

// Row r of column c from row r of column c + step * r (mod 4): ShiftRows
// for step 1, InvShiftRows for step -1.
constexpr Shuffle acrossColumns(int step) {
    Shuffle s{};
    for (int n = 0; n < 16; ++n)
        s.index[n] = static_cast<std::uint8_t>(4 * ((n / 4 + step * (n % 4) + 16) % 4) + n % 4);
    return s;
}

// Row r of column c from row r + k (mod 4) of the same column.
constexpr Shuffle withinColumns(int k) {
    Shuffle s{};
    for (int n = 0; n < 16; ++n) s.index[n] = static_cast<std::uint8_t>(4 * (n / 4) + (n % 4 + k) % 4);
    return s;
}

constexpr Shuffle ShiftRowsIndex = acrossColumns(1);
constexpr Shuffle InvShiftRowsIndex = acrossColumns(-1);
constexpr Shuffle Rotate1 = withinColumns(1);
constexpr Shuffle Rotate2 = withinColumns(2);

// Blocks in flight for the modes whose blocks are independent. 1 MiB of
// AES-128-ECB encryption on the benchmark machine (Xeon, 2.6 GHz): 200 MB/s
// with 4 (one chain of CBC encryption: 165 MB/s).
constexpr std::size_t Lanes = 4;

__attribute__((target("ssse3"))) inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) inline __m128i loadAligned(const void* p) {
    return _mm_load_si128(static_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) inline void store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

__attribute__((target("ssse3"))) inline __m128i permute(__m128i x, const Shuffle& s) {
    return _mm_shuffle_epi8(x, loadAligned(s.index.data()));
}

// Each byte of the N blocks through the table of `rows`.
template <std::size_t N>
__attribute__((target("ssse3"))) inline void substitute(__m128i (&s)[N], const ScanRows& rows) {
    __m128i upper[N];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) upper[i] = _mm_xor_si128(s[i], _mm_set1_epi8(static_cast<char>(0x80)));
    __m128i terms[8][N];
#pragma GCC unroll 8
    for (unsigned h = 1; h <= 8; ++h) {
        const __m128i low = loadAligned(rows.d[h - 1].data());
        const __m128i high = loadAligned(rows.d[8 + h - 1].data());
        const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80 - 16 * h));
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i)
            terms[h - 1][i] = _mm_xor_si128(_mm_shuffle_epi8(low, _mm_adds_epu8(s[i], bias)),
                                            _mm_shuffle_epi8(high, _mm_adds_epu8(upper[i], bias)));
    }
    // The eight terms added as a tree, so that one block's round waits for
    // three additions rather than seven.
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) {
        const __m128i a = _mm_xor_si128(terms[0][i], terms[1][i]);
        const __m128i b = _mm_xor_si128(terms[2][i], terms[3][i]);
        const __m128i c = _mm_xor_si128(terms[4][i], terms[5][i]);
        const __m128i d = _mm_xor_si128(terms[6][i], terms[7][i]);
        s[i] = _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
    }
}

// Every byte multiplied by x modulo x^8 + x^4 + x^3 + x + 1.
__attribute__((target("ssse3"))) inline __m128i xtime(__m128i x) {
    const __m128i carry = _mm_cmpgt_epi8(_mm_setzero_si128(), x);
    return _mm_xor_si128(_mm_add_epi8(x, x), _mm_and_si128(carry, _mm_set1_epi8(0x1b)));
}

// FIPS-197 section 5.1.3: row r of a column becomes
// 2 a_r + 3 a_(r+1) + a_(r+2) + a_(r+3) = 2 t_r + a_(r+1) + t_(r+2), where
// t_r = a_r + a_(r+1).
__attribute__((target("ssse3"))) inline __m128i mixColumns(__m128i a) {
    const __m128i next = permute(a, Rotate1);
    const __m128i t = _mm_xor_si128(a, next);
    return _mm_xor_si128(_mm_xor_si128(xtime(t), next), permute(t, Rotate2));
}

// FIPS-197 section 5.3.3 as MixColumns after the product with
// {04} x^2 + {05}: a_r + 4 (a_r + a_(r+2)).
__attribute__((target("ssse3"))) inline __m128i invMixColumns(__m128i a) {
    const __m128i u = xtime(xtime(_mm_xor_si128(a, permute(a, Rotate2))));
    return mixColumns(_mm_xor_si128(a, u));
}

// The cipher of FIPS-197 section 5.1 on N blocks, with the round keys of
// Ssse3KeyAreaBytes at `keys`; ShiftRows comes before SubBytes, which it
// commutes with.
template <std::size_t N>
__attribute__((target("ssse3"))) inline void shiftSubstitute(__m128i (&s)[N], const Shuffle& shift,
                                                            const ScanRows& rows) {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) s[i] = permute(s[i], shift);
    substitute(s, rows);
}

template <std::size_t N>
__attribute__((target("ssse3"))) inline void addKey(__m128i (&s)[N], const std::uint8_t* key) {
    const __m128i k = load(key);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) s[i] = _mm_xor_si128(s[i], k);
}

// The cipher of FIPS-197 section 5.1 on N blocks, with the round keys of
// Ssse3KeyAreaBytes at `keys`; ShiftRows comes before SubBytes, which it
// commutes with.
template <std::size_t N>
__attribute__((target("ssse3"))) inline void encrypt(const std::uint8_t* keys, unsigned Nr, __m128i (&s)[N]) {
    addKey(s, keys);
    for (unsigned r = 1; r < Nr; ++r) {
        shiftSubstitute(s, ShiftRowsIndex, ForwardRows);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i) s[i] = mixColumns(s[i]);
        addKey(s, keys + 16 * r);
    }
    shiftSubstitute(s, ShiftRowsIndex, ForwardRows);
    addKey(s, keys + 16 * Nr);
}

// The inverse cipher of FIPS-197 section 5.3 with the same keys.
template <std::size_t N>
__attribute__((target("ssse3"))) inline void decrypt(const std::uint8_t* keys, unsigned Nr, __m128i (&s)[N]) {
    addKey(s, keys + 16 * Nr);
    for (unsigned r = Nr - 1; r > 0; --r) {
        shiftSubstitute(s, InvShiftRowsIndex, InverseRows);
        addKey(s, keys + 16 * r);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i) s[i] = invMixColumns(s[i]);
    }
    shiftSubstitute(s, InvShiftRowsIndex, InverseRows);
    addKey(s, keys);
}

__attribute__((target("ssse3"))) std::uint32_t subWord(std::uint32_t w) {
    __m128i s[1] = {_mm_cvtsi32_si128(static_cast<int>(w))};
    substitute(s, ForwardRows);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(s[0]));
}

void expandKey(std::span<const std::uint8_t> key, unsigned Nk, KeySchedule& ks) {
    Ssse3ExpandEncryptKeys(key, Nk, ks.bytes.data());
}

template <bool Inverse>
__attribute__((target("ssse3"))) void ecb(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in,
                                          std::uint8_t* out, std::size_t blocks) {
    const std::uint8_t* keys = ks.bytes.data();
    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes) {
        __m128i s[Lanes];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Lanes; ++i) s[i] = load(in + 16 * i);
        if constexpr (Inverse)
            decrypt(keys, Nr, s);
        else
            encrypt(keys, Nr, s);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Lanes; ++i) store(out + 16 * i, s[i]);
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i s[1] = {load(in)};
        if constexpr (Inverse)
            decrypt(keys, Nr, s);
        else
            encrypt(keys, Nr, s);
        store(out, s[0]);
    }
}

void encryptCBC(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
    Ssse3EncryptCBC(ks.bytes.data(), Nr, iv, in, out, blocks);
}

// Every ciphertext block of a group is read before any output of it is
// stored, so `in` may be `out`.
__attribute__((target("ssse3"))) void decryptCBC(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv,
                                                 const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    const std::uint8_t* keys = ks.bytes.data();
    __m128i chain = load(iv);
    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes) {
        __m128i c[Lanes];
        __m128i s[Lanes];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Lanes; ++i) s[i] = c[i] = load(in + 16 * i);
        decrypt(keys, Nr, s);
        store(out, _mm_xor_si128(s[0], chain));
#pragma GCC unroll 8
        for (std::size_t i = 1; i < Lanes; ++i) store(out + 16 * i, _mm_xor_si128(s[i], c[i - 1]));
        chain = c[Lanes - 1];
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        const __m128i c = load(in);
        __m128i s[1] = {c};
        decrypt(keys, Nr, s);
        store(out, _mm_xor_si128(s[0], chain));
        chain = c;
    }
    store(iv, chain);
}

constexpr Implementation Ssse3 = {
    "ssse3", expandKey, ecb<false>, ecb<true>, encryptCBC, decryptCBC,
};

bool detect() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSSE3) != 0;
}

}  // namespace

__attribute__((target("ssse3"))) void Ssse3ExpandEncryptKeys(std::span<const std::uint8_t> key, unsigned Nk,
                                                             std::uint8_t* area) {
    const unsigned Nr = Nk + 6;
    std::uint32_t words[MaxScheduleWords];
    ExpandScheduleWords(key, Nk, words, subWord);
    for (unsigned i = 0; i < Nb * (Nr + 1); ++i)
        for (unsigned j = 0; j < 4; ++j) area[4 * i + j] = static_cast<std::uint8_t>(words[i] >> (8 * j));
    Heap::Wipe(words, sizeof words);
}

__attribute__((target("ssse3"))) void Ssse3EncryptCBC(const std::uint8_t* area, unsigned Nr, std::uint8_t* iv,
                                                      const std::uint8_t* in, std::uint8_t* out,
                                                      std::size_t blocks) {
    __m128i chain = load(iv);
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i s[1] = {_mm_xor_si128(load(in), chain)};
        encrypt(area, Nr, s);
        chain = s[0];
        store(out, chain);
    }
    store(iv, chain);
}

__attribute__((target("ssse3"))) void Ssse3SubBytes(std::uint8_t* block) {
    __m128i s[1] = {load(block)};
    substitute(s, ForwardRows);
    store(block, s[0]);
}

__attribute__((target("ssse3"))) void Ssse3InvSubBytes(std::uint8_t* block) {
    __m128i s[1] = {load(block)};
    substitute(s, InverseRows);
    store(block, s[0]);
}

const Implementation* GetSsse3() {
    static const bool present = detect();
    return present ? &Ssse3 : nullptr;
}

#else

const Implementation* GetSsse3() { return nullptr; }

#endif

}  // namespace wordcrypt::AES::Impl
