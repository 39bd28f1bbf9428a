#include "platform/engine/Application.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>

#include "platform/engine/Engine.hpp"

namespace engine {

namespace {
std::filesystem::path g_dataPath;
std::vector<std::string> g_opened;
std::function<void(const std::string&)> g_opener;
}  // namespace

std::filesystem::path Application::defaultDataPath() {
    if (const char* d = std::getenv("KLOV_DATA_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "klov";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/klov";
    return std::filesystem::temp_directory_path() / "klov";
}

std::filesystem::path Application::persistentDataPath() {
    if (g_dataPath.empty()) g_dataPath = defaultDataPath();
    std::error_code ec;
    std::filesystem::create_directories(g_dataPath, ec);
    return g_dataPath;
}

void Application::setPersistentDataPath(std::filesystem::path path) { g_dataPath = std::move(path); }

std::string Application::version() { return KLOV_VERSION; }

void Application::openURL(const std::string& url) {
    g_opened.push_back(url);
    spdlog::info("Opening URL {}", url);
    if (g_opener) g_opener(url);
}

const std::vector<std::string>& Application::openedURLs() { return g_opened; }

void Application::setURLOpener(std::function<void(const std::string&)> opener) { g_opener = std::move(opener); }

void Application::quit() {
    if (Engine::hasCurrent()) Engine::current().requestQuit();
}

}  // namespace engine
