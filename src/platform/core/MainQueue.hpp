#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace core {

// The lifetime of an owner (a component, a screen): a continuation bound to it is dropped once it is gone.
using Lifetime = std::weak_ptr<const void>;

// Work handed to the main thread from anywhere (back-end completions, service events).
// Items run at the start of the next frame, in the order they were posted, never inside the call
// that posted them: an item posted while the queue drains waits for the next drain.
class MainQueue {
public:
    static MainQueue& global();

    void post(std::function<void()> fn);
    void post(Lifetime owner, std::function<void()> fn);  // dropped when owner is gone at run time

    // Runs what was queued before this call; returns how many items ran. An item that throws is
    // logged and the items after it still run.
    std::size_t drain();
    // Runs one queued item the way drain does: an exception is logged, never passed on.
    static void runLogged(const std::function<void()>& fn);
    std::size_t pending() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_items;
};

}  // namespace core
