#include "platform/backend/Backend.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

#include "platform/backend/Auth.hpp"
#include "platform/backend/Database.hpp"
#include "platform/backend/RemoteAuth.hpp"
#include "platform/backend/RemoteDatabase.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/core/Paths.hpp"

namespace backend {

namespace {

std::mutex g_remoteMutex;
std::shared_ptr<RemoteAuth> g_remoteAuth;
std::shared_ptr<RemoteDatabase> g_remoteDatabase;

bool configureRemote(const BackendConfig& config, const std::filesystem::path& dataDir) {
    auto auth = std::make_shared<RemoteAuth>(config.backendUrl, dataDir);
    RemoteOptions options;
    options.url = config.backendUrl;
    options.idToken = [weak = std::weak_ptr<RemoteAuth>(auth)] {
        auto a = weak.lock();
        return a ? a->idToken() : std::string();
    };
    auto db = std::make_shared<RemoteDatabase>(options);
    {
        std::lock_guard lock(g_remoteMutex);
        g_remoteAuth = auth;
        g_remoteDatabase = db;
    }
    Database::configure(db);
    Auth::configure(auth);
    std::string bucket = config.storageRoot.empty() ? db->url() + "/storage" : config.storageRoot;
    Storage::configure(bucket);
    spdlog::info("backend: server {}, storage {}", db->url(), Storage::instance().root());
    return true;
}

}  // namespace

void cancelRemoteRequests() {
    std::lock_guard lock(g_remoteMutex);
    if (g_remoteDatabase) g_remoteDatabase->cancel();
    if (g_remoteAuth) g_remoteAuth->cancel();
}

bool configureAll(const BackendConfig& config) {
    auto dataDir = config.dataDir.empty() ? core::Paths::dataFolder() : config.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) spdlog::error("backend: cannot create the data folder {}: {}", dataDir.string(), ec.message());
    if (!config.backendUrl.empty()) return configureRemote(config, dataDir);
    auto store = config.storeFile.empty() ? dataDir / "store.sqlite" : config.storeFile;
    DatabaseOptions dbOptions;
    dbOptions.seed = config.seedStore;
    Database::configure(store, dbOptions);
    AuthOptions authOptions;
    if (config.fastPasswordHashing) {
        authOptions.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
        authOptions.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    }
    Auth::configure(dataDir, authOptions);
    Storage::configure(config.storageRoot);
    bool ok = Database::instance().isOpen() && Auth::instance().isOpen();
    spdlog::info("backend: store {}, storage {}", store.string(), Storage::instance().root());
    return ok;
}

bool configureAll(const std::filesystem::path& dataDir, const std::filesystem::path& storeFile, const std::string& storageRoot) {
    BackendConfig config;
    config.dataDir = dataDir;
    config.storeFile = storeFile;
    config.storageRoot = storageRoot;
    return configureAll(config);
}

}  // namespace backend
