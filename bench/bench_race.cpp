// The race headless: one frame (update plus one physics step) on a busy road, and a whole 100 km
// stage driven at the fixed step.
#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "race/GroundZeroScene.hpp"
#include "platform/backend/Backend.hpp"
#include "platform/backend/Database.hpp"
#include "race/RoadMove.hpp"
#include "race/carSpawner.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "support/TempFolder.hpp"

namespace {

void gameState(int stageLength) {
    clsOptions::resetForTesting();
    clsStages::resetForTesting();
    clsOptions::userID = "bench";
    clsOptions::pilotName = "BENCH";
    clsOptions::userCountry = "IT";
    clsOptions::difficulty = 1;
    clsOptions::level = 1;
    clsOptions::controlMode = "twoHands";
    clsOptions::engineFactor = 1;
    clsOptions::fuelFactor = 1;
    clsOptions::percentageEngine = 1;
    clsOptions::percentageGasoline = 100;
    clsOptions::percentageHealthCar = 100;
    clsOptions::carNameSelected = engine::Sprite::fromTexture(engine::Texture::create(60, 120, "blue"), "blue");
    clsStages::idStage = 1;
    clsStages::stageLenght = stageLength;
    clsStages::partenza = "A";
    clsStages::arrivo = "B";
    clsStages::startPanorama = "HILLS";
}

// The embedded store in a temporary folder, with an empty storage bucket.
std::shared_ptr<core::Services> benchServices() {
    static testsupport::TempFolder folder;
    static std::shared_ptr<core::Services> services;
    if (!services) {
        std::filesystem::create_directories(folder / "bucket");
        backend::BackendConfig config;
        config.dataDir = folder / "data";
        config.storageRoot = (folder / "bucket").string();
        config.seedStore = false;
        config.fastPasswordHashing = true;
        services = backend::openServices(config).services;
    }
    // Every run starts with a full car, whatever the run before left in the record.
    services->database->reference("Player/bench").setValueAsync(
        {{"UnlockedCars", {{"1", {{"blue", {{"Health", 100}, {"Gasoline", 100}, {"nTurbo", 0}}}}}}}});
    return services;
}

// The items busyRoad placed last. The road moves only the items it placed itself, so those placed
// here stay where they were put: they are taken away before the next ten come, or the road would grow
// busier with every refill.
std::vector<engine::ObjectRef> g_benchItems;

std::unique_ptr<engine::Engine> raceEngine(bool render = false) {
    spdlog::set_level(spdlog::level::err);
    engine::Input::clear();
    g_benchItems.clear();
    engine::EngineConfig config;
    config.services = benchServices();
    auto e = std::make_unique<engine::Engine>(config);
    e->addSystem(std::make_unique<engine::InputSystem>());
    e->addSystem(std::make_unique<engine::PhysicsSystem>());
    e->addSystem(std::make_unique<engine::ui::UISystem>());
    if (render) e->addSystem(std::make_unique<engine::RenderSystem>());
    engine::Scenes::registerScene(race::kGroundZeroScene, race::buildGroundZeroScene);
    e->loadSceneNow(race::kGroundZeroScene);
    return e;
}

// The player's car meets nothing (so no crash ends the run early); the traffic, the items and the
// hazards still run with their bodies and colliders.
void untouchableCar() {
    for (int layer : {9, 20, 21}) engine::Physics2D::ignoreLayerCollision(8, layer, true);
}

// A heavy road: 20 opponents, 10 items, a bridge on screen.
void busyRoad(engine::Engine& e) {
    auto& w = e.world();
    RoadMove* rm = w.findObjectOfType<RoadMove>();
    auto* spawner = w.findObjectOfType<carSpawner>();
    for (int i = 0; i < 20; ++i) {
        engine::GameObject* o = spawner->spawnOne();
        if (o) o->transform().setPosition({-1.f + static_cast<float>(i % 4) * 0.8f, 6.f - static_cast<float>(i) * 0.6f, -9});
    }
    const engine::ObjectRef* items[] = {&rm->tank, &rm->Wrench, &rm->Turbo, &rm->oil, &rm->cones};
    for (auto& item : g_benchItems)
        if (item) w.destroy(item.get());
    g_benchItems.clear();
    for (int i = 0; i < 10; ++i)
        g_benchItems.emplace_back(&w.instantiate(
            **items[i % 5], {-1.f + static_cast<float>(i % 4) * 0.8f, 4.f - static_cast<float>(i) * 0.8f, -8.5f}));
    // A long run would empty the tank and end the race: it is filled up with every refill.
    for (int step = 0; step < 10 && clsOptions::percentageGasoline < 100; ++step) rm->ShowGasStep();
    rm->fBridgeStep = 0;  // a bridge enters in the next frame
}

}  // namespace

static void BM_RaceFrameOnABusyRoad(benchmark::State& state) {
    gameState(100000);
    auto e = raceEngine();
    for (int i = 0; i < 200; ++i) e->frame(0.02f);  // past the countdown
    untouchableCar();
    auto* spawner = e->world().findObjectOfType<carSpawner>();
    spawner->StopSpawn();
    spawner->activeSpawn = false;
    busyRoad(*e);
    for (int i = 0; i < 60; ++i) e->frame(0.02f);  // the bridge comes on screen
    engine::Input::injectTouch(0, {900, 900}, engine::TouchPhase::Began);
    for (auto _ : state) {
        e->frame(0.02f);
        // The road stays as busy: opponents, items and the bridge that left it come back on top.
        state.PauseTiming();
        RoadMove* rm = e->world().findObjectOfType<RoadMove>();
        if (e->world().findGameObjectsWithTag("Enemy Car").size() < 20 || !rm->bBridgeShow) {
            for (auto* o : e->world().findGameObjectsWithTag("Enemy Car")) e->world().destroy(o);
            busyRoad(*e);
            for (int i = 0; i < 60; ++i) e->frame(0.02f);
        }
        state.ResumeTiming();
    }
    state.counters["opponents"] = static_cast<double>(e->world().findGameObjectsWithTag("Enemy Car").size());
    e.reset();
}
BENCHMARK(BM_RaceFrameOnABusyRoad)->Unit(benchmark::kMicrosecond);

static void BM_RenderBusyRaceFrame1080x1920(benchmark::State& state) {
    gameState(100000);
    engine::Display::createHeadless(1080, 1920);
    {
        auto e = raceEngine(true);
        for (int i = 0; i < 200; ++i) e->frame(0.02f);
        untouchableCar();
        e->world().findObjectOfType<carSpawner>()->activeSpawn = false;
        busyRoad(*e);
        for (int i = 0; i < 60; ++i) e->frame(0.02f);
        auto* rs = e->system<engine::RenderSystem>();
        rs->renderNow();
        for (auto _ : state) rs->renderNow();
        state.counters["drawCalls"] = rs->lastDrawCalls();
        e.reset();
    }
    engine::Display::destroy();
}
BENCHMARK(BM_RenderBusyRaceFrame1080x1920)->Unit(benchmark::kMillisecond);

static void BM_Whole100KmStage(benchmark::State& state) {
    // Wall time, and the process's processor time, which a busy machine does not inflate.
    double simulated = 0, wall = 0, cpu = 0;
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        gameState(100);
        auto e = raceEngine();
        untouchableCar();
        int frames = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuNow();
        RoadMove* rm = e->world().findObjectOfType<RoadMove>();
        while (rm->fKmPercorsi < 100.f && !rm->bRaceEnded && frames < 1'000'000) {
            e->frame(0.02f);
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuNow() - c0;
        simulated += frames * 0.02;
        benchmark::DoNotOptimize(rm->fTime);
        state.counters["km"] = rm->fKmPercorsi;
        e.reset();
    }
    state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
    state.counters["times_real_time"] = wall > 0 ? simulated / wall : 0;
    state.counters["times_real_time_cpu"] = cpu > 0 ? simulated / cpu : 0;
}
BENCHMARK(BM_Whole100KmStage)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
