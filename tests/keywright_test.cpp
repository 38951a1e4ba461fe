// SPDX-License-Identifier: Apache-2.0
// Tests of the keywright program, run as a child process: its 24 lines, byte
// for byte where they are fixed, and every printed relation checked with GMP.

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/child_process.hpp"
#include "tests/common/gmp_oracle.hpp"

namespace {

using wordcrypt::testing::Mpz;
using wordcrypt::testing::RunProgram;

// Splits output into lines, each of which must end in CR LF and hold no other
// CR or LF.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "output does not end in CR LF: " << out.substr(start);
            break;
        }
        const std::string line = out.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The number that follows `label` on `line`.
std::string After(const std::string& line, const std::string& label) {
    EXPECT_EQ(line.substr(0, label.size()), label);
    const std::string number = line.substr(std::min(label.size(), line.size()));
    EXPECT_FALSE(number.empty()) << line;
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
    return number;
}

// The first seven lines, computed here from the toy key's primes 71 and 43,
// its exponent 11 and its message 79.
std::vector<std::string> ExpectedSimpleTest() {
    Mpz p("71"), q("43"), e("11"), m("79"), n, pm1, qm1, lambda, d, c;
    mpz_mul(n.get(), p.get(), q.get());
    mpz_sub_ui(pm1.get(), p.get(), 1);
    mpz_sub_ui(qm1.get(), q.get(), 1);
    mpz_lcm(lambda.get(), pm1.get(), qm1.get());
    EXPECT_NE(mpz_invert(d.get(), e.get(), lambda.get()), 0);
    mpz_powm(c.get(), m.get(), e.get(), n.get());
    return {
        "Simple test",
        "The public key is (n = " + n.str() + ", e = 11)",
        "The private key is (n = " + n.str() + ", d = " + d.str() + ")",
        "message = 79",
        "ciphertext = " + c.str(),
        "decrypted message = 79",
        std::string(40, '='),
    };
}

// Checks the lines of the main test, from line 8 on: the generated key and
// its round trip, or the designed stop when 65537 divides p - 1 or q - 1.
void CheckMainTest(const std::vector<std::string>& lines, int status) {
    ASSERT_GE(lines.size(), 15U);
    EXPECT_EQ(lines[7], "Generating a key, please be patient");
    EXPECT_EQ(lines[8], "key length is 16");
    EXPECT_EQ(lines[9], "Looking for first prime");
    EXPECT_EQ(lines[10], "Looking for second prime");
    EXPECT_EQ(lines[11], "We have chosen two random primes,");
    const Mpz p(After(lines[12], "p = "));
    const Mpz q(After(lines[13], "q = "));
    EXPECT_GT(mpz_probab_prime_p(p.get(), 30), 0);
    EXPECT_GT(mpz_probab_prime_p(q.get(), 30), 0);
    // Eight words of generator values, whose bit 31 is clear.
    EXPECT_LE(mpz_sizeinbase(p.get(), 2), 255U);
    EXPECT_LE(mpz_sizeinbase(q.get(), 2), 255U);

    Mpz pm1, qm1, lambda, e, d, n;
    mpz_sub_ui(pm1.get(), p.get(), 1);
    mpz_sub_ui(qm1.get(), q.get(), 1);
    if (mpz_divisible_ui_p(pm1.get(), 65537) != 0 || mpz_divisible_ui_p(qm1.get(), 65537) != 0) {
        // The rare run whose primes cannot take the exponent 65537.
        EXPECT_EQ(lines.size(), 15U);
        EXPECT_EQ(lines[14], "Poorly chosen e. Try again.");
        EXPECT_EQ(status, 9);
        return;
    }
    ASSERT_EQ(lines.size(), 24U);
    EXPECT_EQ(status, 0);
    mpz_lcm(lambda.get(), pm1.get(), qm1.get());
    mpz_set_ui(e.get(), 65537);
    mpz_mul(n.get(), p.get(), q.get());
    ASSERT_NE(mpz_invert(d.get(), e.get(), lambda.get()), 0);

    EXPECT_EQ(lines[14], "The public key is");
    EXPECT_EQ(After(lines[15], "n "), n.str()) << "n = p q";
    EXPECT_EQ(lines[16], "e 65537");
    EXPECT_EQ(lines[17], "The private key is");
    EXPECT_EQ(After(lines[18], "n "), n.str());
    EXPECT_EQ(After(lines[19], "d "), d.str()) << "d = 65537^-1 mod lcm(p - 1, q - 1)";
    EXPECT_EQ(lines[20], "ENCRYPTION EXAMPLE");
    // Rand(15): fifteen generator values, each from 1 to 2^31 - 1, the last
    // one drawn on top, so 14 x 32 + 1 = 449 to 14 x 32 + 31 = 479 bits.
    const Mpz text(After(lines[21], "text "));
    EXPECT_GE(mpz_sizeinbase(text.get(), 2), 449U);
    EXPECT_LE(mpz_sizeinbase(text.get(), 2), 479U);
    Mpz encrypted;
    mpz_powm(encrypted.get(), text.get(), e.get(), n.get());
    EXPECT_EQ(After(lines[22], "encr "), encrypted.str()) << "encr = text^65537 mod n";
    EXPECT_EQ(After(lines[23], "decr "), text.str());
}

TEST(Keywright, PrintsTheToyRoundTripThenAGeneratedKeyAndItsRoundTrip) {
    const std::vector<std::string> simple = ExpectedSimpleTest();
    std::vector<std::string> previousSimple;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const auto result = RunProgram(KEYWRIGHT_PATH);
        const std::vector<std::string> lines = Lines(result.out);
        ASSERT_GE(lines.size(), 7U) << result.out;
        const std::vector<std::string> first(lines.begin(), lines.begin() + 7);
        EXPECT_EQ(first, simple);
        if (run > 0) {
            EXPECT_EQ(first, previousSimple);
        }
        previousSimple = first;
        CheckMainTest(lines, result.status);
    }
}

TEST(Keywright, LeavesNoHeapBlockInUseAtExit) {
    // The designed stop after a poorly chosen e leaves the key generator's
    // numbers live; such a run (about one in 33,000) is tried again.
    for (int run = 0; run < 3; ++run) {
        const auto result = RunProgram(KEYWRIGHT_EXIT_CHECK_PATH);
        if (result.out.find("Poorly chosen e. Try again.") != std::string::npos) continue;
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out.find("EXIT CHECK"), std::string::npos);
        return;
    }
    FAIL() << "three runs in a row stopped at a poorly chosen e";
}

TEST(Keywright, LostOutputEndsWithStatus1AndOneLineOnStandardError) {
    const struct {
        wordcrypt::testing::LostOutput how;
        int error;
    } cases[] = {{wordcrypt::testing::LostOutput::FullDevice, ENOSPC}, {wordcrypt::testing::LostOutput::Closed, EBADF}};
    for (const auto& c : cases) {
        const auto result = wordcrypt::testing::RunProgramLosingOutput(KEYWRIGHT_PATH, c.how);
        EXPECT_EQ(result.status, 1) << std::strerror(c.error);
        EXPECT_EQ(result.out, std::string("error writing standard output: ") + std::strerror(c.error) + "\n");
    }
}

}  // namespace
