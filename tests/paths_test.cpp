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
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/cxx/paths.hpp"
#include "wordcrypt/version.hpp"

namespace {

using wordcrypt::testing::ProgramOutput;
using wordcrypt::testing::RunProgramWith;

// Every AES implementation and kernel table there is, on any processor.
constexpr std::array<std::string_view, 7> AesNames{"vaes",      "aesni", "armv8", "ct64-avx512",
                                                   "ct64-avx2", "ssse3", "ct64"};
constexpr std::array<std::string_view, 3> KernelNames{"bmi2-adx-ifma", "bmi2-adx", "portable"};

std::vector<std::string> availableAes() {
    std::vector<std::string> names;
    for (const auto* impl : wordcrypt::AES::Impl::Available()) names.emplace_back(impl->name);
    return names;
}

std::vector<std::string> availableKernels() {
    std::vector<std::string> names;
    for (unsigned i = 0; !wordcrypt::BigNum::Kernels::Testing::AvailablePath(i).empty(); ++i)
        names.emplace_back(wordcrypt::BigNum::Kernels::Testing::AvailablePath(i));
    return names;
}

// The fastest of each, which runs when nothing is forced.
std::string bestAes() { return availableAes().front(); }
std::string bestKernels() { return availableKernels().back(); }

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

ProgramOutput probe(const std::string& variable, const std::string& value) {
    return RunProgramWith(PATHS_PROBE_PATH, variable, value);
}

std::string probeLines(const std::string& aes, const std::string& kernels) {
    return "aes " + aes + "\nbignum " + kernels + "\n";
}

// One line that names the variable with its value, every valid value and the
// path that runs instead.
void expectWarning(const std::string& err, const std::string& variable, const std::string& value,
                   const std::vector<std::string>& valid, const std::string& runs) {
    ASSERT_FALSE(err.empty()) << variable << "=" << value;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n') << err;
    EXPECT_NE(err.find(variable + "=" + value + " "), std::string::npos) << err;
    for (const std::string& name : valid) EXPECT_NE(err.find(name), std::string::npos) << name << " in " << err;
    EXPECT_NE(err.find("running " + runs), std::string::npos) << err;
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
    EXPECT_TRUE(contains(availableAes(), wordcrypt::aes_implementation()));
    EXPECT_TRUE(contains(availableKernels(), wordcrypt::bignum_kernels()));
}

TEST(Paths, EveryAvailablePathCanBeForcedSilently) {
    for (const std::string& name : availableAes()) {
        const ProgramOutput run = probe("WORDCRYPT_AES_IMPL", name);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "aes " + name + "\n");
        EXPECT_EQ(run.err, "") << name;
    }
    for (const std::string& name : availableKernels()) {
        const ProgramOutput run = probe("WORDCRYPT_BIGNUM_KERNELS", name);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), "bignum " + name + "\n");
        EXPECT_EQ(run.err, "") << name;
    }
    // "best" and the empty value choose the default without a word.
    for (const auto& [variable, value] : std::vector<std::pair<std::string, std::string>>{
             {"WORDCRYPT_BIGNUM_KERNELS", "best"}, {"WORDCRYPT_BIGNUM_KERNELS", ""}, {"WORDCRYPT_AES_IMPL", ""}}) {
        const ProgramOutput run = probe(variable, value);
        EXPECT_EQ(run.out, probeLines(bestAes(), bestKernels())) << variable << "=" << value;
        EXPECT_EQ(run.err, "") << variable << "=" << value;
    }
}

TEST(Paths, UnknownOrUnavailableValueWarnsOnceOnStandardErrorAndRunsTheDefault) {
    struct Case {
        std::string variable;
        std::string value;
    };
    std::vector<Case> cases{{"WORDCRYPT_AES_IMPL", "aes-ni"},          // a typo
                            {"WORDCRYPT_AES_IMPL", "CT64"},            // names are case-sensitive
                            {"WORDCRYPT_BIGNUM_KERNELS", "portible"},  // a typo
                            {"WORDCRYPT_BIGNUM_KERNELS", "ct64"}};     // the other variable's name
    // Names of paths that exist, but not on this processor ("armv8" on x86-64).
    for (std::string_view name : AesNames)
        if (!contains(availableAes(), name)) cases.push_back({"WORDCRYPT_AES_IMPL", std::string(name)});
    for (std::string_view name : KernelNames)
        if (!contains(availableKernels(), name)) cases.push_back({"WORDCRYPT_BIGNUM_KERNELS", std::string(name)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable + "=" + c.value);
        const ProgramOutput run = probe(c.variable, c.value);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, probeLines(bestAes(), bestKernels()));
        if (c.variable == "WORDCRYPT_AES_IMPL") {
            expectWarning(run.err, c.variable, c.value, availableAes(), bestAes());
        } else {
            std::vector<std::string> valid = availableKernels();
            valid.emplace_back("best");
            expectWarning(run.err, c.variable, c.value, valid, bestKernels());
        }
    }
}

#ifdef BLOCKBENCH_PATH
TEST(Paths, ProgramOutputIsUnchangedByTheWarning) {
    const wordcrypt::testing::ChildResult plain = wordcrypt::testing::RunProgram(BLOCKBENCH_PATH);
    const ProgramOutput warned = RunProgramWith(BLOCKBENCH_PATH, "WORDCRYPT_AES_IMPL", "no-such-path");
    EXPECT_EQ(warned.status, plain.status);
    EXPECT_EQ(warned.out, plain.out);
    expectWarning(warned.err, "WORDCRYPT_AES_IMPL", "no-such-path", availableAes(), bestAes());
}
#endif

}  // namespace
