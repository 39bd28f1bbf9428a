// The stage board headless at 1080 × 1920 in software: opening a board of 1000 rows from a stage
// board of 100,000 records (the press to the first frame showing rows), and one scrolling frame of
// that board (update plus render).
#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/GameSystems.hpp"
#include "app/SceneRegistry.hpp"
#include "foundation/clsOptions.hpp"
#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/LeaderboardController.hpp"
#include "leaderboards/RowRecycler.hpp"
#include "platform/backend/Backend.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/core/Paths.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "support/TempFolder.hpp"

namespace {

// Debug builds (the CI smoke run) fill a tenth: the figures come from Release builds.
#ifdef NDEBUG
constexpr int kRecords = 100000;
#else
constexpr int kRecords = 10000;
#endif

// The store is filled once and shared by every BoardGame. The folder is declared before the
// services so that it is destroyed after them at exit.
std::shared_ptr<core::Services> boardServices() {
    static testsupport::TempFolder folder;
    static std::shared_ptr<core::Services> services;
    if (services) return services;
    // copy_file creates no folders and throws if the target exists, so the folder is made first
    // and the early return above keeps this to a single copy.
    std::filesystem::create_directories(folder / "data");
    core::Paths::setDataFolder(folder / "data");
    std::filesystem::copy_file(core::Paths::storage() / "KLOVdb.s3db", folder / "data" / "KLOVdb.s3db");
    backend::BackendConfig config;
    config.dataDir = folder / "data";
    config.seedStore = false;
    services = backend::openServices(config).services;
    nlohmann::json board = nlohmann::json::object();
    // Minutes and seconds repeat every 3600 records, but the index in the fraction keeps each
    // tempo different: record 3725 gets "00:02:05.003725".
    for (int i = 0; i < kRecords; ++i)
        board[fmt::format("u{:06}", i)] = {{"tempo", fmt::format("00:{:02}:{:02}.{:06}", (i / 60) % 60, i % 60, i)},
                                           {"pilota", fmt::format("DRIVER{}", i)},
                                           {"country", i % 2 ? "IT" : "FR"}};
    // The whole board travels as one write, hence the long limit on the wait.
    auto done = services->database->reference("Leaderboard/1/WW/LeaderboardStage/L1S1").setRawJsonValueAsync(board.dump());
    backend::pumpUntil(done, std::chrono::minutes(5));
    return services;
}

// A running game with the stage board open and its first rows already shown. Building one is slow,
// so the benchmarks do it before their timed loops.
struct BoardGame {
    BoardGame() {
        spdlog::set_level(spdlog::level::err);
        display = engine::Display::createHeadless(1080, 1920);
        engine::EngineConfig config;
        config.services = boardServices();
        config.screenWidth = 1080;
        config.screenHeight = 1920;
        config.headless = true;
        e = std::make_unique<engine::Engine>(config);
        app::installGameSystems(*e, display, /*headless=*/false);  // render every frame
        app::registerAllScenes();
        clsOptions::userID = "bench";
        clsOptions::pilotName = "BENCH";
        // The options are static and must be in place before the scene loads. Level 1 and stage 1
        // go with the L1S1 node filled by boardServices.
        clsOptions::difficulty = clsOptions::leaderboardDifficulty = 1;
        clsOptions::level = clsOptions::leaderboardLevel = 1;
        clsOptions::leaderboardStage = 1;
        e->loadSceneNow(leaderboards::kLeaderBoardTimeScene);
        board = e->world().findObjectOfType<LeaderboardController>();
        rows = board->canvas->getComponent<leaderboards::RowRecycler>();
        untilRows();
    }
    // The listeners go while the engine still exists. The queue is cleared last, so that nothing
    // left over from this engine runs in the next BoardGame.
    ~BoardGame() {
        app::removeGameListeners(display);
        e.reset();
        core::MainQueue::global().clear();
    }
    // Frames until the board shows its rows.
    void untilRows() {
        // The limit ends the wait if the rows never come. When rows are already there, no frame
        // runs at all.
        for (int i = 0; i < 100000 && rows->rowCount() == 0; ++i) e->frame(1.f / 60.f);
    }
    engine::Display* display = nullptr;
    std::unique_ptr<engine::Engine> e;
    // This pointer and the next refer to components in the engine's world, so they are not owned
    // here and must not be used after e is reset.
    LeaderboardController* board = nullptr;
    leaderboards::RowRecycler* rows = nullptr;
};

}  // namespace

static void BM_OpenStageBoard1000Of100k(benchmark::State& state) {
    BoardGame g;
    for (auto _ : state) {
        g.board->getScoreBoardForStage();  // the press: the board empties and reads again
        // This measures something only because the press has brought the row count back to 0; with
        // the old rows still counted it would return at once.
        g.untilRows();
    }
    state.counters["rows"] = g.rows->rowCount() + 3;
}
BENCHMARK(BM_OpenStageBoard1000Of100k)->Unit(benchmark::kMillisecond);

static void BM_ScrollStageBoardFrame(benchmark::State& state) {
    BoardGame g;
    auto* view = g.rows->view.get();
    for (auto _ : state) {
        // At the bottom the view jumps back to the top before it moves, so every timed frame
        // really scrolls, however many iterations run.
        if (view->scrollOffset() >= view->maxScrollOffset()) view->setScrollOffset(0);
        view->scrollBy(37);
        g.e->frame(1.f / 60.f);
    }
    // This counts the row objects that exist, not the rows of the board, and so shows how well the
    // recycler reuses them.
    state.counters["rowObjects"] = static_cast<double>(g.rows->rowObjects().size());
}
BENCHMARK(BM_ScrollStageBoardFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
