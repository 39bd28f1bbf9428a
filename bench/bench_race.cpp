// The race headless: one frame (update plus one physics step) on a busy road, and a whole 100 km
// stage driven at the fixed step.
#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>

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
#include "support/TempFolder.hpp"

namespace {

// Drifts down the road as the traffic does.
class Drift : public engine::Cloneable<Drift> {
public:
    void fixedUpdate() override {
        auto p = transform().position();
        p.y -= 0.02f * 2.f;
        if (p.y < -8) p.y = 8;
        transform().setPosition(p);
    }
};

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
        services->database->reference("Player/bench").setValueAsync(
            {{"UnlockedCars", {{"1", {{"blue", {{"Health", 100}, {"Gasoline", 100}, {"nTurbo", 0}}}}}}}});
    }
    return services;
}

std::unique_ptr<engine::Engine> raceEngine() {
    spdlog::set_level(spdlog::level::err);
    engine::Input::clear();
    engine::EngineConfig config;
    config.services = benchServices();
    auto e = std::make_unique<engine::Engine>(config);
    e->addSystem(std::make_unique<engine::InputSystem>());
    e->addSystem(std::make_unique<engine::PhysicsSystem>());
    e->addSystem(std::make_unique<engine::ui::UISystem>());
    engine::Scenes::registerScene(race::kGroundZeroScene, race::buildGroundZeroScene);
    e->loadSceneNow(race::kGroundZeroScene);
    return e;
}

// Opponents, items and hazards on the road with bodies and colliders.
void busyRoad(engine::World& w) {
    const char* tags[] = {"Enemy Car", "Enemy Car", "Enemy Car", "Items", "Fix", "Oil", "Cones"};
    for (int i = 0; i < 28; ++i) {
        auto& o = w.createObject("traffic" + std::to_string(i));
        o.tag = tags[i % 7];
        o.layer = 9 + i % 3;
        o.transform().localPosition = {-1.f + static_cast<float>(i % 4) * 0.8f, -6.f + static_cast<float>(i) * 0.5f, -9};
        auto& rb = o.addComponent<engine::Rigidbody2D>();
        rb.setGravityScale(0);
        o.addComponent<engine::BoxCollider2D>().size = {0.5f, 1.f};
        o.addComponent<engine::SpriteRenderer>();
        o.addComponent<Drift>();
    }
}

}  // namespace

static void BM_RaceFrameOnABusyRoad(benchmark::State& state) {
    gameState(100000);
    auto e = raceEngine();
    busyRoad(e->world());
    for (int i = 0; i < 200; ++i) e->frame(0.02f);  // past the countdown
    engine::Input::injectTouch(0, {900, 900}, engine::TouchPhase::Began);
    for (auto _ : state) e->frame(0.02f);
    e.reset();
}
BENCHMARK(BM_RaceFrameOnABusyRoad)->Unit(benchmark::kMicrosecond);

static void BM_Whole100KmStage(benchmark::State& state) {
    double simulated = 0, wall = 0;
    for (auto _ : state) {
        gameState(100);
        auto e = raceEngine();
        int frames = 0;
        const auto t0 = std::chrono::steady_clock::now();
        RoadMove* rm = e->world().findObjectOfType<RoadMove>();
        while (rm->fKmPercorsi < 100.f && frames < 1'000'000) {
            e->frame(0.02f);
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        simulated += frames * 0.02;
        benchmark::DoNotOptimize(rm->fTime);
        e.reset();
    }
    state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
    state.counters["times_real_time"] = wall > 0 ? simulated / wall : 0;
}
BENCHMARK(BM_Whole100KmStage)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
