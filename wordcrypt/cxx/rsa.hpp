// SPDX-License-Identifier: Apache-2.0
// wordcrypt::RsaPublicKey and RsaPrivateKey: RSA for real secrets (RFC 8017)
// with keys made by FIPS 186-5 appendix A.1.3 from a RandomSource, read and
// written as PKCS #1, PKCS #8 (unencrypted) and SubjectPublicKeyInfo files
// in DER or PEM; RSAES-OAEP, RSASSA-PSS and RSASSA-PKCS1-v1_5 signatures.
// There is no PKCS #1 v1.5 encryption (its padding is an oracle for
// chosen-ciphertext attacks).
//
// Unlike wordcrypt::RsaKey and the module RSA (which keep the design's raw
// primitive on keys from the clock-seeded generator), the private operation
// here is constant time with respect to every secret (rsa/ct_private_internal.hpp:
// fixed-window Montgomery powers with masked table scans, no data-dependent
// subtraction, Garner's recombination without branches), blinded with a
// fresh r^e from the key's RandomSource on every call, and checked with e
// before anything is released: a computation fault throws
// std::runtime_error, never a wrong result. OAEP decryption checks the
// encoding in constant time and fails with one error whatever was wrong.
// The key's parts, blinding values and padding buffers live in wiping
// storage (secure_bytes). Not constant time: key generation and check()
// (their number theory runs on the BigNum module, whose numbers are
// released without wiping), reading and writing key files (lengths and
// encodings), the public operations in e and the lengths everywhere.
//
// Hashes: OAEP and PSS take SHA-1 (legacy), SHA-224, SHA-256, SHA-384,
// SHA-512, SHA-512/224 and SHA-512/256, with MGF1 over the same hash or the
// one given as `mgf1_hash` (SHA-256 with MGF1-SHA-1 is common);
// PKCS #1 v1.5 signatures take SHA-224, SHA-256, SHA-384 and SHA-512 (not
// SHA-1). Another hash throws std::invalid_argument.
//
// Threads: a key is immutable; its operations may run on several threads at
// once when its RandomSource may (the default SystemRandom may; an
// HmacDrbg may not). Copies share the key's parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wordcrypt/cxx/number.hpp"
#include "wordcrypt/cxx/random.hpp"
#include "wordcrypt/cxx/secure.hpp"
#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

// The one error of a failed RSA decryption, whatever was wrong with the
// ciphertext or the label.
class rsa_decryption_error : public std::runtime_error {
public:
    rsa_decryption_error() : std::runtime_error("RSA decryption failed") {}
};

// The file structures of a key. Private: PKCS #1 RSAPrivateKey ("RSA PRIVATE
// KEY") or PKCS #8 PrivateKeyInfo ("PRIVATE KEY"). Public: PKCS #1
// RSAPublicKey ("RSA PUBLIC KEY") or SubjectPublicKeyInfo ("PUBLIC KEY").
enum class RsaKeyFormat { pkcs1, pkcs8, spki = pkcs8 };

// The process-wide SystemRandom that keys use when none is given.
RandomSource& default_random();

class RsaPublicKey {
public:
    // The key (n, e). Throws std::invalid_argument unless n is odd and has
    // 512 to 16384 bits and e is odd with 3 <= e < n.
    RsaPublicKey(const Number& n, const Number& e);

    // From a DER file of `format` (SubjectPublicKeyInfo by default), or from
    // PEM text whose label says the structure. Throws std::invalid_argument
    // naming what is wrong with the file, or with the key as above.
    static RsaPublicKey from_der(std::span<const std::uint8_t> der, RsaKeyFormat format = RsaKeyFormat::spki);
    static RsaPublicKey from_pem(std::string_view pem);
    std::vector<std::uint8_t> to_der(RsaKeyFormat format = RsaKeyFormat::spki) const;
    std::string to_pem(RsaKeyFormat format = RsaKeyFormat::spki) const;

    Number n() const;
    Number e() const;
    // Bits of n, and its length k in bytes (the length of every ciphertext
    // and signature).
    std::size_t bits() const;
    std::size_t size() const;

    // RSAES-OAEP-ENCRYPT with MGF1 over `hash` and a seed from `random`.
    // Throws std::invalid_argument for a message longer than
    // size() - 2 hLen - 2 bytes. Constant time in the message.
    std::vector<std::uint8_t> encrypt_oaep(std::span<const std::uint8_t> message, RandomSource& random,
                                           Hash::Algorithm hash = Hash::Algorithm::Sha256,
                                           std::span<const std::uint8_t> label = {},
                                           std::optional<Hash::Algorithm> mgf1_hash = {}) const;

    // RSASSA-PSS-VERIFY: true when `signature` (size() bytes) is a PSS
    // signature of `message` under `hash` with a salt of `salt_length`
    // bytes, of any length when it is any_salt_length. False for any other
    // signature, its length included.
    static constexpr std::size_t default_salt_length = static_cast<std::size_t>(-1);  // hLen
    static constexpr std::size_t any_salt_length = static_cast<std::size_t>(-2);
    bool verify_pss(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                    Hash::Algorithm hash = Hash::Algorithm::Sha256, std::size_t salt_length = default_salt_length,
                    std::optional<Hash::Algorithm> mgf1_hash = {}) const;

    // RSASSA-PKCS1-V1_5-VERIFY: true when `signature` is exactly the
    // signature of `message` under `hash` (the encoding is compared whole,
    // not parsed).
    bool verify_pkcs1v15(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                         Hash::Algorithm hash = Hash::Algorithm::Sha256) const;

    struct State;

private:
    friend class RsaPrivateKey;
    explicit RsaPublicKey(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    std::shared_ptr<const State> state_;
};

class RsaPrivateKey {
public:
    // Key sizes: 2048 to 8192 bits (a multiple of 2), and 1024 with `legacy`.
    enum class Size { standard, legacy };

    // A new key of exactly `bits` bits by FIPS 186-5 A.1.3: probable primes
    // p and q of bits / 2 bits, each at least sqrt(2) 2^(bits/2 - 1), with
    // |p - q| > 2^(bits/2 - 100) and gcd(e, p - 1) = gcd(e, q - 1) = 1,
    // found by trial division and then the Miller-Rabin rounds of FIPS 186-5
    // table B.1 (5 for primes of 1024 bits, 4 from 1536 bits, 7 for the
    // legacy 512) with bases from `random`; d = e^-1 mod lcm(p - 1, q - 1)
    // with d > 2^(bits/2), dp, dq and qinv; a pairwise consistency check
    // before it is returned. Every draw comes from `random`, in order, so a
    // deterministic source replays the key. The key keeps `random` for its
    // blinding: it must outlive the key. Throws std::invalid_argument for
    // another size or an e that is even or below 65537, and
    // std::runtime_error if the consistency check fails. A search that finds
    // no prime within A.1.3's 5 (bits/2) draws (about 1.5 % of them) makes
    // the generation start again with fresh draws, up to 16 times, then
    // throws std::runtime_error.
    static RsaPrivateKey generate(std::size_t bits, RandomSource& random, std::uint64_t e = 65537,
                                  Size size = Size::standard);

    // A key from its parts, checked as check() does (and d, dp, dq, qinv
    // below their moduli). Throws std::invalid_argument naming the part that
    // is wrong. `random` serves the blinding and the primality rounds and
    // must outlive the key.
    RsaPrivateKey(const Number& n, const Number& e, const Number& d, const Number& p, const Number& q,
                  const Number& dp, const Number& dq, const Number& qinv, RandomSource& random = default_random());

    // From a DER file of `format` (PKCS #8 by default), or from PEM text
    // whose label says the structure; checked as by the constructor. Throws
    // std::invalid_argument naming what is wrong.
    static RsaPrivateKey from_der(std::span<const std::uint8_t> der, RsaKeyFormat format = RsaKeyFormat::pkcs8,
                                  RandomSource& random = default_random());
    static RsaPrivateKey from_pem(std::string_view pem, RandomSource& random = default_random());
    // The file in wiping storage; PEM text in a secure_bytes too (its
    // characters).
    secure_bytes to_der(RsaKeyFormat format = RsaKeyFormat::pkcs8) const;
    secure_bytes to_pem(RsaKeyFormat format = RsaKeyFormat::pkcs8) const;

    RsaPublicKey public_key() const;

    // Checks the key again: n = p q with p and q probable primes (the
    // rounds of generate for their size), d e = 1 mod lcm(p - 1, q - 1),
    // dp = d mod (p - 1), dq = d mod (q - 1), q qinv = 1 mod p. Throws
    // std::invalid_argument naming the first relation that fails.
    void check() const;

    // RSAES-OAEP-DECRYPT. Throws rsa_decryption_error, the same error after
    // the same work, for every ciphertext that is not an OAEP encryption
    // under this key, hash and label (its length included), and
    // std::runtime_error for a computation fault.
    secure_bytes decrypt_oaep(std::span<const std::uint8_t> ciphertext, Hash::Algorithm hash = Hash::Algorithm::Sha256,
                              std::span<const std::uint8_t> label = {},
                              std::optional<Hash::Algorithm> mgf1_hash = {}) const;

    // RSASSA-PSS-SIGN with a salt of `salt_length` bytes (hLen by default)
    // from the key's RandomSource. Throws std::invalid_argument when the
    // salt does not fit the key.
    std::vector<std::uint8_t> sign_pss(std::span<const std::uint8_t> message,
                                       Hash::Algorithm hash = Hash::Algorithm::Sha256,
                                       std::size_t salt_length = RsaPublicKey::default_salt_length,
                                       std::optional<Hash::Algorithm> mgf1_hash = {}) const;

    // RSASSA-PKCS1-V1_5-SIGN.
    std::vector<std::uint8_t> sign_pkcs1v15(std::span<const std::uint8_t> message,
                                            Hash::Algorithm hash = Hash::Algorithm::Sha256) const;

    // The parts as Numbers (the Numbers are not wiped when released).
    Number n() const;
    Number e() const;
    Number d() const;
    Number p() const;
    Number q() const;
    std::size_t bits() const;
    std::size_t size() const;

    struct State;

private:
    explicit RsaPrivateKey(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    std::shared_ptr<const State> state_;
};

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
