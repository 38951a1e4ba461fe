// SPDX-License-Identifier: Apache-2.0
// Runs code or a program in a child process and captures its standard output,
// so that console output and run-time error reports can be compared byte for
// byte (GoogleTest's death tests only see standard error).
#pragma once

#include <functional>
#include <string>

namespace wordcrypt::testing {

struct ChildResult {
    std::string out;  // everything the child wrote on standard output
    int status;       // exit status, or 128 + signal number when killed by a signal
};

// Forks; the child runs `body` with standard output captured, flushes the
// console and exits 0 unless `body` stopped the program first.
ChildResult RunInChild(const std::function<void()>& body);

// Runs the program at `path` with no arguments and captures its output.
ChildResult RunProgram(const std::string& path);

// Where RunProgramLosingOutput sends the program's standard output.
enum class LostOutput {
    FullDevice,  // /dev/full: every write fails with ENOSPC
    Closed,      // no standard output at all
};

// Runs the program at `path` with its standard output lost as `how` says;
// `out` is what it wrote on standard error.
ChildResult RunProgramLosingOutput(const std::string& path, LostOutput how);

struct ProgramOutput {
    std::string out;  // standard output
    std::string err;  // standard error
    int status;
};

// Runs the program at `path` with no arguments and the environment variable
// `variable` set to `value`, and captures both output streams.
ProgramOutput RunProgramWith(const std::string& path, const std::string& variable, const std::string& value);

// The line of the run-time error report for error number `number`.
std::string RtsLine(int number, const std::string& message);

}  // namespace wordcrypt::testing
