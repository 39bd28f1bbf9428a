// The server's HTTP front on loopback sockets: the accept queue, what one client address may hold, the
// deadline of a request's arrival, refused smuggling headers, and a stop that does not wait for slow clients.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/HttpFront.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A raw client socket from a loopback address of its own choosing (all of 127/8 is this machine).
class Raw {
public:
    Raw(int port, const char* from = "127.0.0.1", bool wait = true) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &a.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (!wait) ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Raw() { ::close(m_fd); }
    bool send(const std::string& bytes) { return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
    // What arrives until the server closes the connection or the time is over.
    std::string readAll(std::chrono::milliseconds within = std::chrono::milliseconds(3000)) {
        std::string got;
        auto end = Clock::now() + within;
        while (Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    // Whether the server closed the connection within the time.
    bool closedWithin(std::chrono::milliseconds within) {
        readAll(within);
        return m_closed;
    }
    int fd() const { return m_fd; }
    bool connected() const { return m_connected; }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

std::string status(const std::string& answer) { return answer.size() >= 12 ? answer.substr(9, 3) : "none"; }

const std::string kHealth = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";

struct Front {
    explicit Front(server::FrontLimits limits) : http(limits) {
        http.Get("/health", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            slowStarted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            r.set_content("done", "text/plain");
        });
        http.Put("/w", [this](const httplib::Request& q, httplib::Response& r) {
            ++writes;
            r.set_content(q.body, "text/plain");
        });
        http.Get("/secret", [this](const httplib::Request&, httplib::Response& r) {
            ++secrets;
            r.set_content("secret", "text/plain");
        });
        std::string error;
        port = http.bind("127.0.0.1", 0, error);
        EXPECT_GT(port, 0) << error;
    }
    server::HttpFront http;
    int port = 0;
    std::atomic<int> writes{0}, secrets{0};
    std::atomic<bool> slowStarted{false};
};

}  // namespace

// The kernel holds a burst of connections until they are accepted: none is dropped to be retried a
// second or more later.
TEST(HttpFront, ABurstOfThousandConnectsWaitsInTheQueue) {
    server::FrontLimits limits;
    limits.connectionsPerAddress = 0;
    limits.threads = 32;
    Front f(limits);  // bound and listening, not accepting yet
    std::vector<std::unique_ptr<Raw>> clients;
    for (int i = 0; i < 1000; ++i) clients.push_back(std::make_unique<Raw>(f.port, "127.0.0.1", false));
    int connected = 0;
    auto end = Clock::now() + std::chrono::milliseconds(800);
    for (auto& c : clients) {
        pollfd p{c->fd(), POLLOUT, 0};
        int ms = static_cast<int>(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, ms) == 1 && ::getsockopt(c->fd(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ++connected;
    }
    EXPECT_EQ(connected, 1000);
    f.http.start();
    int answered = 0;
    for (auto& c : clients) {
        ::fcntl(c->fd(), F_SETFL, 0);
        c->send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }
    for (auto& c : clients) answered += status(c->readAll(std::chrono::milliseconds(5000))) == "200";
    EXPECT_EQ(answered, 1000);
}

TEST(HttpFront, OneAddressHoldsAtMostItsShareOfConnections) {
    server::FrontLimits limits;
    limits.connectionsPerAddress = 4;
    limits.threads = 16;
    Front f(limits);
    f.http.start();
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<Raw>(f.port, "127.0.0.9"));
    while (f.http.openConnections() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Raw fifth(f.port, "127.0.0.9");
    fifth.send(kHealth);
    std::string refused = fifth.readAll(std::chrono::milliseconds(2000));
    EXPECT_EQ(status(refused), "429") << refused;
    EXPECT_NE(refused.find("too many connections from this address"), std::string::npos);
    // Another address is served as ever, and so is this one once it let a connection go.
    Raw other(f.port, "127.0.0.10");
    other.send(kHealth);
    EXPECT_EQ(status(other.readAll(std::chrono::milliseconds(300))), "200");
    held.pop_back();
    while (f.http.openConnections() > 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Raw again(f.port, "127.0.0.9");
    again.send(kHealth);
    EXPECT_EQ(status(again.readAll(std::chrono::milliseconds(300))), "200");
}

// The request's head and its body must both arrive within the request timeout; a connection that
// sends nothing goes at the keep-alive timeout.
TEST(HttpFront, SlowRequestsAreCutOffAtTheirDeadline) {
    server::FrontLimits limits;
    limits.requestTimeoutSeconds = 1;
    limits.keepAliveSeconds = 1;
    Front f(limits);
    f.http.start();
    struct Case {
        const char* what;
        std::string quickly, slowly;
    } cases[] = {
        {"a slow head", "PUT /w HTTP/1.1\r\n", std::string("Host: x\r\nContent-Length: 2\r\n\r\n12")},
        {"a slow body", "PUT /w HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n", std::string(40, '1')},
        {"nothing at all", "", std::string()},
    };
    for (const auto& c : cases) {
        Raw r(f.port);
        auto start = Clock::now();
        ASSERT_TRUE(c.quickly.empty() || r.send(c.quickly));
        bool dropped = false;
        for (size_t i = 0; i < c.slowly.size() && !dropped; ++i) {
            if (!r.send(std::string(1, c.slowly[i]))) dropped = true;
            else if (r.closedWithin(std::chrono::milliseconds(100))) dropped = true;
        }
        if (!dropped) dropped = r.closedWithin(std::chrono::milliseconds(2500));
        auto took = Clock::now() - start;
        EXPECT_TRUE(dropped) << c.what;
        EXPECT_LT(took, std::chrono::milliseconds(2500)) << c.what;
    }
    EXPECT_EQ(f.writes, 0);
    // A request sent whole in time is served.
    Raw r(f.port);
    r.send("PUT /w HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n12");
    EXPECT_EQ(status(r.readAll(std::chrono::milliseconds(300))), "200");
}

// Two different Content-Length headers, or one with Transfer-Encoding, are how a request is smuggled
// past a proxy that reads the other one: refused, the body never read as a request of its own.
TEST(HttpFront, ConflictingContentLengthsAreRefused) {
    Front f(server::FrontLimits{});
    f.http.start();
    const std::string smuggled = "GET /secret HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char* what;
        std::string lengths;
        const char* expected;
    } cases[] = {
        {"two different headers", "Content-Length: 2\r\nContent-Length: " + std::to_string(2 + smuggled.size()) + "\r\n", "400"},
        {"a list of different values", "Content-Length: 2, " + std::to_string(2 + smuggled.size()) + "\r\n", "400"},
        {"not a number", "Content-Length: 2x\r\n", "400"},
        {"a length and chunks", "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", "400"},
        {"chunks and a length", "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n", "400"},
        {"one header", "Content-Length: 2\r\n", "200"},
        {"the same value twice", "Content-Length: 2\r\nContent-Length: 2\r\n", "200"},
    };
    for (const auto& c : cases) {
        Raw r(f.port);
        r.send("PUT /w HTTP/1.1\r\nHost: x\r\n" + c.lengths + "\r\n12" + smuggled);
        std::string answer = r.readAll(std::chrono::milliseconds(500));
        EXPECT_EQ(status(answer), c.expected) << c.what << ": " << answer;
    }
    EXPECT_EQ(f.writes, 2);
    EXPECT_EQ(f.secrets, 2);  // only after the two accepted ones, as the next request on their connection
}

// A stop cuts off idle and slow connections at once and lets an answer being made finish.
TEST(HttpFront, StopDoesNotWaitForSlowClients) {
    server::FrontLimits limits;
    limits.requestTimeoutSeconds = 30;
    limits.keepAliveSeconds = 30;
    auto f = std::make_unique<Front>(limits);
    f->http.start();
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<Raw>(f->port, "127.0.0.3"));
        if (i % 3 == 1) slow.back()->send("PUT /w HTTP/1.1\r\nHost");  // half a head
        if (i % 3 == 2) slow.back()->send("PUT /w HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n1");  // half a body
    }
    Raw busy(f->port);
    busy.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    while (!f->slowStarted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto start = Clock::now();
    f->http.stop();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    std::string answer = busy.readAll(std::chrono::milliseconds(500));
    EXPECT_EQ(status(answer), "200") << answer;
    for (auto& s : slow) EXPECT_TRUE(s->closedWithin(std::chrono::milliseconds(200)));
    EXPECT_EQ(f->writes, 0);
}
