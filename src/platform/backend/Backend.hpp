#pragma once
// One call that points every back-end service at its place: the database at its store file, the
// authentication service at the data folder, the file storage at its bucket.
#include <filesystem>
#include <string>

namespace backend {

struct BackendConfig {
    std::filesystem::path dataDir;    // empty: the application's data folder
    std::filesystem::path storeFile;  // empty: <dataDir>/store.sqlite
    std::string storageRoot;          // empty: the build's storage/ folder
    bool fastPasswordHashing = false; // tests: argon2id at its minimum cost
    bool seedStore = true;            // seed a brand-new store from the bundled seed
    std::string backendUrl;           // a klov-server (http://host:port): the database and the
                                      // accounts are the server's; the bucket too, unless storageRoot
};

// Returns false (after logging why) when a service could not open; the others are still set up and
// the failing one answers every request with a clear error.
bool configureAll(const BackendConfig& config);
bool configureAll(const std::filesystem::path& dataDir, const std::filesystem::path& storeFile, const std::string& storageRoot);

// Stops the requests to a server that are in flight (quitting); they end cancelled.
void cancelRemoteRequests();

}  // namespace backend
