#pragma once
// What the game asks of the device: its data folder, the version, opening a URL and quitting.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Application {
public:
    // The persistent data folder: $KLOV_DATA_DIR, else $XDG_DATA_HOME/klov, else ~/.local/share/klov.
    static std::filesystem::path persistentDataPath();
    static void setPersistentDataPath(std::filesystem::path path);
    static std::filesystem::path defaultDataPath();

    static std::string version();

    // Opens a URL in the system's browser (window mode) or only records it (headless, tests).
    static void openURL(const std::string& url);
    static const std::vector<std::string>& openedURLs();
    static void setURLOpener(std::function<void(const std::string&)> opener);

    // Asks the running engine to stop after the current frame.
    static void quit();
};

}  // namespace engine
