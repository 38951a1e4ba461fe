// SPDX-License-Identifier: Apache-2.0
// The version, the names of the paths that run, and the one warning line for
// a variable that forces a path this processor cannot run: in child
// processes (the probe program, blockbench), whose standard output and
// standard error are read apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/child_process.hpp"
#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/cxx/paths.hpp"
#include "wordcrypt/version.hpp"

namespace {

using wordcrypt::testing::ProgramOutput;
using wordcrypt::testing::RunProgramWith;

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A kind of path that an environment variable forces.
struct Family {
    std::string variable;
    std::string probeLabel;               // the probe's line "<label> <name>"
    std::vector<std::string_view> every;  // every path of the kind, on any processor
    std::vector<std::string> available;   // those this processor runs, the default first
    std::vector<std::string> aliases;     // other valid values, which choose the default
};

std::vector<Family> families() {
    Family aes{"WORDCRYPT_AES_IMPL", "aes", {"vaes", "aesni", "armv8", "ct64-avx512", "ct64-avx2", "ssse3", "ct64"},
               {}, {}};
    for (const auto* impl : wordcrypt::AES::Impl::Available()) aes.available.emplace_back(impl->name);

    // Listed portable first; the last is the best, which is the default.
    Family kernels{"WORDCRYPT_BIGNUM_KERNELS", "bignum", {"bmi2-adx-ifma", "bmi2-adx", "portable"}, {}, {"best"}};
    for (unsigned i = 0; !wordcrypt::BigNum::Kernels::Testing::AvailablePath(i).empty(); ++i)
        kernels.available.emplace_back(wordcrypt::BigNum::Kernels::Testing::AvailablePath(i));
    std::reverse(kernels.available.begin(), kernels.available.end());

    Family ghash{"WORDCRYPT_GHASH_IMPL", "ghash", {"vpclmul", "pclmul", "pmull", "portable"}, {}, {}};
    for (const auto* impl : wordcrypt::AES::Ghash::Available()) ghash.available.emplace_back(impl->name);
    return {aes, kernels, ghash};
}

// The probe's output when every family runs its default.
std::string defaultLines() {
    std::string lines;
    for (const Family& f : families()) lines += f.probeLabel + " " + f.available.front() + "\n";
    return lines;
}

// The probe's line for `family`.
std::string lineOf(const std::string& out, const Family& family) {
    const std::size_t at = out.find(family.probeLabel + " ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) + 1 - at);
}

ProgramOutput probe(const std::string& variable, const std::string& value) {
    return RunProgramWith(PATHS_PROBE_PATH, variable, value);
}

// One line that names the variable with its value, every valid value and the
// path that runs instead.
void expectWarning(const std::string& err, const Family& family, const std::string& value) {
    ASSERT_FALSE(err.empty()) << family.variable << "=" << value;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n') << err;
    EXPECT_NE(err.find(family.variable + "=" + value + " "), std::string::npos) << err;
    for (const std::string& name : family.available)
        EXPECT_NE(err.find(name), std::string::npos) << name << " in " << err;
    for (const std::string& name : family.aliases) EXPECT_NE(err.find(name), std::string::npos) << name << " in " << err;
    EXPECT_NE(err.find("running " + family.available.front()), std::string::npos) << err;
}

TEST(Version, LibraryHeadersAndProjectAgree) {
    EXPECT_EQ(wordcrypt::version(), WORDCRYPT_PROJECT_VERSION);
    EXPECT_EQ(std::string(WORDCRYPT_VERSION_STRING), WORDCRYPT_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(WORDCRYPT_VERSION_MAJOR) + "." + std::to_string(WORDCRYPT_VERSION_MINOR) + "." +
                  std::to_string(WORDCRYPT_VERSION_PATCH),
              WORDCRYPT_PROJECT_VERSION);
}

TEST(Paths, NamesAreThoseOfThePathsThatRun) {
    EXPECT_EQ(wordcrypt::aes_implementation(), wordcrypt::AES::Impl::Active().name);
    EXPECT_EQ(wordcrypt::bignum_kernels(), wordcrypt::BigNum::Kernels::CpuPathName());
    EXPECT_EQ(wordcrypt::ghash_implementation(), wordcrypt::AES::Ghash::Active().name);
    const std::vector<Family> f = families();
    EXPECT_TRUE(contains(f[0].available, wordcrypt::aes_implementation()));
    EXPECT_TRUE(contains(f[1].available, wordcrypt::bignum_kernels()));
    EXPECT_TRUE(contains(f[2].available, wordcrypt::ghash_implementation()));
}

TEST(Paths, EveryAvailablePathCanBeForcedSilently) {
    for (const Family& family : families()) {
        for (const std::string& name : family.available) {
            SCOPED_TRACE(family.variable + "=" + name);
            const ProgramOutput run = probe(family.variable, name);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(lineOf(run.out, family), family.probeLabel + " " + name + "\n");
            EXPECT_EQ(run.err, "");
        }
        // The aliases and the empty value choose the default without a word.
        std::vector<std::string> quiet = family.aliases;
        quiet.emplace_back("");
        for (const std::string& value : quiet) {
            SCOPED_TRACE(family.variable + "=" + value);
            const ProgramOutput run = probe(family.variable, value);
            EXPECT_EQ(run.out, defaultLines());
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(Paths, UnknownOrUnavailableValueWarnsOnceOnStandardErrorAndRunsTheDefault) {
    for (const Family& family : families()) {
        // A typo, the wrong case, another family's name, and the names of
        // paths that exist but not on this processor ("armv8" on x86-64).
        std::vector<std::string> values{family.available.front() + "x", "CT64", "no-such-path",
                                        family.variable == "WORDCRYPT_AES_IMPL" ? "portable" : "ct64"};
        for (std::string_view name : family.every)
            if (!contains(family.available, name)) values.emplace_back(name);
        for (const std::string& value : values) {
            SCOPED_TRACE(family.variable + "=" + value);
            const ProgramOutput run = probe(family.variable, value);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, defaultLines());
            expectWarning(run.err, family, value);
        }
    }
}

#ifdef BLOCKBENCH_PATH
TEST(Paths, ProgramOutputIsUnchangedByTheWarning) {
    const wordcrypt::testing::ChildResult plain = wordcrypt::testing::RunProgram(BLOCKBENCH_PATH);
    const ProgramOutput warned = RunProgramWith(BLOCKBENCH_PATH, "WORDCRYPT_AES_IMPL", "no-such-path");
    EXPECT_EQ(warned.status, plain.status);
    EXPECT_EQ(warned.out, plain.out);
    expectWarning(warned.err, families()[0], "no-such-path");
}
#endif

}  // namespace
