#include "app/DevRace.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>
#include <thread>
#include <filesystem>
#include <system_error>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "platform/core/Paths.hpp"
#include "platform/engine/DefaultSystems.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "race/GroundZeroScene.hpp"
#include "accounts/LoginController.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {
// The temporary folders this process made (one per run of the game; a test may make several).
std::mutex g_foldersMutex;
std::vector<std::string>& devRaceFolders() {
    static std::vector<std::string> folders;
    return folders;
}

// A signal that ends the run: each folder moves out of the way and a file takes its place while it
// goes, so a game thread that makes a sub-folder or a file there meanwhile cannot make the folder
// anew; where a thread made it anew before the file stood there, that one goes too, in another
// round. The files go last.
void removeWhileTheGameRuns(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        bool held = false;
        for (int round = 0; round < 20 && !held; ++round) {
            std::error_code ec;
            const std::string gone = folder + ".ending" + std::to_string(round);
            fs::rename(folder, gone, ec);
            const bool moved = !ec;
            const int placeholder = ::open(folder.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            held = placeholder >= 0;
            if (held) ::close(placeholder);
            for (int i = 0; moved && i < 3 && fs::exists(gone, ec); ++i) fs::remove_all(gone, ec);
        }
        if (held) ::unlink(folder.c_str());
    }
}

// SIGTERM, SIGINT and SIGHUP (the terminal closed) end the run too: a thread of its own waits for
// them (blocked everywhere else), removes the folders and ends the process as the signal would have.
void cleanUpOnSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any other thread starts: they inherit it
    std::thread([set] {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) return;
        std::vector<std::string> folders;
        {
            std::lock_guard lock(g_foldersMutex);
            folders = devRaceFolders();
        }
        removeWhileTheGameRuns(folders);
        std::_Exit(128 + sig);
    }).detach();
}
}  // namespace

void removeDevRaceFolders() {
    std::lock_guard lock(g_foldersMutex);
    std::error_code ec;
    for (const std::string& folder : devRaceFolders()) fs::remove_all(folder, ec);
    devRaceFolders().clear();
}

std::optional<std::string> prepareDevRace(Settings& settings) {
    if (!settings.devRaceDir.empty()) {
        // A folder the caller names and keeps (to look at the store afterwards); never one that
        // already holds anything, so it cannot be the player's own data folder.
        std::error_code ec;
        const fs::path dir = settings.devRaceDir;
        if (fs::exists(dir, ec) && (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec)))
            return "--dev-race-dir must name a new or empty folder";
        if (!fs::create_directories(dir, ec) && ec) return "cannot make the folder of --dev-race-dir";
        settings.dataDir = dir.string();
        settings.store = (dir / "store.sqlite").string();
        settings.startScene = race::kGroundZeroScene;
        return std::nullopt;
    }
    std::string pattern = (fs::temp_directory_path() / "klov-dev-race-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return "cannot make a temporary data folder for --dev-race";
    {
        std::lock_guard lock(g_foldersMutex);
        auto& folders = devRaceFolders();  // made before the exit handler is registered, so it outlives it
        static bool registered = false;
        if (!registered) {
            registered = true;
            // The folders go when the run ends (after the log has been closed).
            std::atexit(removeDevRaceFolders);
            cleanUpOnSignals();
        }
        folders.push_back(pattern);
    }
    settings.dataDir = pattern;
    settings.store = (fs::path(pattern) / "store.sqlite").string();
    settings.startScene = race::kGroundZeroScene;
    return std::nullopt;
}

namespace {

void installSystems(engine::Engine& engine) {
    engine::installDefaultSystems(engine);
    if (!engine.system<engine::ui::UISystem>()) engine::ui::installUi(engine, engine::Display::current());
}


}  // namespace

bool setUpDevRace(const Settings& settings, engine::Engine& engine) {
    installSystems(engine);

    // The signed-in player, as the login's load of the player record leaves the game state.
    const std::string uid = "devrace-player";
    const std::string carId = "blue";
    const int difficulty = 1;
    clsOptions::userID = uid;
    clsOptions::pilotName = "DEV DRIVER";
    clsOptions::userCountry = "IT";
    clsOptions::language = "ENG";
    clsOptions::difficulty = difficulty;
    clsOptions::controlMode = "twoHands";
    clsOptions::FXAudioOn = false;
    clsOptions::MusicAudioOn = false;
    // ... and the main menu's per-difficulty load.
    clsOptions::level = settings.devRaceLevel;
    clsStages::idStage = settings.devRaceStage;
    clsOptions::carNameSelected = engine::Resources::loadSprite("Sprites/" + carId);
    if (!clsOptions::carNameSelected) {
        auto tex = engine::Texture::create(60, 120, carId);
        if (tex) tex->fill(engine::Color::rgb(47, 128, 237));
        clsOptions::carNameSelected = engine::Sprite::fromTexture(tex, carId);
    }
    if (clsOptions::carNameSelected) clsOptions::carNameSelected->name = carId;
    clsOptions::nTurbo = 5;
    clsOptions::nMaxTurbo = 5;
    clsOptions::engineFactor = 1.0f;
    clsOptions::fuelFactor = 1.0f;
    clsOptions::nToken = 20;
    clsOptions::percentageHealthCar = 100;
    clsOptions::percentageGasoline = 100;
    clsOptions::percentageEngine = 1.0f;
    clsOptions::myWrenchPacks = 1;
    clsOptions::myGasolinePacks = 1;
    clsOptions::myTurboPacks = 1;
    clsOptions::replayCase = false;

    // The player's record in the fresh store of the temporary data folder, as a sign-up writes it
    // (never the player's own store: the data folder was made for this run).
    LoginController::writeNewPlayer(engine.services(), uid, carId, clsOptions::pilotName, clsOptions::userCountry,
                                    settings.devRaceLevel, settings.devRaceStage, difficulty);

    // The stage database as the download leaves it in the data folder.
    std::error_code ec;
    const fs::path data = core::Paths::dataFolder();
    for (const char* name : {"KLOVdb.s3db", "KLOVdbTest.s3db"}) {
        const fs::path from = core::Paths::storage() / name;
        if (fs::exists(from)) fs::copy_file(from, data / name, fs::copy_options::overwrite_existing, ec);
    }
    int rows = 0;
    try {
        rows = dbManager::loadStageFromFile();
    } catch (const std::exception& e) {
        spdlog::warn("Development race: stage database unreadable ({})", e.what());
    }
    if (rows == 0) {
        spdlog::error("Development race: level {} stage {} is not in the stage database", settings.devRaceLevel,
                      settings.devRaceStage);
        return false;
    }
    spdlog::info("Development race: level {} stage {} ({} to {}, {} km) in {}", clsOptions::level, clsStages::idStage,
                 clsStages::partenza, clsStages::arrivo, clsStages::stageLenght, data.string());
    return clsStages::stageLenght > 0;
}

}  // namespace app
