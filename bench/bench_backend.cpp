// The leaderboard queries and writes on a large board node, on a store on disk.
// KLOV_BENCH_RECORDS sets the board size (default 100,000 in optimised builds, 10,000 otherwise).
// BM_OpenAndFirstQuery runs a fresh process that opens the store and answers the first 1000 by
// tempo; its counters give that process's wall time and peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/backend/Database.hpp"
#include "support/TempFolder.hpp"

namespace {

// The benchmarks and the fresh process started by BM_OpenAndFirstQuery share this path, so the new
// process reads the node that Board filled.
constexpr const char* kBoardPath = "Leaderboard/1/1/1/WW";

// A value from the environment wins over the build's default. Text that does not start with a
// number reads as 0, which leaves the board empty, and the lookup by user key then reports "not
// found".
size_t recordCount() {
    if (const char* e = std::getenv("KLOV_BENCH_RECORDS")) return std::strtoul(e, nullptr, 10);
#ifdef NDEBUG
    return 100000;
#else
    return 10000;
#endif
}

// The number is padded to eight digits so that key order follows number order: 42 gives
// "U00000042abcdefghijklmnop". The write benchmarks use keys starting with "W", so they never
// overwrite these.
std::string userKey(size_t i) { return fmt::format("U{:08}abcdefghijklmnop", i); }

struct Board {
    testsupport::TempFolder dir;
    std::unique_ptr<backend::Database> db;
    backend::DatabaseReference board;
    // The number of records put in by the constructor. The "W" records added later by the write
    // benchmarks are not counted.
    size_t records = 0;

    Board() {
        spdlog::set_level(spdlog::level::warn);
        db = std::make_unique<backend::Database>(file(), backend::DatabaseOptions::withoutSeed());
        board = db->root().child(kBoardPath);
        records = recordCount();
        // The seed is fixed, so repeated runs of one build measure the same tempos.
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> secs(30, 600), frac(0, 999999);
        // Written in batches of 10,000 records, one transaction each.
        for (size_t from = 0; from < records; from += 10000) {
            std::map<std::string, nlohmann::json> batch;
            // The last batch may be shorter: 25,000 records go in as 10,000, 10,000 and 5,000.
            for (size_t i = from; i < std::min(records, from + 10000); ++i) {
                int s = secs(rng);
                // Every field has a fixed width, so sorting the text also sorts the times. With s
                // = 95 and a fraction of 42 the tempo is "00:01:35.000042".
                batch[userKey(i)] = {{"tempo", fmt::format("00:{:02}:{:02}.{:06}", s / 60, s % 60, frac(rng))},
                                     {"pilota", fmt::format("DRIVER{}", i)},
                                     {"country", i % 3 ? "IT" : "CZ"}};
            }
            auto t = board.updateChildrenAsync(batch);
            backend::pumpUntil(t);
            // Figures from a partly filled board would mislead, so a failed batch ends the
            // process.
            if (!t.succeeded()) std::abort();
        }
    }
    ~Board() { db.reset(); }  // closed before its folder goes
    std::filesystem::path file() const { return dir / "store.sqlite"; }
};

// The store is filled on the first call, which each benchmark makes before its timed loop. Later
// benchmarks get the same board, including whatever earlier ones wrote to it.
Board& board() {
    static Board b;
    return b;
}

void BM_OrderByTempoLimitToFirst1000(benchmark::State& state) {
    auto& b = board();
    auto query = b.board.orderByChild("tempo").limitToFirst(1000);
    backend::pumpUntil(query.getValueAsync());  // warm
    for (auto _ : state) {
        auto t = query.getValueAsync();
        backend::pumpUntil(t);
        // A board of 500 records must give 500 rows. This benchmark is registered ahead of the
        // writers because, on a board under 1000, their extra records would raise the count.
        if (t.result().childrenCount() != std::min<size_t>(1000, b.records)) state.SkipWithError("wrong count");
    }
    state.counters["records"] = static_cast<double>(b.records);
}
BENCHMARK(BM_OrderByTempoLimitToFirst1000)->Unit(benchmark::kMillisecond);

void BM_OrderByKeyEqualToUser(benchmark::State& state) {
    auto& b = board();
    auto query = b.board.orderByKey().equalTo(userKey(b.records / 2));
    for (auto _ : state) {
        auto t = query.getValueAsync();
        backend::pumpUntil(t);
        if (t.result().childrenCount() != 1) state.SkipWithError("not found");
    }
}
BENCHMARK(BM_OrderByKeyEqualToUser)->Unit(benchmark::kMicrosecond);

void BM_DurableLeaderboardRecordWrite(benchmark::State& state) {
    auto& b = board();
    size_t i = 0;
    for (auto _ : state) {
        // The counter wraps at 1000, so the board grows by at most 1000 records however long the
        // run is. Later writes replace earlier ones.
        auto t = b.board.child(fmt::format("W{:08}", i++ % 1000))
                     .setRawJsonValueAsync(R"({"tempo": "00:01:02.345678", "pilota": "BENCH", "country": "IT"})");
        backend::pumpUntil(t);
        if (!t.succeeded()) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_DurableLeaderboardRecordWrite)->Unit(benchmark::kMillisecond);

// A write to the board followed by the ranking read.
void BM_WriteThenOrderByTempo(benchmark::State& state) {
    auto& b = board();
    auto query = b.board.orderByChild("tempo").limitToFirst(1000);
    size_t i = 0;
    for (auto _ : state) {
        // The write is not waited for by itself: the read is asked for at once, and the check
        // below expects the write to have settled by the time the read is answered. At 59 seconds
        // the record ranks behind about 29/571 of the filled board, roughly 5,000 of 100,000, so
        // there it falls outside the first 1000.
        auto w = b.board.child(fmt::format("W{:08}", i++ % 1000)).child("tempo").setValueAsync("00:00:59.000000");
        auto t = query.getValueAsync();
        backend::pumpUntil(t);
        if (!w.succeeded()) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteThenOrderByTempo)->Unit(benchmark::kMillisecond);

// The first query of a process that has just opened the store.
int openAndQuery(const char* file) {
    spdlog::set_level(spdlog::level::off);
    backend::Database db(file, backend::DatabaseOptions::withoutSeed());
    auto t = db.root().child(kBoardPath).orderByChild("tempo").limitToFirst(1000).getValueAsync();
    backend::pumpUntil(t);
    // This becomes the exit code of the process, and the parent counts anything but 0 as a
    // failure.
    return t.succeeded() && t.result().childrenCount() > 0 ? 0 : 1;
}

void BM_OpenAndFirstQuery(benchmark::State& state) {
    auto& b = board();
    backend::pumpUntil(b.board.orderByChild("tempo").limitToFirst(1000).getValueAsync());
    // The running program's own path is resolved through /proc, so the restart does not depend on
    // the working directory or on argv[0]. This works only on Linux.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string file = b.file().string();
    double peakMb = 0, worstMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The child replaces itself at once. If that fails it leaves through _exit, which skips
        // static destructors: a normal exit would tear down the child's copy of Board, whose
        // folder the parent is still using.
        pid_t child = ::fork();
        if (child == 0) {
            ::execl(self.c_str(), self.c_str(), "--open-and-query", file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        // The time covers the fork, the program start, the query and the exit.
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // A process killed by a signal has no valid exit code, so WIFEXITED is tested first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the query process failed");
        // Linux gives ru_maxrss in kilobytes: 51,200 becomes 50 MB.
        peakMb = std::max(peakMb, usage.ru_maxrss / 1024.0);
        worstMs = std::max(worstMs, ms);
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["worst_ms"] = worstMs;
    state.counters["records"] = static_cast<double>(b.records);
}
BENCHMARK(BM_OpenAndFirstQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // This comes before the benchmark library is set up, so the fresh process neither parses
    // benchmark flags nor fills a board of its own.
    if (argc == 3 && std::string(argv[1]) == "--open-and-query") return openAndQuery(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
