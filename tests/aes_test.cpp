// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <openssl/aes.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/aes/aes_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/aes_stream.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt::AES {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FromHex;
using testing::RtsLine;
using testing::RunInChild;
using testing::RunStream;
using testing::Setting;

// The parameters come in the opposite order to the vector constructor's: Repeat(0x03, 13) is
// thirteen bytes 0x03. Swapped arguments would still compile, since a byte value converts to a
// size.
Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

// The first argument is taken by value, so the append works on a copy and named vectors such as
// E10 in the padding tests can be joined repeatedly without changing.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length comes from the view, so the terminating NUL of a literal is not counted: "Single
// block msg" gives exactly 16 bytes, one block.
Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Fills the state column by column, as FIPS-197 lays it out: byte n goes to column n / 4, row n %
// 4, so byte 6 lands in column 1, row 2. at() throws on fewer than 16 bytes; bytes after the
// sixteenth are ignored.
StateArray ToState(const Bytes& bytes) {
    StateArray state{};
    for (std::uint32_t n = 0; n < 16; ++n) state[n / 4].byte[n % 4] = bytes.at(n);
    return state;
}

// Inverse of ToState: the columns are appended in order, top byte first. The tests compare states
// through it, so a mismatch is printed as a plain list of bytes.
Bytes FromState(const StateArray& state) {
    Bytes bytes;
    for (const Word& column : state) bytes.insert(bytes.end(), column.byte.begin(), column.byte.end());
    return bytes;
}

constexpr std::uint64_t DefaultSeed = 20240611;

// Independent GF(2^8) reference: carry-less product, then reduction modulo
// x^8 + x^4 + x^3 + x + 1 (0x11B) by long division.
std::uint8_t ReferenceProduct(std::uint8_t a, std::uint8_t b) {
    // Two degree-7 polynomials multiply to degree 14 at most, so 32 bits hold the unreduced
    // product. For 0x57 and 0x83 (bits 0, 1 and 7) it is 0x57 ^ 0xAE ^ 0x2B80 = 0x2B79.
    std::uint32_t product = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((b >> bit) & 1) product ^= std::uint32_t{a} << bit;
    // The division must run from the top bit down: clearing one bit can set lower ones but no
    // higher one. 0x2B79 has bit 13 set and becomes 0x0819 after ^ 0x2360; bit 11 is then set, and
    // ^ 0x08D8 leaves 0xC1. After bit 8 nothing above the low byte remains, so the cast loses
    // nothing.
    for (int bit = 14; bit >= 8; --bit)
        if ((product >> bit) & 1) product ^= 0x11Bu << (bit - 8);
    return static_cast<std::uint8_t>(product);
}

// ---------------------------------------------------------------- transform

TEST(Xtime, MultipliesByXModuloTheAesPolynomial) {
    // FIPS-197 section 4.2.1: {57} . {02}^k for k = 1..4.
    EXPECT_EQ(xtime(0x57), 0xAE);
    // Each input in this chain is the result of the check before it. Here the reduction is needed:
    // 0xAE shifted left is 0x15C, and 0x15C ^ 0x11B = 0x47.
    EXPECT_EQ(xtime(0xAE), 0x47);
    EXPECT_EQ(xtime(0x47), 0x8E);
    EXPECT_EQ(xtime(0x8E), 0x07);
    // The smallest input whose top bit is shifted out: 0x100 ^ 0x11B leaves just the low part of
    // the polynomial, 0x1B.
    EXPECT_EQ(xtime(0x80), 0x1B);
    EXPECT_EQ(xtime(0xFF), 0xE5);
    // The counter is wider than a byte on purpose: a std::uint8_t would wrap from 255 to 0 and the
    // loop would not end.
    for (unsigned v = 0; v < 256; ++v)
        EXPECT_EQ(xtime(static_cast<std::uint8_t>(v)), ReferenceProduct(static_cast<std::uint8_t>(v), 2));
}

// Goes through all 65536 pairs, so both orders of the factors are covered. The loops use ASSERT,
// which ends the test at the first wrong product instead of printing thousands of failures.
TEST(Prod, MatchesFips197ExamplesAndAnIndependentFieldProduct) {
    EXPECT_EQ(Prod(0x57, 0x83), 0xC1);  // FIPS-197 section 4.2
    EXPECT_EQ(Prod(0x57, 0x13), 0xFE);  // FIPS-197 section 4.2.1
    for (unsigned m = 0; m < 256; ++m) {
        const auto M = static_cast<std::uint8_t>(m);
        // Zero and one are checked by their own rules, not through ReferenceProduct, so these two
        // columns hold even if the reference were changed.
        ASSERT_EQ(Prod(M, 0), 0);
        ASSERT_EQ(Prod(M, 1), M);
        for (unsigned n = 0; n < 256; ++n) {
            const auto N = static_cast<std::uint8_t>(n);
            ASSERT_EQ(Prod(M, N), ReferenceProduct(M, N)) << m << " * " << n;
        }
    }
}

// The two round trips over all 256 values show that each table undoes the other. The seen array
// adds a direct report of which value occurs twice, should the Sbox stop being a permutation.
TEST(Tables, SboxAndInvSboxAreInversePermutations) {
    EXPECT_EQ(Sbox[0x00], 0x63);  // FIPS-197 section 5.1.1
    EXPECT_EQ(Sbox[0x53], 0xED);  // FIPS-197 section 5.1.1 example
    std::array<bool, 256> seen{};
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(InvSbox[Sbox[b]], b);
        EXPECT_EQ(Sbox[InvSbox[b]], b);
        // int{} makes the message show a number; a std::uint8_t would be streamed as a character.
        EXPECT_FALSE(seen[Sbox[b]]) << "Sbox repeats " << int{Sbox[b]};
        seen[Sbox[b]] = true;
    }
}

// Checks the two ends and then that each entry is the field double of the one before. The chain is
// 01, 02, 04, 08, 10, 20, 40, 80, 1b, 36: from 80 on the doubling needs the reduction, which
// ReferenceProduct supplies.
TEST(Tables, RconHoldsThePowersOfXFrom01To36) {
    EXPECT_EQ(Rcon.front(), 0x01u);
    EXPECT_EQ(Rcon.back(), 0x36u);
    for (std::size_t i = 1; i < Rcon.size(); ++i)
        EXPECT_EQ(Rcon[i], ReferenceProduct(static_cast<std::uint8_t>(Rcon[i - 1]), 2));
}

// FIPS-197 Appendix B, round 1: start of round, after SubBytes, ShiftRows,
// MixColumns, and the round key.
TEST(Steps, ReproduceTheFirstRoundOfFips197AppendixBAndInvert) {
    const Bytes start = FromHex("193de3bea0f4e22b9ac68d2ae9f84808");
    const Bytes subbed = FromHex("d42711aee0bf98f1b8b45de51e415230");
    const Bytes shifted = FromHex("d4bf5d30e0b452aeb84111f11e2798e5");
    const Bytes mixed = FromHex("046681e5e0cb199a48f8d37a2806264c");
    const Bytes roundkey = FromHex("a0fafe1788542cb123a339392a6c7605");
    const Bytes next = FromHex("a49c7ff2689f352b6b5bea43026a5049");  // start of round 2

    // One state is carried through the whole round and back, so each step works on the result of
    // the previous one. After a first failing check the later ones usually fail too; the first is
    // the one to look at.
    StateArray state = ToState(start);
    SubBytes(state);
    EXPECT_EQ(FromState(state), subbed);
    // Row r moves left by r columns. The first column d4 bf 5d 30 of the result therefore collects
    // row 0 of column 0, row 1 of column 1, row 2 of column 2 and row 3 of column 3 of the
    // substituted state.
    ShiftRows(state);
    EXPECT_EQ(FromState(state), shifted);
    MixColumns(state);
    EXPECT_EQ(FromState(state), mixed);
    AddRoundKey(state, ToState(roundkey));
    EXPECT_EQ(FromState(state), next);

    // Adding a round key is an XOR, so the same call a second time removes it. This has to come
    // before InvMixColumns, which would otherwise mix the key bytes into the result as well.
    AddRoundKey(state, ToState(roundkey));
    InvMixColumns(state);
    EXPECT_EQ(FromState(state), shifted);
    InvShiftRows(state);
    EXPECT_EQ(FromState(state), subbed);
    InvSubBytes(state);
    EXPECT_EQ(FromState(state), start);
}

// Complements the fixed FIPS-197 round with 1000 random states. It shows that the steps and their
// inverses match each other, not that either is AES; the fixed values do that.
TEST(Steps, InverseStepsRestoreAnyStateAndRowZeroNeverMoves) {
    std::mt19937_64 rng(testing::TestSeed(DefaultSeed));
    for (int round = 0; round < 1000; ++round) {
        StateArray original{};
        // rng() gives 64 bits and the cast keeps the lowest eight, so each byte of the state takes
        // a draw of its own.
        for (Word& column : original)
            for (std::uint8_t& b : column.byte) b = static_cast<std::uint8_t>(rng());
        StateArray state = original;
        ShiftRows(state);
        for (std::uint32_t c = 0; c < 4; ++c) ASSERT_EQ(state[c].byte[0], original[c].byte[0]);
        InvShiftRows(state);
        ASSERT_EQ(FromState(state), FromState(original));
        // Now the inverse goes first, from the restored original, so that the pair is also tried
        // in the other order. The ShiftRows that follows brings the state back to the original
        // before the next pairs start.
        InvShiftRows(state);
        for (std::uint32_t c = 0; c < 4; ++c) ASSERT_EQ(state[c].byte[0], original[c].byte[0]);
        ShiftRows(state);
        MixColumns(state);
        InvMixColumns(state);
        SubBytes(state);
        InvSubBytes(state);
        // One comparison covers three pairs: the shift in its second order, the column mixing and
        // the substitution. If it fails, any of the three may be the cause.
        ASSERT_EQ(FromState(state), FromState(original));
    }
}

// RotWord moves the first byte to the end and the others one place forward. Its result here is the
// input of the SubWord check, so together they follow the start of one key-expansion step.
TEST(Steps, SubWordAndRotWord) {
    EXPECT_EQ(RotWord(FourByte{0x09, 0xcf, 0x4f, 0x3c}), (FourByte{0xcf, 0x4f, 0x3c, 0x09}));
    // FIPS-197 Appendix A.1, i = 4: SubWord(RotWord(w[3])).
    EXPECT_EQ(SubWord(FourByte{0xcf, 0x4f, 0x3c, 0x09}), (FourByte{0x8a, 0x84, 0xeb, 0x01}));
}

// The key strings are shared by the expansion, cipher and stream tests. Their length carries the
// key size: 32, 48 or 64 hex digits make 16, 24 or 32 bytes, and the tests derive Nk as bytes / 4,
// which gives 4, 6 or 8.
const char* const KeyB = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const KeyC1 = "000102030405060708090a0b0c0d0e0f";
const char* const KeyC2 = "000102030405060708090a0b0c0d0e0f1011121314151617";
const char* const KeyC3 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char* const KeyA2 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char* const KeyA3 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

// One expected word of a schedule. i must lie below 4 * (Nk + 7), the number of words the key
// expands to: 44, 52 or 60, which is why the highest indexes used are 43, 51 and 59.
struct ScheduleWord {
    const char* key;
    std::uint32_t i;
    const char* word;  // leftmost byte first
};

// Picks single words at the places where the expansion rule changes: the copied key, the first
// word after it, multiples of Nk, the SubWord-only words of the 256-bit key and the last word of
// each schedule. The test after it covers the words in between.
TEST(KeyExpansion, MatchesTheWordsOfFips197AppendixA) {
    const ScheduleWord cases[] = {
        // A.1, 128-bit key
        {KeyB, 0, "2b7e1516"},
        {KeyB, 4, "a0fafe17"},
        {KeyB, 5, "88542cb1"},
        {KeyB, 8, "f2c295f2"},
        {KeyB, 43, "b6630ca6"},
        // A.2, 192-bit key; w[10] has i mod 6 = 4 and no extra SubWord
        {KeyA2, 6, "fe0c91f7"},
        {KeyA2, 10, "0e7a95b9"},
        {KeyA2, 12, "4db7b4bd"},
        {KeyA2, 51, "01002202"},
        // A.3, 256-bit key; w[12] and w[20] pass through SubWord alone
        {KeyA3, 8, "9ba35411"},
        {KeyA3, 11, "2067fcde"},
        {KeyA3, 12, "a8b09c1a"},
        {KeyA3, 20, "b5a9328a"},
        {KeyA3, 59, "706c631e"},
    };
    for (const auto& c : cases) {
        const Bytes key = FromHex(c.key);
        std::array<Word, MaxScheduleWords> w{};
        KeyExpansion(static_cast<std::uint32_t>(key.size() / 4), key, w);
        const Bytes word(w[c.i].byte.begin(), w[c.i].byte.end());
        EXPECT_EQ(word, FromHex(c.word)) << c.key << " w[" << c.i << "]";
    }
}

// All 156 schedule words of the three Appendix A keys against OpenSSL's own
// key expansion (AES_set_encrypt_key). Its round-key words are read in the
// byte order in which its first Nk words hold the key, so the test does not
// depend on how an OpenSSL build lays them out.
TEST(KeyExpansion, EveryWordOfTheFips197AppendixAKeysMatchesOpenSsl) {
    // The first check in the loop makes sure that OpenSSL accepted the key; the second that it
    // uses the same number of rounds, Nk + 6. Both are ASSERTs because the comparison below would
    // mean nothing without them.
    for (const char* hex : {KeyB, KeyA2, KeyA3}) {
        const Bytes key = FromHex(hex);
        const auto Nk = static_cast<std::uint32_t>(key.size() / 4);
        AES_KEY reference;
        ASSERT_EQ(AES_set_encrypt_key(key.data(), static_cast<int>(8 * key.size()), &reference), 0);
        ASSERT_EQ(reference.rounds, static_cast<int>(Nk + 6));
        std::array<std::uint8_t, 4 * MaxScheduleWords> bytes{};
        std::memcpy(bytes.data(), reference.rd_key, bytes.size());
        // The first Nk words of a schedule are the key itself, so they show the layout. If they
        // equal the key bytes as they lie in memory, no reordering is needed; otherwise the bytes
        // of each word are taken in reverse.
        const bool bigEndianWords = !std::equal(key.begin(), key.end(), bytes.begin());
        std::array<Word, MaxScheduleWords> w{};
        KeyExpansion(Nk, key, w);
        // Stops at the last word the key size uses. For the two shorter keys the copied rd_key
        // goes on beyond that, and that rest is not compared.
        for (std::uint32_t i = 0; i < 4 * (Nk + 7); ++i) {
            FourByte expected;
            // With reversed words, w[0] = 2b 7e 15 16 lies in memory as 16 15 7e 2b. Byte 0 is
            // then read from offset 3 and gives 2b; for w[i] the offset starts at 4 * i.
            for (std::uint32_t b = 0; b < 4; ++b) expected[b] = bytes[4 * i + (bigEndianWords ? 3 - b : b)];
            EXPECT_EQ(w[i].byte, expected) << hex << " w[" << i << "]";
        }
    }
}

// All fields but the name are hex text, converted by the tests. The ciphertext is a single block
// without padding, so the stream test must run these cases with fullpadding off.
struct BlockCase {
    const char* name;
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};

// FIPS-197 Appendix B and Appendix C.1 to C.3.
const BlockCase Fips197Blocks[] = {
    {"B", KeyB, "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"C.1", KeyC1, "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"C.2", KeyC2, "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"C.3", KeyC3, "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(Cipher, EncryptsAndInvCipherDecryptsTheFips197Examples) {
    for (const auto& c : Fips197Blocks) {
        SCOPED_TRACE(c.name);
        const Bytes key = FromHex(c.key);
        const auto Nk = static_cast<std::uint32_t>(key.size() / 4);
        std::array<Word, MaxScheduleWords> w{};
        KeyExpansion(Nk, key, w);
        // Fifteen round keys are enough for the longest key: 14 rounds and the key added before
        // the first. The loop includes r = Nk + 6 for that reason, and round key r takes the four
        // words from w[4 * r] on.
        std::array<StateArray, 15> roundkeys{};
        for (std::uint32_t r = 0; r <= Nk + 6; ++r)
            for (std::uint32_t col = 0; col < 4; ++col) roundkeys[r][col] = w[4 * r + col];
        // The span is cut to exactly Nk + 7 round keys. Both directions get the same keys in the
        // same order, so InvCipher has to walk through them from the end itself.
        const std::span<const StateArray> used(roundkeys.data(), Nk + 7);

        StateArray out{};
        Cipher(Nk + 6, ToState(FromHex(c.plaintext)), out, used);
        EXPECT_EQ(FromState(out), FromHex(c.ciphertext));
        StateArray back{};
        InvCipher(Nk + 6, out, back, used);
        EXPECT_EQ(FromState(back), FromHex(c.plaintext));

        // Input and output are now the same object. This fails if either function stores into its
        // output while it still needs bytes of its input.
        StateArray inPlace = ToState(FromHex(c.plaintext));
        Cipher(Nk + 6, inPlace, inPlace, used);
        EXPECT_EQ(FromState(inPlace), FromHex(c.ciphertext));
        InvCipher(Nk + 6, inPlace, inPlace, used);
        EXPECT_EQ(FromState(inPlace), FromHex(c.plaintext));
    }
}

// ---------------------------------------------------------------- dispatch

TEST(Dispatch, EveryPathOnceAndThePortableOneAlwaysLast) {
    const auto paths = Impl::Available();
    ASSERT_FALSE(paths.empty());
    // The order of the list matters to the tests that follow: the last entry is the portable path,
    // and the first is the one Choose falls back to.
    EXPECT_EQ(paths.back(), Impl::GetCt64());
    // Compares each pair of paths once. Names must differ because Choose picks a path by name;
    // with a repeated name one of the two could not be selected.
    for (std::size_t i = 0; i < paths.size(); ++i)
        for (std::size_t j = i + 1; j < paths.size(); ++j) EXPECT_STRNE(paths[i]->name, paths[j]->name);
    // A getter gives its implementation exactly when the processor has it.
    for (const Impl::Implementation* hardware :
         {Impl::GetVAES(), Impl::GetAesNI(), Impl::GetARMv8(), Impl::GetCt64Avx512(), Impl::GetCt64Avx2(),
          Impl::GetSsse3()}) {
        // Null means that this path does not exist here and there is nothing to look for.
        // Otherwise the list must hold the very object the getter returns, since find compares
        // pointers and not names.
        if (hardware != nullptr) {
            EXPECT_NE(std::find(paths.begin(), paths.end(), hardware), paths.end()) << hardware->name;
        }
    }
}

// The bit-sliced paths on wide vectors exactly where the compiler's own
// processor check (CPUID and the registers the system saves) finds their
// instructions, and nowhere but on x86-64.
TEST(Dispatch, WideBitSlicedPathsExactlyWhereTheProcessorHasTheirVectors) {
#if defined(__x86_64__)
    // Fills in the processor data that the __builtin_cpu_supports calls below read.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    // All three extensions are required together. On a processor with AVX512F but without VL or BW
    // the getter is expected to return null.
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("avx512bw");
#else
    const bool avx2 = false;
    const bool avx512 = false;
#endif
    EXPECT_EQ(Impl::GetCt64Avx2() != nullptr, avx2);
    EXPECT_EQ(Impl::GetCt64Avx512() != nullptr, avx512);
    // The getter may be null when the vectors are missing, so the name is read only under this
    // condition.
    if (avx2) {
        EXPECT_STREQ(Impl::GetCt64Avx2()->name, "ct64-avx2");
    }
    if (avx512) {
        EXPECT_STREQ(Impl::GetCt64Avx512()->name, "ct64-avx512");
    }
}

// Choose returns a reference, and the addresses are compared to see that it is the listed object
// and not a copy. The match must be exact: a trailing space, as in "ct64 ", makes the name
// unknown. A null name counts as unknown too.
TEST(Dispatch, ANameChoosesItsPathAndAnyOtherTheFastest) {
    const auto paths = Impl::Available();
    for (const Impl::Implementation* path : paths) EXPECT_EQ(&Impl::Choose(path->name), path) << path->name;
    for (const char* other : {"", "none", "AESNI", "ct64 "})
        EXPECT_EQ(&Impl::Choose(other), paths.front()) << "'" << other << "'";
    EXPECT_EQ(&Impl::Choose(nullptr), paths.front());
}

// ---------------------------------------------------------------- stream

// The stream tests run once on each block implementation.
class Stream : public testing::OnPath<> {};
class Padding : public testing::OnPath<> {};

// The three flags are decrypt, cbc and fullpadding, in this order. All are bool, so swapped values
// would compile; the names here keep the test tables readable and the order in one place.
constexpr Setting EcbEncrypt{false, false, false};
constexpr Setting EcbDecrypt{true, false, false};
constexpr Setting EcbEncryptPadded{false, false, true};
constexpr Setting EcbDecryptPadded{true, false, true};
constexpr Setting CbcEncryptPadded{false, true, true};
constexpr Setting CbcDecryptPadded{true, true, true};
constexpr Setting CbcEncrypt{false, true, false};
constexpr Setting CbcDecrypt{true, true, false};

TEST_P(Stream, EcbReproducesTheFips197ExamplesForAllKeySizes) {
    for (const auto& c : Fips197Blocks) {
        SCOPED_TRACE(c.name);
        // The open operations use the first variant / 8 bytes of a longer key array.
        Bytes keyArray = FromHex(c.key);
        // Has to be computed before the array is lengthened: after resize(64) the same expression
        // would give 512, which AESopen refuses.
        const auto variant = static_cast<std::uint32_t>(8 * keyArray.size());
        keyArray.resize(64, 0xA5);
        const Bytes plaintext = FromHex(c.plaintext);
        const Bytes ciphertext = FromHex(c.ciphertext);
        for (const bool decrypt : {false, true}) {
            const Bytes& input = decrypt ? ciphertext : plaintext;
            const Bytes& expected = decrypt ? plaintext : ciphertext;
            // Each division adds up to 16 bytes: one whole block, a split block, and one with
            // empty pieces at the start and between two parts.
            for (const auto& pieces : {std::vector<std::size_t>{16}, {5, 11}, {0, 15, 0, 1}}) {
                AEScontext ctx = AESopen(decrypt, false, variant, keyArray);
                ASSERT_NE(ctx, nullptr);
                Bytes output(16);
                std::uint32_t outpos = 0;
                std::size_t pos = 0;
                for (const std::size_t n : pieces) {
                    // The span holds all the remaining input and not just n bytes, so this also
                    // shows that the length argument decides how much is taken. A call that went
                    // by the span would process bytes twice.
                    AESprocess(ctx, static_cast<std::uint32_t>(n), std::span(input).subspan(pos), output,
                               outpos);
                    pos += n;
                }
                AESfinal(ctx, output, outpos);
                EXPECT_EQ(outpos, 16u);
                EXPECT_EQ(output, expected);
            }
        }
    }
}

// The plaintexts are whole blocks, so full padding adds one more block of sixteen 0x10. In CBC
// that block is chained to the last ciphertext block, which is why padblock differs from case to
// case.
struct Rfc3602Case {
    const char* key;
    const char* iv;
    Bytes plaintext;
    const char* ciphertext;  // RFC 3602 section 4
    const char* padblock;    // the encrypted PKCS #7 block that follows (OpenSSL)
};

// The vector is built on the first call and lives until the program ends, so callers may keep a
// reference to one case, as the division test does.
const std::vector<Rfc3602Case>& Rfc3602Cases() {
    static const std::vector<Rfc3602Case> cases = {
        {"06a9214036b8a15b512e03d534120006", "3dafba429d9eb430b422da802c9fac41", FromText("Single block msg"),
         "e353779c1079aeb82708942dbe77181a", "b97c825e1c785146542d396941bce55d"},
        {"c286696d887c9aa0611bbb3e2025a45a", "562e17996d093d28ddb3ba695a2e6f58",
         FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
         "d296cd94c2cccf8a3a863028b5e1dc0a7586602d253cfff91b8266bea6d61ab1",
         "bcfd81022202366bde6dd260a15841a1"},
        {"6c3ea0477630ce21a2ce334aa746c2cd", "c782dc4c098c66cbd9cd27d825682c81",
         FromText("This is a 48-byte message (exactly 3 AES blocks)"),
         "d0a02b3836451753d493665d33f0e8862dea54cdb293abc7506939276772f8d5021c19216bad525c8579695d83ba2684",
         "d248b3e0f2388c137102846eb06272ff"},
        {"56e47a38c5598974bc46903dba290349", "8ce82eefbea0da3c44699ed7db51b7d9",
         FromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
                 "c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"),
         "c30e32ffedc0774e6aff6af0869f71aa0f3af07a9a31a9c684db207eb0ef8e4e"
         "35907aa632c3ffdf868bb7b29d3d46ad83ce9f9a102ee99d49a53e87f4c3da55",
         "78b8d04731041aa2d9787ca4a4fa3eef"},
    };
    return cases;
}

TEST_P(Stream, CbcWithFullPaddingReproducesRfc3602AndDecryptsBack) {
    int number = 1;
    for (const auto& c : Rfc3602Cases()) {
        SCOPED_TRACE("RFC 3602 case #" + std::to_string(number++));
        const Bytes key = FromHex(c.key);
        Bytes iv = FromHex(c.iv);
        iv.resize(32, 0x5A);  // bytes beyond the first 16 are ignored
        // The expected output is one block longer than the plaintext: case #1 has 16 bytes of
        // plaintext and 32 of ciphertext. Decryption has to use up that block and deliver only the
        // 16 bytes.
        const Bytes ciphertext = Concat(FromHex(c.ciphertext), FromHex(c.padblock));
        EXPECT_EQ(RunStream(CbcEncryptPadded, key, iv, c.plaintext), ciphertext);
        EXPECT_EQ(RunStream(CbcDecryptPadded, key, iv, ciphertext), c.plaintext);
        // Without padding the RFC ciphertext alone comes out and goes back.
        EXPECT_EQ(RunStream(CbcEncrypt, key, iv, c.plaintext), FromHex(c.ciphertext));
        EXPECT_EQ(RunStream(CbcDecrypt, key, iv, FromHex(c.ciphertext)), c.plaintext);
    }
}

TEST_P(Stream, AnyDivisionOfTheInputGivesTheOutputOfOneCall) {
    // RFC 3602 case #3: 48 bytes of plaintext. Its last plaintext byte ')'
    // is not valid padding, so decrypting the bare 48-byte ciphertext with
    // full padding delivers the last block whole.
    const Rfc3602Case& c = Rfc3602Cases()[2];
    const Bytes key = FromHex(c.key);
    const Bytes iv = FromHex(c.iv);
    // The last plaintext byte ')' is 0x29, or 41, more than the 16 that padding allows. So the
    // bare ciphertext can go through padded decryption and still give all 48 bytes.
    const Bytes bare = FromHex(c.ciphertext);
    const Bytes padded = Concat(bare, FromHex(c.padblock));
    // input and expected are references to the vectors above and to the static case list, so a Run
    // must not outlive this test body.
    struct Run {
        const char* name;
        Setting direction;
        const Bytes& input;
        const Bytes& expected;
    };
    const Run runs[] = {
        {"CBC encryption, full padding", CbcEncryptPadded, c.plaintext, padded},
        {"CBC encryption", CbcEncrypt, c.plaintext, bare},
        {"CBC decryption, full padding, padded input", CbcDecryptPadded, padded, c.plaintext},
        {"CBC decryption, full padding, bad padding", CbcDecryptPadded, bare, c.plaintext},
        {"CBC decryption", CbcDecrypt, bare, c.plaintext},
    };
    // Each list adds up to the whole input of 48 bytes. The pieces end inside a block, exactly on
    // a block boundary or one byte before the end, with empty calls in between; in {47, 1} the
    // last block is completed by the very last byte.
    const std::vector<std::vector<std::size_t>> divisions48 = {
        {48}, {20, 28}, {5, 11, 32}, {0, 20, 0, 0, 28, 0}, {16, 0, 16, 16}, {1, 15, 17, 15}, {47, 1},
    };
    // The same idea for the padded ciphertext of 64 bytes. In {48, 0, 16, 0} the third block must
    // stay held back over the empty call, and the last 16 bytes then turn out to be padding alone.
    const std::vector<std::vector<std::size_t>> divisions64 = {
        {64}, {20, 44}, {5, 11, 48}, {16, 0, 48, 0}, {48, 0, 16, 0}, {63, 1}, {1, 62, 1},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        for (const auto& pieces : run.input.size() == 48 ? divisions48 : divisions64)
            EXPECT_EQ(RunStream(run.direction, key, iv, run.input, pieces), run.expected)
                << "first piece " << pieces.front();
    }
    // The finest division, one byte per call. The vector is reused for the 64-byte ciphertext by
    // adding sixteen more ones.
    std::vector<std::size_t> bytewise(48, 1);
    EXPECT_EQ(RunStream(CbcEncryptPadded, key, iv, c.plaintext, bytewise), padded);
    bytewise.resize(64, 1);
    EXPECT_EQ(RunStream(CbcDecryptPadded, key, iv, padded, bytewise), c.plaintext);
}

TEST_P(Stream, ZeroLengthProcessTouchesNothing) {
    const Bytes key = FromHex(KeyC1);
    const Bytes block = FromHex("954f64f2e4e86e9eee82d20216684899");  // E(sixteen 0x10)
    // The second argument is fullpadding and not CBC: this is ECB decryption with padding. With
    // padding the decrypted block cannot be delivered yet, as it may be the last one.
    AEScontext ctx = AESopen(true, true, 128, key);
    ASSERT_NE(ctx, nullptr);
    Bytes output(16, 0xEE);
    std::uint32_t outpos = 0;
    AESprocess(ctx, 16, block, output, outpos);  // held back
    EXPECT_EQ(outpos, 0u);
    // An empty call proves nothing about further input, so it must not release the held block.
    // Only more bytes or AESfinal decide what becomes of it.
    AESprocess(ctx, 0, {}, output, outpos);
    EXPECT_EQ(outpos, 0u);
    EXPECT_EQ(output, Bytes(16, 0xEE));
    AESfinal(ctx, output, outpos);  // still held: the whole block is padding
    EXPECT_EQ(outpos, 0u);
    EXPECT_EQ(output, Bytes(16, 0xEE));

    AEScontext none = nullptr;
    // With length 0 a null handle is let through without a report. One byte is enough to change
    // that; the failure tests at the end cover it.
    AESprocess(none, 0, {}, output, outpos);
    EXPECT_EQ(outpos, 0u);
}

struct PaddingCase {
    const char* name;
    Setting direction;
    Bytes input;
    Bytes expected;
};

// ECB with the FIPS-197 C.1 key; the ciphertexts were made with OpenSSL's
// AES-128-ECB.
TEST_P(Padding, RulesOfEncryptionAndDecryption) {
    const Bytes E10 = FromHex("954f64f2e4e86e9eee82d20216684899");  // sixteen 0x10
    const Bytes E03 = FromHex("c1a7aba1a23a94065807a08cc8eed06e");  // sixteen 0x03
    // The bytes 00 to 13 (hex) followed by twelve zero bytes: 20 bytes filled up to two whole
    // blocks, as encryption does without full padding.
    const Bytes E00to13 = FromHex("0a940bb5416ef045f1c39458c653ea5a6abfb8b0f4c93f0884e4b438ef4e47d1");
    const Bytes P20 = FromHex("000102030405060708090a0b0c0d0e0f10111213");
    const Bytes Body = FromHex("202122232425262728292a2b2c");  // 13 bytes before the last three
    const Bytes Body15 = Concat(Body, FromHex("2d2e"));
    // Padding is removed only if the last byte n is 1 to 16 and the last n bytes all equal n. The
    // ending 03 03 03 leaves 13 bytes, while 02 03 03 delivers all 16. When 5 stray bytes follow a
    // held block of sixteen 0x10, that block is no longer last and comes out whole, so 37 bytes of
    // input give 32.
    const std::vector<PaddingCase> cases = {
        {"16 bytes 0x10 gain a block of sixteen 0x10", EcbEncryptPadded, Repeat(0x10, 16), Concat(E10, E10)},
        {"32 bytes go back to 16 bytes 0x10", EcbDecryptPadded, Concat(E10, E10), Repeat(0x10, 16)},
        {"13 bytes 0x03 gain three bytes 0x03", EcbEncryptPadded, Repeat(0x03, 13), E03},
        {"one block goes back to 13 bytes 0x03", EcbDecryptPadded, E03, Repeat(0x03, 13)},
        {"empty input gains a block of sixteen 0x10", EcbEncryptPadded, {}, E10},
        {"empty input without full padding gives nothing", EcbEncrypt, {}, {}},
        {"a last block of sixteen 0x10 contributes nothing", EcbDecryptPadded, E10, {}},
        {"20 bytes without full padding gain 12 zero bytes", EcbEncrypt, P20, E00to13},
        {"decryption without full padding keeps the zeros", EcbDecrypt, E00to13, Concat(P20, Bytes(12, 0))},
        {"decryption without full padding keeps padding bytes", EcbDecrypt, E03, Repeat(0x03, 16)},
        {"last byte 0x01 removes one byte", EcbDecryptPadded, FromHex("0c034b9d52ae2f62fa8472a91030865f"),
         Body15},
        {"three bytes 0x03 are removed", EcbDecryptPadded, FromHex("f74c5885e871c5c8d234e04c89a53e64"), Body},
        {"last byte 0 delivers the block whole", EcbDecryptPadded,
         FromHex("77606171ef20d10aca980563668c556b"), Concat(Body15, {0x00})},
        {"last byte 0x11 delivers the block whole", EcbDecryptPadded,
         FromHex("12d199ccceec95ecd5ee444a9997cd5b"), Concat(Body15, {0x11})},
        {"last byte 0xff delivers the block whole", EcbDecryptPadded,
         FromHex("63f826845025aa44f32fff73dedb710a"), Concat(Body15, {0xff})},
        {"unequal padding bytes deliver the block whole", EcbDecryptPadded,
         FromHex("e58b43609ae8ac675b1b79757479f51a"), Concat(Body, {0x02, 0x03, 0x03})},
        {"0x11 before fifteen 0x10 delivers the block whole", EcbDecryptPadded,
         FromHex("583a6c5bba9ab0107a05e2969f6406ee"), Concat({0x11}, Repeat(0x10, 15))},
        {"bad padding only in the last block", EcbDecryptPadded,
         Concat(E10, FromHex("77606171ef20d10aca980563668c556b")),
         Concat(Repeat(0x10, 16), Concat(Body15, {0x00}))},
        {"an incomplete last block is dropped and the held block delivered whole", EcbDecryptPadded,
         Concat(Concat(E03, E10), FromHex("0102030405")), Concat(Repeat(0x03, 16), Repeat(0x10, 16))},
        {"an incomplete last block is dropped without full padding", EcbDecrypt,
         Concat(E03, FromHex("01020304050607")), Repeat(0x03, 16)},
        {"an input shorter than a block gives nothing", EcbDecryptPadded, FromHex("0102030405"), {}},
    };
    const Bytes key = FromHex(KeyC1);
    for (const auto& c : cases) {
        EXPECT_EQ(RunStream(c.direction, key, {}, c.input), c.expected) << c.name;
        // Runs the case again in two parts with an empty call between them; 37 bytes become 18, 0
        // and 19. Inputs that cannot be split are left out.
        if (c.input.size() > 1) {
            const std::vector<std::size_t> halves = {c.input.size() / 2, 0,
                                                     c.input.size() - c.input.size() / 2};
            EXPECT_EQ(RunStream(c.direction, key, {}, c.input, halves), c.expected)
                << c.name << ", in two pieces";
        }
    }
}

TEST_P(Stream, EncryptingSixteenBytes0x10WithoutCbcGivesTwoEqualBlocks) {
    const Bytes out = RunStream(EcbEncryptPadded, FromHex(KeyC1), {}, Repeat(0x10, 16));
    // An ASSERT, because the comparison below reads 32 bytes and must not run on a shorter result.
    ASSERT_EQ(out.size(), 32u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 16, out.begin() + 16));
}

// One array for input and output, as a caller working in place does: the
// output starts at the input or before it (by a whole number of blocks or
// not), and the input comes in pieces that split blocks and runs.
TEST_P(Stream, OneArrayForInputAndOutputGivesTheOutputOfSeparateArrays) {
    const Bytes key = FromHex(KeyC3);
    const Bytes iv = FromHex("8ce82eefbea0da3c44699ed7db51b7d9");
    // 729 bytes: 45 whole blocks and 9 more. Encryption has to fill up the last block to 736
    // bytes, while decryption drops the 9 bytes and gives 720 in both padding settings, since with
    // padding the extra bytes release the held block.
    Bytes input(16 * 45 + 9);
    // 37 is odd, so the pattern takes all 256 byte values before it repeats. Neighbouring blocks
    // differ, and a block stored or read at the wrong place shows up in the comparison.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The first five pieces add up to 626 bytes, so the last one has 103. The leading 5 leave a
    // part of a block waiting before the long piece of 300 begins.
    const std::vector<std::size_t> pieces = {5, 300, 0, 16 * 20, 1, input.size() - 626};
    const Setting settings[] = {EcbEncrypt, EcbDecrypt, EcbEncryptPadded, EcbDecryptPadded,
                                CbcEncrypt, CbcDecrypt, CbcEncryptPadded, CbcDecryptPadded};
    for (const Setting& s : settings) {
        const Bytes expected = RunStream(s, key, iv, input, pieces);
        // The distance from the start of the output to the start of the input. 0 is in place; 16,
        // 160 and 400 are whole blocks, while 1 and 21 are not.
        for (const std::size_t lead : {0, 1, 16, 21, 160, 400}) {
            SCOPED_TRACE("decrypt " + std::to_string(s.decrypt) + ", CBC " + std::to_string(s.cbc) +
                         ", full padding " + std::to_string(s.fullpadding) + ", input " +
                         std::to_string(lead) + " bytes after the output");
            // The 16 spare bytes give AESfinal room for the filled-up last block when lead is 0:
            // the output then needs 736 bytes and the input has only 729.
            Bytes memory(lead + input.size() + 16, 0xEE);
            std::copy(input.begin(), input.end(), memory.begin() + static_cast<std::ptrdiff_t>(lead));
            AEScontext ctx = s.cbc ? AES_CBCopen(s.decrypt, s.fullpadding, 256, key, iv)
                                   : AESopen(s.decrypt, s.fullpadding, 256, key);
            std::uint32_t outpos = 0;
            std::size_t pos = lead;
            for (const std::size_t n : pieces) {
                // The output span is the whole array, so it covers the input as well; outpos alone
                // says where the next store goes. It starts at 0 and is therefore also the length
                // of the result at the end.
                AESprocess(ctx, static_cast<std::uint32_t>(n), std::span(memory).subspan(pos, n), memory,
                           outpos);
                pos += n;
            }
            AESfinal(ctx, memory, outpos);
            EXPECT_EQ(Bytes(memory.begin(), memory.begin() + outpos), expected);
        }
    }
}

// Output ahead of input that the call has not read yet stops the call with
// the invalid-index report; every other sharing of one array gives the
// output of separate arrays. `waiting` bytes go through the context first
// (from another array), so that it holds part of a block or a held-back
// block; `shift` is the output position minus the input position.
TEST_P(Stream, OutputAheadOfUnreadInputStopsAndEveryOtherOverlapWorks) {
    const Bytes key = FromHex(KeyC3);
    const Bytes iv = FromHex("8ce82eefbea0da3c44699ed7db51b7d9");
    struct Case {
        Setting s;
        std::size_t waiting, n;
        std::ptrdiff_t shift;
        bool stops;
    };
    // The deciding question is whether a store reaches a byte not yet read. With 5 bytes waiting,
    // the first store comes after input bytes 0 to 10 are read: at shift -5 it covers -5 to 10 and
    // is allowed, at -4 it reaches byte 11 and stops. A held block goes out before any reading, so
    // shift -16 ends at byte -1, but -15 would overwrite byte 0.
    const Case cases[] = {
        {EcbEncrypt, 0, 32, 16, true},   // the second block would be E(E(A))
        {EcbEncrypt, 0, 32, 1, true},
        {EcbEncrypt, 0, 32, 31, true},   // the second store covers input 31
        {EcbEncrypt, 0, 32, 32, false},  // just past the input
        {EcbEncrypt, 0, 32, 0, false},   // in place
        {EcbEncrypt, 0, 32, -1, false},
        {EcbEncrypt, 0, 32, -48, false},  // just before the input
        {CbcEncrypt, 0, 100, 15, true},
        {CbcDecrypt, 0, 96, 0, false},
        {CbcDecrypt, 0, 96, -17, false},
        // Part of a block waiting: the first store lies `waiting` bytes
        // further back in the stream than the input.
        {EcbEncrypt, 5, 43, 0, true},
        {EcbEncrypt, 5, 43, -4, true},
        {EcbEncrypt, 5, 43, -5, false},
        {CbcDecrypt, 11, 53, -11, false},
        {CbcDecrypt, 11, 53, -10, true},
        // A held-back block is stored before any input is read.
        {CbcDecryptPadded, 16, 32, -16, false},
        {CbcDecryptPadded, 16, 32, -15, true},
        {CbcDecryptPadded, 20, 44, -4, false},  // the first block went out: 4 bytes wait
        {CbcDecryptPadded, 20, 44, -3, true},
        // Stores that end at the input, or begin after its end.
        {EcbDecryptPadded, 0, 48, -32, false},
        {EcbDecryptPadded, 0, 48, 48, false},
    };
    // The input starts in the middle of a 512-byte array, so the output can begin up to 48 bytes
    // before it or after it without leaving the array.
    constexpr std::size_t Base = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE("decrypt " + std::to_string(c.s.decrypt) + ", CBC " + std::to_string(c.s.cbc) +
                     ", full padding " + std::to_string(c.s.fullpadding) + ", " + std::to_string(c.waiting) +
                     " bytes waiting, " + std::to_string(c.n) + " bytes, output at input + " +
                     std::to_string(c.shift));
        Bytes memory(2 * Base);
        for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 53 + 7);
        Bytes head(c.waiting);
        for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<std::uint8_t>(i * 29 + 3);
        // The reference message is the waiting bytes followed by a copy of the input region. It is
        // encrypted or decrypted in separate arrays before the overlapping run changes anything in
        // memory.
        Bytes message = head;
        message.insert(message.end(), memory.begin() + Base, memory.begin() + static_cast<std::ptrdiff_t>(Base + c.n));
        const Bytes expected = RunStream(c.s, key, iv, message, {c.waiting, c.n});
        const auto result = RunInChild([&] {
            AEScontext ctx = c.s.cbc ? AES_CBCopen(c.s.decrypt, c.s.fullpadding, 256, key, iv)
                                     : AESopen(c.s.decrypt, c.s.fullpadding, 256, key);
            // The waiting bytes number 20 at most, so this first call delivers one block or
            // nothing, and 16 bytes of room are enough.
            Bytes first(16);
            std::uint32_t firstpos = 0;
            AESprocess(ctx, static_cast<std::uint32_t>(c.waiting), head, first, firstpos);
            // Added as signed numbers because shift can be negative: -48 gives start 208. Only the
            // sum, which is positive in all cases, is converted to the unsigned position.
            const auto start = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(Base) + c.shift);
            std::uint32_t outpos = start;
            AESprocess(ctx, static_cast<std::uint32_t>(c.n), std::span(memory).subspan(Base, c.n), memory, outpos);
            // The result is put together from three arrays: what the first call gave, what the
            // overlapping call stored from start on, and what AESfinal adds. AESfinal gets its own
            // array so that only the call under test overlaps.
            Bytes out(first.begin(), first.begin() + firstpos);
            out.insert(out.end(), memory.begin() + start, memory.begin() + outpos);
            Bytes last(32);
            std::uint32_t lastpos = 0;
            AESfinal(ctx, last, lastpos);
            out.insert(out.end(), last.begin(), last.begin() + lastpos);
            // The comparison takes place in the child, which holds the changed memory, and its
            // outcome goes back as text. If the overlapping call stops, this line is not reached
            // and the output is the report alone.
            Console::WriteText(out == expected ? "same" : "differs");
        });
        EXPECT_EQ(result.status, c.stops ? 9 : 0);
        EXPECT_EQ(result.out, c.stops ? RtsLine(0, "invalid index") : "same");
    }
}

// ---------------------------------------------------------------- failures

TEST(Open, RejectsOtherVariantsWithoutAllocating) {
    // 64 bytes are enough even for variant 512, so the null result comes from the variant. A key
    // that is too short for its variant stops the program instead of returning null.
    const Bytes key(64, 0x11);
    const Bytes iv(16, 0x22);
    for (const std::uint32_t variant : {0u, 1u, 64u, 127u, 129u, 160u, 224u, 255u, 257u, 384u, 512u}) {
        // Read anew for each variant, so the message names the one that allocated. The count must
        // stay the same over all four open calls.
        const std::uint64_t allocations = Heap::AllocationCount();
        for (const bool decrypt : {false, true}) {
            EXPECT_EQ(AESopen(decrypt, false, variant, key), nullptr) << variant;
            EXPECT_EQ(AES_CBCopen(decrypt, true, variant, key, iv), nullptr) << variant;
        }
        EXPECT_EQ(Heap::AllocationCount(), allocations) << variant;
    }
}

TEST(Open, ReturnsNullWhenTheHeapIsExhausted) {
    const Bytes key(32, 0x11);
    const Bytes iv(16, 0x22);
    Heap::Testing::FailAfter(0);
    const AEScontext ecb = AESopen(false, false, 256, key);
    const AEScontext cbc = AES_CBCopen(true, true, 128, key, iv);
    // Both handles are stored first and the heap is put back to normal before the checks, so
    // neither the checks nor later tests run with failing allocations.
    Heap::Testing::Reset();
    EXPECT_EQ(ecb, nullptr);
    EXPECT_EQ(cbc, nullptr);
}

TEST(Final, OnNullDoesNothing) {
    const auto result = RunInChild([] {
        Bytes output(16, 0xEE);
        // A start value other than 0 makes a reset of the position visible. The call is made twice
        // to show that closing a null handle may be repeated.
        std::uint32_t outpos = 3;
        AEScontext ctx = nullptr;
        AESfinal(ctx, output, outpos);
        AESfinal(ctx, output, outpos);
        // The child reports a changed handle, position or output by status 1, which differs from 0
        // and from the 9 of a run-time error stop.
        if (ctx != nullptr || outpos != 3 || output != Bytes(16, 0xEE)) std::exit(1);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

// A byte area shared with the child process, so that the parent can see
// what the child had written when it was stopped.
class SharedBytes {
public:
    explicit SharedBytes(std::size_t size)
        : size_(size),
          data_(static_cast<std::uint8_t*>(
              mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
        // 0xEE marks bytes that nobody has written. The stored results in these tests are compared
        // separately, and all other bytes must still have this value.
        std::memset(data_, 0xEE, size_);
    }
    ~SharedBytes() { munmap(data_, size_); }
    // The destructor unmaps the area, so a copy would lead to the same address range being
    // unmapped twice.
    SharedBytes(const SharedBytes&) = delete;
    SharedBytes& operator=(const SharedBytes&) = delete;
    // Gives the code under test a shorter array than really exists. A store beyond n then lands in
    // the rest of the area, where the parent can see it, instead of in unrelated memory.
    std::span<std::uint8_t> first(std::size_t n) { return {data_, n}; }
    std::uint8_t operator[](std::size_t i) const { return data_[i]; }

private:
    std::size_t size_;
    std::uint8_t* data_;
};

struct OverflowCase {
    const char* name;
    Setting direction;
    Bytes input;
    std::size_t room;  // length of the output array given to the context
    Bytes stored;      // what is stored before the piece that does not fit
};

TEST_P(Stream, OutputThatWouldNotFitStopsBeforeWritingOutOfBounds) {
    const Bytes E10 = FromHex("954f64f2e4e86e9eee82d20216684899");
    const Bytes E03 = FromHex("c1a7aba1a23a94065807a08cc8eed06e");
    // Each room is too small for one particular store. With 31 bytes the second block would end at
    // 32; 20 input bytes also need 32 once AESfinal fills up the block; E03 leaves 13 bytes after
    // its padding is removed, one more than the 12 given.
    const std::vector<OverflowCase> cases = {
        {"second block of AESprocess", EcbEncrypt, Repeat(0x10, 32), 31, E10},
        {"no room at all", EcbEncrypt, Repeat(0x10, 16), 0, {}},
        {"padding block of AESfinal", EcbEncryptPadded, Repeat(0x10, 16), 16, E10},
        {"partial block completed by AESfinal", EcbEncrypt, Repeat(0x10, 20), 20, E10},
        {"held-back block released by more input", EcbDecryptPadded, Concat(Concat(E10, E10), E10), 16,
         Repeat(0x10, 16)},
        {"shortened last piece of AESfinal", EcbDecryptPadded, E03, 12, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedBytes area(64);
        const auto result = RunInChild([&] {
            AEScontext ctx = AESopen(c.direction.decrypt, c.direction.fullpadding, 128, FromHex(KeyC1));
            std::uint32_t outpos = 0;
            // Depending on the case, this call or AESfinal is the one that stops. Blocks stored
            // before that point stay in the area, which is what the stored field describes.
            AESprocess(ctx, static_cast<std::uint32_t>(c.input.size()), c.input, area.first(c.room), outpos);
            AESfinal(ctx, area.first(c.room), outpos);
        });
        EXPECT_EQ(result.status, 9);
        EXPECT_EQ(result.out, RtsLine(0, "invalid index"));
        for (std::size_t i = 0; i < c.stored.size(); ++i) EXPECT_EQ(area[i], c.stored[i]) << "byte " << i;
        // Starts right after the expected bytes and not at the end of the room: the piece that
        // does not fit must not be stored in part either.
        for (std::size_t i = c.stored.size(); i < 64; ++i)
            ASSERT_EQ(area[i], 0xEE) << "byte " << i << " written";
    }
}

// What the whole-message calls refuse: each stops with its report before
// anything is stored.
TEST(WholeMessage, MisuseStopsWithTheReportBeforeStoringAnything) {
    struct Case {
        const char* name;
        std::size_t input;  // bytes, at the start of the area
        std::size_t outAt;  // where the output starts in the area
        std::size_t room;   // the output's length
        std::size_t iv;     // CBC IV bytes; 0: ECB
        bool nullKey;
        const char* report;
    };
    // Most cases put the output at 64, well clear of the input, so that a single condition is
    // broken. The two overlap cases have enough room and whole blocks; only the output start, 16
    // or 8 bytes into the input, is wrong.
    const Case cases[] = {
        {"input not a whole number of blocks", 17, 64, 32, 0, false, "invalid index"},
        {"output shorter than the input", 32, 64, 31, 16, false, "invalid index"},
        {"output starting one block into the input", 48, 16, 48, 0, false, "invalid index"},
        {"output starting 8 bytes into the input", 48, 8, 48, 16, false, "invalid index"},
        {"IV of 15 bytes", 16, 64, 16, 15, false, "invalid index"},
        {"IV of 17 bytes", 16, 64, 16, 17, false, "invalid index"},
        {"no key", 16, 64, 16, 0, true, "invalid location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedBytes area(128);
        const auto result = RunInChild([&] {
            // A null key skips the expansion. Otherwise the 16 bytes give a valid 128-bit key, so
            // the key is not the reason for the stop in the other cases.
            AESkey key = c.nullKey ? nullptr : ExpandKey(Bytes(16, 1));
            const Bytes iv(c.iv, 2);
            // The input is the start of the untouched area and thus consists of 0xEE itself. The
            // final check can therefore demand 0xEE in all 128 bytes, input included.
            const std::span<std::uint8_t> all = area.first(128);
            if (c.iv > 0)
                CBCencrypt(key, iv, all.first(c.input), all.subspan(c.outAt, c.room));
            else
                ECBencrypt(key, all.first(c.input), all.subspan(c.outAt, c.room));
        });
        EXPECT_EQ(result.status, 9);
        // "invalid index" goes with number 0 and "invalid location" with 3. One side is made a
        // std::string so that the text is compared; == on two char pointers would compare
        // addresses.
        EXPECT_EQ(result.out, RtsLine(c.report == std::string("invalid index") ? 0 : 3, c.report));
        for (std::size_t i = 0; i < 128; ++i) ASSERT_EQ(area[i], 0xEE) << "byte " << i << " written";
    }
}

// An output array of more than 4 GiB that costs only the pages written:
// reserved without backing (MAP_NORESERVE), shared with the child process.
class HugeOutput {
public:
    // Reaches 4096 bytes past 2^32, so the length of the array is not what limits the stores at
    // the 32-bit border, and the bytes just behind it can be inspected.
    static constexpr std::size_t Size = (std::size_t{1} << 32) + 4096;

    HugeOutput()
        : data_(static_cast<std::uint8_t*>(mmap(nullptr, Size, PROT_READ | PROT_WRITE,
                                                MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))) {}
    ~HugeOutput() {
        if (ok()) munmap(data_, Size);
    }
    HugeOutput(const HugeOutput&) = delete;
    HugeOutput& operator=(const HugeOutput&) = delete;
    // mmap reports failure with MAP_FAILED and not with null. The caller has to ask before using
    // all() or at(), and the destructor unmaps only after a successful mapping.
    bool ok() const { return data_ != MAP_FAILED; }
    std::span<std::uint8_t> all() { return {data_, Size}; }
    Bytes at(std::size_t pos, std::size_t n) const { return Bytes(data_ + pos, data_ + pos + n); }

private:
    std::uint8_t* data_;
};

struct WrapCase {
    const char* name;
    Setting direction;
    Bytes input;
    std::uint32_t start;  // outpos before the first call
    int status;           // 0: every piece stored; 9: stopped with the invalid-index report
    Bytes stored;         // expected at output[start ..]
};

// outpos is 32-bit: nothing may be stored where it would wrap to 0, however
// long the output array is. The last index a piece may end at is 2^32 - 2.
TEST(OutputPositions, StopBeforeAPositionWouldWrapPast32Bits) {
    const Bytes E10 = FromHex("954f64f2e4e86e9eee82d20216684899");  // sixteen 0x10
    const Bytes E03 = FromHex("c1a7aba1a23a94065807a08cc8eed06e");  // sixteen 0x03
    // 2^32 - 1, the highest value outpos can hold. Start top - 16 plus a block of 16 ends exactly
    // there and is allowed; start top - 15 would end at 2^32. From top - 47 two blocks end at 2^32
    // - 16 and the third would wrap.
    const std::uint32_t top = 0xFFFFFFFF;
    const std::vector<WrapCase> cases = {
        {"two blocks fit, the third would end at 2^32", EcbEncrypt, Repeat(0x10, 48), top - 47, 9,
         Concat(E10, E10)},
        {"a block ending at 2^32 - 1", EcbEncrypt, Repeat(0x10, 16), top - 16, 0, E10},
        {"a block ending at 2^32", EcbEncrypt, Repeat(0x10, 16), top - 15, 9, {}},
        {"a padding block of AESfinal", EcbEncryptPadded, Repeat(0x10, 16), top - 31, 9, E10},
        {"the held-back block", EcbDecryptPadded, Concat(E10, E10), top - 15, 9, {}},
        {"a shortened last piece ending at 2^32 - 1", EcbDecryptPadded, E03, top - 13, 0, Repeat(0x03, 13)},
        {"a shortened last piece ending at 2^32", EcbDecryptPadded, E03, top - 12, 9, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mapping for each case, so the array is all zero again and nothing from the case
        // before can hide a wrong store.
        HugeOutput output;
        if (!output.ok()) GTEST_SKIP() << "no 4 GiB address range to reserve";
        const auto result = RunInChild([&] {
            AEScontext ctx = AESopen(c.direction.decrypt, c.direction.fullpadding, 128, FromHex(KeyC1));
            std::uint32_t outpos = c.start;
            AESprocess(ctx, static_cast<std::uint32_t>(c.input.size()), c.input, output.all(), outpos);
            AESfinal(ctx, output.all(), outpos);
            // The sum is computed in std::size_t and does not wrap, so a position that had wrapped
            // to a small value would not match. Status 1 sets this apart from a stop with 9.
            if (outpos != c.start + c.stored.size()) std::exit(1);
        });
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.status == 0 ? "" : RtsLine(0, "invalid index"));
        EXPECT_EQ(output.at(c.start, c.stored.size()), c.stored);
        const std::size_t end = std::size_t{c.start} + c.stored.size();
        // Counts from the end of the expected bytes to 16 bytes past 2^32. In the first case the
        // end is 2^32 - 16, so 32 bytes on both sides of the border must still be zero.
        const std::size_t beyond = (std::size_t{1} << 32) + 16 - end;
        EXPECT_EQ(output.at(end, beyond), Bytes(beyond, 0)) << "stored beyond what fits";
        // If the position had wrapped, the store would have landed here, at index 0.
        EXPECT_EQ(output.at(0, 32), Bytes(32, 0)) << "stored at the start of the array";
    }
}

// number and message are the two parts of the expected report, handed to RtsLine. The body runs in
// a child process and is meant not to return.
struct StopCase {
    const char* name;
    std::function<void()> body;
    int number;
    const char* message;
};

TEST(Failures, ProgrammingErrorsStopWithTheRunTimeErrorReport) {
    // These 32 bytes serve both as the key and as input data in the bodies below. The bodies
    // capture them by reference, which works because they all run before this test returns.
    const Bytes key(32, 0x11);
    const Bytes iv(16, 0x22);
    const std::vector<StopCase> cases = {
        {"AESprocess with a null handle",
         [&] {
             Bytes output(16);
             std::uint32_t outpos = 0;
             AESprocess(nullptr, 16, key, output, outpos);
         },
         3, "invalid location"},
        {"AESprocess with a null handle and one byte",
         [&] {
             Bytes output(16);
             std::uint32_t outpos = 0;
             // One byte completes no block, so the null handle has to be refused on entry and not
             // when a block is processed.
             AESprocess(nullptr, 1, key, output, outpos);
         },
         3, "invalid location"},
        {"output position beyond the output array",
         [&] {
             AEScontext ctx = AESopen(false, false, 128, key);
             Bytes output(16);
             // The input is one proper block and the output array could hold it; only the position
             // lies outside the 16 bytes.
             std::uint32_t outpos = 100;
             AESprocess(ctx, 16, key, output, outpos);
         },
         0, "invalid index"},
        {"input shorter than inputlength",
         [&] {
             AEScontext ctx = AESopen(false, false, 128, key);
             Bytes output(64);
             std::uint32_t outpos = 0;
             // 33 is one more than the 32 bytes of key used as input, and the 64 bytes of output
             // leave room, so only the input is too short.
             AESprocess(ctx, 33, key, output, outpos);
         },
         0, "invalid index"},
        {"AESprocess through a copy of a released handle",
         [&] {
             AEScontext ctx = AESopen(false, false, 128, key);
             // The copy keeps the handle value after AESfinal has released the context through
             // ctx. Its use must be reported and not reach the released context.
             AEScontext copy = ctx;
             Bytes output(32);
             std::uint32_t outpos = 0;
             AESfinal(ctx, output, outpos);
             AESprocess(copy, 16, key, output, outpos);
         },
         3, "invalid location"},
        {"AESfinal through a copy of a released handle",
         [&] {
             AEScontext ctx = AES_CBCopen(true, true, 256, key, iv);
             AEScontext copy = ctx;
             // Room for both blocks even if the padding turns out invalid and the held one is
             // delivered whole. The first AESfinal thus cannot stop for lack of room, and the
             // report comes from the copy.
             Bytes output(32);
             std::uint32_t outpos = 0;
             AESprocess(ctx, 32, key, output, outpos);
             AESfinal(ctx, output, outpos);
             AESfinal(copy, output, outpos);
         },
         3, "invalid location"},
        {"key shorter than the variant", [&] { AESopen(false, false, 256, std::span(key).first(31)); }, 0,
         "invalid index"},
        {"IV shorter than a block", [&] { AES_CBCopen(true, false, 128, key, std::span(iv).first(15)); }, 0,
         "invalid index"},
        {"Cipher with no rounds",
         [] {
             // All fifteen round keys are supplied, so the round count 0 is the one thing wrong.
             std::array<StateArray, 15> w{};
             StateArray block{};
             Cipher(0, block, block, w);
         },
         0, "invalid index"},
        {"InvCipher with too few round keys",
         [] {
             // Ten rounds need eleven round keys, one of them for the addition before the first
             // round; ten are one too few.
             std::array<StateArray, 10> w{};
             StateArray block{};
             InvCipher(10, block, block, w);
         },
         0, "invalid index"},
        {"KeyExpansion into too small a schedule",
         [&] {
             // A 128-bit key expands to 4 * (4 + 7) = 44 words, one more than this array holds.
             std::array<Word, 43> w{};
             KeyExpansion(4, key, w);
         },
         0, "invalid index"},
        {"KeyExpansion beyond the round constants",
         [&] {
             std::array<Word, MaxScheduleWords> w{};
             // The schedule has room for the 36 words that Nk = 2 would give. But a round constant
             // at every second word would take 17 of them, and Rcon ends at 0x36, the tenth.
             KeyExpansion(2, key, w);
         },
         0, "invalid index"},
    };
    for (const auto& c : cases) {
        // A stop ends the whole process, so each body gets a child of its own and the remaining
        // cases still run.
        const auto result = RunInChild(c.body);
        EXPECT_EQ(result.status, 9) << c.name;
        EXPECT_EQ(result.out, RtsLine(c.number, c.message)) << c.name;
    }
}

// The parameterised tests above run only through these two lines: each is repeated for every value
// of testing::EveryPath(), and PathName supplies the ending of the test names.
INSTANTIATE_TEST_SUITE_P(EveryPath, Stream, testing::EveryPath(), testing::PathName);
INSTANTIATE_TEST_SUITE_P(EveryPath, Padding, testing::EveryPath(), testing::PathName);

}  // namespace
}  // namespace wordcrypt::AES
