/*
 * Runs posted jobs one at a time on its own thread; post, run and the destructor share the queue
 * and the stop flag under one mutex.
 */
#include "platform/backend/Worker.hpp"

#include "platform/core/MainQueue.hpp"

namespace backend {

Worker::Worker(std::function<void()> atEnd) : m_atEnd(std::move(atEnd)), m_thread([this] {
    run();
    if (m_atEnd) m_atEnd();
}) {}

Worker::~Worker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void Worker::post(std::function<void()> job) {
    // Counted before the job is visible to the thread, which could otherwise report it fulfilled
    // first.
    core::MainQueue::global().expect();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

void Worker::run() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // An empty queue here means stop was set, so jobs still queued run before the thread
            // ends.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so a job can itself post.
        job();
        core::MainQueue::global().fulfilled();
    }
}

}  // namespace backend
