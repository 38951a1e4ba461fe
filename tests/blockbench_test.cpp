// SPDX-License-Identifier: Apache-2.0
// Runs the built blockbench and compares its standard output byte for byte
// with tests/data/blockbench.expected; tests/data/blockbench.md says where
// every value of that file comes from.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/common/child_process.hpp"

namespace wordcrypt {
namespace {

// Runs each built program in a child process and compares its captured text and exit status with
// what is expected. The expected file is read in binary, so line ends are compared unchanged; a
// file that cannot be opened records a failure and yields an empty string. When the texts differ,
// firstDifference narrows the message to one line.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first line where the two texts differ, for a readable failure message.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    std::istringstream a(actual);
    std::istringstream e(expected);
    std::string la;
    std::string le;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, la));
        const bool moreE = static_cast<bool>(std::getline(e, le));
        if (!moreA && !moreE) return "no line differs";
        // The flags matter as well as the text: for "a\n" against "a\n\n" the second lines are
        // both empty, and only the failed read shows that one text has ended.
        if (la != le || moreA != moreE) {
            return "line " + std::to_string(line) + ":\n  got      [" + (moreA ? la : "<end>") +
                   "]\n  expected [" + (moreE ? le : "<end>") + "]";
        }
    }
}

TEST(Blockbench, PrintsThePublishedResultsOfAllThirteenCasesAndExitsWith0) {
    const auto expected = readFile(std::string(WORDCRYPT_TEST_DATA) + "/blockbench.expected");
    // Stops here on a missing or empty file, before the program is run against nothing.
    ASSERT_FALSE(expected.empty());

    const auto result = testing::RunProgram(BLOCKBENCH_PATH);

    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out == expected) << firstDifference(result.out, expected);
}

TEST(Blockbench, LeavesNoHeapBlockInUseAtExit) {
    const auto expected = readFile(std::string(WORDCRYPT_TEST_DATA) + "/blockbench.expected");
    // This build ends with status 70 and an extra output line if heap blocks remain at exit, so a
    // leak fails both checks.
    const auto result = testing::RunProgram(BLOCKBENCH_EXIT_CHECK_PATH);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out == expected) << firstDifference(result.out, expected);
}

}  // namespace
TEST(Blockbench, LostOutputEndsWithStatus1AndOneLineOnStandardError) {
    const struct {
        testing::LostOutput how;
        int error;
    } cases[] = {{testing::LostOutput::FullDevice, ENOSPC}, {testing::LostOutput::Closed, EBADF}};
    for (const auto& c : cases) {
        const auto result = testing::RunProgramLosingOutput(BLOCKBENCH_PATH, c.how);
        EXPECT_EQ(result.status, 1) << std::strerror(c.error);
        // Here out holds standard error, since standard output is lost. Comparing all of it also
        // rules out any further message.
        EXPECT_EQ(result.out, std::string("error writing standard output: ") + std::strerror(c.error) + "\n");
    }
}

}  // namespace wordcrypt
