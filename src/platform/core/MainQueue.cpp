/*
 * Collects callbacks under one mutex and runs them in batches on whichever thread calls drain().
 * Callbacks run without the lock, so they may post more work. One condition variable serves both
 * waits, each with its own predicate, which is why the notifications wake every waiter.
 */
#include "platform/core/MainQueue.hpp"

#include <spdlog/spdlog.h>

#include <exception>

namespace core {

MainQueue& MainQueue::global() {
    static MainQueue queue;
    return queue;
}

void MainQueue::post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(fn));
    }
    m_changed.notify_all();
}

// The owner is checked when the item runs, not when it is posted, so pending() and drain() also
// count items whose owner is gone.
void MainQueue::post(Lifetime owner, std::function<void()> fn) {
    post([owner = std::move(owner), fn = std::move(fn)] {
        if (owner.expired()) return;
        fn();
    });
}

void MainQueue::runLogged(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        spdlog::error("Queued work failed: {}", e.what());
    } catch (...) {
        spdlog::error("Queued work failed");
    }
}

std::size_t MainQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        // Swapping empties the queue in one step; items posted by the batch land in m_items for
        // the next drain.
        batch.swap(m_items);
    }
    for (auto& fn : batch) runLogged(fn);
    return batch.size();
}

std::size_t MainQueue::pending() const {
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

void MainQueue::clear() {
    std::lock_guard lock(m_mutex);
    m_items.clear();
}

bool MainQueue::waitForItems(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return !m_items.empty(); });
}

void MainQueue::expect() {
    std::lock_guard lock(m_mutex);
    ++m_expected;
}

void MainQueue::fulfilled() {
    {
        std::lock_guard lock(m_mutex);
        // The count is unsigned, so a surplus fulfilled() must stop at 0 instead of wrapping to a
        // huge number.
        if (m_expected > 0) --m_expected;
    }
    m_changed.notify_all();
}

bool MainQueue::waitForExpected(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_expected == 0; });
}

}  // namespace core
