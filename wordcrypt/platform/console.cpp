// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/console.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The stream's error flag is sticky: a write that failed earlier (one that
// found the buffer full) is seen here even when the last flush had nothing
// to write.
bool FlushChecked() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0) return true;
    std::fprintf(stderr, "error writing standard output%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return false;
}

}  // namespace wordcrypt::Console
