#include "platform/backend/Backend.hpp"

#include <spdlog/spdlog.h>

#include "platform/backend/Auth.hpp"
#include "platform/backend/Database.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/core/Paths.hpp"

namespace backend {

bool configureAll(const BackendConfig& config) {
    auto dataDir = config.dataDir.empty() ? core::Paths::dataFolder() : config.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) spdlog::error("backend: cannot create the data folder {}: {}", dataDir.string(), ec.message());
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
