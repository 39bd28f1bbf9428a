// The operator's import of a large file into a server, without the server: the file is cut into
// the updates klov-db sends (BM_StreamedImport), against reading it whole into one update
// (BM_WholeFileImport, what the tool did before). Each run is a fresh process; its counters give
// the peak memory of that process and the updates it made. KLOV_BENCH_IMPORT_MB sets the file size
// (default 40).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "platform/backend/ImportStream.hpp"
#include "support/TempFolder.hpp"

namespace {

size_t fileMegabytes() {
    if (const char* e = std::getenv("KLOV_BENCH_IMPORT_MB")) return std::strtoul(e, nullptr, 10);
    return 40;
}

// A board of records as large as asked, written as text (never built in memory).
struct ImportFile {
    testsupport::TempFolder dir;
    std::filesystem::path file = dir / "import.json";
    ImportFile() {
        std::ofstream out(file);
        out << R"({"CurrentVersion":"1.0","Leaderboard":{"1":{"WW":{"LeaderboardKM":{)";
        const size_t bytes = fileMegabytes() << 20;
        size_t written = 0;
        for (size_t i = 0; written < bytes; ++i) {
            std::string record = fmt::format(R"({}"U{:08}abcdefghijklmnop":{{"pilota":"DRIVER{}","country":"IT","kmPercorsi":{},"carSelected":{{"3":"pink"}}}})",
                                             i ? "," : "", i, i, i * 7 % 100000);
            out << record;
            written += record.size();
        }
        out << "}}}},\"Zeta\":1}";
    }
};

ImportFile& importFile() {
    static ImportFile f;
    return f;
}

// Runs work in a child process; the peak memory of that process in MB, and what work returned.
double inChild(const std::function<size_t()>& work, size_t& result) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        size_t r = work();
        (void)!::write(pipeFd[1], &r, sizeof r);
        std::_Exit(0);
    }
    ::close(pipeFd[1]);
    result = 0;
    (void)!::read(pipeFd[0], &result, sizeof result);
    ::close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs one import of the file in a child process per iteration and reports the file's size, the
// child's peak memory and how many updates the import made.
void importInChild(benchmark::State& state, const std::function<size_t(std::ifstream&)>& import) {
    auto& f = importFile();
    double peak = 0;
    size_t updates = 0;
    for (auto _ : state)
        peak = inChild(
            [&] {
                std::ifstream in(f.file, std::ios::binary);
                return import(in);
            },
            updates);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.file)) / (1 << 20);
    state.counters["peak_MB"] = peak;
    state.counters["updates"] = static_cast<double>(updates);
}

void BM_StreamedImport(benchmark::State& state) {
    importInChild(state, [](std::ifstream& in) {
        size_t n = 0, children = 0;
        backend::ImportProgress progress;
        backend::streamImport(
            in, {},
            [&](const backend::ImportUpdate& u) -> std::optional<backend::ImportRefusal> {
                nlohmann::json body = nlohmann::json::object();
                for (const auto& [p, v] : u) body[p] = v;
                benchmark::DoNotOptimize(body.dump());
                ++n;
                return std::nullopt;
            },
            children, progress);
        return n;
    });
}
BENCHMARK(BM_StreamedImport)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WholeFileImport(benchmark::State& state) {
    importInChild(state, [](std::ifstream& in) {
        std::stringstream ss;
        ss << in.rdbuf();
        auto value = nlohmann::json::parse(ss.str());
        benchmark::DoNotOptimize(value.dump());
        return size_t{1};
    });
}
BENCHMARK(BM_WholeFileImport)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
