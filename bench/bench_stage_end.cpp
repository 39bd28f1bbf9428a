// The stage end of a level's last stage on the embedded store, whose stage board and level board
// each hold 100,000 records (KLOV_BENCH_RECORDS; 10,000 in unoptimised builds): from the finish
// frame to the last write acknowledged, with the race's frames running back to back all the while (as
// in a window, they never wait for the store). Reported: the chain's wall time and the longest frame
// during it, over every run and for the first run alone (whose client has no answers kept yet; the
// board indexes are already in the file, built by an earlier client, as on a store in use). The
// longest frame is given twice: by the wall clock, and by the main thread's own processor time, which
// a loaded machine's scheduling leaves out (a frame that waited for a lock shows in the first only).
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <time.h>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/backend/Backend.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/BuildInfo.hpp"
#include "platform/engine/Application.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "race/GroundZeroScene.hpp"
#include "race/RoadMove.hpp"
#include "race/StageEnd.hpp"
#include "support/TempFolder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::size_t recordCount() {
    if (const char* e = std::getenv("KLOV_BENCH_RECORDS")) return std::strtoul(e, nullptr, 10);
#ifdef NDEBUG
    return 100000;
#else
    return 10000;
#endif
}

constexpr const char* kUid = "benchplayer";
constexpr int kLevel = 1, kLastStage = 6;  // level 1 of the race database has six stages

struct Store {
    testsupport::TempDataFolder folder;
    std::size_t records = recordCount();
    std::shared_ptr<core::Services> services;

    Store() {
        spdlog::set_level(spdlog::level::err);
        std::filesystem::copy_file(std::filesystem::path(core::build::kStorageDir) / "KLOVdb.s3db",
                                   folder.data() / "KLOVdb.s3db");
        backend::BackendConfig config;
        config.dataDir = folder.data();
        config.seedStore = false;
        config.fastPasswordHashing = true;
        config.storeThread = true;  // as in a window
        services = backend::openServices(config).services;
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> secs(40, 900), frac(0, 999999);
        nlohmann::json stage = nlohmann::json::object(), level = nlohmann::json::object();
        for (std::size_t i = 0; i < records; ++i) {
            const int s = secs(rng), l = s * 6;
            stage[fmt::format("U{:08}abcdefghijkl", i)] = {
                {"tempo", fmt::format("00:{:02}:{:02}.{:06}", s / 60, s % 60, frac(rng))},
                {"pilota", fmt::format("DRIVER{}", i)}, {"country", i % 3 ? "IT" : "CZ"}};
            level[fmt::format("U{:08}abcdefghijkl", i)] = {
                {"tempo", fmt::format("{:02}:{:02}:{:02}.{:07}", l / 3600, l / 60 % 60, l % 60, frac(rng))},
                {"pilota", fmt::format("DRIVER{}", i)}, {"country", i % 3 ? "IT" : "CZ"}};
        }
        auto& db = *services->database;
        const std::string base = "Leaderboard/1/WW/";
        wait(db.reference(base + fmt::format("LeaderboardStage/L{}S{}", kLevel, kLastStage)).setValueAsync(stage));
        wait(db.reference(base + fmt::format("LeaderboardLevel/L{}", kLevel)).setValueAsync(level));
        nlohmann::json personal = nlohmann::json::object();
        for (int s = 1; s < kLastStage; ++s)
            personal[fmt::format("S{}", s)] = {{"tempo", "00:04:00.500000"}, {"pilota", "BENCH"}, {"country", "IT"}};
        wait(db.reference(fmt::format("PersonalScore/{}/1/L{}", kUid, kLevel)).setValueAsync(personal));
        // Another client queries both boards first: the file then holds their indexes.
        backend::Database earlier(db.location(), backend::DatabaseOptions::withoutSeed());
        for (const char* board : {"LeaderboardStage/L1S6", "LeaderboardLevel/L1"}) {
            auto t = earlier.reference(base + board).orderByChild("tempo").limitToFirst(1000).getValueAsync();
            backend::pumpUntil(t);
            if (!t.succeeded()) std::abort();
        }
    }
    static void wait(const backend::Task<void>& t) {
        backend::pumpUntil(t);
        if (!t.succeeded()) std::abort();
    }
};

// The processor time the calling thread has used.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One frame of the race, timed.
struct FrameTimes {
    double worstMs = 0, worstCpuMs = 0;
    void frame(engine::Engine& e) {
        const auto f0 = Clock::now();
        const double c0 = threadCpuMs();
        e.frame(0.02f);
        worstCpuMs = std::max(worstCpuMs, threadCpuMs() - c0);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
    }
};

Store& store() {
    static Store s;
    return s;
}

void gameState() {
    clsOptions::resetForTesting();
    clsStages::resetForTesting();
    clsOptions::userID = kUid;
    clsOptions::pilotName = "BENCH";
    clsOptions::userCountry = "IT";
    clsOptions::difficulty = 1;
    clsOptions::level = kLevel;
    clsOptions::controlMode = "twoHands";
    clsOptions::engineFactor = 1;
    clsOptions::fuelFactor = 1;
    clsOptions::percentageEngine = 1;
    clsOptions::percentageGasoline = 100;
    clsOptions::percentageHealthCar = 100;
    clsOptions::nToken = 20;
    clsOptions::carNameSelected = engine::Sprite::fromTexture(engine::Texture::create(60, 120, "blue"), "blue");
    clsStages::idStage = kLastStage;
    clsStages::stageLenght = 100;
    clsStages::partenza = "A";
    clsStages::arrivo = "B";
    clsStages::startPanorama = "HILLS";
}

void BM_StageEndChainOn100kBoards(benchmark::State& state) {
    auto& s = store();
    auto& db = *s.services->database;
    double chainMs = 0, firstChainMs = -1;
    FrameTimes frames, firstFrames;
    int frameCount = 0, run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gameState();
        Store::wait(db.reference(std::string("Player/") + kUid)
                        .setValueAsync({{"currentLevel", {{"1", kLevel}}},
                                        {"currentStage", {{"1", kLastStage}}},
                                        {"UnlockedCars", {{"1", {{"blue", {{"Health", 100}, {"Gasoline", 100}, {"nTurbo", 0}}}}}}}}));
        engine::Input::clear();
        engine::EngineConfig config;
        config.services = s.services;
        config.settleBackEnd = false;  // as in a window
        auto e = std::make_unique<engine::Engine>(config);
        e->addSystem(std::make_unique<engine::InputSystem>());
        e->addSystem(std::make_unique<engine::PhysicsSystem>());
        e->addSystem(std::make_unique<engine::ui::UISystem>());
        engine::Scenes::registerScene(race::kGroundZeroScene, race::buildGroundZeroScene);
        e->loadSceneNow(race::kGroundZeroScene);
        for (int i = 0; i < 200; ++i) e->frame(0.02f);  // past the countdown
        backend::pumpAll();
        RoadMove* rm = e->world().findObjectOfType<RoadMove>();
        // The last kilometres first: the road takes its finish look there, before the line, as in a race.
        rm->fKmPercorsi = rm->fStagelength - 2.f;
        e->frame(0.02f);
        backend::pumpAll();
        rm->fKmPercorsi = rm->fStagelength;
        rm->fTime = 300.f - static_cast<float>(run++);  // a new best each time: every record is written
        state.ResumeTiming();

        const auto t0 = Clock::now();
        int n = 0;
        while (!rm->stageEnd || rm->stageEnd->endedAt.empty()) {
            frames.frame(*e);
            if (++n > 100000) {
                state.SkipWithError("the stage end never ended");
                break;
            }
        }
        // The client answers in issue order: this read returns once every write before it is done.
        auto last = db.reference("x").getValueAsync();
        while (!last.isCompleted()) {
            frames.frame(*e);
            ++n;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        chainMs += ms;
        if (firstChainMs < 0) {
            firstChainMs = ms;
            firstFrames = frames;
        }
        frameCount += n;
        if (rm->stageEnd && rm->stageEnd->endedAt != "done") state.SkipWithError(("chain ended at " + rm->stageEnd->endedAt).c_str());

        state.PauseTiming();
        e.reset();
        backend::pumpAll();
        state.ResumeTiming();
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(s.records);
    state.counters["chain_ms"] = chainMs / it;
    state.counters["frames"] = frameCount / it;
    state.counters["worst_frame_ms"] = frames.worstMs;
    state.counters["worst_frame_cpu_ms"] = frames.worstCpuMs;
    state.counters["first_chain_ms"] = firstChainMs;
    state.counters["first_worst_frame_ms"] = firstFrames.worstMs;
    state.counters["first_worst_frame_cpu_ms"] = firstFrames.worstCpuMs;
}
BENCHMARK(BM_StageEndChainOn100kBoards)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
