// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/pathchoice.hpp"

#include <cstdio>
#include <string>

namespace wordcrypt::PathChoice {

void WarnUnknown(std::string_view variable, std::string_view value, std::span<const std::string_view> valid,
                 std::string_view runs) {
    std::string line = "wordcrypt: ";
    line.append(variable).append("=").append(value);
    line.append(" names no path this processor can run (valid values: ");
    for (std::size_t i = 0; i < valid.size(); ++i) line.append(i == 0 ? "" : ", ").append(valid[i]);
    line.append("); running ").append(runs).append("\n");
    // One write, so that the line is not interleaved with another thread's.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace wordcrypt::PathChoice
