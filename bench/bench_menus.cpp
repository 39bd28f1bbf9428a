// The menus headless: a scene switch "MainMenu" → "Presentation" → "GroundZero" from the press to
// the first frame of the new scene, and one main-menu frame (update plus a software render at
// 1080 × 1920).
#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>
#include <thread>

#include "accounts/LoginController.hpp"
#include "app/GameSystems.hpp"
#include "app/SceneRegistry.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "menus/StartRoad.hpp"
#include "platform/backend/Backend.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/Paths.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "support/TempFolder.hpp"

namespace {

// The stored player and signIn must use the same id, or the menu would look for a record that was
// never written.
constexpr const char* kUid = "benchMenu";

// The store is opened and the player written on the first call only; later games reuse both. The
// static folder is declared first so that it outlives the services.
std::shared_ptr<core::Services> benchServices() {
    static testsupport::TempFolder folder;
    static std::shared_ptr<core::Services> services;
    if (!services) {
        backend::BackendConfig config;
        config.dataDir = folder / "data";
        config.storageRoot = core::Paths::storage().string();
        config.seedStore = true;
        config.fastPasswordHashing = true;
        services = backend::openServices(config).services;
        core::Paths::setDataFolder(folder / "data");
        LoginController::Player p{"blue", "BENCH", "IT", 1, 1, 3};
        // The player's record is written directly, with no sign-up, and waited for so that it is
        // there before any scene reads it.
        auto t = services->database->reference(std::string("Player/") + kUid)
                     .setValueAsync(LoginController::newPlayerTree(p, "ENG", std::chrono::system_clock::now()));
        backend::pumpUntil(t);
    }
    return services;
}

// Puts the static game state where a login would leave it. The resets come first because they
// would wipe the values set after them, and they clear what an earlier iteration left behind.
void signIn() {
    clsOptions::resetForTesting();
    clsStages::resetForTesting();
    clsOptions::userID = kUid;
    clsOptions::pilotName = "BENCH";
    clsOptions::userCountry = "IT";
    clsOptions::difficulty = 3;
    clsOptions::language = "ENG";
    clsOptions::controlMode = "twoHands";
}

struct Game {
    engine::Display* display;
    std::unique_ptr<engine::Engine> engine;
    // Owned by the engine. It stays null if the engine has no render system, which is why the
    // benchmarks test it before drawing.
    engine::RenderSystem* render = nullptr;

    Game() {
        spdlog::set_level(spdlog::level::err);
        display = engine::Display::createHeadless(1080, 1920);
        engine::EngineConfig config;
        config.services = benchServices();
        engine = std::make_unique<engine::Engine>(config);
        // The last argument is the headless flag: frames then draw nothing by themselves, and a
        // benchmark calls renderNow when it wants a picture. That is what lets update and render
        // be timed apart.
        app::installGameSystems(*engine, display, true);
        app::registerAllScenes();
        render = engine->system<engine::RenderSystem>();
    }
    // Takes at least 200 ms (40 rounds of 5 ms), outside the timed loops. Late answers must arrive
    // while the engine is still alive; after that the listeners, the engine and the display go in
    // that order.
    ~Game() {
        // Let the downloads under way finish and deliver.
        for (int i = 0; i < 40; ++i) {
            backend::pumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        app::removeGameListeners(display);
        engine.reset();
        engine::Display::destroy();
    }
    // Frames until done() holds (the back end answers on its own threads).
    template <class F>
    bool until(F done, int limit = 20000) {
        // The short sleep gives the back end's threads time to answer. At the default limit the
        // wait lasts at least one second of real time, then gives up and returns false. The
        // condition is tested once more at the end, so it must be harmless to repeat.
        for (int i = 0; i < limit && !done(); ++i) {
            engine->frame(1.f / 60.f);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return done();
    }
    // Looked up again on each call, because loading a scene replaces its objects and a kept
    // pointer would go stale. It returns null while the menu is not there.
    StartRoad* menu() {
        auto* o = engine->world().find("MainMenuController", true);
        return o ? o->getComponent<StartRoad>() : nullptr;
    }
    void openMenu() {
        signIn();
        engine->loadSceneNow("MainMenu");
        // Waits for the menu's loader flag to drop, so that its start-up work stays out of the
        // timings.
        until([&] { return menu() && !menu()->bLoader; });
    }
};

// From the frame in which the next scene is asked for to the end of that scene's first frame.
void switchScene(benchmark::State& state, const char* from, const char* to) {
    Game game;
    for (auto _ : state) {
        state.PauseTiming();
        // The main menu needs a signed-in player and waits for its data; any other starting scene
        // just gets a few frames to settle.
        if (std::string(from) == "MainMenu") {
            game.openMenu();
        } else {
            game.engine->loadSceneNow(from);
            // The condition never holds, so exactly ten frames run.
            game.until([&] { return false; }, 10);
        }
        state.ResumeTiming();
        // Unlike loadSceneNow, this only asks for the switch, so the frame that carries it out
        // belongs to the measured time.
        game.engine->loadScene(to);
        game.engine->frame(1.f / 60.f);  // the load happens at the end of this frame
        game.engine->frame(1.f / 60.f);  // the new scene's first frame
        benchmark::DoNotOptimize(game.engine->activeScene());
    }
}
void BM_SwitchMainMenuToPresentation(benchmark::State& state) { switchScene(state, "MainMenu", "Presentation"); }
void BM_SwitchPresentationToGroundZero(benchmark::State& state) { switchScene(state, "Presentation", "GroundZero"); }
BENCHMARK(BM_SwitchMainMenuToPresentation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchPresentationToGroundZero)->Unit(benchmark::kMillisecond);

// One main-menu frame: update of every component and a render of the whole canvas in software.
void BM_MainMenuFrame(benchmark::State& state) {
    Game game;
    game.openMenu();
    for (auto _ : state) {
        game.engine->frame(1.f / 60.f);
        if (game.render) game.render->renderNow();
    }
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond);

// Its two halves apart.
void BM_MainMenuUpdate(benchmark::State& state) {
    Game game;
    game.openMenu();
    for (auto _ : state) game.engine->frame(1.f / 60.f);
}
BENCHMARK(BM_MainMenuUpdate)->Unit(benchmark::kMillisecond);
void BM_MainMenuRender(benchmark::State& state) {
    Game game;
    game.openMenu();
    // HIDE holds the start of an object name, and matching objects are switched off before timing:
    // "Card_" takes the cards away. Comparing runs shows what that part of the menu costs to draw.
    if (const char* hide = std::getenv("HIDE"))
        for (auto* o : game.engine->world().objects())
            if (o->name.rfind(hide, 0) == 0) o->setActive(false);
    // NATIVE, set to anything, gives the cards a fixed size of 128 × 256, to compare drawing at
    // that size with the usual one. Every object whose name starts with "Card_" must have a
    // RectTransform.
    if (std::getenv("NATIVE"))
        for (auto* o : game.engine->world().objects())
            if (o->name.rfind("Card_", 0) == 0) o->getComponent<engine::ui::RectTransform>()->sizeDelta = {128, 256};
    // No frame runs between renders, so each iteration draws the same menu state.
    for (auto _ : state)
        if (game.render) game.render->renderNow();
}
BENCHMARK(BM_MainMenuRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
