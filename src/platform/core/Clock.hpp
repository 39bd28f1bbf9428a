#pragma once
// The wall clock the game reads for dates and times (the day of a visit, the time of a play).
// Tests give a clock set by hand.
#include <chrono>
#include <mutex>

namespace core {

class Clock {
public:
    using time_point = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() const { return std::chrono::system_clock::now(); }
};

// A clock that says what it was set to.
class FixedClock : public Clock {
public:
    explicit FixedClock(time_point t = {}) : m_now(t) {}
    time_point now() const override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void set(time_point t) {
        std::lock_guard lock(m_mutex);
        m_now = t;
    }

private:
    mutable std::mutex m_mutex;
    time_point m_now;
};

}  // namespace core
