#pragma once
// One background thread that runs jobs in the order they were queued (a client's requests then
// finish in issue order). The destructor finishes the queued jobs and joins. A job queued is work
// the main-thread queue expects until it has run, so a headless game's frame waits for its answer
// (core::MainQueue::expect).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace backend {

class Worker {
public:
    // atEnd runs on the worker's thread just before it ends (to free what a library keeps per thread).
    explicit Worker(std::function<void()> atEnd = {});
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    void post(std::function<void()> job);

private:
    void run();
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::function<void()> m_atEnd;
    std::thread m_thread;
};

}  // namespace backend
