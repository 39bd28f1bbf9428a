#pragma once
// Small file and process helpers for tests.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The whole content of a file ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CommandResult {
    int status;          // the exit status, -1 when it did not exit normally or could not start
    std::string output;  // what it printed on its standard output
};

// A path as one word of a shell command (the test folders' paths hold no quote).
inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command to its end. Redirect inside the command ("2>&1", ">/dev/null") as needed.
inline CommandResult runCommand(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {-1, "cannot run: " + command};
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

}  // namespace testsupport
