#pragma once
// A fresh folder under the system's temporary folder, removed again with the object, and made the
// game's persistent data folder while it lives (never the user's own data folder).
#include <filesystem>
#include <random>
#include <string>

#include "platform/engine/Application.hpp"

namespace testing_support {

class TempDataFolder {
public:
    TempDataFolder() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() / ("klov-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path / "data");
        engine::Application::setPersistentDataPath(m_path / "data");
    }
    ~TempDataFolder() {
        engine::Application::setPersistentDataPath({});  // back to the default, found lazily
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    const std::filesystem::path& root() const { return m_path; }
    std::filesystem::path data() const { return m_path / "data"; }

private:
    std::filesystem::path m_path;
};

}  // namespace testing_support
