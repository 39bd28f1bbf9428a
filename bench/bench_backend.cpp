// The leaderboard queries and writes on a large board node, on a store on disk.
// KLOV_BENCH_RECORDS sets the board size (default 100,000 in optimised builds, 10,000 otherwise).
// BM_OrderByTempoLimitToFirst1000 repeats one query (the store's answer cache serves it); the
// Uncached ones ask what the cache does not hold: another limit each time, or a store without a
// cache. BM_SqliteIndexReadFirst1000 reads the same records from a plain SQLite table through an
// index on tempo, in the same folder, as the yardstick of the uncached read.
// BM_OpenAndFirstQuery runs a fresh process that opens the store and answers the first 1000 by
// tempo; its counters give that process's wall time and peak memory, and BM_ProcessStart the same
// process doing nothing. BM_OpenAndFirstQueryInProcess opens the store in this process.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <sqlite3.h>

#include "platform/backend/Database.hpp"
#include "platform/backend/Store.hpp"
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
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> secs(30, 600), frac(0, 999999);
        // Written in batches of 10,000 records, one transaction each.
        for (size_t from = 0; from < records; from += 10000) {
            std::map<std::string, nlohmann::json> batch;
            for (size_t i = from; i < std::min(records, from + 10000); ++i) {
                int s = secs(rng);
                batch[userKey(i)] = {{"tempo", fmt::format("00:{:02}:{:02}.{:06}", s / 60, s % 60, frac(rng))},
                                     {"pilota", fmt::format("DRIVER{}", i)},
                                     {"country", i % 3 ? "IT" : "CZ"}};
            }
            writePlain(batch, from == 0);
            auto t = board.updateChildrenAsync(batch);
            backend::pumpUntil(t);
            if (!t.succeeded()) std::abort();
        }
    }
    ~Board() {
        db.reset();  // closed before its folder goes
        if (plain) sqlite3_close(plain);
    }
    std::filesystem::path file() const { return dir / "store.sqlite"; }

    // The same records in a plain table with an index on tempo.
    sqlite3* plain = nullptr;
    void writePlain(const std::map<std::string, nlohmann::json>& batch, bool create) {
        auto run = [&](const char* sql) {
            if (sqlite3_exec(plain, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        };
        if (create) {
            if (sqlite3_open((dir / "plain.sqlite").string().c_str(), &plain) != SQLITE_OK) std::abort();
            run("PRAGMA journal_mode=WAL");
            run("CREATE TABLE board(key TEXT PRIMARY KEY, tempo TEXT, pilota TEXT, country TEXT)");
            run("CREATE INDEX board_tempo ON board(tempo)");
        }
        run("BEGIN");
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(plain, "INSERT INTO board VALUES(?, ?, ?, ?)", -1, &put, nullptr);
        for (const auto& [key, r] : batch) {
            sqlite3_reset(put);
            sqlite3_bind_text(put, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            int col = 2;
            for (const char* name : {"tempo", "pilota", "country"})
                sqlite3_bind_text(put, col++, r[name].get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(put) != SQLITE_DONE) std::abort();
        }
        sqlite3_finalize(put);
        run("COMMIT");
    }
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

// Another limit each time (1000 to 1099 in turn): more answers than the cache keeps, so none is
// held when it comes round again.
void BM_OrderByTempoLimitToFirst1000Uncached(benchmark::State& state) {
    auto& b = board();
    const auto ordered = b.board.orderByChild("tempo");
    backend::pumpUntil(ordered.limitToFirst(1000).getValueAsync());  // the index is built
    size_t i = 0;
    for (auto _ : state) {
        const size_t n = 1000 + i++ % 100;
        auto t = ordered.limitToFirst(static_cast<std::int64_t>(n)).getValueAsync();
        backend::pumpUntil(t);
        if (t.result().childrenCount() != std::min(n, b.records)) state.SkipWithError("wrong count");
    }
    state.counters["records"] = static_cast<double>(b.records);
}
BENCHMARK(BM_OrderByTempoLimitToFirst1000Uncached)->Unit(benchmark::kMillisecond);

// The store itself with no answer cache, on the same file: every query is a first read.
void BM_StoreOrderByTempoFirst1000NoCache(benchmark::State& state) {
    auto& b = board();
    backend::pumpUntil(b.board.orderByChild("tempo").limitToFirst(1000).getValueAsync());  // the index is built
    backend::StoreOptions options;
    options.seed = false;
    options.cacheBytes = 0;
    std::string error;
    auto store = backend::Store::open(b.file(), options, error);
    if (!store) {
        state.SkipWithError(error.c_str());
        return;
    }
    backend::QuerySpec shape;
    shape.order = backend::QuerySpec::Order::Child;
    shape.childPath = {"tempo"};
    shape.limitToFirst = 1000;
    backend::Path path;
    if (backend::parsePath(kBoardPath, path, false)) std::abort();
    for (auto _ : state) {
        std::shared_ptr<const backend::QueryAnswer> answer;
        if (store->query(path, shape, answer) || answer->order.size() != std::min<size_t>(1000, b.records))
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(answer);
    }
    state.counters["records"] = static_cast<double>(b.records);
}
BENCHMARK(BM_StoreOrderByTempoFirst1000NoCache)->Unit(benchmark::kMillisecond);

// The yardstick: the first 1000 by tempo of the same records in a plain table, read through its
// index into texts.
void BM_SqliteIndexReadFirst1000(benchmark::State& state) {
    auto& b = board();
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(b.plain, "SELECT key, tempo, pilota, country FROM board ORDER BY tempo LIMIT 1000", -1, &q,
                           nullptr) != SQLITE_OK) {
        state.SkipWithError("prepare failed");
        return;
    }
    for (auto _ : state) {
        std::vector<std::array<std::string, 4>> rows;
        rows.reserve(1000);
        sqlite3_reset(q);
        while (sqlite3_step(q) == SQLITE_ROW) {
            auto& r = rows.emplace_back();
            for (int c = 0; c < 4; ++c)
                r[c].assign(reinterpret_cast<const char*>(sqlite3_column_text(q, c)), sqlite3_column_bytes(q, c));
        }
        if (rows.size() != std::min<size_t>(1000, b.records)) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(q);
}
BENCHMARK(BM_SqliteIndexReadFirst1000)->Unit(benchmark::kMillisecond);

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

// Starts this program with the arguments, as a shell would (the child does not copy this
// process's memory first); -1 when it cannot start.
pid_t spawn(const std::string& self, std::vector<std::string> args) {
    args.insert(args.begin(), self);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    return ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? child : -1;
}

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
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string file = b.file().string();
    double peakMb = 0, worstMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const pid_t child = spawn(self, {"--open-and-query", file});
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the query process failed");
        peakMb = std::max(peakMb, usage.ru_maxrss / 1024.0);
        worstMs = std::max(worstMs, ms);
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["worst_ms"] = worstMs;
    state.counters["records"] = static_cast<double>(b.records);
}
BENCHMARK(BM_OpenAndFirstQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

// What BM_OpenAndFirstQuery pays before the store: this program started and ended, doing nothing.
void BM_ProcessStart(benchmark::State& state) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        const pid_t child = spawn(self, {"--nothing"});
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the process failed");
    }
}
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond)->Iterations(5);

// The store opened in this process and its first query answered (the file is in the page cache).
void BM_OpenAndFirstQueryInProcess(benchmark::State& state) {
    auto& b = board();
    backend::pumpUntil(b.board.orderByChild("tempo").limitToFirst(1000).getValueAsync());
    const std::string file = b.file().string();
    for (auto _ : state) {
        if (openAndQuery(file.c_str()) != 0) state.SkipWithError("the query failed");
    }
    state.counters["records"] = static_cast<double>(b.records);
}
BENCHMARK(BM_OpenAndFirstQueryInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--open-and-query") return openAndQuery(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--nothing") return 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
