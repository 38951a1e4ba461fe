// SPDX-License-Identifier: Apache-2.0
// The C++ layer's hash, HMAC and HKDF classes: their own behaviour (restart
// after finish, copies that fork, limits), with expected values from FIPS 180
// examples, RFC 4231 and RFC 5869, and OpenSSL. The module's vectors are in
// hash_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "wordcrypt/cxx/paths.hpp"
#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/wordcrypt.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/openssl_hash.hpp"
#include "tests/common/vector_file.hpp"

namespace wordcrypt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::HexBytes;

// Runs the hash, HMAC and HKDF classes in pieces and in one call, and compares the results with
// fixed values, with one another and with OpenSSL. Text views characters as bytes without copying
// them, so its argument must outlive the span, as the string literals here do; AsBytes turns a
// digest into a vector that can be compared with HexBytes. The last test works from outside: it
// starts a probe program for each value of an environment variable and reads what it prints.
std::span<const std::uint8_t> Text(std::string_view s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Needs only begin() and end(), so one helper serves digests of different lengths.
template <class Digest>
Bytes AsBytes(const Digest& d) {
    return Bytes(d.begin(), d.end());
}

// FIPS 180-2 Appendix B.1, C.1 and the SHA-224/SHA-512/t examples of the
// NIST "examples with intermediate values": the digests of "abc".
TEST(CxxHash, OneShotFunctionsGiveTheDigestsOfAbc) {
    const auto abc = Text("abc");
    EXPECT_EQ(AsBytes(sha1(abc)), HexBytes("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(AsBytes(sha224(abc)), HexBytes("23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"));
    EXPECT_EQ(AsBytes(sha256(abc)), HexBytes("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(AsBytes(sha384(abc)), HexBytes("cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
                                             "8086072ba1e7cc2358baeca134c825a7"));
    EXPECT_EQ(AsBytes(sha512(abc)), HexBytes("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                             "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"));
    EXPECT_EQ(AsBytes(sha512_224(abc)), HexBytes("4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa"));
    EXPECT_EQ(AsBytes(sha512_256(abc)),
              HexBytes("53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23"));
    // Checked at compile time. Truncation changes the digest size only: SHA-512/224 gives 28 bytes
    // but keeps the 128-byte block.
    static_assert(Sha256::digest_size == 32 && Sha256::block_size == 64);
    static_assert(Sha512_224::digest_size == 28 && Sha512_224::block_size == 128);
}

TEST(CxxHash, FinishRestartsAndCopiesFork) {
    Sha256 h;
    h.update(Text("ab")).update(Text("c"));
    // Copied with "abc" taken in and not yet finished. Adding "d" later must give the digest of
    // "abcd", although h has been finished and reused in between.
    Sha256 fork = h;
    EXPECT_EQ(h.finish(), sha256(Text("abc")));
    // Started again: the next message is alone.
    EXPECT_EQ(h.update(Text("abc")).finish(), sha256(Text("abc")));
    // Nothing was added since the last finish(), so this is the digest of the empty message.
    EXPECT_EQ(h.finish(), sha256({}));
    fork.update(Text("d"));
    EXPECT_EQ(fork.finish(), sha256(Text("abcd")));
    Sha256 assigned;
    assigned.update(Text("xyz"));
    // The assignment must drop the "xyz" already taken in, or the digest below would be that of
    // "xyzabc".
    assigned = fork;  // fork was restarted by finish
    EXPECT_EQ(assigned.update(Text("abc")).finish(), sha256(Text("abc")));
}

// RFC 4231 test case 2 ("Jefe"), streamed, and a copy that reuses the key.
TEST(CxxHmac, StreamsRestartsUnderTheSameKeyAndMatchesOneShot) {
    const auto key = Text("Jefe");
    const auto message = Text("what do ya want for nothing?");
    const Bytes expected = HexBytes("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    Hmac<Sha256> mac(key);
    // Copied before any message, so it holds the key alone and can start further computations.
    const Hmac<Sha256> keyed = mac;
    // The 28 bytes go in as 10 and 18.
    mac.update(message.first(10)).update(message.subspan(10));
    EXPECT_EQ(AsBytes(mac.finish()), expected);
    // No key is passed again: finish() has gone back to the state just after keying.
    EXPECT_EQ(AsBytes(mac.update(message).finish()), expected);
    Hmac<Sha256> copy = keyed;
    EXPECT_EQ(AsBytes(copy.update(message).finish()), expected);
    EXPECT_EQ(AsBytes(hmac<Sha256>(key, message)), expected);
    EXPECT_EQ(AsBytes(hmac<Sha512>(key, message)),
              testing::OpenSslHmac(Hash::Algorithm::Sha512, key, message));
}

// RFC 5869 A.1 and A.3; the limit of 255 outputs.
TEST(CxxHkdf, MatchesRfc5869AndRefusesTooLongOutput) {
    const Bytes ikm(22, 0x0b);
    const Bytes salt = HexBytes("000102030405060708090a0b0c");
    const Bytes info = HexBytes("f0f1f2f3f4f5f6f7f8f9");
    EXPECT_EQ(AsBytes(hkdf_extract<Sha256>(salt, ikm)),
              HexBytes("077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5"));
    // hkdf() takes the key material first and the salt second, hkdf_extract() the other way round.
    // Both are plain bytes, so a swap would compile and only give wrong output.
    EXPECT_EQ(hkdf<Sha256>(ikm, salt, info, 42),
              HexBytes("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
    EXPECT_EQ(hkdf<Sha256>(ikm, {}, {}, 42),
              HexBytes("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"));
    // 255 outputs of 32 bytes, 8160 in all, is the most HKDF can give, because its block counter
    // is a single byte. One byte more is refused.
    EXPECT_EQ(hkdf<Sha256>(ikm, salt, info, 255 * 32).size(), 255u * 32);
    EXPECT_THROW(hkdf<Sha256>(ikm, salt, info, 255 * 32 + 1), std::invalid_argument);
    const auto prk = hkdf_extract<Sha1>(salt, ikm);
    // The limit follows the digest: with SHA-1's 20 bytes it is 5100.
    EXPECT_THROW(hkdf_expand<Sha1>(prk, info, 255 * 20 + 1), std::invalid_argument);
}

// The paths that run, as a fresh process reports them for a value of
// WORDCRYPT_HASH_IMPL: what it names, silently; a name that is no path here
// gives the fastest with one line on the standard error.
TEST(CxxHashPaths, EnvironmentForcesThePathsAndWarnsOnceForUnknownNames) {
    EXPECT_EQ(sha256_implementation(), Hash::Impl::Active256().name);
    EXPECT_EQ(sha512_implementation(), Hash::Impl::Active512().name);
    // The lists start with the path that runs when nothing is forced.
    const std::string best256 = Hash::Impl::Available256().front()->name;
    const std::string best512 = Hash::Impl::Available512().front()->name;
    // The exact text expected from the probe, SHA-256 line first.
    auto lines = [](const std::string& a, const std::string& b) { return "sha256 " + a + "\nsha512 " + b + "\n"; };
    struct Case {
        std::string value, sha256, sha512;
        bool warns;
    };
    // An empty value counts as no choice and gives no warning. In the last row the known name
    // still takes effect for both hashes, and the unknown one beside it only adds the warning.
    std::vector<Case> cases{{"", best256, best512, false},
                            {"portable", "portable", "portable", false},
                            {"sha-nii", best256, best512, true},               // a typo
                            {"portable,ct64", "portable", "portable", true}};  // an AES path's name
    // Pairs each special SHA-256 path with each special SHA-512 path. The value names the SHA-512
    // path first, so the position of a name must not matter.
    for (const auto* a : Hash::Impl::Available256())
        for (const auto* b : Hash::Impl::Available512())
            if (std::string(a->name) != "portable" && std::string(b->name) != "portable")
                cases.push_back({std::string(b->name) + "," + a->name, a->name, b->name, false});
    // Names of paths that exist on some processors only. Where neither list has the name, it must
    // be treated like a misspelled one.
    for (const char* elsewhere : {"sha-ni", "armv8-sha2", "armv8-sha512", "avx2"}) {
        bool here = false;
        for (const auto* a : Hash::Impl::Available256()) here = here || std::string(a->name) == elsewhere;
        for (const auto* b : Hash::Impl::Available512()) here = here || std::string(b->name) == elsewhere;
        if (!here) cases.push_back({elsewhere, best256, best512, true});
    }
    for (const Case& c : cases) {
        const testing::ProgramOutput run =
            testing::RunProgramWith(HASH_PATHS_PROBE_PATH, "WORDCRYPT_HASH_IMPL", c.value);
        EXPECT_EQ(run.status, 0) << c.value;
        EXPECT_EQ(run.out, lines(c.sha256, c.sha512)) << c.value;
        if (!c.warns) {
            EXPECT_EQ(run.err, "") << c.value;
            continue;
        }
        // One line feed means one line, even when both hashes fall back.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The space after the value makes sure that it is quoted whole and not cut short.
        EXPECT_NE(run.err.find("WORDCRYPT_HASH_IMPL=" + c.value + " "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("running " + c.sha256 + " / " + c.sha512), std::string::npos) << run.err;
        // The message must also list the names that would have been accepted here.
        for (const auto* a : Hash::Impl::Available256()) EXPECT_NE(run.err.find(a->name), std::string::npos) << run.err;
        for (const auto* b : Hash::Impl::Available512()) EXPECT_NE(run.err.find(b->name), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace wordcrypt
