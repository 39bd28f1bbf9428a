#pragma once
// A local IP-geolocation service on a free loopback port, answering GET /json as the test chooses,
// and counting the requests it got. Only where cpp-httplib is there (KLOV_HAVE_HTTPLIB).
#ifdef KLOV_HAVE_HTTPLIB
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

class GeoServer {
public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;
    explicit GeoServer(Answer answer) {
        m_server.Get("/json", [this, answer = std::move(answer)](const httplib::Request& req, httplib::Response& res) {
            ++m_requests;
            answer(req, res);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~GeoServer() {
        m_server.stop();
        m_thread.join();
    }
    GeoServer(const GeoServer&) = delete;
    GeoServer& operator=(const GeoServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/json"; }
    int requests() const { return m_requests.load(); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

}  // namespace testsupport
#endif
