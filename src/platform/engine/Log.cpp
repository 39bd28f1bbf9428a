/*
 * Builds the process-wide spdlog logger from a coloured stderr sink and, when it can be opened, a
 * log file.
 */
#include "platform/engine/Log.hpp"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace engine {

void initLogging(const std::filesystem::path& dataDir, bool verbose) {
    std::vector<spdlog::sink_ptr> sinks;
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_level(verbose ? spdlog::level::debug : spdlog::level::info);
    sinks.push_back(console);
    // Failing to open the file is not fatal: logging goes on with stderr alone. The message uses
    // fprintf because the new logger is not installed yet.
    try {
        std::filesystem::create_directories(dataDir);
        // The false means append, so earlier runs stay in the file.
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>((dataDir / "klov.log").string(), false);
        file->set_level(spdlog::level::debug);
        sinks.push_back(file);
    } catch (const std::exception& e) {
        fprintf(stderr, "klov: cannot open the log file in %s: %s\n", dataDir.string().c_str(), e.what());
    }
    auto logger = std::make_shared<spdlog::logger>("klov", sinks.begin(), sinks.end());
    // The logger lets debug through so that each sink's own level decides; at info the file would
    // lose its debug lines.
    logger->set_level(spdlog::level::debug);
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    spdlog::set_default_logger(logger);
}

}  // namespace engine
