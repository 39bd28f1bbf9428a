#include <SDL.h>
#include <sys/stat.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "app/DevRace.hpp"
#include "app/GameSystems.hpp"
#include "app/SceneRegistry.hpp"
#include "app/ScriptDriver.hpp"
#include "app/Settings.hpp"
#include "foundation/Downloads.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Backend.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/backend/TokenIssuer.hpp"
#include "platform/backend/Database.hpp"
#include "platform/backend/Tree.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/core/Paths.hpp"
#include "platform/engine/Application.hpp"
#include "platform/engine/DefaultSystems.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Driver.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Log.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/Snapshot.hpp"
#include "platform/engine/ui/Font.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "accounts/FriendsController.hpp"
#include "accounts/LoginController.hpp"
#include "platform/services/Geolocation.hpp"
#include "platform/services/ProviderLogin.hpp"
#include "platform/services/DeepLinks.hpp"
#include "platform/services/ShareSheet.hpp"
#include "platform/services/Ads.hpp"

namespace {

// What the command line asks for. An exit code when the run ends here (help, version, a refused
// setting); nothing to go on.
std::optional<int> readSettings(int argc, char** argv, app::Settings& settings) {
    if (auto error = app::parseSettings(argc, argv, settings)) {
        std::cerr << "klov: " << *error << "\n";
        return 2;
    }
    if (settings.help) {
        std::cout << app::usage();
        return 0;
    }
    if (settings.version) {
        std::cout << "klov " << engine::Application::version() << "\n";
        return 0;
    }
    if (settings.devRaceLevel > 0) {
        if (auto error = app::prepareDevRace(settings)) {
            std::cerr << "klov: " << *error << "\n";
            return 1;
        }
    }
    if (auto error = app::checkSettings(settings)) {
        std::cerr << "klov: " << *error << "\n";
        return 2;
    }
    if (!settings.dataDir.empty()) core::Paths::setDataFolder(settings.dataDir);
    return std::nullopt;
}

// Never two games on one data folder: a game already running there takes the link itself (a
// running game that is busy is waited for a while), and this one ends with the exit code.
std::optional<int> handLinkToRunningGame(const app::Settings& settings, const std::filesystem::path& linkSocket) {
    if (settings.link.empty()) return std::nullopt;
    using Offer = services::DeepLinks::Offer;
    switch (services::DeepLinks::offer(linkSocket, settings.link, std::chrono::seconds(5))) {
        case Offer::Taken: std::cout << "klov: the link went to the game already running\n"; return 0;
        case Offer::Busy:
            std::cerr << "klov: the game already running on this data folder did not answer in time (busy); this one does "
                         "not start\n";
            return 1;
        case Offer::Refused: std::cerr << "klov: the game already running on this data folder refused the link\n"; return 1;
        case Offer::NoGame: break;
    }
    return std::nullopt;
}

// The back end's services, then the device's ones the game adds to the same context. Nothing in
// opened.services when the store cannot be opened (the error is printed).
backend::OpenedServices openGameServices(const app::Settings& settings, const std::filesystem::path& linkSocket) {
    backend::BackendConfig backendConfig;
    backendConfig.dataDir = core::Paths::dataFolder();
    backendConfig.storeFile = settings.store;
    backendConfig.storageRoot = settings.storageRoot;
    backendConfig.offline = settings.offline;
    backendConfig.maxDownloadBytes = static_cast<std::uint64_t>(settings.maxDownloadMb) << 20;
    backendConfig.backendUrl = settings.backend;
    // In a window the store answers from its own thread, so a frame never waits for the file;
    // headless runs answer in the call and repeat exactly.
    backendConfig.storeThread = !settings.headless;
    auto opened = backend::openServices(backendConfig);
    auto services = opened.services;
    if (!services->database->isOpen()) {
        std::cerr << "klov: " << backend::printable(services->database->openError()) << "\n";
        opened.services.reset();
        return opened;
    }
    services->deepLinks = std::make_shared<::services::DeepLinks>();
    services->shareSheet = std::make_shared<::services::ShareSheet>();
    ::services::AdsConfig ads;
    ads.behaviour = *::services::parseAdBehaviour(settings.ads);
    ads.countdownSeconds = settings.adSeconds;
    services->ads = std::make_shared<::services::Ads>(ads);
    services->deepLinks->listen(linkSocket);
    if (!settings.link.empty()) services->deepLinks->receive(settings.link);
    if (!settings.linkService.empty()) FriendsController::linkServiceAddress = settings.linkService;
    if (!settings.invitePage.empty()) FriendsController::targetPageAddress = settings.invitePage;
    if (!settings.testDrivers.empty()) clsOptions::setTestDriverNames(settings.testDrivers);
    ::services::GeolocationOptions geo;
    geo.endpoint = settings.geoEndpoint;
    services->geolocation = std::make_shared<::services::Geolocation>(geo);
    ::services::ProviderOptions providers;
    providers.dataDir = core::Paths::dataFolder().string();
    ::services::installProviders(*services, providers,
                                 settings.googleClientId.empty() ? backend::kDefaultGoogleAudience : settings.googleClientId);
    return opened;
}

// The window or the headless canvas, and the engine's settings sized to it; none when it cannot
// be made (the error is printed).
engine::Display* openDisplay(const app::Settings& settings, engine::EngineConfig& config) {
    engine::Display* display = nullptr;
    if (settings.headless) {
        display = engine::Display::createHeadless(settings.screenWidth, settings.screenHeight);
        config.screenWidth = settings.screenWidth;
        config.screenHeight = settings.screenHeight;
    } else {
        display = engine::Display::createWindow(settings.windowWidth, settings.windowHeight, "KLOV");
        if (display) {
            config.screenWidth = display->width();
            config.screenHeight = display->height();
        }
    }
    if (!display) {
        if (settings.headless)
            std::cerr << "klov: cannot create a " << settings.screenWidth << "x" << settings.screenHeight
                      << " headless canvas: " << SDL_GetError() << "\n";
        else
            std::cerr << "klov: cannot open a display (try --headless): " << SDL_GetError() << "\n";
    }
    return display;
}

// The engine from the first scene to the last frame, then what the run leaves behind (the
// screenshot, the snapshot, the script's verdict). The exit code.
int runGame(const app::Settings& settings, const engine::EngineConfig& config, engine::Display* display,
            backend::OpenedServices& opened, std::optional<app::ScriptDriver>& script) {
    int rc = 0;
    engine::Engine engine(config);
    app::installGameSystems(engine, display, settings.headless);
    app::registerAllScenes();
    if (!settings.startScene.empty() && !engine::Scenes::exists(settings.startScene)) {
        std::cerr << "klov: --scene: there is no scene \"" << backend::printable(settings.startScene) << "\"\n";
        app::removeGameListeners(display);
        return 2;
    }
    if (settings.devRaceLevel > 0 && !app::setUpDevRace(settings, engine)) {
        std::cerr << "klov: --dev-race: there is no stage " << settings.devRaceStage << " of level " << settings.devRaceLevel
                  << " in the stage database\n";
        app::removeGameListeners(display);
        return 1;
    }
    engine.loadSceneNow(settings.startScene.empty() ? app::startSceneName() : settings.startScene);
    if (script) script->attach(engine);
    engine::DriverOptions options;
    options.frames = settings.frames;
    options.realtime = settings.realtime;
    rc = settings.headless ? engine::runHeadless(engine, options) : engine::runWindow(engine, options);
    // Quitting: nothing waits for a server any more, and no download is left to run (or log)
    // once the services and the logger are gone.
    if (opened.cancelRequests) opened.cancelRequests();
    opened.services->storage->shutdown();
    if (script) {
        if (!script->finished())
            std::cerr << settings.script << ":" << script->currentLine() << ": the run stopped before the script ended\n";
        rc = rc ? rc : script->exitCode();
    }
    if (!settings.screenshot.empty() && !engine::saveScreenshot(settings.screenshot)) rc = rc ? rc : 1;
    if (!settings.snapshot.empty() && !engine::saveSceneSnapshot(engine, settings.snapshot)) {
        std::cerr << "klov: cannot write the snapshot " << settings.snapshot << "\n";
        rc = rc ? rc : 1;
    }
    app::removeGameListeners(display);
    return rc;
}

// After the engine: the device, the renderer and the services go in the order their threads and
// pictures need, the logger last.
void shutDown(engine::EngineConfig& config, backend::OpenedServices& opened) {
    auto services = opened.services;
    services->geolocation->shutdown();
    foundation::stopDecoding();
    // Answers no frame will take any more go while the renderer their pictures belong to is there.
    core::MainQueue::global().clear();
    engine::ui::Fonts::shutdown();
    engine::Display::destroy();
    SDL_Quit();
    // The store and the clients may still log while they finish their last writes: close them (and
    // join their threads) while the logger is still there. Nothing else holds them by now.
    const std::weak_ptr<core::Services> left = services;
    config.services.reset();
    services.reset();
    opened = {};
    if (!left.expired()) spdlog::error("quitting: the services are still held: their threads may outlive the log");
    spdlog::shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    ::umask(077);  // the data folder, the store, the log and the mail outbox are the player's alone
    app::Settings settings;
    if (auto done = readSettings(argc, argv, settings)) return *done;
    const std::filesystem::path linkSocket =
        settings.linkSocket.empty() ? services::DeepLinks::socketIn(core::Paths::dataFolder()) : std::filesystem::path(settings.linkSocket);
    if (auto done = handLinkToRunningGame(settings, linkSocket)) return *done;
    engine::initLogging(core::Paths::dataFolder(), settings.verbose);

    auto opened = openGameServices(settings, linkSocket);
    if (!opened.services) return 1;
    engine::EngineConfig config;
    config.headless = settings.headless;
    config.settleBackEnd = settings.headless;  // a window's frames never wait for the store
    config.services = opened.services;
    config.randomSeed = settings.seed;
    engine::Display* display = openDisplay(settings, config);
    if (!display) return 1;

    std::optional<app::ScriptDriver> script;
    if (!settings.script.empty()) {
        std::string error;
        script = app::ScriptDriver::load(settings.script, error);
        if (!script) {
            std::cerr << error << "\n";
            engine::Display::destroy();
            return 2;
        }
    }

    const int rc = runGame(settings, config, display, opened, script);
    shutDown(config, opened);
    return rc;
}
