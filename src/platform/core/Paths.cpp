/*
 * Picks the data folder once per run and hands out the locations fixed by the build. An empty
 * g_dataFolder means not chosen yet: the first dataFolder() call then stores the default, and
 * later environment changes have no effect on it.
 */
#include "platform/core/Paths.hpp"

#include <cstdlib>
#include <mutex>

#include "platform/core/BuildInfo.hpp"

namespace core {

namespace {
std::mutex g_mutex;
std::filesystem::path g_dataFolder;
}  // namespace

std::filesystem::path Paths::defaultDataFolder() {
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* d = std::getenv("KLOV_DATA_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "klov";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/klov";
    return std::filesystem::temp_directory_path() / "klov";
}

std::filesystem::path Paths::dataFolder() {
    std::filesystem::path folder;
    {
        std::lock_guard lock(g_mutex);
        if (g_dataFolder.empty()) g_dataFolder = defaultDataFolder();
        folder = g_dataFolder;
    }
    std::error_code ec;
    // Creation is tried on each call, outside the lock. A failure goes into ec and is ignored, so
    // the returned folder may not exist.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

void Paths::setDataFolder(std::filesystem::path folder) {
    std::lock_guard lock(g_mutex);
    g_dataFolder = std::move(folder);
}

std::string Paths::version() { return build::kVersion; }
std::filesystem::path Paths::resources() { return build::kResourceDir; }
std::filesystem::path Paths::storage() { return build::kStorageDir; }
std::filesystem::path Paths::fontFile() { return build::kFontFile; }
std::filesystem::path Paths::sourceTree() { return build::kSourceDir; }

}  // namespace core
