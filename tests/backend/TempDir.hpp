#pragma once
// A fresh folder under the system's temporary folder, removed with its contents at the end.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace backendtest {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "klov-backend-XXXXXX").string();
        if (char* p = ::mkdtemp(tmpl.data())) m_path = p;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

}  // namespace backendtest
