// SPDX-License-Identifier: Apache-2.0
#include "fuzz/fuzz_support.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The exit status of the library's run-time error report.
constexpr int StopStatus = 9;

// Set only in a child process of RunInChild, by AllowStop.
bool stopExpected = false;

}  // namespace

// The linker sends every call of _Exit here (-Wl,--wrap=_Exit).
extern "C" [[noreturn]] void __real__Exit(int status);

// RunInChild's own _Exit(0) also passes through here, so only status 9 is held back. The flag
// belongs to one process: setting it in a child leaves the parent as strict as before.
extern "C" [[noreturn]] void __wrap__Exit(int status) {
    if (status == StopStatus && !stopExpected) {
        std::fprintf(stderr,
                     "fuzz: the library stopped with a run-time error report (status %d) "
                     "where its contract allows none\n",
                     status);
        std::abort();
    }
    __real__Exit(status);
}

namespace wordcrypt::Fuzz {

namespace {

// The text with every character outside printable ASCII written as \xNN.
std::string printable(std::string_view text) {
    std::string result;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped as well, as \x5c, so a literal \x41 in the text cannot be
        // mistaken for an escaped byte.
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            result += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
            result += escaped;
        }
    }
    return result;
}

}  // namespace

void RequireEqual(std::string_view what, std::string_view expected, std::string_view actual) {
    if (expected == actual) return;
    std::fprintf(stderr, "fuzz: %.*s\n  expected: \"%s\"\n  actual:   \"%s\"\n",
                 static_cast<int>(what.size()), what.data(), printable(expected).c_str(),
                 printable(actual).c_str());
    std::abort();
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        text += Digits[b / 16];
        text += Digits[b % 16];
    }
    return text;
}

void Require(bool ok, std::string_view what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

void AllowStop() { stopExpected = true; }

void RunInChild(const std::function<void()>& body) {
    // Text still buffered at the fork would exist in both processes and be written twice.
    std::fflush(stdout);
    const pid_t child = fork();
    Require(child >= 0, "fork failed");
    if (child == 0) {
        body();
        // _Exit need not flush stdio buffers, so without this the child's last output could be
        // lost.
        std::fflush(stdout);
        _Exit(0);
    }
    int status = 0;
    // libFuzzer's alarm (every timeout / 2 + 1 seconds) interrupts the wait.
    pid_t waited = 0;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    Require(waited == child, "waitpid failed");
    // A library stop without AllowStop does not arrive here as 9: __wrap__Exit has aborted the
    // child by then.
    const bool normal = WIFEXITED(status) && (WEXITSTATUS(status) == 0 ||
                                              WEXITSTATUS(status) == StopStatus);
    if (!normal) {
        std::fprintf(stderr, "fuzz: the child process ended with %s %d\n",
                     WIFEXITED(status) ? "exit status" : "signal",
                     WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        std::abort();
    }
}

void DiscardStandardOutput() {
    Require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot open /dev/null");
}

// After dup2, fd_ and standard output share one file offset, which Begin and Take rely on. Text
// buffered earlier is flushed first so that it still goes to the old destination.
CapturedOutput::CapturedOutput() : fd_(memfd_create("stdout", 0)) {
    Require(fd_ >= 0, "memfd_create failed");
    std::fflush(stdout);
    Require(dup2(fd_, STDOUT_FILENO) == STDOUT_FILENO, "dup2 failed");
}

void CapturedOutput::Begin() {
    std::fflush(stdout);
    // Truncation alone leaves the offset where it was, and the next write would then start after a
    // gap of zeros.
    Require(ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0, "cannot empty the capture");
}

// The shared offset equals the number of bytes written since Begin. The view points into buffer_,
// so the next Take invalidates it.
std::string_view CapturedOutput::Take() {
    std::fflush(stdout);
    const off_t size = lseek(fd_, 0, SEEK_CUR);
    Require(size >= 0, "lseek failed");
    buffer_.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < buffer_.size()) {
        // pread leaves the shared offset alone and may return fewer bytes than asked, hence the
        // loop.
        const ssize_t got = pread(fd_, buffer_.data() + done, buffer_.size() - done,
                                  static_cast<off_t>(done));
        Require(got > 0, "pread failed");
        done += static_cast<std::size_t>(got);
    }
    return buffer_;
}

std::uint64_t Chunker::next64() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The low three bits of r pick the case, the bits from 8 up the length. With r = 0x302 the case is
// 2 and the length 16 * (3 % 4 + 1) = 64, cut to `remaining`. Zero can come back while bytes
// remain, so it does not mark the end.
std::size_t Chunker::Next(std::size_t remaining) {
    const std::uint64_t r = next64();
    switch (r % 8) {
        case 0: return 0;
        case 1: return remaining;
        case 2: return std::min<std::size_t>(remaining, 16 * ((r >> 8) % 4 + 1));
        default: return std::min<std::size_t>(remaining, (r >> 8) % 40);
    }
}

}  // namespace wordcrypt::Fuzz
