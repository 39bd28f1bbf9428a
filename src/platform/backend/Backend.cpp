/*
 * Builds the set of services a config asks for and reports whether they opened. The data folder,
 * offline state, clock and storage options are prepared first, because both variants use them. A
 * non-empty backendUrl then selects the remote database and accounts and returns early; otherwise
 * the local SQLite store and account service are opened.
 */
#include "platform/backend/Backend.hpp"

#include <spdlog/spdlog.h>

#include "platform/backend/Auth.hpp"
#include "platform/backend/Database.hpp"
#include "platform/backend/RemoteAuth.hpp"
#include "platform/backend/RemoteDatabase.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/core/Paths.hpp"

namespace backend {

OpenedServices openServices(const BackendConfig& config) {
    auto services = std::make_shared<core::Services>();
    const auto dataDir = config.dataDir.empty() ? core::Paths::dataFolder() : config.dataDir;
    std::error_code ec;
    if (std::filesystem::create_directories(dataDir, ec))  // a folder made here is the player's alone
        std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    // Covers a failure to create the folder or to set its permissions. Opening goes on, and the
    // local result then depends on whether the files can be opened.
    if (ec) spdlog::error("backend: cannot create the data folder {}: {}", dataDir.string(), ec.message());
    services->reachability->setOffline(config.offline);
    if (config.clock) services->clock = config.clock;

    StorageOptions storageOptions;
    storageOptions.reachability = services->reachability;
    // Zero or less keeps the default limit of StorageOptions.
    if (config.maxDownloadBytes > 0) storageOptions.maxDownloadBytes = config.maxDownloadBytes;

    if (!config.backendUrl.empty()) {
        // A server: its database and accounts, and its bucket unless another was named.
        auto auth = std::make_shared<RemoteAuth>(config.backendUrl, dataDir);
        RemoteOptions options;
        options.url = config.backendUrl;
        // The database's token callback holds the account client weakly, so it does not keep it
        // alive; once the client is gone, the token is empty.
        options.idToken = [weak = std::weak_ptr<RemoteAuth>(auth)] {
            auto a = weak.lock();
            return a ? a->idToken() : std::string();
        };
        auto db = std::make_shared<RemoteDatabase>(options);
        services->database = std::make_shared<Database>(db);
        services->auth = std::make_shared<Auth>(auth);
        services->storage = std::make_shared<Storage>(config.storageRoot.empty() ? db->url() + "/storage" : config.storageRoot, storageOptions);
        OpenedServices opened;
        // Set without asking either client whether it is open, unlike the local case below.
        opened.ok = true;
        // Holds both clients strongly, so cancelling still works after the services have been
        // released.
        opened.cancelRequests = [db, auth] {
            db->cancel();
            auth->cancel();
        };
        spdlog::info("backend: server {}, storage {}", db->url(), services->storage->root());
        opened.services = std::move(services);
        return opened;
    }

    const auto store = config.storeFile.empty() ? dataDir / "store.sqlite" : config.storeFile;
    DatabaseOptions dbOptions;
    dbOptions.seed = config.seedStore;
    dbOptions.ownThread = config.storeThread;
    services->database = std::make_shared<Database>(store, dbOptions);

    AuthOptions authOptions;
    if (config.fastPasswordHashing) {
        authOptions.opsLimit = backend::kPasswordOpsMin;
        authOptions.memLimit = backend::kPasswordMemMin;
    }
    // Captures the clock itself rather than services, which is moved away below; accounts then
    // follow the same time as the other services.
    authOptions.clock = [clock = services->clock] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count());
    };
    services->auth = std::make_shared<Auth>(dataDir, authOptions);

    services->storage =
        std::make_shared<Storage>(config.storageRoot.empty() ? Storage::defaultRoot() : config.storageRoot, storageOptions);

    OpenedServices opened;
    // Storage has no part in this. The services are handed over even when ok is false, so the
    // caller can still ask them for their error.
    opened.ok = services->database->isOpen() && services->auth->isOpen();
    spdlog::info("backend: store {}, storage {}", store.string(), services->storage->root());
    opened.services = std::move(services);
    return opened;
}

}  // namespace backend
