// Every registered scene builds headless, runs a few seconds and is left again without errors.
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "support/HeadlessGame.hpp"

namespace {
// A log sink that keeps the text of errors; base_sink holds its mutex around sink_it_.
class ErrorCounter : public spdlog::sinks::base_sink<std::mutex> {
public:
    int errors = 0;
    std::vector<std::string> lines;

protected:
    // The payload is a view into the logger's memory, so the text is copied; critical messages
    // count as well as errors.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (msg.level >= spdlog::level::err) {
            ++errors;
            lines.emplace_back(msg.payload.data(), msg.payload.size());
        }
    }
    void flush_() override {}
};
}  // namespace

TEST(Scenes, EveryRegisteredSceneBuildsAndRuns) {
    testsupport::HeadlessGame game;
    auto sink = std::make_shared<ErrorCounter>();
    // Kept for restoring at the end, so later tests do not log into this sink.
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("scenes", sink));
    for (const auto& name : engine::Scenes::names()) {
        SCOPED_TRACE(name);
        // Reset per scene, so errors are reported under the scene that logged them.
        sink->errors = 0;
        sink->lines.clear();
        game.load(name);
        EXPECT_EQ(game.engine().activeScene(), name);
        EXPECT_GT(game.world().objectCount(), 0u);
        game.seconds(2);
        for (auto& l : sink->lines) ADD_FAILURE() << "error logged: " << l;
    }
    spdlog::set_default_logger(previous);
}
