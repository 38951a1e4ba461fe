// SPDX-License-Identifier: Apache-2.0
// The C++ layer's random sources: SystemRandom on the real kernel (every
// length 0 to 300 and 1 MiB) and through the system-call seam (interrupted
// calls, short counts, a kernel without getrandom, failures); HmacDrbg
// against a CAVP HMAC_DRBG record and as a replayable source; uniform_below
// and random_bits on a seeded HmacDrbg (chi-square for small bounds).
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "wordcrypt/cxx/random_internal.hpp"
#include "wordcrypt/wordcrypt.hpp"
#include "tests/common/vector_file.hpp"

namespace wordcrypt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ------------------------------------------------------- SystemRandom

// Every length 0 to 300: the bytes around the span stay as they were, and
// across all spans the bytes look random (about 1/256 of them keep the value
// they had before; a source that skipped bytes would keep far more).
TEST(SystemRandom, FillsEveryLengthUpTo300ExactlyItsSpan) {
    SystemRandom random;
    std::size_t kept = 0, total = 0;
    for (std::size_t length = 0; length <= 300; ++length) {
        Bytes buffer(length + 32, 0x5a);
        random.fill(std::span(buffer).subspan(16, length));
        for (std::size_t i = 0; i < 16; ++i) {
            ASSERT_EQ(buffer[i], 0x5a) << "length " << length;
            ASSERT_EQ(buffer[buffer.size() - 1 - i], 0x5a) << "length " << length;
        }
        kept += static_cast<std::size_t>(std::count(buffer.begin() + 16, buffer.end() - 16, 0x5a));
        total += length;
    }
    EXPECT_LT(kept, total / 64) << kept << " of " << total << " bytes unchanged";
}

// One mebibyte: its byte frequencies pass a chi-square test (255 degrees of
// freedom; 400 lies beyond the 1e-8 quantile, so a real source fails it
// about never, and a skipped region fails it at once).
TEST(SystemRandom, FillsOneMebibyteWithUniformBytes) {
    Bytes buffer(1 << 20, 0);
    SystemRandom().fill(buffer);
    std::array<double, 256> counts{};
    for (std::uint8_t b : buffer) counts[b] += 1;
    const double expected = static_cast<double>(buffer.size()) / 256;
    double chi2 = 0;
    for (double c : counts) chi2 += (c - expected) * (c - expected) / expected;
    EXPECT_LT(chi2, 400.0);
}

// A scripted kernel: each call takes the next step of its script. Bytes it
// delivers count up from 1, so the output shows which calls filled what.
struct Step {
    ssize_t result;  // bytes to deliver at most (>= 0) or -1
    int error;       // errno with -1
};

struct Script {
    std::vector<Step> getrandom, read;
    std::size_t getrandomCalls = 0, readCalls = 0, opens = 0, closes = 0;
    int openError = 0;
    std::string openedPath;
    int openFlags = 0;
    std::uint8_t next = 1;
};

Script script;

ssize_t play(std::vector<Step>& steps, std::size_t& calls, void* buffer, std::size_t length) {
    const Step step = calls < steps.size() ? steps[calls] : Step{static_cast<ssize_t>(length), 0};
    ++calls;
    if (step.result < 0) {
        errno = step.error;
        return -1;
    }
    const std::size_t n = std::min(length, static_cast<std::size_t>(step.result));
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < n; ++i) out[i] = script.next++;
    return static_cast<ssize_t>(n);
}

const cxx::SystemCalls ScriptedCalls{
    [](void* buffer, std::size_t length, unsigned int) {
        return play(script.getrandom, script.getrandomCalls, buffer, length);
    },
    [](const char* path, int flags) {
        ++script.opens;
        script.openedPath = path;
        script.openFlags = flags;
        if (script.openError != 0) {
            errno = script.openError;
            return -1;
        }
        return 42;
    },
    [](int fd, void* buffer, std::size_t length) {
        EXPECT_EQ(fd, 42);
        return play(script.read, script.readCalls, buffer, length);
    },
    [](int fd) {
        EXPECT_EQ(fd, 42);
        ++script.closes;
        return 0;
    },
};

// 1, 2, 3, ... as the scripted kernel delivers them.
Bytes Counting(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

class SystemRandomSeam : public ::testing::Test {
protected:
    void SetUp() override { script = Script{}; }
};

TEST_F(SystemRandomSeam, RetriesInterruptedCallsAndShortCounts) {
    script.getrandom = {{-1, EINTR}, {7, 0}, {-1, EINTR}, {1, 0}, {0x7fffffff, 0}};
    Bytes out(100, 0);
    cxx::FillFromSystem(out, ScriptedCalls);
    EXPECT_EQ(out, Counting(100));
    EXPECT_EQ(script.getrandomCalls, 5u);
    EXPECT_EQ(script.opens, 0u);
}

TEST_F(SystemRandomSeam, FallsBackToDevUrandomWithoutGetrandomAndRetriesItsReads) {
    script.getrandom = {{5, 0}, {-1, ENOSYS}};
    script.read = {{-1, EINTR}, {3, 0}, {-1, EINTR}, {1000, 0}};
    Bytes out(64, 0);
    cxx::FillFromSystem(out, ScriptedCalls);
    EXPECT_EQ(out, Counting(64));
    EXPECT_EQ(script.openedPath, "/dev/urandom");
    EXPECT_EQ(script.openFlags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(script.openFlags & O_CLOEXEC, 0);
    EXPECT_EQ(script.readCalls, 4u);
    EXPECT_EQ(script.closes, 1u);
}

// Every other failure throws with its errno, the partly filled span wiped,
// the device closed when it was opened.
TEST_F(SystemRandomSeam, ThrowsOnAnyOtherFailureWithTheSpanWiped) {
    struct Case {
        const char* what;
        std::vector<Step> getrandom, read;
        int openError;
        int error;
        std::size_t closes;
    };
    const Case cases[] = {
        {"getrandom EFAULT", {{10, 0}, {-1, EFAULT}}, {}, 0, EFAULT, 0},
        {"getrandom EINVAL", {{-1, EINVAL}}, {}, 0, EINVAL, 0},
        {"getrandom returns 0", {{0, 0}}, {}, 0, EIO, 0},
        {"open fails", {{-1, ENOSYS}}, {}, ENOENT, ENOENT, 0},
        {"read fails", {{-1, ENOSYS}}, {{4, 0}, {-1, EIO}}, 0, EIO, 1},
        {"read reaches end of file", {{-1, ENOSYS}}, {{4, 0}, {0, 0}}, 0, EIO, 1},
    };
    for (const Case& c : cases) {
        script = Script{};
        script.getrandom = c.getrandom;
        script.read = c.read;
        script.openError = c.openError;
        Bytes out(32, 0xee);
        try {
            cxx::FillFromSystem(out, ScriptedCalls);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.what;
        }
        EXPECT_EQ(out, Bytes(32, 0)) << c.what;
        EXPECT_EQ(script.closes, c.closes) << c.what;
    }
}

TEST_F(SystemRandomSeam, EmptySpanMakesNoCall) {
    cxx::FillFromSystem({}, ScriptedCalls);
    EXPECT_EQ(script.getrandomCalls, 0u);
}

// ------------------------------------------------------------ HmacDrbg

// The first SHA-256 record with personalization and additional input of the
// CAVP file (instantiate, generate, generate; tests/data/drbg/SOURCES.md).
TEST(HmacDrbg, ReplaysCavpRecordThroughTheClass) {
    const auto records =
        testing::ReadVectors(std::string(WORDCRYPT_TEST_DATA) + "/drbg/no_reseed/HMAC_DRBG.rsp", "COUNT");
    const auto r = std::find_if(records.begin(), records.end(), [](const testing::VectorRecord& v) {
        return v.sections.contains("SHA-256") && v.sections.at("PersonalizationStringLen") == "256" &&
               v.sections.at("AdditionalInputLen") == "256";
    });
    ASSERT_NE(r, records.end());
    HmacDrbg drbg(r->bytes("EntropyInput"), r->bytes("Nonce"), r->bytes("PersonalizationString"));
    Bytes out(128);
    drbg.generate(out, r->bytes("AdditionalInput", 0));
    drbg.generate(out, r->bytes("AdditionalInput", 1));
    EXPECT_EQ(out, r->bytes("ReturnedBits"));
}

// fill() in pieces gives other bytes than in one call (each call is one
// request and updates the state), but the same seed always gives the same
// sequence; a request above 64 KiB is split into requests of 64 KiB.
TEST(HmacDrbg, SameSeedReplaysAndLargeRequestsSplitAt64KiB) {
    const Bytes entropy(32, 0x42);
    HmacDrbg a(entropy), b(entropy), c(entropy, {}, Bytes{'x'});
    Bytes big(70000), first(65536), second(70000 - 65536);
    a.fill(big);
    b.fill(first);
    b.fill(second);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), big.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), big.begin() + 65536));
    EXPECT_EQ(a.bytes(16), b.bytes(16));
    EXPECT_NE(c.bytes(16), HmacDrbg(entropy).bytes(16));
    // The module gives the same bytes for the same seed.
    Hash::DrbgState state;
    Hash::DrbgStart(state, Hash::Algorithm::Sha256, entropy, {}, {});
    Bytes direct(32);
    ASSERT_TRUE(Hash::DrbgGenerate(state, direct, {}));
    EXPECT_EQ(HmacDrbg(entropy).bytes(32), direct);
}

TEST(HmacDrbg, RefusesShortEntropyAndMovedFromUse) {
    EXPECT_THROW(HmacDrbg(Bytes(31, 1)), std::invalid_argument);
    HmacDrbg drbg(Bytes(32, 1));
    EXPECT_THROW(drbg.reseed(Bytes(31, 1)), std::invalid_argument);
    HmacDrbg moved = std::move(drbg);
    EXPECT_EQ(moved.bytes(8).size(), 8u);
    EXPECT_THROW(drbg.bytes(8), std::logic_error);  // NOLINT(bugprone-use-after-move)
    SystemRandom system;
    HmacDrbg seeded = HmacDrbg::from(system);
    EXPECT_NE(seeded.bytes(32), HmacDrbg::from(system).bytes(32));
}

// --------------------------------------------------- uniform_below, random_bits

// Small bounds: the counts of every value pass a chi-square test at the
// 1e-4 level (Wilson-Hilferty's quantile), with a fixed seed.
TEST(RandomSource, UniformBelowSmallBoundsPassesChiSquare) {
    HmacDrbg drbg(Bytes(32, 0x07), {}, Bytes{'c', 'h', 'i'});
    for (const std::uint32_t bound : {2u, 3u, 5u, 6u, 7u, 10u, 17u, 100u, 257u}) {
        const std::uint32_t draws = 100 * bound;
        std::vector<double> counts(bound, 0);
        for (std::uint32_t i = 0; i < draws; ++i) {
            const Number value = drbg.uniform_below(bound);
            ASSERT_GE(value, 0);
            ASSERT_LT(value, bound);
            counts[std::stoul(value.to_string())] += 1;
        }
        double chi2 = 0;
        for (double c : counts) chi2 += (c - 100) * (c - 100) / 100;
        const double df = bound - 1;
        const double z = 3.719;  // the normal 1 - 1e-4 quantile
        const double limit = df * std::pow(1 - 2 / (9 * df) + z * std::sqrt(2 / (9 * df)), 3);
        EXPECT_LT(chi2, limit) << "bound " << bound;
    }
}

// The rejection rule on a source whose bytes are known: with bound 10
// (k = 4 bits) the bytes 0xff, 0x1a, 0x07 give 0x0f (rejected), 0x0a
// (rejected) and 7.
class Scripted final : public RandomSource {
public:
    explicit Scripted(Bytes bytes) : bytes_(std::move(bytes)) {}
    void fill(std::span<std::uint8_t> out) override {
        ASSERT_LE(used_ + out.size(), bytes_.size());
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(used_), out.size(), out.begin());
        used_ += out.size();
    }
    std::size_t used() const { return used_; }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

TEST(RandomSource, UniformBelowRejectsDrawsAtOrAboveTheBound) {
    Scripted source({0xff, 0x1a, 0x07});
    EXPECT_EQ(source.uniform_below(10), 7);
    EXPECT_EQ(source.used(), 3u);
    // 2^64 - 1: k = 64 bits, 8 bytes per draw, big-endian.
    Scripted wide({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(wide.uniform_below(Number::from_string("ffffffffffffffff", 16)),
              Number::from_string("0102030405060708", 16));
    // A power of two: every draw of k bits is below it.
    Scripted power({0xff});
    EXPECT_EQ(power.uniform_below(256), 255);
    Scripted none({});
    EXPECT_EQ(none.uniform_below(1), 0);
    EXPECT_THROW(none.uniform_below(0), std::invalid_argument);
    EXPECT_THROW(none.uniform_below(-5), std::invalid_argument);
}

TEST(RandomSource, RandomBitsHaveExactlyThatLength) {
    HmacDrbg drbg(Bytes(32, 0x09));
    for (const std::uint32_t bits : {1u, 2u, 7u, 8u, 9u, 31u, 32u, 33u, 64u, 65u, 1023u, 1024u, 2048u})
        for (int i = 0; i < 20; ++i) ASSERT_EQ(drbg.random_bits(bits).bit_length(), bits) << bits;
    EXPECT_EQ(drbg.random_bits(0), 0);
    // Every 8-bit value with the top bit set turns up.
    std::set<std::string> seen;
    for (int i = 0; i < 3000; ++i) seen.insert(drbg.random_bits(8).to_string());
    EXPECT_EQ(seen.size(), 128u);
    // Big-endian, top byte masked to its bits, top bit set: 0x00 0xff -> 2^8 + 0xff.
    Scripted source({0x00, 0xff});
    EXPECT_EQ(source.random_bits(9), 0x1ff);
    Scripted high({0xfe, 0x00});
    EXPECT_EQ(high.random_bits(10), 0x200);
}

}  // namespace
}  // namespace wordcrypt
