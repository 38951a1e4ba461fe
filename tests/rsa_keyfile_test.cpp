// SPDX-License-Identifier: Apache-2.0
// RSA key files (rsa/keyfile_internal.hpp): the four structures of a key made
// by OpenSSL (tests/data/rsa/keys, sources in SOURCES.md there) are read,
// their numbers agree with OpenSSL's modulus text and with each other, and
// writing them again gives OpenSSL's bytes; hand-made faults of DER and PEM
// are refused with a message naming the fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "wordcrypt/rsa/keyfile_internal.hpp"

namespace wordcrypt {
namespace {

using RSAKeyFile::Bytes;

// These tests take RSA keys in and out of DER and PEM, comparing whole outputs byte for byte
// rather than only checking that reading succeeds. Fixture files are loaded as raw strings,
// unwrapped from PEM to DER, parsed into number fields, then written back and compared with the
// text they came from. Malformed inputs come from tables in which a null message marks a control
// that must be accepted, so one loop covers both outcomes. The tests share no state, and each one
// that needs a fixture reads it afresh.
std::string ReadFile(const std::string& name) {
    // Binary mode keeps line ends and DER bytes untranslated, which the exact comparisons depend
    // on.
    std::ifstream in(std::string(WORDCRYPT_TEST_DATA) + "/rsa/keys/" + name, std::ios::binary);
    // A missing file is recorded here without stopping; the function then returns an empty string,
    // so later failures follow from this one.
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Digits are paired by position, so the input must hold no separators. An odd last digit is
// dropped, and writing the bound as i + 1 < size avoids unsigned wraparound on empty input.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Copies the bytes unchanged, so that decoded DER can be compared with file contents and string
// literals.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(RsaKeyFile, OpenSslKeysReadAndWriteBackToTheSameBytes) {
    const std::string modulusText = ReadFile("openssl2048.modulus.txt");
    // 512 hex digits are 256 bytes, or 2048 bits; the fixed count also leaves out the line end
    // after the number.
    const Bytes modulus = FromHex(modulusText.substr(modulusText.find('=') + 1, 512));

    const std::string pk8 = ReadFile("openssl2048.pk8.pem");
    const RSAKeyFile::PemBlock pk8Block = RSAKeyFile::ReadPem(pk8);
    EXPECT_EQ(pk8Block.label, RSAKeyFile::PrivateKeyInfoLabel);
    const std::string pk8Der = ReadFile("openssl2048.pk8.der");
    EXPECT_EQ(Text(pk8Block.der), pk8Der);
    const RSAKeyFile::PrivateParts key = RSAKeyFile::ReadPrivateKeyInfo(pk8Block.der);
    EXPECT_EQ(key.n, modulus);
    EXPECT_EQ(key.e, (Bytes{0x01, 0x00, 0x01}));
    // 1024-bit primes have their top bit set, so DER puts a zero sign byte before them. A size of
    // 128 rather than 129 shows that the parsed fields hold the magnitude alone.
    EXPECT_EQ(key.p.size(), 128u);
    EXPECT_EQ(key.q.size(), 128u);
    EXPECT_EQ(RSAKeyFile::WritePem(RSAKeyFile::PrivateKeyInfoLabel, RSAKeyFile::WritePrivateKeyInfo(key)), pk8);

    const std::string pkcs1 = ReadFile("openssl2048.pkcs1.pem");
    const RSAKeyFile::PemBlock pkcs1Block = RSAKeyFile::ReadPem(pkcs1);
    EXPECT_EQ(pkcs1Block.label, RSAKeyFile::RsaPrivateKeyLabel);
    const RSAKeyFile::PrivateParts same = RSAKeyFile::ReadRsaPrivateKey(pkcs1Block.der);
    // Pointers to members let one loop compare all eight numbers, showing that both private key
    // structures yield the same key.
    for (const auto field : {&RSAKeyFile::PrivateParts::n, &RSAKeyFile::PrivateParts::e, &RSAKeyFile::PrivateParts::d,
                             &RSAKeyFile::PrivateParts::p, &RSAKeyFile::PrivateParts::q, &RSAKeyFile::PrivateParts::dp,
                             &RSAKeyFile::PrivateParts::dq, &RSAKeyFile::PrivateParts::qinv}) {
        EXPECT_EQ(same.*field, key.*field);
    }
    EXPECT_EQ(RSAKeyFile::WritePem(RSAKeyFile::RsaPrivateKeyLabel, RSAKeyFile::WriteRsaPrivateKey(same)), pkcs1);

    const std::string spki = ReadFile("openssl2048.spki.pem");
    const RSAKeyFile::PublicParts pub = RSAKeyFile::ReadSubjectPublicKeyInfo(RSAKeyFile::ReadPem(spki).der);
    EXPECT_EQ(pub.n, modulus);
    // The label of this block is not compared on its own; rebuilding the whole text with the
    // expected label covers it.
    EXPECT_EQ(RSAKeyFile::WritePem(RSAKeyFile::PublicKeyInfoLabel, RSAKeyFile::WriteSubjectPublicKeyInfo(pub)), spki);

    const std::string rsapub = ReadFile("openssl2048.rsapub.pem");
    const RSAKeyFile::PemBlock rsapubBlock = RSAKeyFile::ReadPem(rsapub);
    EXPECT_EQ(rsapubBlock.label, RSAKeyFile::RsaPublicKeyLabel);
    const RSAKeyFile::PublicParts pub1 = RSAKeyFile::ReadRsaPublicKey(rsapubBlock.der);
    EXPECT_EQ(pub1.n, modulus);
    EXPECT_EQ(RSAKeyFile::WritePem(RSAKeyFile::RsaPublicKeyLabel, RSAKeyFile::WriteRsaPublicKey(pub1)), rsapub);
}

// Faults of RSAPublicKey and SubjectPublicKeyInfo, by hand: n = 0x00c5 (197,
// with its sign byte) and e = 3 unless the case says otherwise.
struct DerFault {
    const char* name;
    // May contain spaces for readability; they are removed before decoding.
    const char* hex;
    bool spki;             // read as SubjectPublicKeyInfo, else RSAPublicKey
    // Null means that the input is well formed and must survive reading and writing.
    const char* message;   // a part of the error's text
};

// In the control the outer length is 7: four bytes for n and three for e. A row that adds or
// removes bytes adjusts the enclosing lengths, unless the length itself is the fault, so that the
// reader gets as far as the intended error. For example, the needless zero byte raises the
// integer's length to 3 and the outer length to 8.
constexpr DerFault DerFaults[] = {
    {"well formed (control)", "3007020200c5020103", false, nullptr},
    {"integer with a needless zero byte", "300802030000c5020103", false, "not in its shortest form"},
    {"negative modulus", "30060201c5020103", false, "negative"},
    {"empty integer", "3006020200c50200", false, "empty"},
    {"indefinite length", "30800202 00c5020103 0000", false, "indefinite length"},
    {"long form for a short length", "308107020200c5020103", false, "not in its shortest form"},
    {"bytes after the key", "3007020200c502010300", false, "bytes after the end"},
    {"bytes after the last field", "3008020200c502010302", false, "bytes after the end"},
    {"truncated", "3007020200c50201", false, "runs past the end"},
    {"wrong outer tag", "3107020200c5020103", false, "wrong tag"},
    {"exponent missing", "3004020200c5", false, "publicExponent missing"},
    {"zero modulus", "300602010002 0103", false, "modulus is zero"},
    {"SubjectPublicKeyInfo (control)", "301b300d06092a864886f70d0101010500030a00 3007020200c5020103", true, nullptr},
    {"unused bits", "301b300d06092a864886f70d0101010500030a01 3007020200c5020103", true, "unused bits"},
    {"parameters missing", "3019300b06092a864886f70d010101030a00 3007020200c5020103", true, "parameters missing"},
    {"another algorithm", "301b300d06092a864886f70d0101050500030a00 3007020200c5020103", true,
     "not rsaEncryption"},
};

// Takes its argument by value because it erases from it; a space left in would shift every later
// digit pair.
Bytes FromSpacedHex(std::string hex) {
    std::erase(hex, ' ');
    return FromHex(hex);
}

TEST(RsaKeyFile, MalformedDerIsRefusedNamingTheFault) {
    for (const DerFault& c : DerFaults) {
        const Bytes der = FromSpacedHex(c.hex);
        // Both readers return the same type, which lets the lambda deduce a single return type.
        const auto read = [&] {
            if (c.spki) return RSAKeyFile::ReadSubjectPublicKeyInfo(der);
            return RSAKeyFile::ReadRsaPublicKey(der);
        };
        if (c.message == nullptr) {
            const RSAKeyFile::PublicParts key = read();
            // The sign byte of 0x00c5 is gone after reading; the writer has to restore it for the
            // next comparison to hold.
            EXPECT_EQ(key.n, (Bytes{0xc5})) << c.name;
            const Bytes again =
                c.spki ? RSAKeyFile::WriteSubjectPublicKeyInfo(key) : RSAKeyFile::WriteRsaPublicKey(key);
            EXPECT_EQ(again, der) << c.name;
            continue;
        }
        try {
            read();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

TEST(RsaKeyFile, PrivateKeysOfAnotherVersionOrWithAttributesAreRefused) {
    const RSAKeyFile::PrivateParts key =
        RSAKeyFile::ReadPrivateKeyInfo(RSAKeyFile::ReadPem(ReadFile("openssl2048.pk8.pem")).der);
    Bytes pkcs1 = RSAKeyFile::WriteRsaPrivateKey(key);
    // 30 82 LL LL 02 01 00: the version byte is at offset 6.
    ASSERT_EQ(pkcs1[6], 0x00);
    pkcs1[6] = 0x01;  // two-prime keys only: version 1 is multi-prime
    EXPECT_THROW(RSAKeyFile::ReadRsaPrivateKey(pkcs1), std::invalid_argument);

    Bytes pk8 = RSAKeyFile::WritePrivateKeyInfo(key);
    // An attributes field [0] after privateKey, the outer length grown by 2.
    pk8.insert(pk8.end(), {0xa0, 0x00});
    // The length is stored high byte first in two bytes, and the sum may carry: 04 ff becomes 05
    // 01. Without this update the new field would lie outside the outer structure and would test
    // trailing bytes instead of attributes.
    const std::size_t length = (std::size_t{pk8[2]} << 8 | pk8[3]) + 2;
    pk8[2] = static_cast<std::uint8_t>(length >> 8);
    pk8[3] = static_cast<std::uint8_t>(length);
    try {
        RSAKeyFile::ReadPrivateKeyInfo(pk8);
        ADD_FAILURE() << "attributes accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("attributes"), std::string::npos) << error.what();
    }
}

TEST(RsaKeyFile, PemIsReadStrictlyAndWrittenInLinesOf64) {
    // RFC 4648 section 10's "foob" and "fooba": both paddings.
    const std::string foob = "-----BEGIN X-----\nZm9vYg==\n-----END X-----\n";
    EXPECT_EQ(Text(RSAKeyFile::ReadPem(foob).der), "foob");
    EXPECT_EQ(RSAKeyFile::WritePem("X", Bytes{'f', 'o', 'o', 'b'}), foob);
    // Text around the block and CRLF line ends are accepted, so strictness applies to the block
    // itself.
    EXPECT_EQ(Text(RSAKeyFile::ReadPem("text before\r\n-----BEGIN X-----\r\nZm9vYmE=\r\n-----END X-----\r\nafter").der),
              "fooba");
    // 48 bytes fill one line of 64 characters exactly, and the other 3 make a second line of 4.
    // With all bits set, every six-bit group is 63, which base64 writes as a slash.
    const Bytes long48(48 + 3, 0xff);
    const std::string written = RSAKeyFile::WritePem("Y", long48);
    EXPECT_EQ(written, "-----BEGIN Y-----\n" + std::string(64, '/') + "\n////\n-----END Y-----\n");

    struct Bad {
        const char* text;
        const char* message;
    };
    // "Yh==" differs from "Yg==" only in the low four bits of its second character, which carry no
    // data; ignoring them would give one value two spellings. The last entry is a control: lines
    // shorter than 64 characters are still read.
    for (const Bad& c : {
             Bad{"Zm9vYg==\n", "no BEGIN line"},
             Bad{"-----BEGIN X-----\nZm9vYg==\n", "no END line"},
             Bad{"-----BEGIN X-----\nZm9vYg==\n-----END Y-----\n", "END label differs"},
             Bad{"-----BEGIN X-----\nZm9vYh==\n-----END X-----\n", "padding bits are not zero"},
             Bad{"-----BEGIN X-----\nZm9vYg=\n-----END X-----\n", "multiple of 4"},
             Bad{"-----BEGIN X-----\nZm9v*g==\n-----END X-----\n", "bad base64 character"},
             Bad{"-----BEGIN X-----\nZm9v\nYg==\n-----END X-----\n", nullptr},
         }) {
        if (c.message == nullptr) {
            EXPECT_EQ(Text(RSAKeyFile::ReadPem(c.text).der), "foob");
            continue;
        }
        try {
            RSAKeyFile::ReadPem(c.text);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace wordcrypt
