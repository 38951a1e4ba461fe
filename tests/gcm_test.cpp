// SPDX-License-Identifier: Apache-2.0
// Counter mode and Galois/counter mode of the AES module (modes.hpp) and the
// GHASH implementations behind them: the product against the bit-serial
// definition of SP 800-38D, every NIST CAVP GCMVS record, the SP 800-38A and
// RFC 3686 counter-mode examples, and OpenSSL's EVP as the second
// implementation, on every pair of block and GHASH implementations. Sources
// of the vectors: tests/data/aes-gcm/SOURCES.md, tests/data/aes-ctr/SOURCES.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "wordcrypt/aes/dispatch_internal.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/aes_stream.hpp"
#include "tests/common/gcm_paths.hpp"
#include "tests/common/json.hpp"
#include "tests/common/openssl_aes.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt::AES {
namespace {

using testing::Bytes;
using testing::ForcedPair;
using testing::FromHex;
using testing::PathPair;
using testing::RandomBytes;
using testing::RandomDivision;

// Each random test adds its own salt to this seed, so its sequence does not depend on which other
// tests run. The salts are 1, 2, 4, 5 and 6, and 3 plus the length of the file name for the CAVP
// files.
constexpr std::uint64_t DefaultSeed = 20261230;

std::string DataPath(const std::string& name) { return std::string(WORDCRYPT_TEST_DATA) + "/" + name; }

// ------------------------------------------------------------------ GHASH

// SP 800-38D section 6.3, Algorithm 1, one bit at a time: the reference
// product of the field.
Ghash::Element BitSerialProduct(Ghash::Element x, Ghash::Element y) {
    // z collects the sum while v runs through y, y·x, y·x^2 and so on; v is added wherever x has a
    // bit. With x = {0x8000000000000000, 0} only the bit at i = 0 is set, so z ends as y: that
    // element is the field's one.
    Ghash::Element z{};
    Ghash::Element v = y;
    for (int i = 0; i < 128; ++i) {
        // Bit 0 is the most significant bit of hi, as in the GCM bit order. At i = 63 the shift of
        // hi reaches 0, and at i = 64 the shift of lo starts again at 63.
        const std::uint64_t bit = i < 64 ? (x.hi >> (63 - i)) & 1 : (x.lo >> (127 - i)) & 1;
        if (bit != 0) {
            z.hi ^= v.hi;
            z.lo ^= v.lo;
        }
        // The bit about to be shifted out has to be read first, because it decides whether the
        // reduction below is due.
        const bool low = (v.lo & 1) != 0;
        // lo takes the bottom bit of hi, so this line must come before hi is shifted. Multiplying
        // by x is a shift to the right because the coefficient of x^0 sits at the left end.
        v.lo = (v.lo >> 1) | (v.hi << 63);
        v.hi >>= 1;
        if (low) v.hi ^= 0xE100000000000000;  // R = 11100001 || 0^120
    }
    return z;
}

Ghash::Element RandomElement(std::mt19937_64& rng) { return {rng(), rng()}; }

bool Same(const Ghash::Element& a, const Ghash::Element& b) { return a.hi == b.hi && a.lo == b.lo; }

TEST(Ghash, PortableProductEqualsTheBitSerialProduct) {
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 1);
    // The fixed elements sit at the edges: zero, one, the highest power alone, all bits set, and
    // two bits on either side of the boundary between hi and lo. Each value is multiplied by all
    // five of them and by one fresh random element.
    std::vector<Ghash::Element> values = {
        {0, 0},
        {0x8000000000000000, 0},  // 1
        {0, 1},                   // x^127
        {~0ULL, ~0ULL},
        {0x0000000000000001, 0x8000000000000000},  // x^63 + x^64
    };
    for (int i = 0; i < 200; ++i) values.push_back(RandomElement(rng));
    for (const auto& a : values)
        for (const auto& b : {values[0], values[1], values[2], values[3], values[4], RandomElement(rng)}) {
            EXPECT_TRUE(Same(Ghash::Multiply(a, b), BitSerialProduct(a, b)))
                << std::hex << a.hi << ' ' << a.lo << " * " << b.hi << ' ' << b.lo;
        }
}

// Every block count from 0 to 40 (groups of 8 and every remainder), from a
// random hash state, against the sum of products from the definition.
TEST(Ghash, EveryImplementationHashesLikeTheDefinition) {
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 2);
    for (int round = 0; round < 4; ++round) {
        Bytes h = RandomBytes(16, rng);
        Ghash::HashKey key;
        // The hash key is prepared once per round and then shared by all 41 block counts and by
        // each implementation.
        Ghash::MakeHashKey(h.data(), key);
        for (std::size_t blocks = 0; blocks <= 40; ++blocks) {
            const Bytes data = RandomBytes(16 * blocks, rng);
            // A random starting state shows that update carries on from the y it is given.
            // Starting from zero would hide an implementation that ignores y.
            const Ghash::Element start = RandomElement(rng);
            Ghash::Element expected = start;
            for (std::size_t i = 0; i < blocks; ++i) {
                const Ghash::Element x = Ghash::Load(data.data() + 16 * i);
                // One GHASH step: add the block to the state, then multiply by the hash key. With
                // 0 blocks the loop does not run, and update must leave y as it was.
                expected = BitSerialProduct({expected.hi ^ x.hi, expected.lo ^ x.lo}, Ghash::Load(h.data()));
            }
            for (const Ghash::Implementation* impl : Ghash::Available()) {
                // update changes y in place, so each implementation gets its own copy of the same
                // start.
                Ghash::Element y = start;
                impl->update(y, key, data.data(), blocks);
                EXPECT_TRUE(Same(y, expected)) << impl->name << ", " << blocks << " blocks";
            }
        }
    }
}

// The choice that WORDCRYPT_GHASH_IMPL (and WORDCRYPT_AES_IMPL) makes, on a
// list of three made-up paths of which one is missing.
TEST(PathRegistry, AVariableChoosesByNameAndAnUnknownNameWarnsOnceAndRunsTheFastest) {
    struct Fake {
        const char* name;
    };
    // The registry is given the addresses of these objects, and static storage keeps them valid
    // throughout. The order in the list is the order of preference, which is why "fast" is the
    // expected fallback.
    static constexpr Fake fast{"fast"}, slow{"slow"};
    const Registry<Fake, 3> registry{&fast, nullptr, &slow};
    // The null entry stands for a path this processor cannot run, and it must not be counted or
    // offered.
    ASSERT_EQ(registry.Available().size(), 2u);
    struct Case {
        const char* value;  // nullptr: unset
        const char* runs;
        bool warns;
    };
    // Unset and empty both mean no preference, so neither warns. "Slow" shows that names are
    // compared with their case, and "missing" that an unknown name still gives a usable path.
    for (const Case& c : {Case{nullptr, "fast", false}, Case{"", "fast", false}, Case{"slow", "slow", false},
                          Case{"fast", "fast", false}, Case{"Slow", "fast", true}, Case{"missing", "fast", true}}) {
        if (c.value == nullptr) {
            unsetenv("WORDCRYPT_TEST_PATH");
        } else {
            setenv("WORDCRYPT_TEST_PATH", c.value, 1);
        }
        ::testing::internal::CaptureStderr();
        const Fake& chosen = registry.FromEnvironment("WORDCRYPT_TEST_PATH");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_STREQ(chosen.name, c.runs) << (c.value ? c.value : "unset");
        // Newlines are counted, so a warning must be exactly one line and a normal choice must
        // print nothing.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.warns ? 1 : 0) << err;
        if (c.warns) {
            EXPECT_NE(err.find(std::string("WORDCRYPT_TEST_PATH=") + c.value), std::string::npos) << err;
            // The warning has to list the names that would have worked. For the value "Slow" this
            // search cannot be satisfied by the echoed value, since the case differs.
            EXPECT_NE(err.find("slow"), std::string::npos) << err;
        }
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("WORDCRYPT_TEST_PATH");
}

// ------------------------------------------------------------- Harness

struct KeyHolder {
    // Owns one expanded key for the length of a scope, so that a test leaving early still releases
    // it. Copying is deleted because two holders of one key would release it twice.
    AESkey key;
    explicit KeyHolder(const Bytes& bytes) : key(ExpandKey(bytes)) { EXPECT_NE(key, nullptr); }
    ~KeyHolder() { ReleaseKey(key); }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
};

// Pieces: every entry of `division` is one call; an empty division is one
// call with everything.
template <class Call>
void InPieces(std::size_t total, const std::vector<std::size_t>& division, Call call) {
    // An empty division still makes one call when total is 0, so empty text and empty additional
    // data also go through the API.
    if (division.empty()) {
        call(0, total);
        return;
    }
    std::size_t pos = 0;
    for (const std::size_t n : division) {
        call(pos, n);
        pos += n;
    }
    // The pieces must add up to the whole. A division {5, 11} of 16 bytes gives call(0, 5) and
    // call(5, 11) and ends with pos at 16.
    ASSERT_EQ(pos, total);
}

// Ciphertext followed by the first tagBytes of the tag; the additional data
// and the text fed in the given divisions.
Bytes Seal(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& plain, std::size_t tagBytes,
           const std::vector<std::size_t>& aadPieces = {}, const std::vector<std::size_t>& textPieces = {}) {
    // The calls follow the order GCM requires: start, additional data, text, tag. The checks here
    // are EXPECT and not ASSERT because ASSERT returns without a value, which a function returning
    // Bytes does not allow.
    const KeyHolder k(key);
    GCMstate s;
    EXPECT_TRUE(GCMstart(s, k.key, iv));
    InPieces(aad.size(), aadPieces, [&](std::size_t pos, std::size_t n) {
        EXPECT_TRUE(GCMaad(s, std::span(aad).subspan(pos, n)));
    });
    Bytes out(plain.size() + tagBytes);
    InPieces(plain.size(), textPieces, [&](std::size_t pos, std::size_t n) {
        // The output span begins at the piece's own offset but runs to the end of the buffer, so
        // it is longer than the input. Only the input's length sets how much is processed.
        EXPECT_TRUE(GCMencrypt(s, std::span(plain).subspan(pos, n), std::span(out).subspan(pos)));
    });
    // The remaining span is exactly tagBytes long, and its length is what tells GCMfinish how long
    // a tag to write.
    EXPECT_TRUE(GCMfinish(s, std::span(out).subspan(plain.size())));
    return out;
}

// The result of one opening. Plain holds the output buffer even when ok is false, so a caller must
// look at ok before comparing the text.
struct Opened {
    bool ok;
    Bytes plain;
};

Opened Open(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& cipher, const Bytes& tag,
            const std::vector<std::size_t>& textPieces = {}) {
    const KeyHolder k(key);
    GCMstate s;
    EXPECT_TRUE(GCMstart(s, k.key, iv));
    EXPECT_TRUE(GCMaad(s, aad));
    Bytes out(cipher.size());
    InPieces(cipher.size(), textPieces, [&](std::size_t pos, std::size_t n) {
        EXPECT_TRUE(GCMdecrypt(s, std::span(cipher).subspan(pos, n), std::span(out).subspan(pos)));
    });
    // The verdict comes only after all the text has been decrypted, because the tag covers the
    // whole message.
    const bool ok = GCMcheck(s, tag);
    return {ok, out};
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ------------------------------------------------------------- CAVP GCMVS

struct CavpRecord {
    // Values stay as hexadecimal text under the names the file uses, and get decodes them on
    // demand. A name the record lacks makes at throw, so PT is asked for only when fail is false.
    std::map<std::string, std::string> field;
    bool fail = false;
    Bytes get(const std::string& name) const { return FromHex(field.at(name)); }
};

std::vector<CavpRecord> ParseGcmvs(const std::string& text) {
    std::vector<CavpRecord> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        // Bracketed headers must be skipped before the search for " =", since a header of the form
        // [name = value] would otherwise be stored as a field.
        if (line.empty() || line[0] == '#' || line[0] == '[') continue;
        if (line == "FAIL") {
            records.back().fail = true;
            continue;
        }
        const std::size_t eq = line.find(" =");
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        // "Tag = ab" has eq at 3 and its value from position 6. An empty field has lost its
        // trailing space by now: "AAD =" is 5 characters long, and substr(6) would throw, so the
        // value becomes the empty string.
        const std::string value = eq + 3 <= line.size() ? line.substr(eq + 3) : "";
        // Count opens a new record and every other line belongs to the latest one, so a Count line
        // has to come before the first field or FAIL line.
        if (name == "Count") records.emplace_back();
        records.back().field[name] = value;
    }
    return records;
}

// Each record in one call on the processor's choice of implementations, and
// again in random pieces on one pair of implementations, the pairs taken in
// turn, so that every pair sees a share of every file; with
// WORDCRYPT_GCMVS_EVERY_PAIR set (a long run on demand), on every pair.
class GcmvsFile : public ::testing::TestWithParam<const char*> {};

TEST_P(GcmvsFile, EveryRecordSealsOrOpensAsRecordedOnEveryPairOfPaths) {
    const std::string name = GetParam();
    const bool decrypt = name.find("Decrypt") != std::string::npos;
    const std::vector<CavpRecord> records = ParseGcmvs(testing::ReadFile(DataPath("aes-gcm/" + name)));
    // The exact count catches a file cut short or a parser that drops records, either of which
    // would otherwise pass quietly with fewer checks.
    ASSERT_EQ(records.size(), 7875u);
    const std::vector<PathPair> pairs = testing::EveryPair();
    const bool everyPair = std::getenv("WORDCRYPT_GCMVS_EVERY_PAIR") != nullptr;
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 3 + name.size());
    std::size_t failures = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CavpRecord& r = records[i];
        const Bytes key = r.get("Key"), iv = r.get("IV"), aad = r.get("AAD"), ct = r.get("CT"), tag = r.get("Tag");
        // (pair, in pieces): the chosen pair in one call first.
        std::vector<std::pair<PathPair, bool>> runs{{PathPair{&Impl::Active(), &Ghash::Active()}, false}};
        if (everyPair) {
            for (const PathPair& pair : pairs) runs.emplace_back(pair, true);
        } else {
            // With 6 pairs, for example, record 0 runs on pair 0, record 5 on pair 5 and record 6
            // on pair 0 again.
            runs.emplace_back(pairs[i % pairs.size()], true);
        }
        failures += r.fail ? 1 : 0;
        for (const auto& [pair, split] : runs) {
            // An empty division makes InPieces pass the text in a single call, which is how the
            // first run differs from the later ones.
            const std::vector<std::size_t> pieces = split ? RandomDivision(ct.size(), rng) : std::vector<std::size_t>{};
            // The pair has to be in force before Seal or Open expands the key, and must stay so
            // until that call returns.
            const ForcedPair forced(pair);
            const std::string where = name + " Count " + r.field.at("Count") + " on " + pair.name();
            if (decrypt) {
                const Opened opened = Open(key, iv, aad, ct, tag, pieces);
                EXPECT_EQ(opened.ok, !r.fail) << where;
                if (!r.fail && opened.ok) {
                    EXPECT_EQ(opened.plain, r.get("PT")) << where;
                }
            } else {
                // The recorded tag's length is the length asked for, so truncated tags are
                // compared as well. The additional data is split at random even in the run that
                // takes the text in one call.
                const Bytes sealed =
                    Seal(key, iv, aad, r.get("PT"), tag.size(), RandomDivision(aad.size(), rng), pieces);
                EXPECT_EQ(sealed, Concat(ct, tag)) << where;
            }
        }
    }
    if (decrypt) {
        // Without a single FAIL record the decrypt files would show only that good tags are
        // accepted, never that bad ones are refused.
        EXPECT_GT(failures, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Gcmvs, GcmvsFile,
                         ::testing::Values("gcmEncryptExtIV128.rsp", "gcmEncryptExtIV192.rsp",
                                           "gcmEncryptExtIV256.rsp", "gcmDecrypt128.rsp", "gcmDecrypt192.rsp",
                                           "gcmDecrypt256.rsp"),
                         [](const auto& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the suffix is cut: "gcmDecrypt128.rsp" becomes
                             // "gcmDecrypt128".
                             std::string n = param.param;
                             return n.substr(0, n.find('.'));
                         });

// ------------------------------------------------------------- Counter mode

struct CtrCase {
    // One example from either source. The counter is the complete first counter block, and plain
    // and cipher may be built up block by block.
    std::string name;
    Bytes key, counter, plain, cipher;
};

// The document prints its data in groups of 8 hexadecimal digits, 4 bytes each, so a 16-byte block
// is four such words.
bool IsHexGroup(const std::string& word) {
    return word.size() == 8 && std::all_of(word.begin(), word.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// Words made up only of rule characters may fall inside a run of hex groups. Accepting them lets a
// key or block continue after the break.
bool IsPageBreak(const std::string& word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return c == '-' || c == '#' || c == '=' || c == '*'; });
}

// SP 800-38A F.5: the key after "Key is", the first counter block, and each
// block's Text-In and Text-Out.
std::vector<CtrCase> ParseSp80038a(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<CtrCase> cases;
    // Called with i on a label, it reads the groups that follow. Stepping back at the end leaves i
    // on the last word used, so the outer loop's own increment lands on the next label and not
    // past it.
    auto groups = [&](std::size_t& i) {
        std::string hex;
        for (++i; i < words.size() && (IsHexGroup(words[i]) || IsPageBreak(words[i])); ++i)
            if (IsHexGroup(words[i])) hex += words[i];
        --i;
        return FromHex(hex);
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // The opening parenthesis in the next word tells a section heading from other words that
        // begin the same way.
        if (w.rfind("CTR-AES", 0) == 0 && i + 1 < words.size() && words[i + 1].front() == '(') {
            cases.push_back({w + " " + words[i + 1], {}, {}, {}, {}});
        } else if (cases.empty()) {
            continue;
        } else if (w == "Key" && words[i + 1] == "is") {
            // Moves i onto "is", because groups starts reading at the word after i.
            ++i;
            cases.back().key = groups(i);
        } else if (w == "InputBlock") {
            const Bytes block = groups(i);
            // Later input blocks are the counter already incremented, so only the first one is the
            // starting value.
            if (cases.back().counter.empty()) cases.back().counter = block;
        } else if (w == "Text-In") {
            const Bytes b = groups(i);
            cases.back().plain.insert(cases.back().plain.end(), b.begin(), b.end());
        } else if (w == "Text-Out") {
            const Bytes b = groups(i);
            cases.back().cipher.insert(cases.back().cipher.end(), b.begin(), b.end());
        }
    }
    return cases;
}

std::vector<CtrCase> ParseRfc3686(const std::string& text, const std::string& file) {
    std::vector<CtrCase> cases;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        const Bytes value = FromHex(line.substr(eq + 3));
        // COUNT starts a new case and the fields after it fill that case. The IV field is taken as
        // the complete counter block, and the test checks that it has 16 bytes.
        if (name == "COUNT") cases.push_back({file + " COUNT " + line.substr(eq + 3), {}, {}, {}, {}});
        if (name == "KEY") cases.back().key = value;
        if (name == "IV") cases.back().counter = value;
        if (name == "PLAINTEXT") cases.back().plain = value;
        if (name == "CIPHERTEXT") cases.back().cipher = value;
    }
    return cases;
}

// Runs one message through the counter mode. There is no direction argument, because the key
// stream is XORed onto the input either way.
Bytes Ctr(const Bytes& key, const Bytes& counter, const Bytes& input, const std::vector<std::size_t>& pieces) {
    const KeyHolder k(key);
    CTRstate s;
    CTRstart(s, k.key, counter);
    Bytes out(input.size());
    InPieces(input.size(), pieces, [&](std::size_t pos, std::size_t n) {
        CTRprocess(s, std::span(input).subspan(pos, n), std::span(out).subspan(pos));
    });
    CTRclear(s);
    return out;
}

// Takes one block implementation at a time; counter mode does no hashing, so pairs with a GHASH
// implementation are not needed.
class CounterMode : public testing::OnPath<> {};

TEST_P(CounterMode, Sp80038aAndRfc3686ExamplesInOneCallInPiecesAndInPlace) {
    std::vector<CtrCase> cases = ParseSp80038a(testing::ReadFile(DataPath("aes-ctr/AES_CTR.txt")));
    // Encryption and decryption for each of the three key sizes.
    ASSERT_EQ(cases.size(), 6u);
    for (const char* file : {"aes-128-ctr.txt", "aes-192-ctr.txt", "aes-256-ctr.txt"}) {
        const std::vector<CtrCase> more =
            ParseRfc3686(testing::ReadFile(DataPath(std::string("aes-ctr/") + file)), file);
        ASSERT_EQ(more.size(), 3u);
        cases.insert(cases.end(), more.begin(), more.end());
    }
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 4);
    for (const CtrCase& c : cases) {
        ASSERT_EQ(c.counter.size(), 16u) << c.name;
        ASSERT_EQ(c.plain.size(), c.cipher.size()) << c.name;
        // Encryption and decryption are the same operation.
        const bool decryption = c.name.find("Decryption") != std::string::npos;
        const Bytes& in = decryption ? c.cipher : c.plain;
        const Bytes& out = decryption ? c.plain : c.cipher;
        EXPECT_EQ(Ctr(c.key, c.counter, in, {}), out) << c.name;
        EXPECT_EQ(Ctr(c.key, c.counter, in, RandomDivision(in.size(), rng)), out) << c.name;
        const KeyHolder k(c.key);
        CTRstate s;
        CTRstart(s, k.key, c.counter);
        Bytes buffer = in;
        // Input and output are the same buffer, so the input bytes must be read before they are
        // overwritten.
        CTRprocess(s, buffer, buffer);
        EXPECT_EQ(buffer, out) << c.name << " in place";
        CTRclear(s);
    }
}

// Random keys, lengths and divisions, and counters whose low 32, 64 and 96
// bits and the whole block are about to wrap (OpenSSL increments all 128).
TEST_P(CounterMode, EqualsOpenSslForRandomMessagesAndCountersThatCarry) {
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 5);
    const std::size_t cases = testing::TestCases(150);
    for (std::size_t i = 0; i < cases; ++i) {
        // The key size repeats every 3 cases and the carry every 5, so any 15 cases in a row cover
        // all their combinations.
        const Bytes key = RandomBytes(std::array<std::size_t, 3>{16, 24, 32}[i % 3], rng);
        Bytes counter = RandomBytes(16, rng);
        const std::size_t carry = i % 5;  // 0: random; else bytes 16 - 4c .. 15 at 0xFF
        // With carry = 2 the loop fills bytes 8 to 15, the low 64 bits; with carry = 4 it fills
        // the whole block.
        for (std::size_t b = 16 - 4 * carry; carry > 0 && b < 16; ++b) counter[b] = 0xFF;
        // The last byte becomes 0xFD, 0xFE or 0xFF, so the wrap comes at the third, second or
        // first increment and not always at the same block of a group.
        if (carry > 0) counter[15] = static_cast<std::uint8_t>(0xFF - rng() % 3);
        // Mostly short inputs, which may be empty or end in a partial block; about one in eight
        // may reach 2999 bytes, enough for long runs of blocks.
        const Bytes input = RandomBytes(rng() % 8 == 0 ? rng() % 3000 : rng() % 200, rng);
        EXPECT_EQ(Ctr(key, counter, input, RandomDivision(input.size(), rng)), testing::OpenSslCtr(key, counter, input))
            << "case " << i << ", " << input.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, CounterMode, testing::EveryPath(), testing::PathName);

// ------------------------------------------------------------- OpenSSL

class GcmOnPair : public ::testing::TestWithParam<PathPair> {};

// Random keys, IV lengths (mostly 96 bits), additional data, text lengths,
// divisions and tag lengths; each sealing is opened again, and opening
// fails after any one bit of the ciphertext, the additional data or the tag
// is flipped.
TEST_P(GcmOnPair, SealsLikeOpenSslAndOpensOnlyWhatIsIntact) {
    const ForcedPair forced(GetParam());
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 6);
    const std::size_t cases = testing::TestCases(120);
    for (std::size_t i = 0; i < cases; ++i) {
        const Bytes key = RandomBytes(std::array<std::size_t, 3>{16, 24, 32}[i % 3], rng);
        // About a third of the cases draw a length from 1 to 80 bytes. GCM uses a 12-byte IV
        // directly in the counter block but hashes any other length, so both ways are covered.
        const Bytes iv = RandomBytes(rng() % 3 == 0 ? 1 + rng() % 80 : 12, rng);
        const Bytes aad = RandomBytes(rng() % 4 == 0 ? 0 : rng() % 100, rng);
        const Bytes plain = RandomBytes(rng() % 8 == 0 ? rng() % 4000 : rng() % 300, rng);
        const std::size_t tagBytes = std::array<std::size_t, 7>{4, 8, 12, 13, 14, 15, 16}[rng() % 7];
        const Bytes sealed = Seal(key, iv, aad, plain, tagBytes, RandomDivision(aad.size(), rng),
                                  RandomDivision(plain.size(), rng));
        ASSERT_EQ(sealed, testing::OpenSslGcmSeal(key, iv, aad, plain, tagBytes))
            << "case " << i << ": iv " << iv.size() << ", aad " << aad.size() << ", text " << plain.size();
        const Bytes ct(sealed.begin(), sealed.end() - static_cast<std::ptrdiff_t>(tagBytes));
        const Bytes tag(sealed.end() - static_cast<std::ptrdiff_t>(tagBytes), sealed.end());
        const Opened opened = Open(key, iv, aad, ct, tag, RandomDivision(ct.size(), rng));
        EXPECT_TRUE(opened.ok) << "case " << i;
        EXPECT_EQ(opened.plain, plain) << "case " << i;
        // One index covers ciphertext, additional data and tag in that order. With 10, 5 and 16
        // bytes, 12 is byte 2 of the additional data and 17 is byte 2 of the tag. The tag is never
        // empty, so the divisor is never 0.
        const std::size_t where = rng() % (ct.size() + aad.size() + tag.size());
        Bytes badCt = ct, badAad = aad, badTag = tag;
        const auto flip = static_cast<std::uint8_t>(1u << (rng() % 8));
        if (where < ct.size()) {
            badCt[where] ^= flip;
        } else if (where < ct.size() + aad.size()) {
            badAad[where - ct.size()] ^= flip;
        } else {
            badTag[where - ct.size() - aad.size()] ^= flip;
        }
        // A flipped tag bit must always fail. A change to the other parts could match a 4-byte tag
        // by chance, about once in 2^32 tries.
        EXPECT_FALSE(Open(key, iv, badAad, badCt, badTag).ok) << "case " << i << ", byte " << where;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPair, GcmOnPair, ::testing::ValuesIn(testing::EveryPair()),
                         [](const auto& param) { return param.param.name(); });

// ------------------------------------------------------------- Contract

// Calls out of order, limits and tag lengths: each fails with false, changes
// no output, and leaves the state failed.
TEST(Gcm, CallsOutOfOrderAndBadLengthsFailAndLeaveTheStateFailed) {
    const Bytes keyBytes(16, 0x42), iv(12, 0x24), data(40, 0x11);
    const KeyHolder k(keyBytes);
    // The 0xEE filling makes a write by a failing call visible.
    Bytes out(64, 0xEE);
    Bytes tag(16, 0xEE);
    GCMstate s;

    EXPECT_FALSE(GCMstart(s, k.key, {})) << "an empty IV";
    EXPECT_FALSE(GCMaad(s, data)) << "a failed state";
    EXPECT_FALSE(GCMfinish(s, tag));

    // A new start brings a failed state back into use, and each block below relies on this.
    ASSERT_TRUE(GCMstart(s, k.key, iv));
    ASSERT_TRUE(GCMencrypt(s, data, out));
    EXPECT_FALSE(GCMaad(s, data)) << "additional data after the text";
    EXPECT_FALSE(GCMencrypt(s, data, out)) << "a failed state";
    EXPECT_FALSE(GCMfinish(s, tag));
    // Neither of the two failed finishes above may have written a tag.
    EXPECT_EQ(tag, Bytes(16, 0xEE));

    ASSERT_TRUE(GCMstart(s, k.key, iv));
    ASSERT_TRUE(GCMencrypt(s, data, out));
    // The buffer now holds real ciphertext, so the copy is what shows that the refused decryption
    // wrote nothing.
    const Bytes before = out;
    EXPECT_FALSE(GCMdecrypt(s, data, out)) << "both directions in one message";
    EXPECT_EQ(out, before);

    // These lengths lie between and around the accepted ones, 4, 8 and 12 to 16, with 0 below them
    // and 17 above.
    for (const std::size_t n : {0, 1, 3, 5, 7, 9, 10, 11, 17}) {
        ASSERT_TRUE(GCMstart(s, k.key, iv));
        Bytes t(n, 0xEE);
        EXPECT_FALSE(GCMfinish(s, t)) << n << "-byte tag";
        EXPECT_EQ(t, Bytes(n, 0xEE));
        // The failed finish has left the state failed, so without this start GCMcheck would return
        // false whatever the tag length.
        ASSERT_TRUE(GCMstart(s, k.key, iv));
        EXPECT_FALSE(GCMcheck(s, t)) << n << "-byte tag";
    }

    // The text limit, 2^36 - 32 bytes, reached by a state that claims to have
    // encrypted all but 16 of them.
    ASSERT_TRUE(GCMstart(s, k.key, iv));
    ASSERT_TRUE(GCMencrypt(s, std::span(data).first(0), out));
    // The first call brings the count to 2^36 - 32, exactly the limit, and must still succeed; the
    // single byte after it must not.
    s.textbytes = (std::uint64_t{1} << 36) - 48;
    EXPECT_TRUE(GCMencrypt(s, std::span(data).first(16), out));
    EXPECT_FALSE(GCMencrypt(s, std::span(data).first(1), out)) << "one byte past the limit";

    GCMclear(s);
    EXPECT_FALSE(GCMencrypt(s, data, out)) << "a cleared state";
}

// A tag shorter than 16 bytes checks against the start of the message's tag
// only; the key stays usable by many messages and the heap gets the key back.
TEST(Gcm, ShortTagsCheckThePrefixAndKeysAreReleasedWithTheirByteCount) {
    // Counted before the first key is expanded. Seal and Open each expand and release a key of
    // their own, so the number must be the same at the end.
    const std::uint64_t blocks = Heap::BlocksInUse();
    const Bytes key(32, 7), iv(12, 9), plain(33, 5), aad(5, 3);
    // 33 bytes make two full blocks and a single byte, so the tag also covers a partial block.
    const Bytes sealed = Seal(key, iv, aad, plain, 16);
    const Bytes ct(sealed.begin(), sealed.begin() + 33);
    for (const std::size_t n : {4, 8, 12, 13, 14, 15, 16}) {
        const Bytes tag(sealed.begin() + 33, sealed.begin() + 33 + static_cast<std::ptrdiff_t>(n));
        EXPECT_TRUE(Open(key, iv, aad, ct, tag).ok) << n;
        Bytes last = tag;
        // Changing the last byte of the shortened tag shows that all n bytes are compared and not
        // just the first few.
        last.back() ^= 0x80;
        EXPECT_FALSE(Open(key, iv, aad, ct, last).ok) << n;
    }
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
}

}  // namespace
}  // namespace wordcrypt::AES
