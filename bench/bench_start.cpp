// The game as a program: from exec to exit of a one-frame headless run, and the quitting alone
// (from the end of the last frame to the exit). Each run is a separate process of the built game,
// or of the program KLOV_BENCH_GAME names (another build, to compare two side by side).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string program() {
    const char* other = std::getenv("KLOV_BENCH_GAME");
    return other && *other ? other : KLOV_EXE;
}

// Starts the game with args (after the program name); its output goes to /dev/null. -1 when it cannot start.
pid_t startGame(const std::vector<std::string>& args) {
    static const std::string exe = program();
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

bool exitedWell(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> oneFrame(const std::filesystem::path& data) {
    return {"--headless", "--frames", "1", "--data-dir", data.string()};
}

// Times one one-frame run, exec to exit, as the iteration's time.
void timeOneFrame(benchmark::State& state, const std::filesystem::path& data) {
    const auto t0 = Clock::now();
    const bool ok = exitedWell(startGame(oneFrame(data)));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!ok) state.SkipWithError("the game failed");
}

}  // namespace

// exec to exit of a one-frame run on a data folder of an earlier run (the usual start: the store is
// there, nobody is remembered, so the run ends on the login screen).
static void BM_StartToExitOneFrame(benchmark::State& state) {
    testsupport::TempFolder folder;
    const auto data = folder.path() / "data";
    if (!exitedWell(startGame(oneFrame(data)))) {
        state.SkipWithError("the game did not run");
        return;
    }
    for (auto _ : state) timeOneFrame(state, data);
}
BENCHMARK(BM_StartToExitOneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same on an empty data folder (the store is made and seeded, the sign-in keys are made).
static void BM_FirstStartToExitOneFrame(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TempFolder folder;
        const auto data = folder.path() / ("data" + std::to_string(n++));
        state.ResumeTiming();
        timeOneFrame(state, data);
    }
}
BENCHMARK(BM_FirstStartToExitOneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the end of the last frame to the exit. The game writes its scene snapshot right after its
// last frame, before it starts to quit: written into a pipe, its end marks the start of quitting.
static void BM_QuitAfterTheLastFrame(benchmark::State& state) {
    testsupport::TempFolder folder;
    const auto data = folder.path() / "data";
    const auto pipe = folder.path() / "snapshot.pipe";
    if (::mkfifo(pipe.c_str(), 0600) != 0 || !exitedWell(startGame(oneFrame(data)))) {
        state.SkipWithError("no pipe, or the game did not run");
        return;
    }
    auto args = oneFrame(data);
    args.insert(args.end(), {"--snapshot", pipe.string()});
    for (auto _ : state) {
        const pid_t pid = startGame(args);
        const int fd = ::open(pipe.c_str(), O_RDONLY);  // waits for the game to open its end
        char buf[65536];
        while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
        }
        const auto t0 = Clock::now();  // the snapshot is written: the game quits from here
        if (fd >= 0) ::close(fd);
        const bool ok = pid > 0 && exitedWell(pid);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!ok) state.SkipWithError("the game failed");
    }
}
BENCHMARK(BM_QuitAfterTheLastFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same while the login screen's request for the player's country waits for a server that
// never answers (a loopback port that takes connections and says nothing).
static void BM_QuitWhileALocationRequestWaits(benchmark::State& state) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(server, 64) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        state.SkipWithError("no loopback port");
        return;
    }
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/json";
    testsupport::TempFolder folder;
    const auto data = folder.path() / "data";
    const auto pipe = folder.path() / "snapshot.pipe";
    if (::mkfifo(pipe.c_str(), 0600) != 0 || !exitedWell(startGame(oneFrame(data)))) {
        state.SkipWithError("no pipe, or the game did not run");
        return;
    }
    auto args = oneFrame(data);
    args.insert(args.end(), {"--geo-endpoint", endpoint, "--snapshot", pipe.string()});
    for (auto _ : state) {
        const pid_t pid = startGame(args);
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        char buf[65536];
        while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
        }
        const auto t0 = Clock::now();
        if (fd >= 0) ::close(fd);
        const bool ok = pid > 0 && exitedWell(pid);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!ok) state.SkipWithError("the game failed");
        // The connections the game left behind, so that the backlog never fills.
        while (true) {
            pollfd p{server, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            const int c = ::accept(server, nullptr, nullptr);
            if (c < 0) break;
            ::close(c);
        }
    }
    ::close(server);
}
BENCHMARK(BM_QuitWhileALocationRequestWaits)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
