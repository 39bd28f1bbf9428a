// The way into the game: a cold start to a login screen that takes input, and a remembered player
// from the start to the main menu. Each run uses its own data folder and a fresh service context.
#include <benchmark/benchmark.h>

#include <sodium.h>

#include "accounts/LoginController.hpp"
#include "app/GameSystems.hpp"
#include "app/SceneRegistry.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/backend/Backend.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/core/Paths.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Font.hpp"
#include "platform/backend/TokenIssuer.hpp"
#include "platform/services/Geolocation.hpp"
#include "platform/services/ProviderLogin.hpp"
#include "support/TempFolder.hpp"

namespace {

std::shared_ptr<core::Services> openOn(const std::filesystem::path& data) {
    backend::BackendConfig config;
    config.dataDir = data;
    config.storageRoot = core::Paths::storage().string();
    auto services = backend::openServices(config).services;
    ::services::ProviderOptions providers;
    providers.dataDir = data.string();
    ::services::installProviders(*services, providers, backend::kDefaultGoogleAudience);
    services->geolocation = std::make_shared<::services::Geolocation>();
    return services;
}

engine::EngineConfig engineConfig(std::shared_ptr<core::Services> services) {
    engine::EngineConfig c;
    c.services = std::move(services);
    c.screenWidth = 1080;
    c.screenHeight = 1920;
    c.headless = true;
    return c;
}

bool shown(engine::Engine& e, const char* name) {
    auto* o = e.world().find(name, true);
    return o && o->activeInHierarchy();
}

// Runs one start of the game on data until done(engine) holds; returns whether it did.
template <typename Done>
bool startGame(const std::filesystem::path& data, Done done) {
    clsOptions::resetForTesting();
    engine::Display* display = engine::Display::createHeadless(1080, 1920);
    bool ok = false;
    {
        engine::Engine e(engineConfig(openOn(data)));
        app::installGameSystems(e, display, true);
        app::registerAllScenes();
        e.loadSceneNow("Login");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(ok = done(e)) && std::chrono::steady_clock::now() < end) e.frame(1.f / 60.f);
        app::removeGameListeners(display);
    }
    core::MainQueue::global().clear();
    engine::Display::destroy();
    return ok;
}

}  // namespace

// Process start to the first frame that takes input: the service context on an empty data folder
// (the store seeded), the engine, the scenes, the "Login" scene and its start-up answered.
static void BM_ColdStartToUsableLogin(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<testsupport::TempFolder>();
        engine::ui::Fonts::clear();  // the fonts are opened again, as at a process start
        state.ResumeTiming();
        const bool ok = startGame(folder->path() / "data", [](engine::Engine& e) {
            return !shown(e, "pnlLoading") && shown(e, "pnlLanguage");
        });
        state.PauseTiming();
        if (!ok) state.SkipWithError("the login screen never took input");
        folder.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdStartToUsableLogin)->Unit(benchmark::kMillisecond)->Iterations(10);

// A remembered player: from the start of the game to the main menu (no password is hashed: the
// remembered session is a token).
static void BM_RememberedPlayerToMainMenu(benchmark::State& state) {
    testsupport::TempFolder folder;
    const auto data = folder.path() / "data";
    {
        auto services = openOn(data);
        auto user = services->auth->createUserWithEmailAndPasswordAsync("bench@example.com", "secret123");
        backend::pumpUntil(user);
        if (!user.succeeded()) {
            state.SkipWithError("no account");
            return;
        }
        clsOptions::language = "ENG";
        LoginController::writeNewPlayer(*services, user.result().userId, "blue", "BENCH", "IT", 1, 1, 3);
        backend::pumpUntil(services->database->root().child("x").getValueAsync());
        core::MainQueue::global().clear();
    }
    for (auto _ : state) {
        const bool ok = startGame(data, [](engine::Engine& e) { return e.activeScene() == "MainMenu"; });
        if (!ok) state.SkipWithError("the remembered player never reached the main menu");
    }
}
BENCHMARK(BM_RememberedPlayerToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
