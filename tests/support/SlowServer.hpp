#pragma once
// A local HTTP server on a free loopback port that holds every GET for a long time before it
// answers (a slow bucket or back end), counting the requests begun and those it answered. Only where
// cpp-httplib is there (KLOV_HAVE_HTTPLIB).
#ifdef KLOV_HAVE_HTTPLIB
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class SlowServer {
public:
    explicit SlowServer(std::chrono::milliseconds hold = std::chrono::seconds(30)) {
        m_server.Get(".*", [this, hold](const httplib::Request&, httplib::Response& res) {
            ++m_begun;
            const auto until = std::chrono::steady_clock::now() + hold;
            while (!m_stopping && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            res.status = 404;
            res.set_content("not here", "text/plain");
            ++m_answered;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SlowServer() {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int begun() const { return m_begun.load(); }
    int answered() const { return m_answered.load(); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_begun{0}, m_answered{0};
    std::thread m_thread;
};

}  // namespace testsupport
#endif
