#pragma once
// The server's HTTP front: its own listening socket (so the queue of connections waiting to be
// accepted is as long as asked), the connections and how many one client address may hold, the
// deadline by which a request (its head and its body) must have arrived, and a stop that does not
// wait for slow clients. cpp-httplib's server, which this extends, parses and routes the requests.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace server {

struct FrontLimits {
    int threads = 256;                 // connections served at once (more wait for a thread)
    int connectionsPerAddress = 32;    // connections one client address may hold open; 0: no limit
    int requestTimeoutSeconds = 10;    // a request must arrive whole within this once it began
    int keepAliveSeconds = 5;          // an idle connection waits this long for its next request
    int keepAliveMaxCount = 1000;      // requests on one connection
    int backlog = 1024;                // connections the kernel holds until they are accepted
    std::chrono::milliseconds stopGrace{2000};  // answers being made may finish within this at a stop
};

class HttpFront : public httplib::Server {
public:
    explicit HttpFront(FrontLimits limits);
    ~HttpFront() override;
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and listens on host:port (0: any free port). Returns the port, or -1 with the reason.
    int bind(const std::string& host, int port, std::string& error);
    // Accepts and serves connections on threads of its own, until stop().
    void start();
    // Stops accepting, cuts off the connections that are idle or still sending their request, lets
    // the answers being made finish within the grace time, then cuts off the rest and joins.
    void stop();

    // The handlers run marked as handling (a stop lets them finish their answer).
    HttpFront& Get(const std::string& pattern, Handler handler);
    HttpFront& Put(const std::string& pattern, Handler handler);
    HttpFront& Patch(const std::string& pattern, Handler handler);
    HttpFront& Delete(const std::string& pattern, Handler handler);
    HttpFront& Post(const std::string& pattern, Handler handler);
    // Runs after the front's own checks of the request head.
    HttpFront& set_pre_routing_handler(HandlerWithResponse handler);

    // Connections open now (served or waiting for a thread).
    int openConnections() const;

    struct Connection;

private:
    Handler marked(Handler handler);
    void acceptLoop();
    void work();
    void serve(Connection& c);
    void refuseAtAccept(int fd, int status, const std::string& message);
    void close(Connection* c);

    FrontLimits m_limits;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
    HandlerWithResponse m_preRouting;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv, m_idle;
    std::deque<Connection*> m_queue;      // accepted, waiting for a thread
    std::set<Connection*> m_open;         // every connection not yet closed
    std::map<std::string, int> m_perAddress;
};

}  // namespace server
