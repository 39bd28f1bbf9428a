#pragma once
// Whether the device can reach the internet. On this desktop build it is reachable unless the game
// was started with --offline or a test says otherwise.
#include <atomic>

namespace core {

class Reachability {
public:
    explicit Reachability(bool offline = false) : m_offline(offline) {}
    bool internetReachable() const { return !m_offline.load(); }
    void setOffline(bool offline) { m_offline.store(offline); }

private:
    std::atomic<bool> m_offline;
};

}  // namespace core
