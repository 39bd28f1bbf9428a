/*
 * While an instance lives, a ring buffer sink hangs on spdlog's default logger, and the queries
 * search copies of the newest 1000 messages it kept.
 */
#pragma once
// Collects the log lines written while it lives (spdlog's default logger).
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class LogCapture {
public:
    LogCapture() : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)) {
        // Only the message itself is kept, without time or level, so tests can compare whole
        // lines.
        m_sink->set_pattern("%v");
        spdlog::default_logger()->sinks().push_back(m_sink);
    }
    ~LogCapture() {
        // This is the logger's own list, changed without a lock, so no other thread may be logging
        // at this moment.
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return m_sink->last_formatted(); }
    // Formatted lines end with a line break, so both forms count as equal.
    int count(const std::string& line) const {
        auto all = lines();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::string& l) {
            return l == line || l == line + "\n";
        }));
    }
    bool contains(const std::string& part) const {
        for (const auto& l : lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

}  // namespace testing_support
