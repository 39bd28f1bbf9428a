#pragma once
// Builds the game's service context: the tree database on its store file, the authentication
// service in the data folder, the file storage on its bucket, the reachability and the clock.
// main() calls it once; the test support calls it on a temporary folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Services.hpp"

namespace backend {

struct BackendConfig {
    std::filesystem::path dataDir;    // empty: the default data folder (core::Paths::dataFolder())
    std::filesystem::path storeFile;  // empty: <dataDir>/store.sqlite
    std::string storageRoot;          // empty: the build's storage/ folder
    bool fastPasswordHashing = false; // tests: argon2id at its minimum cost
    bool seedStore = true;            // seed a brand-new store from the bundled seed
    bool offline = false;             // the device reports no internet (--offline)
    bool storeThread = false;         // the embedded store answers from its own thread (DatabaseOptions::ownThread)
    std::uint64_t maxDownloadBytes = 0;  // the cap of one file download; 0: StorageOptions' default
    std::shared_ptr<core::Clock> clock;  // empty: the system clock
    std::string backendUrl;           // a klov-server (http://host:port): the database and the
                                      // accounts are the server's; the bucket too, unless storageRoot
};

// Every service is built even when one cannot open (after logging why); the failing one answers
// every request with a clear error. ok tells whether all opened.
struct OpenedServices {
    std::shared_ptr<core::Services> services;
    bool ok = false;
    std::function<void()> cancelRequests;  // a server's: stops the requests in flight (quitting)
};
OpenedServices openServices(const BackendConfig& config);

}  // namespace backend
