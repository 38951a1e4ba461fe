// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/console.hpp"

#include <algorithm>
#include <cstdio>

namespace wordcrypt::Console {

void WriteString(std::span<const char> text) {
    const auto end = std::find(text.begin(), text.end(), '\0');
    WriteText(std::string_view(text.data(), static_cast<std::size_t>(end - text.begin())));
}

void WriteText(std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteChar(char c) { std::fputc(static_cast<unsigned char>(c), stdout); }

void WriteLn() { WriteText("\r\n"); }

void Flush() { std::fflush(stdout); }

}  // namespace wordcrypt::Console
