// SPDX-License-Identifier: Apache-2.0
// RSA key files: PKCS #1 RSAPrivateKey and RSAPublicKey (RFC 8017 appendix
// A.1), PKCS #8 PrivateKeyInfo without encryption (RFC 5208 section 5) and
// X.509 SubjectPublicKeyInfo (RFC 5280 section 4.1), in DER and in PEM
// (RFC 7468). Internal to the C++ layer's key classes and their tests.
//
// The reader is strict, so that what it accepts writes back to the same
// bytes: definite lengths in their shortest form, integers in their shortest
// form and not negative, the two-prime version 0 only, the algorithm
// rsaEncryption (1.2.840.113549.1.1.1) with NULL parameters, no attributes,
// a BIT STRING without unused bits, nothing after the outer value; a key of
// at most MaxModulusBits bits. Every fault throws std::invalid_argument
// whose message names the structure and what is wrong. Numbers are
// unsigned big-endian byte strings without leading zeros (zero is empty).
//
// Not constant time: the DER reader and writer branch on the lengths of
// the key's numbers (public for a well-formed key) and on their first bytes
// (sign and shortest form), and base64 decoding branches on each character's
// range (it indexes no table by it). Key files are read and written where an
// observer of timing is not expected.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wordcrypt/platform/wiping.hpp"

namespace wordcrypt::RSAKeyFile {

using Bytes = Heap::WipedVector<std::uint8_t>;

inline constexpr std::size_t MaxModulusBits = 16384;

struct PublicParts {
    Bytes n, e;
};

struct PrivateParts {
    Bytes n, e, d, p, q, dp, dq, qinv;
};

// DER readers and writers.
PrivateParts ReadRsaPrivateKey(std::span<const std::uint8_t> der);
PublicParts ReadRsaPublicKey(std::span<const std::uint8_t> der);
PrivateParts ReadPrivateKeyInfo(std::span<const std::uint8_t> der);
PublicParts ReadSubjectPublicKeyInfo(std::span<const std::uint8_t> der);
Bytes WriteRsaPrivateKey(const PrivateParts& key);
Bytes WriteRsaPublicKey(const PublicParts& key);
Bytes WritePrivateKeyInfo(const PrivateParts& key);
Bytes WriteSubjectPublicKeyInfo(const PublicParts& key);

// PEM labels of the four structures.
inline constexpr std::string_view RsaPrivateKeyLabel = "RSA PRIVATE KEY";
inline constexpr std::string_view RsaPublicKeyLabel = "RSA PUBLIC KEY";
inline constexpr std::string_view PrivateKeyInfoLabel = "PRIVATE KEY";
inline constexpr std::string_view PublicKeyInfoLabel = "PUBLIC KEY";

// "-----BEGIN label-----", the base64 of der in lines of 64 characters,
// "-----END label-----", each line ending in LF.
std::string WritePem(std::string_view label, std::span<const std::uint8_t> der);

// The label and the bytes of the first PEM block of `text`: text before
// the BEGIN line and after the END line is ignored, lines may end in LF or
// CR LF, the base64 text must be canonical (padding where needed, no bits
// set beyond the data) and the END label must be the BEGIN label.
struct PemBlock {
    std::string label;
    Bytes der;
};
PemBlock ReadPem(std::string_view text);

}  // namespace wordcrypt::RSAKeyFile
