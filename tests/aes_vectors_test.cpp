// SPDX-License-Identifier: Apache-2.0
// The AES stream interface against published vectors: every record of the
// NIST CAVP AESAVS response files (KAT, MMT and Monte Carlo; ECB and CBC;
// 128, 192 and 256 bits; both directions) and Project Wycheproof's
// aes_cbc_pkcs5_test.json, on each block implementation. Sources:
// tests/data/aes-cavp/SOURCES.md and tests/data/wycheproof/SOURCES.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/aes_stream.hpp"
#include "tests/common/json.hpp"
#include "tests/common/openssl_aes.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt::AES {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FromHex;
using testing::Json;
using testing::JsonReader;
using testing::ReadFile;
using testing::RunStream;
using testing::Setting;


constexpr std::uint64_t DefaultSeed = 20240611;

// A division of `total` bytes into pieces of 0 to 40 bytes.
std::vector<std::size_t> RandomDivision(std::size_t total, std::mt19937_64& rng) {
    std::vector<std::size_t> pieces;
    while (total > 0) {
        const std::size_t n = rng() % (std::min<std::size_t>(total, 40) + 1);
        pieces.push_back(n);
        total -= n;
    }
    if (rng() % 4 == 0) pieces.push_back(0);
    return pieces;
}

// ---------------------------------------------------------------- CAVP

struct CavpRecord {
    bool decrypt = false;
    int count = -1;
    std::map<std::string, Bytes> fields;  // KEY, IV, PLAINTEXT, CIPHERTEXT

    const Bytes& input() const { return fields.at(decrypt ? "CIPHERTEXT" : "PLAINTEXT"); }
    const Bytes& expected() const { return fields.at(decrypt ? "PLAINTEXT" : "CIPHERTEXT"); }
    Bytes iv() const { return fields.contains("IV") ? fields.at("IV") : Bytes{}; }
};

std::vector<CavpRecord> ParseCavp(const std::string& text) {
    std::vector<CavpRecord> records;
    bool decrypt = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line == "[ENCRYPT]" || line == "[DECRYPT]") {
            decrypt = line == "[DECRYPT]";
            continue;
        }
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            ADD_FAILURE() << "unexpected line: " << line;
            continue;
        }
        const std::string name = line.substr(0, eq);
        const std::string value = line.substr(eq + 3);
        if (name == "COUNT") {
            records.push_back(CavpRecord{decrypt, std::stoi(value), {}});
        } else if (!records.empty()) {
            records.back().fields[name] = FromHex(value);
        } else {
            ADD_FAILURE() << "field before the first record: " << line;
        }
    }
    return records;
}

// One Monte Carlo round of AESAVS section 6.4: 1000 chained block
// operations under one key, each through the stream interface; with
// `splitBlocks` every block is given in two pieces cut at a random point.
// Returns the 1000 outputs.
std::vector<Bytes> MonteCarlo(const CavpRecord& r, bool cbc, bool splitBlocks, std::mt19937_64& rng) {
    const Bytes& key = r.fields.at("KEY");
    const Bytes iv = r.iv();
    const auto variant = static_cast<std::uint32_t>(8 * key.size());
    AEScontext ctx =
        cbc ? AES_CBCopen(r.decrypt, false, variant, key, iv) : AESopen(r.decrypt, false, variant, key);
    EXPECT_NE(ctx, nullptr);
    std::vector<Bytes> outputs;
    Bytes in = r.input();
    for (int j = 0; j < 1000; ++j) {
        Bytes out(16);
        std::uint32_t outpos = 0;
        const std::size_t cut = splitBlocks ? rng() % 17 : 16;
        AESprocess(ctx, static_cast<std::uint32_t>(cut), std::span(in).first(cut), out, outpos);
        AESprocess(ctx, static_cast<std::uint32_t>(16 - cut), std::span(in).subspan(cut), out, outpos);
        EXPECT_EQ(outpos, 16u);
        outputs.push_back(out);
        // ECB: the next input is this output. CBC: the IV, then the output
        // of the step before this one (the context does the chaining).
        in = !cbc ? out : j == 0 ? iv : outputs[j - 1];
    }
    Bytes none;
    std::uint32_t outpos = 0;
    AESfinal(ctx, none, outpos);
    EXPECT_EQ(outpos, 0u);
    return outputs;
}

// A response file and the block implementation that runs it.
using FileOnPath = std::tuple<const char*, const Impl::Implementation*>;

// Test names: the file name without ".rsp", then the implementation.
std::string FileStem(const ::testing::TestParamInfo<FileOnPath>& param) {
    const std::string name = std::get<0>(param.param);
    return name.substr(0, name.size() - 4) + "_" + testing::TestNameOf(std::get<1>(param.param));
}

class CavpFile : public testing::OnPath<FileOnPath> {};

TEST_P(CavpFile, EveryRecordThroughTheStreamInOneCallAndInRandomPieces) {
    const std::string name = std::get<0>(GetParam());
    const std::vector<CavpRecord> records =
        ParseCavp(ReadFile(std::string(WORDCRYPT_TEST_DATA) + "/aes-cavp/" + name));
    ASSERT_FALSE(records.empty());
    const bool cbc = name.starts_with("CBC");
    std::mt19937_64 rng(testing::TestSeed(DefaultSeed) + std::hash<std::string>{}(name));
    for (const auto& r : records) {
        SCOPED_TRACE((r.decrypt ? "DECRYPT COUNT = " : "ENCRYPT COUNT = ") + std::to_string(r.count));
        const Setting setting{r.decrypt, cbc, false};
        const Bytes& key = r.fields.at("KEY");
        EXPECT_EQ(RunStream(setting, key, r.iv(), r.input(), {r.input().size()}), r.expected());
        EXPECT_EQ(RunStream(setting, key, r.iv(), r.input(), RandomDivision(r.input().size(), rng)),
                  r.expected());
    }
}

// The whole-message calls of modes.hpp (ECBencrypt ... CBCdecrypt) from an
// AESkey expanded on the path under test: into another array and in place.
TEST_P(CavpFile, EveryRecordThroughTheWholeMessageCallsApartAndInPlace) {
    const std::string name = std::get<0>(GetParam());
    const std::vector<CavpRecord> records =
        ParseCavp(ReadFile(std::string(WORDCRYPT_TEST_DATA) + "/aes-cavp/" + name));
    ASSERT_FALSE(records.empty());
    const bool cbc = name.starts_with("CBC");
    const auto run = [&](AESkey key, const CavpRecord& r, std::span<const std::uint8_t> in,
                         std::span<std::uint8_t> out) {
        if (cbc)
            (r.decrypt ? CBCdecrypt : CBCencrypt)(key, r.iv(), in, out);
        else
            (r.decrypt ? ECBdecrypt : ECBencrypt)(key, in, out);
    };
    for (const auto& r : records) {
        SCOPED_TRACE((r.decrypt ? "DECRYPT COUNT = " : "ENCRYPT COUNT = ") + std::to_string(r.count));
        AESkey key = ExpandKey(r.fields.at("KEY"));
        ASSERT_NE(key, nullptr);
        Bytes apart(r.input().size() + 16, 0xA5);
        run(key, r, r.input(), apart);
        EXPECT_EQ(Bytes(apart.begin(), apart.end() - 16), r.expected());
        EXPECT_EQ(Bytes(apart.end() - 16, apart.end()), Bytes(16, 0xA5)) << "stored past the input's length";
        Bytes inPlace = r.input();
        run(key, r, inPlace, inPlace);
        EXPECT_EQ(inPlace, r.expected());
        ReleaseKey(key);
    }
}

INSTANTIATE_TEST_SUITE_P(
    KnownAnswerAndMultiblock, CavpFile,
    ::testing::Combine(::testing::Values("ECBGFSbox128.rsp", "ECBGFSbox192.rsp", "ECBGFSbox256.rsp",
                                         "ECBKeySbox128.rsp", "ECBKeySbox192.rsp", "ECBKeySbox256.rsp",
                                         "ECBVarKey128.rsp", "ECBVarKey192.rsp", "ECBVarKey256.rsp",
                                         "ECBVarTxt128.rsp", "ECBVarTxt192.rsp", "ECBVarTxt256.rsp",
                                         "ECBMMT128.rsp", "ECBMMT192.rsp", "ECBMMT256.rsp",
                                         "CBCGFSbox128.rsp", "CBCGFSbox192.rsp", "CBCGFSbox256.rsp",
                                         "CBCKeySbox128.rsp", "CBCKeySbox192.rsp", "CBCKeySbox256.rsp",
                                         "CBCVarKey128.rsp", "CBCVarKey192.rsp", "CBCVarKey256.rsp",
                                         "CBCVarTxt128.rsp", "CBCVarTxt192.rsp", "CBCVarTxt256.rsp",
                                         "CBCMMT128.rsp", "CBCMMT192.rsp", "CBCMMT256.rsp"),
                       testing::EveryPath()),
    FileStem);

class MonteCarloFile : public testing::OnPath<FileOnPath> {};

// Each record is checked from its own inputs, and the AESAVS roll-over of its
// outputs must give the next record's key, IV and text.
TEST_P(MonteCarloFile, EveryRoundOfTheAesavsMonteCarloTestThroughTheStream) {
    const std::string name = std::get<0>(GetParam());
    const std::vector<CavpRecord> records =
        ParseCavp(ReadFile(std::string(WORDCRYPT_TEST_DATA) + "/aes-cavp/" + name));
    ASSERT_FALSE(records.empty());
    const bool cbc = name.starts_with("CBC");
    std::mt19937_64 rng(testing::TestSeed(DefaultSeed) + std::hash<std::string>{}(name));
    for (std::size_t k = 0; k < records.size(); ++k) {
        const CavpRecord& r = records[k];
        SCOPED_TRACE((r.decrypt ? "DECRYPT COUNT = " : "ENCRYPT COUNT = ") + std::to_string(r.count));
        const std::vector<Bytes> outputs = MonteCarlo(r, cbc, false, rng);
        EXPECT_EQ(outputs[999], r.expected());
        EXPECT_EQ(MonteCarlo(r, cbc, true, rng)[999], r.expected()) << "blocks in two pieces";

        if (k + 1 == records.size() || records[k + 1].decrypt != r.decrypt) continue;
        const CavpRecord& next = records[k + 1];
        const Bytes& key = r.fields.at("KEY");
        Bytes tail = outputs[998];
        tail.insert(tail.end(), outputs[999].begin(), outputs[999].end());
        Bytes nextKey = key;
        for (std::size_t i = 0; i < key.size(); ++i) nextKey[i] ^= tail[tail.size() - key.size() + i];
        EXPECT_EQ(next.fields.at("KEY"), nextKey);
        if (cbc) {
            EXPECT_EQ(next.iv(), outputs[999]);
        }
        EXPECT_EQ(next.input(), cbc ? outputs[998] : outputs[999]);
    }
}

INSTANTIATE_TEST_SUITE_P(Aesavs, MonteCarloFile,
                         ::testing::Combine(::testing::Values("ECBMCT128.rsp", "ECBMCT192.rsp",
                                                              "ECBMCT256.rsp", "CBCMCT128.rsp",
                                                              "CBCMCT192.rsp", "CBCMCT256.rsp"),
                                            testing::EveryPath()),
                         FileStem);

// ---------------------------------------------------------------- Wycheproof

// Valid cases must encrypt to `ct` and decrypt to `msg` with CBC and full
// padding. For the invalid cases (bad or missing PKCS #7 padding) this
// library reports nothing: by its padding rule a last block with bad padding
// is delivered whole. So instead of a rejection we check that OpenSSL rejects
// the padding too, and that the decryption is OpenSSL's decryption without
// padding: `msg` followed by the rest of the last block.
class Wycheproof : public testing::OnPath<> {};

TEST_P(Wycheproof, CbcWithFullPaddingEncryptsValidCasesAndDeliversBadPaddingWhole) {
    const Json doc =
        JsonReader(ReadFile(std::string(WORDCRYPT_TEST_DATA) + "/wycheproof/aes_cbc_pkcs5_test.json"))
            .Document();
    ASSERT_EQ(doc["algorithm"].string, "AES-CBC-PKCS5");
    std::mt19937_64 rng(testing::TestSeed(DefaultSeed));
    int valid = 0;
    int invalid = 0;
    for (const Json& group : doc["testGroups"].array) {
        for (const Json& t : group["tests"].array) {
            SCOPED_TRACE("tcId " + std::to_string(static_cast<int>(t["tcId"].number)) + ": " +
                         t["comment"].string);
            const Bytes key = FromHex(t["key"].string);
            const Bytes iv = FromHex(t["iv"].string);
            const Bytes msg = FromHex(t["msg"].string);
            const Bytes ct = FromHex(t["ct"].string);
            ASSERT_EQ(8 * key.size(), static_cast<std::size_t>(group["keySize"].number));
            const std::vector<std::size_t> whole{ct.size()};
            const std::vector<std::size_t> pieces = RandomDivision(ct.size(), rng);
            const Setting decrypt{true, true, true};
            if (t["result"].string == "valid") {
                ++valid;
                const Setting encrypt{false, true, true};
                EXPECT_EQ(RunStream(encrypt, key, iv, msg, {msg.size()}), ct);
                EXPECT_EQ(RunStream(encrypt, key, iv, msg, RandomDivision(msg.size(), rng)), ct);
                EXPECT_EQ(RunStream(decrypt, key, iv, ct, whole), msg);
                EXPECT_EQ(RunStream(decrypt, key, iv, ct, pieces), msg);
                continue;
            }
            ++invalid;
            ASSERT_EQ(t["result"].string, "invalid");
            EXPECT_FALSE(testing::OpenSsl(decrypt, key, iv, ct).ok) << "OpenSSL accepts the padding";
            const testing::EvpResult openssl = testing::OpenSsl({true, true, false}, key, iv, ct);
            ASSERT_TRUE(openssl.ok);
            const Bytes& unpadded = openssl.out;
            ASSERT_EQ(unpadded.size(), ct.size());
            ASSERT_GE(unpadded.size(), msg.size());
            EXPECT_TRUE(std::equal(msg.begin(), msg.end(), unpadded.begin()));
            EXPECT_EQ(RunStream(decrypt, key, iv, ct, whole), unpadded)
                << "the last block is delivered whole";
            EXPECT_EQ(RunStream(decrypt, key, iv, ct, pieces), unpadded);
        }
    }
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Wycheproof, testing::EveryPath(), testing::PathName);

}  // namespace
}  // namespace wordcrypt::AES
