// SPDX-License-Identifier: Apache-2.0
// RsaPrivateKey and RsaPublicKey: key generation replayed from an HMAC-DRBG
// seed and its FIPS 186-5 A.1.3 properties checked with GMP (primality,
// sqrt(2) bound, |p - q|, d > 2^(bits/2), exactly `bits` bits) and with
// OpenSSL's RSA_check_key; distinct seeds give distinct primes (3 keys here,
// WORDCRYPT_RSA_KEYS=1000 for the long run); a key from wrong parts is
// refused naming the part; OAEP and PSS round trips at their limits, with
// labels and salt lengths; the primality rounds on known primes and
// composites; one key signing and decrypting on four threads at once.
#include <gmp.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/gmp_oracle.hpp"
#include "wordcrypt/cxx/rsa.hpp"
#include "wordcrypt/cxx/rsa_internal.hpp"

namespace wordcrypt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Mpz;

// Puts the seed into the first four entropy bytes, lowest byte first, and leaves the rest zero:
// 1000 = 0x3e8 gives e8 03 00 00. Equal seeds therefore replay the same stream, and different
// seeds start from different entropy.
HmacDrbg DrbgOf(std::uint32_t seed) {
    std::array<std::uint8_t, 32> entropy{};
    for (int i = 0; i < 4; ++i) entropy[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed >> (8 * i));
    return HmacDrbg(entropy, std::span<const std::uint8_t>(), std::span<const std::uint8_t>());
}

// Goes through hexadecimal text, so the test does not depend on how Number stores its limbs.
// NumberOf is the way back.
void SetMpz(Mpz& z, const Number& n) { mpz_set_str(z.get(), n.to_string(16).c_str(), 16); }

// OpenSSL's RSA_check_key on the key's PKCS #8 DER.
bool OpenSslAccepts(const RsaPrivateKey& key) {
    const secure_bytes der = key.to_der();
    // d2i_AutoPrivateKey moves the pointer it is given past what it has read, so it gets a copy.
    // The bytes stay owned by der, which has to live until the call returns.
    const unsigned char* p = der.data();
    EVP_PKEY* pkey = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
    if (pkey == nullptr) return false;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    // EVP_PKEY_check gives 1 for a good key and 0 or a negative number otherwise, so only 1
    // counts. A null context is tested first; freeing one below does nothing, which lets both
    // outcomes share the same clean-up.
    const bool ok = ctx != nullptr && EVP_PKEY_check(ctx) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

// The A.1.3 properties of a key of `bits` bits, by GMP.
void ExpectFips186Key(const RsaPrivateKey& key, std::size_t bits) {
    Mpz n, p, q, d, t, bound;
    SetMpz(n, key.n());
    SetMpz(p, key.p());
    SetMpz(q, key.q());
    SetMpz(d, key.d());
    EXPECT_EQ(mpz_sizeinbase(n.get(), 2), bits);
    // GMP returns 0 for a composite, 1 for a probable prime and 2 for a certain one, so anything
    // above 0 passes.
    EXPECT_GT(mpz_probab_prime_p(p.get(), 40), 0);
    EXPECT_GT(mpz_probab_prime_p(q.get(), 40), 0);
    // p, q >= sqrt(2) 2^(bits/2 - 1): p^2 >= 2^(bits - 1).
    for (Mpz* prime : {&p, &q}) {
        // Squaring keeps the comparison in integers, as sqrt(2) has no exact value. For 2048 bits
        // each prime's square must reach 2^2047; then p q is at least 2^2047 as well, which is why
        // n cannot come out a bit short.
        mpz_mul(t.get(), prime->get(), prime->get());
        mpz_ui_pow_ui(bound.get(), 2, bits - 1);
        EXPECT_GE(mpz_cmp(t.get(), bound.get()), 0);
    }
    // The difference is taken without its sign because either prime may be the larger. For 2048
    // bits it must exceed 2^(1024 - 100) = 2^924, which keeps the primes from being close
    // together.
    mpz_sub(t.get(), p.get(), q.get());
    mpz_abs(t.get(), t.get());
    mpz_ui_pow_ui(bound.get(), 2, bits / 2 - 100);
    EXPECT_GT(mpz_cmp(t.get(), bound.get()), 0);
    // For 2048 bits d must exceed 2^1024, which rules out a short private exponent.
    mpz_ui_pow_ui(bound.get(), 2, bits / 2);
    EXPECT_GT(mpz_cmp(d.get(), bound.get()), 0);
    EXPECT_TRUE(OpenSslAccepts(key));
}

TEST(RsaKeyGeneration, ReplaysFromItsSeedAndMeetsFips186) {
    // Generation advances the generator's state, so the replay needs a second one from the same
    // seed and not a second call on the first.
    HmacDrbg first = DrbgOf(7);
    HmacDrbg again = DrbgOf(7);
    const RsaPrivateKey key = RsaPrivateKey::generate(2048, first);
    const RsaPrivateKey replayed = RsaPrivateKey::generate(2048, again);
    EXPECT_EQ(key.n(), replayed.n());
    EXPECT_EQ(key.d(), replayed.d());
    ExpectFips186Key(key, 2048);
    // Its result is not compared: the call fails the test only by throwing.
    key.check();
    EXPECT_EQ(key.e(), Number(65537));

    // Sizes off the limbs' multiples, a larger e, and the legacy size.
    HmacDrbg other = DrbgOf(8);
    // 2050 bits need two primes of 1025 bits, one more than a multiple of 64, so the top limb is
    // nearly empty. The same generator runs on through the next calls, so their order decides
    // which keys are made.
    ExpectFips186Key(RsaPrivateKey::generate(2050, other, 65539), 2050);
    ExpectFips186Key(RsaPrivateKey::generate(1024, other, 65537, RsaPrivateKey::Size::legacy), 1024);
    // From this seed the first search for p ends without a prime within A.1.3's
    // 5 (bits/2) draws (found by trying seeds); the generation starts again.
    HmacDrbg failing = DrbgOf(4);
    // For 1024 bits the limit is 5 x 512 = 2560 draws. The seed reaches the restart only while
    // generate consumes the stream in the same way; after a change there a new seed has to be
    // found, because the key would pass these checks without a restart too.
    ExpectFips186Key(RsaPrivateKey::generate(1024, failing, 65537, RsaPrivateKey::Size::legacy), 1024);
    // 1024 is refused here because Size::legacy is not passed, 2047 because it is odd and cannot
    // be split into two primes of equal length, and 8194 and 512 because they lie outside the
    // accepted sizes.
    for (const std::size_t bad : {1024u, 2047u, 8194u, 512u}) {
        EXPECT_THROW(RsaPrivateKey::generate(bad, other), std::invalid_argument) << bad;
    }
    // The exponent must be odd and above 2^16: 3 is odd but too small, while 65536 is 2^16 itself
    // and even.
    EXPECT_THROW(RsaPrivateKey::generate(2048, other, 3), std::invalid_argument);
    EXPECT_THROW(RsaPrivateKey::generate(2048, other, 65536), std::invalid_argument);
}

TEST(RsaKeyGeneration, DistinctSeedsGiveDistinctPrimesThatOpenSslAccepts) {
    const char* setting = std::getenv("WORDCRYPT_RSA_KEYS");
    const int keys = setting != nullptr ? std::atoi(setting) : 3;
    std::cout << "[ keys     ] WORDCRYPT_RSA_KEYS=" << keys << " keys of 2048 bits\n";
    // Holds the p and q of all keys together, so insert reports a prime shared by two keys as well
    // as a key whose p equals its q.
    std::set<std::string> primes;
    for (int i = 0; i < keys; ++i) {
        // Seeds from 1000 upwards stay clear of the small ones used by the other tests. The
        // messages print the seed, and DrbgOf with that number makes the failing key again.
        HmacDrbg drbg = DrbgOf(1000 + static_cast<std::uint32_t>(i));
        const RsaPrivateKey key = RsaPrivateKey::generate(2048, drbg);
        ASSERT_TRUE(OpenSslAccepts(key)) << "seed " << 1000 + i;
        EXPECT_TRUE(primes.insert(key.p().to_string(16)).second) << "seed " << 1000 + i;
        EXPECT_TRUE(primes.insert(key.q().to_string(16)).second) << "seed " << 1000 + i;
    }
}

Number NumberOf(const Mpz& z) { return Number::from_string(z.text(16), 16); }

TEST(RsaPrivateKeyParts, WrongPartsAreRefusedNamingThePart) {
    HmacDrbg drbg = DrbgOf(9);
    const RsaPrivateKey key = RsaPrivateKey::generate(2048, drbg);
    Mpz n, e, d, p, q, p1, q1, lambda, dp, dq, qinv;
    SetMpz(n, key.n());
    SetMpz(e, key.e());
    SetMpz(d, key.d());
    SetMpz(p, key.p());
    SetMpz(q, key.q());
    // A composite "prime" with every other relation right: p' = 3 p (or 5 p...).
    Mpz pc, nc, dc, dpc, dqc, qinvc, pc1;
    // Looks for an odd r for which r p still allows a private exponent and a CRT coefficient. An r
    // is passed over when e has no inverse modulo lcm(r p - 1, q - 1) or q has none modulo r p.
    // Odd values keep r p odd, so it cannot be refused for being even.
    for (unsigned long r = 3;; r += 2) {
        mpz_mul_ui(pc.get(), p.get(), r);
        mpz_sub_ui(pc1.get(), pc.get(), 1);
        mpz_sub_ui(q1.get(), q.get(), 1);
        mpz_lcm(lambda.get(), pc1.get(), q1.get());
        if (mpz_invert(dc.get(), e.get(), lambda.get()) != 0 && mpz_invert(qinvc.get(), q.get(), pc.get()) != 0) break;
    }
    // pc, pc1, q1, dc and qinvc still hold the values of the r that ended the loop, and these
    // lines complete that key. They have to run before anything reuses those variables.
    mpz_mul(nc.get(), pc.get(), q.get());
    mpz_mod(dpc.get(), dc.get(), pc1.get());
    mpz_mod(dqc.get(), dc.get(), q1.get());
    mpz_sub_ui(p1.get(), p.get(), 1);
    // The CRT parts are worked out by GMP and not read from the key, so the comparison of the two
    // DER files below also checks the library's own values.
    mpz_mod(dp.get(), d.get(), p1.get());
    mpz_mod(dq.get(), d.get(), q1.get());
    mpz_invert(qinv.get(), q.get(), p.get());

    const Number N = NumberOf(n), E = NumberOf(e), D = NumberOf(d), P = NumberOf(p), Q = NumberOf(q),
                 DP = NumberOf(dp), DQ = NumberOf(dq), QINV = NumberOf(qinv);
    // The unchanged parts must be accepted first; otherwise the refusals below would not show that
    // the changed part caused them.
    const RsaPrivateKey rebuilt(N, E, D, P, Q, DP, DQ, QINV);
    EXPECT_EQ(rebuilt.to_der(), key.to_der());

    struct Case {
        const char* message;
        // In the order of the constructor's arguments: n, e, d, p, q, dp, dq, qinv.
        std::array<Number, 8> parts;
    };
    // Some changes break more than one relation, so the expected texts also fix the order of the
    // checks. D + 2 no longer matches dp either, yet the d e message must come first; E + 1 breaks
    // d e too, yet the exponent message must win. In the last case the other relations hold, which
    // leaves only the primality of p to refuse.
    const Case cases[] = {
        {"n is not p q", {N + 2, E, D, P, Q, DP, DQ, QINV}},
        {"d e is not 1 mod", {N, E, D + 2, P, Q, DP, DQ, QINV}},
        {"dp is not d mod (p - 1)", {N, E, D, P, Q, DP + 2, DQ, QINV}},
        {"dq is not d mod (q - 1)", {N, E, D, P, Q, DP, DQ + 2, QINV}},
        {"qinv is not the inverse", {N, E, D, P, Q, DP, DQ, QINV + 1}},
        {"public exponent must be odd", {N, E + 1, D, P, Q, DP, DQ, QINV}},
        {"p is not prime", {NumberOf(nc), E, NumberOf(dc), NumberOf(pc), Q, NumberOf(dpc), NumberOf(dqc), NumberOf(qinvc)}},
    };
    for (const Case& c : cases) {
        try {
            const auto& x = c.parts;
            // The checks run in the constructor, so the temporary is enough; the next line is
            // reached only if it did not throw.
            RsaPrivateKey(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const std::invalid_argument& error) {
            // Searches for the text within the message, so the library may add words around it,
            // such as the modulus after "d e is not 1 mod".
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(RsaPrimality, MillerRabinSeparatesPrimesFromCompositesAndPseudoprimes) {
    struct Case {
        std::string hex;
        bool prime;
    };
    // 2^127 - 1 and 2^521 - 1 (Mersenne primes); 3215031751 = 151 x 751 x 28351,
    // a strong pseudoprime to the bases 2, 3, 5 and 7; 2^128 + 1 = 59649589127497217 x
    // 5704689200685129054721; the Carmichael number 561; 2^255 - 19 (prime).
    const Case cases[] = {
        {"7fffffffffffffffffffffffffffffff", true},
        {"1" + std::string(130, 'f'), true},
        {"bfa17dc7", false},
        {"100000000000000000000000000000001", false},
        {"231", false},
        {"7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed", true},
    };
    HmacDrbg drbg = DrbgOf(10);
    for (const Case& c : cases) {
        std::string hex = c.hex;
        // Bytes take two digits each, so an odd count gets a leading zero: 231 becomes 0231 and
        // then the bytes 02 31. Without it the digits would pair up wrongly.
        if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
        Bytes bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        const auto w = RsaKeys::LimbsFromBytes(bytes);
        // Five rounds with a seeded generator, so the outcome repeats from run to run. The number
        // bfa17dc7 would pass if the bases were just 2, 3, 5 and 7.
        EXPECT_EQ(RsaKeys::MillerRabin(w, 5, drbg), c.prime) << c.hex;
    }
    // Trial division finds the small factor of 1223 x (2^127 - 1).
    Mpz m;
    mpz_set_str(m.get(), "7fffffffffffffffffffffffffffffff", 16);
    mpz_mul_ui(m.get(), m.get(), 1223);
    // The product has 138 bits, so (138 + 7) / 8 = 18 bytes. The export below writes the most
    // significant byte first, the order used for the cases above.
    Bytes bytes(static_cast<std::size_t>((mpz_sizeinbase(m.get(), 2) + 7) / 8));
    mpz_export(bytes.data(), nullptr, 1, 1, 0, 0, m.get());
    // The other factor is a 127-bit prime, so only 1223 can give the number away; the table of
    // small primes has to reach at least that far.
    EXPECT_FALSE(RsaKeys::PassesTrialDivision(RsaKeys::LimbsFromBytes(bytes)));
}

TEST(RsaSchemes, OaepAndPssRoundTripAtTheirLimits) {
    HmacDrbg drbg = DrbgOf(11);
    const RsaPrivateKey key = RsaPrivateKey::generate(2048, drbg);
    const RsaPublicKey pub = key.public_key();
    const Bytes label = {'l', 'a', 'b', 'e', 'l'};
    for (const Hash::Algorithm hash : {Hash::Algorithm::Sha1, Hash::Algorithm::Sha256, Hash::Algorithm::Sha384,
                                       Hash::Algorithm::Sha512}) {
        // OAEP spends two digests and two bytes of the block. With a 256-byte modulus SHA-256
        // leaves 256 - 64 - 2 = 190 bytes, and SHA-512 leaves 126.
        const std::size_t longest = key.size() - 2 * Hash::DigestBytes(hash) - 2;
        for (const std::size_t length : {std::size_t{0}, std::size_t{1}, longest}) {
            const Bytes message(length, 0xa5);
            const Bytes ct = pub.encrypt_oaep(message, drbg, hash, label);
            ASSERT_EQ(ct.size(), key.size());
            const secure_bytes back = key.decrypt_oaep(ct, hash, label);
            EXPECT_EQ(Bytes(back.begin(), back.end()), message);
            // Another label, another hash, a changed byte or length: one error.
            EXPECT_THROW(key.decrypt_oaep(ct, hash), rsa_decryption_error);
            // Picks a hash that differs from the one used to encrypt, whichever that was.
            EXPECT_THROW(key.decrypt_oaep(ct, hash == Hash::Algorithm::Sha1 ? Hash::Algorithm::Sha256
                                                                             : Hash::Algorithm::Sha1,
                                          label),
                         rsa_decryption_error);
            Bytes changed = ct;
            changed[ct.size() / 2] ^= 1;
            EXPECT_THROW(key.decrypt_oaep(changed, hash, label), rsa_decryption_error);
            // Without its first byte the ciphertext has 255 bytes. A wrong length must end in the
            // same exception type as damaged padding.
            EXPECT_THROW(key.decrypt_oaep(Bytes(ct.begin() + 1, ct.end()), hash, label), rsa_decryption_error);
        }
        // A message one byte too long is the caller's mistake and is reported as invalid_argument,
        // not as a decryption error.
        EXPECT_THROW(pub.encrypt_oaep(Bytes(longest + 1), drbg, hash), std::invalid_argument);

        const Bytes message = {'m'};
        // No salt, the usual digest length, and a length tied to no digest here; 100 fits even
        // SHA-512, whose limit with this key is 190.
        for (const std::size_t salt : {std::size_t{0}, Hash::DigestBytes(hash), std::size_t{100}}) {
            const Bytes sig = key.sign_pss(message, hash, salt);
            EXPECT_TRUE(pub.verify_pss(message, sig, hash, salt));
            EXPECT_TRUE(pub.verify_pss(message, sig, hash, RsaPublicKey::any_salt_length));
            // The right signature with a wrong salt length is refused: an explicit length is a
            // condition, and only any_salt_length accepts whatever length was used.
            EXPECT_FALSE(pub.verify_pss(message, sig, hash, salt + 1));
            EXPECT_FALSE(pub.verify_pss(Bytes{'n'}, sig, hash, salt));
        }
        // The longest salt: emLen - hLen - 2 bytes.
        const std::size_t longestSalt = key.size() - Hash::DigestBytes(hash) - 2;
        EXPECT_TRUE(pub.verify_pss(message, key.sign_pss(message, hash, longestSalt), hash, longestSalt));
        EXPECT_THROW(key.sign_pss(message, hash, longestSalt + 1), std::invalid_argument);
    }
    // MGF1 over another hash than the message's.
    const Bytes sig = key.sign_pss(label, Hash::Algorithm::Sha256, 32, Hash::Algorithm::Sha1);
    EXPECT_TRUE(pub.verify_pss(label, sig, Hash::Algorithm::Sha256, 32, Hash::Algorithm::Sha1));
    // The signature does not carry the MGF1 hash, so the verifier has to name it; leaving it out
    // selects a different one from the SHA-1 used to sign.
    EXPECT_FALSE(pub.verify_pss(label, sig, Hash::Algorithm::Sha256, 32));
    // SHA-1 is refused for making PKCS #1 v1.5 signatures, though OAEP and PSS accept it above.
    EXPECT_THROW(key.sign_pkcs1v15(label, Hash::Algorithm::Sha1), std::invalid_argument);
}

TEST(RsaThreads, OneKeyServesSeveralThreadsWithTheSystemSource) {
    HmacDrbg drbg = DrbgOf(12);
    const RsaPrivateKey generated = RsaPrivateKey::generate(2048, drbg);
    // The key read again takes the default source, SystemRandom, which
    // threads may share.
    const RsaPrivateKey key = RsaPrivateKey::from_der(generated.to_der());
    const RsaPublicKey pub = key.public_key();
    std::vector<std::thread> threads;
    // One slot for each thread. The vector has its full size before the first thread starts and
    // each thread writes only its own element, so no lock is needed.
    std::vector<int> good(4, 0);
    for (std::size_t t = 0; t < good.size(); ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and has to stay alive until the joins below.
        threads.emplace_back([&, t] {
            SystemRandom random;
            for (int i = 0; i < 4; ++i) {
                // The message names its thread and round, so a result mixed up between threads
                // shows as a mismatch.
                const Bytes message = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i)};
                const secure_bytes back = key.decrypt_oaep(pub.encrypt_oaep(message, random));
                const bool ok = Bytes(back.begin(), back.end()) == message &&
                                pub.verify_pss(message, key.sign_pss(message));
                // The threads only count, and the comparison is made on the main thread after the
                // joins, which also make the counts visible to it.
                good[t] += ok ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(good, std::vector<int>(4, 4));
}

}  // namespace
}  // namespace wordcrypt
