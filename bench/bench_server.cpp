// klov-server against the embedded store, in one run, on a 100,000-record board: the first 1000
// ordered by tempo, the own record by key, and record writes from 50 concurrent clients (with p50 and
// p99 latency). The server runs in this process on a real PostgreSQL: the cluster of the build's
// tests (build/<preset>/pg, started by ctest or `scripts/postgres start build/release/pg`) or the
// one named by KLOV_BENCH_PG (a conninfo). KLOV_BENCH_BOARD changes the board size.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <pqxx/pqxx>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/backend/Database.hpp"
#include "platform/backend/HttpClient.hpp"
#include "server/Server.hpp"
#include "server/ServerAuth.hpp"
#include "support/TempFolder.hpp"

namespace {

using nlohmann::json;

struct World {
    testsupport::TempFolder folder;
    std::string conninfo, dbName, adminConninfo;
    std::unique_ptr<server::KlovServer> gateway;
    std::unique_ptr<backend::Database> embedded;
    std::string url, operatorToken;
    int board = 100000;
    bool ready = false;
    std::string why;
    std::mutex latencyMutex;
    std::vector<double> serverWriteMs, embeddedWriteMs;

    World() {
        if (const char* n = std::getenv("KLOV_BENCH_BOARD")) board = std::max(1000, std::atoi(n));
        if (const char* c = std::getenv("KLOV_BENCH_PG")) adminConninfo = c;
        else {
            std::ifstream in(std::string(KLOV_TEST_PG_DIR) + "/conninfo");
            std::getline(in, adminConninfo);
        }
        if (adminConninfo.empty()) {
            why = "no PostgreSQL (start one: scripts/postgres start " KLOV_TEST_PG_DIR ")";
            return;
        }
        try {
            dbName = fmt::format("klov_bench_{}", ::getpid());
            pqxx::connection c(adminConninfo);
            pqxx::nontransaction w(c);
            w.exec("CREATE DATABASE " + dbName);
            conninfo = std::regex_replace(adminConninfo, std::regex("dbname=[^ ]*"), "dbname=" + dbName);
        } catch (const std::exception& e) {
            why = std::string("PostgreSQL: ") + e.what();
            return;
        }
        server::ServerConfig config;
        config.conninfo = conninfo;
        config.dataDir = folder / "server";
        config.dbConnections = 64;
        config.threads = 128;
        config.connectionsPerAddress = 0;  // the clients all come from 127.0.0.1
        gateway = std::make_unique<server::KlovServer>(config);
        if (!gateway->start(why)) return;
        url = gateway->url();
        operatorToken = gateway->auth().issueIdToken({"operator", true, false});
        auto options = backend::DatabaseOptions::withoutSeed();
        options.ownThread = true;  // as the game in a window has it
        embedded = std::make_unique<backend::Database>(folder / "store.sqlite", options);

        // The same board in both: records u0..uN with a time text each.
        backend::HttpClient http(backend::HttpTimeouts{5000, 600000});
        for (int start = 0; start < board; start += 1000) {  // a multi-path update changes at most 1000 paths
            std::map<std::string, json> chunk;
            json patch = json::object();
            for (int i = start; i < std::min(board, start + 1000); ++i) {
                json record{{"tempo", fmt::format("00:{:02}:{:02}.{:03}", (i * 7919) % 60, (i * 104729) % 60, i % 1000)},
                            {"pilota", fmt::format("P{}", i)}, {"country", "IT"}};
                chunk[fmt::format("u{}", i)] = record;
                patch[fmt::format("u{}", i)] = record;
            }
            auto a = http.send("PATCH", url + "/Leaderboard/1/WW/LeaderboardStage/L1S1.json", patch.dump(), operatorToken);
            if (a.status != 200) {
                why = "filling the board: " + a.body;
                return;
            }
            auto t = embedded->reference("Leaderboard/1/WW/LeaderboardStage/L1S1").updateChildrenAsync(chunk);
            backend::pumpUntil(t, std::chrono::minutes(5));
        }
        // Fresh statistics for the planner, as an operator's regular ANALYZE would keep them.
        pqxx::connection c(conninfo);
        pqxx::nontransaction w(c);
        w.exec("ANALYZE klov_tree");
        // The embedded store builds its index of the board's order on the first such query (once per
        // store file); a store in use has it already.
        auto first = embedded->reference("Leaderboard/1/WW/LeaderboardStage/L1S1").orderByChild("tempo").limitToFirst(1000).getValueAsync();
        backend::pumpUntil(first, std::chrono::minutes(5));
        ready = true;
    }

    // The server is destroyed first, as it works on the database dropped here. FORCE ends sessions
    // still connected, which would otherwise make the drop fail. An exception leaving a destructor
    // would end the program, so a failed drop is swallowed.
    ~World() {
        gateway.reset();
        // Still empty when no PostgreSQL was found: there is nothing to drop.
        if (dbName.empty()) return;
        try {
            pqxx::connection c(adminConninfo);
            pqxx::nontransaction w(c);
            w.exec("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }
};

// Built on the first call, which skip() makes before a timed loop begins. Threads that call
// meanwhile wait until the static is complete. It is destroyed after main returns, and that drops
// the database.
World& world() {
    static World w;
    return w;
}

// True when the set-up failed. The caller must then return at once, as SkipWithError marks the
// benchmark but does not leave it.
bool skip(benchmark::State& state) {
    if (world().ready) return false;
    state.SkipWithError(world().why.c_str());
    return true;
}

// Each benchmark thread's connection to the server, kept open across the benchmark's rounds (as a
// game keeps its one connection), so the figures hold requests and not connection set-ups.
backend::HttpClient& clientOf(int thread) {
    // The lock covers the look-up only, not the requests. The returned reference outlives it
    // because each client sits on the heap and is never removed from the map.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<backend::HttpClient>> clients;
    std::lock_guard lock(mutex);
    auto& c = clients[thread];
    if (!c) c = std::make_unique<backend::HttpClient>();
    return *c;
}

const std::string kBoard = "/Leaderboard/1/WW/LeaderboardStage/L1S1";

// The writes run two seconds for steady figures; the test suite's smoke run (KLOV_BENCH_SMOKE) only
// shows that they work.
const double kWritesMinTime = std::getenv("KLOV_BENCH_SMOKE") ? 0.05 : 2.0;

// Parsing is timed along with the request, and the size check catches an answer short of the full
// 1000 records. The orderBy value is a JSON string, so its quotes are sent as %22.
void BM_Top1000ByTempo_Server(benchmark::State& state) {
    if (skip(state)) return;
    backend::HttpClient& http = clientOf(0);
    const std::string url = world().url + kBoard + ".json?orderBy=%22tempo%22&limitToFirst=1000";
    for (auto _ : state) {
        auto a = http.send("GET", url, {}, {});
        auto j = json::parse(a.body);
        if (a.status != 200 || j.size() != 1000) state.SkipWithError("bad answer");
        benchmark::DoNotOptimize(j);
    }
}
// Much of the work happens on other threads, which this thread's processor time would miss; real
// time counts it.
BENCHMARK(BM_Top1000ByTempo_Server)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Top1000ByTempo_Embedded(benchmark::State& state) {
    if (skip(state)) return;
    auto q = world().embedded->reference(kBoard.substr(1)).orderByChild("tempo").limitToFirst(1000);
    for (auto _ : state) {
        auto t = q.getValueAsync();
        backend::pumpUntil(t);
        if (t.result().childrenCount() != 1000) state.SkipWithError("bad answer");
    }
}
BENCHMARK(BM_Top1000ByTempo_Embedded)->Unit(benchmark::kMillisecond)->UseRealTime();

// Walks through u0, u1 and so on and wraps at the board size, so the key asked for exists. An
// empty answer such as {} or null is shorter than 10 characters and counts as bad.
void BM_OwnRecordByKey_Server(benchmark::State& state) {
    if (skip(state)) return;
    backend::HttpClient& http = clientOf(0);
    int i = 0;
    for (auto _ : state) {
        auto a = http.send("GET", world().url + kBoard + ".json?orderBy=%22%24key%22&equalTo=%22u" + std::to_string(i++ % world().board) + "%22", {}, {});
        if (a.status != 200 || a.body.size() < 10) state.SkipWithError("bad answer");
    }
}
BENCHMARK(BM_OwnRecordByKey_Server)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OwnRecordByKey_Embedded(benchmark::State& state) {
    if (skip(state)) return;
    auto board = world().embedded->reference(kBoard.substr(1));
    int i = 0;
    for (auto _ : state) {
        auto t = board.orderByKey().equalTo("u" + std::to_string(i++ % world().board)).getValueAsync();
        backend::pumpUntil(t);
        if (!t.result().exists()) state.SkipWithError("bad answer");
    }
}
BENCHMARK(BM_OwnRecordByKey_Embedded)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50 clients, each writing its own record again and again (a stage-end write).
void BM_RecordWrites50Clients_Server(benchmark::State& state) {
    if (skip(state)) return;
    backend::HttpClient& http = clientOf(state.thread_index());
    const std::string url = world().url + kBoard + "/u" + std::to_string(state.thread_index()) + ".json";
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        json record{{"tempo", fmt::format("00:00:{:02}.{:03}", n % 60, n % 1000)}, {"pilota", "BENCH"}, {"country", "IT"}};
        ++n;
        auto start = std::chrono::steady_clock::now();
        auto a = http.send("PUT", url, record.dump(), world().operatorToken);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (a.status != 200) state.SkipWithError("a write failed");
    }
    state.SetItemsProcessed(state.iterations());
    std::lock_guard lock(world().latencyMutex);
    world().serverWriteMs.insert(world().serverWriteMs.end(), ms.begin(), ms.end());
}
BENCHMARK(BM_RecordWrites50Clients_Server)->Threads(50)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(kWritesMinTime);

// 50 clients, each entering new records into the board (a player's first time on a stage): the
// board's own row is left as it is, so this costs what a rewrite costs.
void BM_NewRecordWrites50Clients_Server(benchmark::State& state) {
    if (skip(state)) return;
    backend::HttpClient& http = clientOf(state.thread_index());
    static std::atomic<int> next{0};
    for (auto _ : state) {
        const int n = next++;
        json record{{"tempo", fmt::format("00:00:{:02}.{:03}", n % 60, n % 1000)}, {"pilota", "NEW"}, {"country", "IT"}};
        auto a = http.send("PUT", world().url + kBoard + "/new" + std::to_string(n) + ".json", record.dump(), world().operatorToken);
        if (a.status != 200) state.SkipWithError("a write failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewRecordWrites50Clients_Server)->Threads(50)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(kWritesMinTime);

void BM_RecordWrites50Clients_Embedded(benchmark::State& state) {
    if (skip(state)) return;
    auto ref = world().embedded->reference(kBoard.substr(1) + "/u" + std::to_string(state.thread_index()));
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        json record{{"tempo", fmt::format("00:00:{:02}.{:03}", n % 60, n % 1000)}, {"pilota", "BENCH"}, {"country", "IT"}};
        ++n;
        auto start = std::chrono::steady_clock::now();
        auto t = ref.setValueAsync(record);
        backend::pumpUntil(t);  // acknowledged: on disk
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!t.succeeded()) state.SkipWithError("a write failed");
    }
    state.SetItemsProcessed(state.iterations());
    std::lock_guard lock(world().latencyMutex);
    world().embeddedWriteMs.insert(world().embeddedWriteMs.end(), ms.begin(), ms.end());
}
BENCHMARK(BM_RecordWrites50Clients_Embedded)->Threads(50)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(kWritesMinTime);

// Takes a copy, as it sorts. A percentile is the element at p times the count, rounded down: with
// 250 writes p50 is index 125 and p99 index 247. Empty input, as when the write benchmarks were
// filtered out, prints nothing.
void printPercentiles(const char* what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))]; };
    std::printf("%s: %zu writes, p50 %.2f ms, p99 %.2f ms\n", what, ms.size(), at(0.50), at(0.99));
}

}  // namespace

// Written out instead of BENCHMARK_MAIN to print the percentiles after the runs. The writer
// threads have ended by then, so the vectors are read without the lock.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printPercentiles("server writes, 50 clients", world().serverWriteMs);
    printPercentiles("embedded writes, 50 clients", world().embeddedWriteMs);
    benchmark::Shutdown();
    return 0;
}
