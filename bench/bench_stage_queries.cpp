// The stage database queries open and close their connection every time: what a stage list of a
// level (two queries per stage) and a stage load cost on a database of 10 levels x 12 stages.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "platform/engine/Application.hpp"

namespace {

// A database file in a new temporary folder, which the constructor makes the persistent data path
// so that dbManager's queries find it. The destructor resets the path before it deletes the
// folder.
struct BenchDatabase {
    std::filesystem::path folder;
    BenchDatabase() {
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("klov-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        engine::Application::setPersistentDataPath(folder);
        sqlite3* db = nullptr;
        sqlite3_open((folder / "KLOVdb.s3db").c_str(), &db);
        std::string columns = "id INTEGER PRIMARY KEY, Level INTEGER, Stage INTEGER";
        // c3 to c44 bring the table to 45 columns, each named after its position counted from 0
        // (id is 0, Level 1, Stage 2).
        for (int i = 3; i < 45; ++i) columns += ", c" + std::to_string(i);
        sqlite3_exec(db, ("CREATE TABLE Stages (" + columns + ")").c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE Levels (id INTEGER PRIMARY KEY, Name TEXT)", nullptr, nullptr, nullptr);
        // One transaction for all 130 inserts; otherwise SQLite would commit each on its own, with
        // a wait for the disk.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int level = 1; level <= 10; ++level) {
            sqlite3_exec(db, ("INSERT INTO Levels VALUES (" + std::to_string(level) + ", 'REGION')").c_str(), nullptr,
                         nullptr, nullptr);
            for (int stage = 1; stage <= 12; ++stage) {
                std::string sql = "INSERT INTO Stages (Level, Stage, c3, c4, c5, c6, c7, c8, c13, c14, c33, c35, c36) VALUES (" +
                                  std::to_string(level) + ", " + std::to_string(stage) +
                                  ", 'Start', 'Finish', 40, 'hills', 10, 'sea', 12, 'bridge', 3, 20, 'curve')";
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~BenchDatabase() {
        engine::Application::setPersistentDataPath({});
        std::error_code ec;
        // The error_code overload reports a failed deletion instead of throwing, which a
        // destructor must not do.
        std::filesystem::remove_all(folder, ec);
    }
};

BenchDatabase& database() {
    static BenchDatabase db;
    return db;
}

void BM_StageListOfALevel(benchmark::State& state) {
    // Creates the database and sets the data path before the first query. It is built once and
    // shared by both benchmarks.
    database();
    dbManager manager;
    for (auto _ : state) {
        // Level 5 was given 12 stages: one count and then 24 look-ups a round.
        int n = manager.getNStageFromDB(5);
        for (int s = 1; s <= n; ++s) {
            benchmark::DoNotOptimize(manager.getStartFromDB("5", std::to_string(s)));
            benchmark::DoNotOptimize(manager.getEndFromDB("5", std::to_string(s)));
        }
    }
}
BENCHMARK(BM_StageListOfALevel)->Unit(benchmark::kMicrosecond);

void BM_StageLoadFromFile(benchmark::State& state) {
    database();
    // loadStageFromFile takes no arguments: level and stage come from these statics. Level 7,
    // stage 6 is among the rows inserted above.
    clsOptions::level = 7;
    clsStages::idStage = 6;
    for (auto _ : state) benchmark::DoNotOptimize(dbManager::loadStageFromFile());
}
BENCHMARK(BM_StageLoadFromFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
