#pragma once
// Collects the lines written to spdlog's default logger while it lives. By default the lines still
// reach the other sinks; `LogCapture::Alone` makes the capture the only sink until it ends (a quiet
// test that still sees every line).
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    enum Mode { Alongside, Alone };

    explicit LogCapture(Mode mode = Alongside) : m_sink(std::make_shared<Sink>()) {
        if (mode == Alone) {
            m_previous = spdlog::default_logger();
            spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", m_sink));
        } else {
            spdlog::default_logger()->sinks().push_back(m_sink);
        }
    }
    ~LogCapture() {
        if (m_previous) {
            spdlog::set_default_logger(m_previous);
            return;
        }
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, without the level or time.
    std::vector<std::string> lines() const { return m_sink->take(spdlog::level::trace); }
    // The lines written at error level or above.
    std::vector<std::string> errors() const { return m_sink->take(spdlog::level::err); }
    void clear() { m_sink->clear(); }

    int count(const std::string& line) const {
        auto all = lines();
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }
    bool contains(const std::string& part) const {
        for (const auto& l : lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<std::string> take(spdlog::level::level_enum atLeast) {
            std::lock_guard<std::mutex> lock(this->mutex_);
            std::vector<std::string> out;
            for (const auto& [level, text] : m_lines)
                if (level >= atLeast) out.push_back(text);
            return out;
        }
        void clear() {
            std::lock_guard<std::mutex> lock(this->mutex_);
            m_lines.clear();
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            m_lines.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
        }
        void flush_() override {}

    private:
        std::vector<std::pair<spdlog::level::level_enum, std::string>> m_lines;
    };

    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
};

}  // namespace testsupport
