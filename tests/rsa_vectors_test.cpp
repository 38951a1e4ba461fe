// SPDX-License-Identifier: Apache-2.0
// RSA against the NIST CAVP primitive component vectors (tests/data/rsa,
// see SOURCES.md there): the RSADP decryption primitive (SP 800-56B 7.1.2;
// n, e, d, c and k = c^d mod n, mod 1024 and 2048) and the RSASP1 signature
// primitive (n, p, q, e, d, EM and S = EM^d mod n, mod 2048).
//
// Every record with an input below n goes through Decrypt and ModularPower
// (input^d mod n gives the output) and its output through Encrypt (giving the
// input back), with an RSAKeyType built from the vector's numbers. Where a
// file gives no primes, n is factored from e and d with GMP; dp, dq and qinv
// are derived with GMP. Our library does not reject an input at or above n,
// so a record the vectors mark as failing (input >= n) is checked for what
// the library documents instead: Encrypt reduces the input modulo n, and its
// result is compared with GMP's. Decrypt is not applied to those records,
// since its contract requires an input below n.

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/key_holder.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using BigNum::BN;
using RSAKeys::RSAKeyType;
using testing::FromDecimalText;
using testing::FromHexText;
using testing::Held;
using testing::HeldKey;
using testing::HexText;
using testing::LiveNumbers;
using testing::Mpz;

const std::string RsadpFile = WORDCRYPT_TEST_DATA "/rsa/RSADPtestvectors/RSADPComponent800_56B.txt";
const std::string Rsasp1File = WORDCRYPT_TEST_DATA "/rsa/RSA2SP1testvectors/RSASP1.fax";

// ---- The response-file parser ------------------------------------------------

// One record: the fields between a "COUNT = " line and the next, under the
// latest "[mod = ...]" header.
struct RawRecord {
    std::string mod;
    std::string count;
    std::map<std::string, std::string> fields;
};

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Lines are "name = value" with any spacing and CR LF or LF ends. Comments,
// lines without "=" (a bare "d") and fields without a value (a stray "d = ")
// are skipped, so they never overwrite a field of the record they fall in.
std::vector<RawRecord> ParseResponseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<RawRecord> records;
    std::string mod;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            const auto eq = line.find('=');
            if (eq != std::string::npos) mod = Trim(line.substr(eq + 1, line.size() - eq - 2));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (name == "COUNT") {
            records.push_back(RawRecord{mod, value, {}});
        } else if (!value.empty() && !records.empty()) {
            records.back().fields[name] = value;
        }
    }
    return records;
}

// ---- The cases -------------------------------------------------------------

// Numbers in hex as the files write them. p and q are empty where the file
// gives none; output is empty for an input at or above n.
struct VectorCase {
    std::string name;
    std::string n, e, d, p, q;
    std::string input;
    std::string output;
};

std::string Field(const RawRecord& r, const std::string& name) {
    const auto it = r.fields.find(name);
    return it == r.fields.end() ? std::string() : it->second;
}

std::vector<VectorCase> Cases(const std::string& file, bool inRange) {
    const bool rsadp = file == RsadpFile;
    std::vector<VectorCase> cases;
    for (const RawRecord& r : ParseResponseFile(file)) {
        const std::string output = rsadp ? Field(r, "k") : Field(r, "S");
        const bool passes = rsadp ? Field(r, "Result") == "Pass" : output.rfind("FAIL", 0) != 0;
        if (passes != inRange) continue;
        cases.push_back(VectorCase{"mod" + r.mod + "_COUNT" + r.count, Field(r, "n"), Field(r, "e"),
                                   Field(r, "d"), Field(r, "p"), Field(r, "q"),
                                   rsadp ? Field(r, "c") : Field(r, "EM"), inRange ? output : ""});
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<VectorCase>& info) { return info.param.name; }

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

// ---- GMP and BigNum bridges ------------------------------------------------------

void SetHex(Mpz& target, const std::string& hex) {
    ASSERT_EQ(mpz_set_str(target.get(), hex.c_str(), 16), 0) << "not hex: " << hex;
}

// Our number in lower-case hex, through ToHex and GMP, for comparison with
// GMP's text of the expected value.
std::string HexOf(BN value) {
    const std::string hex = HexText(value);
    Mpz parsed;
    EXPECT_EQ(mpz_set_str(parsed.get(), hex.c_str(), 16), 0) << hex;
    return parsed.text(16);
}

// ---- Key derivation with GMP ------------------------------------------------------

// Splits n = p x q from the exponents by the probabilistic method of NIST SP
// 800-56B, Appendix C: with d e - 1 = 2^t r, r odd, the sequence g^r,
// g^(2r), ... mod n for a random g ends in 1, and the value before the first 1,
// unless it is n - 1, is a square root of 1 other than +-1, whose gcd with n
// is a factor. Each g succeeds with probability at least 1/2. The g are drawn
// from a fixed seed that is printed (WORDCRYPT_TEST_SEED overrides it); any
// seed finds the same two primes, in one order or the other.
bool FactorFromExponents(const Mpz& n, const Mpz& e, const Mpz& d, Mpz& p, Mpz& q) {
    Mpz r, g, y, x, nminus1;
    mpz_mul(r.get(), d.get(), e.get());
    mpz_sub_ui(r.get(), r.get(), 1);
    const mp_bitcnt_t t = mpz_scan1(r.get(), 0);
    mpz_fdiv_q_2exp(r.get(), r.get(), t);
    mpz_sub_ui(nminus1.get(), n.get(), 1);
    gmp_randstate_t state;
    gmp_randinit_default(state);
    static const std::uint64_t seed = testing::TestSeed(56);
    gmp_randseed_ui(state, static_cast<unsigned long>(seed));
    bool found = false;
    for (int attempt = 0; attempt < 100 && !found; ++attempt) {
        mpz_urandomm(g.get(), state, nminus1.get());
        if (mpz_cmp_ui(g.get(), 2) < 0) continue;
        mpz_powm(y.get(), g.get(), r.get(), n.get());
        for (mp_bitcnt_t i = 0; i < t && !found; ++i) {
            if (mpz_cmp_ui(y.get(), 1) == 0 || mpz_cmp(y.get(), nminus1.get()) == 0) break;
            mpz_powm_ui(x.get(), y.get(), 2, n.get());
            if (mpz_cmp_ui(x.get(), 1) == 0) {
                mpz_sub_ui(y.get(), y.get(), 1);
                mpz_gcd(p.get(), y.get(), n.get());
                found = true;
            }
            mpz_swap(x.get(), y.get());
        }
    }
    gmp_randclear(state);
    if (found) mpz_divexact(q.get(), n.get(), p.get());
    return found;
}

// The primes of a case: from the file, or factored from n, e and d. False
// when they are not found or their product is not n.
bool Primes(const VectorCase& c, Mpz& p, Mpz& q) {
    Mpz n, e, d, product;
    SetHex(n, c.n);
    SetHex(e, c.e);
    SetHex(d, c.d);
    if (c.p.empty()) {
        if (!FactorFromExponents(n, e, d, p, q)) return false;
    } else {
        SetHex(p, c.p);
        SetHex(q, c.q);
    }
    mpz_mul(product.get(), p.get(), q.get());
    return mpz_cmp(product.get(), n.get()) == 0;
}

// The key of a case: n, e and d from the file's hex, p and q as given (hex
// from the file, or decimal when factored), and dp = d mod (p - 1),
// dq = d mod (q - 1) and qinv = q^-1 mod p from GMP, handed over in decimal.
RSAKeyType BuildKey(const VectorCase& c, const Mpz& p, const Mpz& q) {
    Mpz d, pm1, qm1, dp, dq, qinv;
    SetHex(d, c.d);
    mpz_sub_ui(pm1.get(), p.get(), 1);
    mpz_sub_ui(qm1.get(), q.get(), 1);
    mpz_mod(dp.get(), d.get(), pm1.get());
    mpz_mod(dq.get(), d.get(), qm1.get());
    EXPECT_NE(mpz_invert(qinv.get(), q.get(), p.get()), 0) << "q not invertible modulo p";
    return RSAKeyType{FromHexText(c.n),           FromHexText(c.e),           FromHexText(c.d),
                      c.p.empty() ? FromDecimalText(p.text(10)) : FromHexText(c.p),
                      c.q.empty() ? FromDecimalText(q.text(10)) : FromHexText(c.q),
                      FromDecimalText(dp.text(10)), FromDecimalText(dq.text(10)),
                      FromDecimalText(qinv.text(10))};
}

std::string Lower(const std::string& hex) {
    Mpz value;
    SetHex(value, hex);
    return value.text(16);
}

// ---- The parser against the files' documented contents ---------------------------

TEST(NistRsaFiles, ParserFindsEveryRecordWithItsNumbers) {
    const auto rsadp = ParseResponseFile(RsadpFile);
    ASSERT_EQ(rsadp.size(), 60u);
    int pass = 0;
    for (const RawRecord& r : rsadp) {
        SCOPED_TRACE("RSADP mod " + r.mod + " COUNT " + r.count);
        for (const char* name : {"n", "e", "d", "c", "Result"}) EXPECT_FALSE(Field(r, name).empty()) << name;
        if (Field(r, "Result") == "Pass") {
            ++pass;
            EXPECT_FALSE(Field(r, "k").empty());
        }
    }
    EXPECT_EQ(pass, 40);

    const auto sp1 = ParseResponseFile(Rsasp1File);
    ASSERT_EQ(sp1.size(), 30u);
    for (const RawRecord& r : sp1) {
        SCOPED_TRACE("RSASP1 COUNT " + r.count);
        EXPECT_EQ(r.mod, "2048");
        for (const char* name : {"n", "p", "q", "e", "d", "EM", "S"}) EXPECT_FALSE(Field(r, name).empty()) << name;
    }
    EXPECT_EQ(Cases(Rsasp1File, true).size(), 15u);
    EXPECT_EQ(Cases(Rsasp1File, false).size(), 15u);
}

// The stray "d = " after COUNT 20 of mod 1024 must not empty that record's d,
// and the vectors' own intermediates agree with their results.
TEST(NistRsaFiles, StrayLinesLeaveTheRecordIntact) {
    const auto rsadp = ParseResponseFile(RsadpFile);
    ASSERT_GT(rsadp.size(), 21u);
    EXPECT_EQ(rsadp[20].count, "20");
    EXPECT_EQ(rsadp[20].fields.at("d").substr(0, 8), "23e28b6c");
    EXPECT_EQ(rsadp[21].fields.at("d").substr(0, 8), "07f5bdae");
    for (const RawRecord& r : rsadp) {
        if (Field(r, "Result") != "Pass") continue;
        EXPECT_EQ(Field(r, "c^d"), Field(r, "k")) << r.mod << " " << r.count;
        EXPECT_EQ(Field(r, "k^e"), Field(r, "c")) << r.mod << " " << r.count;
    }
}

// ---- Records with an input below n ------------------------------------------------

class NistRsaInRange : public ::testing::TestWithParam<VectorCase> {};

TEST_P(NistRsaInRange, DecryptAndModularPowerGiveTheOutputEncryptGivesTheInputBack) {
    const VectorCase& c = GetParam();
    RSA::Init();
    const std::uint32_t before = LiveNumbers();
    {
        Mpz n, input;
        SetHex(n, c.n);
        SetHex(input, c.input);
        ASSERT_LT(mpz_cmp(input.get(), n.get()), 0) << "a passing record has its input below n";

        Mpz p, q;
        ASSERT_TRUE(Primes(c, p, q)) << "no primes p, q with p q = n";
        const HeldKey key(BuildKey(c, p, q));
        const Held in(FromHexText(c.input));
        const Held out(FromHexText(c.output));
        const Held power(BigNum::ModularPower(in.get(), key.get().private_, key.get().n));
        EXPECT_EQ(HexOf(power.get()), Lower(c.output)) << "ModularPower(input, d, n)";
        const Held decrypted(RSA::Decrypt(in.get(), key.get()));
        EXPECT_EQ(HexOf(decrypted.get()), Lower(c.output)) << "Decrypt(input)";
        const Held encrypted(RSA::Encrypt(out.get(), key.get()));
        EXPECT_EQ(HexOf(encrypted.get()), Lower(c.input)) << "Encrypt(output)";
        EXPECT_EQ(HexOf(in.get()), Lower(c.input)) << "the input is left unchanged";
    }
    EXPECT_EQ(LiveNumbers(), before) << "every number made was released";
}

INSTANTIATE_TEST_SUITE_P(RSADP, NistRsaInRange, ::testing::ValuesIn(Cases(RsadpFile, true)), CaseName);
INSTANTIATE_TEST_SUITE_P(RSASP1, NistRsaInRange, ::testing::ValuesIn(Cases(Rsasp1File, true)), CaseName);

// ---- Records with an input at or above n ------------------------------------------

class NistRsaOutOfRange : public ::testing::TestWithParam<VectorCase> {};

// The vectors expect a rejection; Encrypt is specified to work modulo n
// instead, so the expected value is GMP's (input mod n)^e mod n.
TEST_P(NistRsaOutOfRange, EncryptReducesTheInputModuloN) {
    const VectorCase& c = GetParam();
    RSA::Init();
    const std::uint32_t before = LiveNumbers();
    {
        Mpz n, e, input, expected;
        SetHex(n, c.n);
        SetHex(e, c.e);
        SetHex(input, c.input);
        ASSERT_GE(mpz_cmp(input.get(), n.get()), 0) << "a failing record has its input at or above n";
        mpz_powm(expected.get(), input.get(), e.get(), n.get());

        Mpz p, q;
        ASSERT_TRUE(Primes(c, p, q)) << "no primes p, q with p q = n";
        const HeldKey key(BuildKey(c, p, q));
        const Held in(FromHexText(c.input));
        const Held encrypted(RSA::Encrypt(in.get(), key.get()));
        EXPECT_EQ(HexOf(encrypted.get()), expected.text(16)) << "Encrypt(input)";
        EXPECT_EQ(HexOf(in.get()), Lower(c.input)) << "the input is left unchanged";
    }
    EXPECT_EQ(LiveNumbers(), before) << "every number made was released";
}

INSTANTIATE_TEST_SUITE_P(RSADP, NistRsaOutOfRange, ::testing::ValuesIn(Cases(RsadpFile, false)), CaseName);
INSTANTIATE_TEST_SUITE_P(RSASP1, NistRsaOutOfRange, ::testing::ValuesIn(Cases(Rsasp1File, false)), CaseName);

}  // namespace
}  // namespace wordcrypt
