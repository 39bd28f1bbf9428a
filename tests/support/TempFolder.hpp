#pragma once
// Temporary folders for tests: a fresh, uniquely named folder under the system's temporary folder,
// removed with its contents at the end; and a data folder that is the game's persistent data folder
// while it lives (never the user's own).
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/core/Paths.hpp"

namespace testsupport {

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "klov-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
        m_path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A temporary folder whose "data" subfolder is the persistent data folder until the object ends.
class TempDataFolder {
public:
    TempDataFolder() {
        std::filesystem::create_directories(data());
        core::Paths::setDataFolder(data());
    }
    ~TempDataFolder() { core::Paths::setDataFolder({}); }  // back to the default, found lazily
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    const std::filesystem::path& root() const { return m_folder.path(); }
    std::filesystem::path data() const { return m_folder / "data"; }

private:
    TempFolder m_folder;
};

}  // namespace testsupport
