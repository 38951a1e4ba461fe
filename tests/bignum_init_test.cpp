// SPDX-License-Identifier: Apache-2.0
// BigNum used before its Init: a binary of its own, so that nothing has
// started the module when these run.
#include <gtest/gtest.h>

#include <functional>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "tests/common/child_process.hpp"

namespace wordcrypt {
namespace {

using testing::RtsLine;
using testing::RunInChild;

TEST(BigNumBeforeInit, EveryEntryStopsWithTheInvalidLocationReport) {
    const std::function<void()> ops[] = {
        [] { BigNum::MakeBignum(1); },
        [] { BigNum::Zero(); },
        [] { BigNum::FromDecimal("12"); },
        [] { BigNum::Rand(2); },
        [] { BigNum::ShowBNUsage(); },
        [] { BigNum::ReadUsage(); },
        [] { BigNum::LockList(); },
    };
    for (std::size_t i = 0; i < std::size(ops); ++i) {
        const auto result = RunInChild(ops[i]);
        EXPECT_EQ(result.status, 9) << "operation " << i;
        EXPECT_EQ(result.out, RtsLine(3, "invalid location")) << "operation " << i;
    }
}

TEST(BigNumBeforeInit, DiscardOfNothingNeedsNoInit) {
    BigNum::BN nil = nullptr;
    BigNum::Discard(nil);
    EXPECT_EQ(nil, nullptr);
}

}  // namespace
}  // namespace wordcrypt
