// SPDX-License-Identifier: Apache-2.0
// AES on SSSE3 byte shuffles: one block in a 128-bit register, every step on
// all sixteen bytes at once. Without the AES instructions it is the whole of
// the "ssse3" path, and in "ct64-avx2" and "ct64-avx512" (aes_paired.hpp) it
// takes CBC encryption, where the bit-sliced code pays for a whole group of
// blocks to encrypt one, and the short runs of the other modes, which keep
// four blocks in flight.
// CT: no branch and no memory address depends on the key or the data. Every
// look-up is a pshufb in a register of 16 nibble-indexed entries: the S-box
// is the inversion in GF(2^8) computed in GF(2^4) (after M. Hamburg,
// "Accelerating AES with Vector Permute Instructions", CHES 2009), with every
// table computed below from the field arithmetic.
//
// The tower: GF(2^4) = GF(2)[z] / (z^4 + z + 1) and GF(2^8) =
// GF(2^4)[t] / (t^2 + t + 1/C). A tower element a = (C i) t + k is kept as
// the byte with high nibble i and low nibble k. With j = i + k and the norm
// N = a times its conjugate (C i) t + (C i + k) = C i^2 + C i k + k^2:
//   1 / (1/i + C/k) + j = N / (C i + k)           = io
//   1 / (1/j + C/k) + i = N / (C i + C k + k)     = jo
// and 1/io, 1/jo are GF(2^4)-linear in the coordinates of 1/a = conjugate / N
// (its constant term is 1/io, its t term 1/io + (1/io + 1/jo) / C), so that a
// linear map of 1/a is a table of io XOR a table of jo. The tables give 1/0
// as 0x80, which the next pshufb looks up as 0: that makes 1/0 = 0 come out
// of the same steps (all 256 bytes are checked against the S-box in a test).
//
// Encryption keeps the state in the tower basis: E maps a byte of FIPS-197
// to the tower (a field isomorphism, so also GF(2)-linear), the round keys
// are stored mapped, each round's tables give E(SubBytes) and E(2 SubBytes)
// for MixColumns, and a block is mapped in and out once. ShiftRows turns the
// frame of the state instead of moving bytes (see round below). Decryption
// keeps the state in the tower too, after the inverse affine map (the basis
// M of decrypt below), with round keys prepared for it, and each round's
// tables give M(c InvSubBytes) for the four coefficients of InvMixColumns.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/aes_internal.hpp"
#include "wordcrypt/aes/aes_ssse3.hpp"
#include "wordcrypt/platform/heap.hpp"

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace wordcrypt::AES::Impl {

#if defined(__x86_64__)

namespace {

// ---------------------------------------------------------------- tables

constexpr unsigned mul16(unsigned a, unsigned b) {
    unsigned r = 0;
    for (unsigned n = 0; n < 4; ++n)
        if ((b >> n) & 1) r ^= a << n;
    for (unsigned n = 6; n >= 4; --n)
        if ((r >> n) & 1) r ^= 0x13U << (n - 4);
    return r;
}

// 0 for 0.
constexpr unsigned inv16(unsigned a) {
    for (unsigned b = 1; b < 16; ++b)
        if (mul16(a, b) == 1) return b;
    return 0;
}

// hi t + lo.
struct Tower {
    unsigned hi;
    unsigned lo;
};

constexpr unsigned C = 2;
constexpr unsigned Lambda = inv16(C);

constexpr bool irreducible(unsigned lambda) {
    for (unsigned s = 0; s < 16; ++s)
        if ((mul16(s, s) ^ s) == lambda) return false;
    return true;
}
static_assert(irreducible(Lambda), "t^2 + t + 1/C must have no root in GF(2^4)");

constexpr Tower towerMul(Tower p, Tower q) {
    const unsigned h = mul16(p.hi, q.hi);
    return {h ^ mul16(p.hi, q.lo) ^ mul16(p.lo, q.hi), mul16(h, Lambda) ^ mul16(p.lo, q.lo)};
}

constexpr std::uint8_t encode(Tower a) { return static_cast<std::uint8_t>(mul16(a.hi, inv16(C)) << 4 | a.lo); }

// The tower element of 1/io and 1/jo (see the top).
constexpr Tower inverseFrom(unsigned u, unsigned v) { return {u ^ mul16(inv16(C), u ^ v), u}; }

// A root of x^8 + x^4 + x^3 + x + 1 in the tower: the image of FIPS-197's x.
constexpr Tower root() {
    for (unsigned n = 2; n < 256; ++n) {
        const Tower b{n >> 4, n & 15};
        Tower power{0, 1};
        Tower sum{0, 1};
        for (unsigned e = 1; e <= 8; ++e) {
            power = towerMul(power, b);
            if (e == 1 || e == 3 || e == 4 || e == 8) sum = {sum.hi ^ power.hi, sum.lo ^ power.lo};
        }
        if (sum.hi == 0 && sum.lo == 0) return b;
    }
    return {0, 0};
}

using ByteMap = std::array<std::uint8_t, 256>;

// E: a byte of FIPS-197 (bit m the coefficient of x^m) to its tower byte.
constexpr ByteMap toTower() {
    std::array<Tower, 8> powers{};
    powers[0] = {0, 1};
    for (unsigned m = 1; m < 8; ++m) powers[m] = towerMul(powers[m - 1], root());
    ByteMap e{};
    for (unsigned x = 0; x < 256; ++x) {
        Tower a{0, 0};
        for (unsigned m = 0; m < 8; ++m)
            if ((x >> m) & 1) a = {a.hi ^ powers[m].hi, a.lo ^ powers[m].lo};
        e[x] = encode(a);
    }
    return e;
}

constexpr ByteMap E = toTower();

constexpr ByteMap fromTower() {
    ByteMap d{};
    for (unsigned x = 0; x < 256; ++x) d[E[x]] = static_cast<std::uint8_t>(x);
    return d;
}

constexpr ByteMap Einv = fromTower();

constexpr std::uint8_t rotl8(std::uint8_t x, unsigned k) {
    return static_cast<std::uint8_t>(x << k | x >> (8 - k));
}

// The linear part of the affine map of FIPS-197 section 5.1.1, and its
// inverse (section 5.3.2).
constexpr std::uint8_t affine(std::uint8_t y) {
    return static_cast<std::uint8_t>(y ^ rotl8(y, 1) ^ rotl8(y, 2) ^ rotl8(y, 3) ^ rotl8(y, 4));
}

constexpr std::uint8_t invAffine(std::uint8_t y) {
    return static_cast<std::uint8_t>(rotl8(y, 1) ^ rotl8(y, 3) ^ rotl8(y, 6));
}

constexpr std::uint8_t times2(std::uint8_t x) {
    return static_cast<std::uint8_t>(x << 1 ^ ((x & 0x80) != 0 ? 0x1b : 0));
}

// c x in GF(2^8).
constexpr std::uint8_t times(std::uint8_t c, std::uint8_t x) {
    std::uint8_t r = 0;
    for (; c != 0; c = static_cast<std::uint8_t>(c >> 1), x = times2(x))
        if ((c & 1) != 0) r ^= x;
    return r;
}

// The basis of the decryption state: M(x) = E(inverse affine map of x,
// without its constant), so that InvSubBytes of x is the inversion of
// M(x) + M(0x63) in the tower.
constexpr std::uint8_t decryptionBasis(std::uint8_t x) { return E[invAffine(x)]; }

constexpr std::uint8_t SboxConstant = 0x63;

using Row = std::array<std::uint8_t, 16>;

// The rows that pshufb looks up, each indexed by a nibble.
struct alignas(16) Tables {
    Row inv;        // 1/n; 0x80 for 0
    Row cOver;      // C/n; 0x80 for 0
    Row toLow;      // E of the low nibble, of the high nibble
    Row toHigh;
    Row fromLow;    // E^-1 of the low nibble, of the high nibble
    Row fromHigh;
    Row subU;       // E(SubBytes without its constant 0x63): the part of io, of jo
    Row subV;
    Row sub2U;      // the same, times 2
    Row sub2V;
    Row invInLow;   // E(inverse affine map), constant included: of the low nibble, of the high
    Row invInHigh;
    Row invOutU;    // 1/a in FIPS-197's basis: the part of io, of jo
    Row invOutV;
    Row dec14U;     // M(14 / a), M(11 / a), M(13 / a), M(9 / a): the parts of io, of jo
    Row dec14V;
    Row dec11U;
    Row dec11V;
    Row dec13U;
    Row dec13V;
    Row dec9U;
    Row dec9V;
};

constexpr Tables makeTables() {
    Tables t{};
    for (unsigned n = 0; n < 16; ++n) {
        const auto byte = [](unsigned x) { return static_cast<std::uint8_t>(x); };
        t.inv[n] = byte(n == 0 ? 0x80 : inv16(n));
        t.cOver[n] = byte(n == 0 ? 0x80 : mul16(C, inv16(n)));
        t.toLow[n] = E[n];
        t.toHigh[n] = E[n << 4];
        t.fromLow[n] = Einv[n];
        t.fromHigh[n] = Einv[n << 4];
        const std::uint8_t u = Einv[encode(inverseFrom(inv16(n), 0))];
        const std::uint8_t v = Einv[encode(inverseFrom(0, inv16(n)))];
        t.subU[n] = E[affine(u)];
        t.subV[n] = E[affine(v)];
        t.sub2U[n] = E[times2(affine(u))];
        t.sub2V[n] = E[times2(affine(v))];
        t.invInLow[n] = byte(E[invAffine(byte(n))] ^ E[invAffine(SboxConstant)]);
        t.invInHigh[n] = E[invAffine(byte(n << 4))];
        t.invOutU[n] = u;
        t.invOutV[n] = v;
        t.dec14U[n] = decryptionBasis(times(14, u));
        t.dec14V[n] = decryptionBasis(times(14, v));
        t.dec11U[n] = decryptionBasis(times(11, u));
        t.dec11V[n] = decryptionBasis(times(11, v));
        t.dec13U[n] = decryptionBasis(times(13, u));
        t.dec13V[n] = decryptionBasis(times(13, v));
        t.dec9U[n] = decryptionBasis(times(9, u));
        t.dec9V[n] = decryptionBasis(times(9, v));
    }
    return t;
}

constexpr Tables Rows = makeTables();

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
        s.index[static_cast<std::size_t>(n)] =
            static_cast<std::uint8_t>(4 * ((n / 4 + step * (n % 4) + 16) % 4) + n % 4);
    return s;
}

// Row r of column c from row r + k (mod 4) of the same column.
constexpr Shuffle withinColumns(int k) {
    Shuffle s{};
    for (int n = 0; n < 16; ++n)
        s.index[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(4 * (n / 4) + (n % 4 + k) % 4);
    return s;
}

// `second` after `first`.
constexpr Shuffle after(const Shuffle& second, const Shuffle& first) {
    Shuffle s{};
    for (unsigned n = 0; n < 16; ++n) s.index[n] = first.index[second.index[n]];
    return s;
}

constexpr Shuffle InvShiftRowsIndex = acrossColumns(-1);
constexpr Shuffle Rotate1 = withinColumns(1);
constexpr Shuffle Rotate2 = withinColumns(2);

// ShiftRows (step 1) or InvShiftRows (step -1) m times, m = 0..3 (four
// times change nothing).
constexpr std::array<Shuffle, 4> shiftRowsPowers(int step) {
    std::array<Shuffle, 4> p{};
    p[0] = acrossColumns(0);
    for (unsigned m = 1; m < 4; ++m) p[m] = after(acrossColumns(step), p[m - 1]);
    return p;
}

constexpr std::array<Shuffle, 4> ShiftRowsPower = shiftRowsPowers(1);
constexpr std::array<Shuffle, 4> InvShiftRowsPower = shiftRowsPowers(-1);

// The rotations of MixColumns within its columns (by 1 and 3 rows) seen in
// the frame of round r: InvShiftRows^r after the rotation after ShiftRows^r,
// for r mod 4.
struct alignas(16) Frame {
    Shuffle rotate1;
    Shuffle rotate3;
};

constexpr std::array<Frame, 4> frames() {
    std::array<Frame, 4> f{};
    for (unsigned m = 0; m < 4; ++m) {
        f[m].rotate1 = after(InvShiftRowsPower[m], after(withinColumns(1), ShiftRowsPower[m]));
        f[m].rotate3 = after(InvShiftRowsPower[m], after(withinColumns(3), ShiftRowsPower[m]));
    }
    return f;
}

constexpr std::array<Frame, 4> Frames = frames();

// Blocks in flight for the modes whose blocks are independent. 1 MiB with a
// 128-bit key on the benchmark machine (Xeon, 2.6 GHz), ECB encryption and
// decryption: 393 and 200 MB/s with 2, 474 and 235 with 4, 457 and 242 with
// 8 (one chain, CBC encryption: 274).
constexpr std::size_t Lanes = 4;

// Where an area keeps the keys of decryption; the round keys of encryption
// come first.
constexpr std::size_t DecryptionKeys = Ssse3DecryptionKeys;
static_assert(DecryptionKeys + 16 * (MaxScheduleWords / Nb) == Ssse3ScheduleBytes);

__attribute__((target("ssse3"))) inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) inline void store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

__attribute__((target("ssse3"))) inline __m128i lookup(const Row& row, __m128i index) {
    return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(row.data())), index);
}

__attribute__((target("ssse3"))) inline __m128i permute(__m128i x, const Shuffle& s) {
    return _mm_shuffle_epi8(x, _mm_load_si128(reinterpret_cast<const __m128i*>(s.index.data())));
}

__attribute__((target("ssse3"))) inline __m128i lowNibbles(__m128i x) {
    return _mm_and_si128(x, _mm_set1_epi8(0x0f));
}

__attribute__((target("ssse3"))) inline __m128i highNibbles(__m128i x) {
    return _mm_and_si128(_mm_srli_epi16(x, 4), _mm_set1_epi8(0x0f));
}

// A GF(2)-linear (or affine) map of each byte, by its two nibbles.
__attribute__((target("ssse3"))) inline __m128i byNibbles(__m128i x, const Row& low, const Row& high) {
    return _mm_xor_si128(lookup(low, lowNibbles(x)), lookup(high, highNibbles(x)));
}

// io and jo of each tower byte (see the top).
struct Inverse {
    __m128i io;
    __m128i jo;
};

__attribute__((target("ssse3"))) inline Inverse invert(__m128i a) {
    const __m128i i = highNibbles(a);
    const __m128i k = lowNibbles(a);
    const __m128i j = _mm_xor_si128(i, k);
    const __m128i ck = lookup(Rows.cOver, k);
    const __m128i iak = _mm_xor_si128(lookup(Rows.inv, i), ck);
    const __m128i jak = _mm_xor_si128(lookup(Rows.inv, j), ck);
    return {_mm_xor_si128(lookup(Rows.inv, iak), j), _mm_xor_si128(lookup(Rows.inv, jak), i)};
}

__attribute__((target("ssse3"))) inline __m128i combine(const Inverse& x, const Row& u, const Row& v) {
    return _mm_xor_si128(lookup(u, x.io), lookup(v, x.jo));
}

__attribute__((target("ssse3"))) inline __m128i intoTower(__m128i x) {
    return byNibbles(x, Rows.toLow, Rows.toHigh);
}

__attribute__((target("ssse3"))) inline __m128i outOfTower(__m128i x) {
    return byNibbles(x, Rows.fromLow, Rows.fromHigh);
}

// The rounds on tower states in a frame that turns with the rounds, so that
// ShiftRows costs nothing: after round r the state is the cipher's state
// with InvShiftRows applied r times (mod 4), round keys r = 1..Nr-1 are
// stored so, and round r's MixColumns, on the frame of round r - 1 shifted
// once more, rotates by Frames[r % 4]. A middle round is SubBytes without
// its constant, which the round key carries, then MixColumns and
// AddRoundKey: row n of a column becomes 2 a_n + 3 a_(n+1) + a_(n+2) +
// a_(n+3) = x_n + x_(n+1) + a_(n+3), where x_n = 2 a_n + a_(n+1). The last
// round turns the frame back.
__attribute__((target("ssse3"))) inline __m128i round(__m128i s, __m128i key, const Frame& frame) {
    const Inverse x = invert(s);
    const __m128i a = combine(x, Rows.subU, Rows.subV);
    const __m128i twice = combine(x, Rows.sub2U, Rows.sub2V);
    const __m128i mixed = _mm_xor_si128(twice, permute(a, frame.rotate1));
    const __m128i rest = _mm_xor_si128(permute(a, frame.rotate3), key);
    return _mm_xor_si128(permute(mixed, frame.rotate1), _mm_xor_si128(mixed, rest));
}

__attribute__((target("ssse3"))) inline __m128i lastRound(__m128i s, __m128i key, unsigned Nr) {
    const __m128i a = combine(invert(s), Rows.subU, Rows.subV);
    return _mm_xor_si128(permute(a, ShiftRowsPower[Nr % 4]), key);
}

// The cipher of FIPS-197 section 5.1 on N tower states, with the key area at
// `keys` (round key 0 already added).
template <std::size_t N>
__attribute__((target("ssse3"))) inline void encryptRounds(const std::uint8_t* keys, unsigned Nr,
                                                          __m128i (&s)[N]) {
    for (unsigned r = 1; r < Nr; ++r) {
        const __m128i key = load(keys + 16 * r);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i) s[i] = round(s[i], key, Frames[r % 4]);
    }
    const __m128i key = load(keys + 16 * Nr);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) s[i] = lastRound(s[i], key, Nr);
}

// FIPS-197 SubBytes on bytes of its own basis.
__attribute__((target("ssse3"))) inline __m128i subBytes(__m128i x) {
    const __m128i a = combine(invert(intoTower(x)), Rows.subU, Rows.subV);
    return _mm_xor_si128(outOfTower(a), _mm_set1_epi8(static_cast<char>(SboxConstant)));
}

// InvSubBytes: the inverse affine map into the tower, then 1/a out of it.
__attribute__((target("ssse3"))) inline __m128i invSubBytes(__m128i x) {
    return combine(invert(byNibbles(x, Rows.invInLow, Rows.invInHigh)), Rows.invOutU, Rows.invOutV);
}

// Every byte multiplied by x modulo x^8 + x^4 + x^3 + x + 1.
__attribute__((target("ssse3"))) inline __m128i xtime(__m128i x) {
    const __m128i carry = _mm_cmpgt_epi8(_mm_setzero_si128(), x);
    return _mm_xor_si128(_mm_add_epi8(x, x), _mm_and_si128(carry, _mm_set1_epi8(0x1b)));
}

// FIPS-197 sections 5.1.3 and 5.3.3, in FIPS-197's basis: MixColumns as
// 2 t_r + a_(r+1) + t_(r+2) with t_r = a_r + a_(r+1), and InvMixColumns as
// MixColumns after the product with {04} x^2 + {05}: a_r + 4 (a_r + a_(r+2)).
__attribute__((target("ssse3"))) inline __m128i mixColumns(__m128i a) {
    const __m128i next = permute(a, Rotate1);
    const __m128i t = _mm_xor_si128(a, next);
    return _mm_xor_si128(_mm_xor_si128(xtime(t), next), permute(t, Rotate2));
}

__attribute__((target("ssse3"))) inline __m128i invMixColumns(__m128i a) {
    const __m128i u = xtime(xtime(_mm_xor_si128(a, permute(a, Rotate2))));
    return mixColumns(_mm_xor_si128(a, u));
}

// A middle round of the inverse cipher on a state z = M(x) + M(0x63), x the
// state of FIPS-197 before InvSubBytes (see decrypt): with y = 1/z, the
// InvSubBytes of x, row n of a column of M(InvMixColumns(y)) is
// M(14 y_n) + M(11 y_(n+1)) + M(13 y_(n+2)) + M(9 y_(n+3)), summed by
// Horner's rule over the rotations; then InvShiftRows and the round key,
// prepared as InvShiftRows(M(InvMixColumns(round key))) + M(0x63).
__attribute__((target("ssse3"))) inline __m128i invRound(__m128i z, __m128i key) {
    const Inverse x = invert(z);
    __m128i m = combine(x, Rows.dec9U, Rows.dec9V);
    m = _mm_xor_si128(permute(m, Rotate1), combine(x, Rows.dec13U, Rows.dec13V));
    m = _mm_xor_si128(permute(m, Rotate1), combine(x, Rows.dec11U, Rows.dec11V));
    m = _mm_xor_si128(permute(m, Rotate1), combine(x, Rows.dec14U, Rows.dec14V));
    return _mm_xor_si128(permute(m, InvShiftRowsIndex), key);
}

// The inverse cipher of FIPS-197 section 5.3 on N blocks, with the keys at
// `keys` (see prepareDecryptionKeys); InvShiftRows comes before
// InvSubBytes, which it commutes with. Between the first and the last step
// the state is kept in the basis M, where InvSubBytes is the inversion alone
// and InvMixColumns four pairs of table look-ups (a padded 16-byte message,
// two blocks, 128-bit key, ECB: 182 ns in FIPS-197's basis with
// InvMixColumns computed from doublings, 131 so).
template <std::size_t N>
__attribute__((target("ssse3"))) inline void decrypt(const std::uint8_t* keys, unsigned Nr, __m128i (&s)[N]) {
    const __m128i last = load(keys + 16 * Nr);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i)
        s[i] = byNibbles(permute(_mm_xor_si128(s[i], last), InvShiftRowsIndex), Rows.invInLow, Rows.invInHigh);
    for (unsigned r = Nr - 1; r > 0; --r) {
        const __m128i key = load(keys + 16 * r);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i) s[i] = invRound(s[i], key);
    }
    const __m128i first = load(keys);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i)
        s[i] = _mm_xor_si128(combine(invert(s[i]), Rows.invOutU, Rows.invOutV), first);
}

// The keys of decrypt from the round keys in FIPS-197's bytes at `keys`, in
// place: round keys 1 .. Nr - 1 as invRound takes them, 0 and Nr as they are.
__attribute__((target("ssse3"))) void prepareDecryptionKeys(std::uint8_t* keys, unsigned Nr) {
    for (unsigned r = 1; r < Nr; ++r) {
        const __m128i mapped = byNibbles(invMixColumns(load(keys + 16 * r)), Rows.invInLow, Rows.invInHigh);
        store(keys + 16 * r, permute(mapped, InvShiftRowsIndex));
    }
}

__attribute__((target("ssse3"))) std::uint32_t subWord(std::uint32_t w) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(subBytes(_mm_cvtsi32_si128(static_cast<int>(w)))));
}

// The key area from round keys in FIPS-197's bytes: each mapped into the
// tower, those of rounds 1..Nr with the S-box constant, which goes through
// MixColumns unchanged (the coefficients of a column add up to 1), and those
// of rounds 1..Nr-1 in the frame of their round.
__attribute__((target("ssse3"))) void towerKeys(const std::uint8_t* bytes, unsigned Nr, std::uint8_t* area) {
    const __m128i constant = intoTower(_mm_set1_epi8(static_cast<char>(SboxConstant)));
    store(area, intoTower(load(bytes)));
    for (unsigned r = 1; r <= Nr; ++r) {
        const __m128i key = _mm_xor_si128(intoTower(load(bytes + 16 * r)), constant);
        store(area + 16 * r, r < Nr ? permute(key, InvShiftRowsPower[r % 4]) : key);
    }
}

template <std::size_t N>
__attribute__((target("ssse3"))) inline void encryptBlocks(const std::uint8_t* keys, unsigned Nr,
                                                          const std::uint8_t* in, std::uint8_t* out) {
    const __m128i first = load(keys);
    __m128i s[N];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) s[i] = _mm_xor_si128(intoTower(load(in + 16 * i)), first);
    encryptRounds(keys, Nr, s);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) store(out + 16 * i, outOfTower(s[i]));
}

template <std::size_t N>
__attribute__((target("ssse3"))) inline void decryptBlocks(const std::uint8_t* keys, unsigned Nr,
                                                          const std::uint8_t* in, std::uint8_t* out) {
    __m128i s[N];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) s[i] = load(in + 16 * i);
    decrypt(keys, Nr, s);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) store(out + 16 * i, s[i]);
}

// The last 1 to Lanes - 1 blocks of a run, in flight together: a 16-byte
// message with its padding is two blocks (128-bit key, one ECB call, ns a
// message one block after the other / together: encryption 113 / 83,
// decryption 205 / 146).
template <void (*Blocks1)(const std::uint8_t*, unsigned, const std::uint8_t*, std::uint8_t*),
          void (*Blocks2)(const std::uint8_t*, unsigned, const std::uint8_t*, std::uint8_t*),
          void (*Blocks3)(const std::uint8_t*, unsigned, const std::uint8_t*, std::uint8_t*)>
__attribute__((target("ssse3"))) inline void shortRun(const std::uint8_t* keys, unsigned Nr, const std::uint8_t* in,
                                                     std::uint8_t* out, std::size_t blocks) {
    static_assert(Lanes == 4);
    switch (blocks) {
        case 3: Blocks3(keys, Nr, in, out); break;
        case 2: Blocks2(keys, Nr, in, out); break;
        case 1: Blocks1(keys, Nr, in, out); break;
        default: break;
    }
}

// N blocks of CBC decryption after the chaining value `chain`; returns the
// next one (the last ciphertext block).
template <std::size_t N>
__attribute__((target("ssse3"))) inline __m128i decryptChained(const std::uint8_t* keys, unsigned Nr, __m128i chain,
                                                               const std::uint8_t* in, std::uint8_t* out) {
    __m128i c[N];
    __m128i s[N];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) s[i] = c[i] = load(in + 16 * i);
    decrypt(keys, Nr, s);
    store(out, _mm_xor_si128(s[0], chain));
#pragma GCC unroll 8
    for (std::size_t i = 1; i < N; ++i) store(out + 16 * i, _mm_xor_si128(s[i], c[i - 1]));
    return c[N - 1];
}

}  // namespace

void Ssse3ExpandKey(std::span<const std::uint8_t> key, unsigned Nk, std::uint8_t* area, std::uint32_t* words) {
    std::uint8_t* const bytes = area + DecryptionKeys;
    ExpandScheduleBytes(key, Nk, bytes, subWord);
    towerKeys(bytes, Nk + 6, area);
    if (words != nullptr) std::memcpy(words, bytes, 4 * Nb * (Nk + 7));
    prepareDecryptionKeys(bytes, Nk + 6);
}

__attribute__((target("ssse3"))) void Ssse3EncryptECB(const std::uint8_t* area, unsigned Nr, const std::uint8_t* in,
                                                      std::uint8_t* out, std::size_t blocks) {
    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes)
        encryptBlocks<Lanes>(area, Nr, in, out);
    shortRun<encryptBlocks<1>, encryptBlocks<2>, encryptBlocks<3>>(area, Nr, in, out, blocks);
}

__attribute__((target("ssse3"))) void Ssse3DecryptECB(const std::uint8_t* area, unsigned Nr, const std::uint8_t* in,
                                                      std::uint8_t* out, std::size_t blocks) {
    const std::uint8_t* keys = area + DecryptionKeys;
    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes)
        decryptBlocks<Lanes>(keys, Nr, in, out);
    shortRun<decryptBlocks<1>, decryptBlocks<2>, decryptBlocks<3>>(keys, Nr, in, out, blocks);
}

// Every ciphertext block of a group is read before any output of it is
// stored, so `in` may be `out`.
__attribute__((target("ssse3"))) void Ssse3DecryptCBC(const std::uint8_t* area, unsigned Nr, std::uint8_t* iv,
                                                      const std::uint8_t* in, std::uint8_t* out,
                                                      std::size_t blocks) {
    const std::uint8_t* keys = area + DecryptionKeys;
    __m128i chain = load(iv);
    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes)
        chain = decryptChained<Lanes>(keys, Nr, chain, in, out);
    switch (blocks) {
        case 3: chain = decryptChained<3>(keys, Nr, chain, in, out); break;
        case 2: chain = decryptChained<2>(keys, Nr, chain, in, out); break;
        case 1: chain = decryptChained<1>(keys, Nr, chain, in, out); break;
        default: break;
    }
    store(iv, chain);
}

// The chain stays in the tower: E(plaintext + chaining value) is
// E(plaintext) + the last state, and the ciphertext is mapped out beside it.
__attribute__((target("ssse3"))) void Ssse3EncryptCBC(const std::uint8_t* area, unsigned Nr, std::uint8_t* iv,
                                                      const std::uint8_t* in, std::uint8_t* out,
                                                      std::size_t blocks) {
    if (blocks == 0) return;
    const __m128i first = load(area);
    __m128i s[1] = {intoTower(load(iv))};
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        s[0] = _mm_xor_si128(_mm_xor_si128(intoTower(load(in)), first), s[0]);
        encryptRounds(area, Nr, s);
        store(out, outOfTower(s[0]));
    }
    std::memcpy(iv, out - 16, 16);
}

__attribute__((target("ssse3"))) void Ssse3SubBytes(std::uint8_t* block) { store(block, subBytes(load(block))); }

__attribute__((target("ssse3"))) void Ssse3InvSubBytes(std::uint8_t* block) {
    store(block, invSubBytes(load(block)));
}

#endif

}  // namespace wordcrypt::AES::Impl
