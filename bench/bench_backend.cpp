// The leaderboard queries and writes on a large board node.
// KLOV_BENCH_RECORDS sets the board size (default 100,000 in optimised builds, 10,000 otherwise).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/backend/Database.hpp"

namespace {

size_t recordCount() {
    if (const char* e = std::getenv("KLOV_BENCH_RECORDS")) return std::strtoul(e, nullptr, 10);
#ifdef NDEBUG
    return 100000;
#else
    return 10000;
#endif
}

struct Board {
    std::filesystem::path dir;
    std::unique_ptr<backend::Database> db;
    backend::DatabaseReference board;
    size_t records = 0;

    Board() {
        spdlog::set_level(spdlog::level::warn);
        std::string tmpl = (std::filesystem::temp_directory_path() / "klov-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        db = std::make_unique<backend::Database>(dir / "store.sqlite", backend::DatabaseOptions::withoutSeed());
        board = db->root().child("Leaderboard/1/1/1/WW");
        records = recordCount();
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> secs(30, 600), frac(0, 999999);
        nlohmann::json all = nlohmann::json::object();
        for (size_t i = 0; i < records; ++i) {
            int s = secs(rng);
            all[fmt::format("U{:08}abcdefghijklmnop", i)] = {
                {"tempo", fmt::format("00:{:02}:{:02}.{:06}", s / 60, s % 60, frac(rng))},
                {"pilota", fmt::format("DRIVER{}", i)},
                {"country", i % 3 ? "IT" : "CZ"}};
        }
        auto t = board.setValueAsync(all);  // one transaction
        backend::pumpUntil(t);
        if (!t.succeeded()) std::abort();
    }
    ~Board() {
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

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
        if (t.result().childrenCount() != std::min<size_t>(1000, b.records)) state.SkipWithError("wrong count");
    }
    state.counters["records"] = static_cast<double>(b.records);
}
BENCHMARK(BM_OrderByTempoLimitToFirst1000)->Unit(benchmark::kMillisecond);

void BM_OrderByKeyEqualToUser(benchmark::State& state) {
    auto& b = board();
    auto query = b.board.orderByKey().equalTo(fmt::format("U{:08}abcdefghijklmnop", b.records / 2));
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
        auto t = b.board.child(fmt::format("W{:08}", i++ % 1000))
                     .setRawJsonValueAsync(R"({"tempo": "00:01:02.345678", "pilota": "BENCH", "country": "IT"})");
        backend::pumpUntil(t);
        if (!t.succeeded()) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_DurableLeaderboardRecordWrite)->Unit(benchmark::kMillisecond);

// A write to the board followed by the ranking read (the sorted list is rebuilt after the write).
void BM_WriteThenOrderByTempo(benchmark::State& state) {
    auto& b = board();
    auto query = b.board.orderByChild("tempo").limitToFirst(1000);
    size_t i = 0;
    for (auto _ : state) {
        auto w = b.board.child(fmt::format("W{:08}", i++ % 1000)).child("tempo").setValueAsync("00:00:59.000000");
        auto t = query.getValueAsync();
        backend::pumpUntil(t);
        if (!w.succeeded()) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteThenOrderByTempo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
