/*
 * Forwards folder and version questions to core::Paths and quitting to the current engine, and
 * keeps the list of opened URLs itself. With no opener set, openURL() only records and logs.
 */
#include "platform/engine/Application.hpp"

#include <spdlog/spdlog.h>

#include "platform/core/Paths.hpp"
#include "platform/engine/Engine.hpp"

namespace engine {

namespace {
std::vector<std::string> g_opened;
std::function<void(const std::string&)> g_opener;
}  // namespace

std::filesystem::path Application::defaultDataPath() { return core::Paths::defaultDataFolder(); }
std::filesystem::path Application::persistentDataPath() { return core::Paths::dataFolder(); }
void Application::setPersistentDataPath(std::filesystem::path path) { core::Paths::setDataFolder(std::move(path)); }

std::string Application::version() { return core::Paths::version(); }

void Application::openURL(const std::string& url) {
    // Recorded before the opener runs, so the URL is listed even if the opener throws.
    g_opened.push_back(url);
    spdlog::info("Opening URL {}", url);
    if (g_opener) g_opener(url);
}

const std::vector<std::string>& Application::openedURLs() { return g_opened; }

void Application::setURLOpener(std::function<void(const std::string&)> opener) { g_opener = std::move(opener); }

void Application::quit() {
    // Without a current engine there is nothing to stop, and the call does nothing.
    if (Engine::hasCurrent()) Engine::current().requestQuit();
}

}  // namespace engine
