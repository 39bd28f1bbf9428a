#pragma once
#include <filesystem>

namespace engine {

// Logs to stderr and to klov.log in the data folder. Never hand the logger a password, a token or a code.
void initLogging(const std::filesystem::path& dataDir, bool verbose = false);

}  // namespace engine
