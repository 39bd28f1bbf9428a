#pragma once
#include <chrono>
#include <condition_variable>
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

    // Blocks until an item is queued (or the timeout passes); whether one is.
    bool waitForItems(std::chrono::milliseconds timeout);

    // Work that will post here once it is done on another thread (a request the embedded store
    // answers on its own thread): expect() before handing it over, fulfilled() after it has posted.
    void expect();
    void fulfilled();
    // Blocks until no expected work is left (or the timeout passes); whether none is. A headless
    // frame waits so before taking its answers, and so repeats exactly from run to run.
    bool waitForExpected(std::chrono::milliseconds timeout);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_items;
    std::size_t m_expected = 0;
};

}  // namespace core
