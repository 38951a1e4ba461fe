// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the fuzz targets.
//
// Every target is linked with -Wl,--wrap=_Exit: a run-time error report of the
// library (which ends the program with status 9 through _Exit) then aborts
// instead, so that libFuzzer saves the input that caused it. A child of
// RunInChild may let it through, for inputs whose contract allows a stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace wordcrypt::Fuzz {

// Writes "fuzz: <what>" and the two texts to standard error and aborts when
// they differ.
void RequireEqual(std::string_view what, std::string_view expected, std::string_view actual);

// Lower-case hex digits of the bytes.
std::string Hex(std::span<const std::uint8_t> bytes);

// Writes "fuzz: <what>" to standard error and aborts unless `ok`.
void Require(bool ok, std::string_view what);

// Runs `body` in a child process and returns when it ends normally (status
// 0), or with the run-time error report's status 9 after the child called
// AllowStop(); any other end (a sanitizer report, a failed check, a signal)
// aborts.
void RunInChild(const std::function<void()>& body);

// In the child of RunInChild: from now on a run-time error report ends the
// child as an accepted outcome.
void AllowStop();

// Sends standard output to /dev/null, for targets whose console output is not
// checked.
void DiscardStandardOutput();

// Standard output captured in memory: Begin() empties it, Take() returns what
// was written since (console output is flushed first).
class CapturedOutput {
public:
    // Redirects standard output into an anonymous in-memory file.
    CapturedOutput();
    void Begin();
    std::string_view Take();

private:
    int fd_;
    std::string buffer_;
};

// Piece lengths for dividing an input among calls, drawn from a seed
// (SplitMix64, Steele, Lea and Flood, OOPSLA 2014): zero-length pieces, short
// pieces, pieces across block boundaries and occasionally all that remains.
class Chunker {
public:
    explicit Chunker(std::uint64_t seed) : state_(seed) {}
    // Length of the next piece, at most `remaining`.
    std::size_t Next(std::size_t remaining);

private:
    std::uint64_t next64();
    std::uint64_t state_;
};

}  // namespace wordcrypt::Fuzz
