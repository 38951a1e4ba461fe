// SPDX-License-Identifier: Apache-2.0
// The hash module against published vectors and OpenSSL: the NIST CAVP SHAVS
// byte-oriented files (short, long and Monte Carlo) for every SHA-2 function,
// the FIPS 180 examples for SHA-1, the CAVP HMAC file and RFC 4231, RFC 5869
// for HKDF, the CAVP HMAC_DRBG files (with and without reseed), and random
// messages fed in random pieces against OpenSSL; each on every compression
// path this processor has. Sources: tests/data/{sha2,hmac,drbg}/SOURCES.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/hash/hash_impl.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/openssl_hash.hpp"
#include "tests/common/seed.hpp"
#include "tests/common/vector_file.hpp"

namespace wordcrypt::Hash {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::HexBytes;
using testing::ReadVectors;
using testing::VectorRecord;

// Base seed for the random tests. Each one hands it to SaltedGenerator with a salt of its own: 1
// for the CAVP pieces, and 2, 20 or 40 plus the algorithm's enum value for the OpenSSL tests.
// Changing a salt changes the messages and splits that test draws.
constexpr std::uint64_t DefaultSeed = 20261230;

// Root of the vector files, from a macro the build must define. The tests append paths that begin
// with a slash, so it needs none at its end.
const std::string Data = WORDCRYPT_TEST_DATA;

// The parameter of both parameterized suites. Since `file` becomes part of a gtest name, it may
// hold only letters, digits and underscores and must be unique within its table, hence
// "SHA512_224" with no slash.
struct Function {
    Algorithm algorithm;
    const char* file;  // the CAVP file name's prefix; also the test name
};

// The functions ShaVectors reads files for. An entry added here needs its ShortMsg, LongMsg and
// Monte files under sha2, or the record counts asserted below fail.
constexpr Function Sha2Functions[] = {
    {Algorithm::Sha224, "SHA224"},         {Algorithm::Sha256, "SHA256"},
    {Algorithm::Sha384, "SHA384"},         {Algorithm::Sha512, "SHA512"},
    {Algorithm::Sha512_224, "SHA512_224"}, {Algorithm::Sha512_256, "SHA512_256"},
};

// The functions checked against OpenSSL, which needs no vector files; SHA-1 is therefore in this
// table and not in the one above.
constexpr Function AllFunctions[] = {
    {Algorithm::Sha1, "SHA1"},           {Algorithm::Sha224, "SHA224"},         {Algorithm::Sha256, "SHA256"},
    {Algorithm::Sha384, "SHA384"},       {Algorithm::Sha512, "SHA512"},         {Algorithm::Sha512_224, "SHA512_224"},
    {Algorithm::Sha512_256, "SHA512_256"},
};

// Gives gtest the suffix of each instance, as in
// Sha2/ShaVectors.MonteCarloCheckpointsMatchCavp/SHA256.
std::string FunctionName(const ::testing::TestParamInfo<Function>& info) { return info.param.file; }

// Runs `body` once per set of paths: the i-th SHA-256 path with the i-th
// SHA-512 path (a family's last path repeated when it has fewer), so that
// every path of both families runs; then restores the choice of start-up.
template <class Body>
void OnEveryPath(Body body) {
    const auto p256 = Impl::Available256();
    const auto p512 = Impl::Available512();
    // The longer list sets the number of rounds. With three SHA-256 paths and two SHA-512 paths
    // the index pairs are (0,0), (1,1) and (2,1).
    const std::size_t sets = std::max(p256.size(), p512.size());
    for (std::size_t i = 0; i < sets; ++i) {
        // Clamping to size() - 1 relies on the list not being empty, since 0 - 1 would wrap to the
        // largest size_t. The portable path, which the HashPaths tests expect at the end of both
        // lists, guarantees one entry.
        const Impl::Sha256Path& a = *p256[std::min(i, p256.size() - 1)];
        const Impl::Sha512Path& b = *p512[std::min(i, p512.size() - 1)];
        Impl::Force(a);
        Impl::Force(b);
        // The assertions in the bodies do not say which path was in use; this trace adds both
        // names to a failure raised during the round.
        SCOPED_TRACE(std::string("paths ") + a.name + " / " + b.name);
        // A failed ASSERT inside the lambda returns from the lambda only, so the remaining paths
        // still run and the restoring calls below are still reached.
        body();
    }
    // A forced path outlasts the loop, so without these two calls later code in the process would
    // stay on the last pair. getenv returns null when the variable is unset, and the choosers
    // accept null.
    Impl::Force(Impl::Choose256(std::getenv("WORDCRYPT_HASH_IMPL")));
    Impl::Force(Impl::Choose512(std::getenv("WORDCRYPT_HASH_IMPL")));
}

Bytes DigestOf(Algorithm algorithm, std::span<const std::uint8_t> message) {
    // The callee writes into the caller's span and stops the process if it is too short, so the
    // buffer is sized from the algorithm first.
    Bytes digest(DigestBytes(algorithm));
    Digest(algorithm, message, digest);
    return digest;
}

// The digest of `message` fed in random pieces of 0 to 300 bytes.
Bytes DigestInPieces(Algorithm algorithm, std::span<const std::uint8_t> message, std::mt19937_64& rng) {
    Context context;
    Start(context, algorithm);
    std::size_t done = 0;
    while (done < message.size()) {
        // A draw of 0 feeds an empty piece and leaves `done` where it was, so the loop simply
        // draws again; the minimum keeps the last piece inside the message. A 500-byte message
        // with draws 300, 0 and 250 goes in as 300, 0 and 200 bytes.
        const std::size_t n = std::min<std::size_t>(rng() % 301, message.size() - done);
        Update(context, message.subspan(done, n));
        done += n;
    }
    // An empty update after the last byte must not change the digest. For an empty message the
    // loop never runs and this is the only update.
    Update(context, {});
    Bytes digest(DigestBytes(algorithm));
    Finish(context, digest);
    return digest;
}

Bytes RandomBytes(std::size_t n, std::mt19937_64& rng) {
    Bytes bytes(n);
    // Each byte takes one draw and keeps its low eight bits, so a call advances the generator by n
    // steps and the order of calls decides what later ones return.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

// ------------------------------------------------------------ SHA-2 vectors

class ShaVectors : public ::testing::TestWithParam<Function> {};

TEST_P(ShaVectors, ShortAndLongMessagesMatchCavpInOneCallAndInPieces) {
    const Function f = GetParam();
    std::vector<VectorRecord> records;
    for (const char* kind : {"ShortMsg", "LongMsg"}) {
        auto part = ReadVectors(Data + "/sha2/" + f.file + kind + ".rsp", "Len");
        records.insert(records.end(), part.begin(), part.end());
    }
    // Guards the loops below: with an empty or cut-off record list they would pass while checking
    // little or nothing.
    ASSERT_GE(records.size(), 129u);
    // Created outside OnEveryPath, so each path continues the same stream and splits the messages
    // differently from the path before it.
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 1);
    OnEveryPath([&] {
        for (const VectorRecord& r : records) {
            // Len counts bits, so Len = 24 means 3 bytes. For Len = 0 the file still supplies one
            // zero byte, which would be hashed as a one-byte message if the resize did not drop
            // it.
            const std::size_t bits = std::stoul(r.get("Len"));
            Bytes message = r.bytes("Msg");
            message.resize(bits / 8);  // "Msg = 00" for the empty message
            const Bytes expected = r.bytes("MD");
            ASSERT_EQ(DigestOf(f.algorithm, message), expected) << "Len = " << bits;
            ASSERT_EQ(DigestInPieces(f.algorithm, message, rng), expected) << "Len = " << bits << " in pieces";
        }
    });
}

// SHAVS section 6.4: from each seed, 1,000 digests of the last three
// digests' concatenation; the last is the checkpoint and the next seed.
TEST_P(ShaVectors, MonteCarloCheckpointsMatchCavp) {
    const Function f = GetParam();
    const auto records = ReadVectors(Data + "/sha2/" + f.file + "Monte.rsp", "COUNT");
    // The exact count also makes the call to front() below valid.
    ASSERT_EQ(records.size(), 100u);
    const std::size_t n = DigestBytes(f.algorithm);
    OnEveryPath([&] {
        // The seed stands in the file's section header, not in a record of its own. It is read
        // anew for each path because the chain overwrites `seed` as it goes.
        Bytes seed = HexBytes(records.front().sections.at("Seed"));
        // Holds the last three digests, oldest first: 96 bytes for SHA-256.
        Bytes window(3 * n);
        for (const VectorRecord& r : records) {
            // Each checkpoint round starts with three copies of its seed, as if the three
            // preceding digests had all been equal.
            for (int i = 0; i < 3; ++i) std::copy(seed.begin(), seed.end(), window.begin() + i * n);
            Bytes next(n);
            // Starting at 3 accounts for the three seed copies; 3 to 1002 makes 1,000 digests.
            for (int i = 3; i < 1003; ++i) {
                Digest(f.algorithm, window, next);
                // Drops the oldest digest and appends the new one. For n = 32, bytes 32 to 95 move
                // down to 0 to 63 and the new digest fills 64 to 95. The ranges overlap, which
                // std::copy permits here because the destination starts before the source. The
                // shift must come first, or the append would overwrite a digest still needed.
                std::copy(window.begin() + n, window.end(), window.begin());
                std::copy(next.begin(), next.end(), window.end() - n);
            }
            // Each seed is the previous result, so one wrong digest spoils all later ones; ASSERT
            // stops this path at the first bad checkpoint.
            ASSERT_EQ(next, r.bytes("MD")) << "COUNT = " << r.get("COUNT");
            seed = next;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Sha2, ShaVectors, ::testing::ValuesIn(Sha2Functions), FunctionName);

// FIPS 180-2 Appendix A: the three SHA-1 examples ("abc", the 448-bit
// message, one million "a").
TEST(Sha1, MatchesFips180Examples) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The lengths differ in how padding falls. "abc" fits one block. The 56-byte message needs a
    // second, since 56 + 1 + 8 = 65 exceeds 64. The million bytes fill exactly 15,625 blocks, so
    // the padding takes a block to itself.
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        const Bytes message(c.message.begin(), c.message.end());
        // The substr keeps a failure of the million-byte case from printing the whole message; the
        // other two are shorter than 60 characters and appear in full.
        EXPECT_EQ(DigestOf(Algorithm::Sha1, message), HexBytes(c.digest)) << c.message.substr(0, 60);
    }
}

// --------------------------------------------------------------- OpenSSL

class HashOpenSsl : public ::testing::TestWithParam<Function> {};

// Lengths 0 to 10,000 with the block boundaries of both families among
// them, in random pieces, against OpenSSL's EVP digests.
TEST_P(HashOpenSsl, RandomMessagesInRandomPiecesMatchOpenSsl) {
    const Function f = GetParam();
    // The enum value in the salt gives each function its own messages and splits.
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 2 + static_cast<std::uint64_t>(f.algorithm));
    const std::size_t cases = testing::TestCases(60);
    std::vector<Bytes> messages;
    // The lengths straddle the points where padding spills into another block. With 64-byte blocks
    // and an 8-byte length field, 55 + 1 + 8 = 64 still fits and 56 does not; 119 and 120 repeat
    // this one block later. With 128-byte blocks and a 16-byte length field, 111 + 1 + 16 = 128
    // fits and 112 does not.
    for (std::size_t length : {0, 1, 55, 56, 63, 64, 65, 111, 112, 119, 120, 127, 128, 129, 10000})
        messages.push_back(RandomBytes(length, rng));
    for (std::size_t i = 0; i < cases; ++i) messages.push_back(RandomBytes(rng() % 10001, rng));
    OnEveryPath([&] {
        for (const Bytes& m : messages) {
            const Bytes expected = testing::OpenSslDigest(f.algorithm, m);
            ASSERT_EQ(DigestInPieces(f.algorithm, m, rng), expected) << "length " << m.size();
            ASSERT_EQ(DigestOf(f.algorithm, m), expected) << "length " << m.size();
        }
    });
}

// A copied context finishes the prefix it holds with each suffix alone.
TEST_P(HashOpenSsl, CopiedContextHashesCommonPrefixOnce) {
    const Function f = GetParam();
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 20 + static_cast<std::uint64_t>(f.algorithm));
    // 200 bytes leave a partly filled block in both families: 200 = 3 * 64 + 8 = 128 + 72. The
    // copy must therefore carry the buffered bytes and the length as well as the chaining value.
    // The 56-byte suffix then completes a block exactly in both, as 8 + 56 = 64 and 72 + 56 = 128.
    const Bytes prefix = RandomBytes(200, rng);
    Context common;
    Start(common, f.algorithm);
    Update(common, prefix);
    for (std::size_t length : {0, 5, 56, 300}) {
        const Bytes suffix = RandomBytes(length, rng);
        // Only the copy is updated and finished. `common` must stay untouched, because the next
        // suffix starts from it again; state shared between the two would show as a wrong digest
        // in a later round.
        Context fork = common;
        Update(fork, suffix);
        Bytes digest(DigestBytes(f.algorithm));
        Finish(fork, digest);
        Bytes whole = prefix;
        whole.insert(whole.end(), suffix.begin(), suffix.end());
        EXPECT_EQ(digest, testing::OpenSslDigest(f.algorithm, whole)) << "suffix " << length;
    }
}

// Keys below, at and above the block size, random messages in pieces.
TEST_P(HashOpenSsl, HmacOfRandomKeysAndMessagesMatchesOpenSsl) {
    const Function f = GetParam();
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 40 + static_cast<std::uint64_t>(f.algorithm));
    const std::size_t block = BlockBytes(f.algorithm);
    OnEveryPath([&] {
        // HMAC pads a key of up to one block with zeros and hashes a longer one first, so the
        // treatment changes between `block` and `block + 1`. For SHA-256 the lengths are 0, 1, 63,
        // 64, 65 and 192.
        for (std::size_t keyLength : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block}) {
            const Bytes key = RandomBytes(keyLength, rng);
            // The length can be 0, in which case the loop below does not run and HmacFinish
            // follows HmacStart directly.
            const Bytes message = RandomBytes(rng() % 2000, rng);
            HmacContext context;
            HmacStart(context, f.algorithm, key);
            for (std::size_t done = 0; done < message.size();) {
                const std::size_t n = std::min<std::size_t>(rng() % 200, message.size() - done);
                HmacUpdate(context, std::span(message).subspan(done, n));
                done += n;
            }
            Bytes mac(DigestBytes(f.algorithm));
            HmacFinish(context, mac);
            ASSERT_EQ(mac, testing::OpenSslHmac(f.algorithm, key, message)) << "key of " << keyLength << " bytes";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(All, HashOpenSsl, ::testing::ValuesIn(AllFunctions), FunctionName);

// ---------------------------------------------------------------- HMAC

Algorithm HmacAlgorithmOfL(const std::string& l) {
    // L is the digest length in bytes. It cannot tell SHA-224 from SHA-512/224 or SHA-256 from
    // SHA-512/256, and 28 and 32 are taken as the SHA-2 functions of the 64-byte block family. Any
    // value not listed, "64" included, falls through to SHA-512.
    if (l == "20") return Algorithm::Sha1;
    if (l == "28") return Algorithm::Sha224;
    if (l == "32") return Algorithm::Sha256;
    if (l == "48") return Algorithm::Sha384;
    return Algorithm::Sha512;
}

TEST(Hmac, MatchesCavpVectorsTruncatedToTlen) {
    const auto records = ReadVectors(Data + "/hmac/HMAC.rsp", "Count");
    ASSERT_EQ(records.size(), 1575u);
    OnEveryPath([&] {
        for (const VectorRecord& r : records) {
            const Algorithm algorithm = HmacAlgorithmOfL(r.sections.at("L"));
            Bytes mac(DigestBytes(algorithm));
            Hmac(algorithm, r.bytes("Key"), r.bytes("Msg"), mac);
            // The function yields the full MAC, and the file lists only its leftmost Tlen bytes.
            // Tlen counts bytes, unlike the Len of the SHA files: with L = 32 and Tlen = 16 the
            // first 16 of 32 bytes are compared.
            mac.resize(std::stoul(r.get("Tlen")));
            ASSERT_EQ(mac, r.bytes("Mac")) << "L = " << r.sections.at("L") << ", Count = " << r.get("Count");
        }
    });
}

TEST(Hmac, MatchesRfc4231) {
    const struct {
        Algorithm algorithm;
        const char* file;
    } files[] = {{Algorithm::Sha224, "sha224"},
                 {Algorithm::Sha256, "sha256"},
                 {Algorithm::Sha384, "sha384"},
                 {Algorithm::Sha512, "sha512"}};
    for (const auto& file : files) {
        const auto records = ReadVectors(Data + "/hmac/rfc-4231-" + file.file + ".txt", "Len");
        ASSERT_EQ(records.size(), 6u) << file.file;
        // These records are compared at full digest length, with no truncation. EXPECT lets the
        // loop go on, so one run reports each record that differs.
        for (const VectorRecord& r : records) {
            Bytes mac(DigestBytes(file.algorithm));
            Hmac(file.algorithm, r.bytes("Key"), r.bytes("Msg"), mac);
            EXPECT_EQ(mac, r.bytes("MD")) << file.file << " at line " << r.line;
        }
    }
}

// ---------------------------------------------------------------- HKDF

TEST(Hkdf, MatchesRfc5869) {
    std::size_t seen = 0;
    for (const char* file : {"rfc-5869-HKDF-SHA256.txt", "rfc-5869-HKDF-SHA1.txt"}) {
        for (const VectorRecord& r : ReadVectors(Data + "/hmac/" + file, "COUNT")) {
            // A hash name other than "SHA-256" is taken as SHA-1, which is enough for the two
            // files listed.
            const Algorithm algorithm = r.get("Hash") == "SHA-256" ? Algorithm::Sha256 : Algorithm::Sha1;
            Bytes prk(DigestBytes(algorithm));
            HkdfExtract(algorithm, r.bytes("salt"), r.bytes("IKM"), prk);
            EXPECT_EQ(prk, r.bytes("PRK")) << file << " COUNT " << r.get("COUNT");
            Bytes okm(std::stoul(r.get("L")));
            // Expansion starts from the PRK computed above, not the file's, so an error in the
            // extract step shows up in both comparisons. ASSERT, because a refused call would
            // leave nothing worth comparing in `okm`.
            ASSERT_TRUE(HkdfExpand(algorithm, prk, r.bytes("info"), okm));
            EXPECT_EQ(okm, r.bytes("OKM")) << file << " COUNT " << r.get("COUNT");
            ++seen;
        }
    }
    // The total over both files; without it a file that yielded no records would pass unnoticed.
    EXPECT_EQ(seen, 7u);
}

// RFC 5869 section 2.3: L <= 255 * HashLen. The longest output is the
// shorter ones' extension (T(1) || T(2) || ...), and one byte more is refused.
TEST(Hkdf, ExpandsUpTo255BlocksAndRefusesMore) {
    const Bytes prk(32, 0x0b);
    const Bytes info = {1, 2, 3};
    // 255 * 32 = 8,160 bytes, the limit for SHA-256: the block counter is a single byte that
    // starts at 1, so 255 is its last value.
    Bytes longest(255 * 32);
    ASSERT_TRUE(HkdfExpand(Algorithm::Sha256, prk, info, longest));
    // 33 bytes take all of T(1) and one byte of T(2), so this also covers a last block that is cut
    // short.
    Bytes shorter(33);
    ASSERT_TRUE(HkdfExpand(Algorithm::Sha256, prk, info, shorter));
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), longest.begin()));
    // T(255) by hand from T(254): HMAC(PRK, T(254) || info || 0xff).
    Bytes last(longest.end() - 64, longest.end() - 32);
    // `last` holds T(254), bytes 8,096 to 8,127 of the output. Appending info and the counter byte
    // 0xff (255) rebuilds the HMAC input for T(255), which OpenSSL then computes independently.
    last.insert(last.end(), info.begin(), info.end());
    last.push_back(0xff);
    EXPECT_EQ(testing::OpenSslHmac(Algorithm::Sha256, prk, last), Bytes(longest.end() - 32, longest.end()));
    // One byte over the limit, filled with a marker so that a partial write before the refusal
    // would be seen.
    Bytes tooLong(255 * 32 + 1, 0xaa);
    EXPECT_FALSE(HkdfExpand(Algorithm::Sha256, prk, info, tooLong));
    EXPECT_TRUE(std::all_of(tooLong.begin(), tooLong.end(), [](std::uint8_t b) { return b == 0xaa; }));
}

// ------------------------------------------------------------ HMAC_DRBG

Algorithm DrbgAlgorithm(const VectorRecord& r) {
    const struct {
        const char* section;
        Algorithm algorithm;
    } names[] = {{"SHA-1", Algorithm::Sha1},           {"SHA-224", Algorithm::Sha224},
                 {"SHA-256", Algorithm::Sha256},       {"SHA-384", Algorithm::Sha384},
                 {"SHA-512", Algorithm::Sha512},       {"SHA-512/224", Algorithm::Sha512_224},
                 {"SHA-512/256", Algorithm::Sha512_256}};
    // The section names are matched as whole keys, so "SHA-512" does not match a record under
    // "SHA-512/224" and the order of the table does not matter.
    for (const auto& n : names)
        if (r.sections.contains(n.section)) return n.algorithm;
    // gtest's fatal macros return without a value and cannot be used in a function that returns
    // one. This records the failure, and the fallback only lets the caller carry on.
    ADD_FAILURE() << "no hash section for the record at line " << r.line;
    return Algorithm::Sha256;
}

// Instantiate, [reseed,] generate, generate: the second output is the
// record's ReturnedBits. Every hash section of the file.
void CheckDrbgFile(const std::string& path, bool reseed) {
    const auto records = ReadVectors(path, "COUNT");
    ASSERT_EQ(records.size(), 1680u);
    for (const VectorRecord& r : records) {
        DrbgState state;
        DrbgStart(state, DrbgAlgorithm(r), r.bytes("EntropyInput"), r.bytes("Nonce"),
                  r.bytes("PersonalizationString"));
        if (reseed) DrbgReseed(state, r.bytes("EntropyInputReseed"), r.bytes("AdditionalInputReseed"));
        // ReturnedBitsLen is in bits: 1024 gives a 128-byte buffer.
        Bytes out(std::stoul(r.sections.at("ReturnedBitsLen")) / 8);
        // The first output is overwritten, not compared, but the call must run because it advances
        // the state the second one starts from. The index passed to bytes() selects between the
        // record's two AdditionalInput values.
        ASSERT_TRUE(DrbgGenerate(state, out, r.bytes("AdditionalInput", 0)));
        ASSERT_TRUE(DrbgGenerate(state, out, r.bytes("AdditionalInput", 1)));
        ASSERT_EQ(out, r.bytes("ReturnedBits")) << path << " at line " << r.line;
        // The counter is 1 after seeding and rises by one with each request, so two requests leave
        // 3. The same value holds with a reseed, which sets it back to 1 before the first request.
        EXPECT_EQ(state.reseedCounter, 3u);
    }
}

TEST(HmacDrbg, MatchesCavpWithoutReseed) { CheckDrbgFile(Data + "/drbg/no_reseed/HMAC_DRBG.rsp", false); }

TEST(HmacDrbg, MatchesCavpWithReseed) { CheckDrbgFile(Data + "/drbg/pr_false/HMAC_DRBG.rsp", true); }

TEST(HmacDrbg, RefusesOversizedRequestAndOverdueReseedWritingNothing) {
    const Bytes entropy(32, 0x11);
    DrbgState state;
    DrbgStart(state, Algorithm::Sha256, entropy, {}, {});
    Bytes big(DrbgMaxRequestBytes + 1, 0xaa);
    EXPECT_FALSE(DrbgGenerate(state, big, {}));
    EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](std::uint8_t b) { return b == 0xaa; }));
    // Cuts the buffer to exactly the limit, which must still be accepted, and shows that the
    // refusal above left the state usable.
    big.resize(DrbgMaxRequestBytes);
    EXPECT_TRUE(DrbgGenerate(state, big, {}));
    // Sets the counter to the value it would have after DrbgReseedInterval requests since seeding,
    // the first at which a request must be refused.
    state.reseedCounter = DrbgReseedInterval + 1;
    Bytes small(16, 0xaa);
    EXPECT_FALSE(DrbgGenerate(state, small, {}));
    EXPECT_EQ(small, Bytes(16, 0xaa));
    // Reseeding brings the counter back into range, so the same 16-byte request now succeeds.
    DrbgReseed(state, entropy, {});
    EXPECT_TRUE(DrbgGenerate(state, small, {}));
}

// --------------------------------------------------------- short buffers

// A digest or MAC buffer shorter than the function's output stops with the
// report for an invalid index before anything is written; one of exactly the
// output's length is enough.
TEST(HashBuffers, ShortDigestOrMacBufferStopsWithInvalidIndex) {
    const Bytes message = {1, 2, 3};
    // Lambdas without captures convert to plain function pointers, so the message and the buffer
    // must come in as parameters. All four use SHA-384, whose output is 48 bytes.
    const struct {
        const char* what;
        void (*run)(const Bytes& message, std::span<std::uint8_t> out);
    } cases[] = {
        {"Finish", [](const Bytes& m, std::span<std::uint8_t> out) {
             Context context;
             Start(context, Algorithm::Sha384);
             Update(context, m);
             Finish(context, out);
         }},
        {"Digest", [](const Bytes& m, std::span<std::uint8_t> out) { Digest(Algorithm::Sha384, m, out); }},
        {"Hmac", [](const Bytes& m, std::span<std::uint8_t> out) { Hmac(Algorithm::Sha384, m, m, out); }},
        {"HkdfExtract",
         [](const Bytes& m, std::span<std::uint8_t> out) { HkdfExtract(Algorithm::Sha384, m, m, out); }},
    };
    for (const auto& c : cases) {
        // The short buffer ends the process, so the call runs in a child, and the parent checks
        // the exit status and the report it printed. 47 bytes is one too few.
        const auto stopped = testing::RunInChild([&] {
            Bytes out(47, 0xee);
            c.run(message, out);
        });
        EXPECT_EQ(stopped.status, 9) << c.what;
        EXPECT_EQ(stopped.out, testing::RtsLine(0, "invalid index")) << c.what;
        const auto fits = testing::RunInChild([&] {
            Bytes out(48, 0xee);
            c.run(message, out);
            // An unchanged marker means the call returned without writing its output. Exit status
            // 1 reports that to the parent, which expects 0.
            if (out == Bytes(48, 0xee)) std::exit(1);
        });
        EXPECT_EQ(fits.status, 0) << c.what;
        EXPECT_EQ(fits.out, "") << c.what;
    }
}

// ------------------------------------------------------------ path choice

// Each test runs in a process of its own under CTest, where nothing has
// forced a path: the paths in use are those WORDCRYPT_HASH_IMPL names (CTest
// runs this test again with "portable").
TEST(HashPaths, PathsInUseAreTheEnvironmentsChoice) {
    const char* list = std::getenv("WORDCRYPT_HASH_IMPL");
    // The addresses are compared, not the names: the active path must be the very object the
    // chooser returns.
    EXPECT_EQ(&Impl::Active256(), &Impl::Choose256(list));
    EXPECT_EQ(&Impl::Active512(), &Impl::Choose512(list));
    // Here the expected path is named directly, so the check does not rest on the choosers alone.
    if (list != nullptr && std::string_view(list) == "portable") {
        EXPECT_EQ(&Impl::Active256(), Impl::GetSha256Portable());
        EXPECT_EQ(&Impl::Active512(), Impl::GetSha512Portable());
    }
}

TEST(HashPaths, EnvironmentListPicksEachFamilysFirstNamedPath) {
    std::string names;
    for (const Impl::Sha256Path* a : Impl::Available256()) names += std::string(" ") + a->name;
    names += " /";
    for (const Impl::Sha512Path* b : Impl::Available512()) names += std::string(" ") + b->name;
    // Leaves a record in the test log of which paths this processor offered, and so which ones
    // OnEveryPath covers.
    std::cout << "[ paths    ]" << names << '\n';
    EXPECT_STREQ(Impl::Choose256("portable").name, "portable");
    EXPECT_STREQ(Impl::Choose512("portable").name, "portable");
    // With no list, or with a list that names no known path, a family falls back to the first path
    // it has available.
    EXPECT_STREQ(Impl::Choose256(nullptr).name, Impl::Available256().front()->name);
    EXPECT_STREQ(Impl::Choose512("no-such-path").name, Impl::Available512().front()->name);
    for (const Impl::Sha256Path* a : Impl::Available256())
        for (const Impl::Sha512Path* b : Impl::Available512()) {
            // Each family skips the names of the other family's paths.
            const std::string list = std::string("unknown,") + b->name + "," + a->name;
            // Both families have a path called "portable", so a list containing it names a path
            // for each. In "unknown,portable,x" the SHA-256 family would take "portable" before x,
            // and the expectation below would not hold.
            const bool shared = std::string_view(a->name) == "portable" || std::string_view(b->name) == "portable";
            if (shared) continue;
            EXPECT_STREQ(Impl::Choose256(list.c_str()).name, a->name) << list;
            EXPECT_STREQ(Impl::Choose512(list.c_str()).name, b->name) << list;
        }
    // Lists with a single known name also cover the portable paths, which the pairs above skip.
    for (const Impl::Sha256Path* a : Impl::Available256())
        EXPECT_STREQ(Impl::Choose256((std::string("unknown,") + a->name).c_str()).name, a->name);
    for (const Impl::Sha512Path* b : Impl::Available512())
        EXPECT_STREQ(Impl::Choose512((std::string("unknown,") + b->name).c_str()).name, b->name);
    EXPECT_STREQ(Impl::GetSha256Portable()->name, "portable");
    // Portable comes last in both lists, so it is the fallback choice only when nothing else is
    // available.
    EXPECT_EQ(Impl::Available256().back(), Impl::GetSha256Portable());
    EXPECT_EQ(Impl::Available512().back(), Impl::GetSha512Portable());
}

}  // namespace
}  // namespace wordcrypt::Hash
