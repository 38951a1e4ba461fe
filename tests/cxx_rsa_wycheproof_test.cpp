// SPDX-License-Identifier: Apache-2.0
// RsaPrivateKey and RsaPublicKey on Project Wycheproof's RSA files
// (tests/data/wycheproof/rsa, sources in SOURCES.md there): OAEP decryption,
// PSS verification, PKCS #1 v1.5 verification and deterministic PKCS #1 v1.5
// signing. Every "valid" case is accepted (or reproduced byte for byte),
// every "invalid" one rejected; "acceptable" cases may go either way and
// are counted. The keys are read from the files' PKCS #8 and
// SubjectPublicKeyInfo DER, so the key file reader and the key check run on
// 55 keys of 1024 to 8192 bits made elsewhere. The 45 OAEP cases of 8192-bit
// keys (two seconds of a Release run, minutes under emulation) run when
// WORDCRYPT_RSA_LONG_TESTS is set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/json.hpp"
#include "wordcrypt/cxx/rsa.hpp"

namespace wordcrypt {
namespace {

using testing::Json;
using testing::JsonReader;
using Bytes = std::vector<std::uint8_t>;

// Reads two digits for each byte; an empty string gives an empty vector.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// WORDCRYPT_TEST_DATA is a macro that has to be defined when this test is compiled; it names the
// directory that holds the vectors.
Json Load(const std::string& name) {
    return JsonReader(testing::ReadFile(std::string(WORDCRYPT_TEST_DATA) + "/wycheproof/rsa/" + name)).Document();
}

// An unknown name gives nullopt and not a default, so a file with a hash missing from this table
// cannot be tested quietly with the wrong one.
std::optional<Hash::Algorithm> HashNamed(const std::string& name) {
    static const std::map<std::string, Hash::Algorithm> names = {
        {"SHA-1", Hash::Algorithm::Sha1},          {"SHA-224", Hash::Algorithm::Sha224},
        {"SHA-256", Hash::Algorithm::Sha256},      {"SHA-384", Hash::Algorithm::Sha384},
        {"SHA-512", Hash::Algorithm::Sha512},      {"SHA-512/224", Hash::Algorithm::Sha512_224},
        {"SHA-512/256", Hash::Algorithm::Sha512_256},
    };
    const auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// The private keys of the files, read once each.
const RsaPrivateKey& PrivateKey(const std::string& pkcs8Hex) {
    // Keyed by the hex text itself, so groups and files that repeat a key share one object.
    // References to elements of a std::map stay valid when others are added, which lets callers
    // keep the result while more keys are read.
    static std::map<std::string, RsaPrivateKey> keys;
    auto it = keys.find(pkcs8Hex);
    // Reading the DER happens only on the first request. If from_der throws, nothing is stored and
    // the exception ends the calling test.
    if (it == keys.end()) it = keys.emplace(pkcs8Hex, RsaPrivateKey::from_der(FromHex(pkcs8Hex))).first;
    return it->second;
}

// The two acceptable counters are only reported; no test compares them with a fixed number.
struct Tally {
    int valid = 0, invalid = 0, acceptableTaken = 0, acceptableRefused = 0;
};

// Checks `accepted` against the case's result and counts it.
void Judge(Tally& tally, const Json& test, bool accepted, const std::string& file) {
    const std::string& result = test["result"].string;
    // Names the file, the case number and its comment, which is enough to find the case in the
    // JSON again.
    const std::string where = file + " tcId " + std::to_string(static_cast<int>(test["tcId"].number)) + " (" +
                              test["comment"].string + ")";
    if (result == "valid") {
        EXPECT_TRUE(accepted) << where;
        ++tally.valid;
    } else if (result == "invalid") {
        EXPECT_FALSE(accepted) << where;
        ++tally.invalid;
    } else {
        // Any result other than "valid" and "invalid" lands here. The conditional selects one of
        // the two counters, and the increment applies to that one.
        ++(accepted ? tally.acceptableTaken : tally.acceptableRefused);
    }
}

void Report(const std::string& what, const Tally& t) {
    std::cout << "[ vectors  ] " << what << ": " << t.valid << " valid, " << t.invalid << " invalid, acceptable "
              << t.acceptableTaken << " accepted / " << t.acceptableRefused << " refused\n";
}

TEST(RsaWycheproof, OaepDecryptionAcceptsEveryValidCaseAndRejectsEveryInvalidOne) {
    // The misc file is listed without a probe; the loops below add the files whose names follow
    // the pattern.
    std::vector<std::string> files = {"rsa_oaep_misc_test.json"};
    for (const char* bits : {"2048", "3072", "4096"}) {
        for (const char* hash : {"sha1", "sha224", "sha256", "sha384", "sha512", "sha512_224", "sha512_256"}) {
            // MGF1 uses either SHA-1 or the message's hash, as in
            // rsa_oaep_2048_sha256_mgf1sha1_test.json and
            // rsa_oaep_2048_sha256_mgf1sha256_test.json.
            for (const bool mgfSha1 : {false, true}) {
                const std::string name = std::string("rsa_oaep_") + bits + "_" + hash + "_mgf1" +
                                         (mgfSha1 ? std::string("sha1") : std::string(hash)) + "_test.json";
                std::ifstream probe(std::string(WORDCRYPT_TEST_DATA) + "/wycheproof/rsa/" + name);
                // Not every combination has a file, so only those that open are kept. For sha1
                // both values of mgfSha1 build the same name, and the second is left out so that
                // its cases are not run and counted twice.
                if (probe && (std::string(hash) != "sha1" || !mgfSha1)) files.push_back(name);
            }
        }
    }
    // The misc file and 21 found by probing. As absent files are passed over silently, this count
    // is what catches missing test data; it has to change when vectors are added or removed.
    ASSERT_EQ(files.size(), 22u);
    // Any value switches the long cases on; only the presence of the variable counts.
    const bool longTests = std::getenv("WORDCRYPT_RSA_LONG_TESTS") != nullptr;
    int skipped = 0;
    Tally tally;
    for (const std::string& file : files) {
        const Json doc = Load(file);
        for (const Json& group : doc["testGroups"].array) {
            // Comes before the key is read, so a skipped group does not cost the reading and
            // checking of its large key either.
            if (group["keySize"].number > 4096 && !longTests) {
                skipped += static_cast<int>(group["tests"].array.size());
                continue;
            }
            const RsaPrivateKey& key = PrivateKey(group["privateKeyPkcs8"].string);
            const auto hash = HashNamed(group["sha"].string);
            const auto mgf = HashNamed(group["mgfSha"].string);
            // Has to come before the loop, which dereferences hash.
            ASSERT_TRUE(hash && mgf) << file;
            for (const Json& test : group["tests"].array) {
                // Stays false when decryption throws rsa_decryption_error, the one exception taken
                // as a refusal. Anything else leaves the test as a failure.
                bool accepted = false;
                try {
                    const secure_bytes m = key.decrypt_oaep(FromHex(test["ct"].string), *hash,
                                                            FromHex(test["label"].string), mgf);
                    // Finishing without an error is not enough to count as accepted: the plaintext
                    // must also equal the expected message.
                    accepted = Bytes(m.begin(), m.end()) == FromHex(test["msg"].string);
                } catch (const rsa_decryption_error&) {
                }
                Judge(tally, test, accepted, file);
            }
        }
    }
    Report("OAEP", tally);
    // Makes the omission visible in the log, since the test passes whether or not these cases ran.
    if (skipped > 0) std::cout << "[ vectors  ] " << skipped << " OAEP cases of 8192-bit keys: set WORDCRYPT_RSA_LONG_TESTS\n";
}

TEST(RsaWycheproof, PssVerificationMatchesEveryCase) {
    Tally tally;
    for (const char* file : {"rsa_pss_2048_sha256_mgf1_32_test.json", "rsa_pss_3072_sha256_mgf1_32_test.json",
                             "rsa_pss_4096_sha256_mgf1_32_test.json", "rsa_pss_misc_test.json"}) {
        const Json doc = Load(file);
        for (const Json& group : doc["testGroups"].array) {
            const RsaPublicKey key = RsaPublicKey::from_der(FromHex(group["publicKeyDer"].string));
            const auto hash = HashNamed(group["sha"].string);
            const auto mgf = HashNamed(group["mgfSha"].string);
            ASSERT_TRUE(hash && mgf) << file;
            // The group fixes the salt length, and verification insists on it; JSON numbers need
            // the conversion to a byte count.
            const auto saltLength = static_cast<std::size_t>(group["sLen"].number);
            for (const Json& test : group["tests"].array) {
                const Bytes msg = FromHex(test["msg"].string);
                const Bytes sig = FromHex(test["sig"].string);
                // A bad signature is expected to give false. No exception is caught here, so one
                // thrown for a malformed signature would fail the test and not count as a refusal.
                const bool accepted = key.verify_pss(msg, sig, *hash, saltLength, mgf);
                Judge(tally, test, accepted, file);
                // With the salt length left open, a valid signature stays valid.
                if (test["result"].string == "valid") {
                    // Only valid cases are tried this way: a signature that is invalid just for
                    // its salt length could rightly pass once the length is left open.
                    EXPECT_TRUE(key.verify_pss(msg, sig, *hash, RsaPublicKey::any_salt_length, mgf)) << file;
                }
            }
        }
    }
    Report("PSS", tally);
}

TEST(RsaWycheproof, Pkcs1v15VerificationMatchesEveryCase) {
    Tally tally;
    for (const char* file : {"rsa_signature_2048_sha256_test.json", "rsa_signature_3072_sha256_test.json",
                             "rsa_signature_4096_sha256_test.json"}) {
        const Json doc = Load(file);
        for (const Json& group : doc["testGroups"].array) {
            const RsaPublicKey key = RsaPublicKey::from_der(FromHex(group["publicKeyDer"].string));
            const auto hash = HashNamed(group["sha"].string);
            for (const Json& test : group["tests"].array) {
                // Signatures of the wrong length or form go in as they are in the file; the
                // verifier has to answer false for them without throwing.
                Judge(tally, test, key.verify_pkcs1v15(FromHex(test["msg"].string), FromHex(test["sig"].string), *hash),
                      file);
            }
        }
    }
    Report("PKCS #1 v1.5 verification", tally);
}

TEST(RsaWycheproof, Pkcs1v15SigningReproducesEverySignature) {
    Tally tally;
    for (const char* file : {"rsa_pkcs1_2048_sig_gen_test.json", "rsa_pkcs1_3072_sig_gen_test.json",
                             "rsa_pkcs1_4096_sig_gen_test.json"}) {
        const Json doc = Load(file);
        for (const Json& group : doc["testGroups"].array) {
            // Comes from the cache shared with the OAEP test, so a key that appears again is not
            // read twice.
            const RsaPrivateKey& key = PrivateKey(group["privateKeyPkcs8"].string);
            // The group's public key files name the same key.
            const RsaPublicKey spki = RsaPublicKey::from_der(FromHex(group["keyDer"].string));
            // The PKCS #1 form is requested by name, while the call above relies on the default,
            // SubjectPublicKeyInfo.
            const RsaPublicKey pkcs1 = RsaPublicKey::from_der(FromHex(group["keyAsn"].string), RsaKeyFormat::pkcs1);
            EXPECT_EQ(spki.n(), key.n());
            EXPECT_EQ(pkcs1.n(), key.n());
            // Writing the key back must give the file's exact bytes, which checks the writer as
            // well as the reader.
            EXPECT_EQ(spki.to_der(), FromHex(group["keyDer"].string));
            const auto hash = HashNamed(group["sha"].string);
            const bool supported = hash != Hash::Algorithm::Sha1;
            for (const Json& test : group["tests"].array) {
                const Bytes msg = FromHex(test["msg"].string);
                if (!supported) {
                    // SHA-1 signatures are not made here (the files call them acceptable).
                    EXPECT_THROW(key.sign_pkcs1v15(msg, *hash), std::invalid_argument);
                    // Counted as a refusal, so a SHA-1 case that the file called valid would fail
                    // here.
                    Judge(tally, test, false, file);
                    continue;
                }
                const Bytes sig = key.sign_pkcs1v15(msg, *hash);
                // PKCS #1 v1.5 padding has no random part, so the signature must equal the file's
                // byte for byte.
                Judge(tally, test, sig == FromHex(test["sig"].string), file);
                // Checks the public key derived from the private one together with the verifier,
                // on the signature just made.
                EXPECT_TRUE(key.public_key().verify_pkcs1v15(msg, sig, *hash));
            }
        }
    }
    Report("PKCS #1 v1.5 signing", tally);
}

}  // namespace
}  // namespace wordcrypt
