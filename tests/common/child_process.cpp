// SPDX-License-Identifier: Apache-2.0
#include "tests/common/child_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "wordcrypt/platform/console.hpp"

namespace wordcrypt::testing {
namespace {

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

int decodeStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Runs `child` in a forked process whose descriptor `captured` is a pipe to
// the result's `out`; `prepare` runs in the child first.
ChildResult runForked(const std::function<void()>& child, int captured = STDOUT_FILENO,
                      const std::function<void()>& prepare = {}) {
    std::fflush(nullptr);  // the child must not inherit and repeat buffered output
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], captured);
        close(fds[1]);
        if (prepare) prepare();
        child();
        Console::Flush();
        std::fflush(nullptr);
        _exit(0);
    }
    close(fds[1]);
    ChildResult result{readAll(fds[0]), -1};
    close(fds[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = decodeStatus(raw);
    return result;
}

// In a child: replaces the process by the program at `path`. A cross build
// runs it through the same emulator as the tests (WORDCRYPT_TEST_EMULATOR: its
// command words, space-separated).
[[noreturn]] void execProgram(const std::string& path) {
    std::vector<std::string> words;
#ifdef WORDCRYPT_TEST_EMULATOR
    std::istringstream emulator(WORDCRYPT_TEST_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
#endif
    words.push_back(path);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

ChildResult RunInChild(const std::function<void()>& body) { return runForked(body); }

ChildResult RunProgram(const std::string& path) {
    return runForked([&path] { execProgram(path); });
}

ChildResult RunProgramLosingOutput(const std::string& path, LostOutput how) {
    return runForked([&path] { execProgram(path); }, STDERR_FILENO, [how] {
        close(STDOUT_FILENO);
        if (how == LostOutput::FullDevice && open("/dev/full", O_WRONLY) != STDOUT_FILENO) _exit(126);
    });
}

ProgramOutput RunProgramWith(const std::string& path, const std::string& variable, const std::string& value) {
    // Standard error goes to a file, so that neither stream can fill its pipe
    // while the other is being read.
    std::FILE* err = std::tmpfile();
    if (err == nullptr) throw std::runtime_error("tmpfile failed");
    const ChildResult child = runForked([&] {
        setenv(variable.c_str(), value.c_str(), 1);
        dup2(fileno(err), STDERR_FILENO);
        execProgram(path);
    });
    std::rewind(err);
    ProgramOutput result{child.out, readAll(fileno(err)), child.status};
    std::fclose(err);
    return result;
}

std::string RtsLine(int number, const std::string& message) {
    return "#RTS: unhandled exception #" + std::to_string(number) + ": " + message + "\r\n";
}

}  // namespace wordcrypt::testing
