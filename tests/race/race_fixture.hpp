#pragma once
// A headless race on the "GroundZero" scene with a simulated clock: the game state and a player
// record as the login and the main menu leave them, the real embedded store in a temporary data
// folder (with an empty storage bucket: the race's background loads find nothing), one physics step
// per frame.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/engine/DefaultSystems.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "menus/AdsController.hpp"
#include "race/CameraStretch.hpp"
#include "race/GearController.hpp"
#include "race/GroundZeroScene.hpp"
#include "race/RaceServices.hpp"
#include "support/TempStore.hpp"
#include "race/RoadMove.hpp"
#include "race/carController.hpp"
#include "race/carSpawner.hpp"
#include "race/SpeedStep.hpp"
#include "foundation/Formatting.hpp"
#include "platform/engine/ui/Widgets.hpp"
#include "platform/engine/Camera.hpp"

namespace racetest {

inline constexpr const char* kUid = "uidTest1";

// Sets the game state and the stage as the menus leave them before a race.
inline void fillGameState(int difficulty = 1) {
    clsOptions::resetForTesting();
    clsStages::resetForTesting();
    clsOptions::userID = kUid;
    clsOptions::pilotName = "TESTER";
    clsOptions::userCountry = "IT";
    clsOptions::difficulty = difficulty;
    clsOptions::level = 2;
    clsOptions::controlMode = "twoHands";
    clsOptions::engineFactor = 1.f;
    clsOptions::fuelFactor = 1.f;
    clsOptions::nToken = 20;
    clsOptions::nTurbo = 2;
    clsOptions::nMaxTurbo = 3;
    clsOptions::percentageEngine = 1.f;
    clsOptions::percentageGasoline = 100;
    clsOptions::percentageHealthCar = 100;
    auto tex = engine::Texture::create(60, 120, "blue");
    clsOptions::carNameSelected = engine::Sprite::fromTexture(tex, "blue");
    clsStages::idStage = 3;
    clsStages::partenza = "Torino";
    clsStages::arrivo = "Milano";
    clsStages::stageLenght = 140;
    clsStages::startPanorama = "HILLS";
    clsStages::kmBridgeList = std::make_shared<const std::vector<int>>(std::vector<int>{40, 70});
    clsStages::spriteBridgeList = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"BridgeWood", "BridgeSteel"});
    clsStages::nCones = 2;
    clsStages::nManAtWork = 1;
}

// The player's record with the selected car's state.
inline nlohmann::json playerRecord(int health = 100, int gasoline = 100, const char* turbo = "2") {
    nlohmann::json car = {{"Health", health}, {"Gasoline", gasoline}, {"nTurbo", turbo}};
    return {{"pilota", "TESTER"}, {"UnlockedCars", {{std::to_string(clsOptions::difficulty), {{"blue", car}}}}}};
}

class RaceFixture : public ::testing::Test {
protected:
    testsupport::TempDataFolder folder;
    testsupport::TempStore store{folder};
    std::unique_ptr<engine::Engine> engine;
    // The race's own traffic; tests of the loop and the HUD race on an empty road.
    bool withTraffic = false;
    // The coin animation takes the coins and icons asked for in the game state on its next physics
    // step; tests that read those requests hold it back.
    bool coinAnimation = true;
    // The seed of the race's random choices (traffic, item marks, oil sides): every run repeats.
    std::uint32_t seed = 1;

    void SetUp() override { fillGameState(); }

    void TearDown() override {
        engine.reset();
        engine::Input::clear();
        engine::Physics2D::resetLayerCollisions();
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
    }

    // Makes the engine (screen w × h) and loads the race; the player's record is written first
    // unless the test wrote one. services: another context (default: the store's).
    void startRace(int w = 1080, int h = 1920, std::shared_ptr<core::Services> services = nullptr) {
        if (store.get(std::string("Player/") + kUid).is_null()) store.set(std::string("Player/") + kUid, playerRecord());
        store.clearRequests();  // from here on, the query log holds the race's own requests
        engine::Input::clear();
        engine::EngineConfig config;
        config.screenWidth = w;
        config.screenHeight = h;
        config.services = services ? services : store.services();
        config.randomSeed = seed;
        engine = std::make_unique<engine::Engine>(config);
        engine::installDefaultSystems(*engine);
        engine->addSystem(std::make_unique<engine::ui::UISystem>());
        engine::Scenes::registerScene(race::kGroundZeroScene, race::buildGroundZeroScene);
        engine->loadSceneNow(race::kGroundZeroScene);
        holdCoins(!coinAnimation);
        if (!withTraffic)
            if (auto* s = engine->world().findObjectOfType<carSpawner>()) {
                s->cars.clear();
                s->specialCars.clear();
                s->trucks.clear();
            }
    }

    // n frames of dt seconds (the default gives one physics step per frame).
    void run(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) engine->frame(dt);
    }
    void runSeconds(float s, float dt = 0.02f) { run(static_cast<int>(s / dt + 0.5f), dt); }
    // Frames until racing has begun (3.5 s countdown and a little more).
    void runCountdown() { runSeconds(3.6f); }

    void holdCoins(bool hold) {
        if (auto* a = engine->world().findObjectOfType<AdsController>()) a->setEnabled(!hold);
    }

    RoadMove& road() { return *engine->world().findObjectOfType<RoadMove>(); }
    carController& car() { return *engine->world().findObjectOfType<carController>(); }
    GearController& gearbox() { return *engine->world().find("GearUp", true)->getComponent<GearController>(); }
    engine::GameObject* find(const char* name) { return engine->world().find(name, true); }
    std::string text(const RoadMove::TextRef& t) { return t ? t->text : std::string("<none>"); }
};

}  // namespace racetest
