/*
 * Accepts TCP connections on one thread and passes them through a mutex-guarded queue to a fixed
 * pool of workers, each serving one connection until it ends. Request bytes reach cpp-httplib
 * through ConnectionStream, and the library routes them to handlers wrapped by marked(). A
 * thread-local pointer ties those handlers and the pre-routing check to the connection being
 * served. Each connection's state tells stop() which sockets to cut at once and which get the
 * grace time. The order of calls is bind, start, stop; a stopped front does not start again, since
 * m_stopping is never reset.
 */
#include "server/HttpFront.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>

namespace server {

// Created in acceptLoop() and deleted only in HttpFront::close(). The state is atomic because the
// worker changes it without the mutex while stop() reads it from another thread.
struct HttpFront::Connection {
    enum State { Waiting, Arriving, Handling };
    int fd = -1;
    std::string ip;
    int port = 0;
    std::atomic<int> state{Waiting};
    bool closeAfter = false;  // the connection closes after this answer
    std::string refusal;      // why the request's head is refused, before its body is read
};

namespace {

// The connection this worker thread is serving; null outside serve(), so users test it first.
thread_local HttpFront::Connection* t_connection = nullptr;

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as "wait for ever"; the upper clamp
// keeps the value inside an int.
int millisUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits until fd is ready for events (or hung up) or the time is over; true when ready.
bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// A connection's bytes for cpp-httplib: reads are buffered (the request head is read a byte at a time)
// and end at the request's deadline; each write may wait for room as long as the write timeout.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(HttpFront::Connection& c, int writeTimeoutMs) : m_c(c), m_writeMs(writeTimeoutMs) {}

    void startRequest(Clock::time_point deadline) { m_deadline = deadline; }
    bool hasBuffered() const { return m_off < m_len; }

    bool is_readable() const override { return hasBuffered() || waitFor(m_c.fd, POLLIN, millisUntil(m_deadline)); }
    bool is_writable() const override { return waitFor(m_c.fd, POLLOUT, m_writeMs); }

    // Serves buffered bytes first and touches the socket only when none are left, so bytes keep
    // their order. A failure or the peer's close also sets closeAfter, which ends the loop in
    // serve().
    ssize_t read(char* ptr, size_t size) override {
        if (hasBuffered()) {
            size_t n = std::min(size, m_len - m_off);
            std::memcpy(ptr, m_buffer + m_off, n);
            m_off += n;
            return static_cast<ssize_t>(n);
        }
        if (!waitFor(m_c.fd, POLLIN, millisUntil(m_deadline))) {
            if (Clock::now() >= m_deadline) spdlog::warn("server: dropped {}: its request did not arrive in time", m_c.ip);
            m_c.closeAfter = true;
            return -1;
        }
        ssize_t n;
        // A read at least as large as the buffer goes straight to the caller's memory and saves a
        // copy; the buffer is empty at this point, so nothing is overtaken.
        if (size >= sizeof m_buffer) {
            do n = ::recv(m_c.fd, ptr, size, MSG_DONTWAIT);
            while (n < 0 && errno == EINTR);
        } else {
            do n = ::recv(m_c.fd, m_buffer, sizeof m_buffer, MSG_DONTWAIT);
            while (n < 0 && errno == EINTR);
            if (n > 0) {
                m_len = static_cast<size_t>(n);
                m_off = 0;
                // Recurses once only: the buffer now holds bytes, so the call takes the copying
                // branch at the top.
                return read(ptr, size);
            }
        }
        if (n <= 0) m_c.closeAfter = true;
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Answers the library writes without calling a handler, such as a refusal or an unknown
        // route, count as being handled from here on, so stop() gives them the grace time too.
        m_c.state = HttpFront::Connection::Handling;
        if (!waitFor(m_c.fd, POLLOUT, m_writeMs)) return -1;
        ssize_t n;
        do n = ::send(m_c.fd, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        // The room seen by poll() was gone again: no bytes were taken, which is not an error.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_c.ip;
        port = m_c.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ip.clear();
        port = 0;
        if (::getsockname(m_c.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        char host[NI_MAXHOST], serv[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(serv);
        }
    }
    socket_t socket() const override { return m_c.fd; }

private:
    HttpFront::Connection& m_c;
    int m_writeMs;
    Clock::time_point m_deadline = Clock::now();
    char m_buffer[16 * 1024];
    size_t m_off = 0, m_len = 0;
};

// Content-Length given more than once with different values (or not as a number), or together with
// Transfer-Encoding, is how a request is smuggled past a proxy that reads its length otherwise: such a
// request is refused.
std::string contentLengthRefusal(const httplib::Request& req) {
    // Returns the reason for refusing, or an empty string when the head is acceptable. Values are
    // compared as text: "5, 5" passes, "5, 6" is refused as different, and so is "5, 05".
    const size_t count = req.get_header_value_count("Content-Length");
    if (count > 0 && req.has_header("Transfer-Encoding")) return "the request has both Content-Length and Transfer-Encoding";
    std::string first;
    for (size_t i = 0; i < count; ++i) {
        std::string all = req.get_header_value("Content-Length", i);
        size_t start = 0;
        // The bound includes size() so that an empty last piece is seen: "5," gives "5" and then
        // "", which is refused as not a number. An empty header is refused the same way.
        while (start <= all.size()) {
            size_t end = all.find(',', start);
            if (end == std::string::npos) end = all.size();
            std::string v = all.substr(start, end - start);
            v.erase(0, v.find_first_not_of(" \t"));
            v.erase(v.find_last_not_of(" \t") + 1);
            if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return "the Content-Length header is not a number";
            if (first.empty()) first = v;
            else if (v != first) return "the request has different Content-Length headers";
            start = end + 1;
        }
    }
    return {};
}

// The message is pasted in unescaped, so it must hold no quotes, backslashes or control
// characters; the callers here pass fixed texts.
std::string jsonError(const std::string& message) { return "{\"error\":\"" + message + "\"}"; }

}  // namespace

HttpFront::HttpFront(FrontLimits limits) : m_limits(limits) {
    set_keep_alive_timeout(m_limits.keepAliveSeconds);
    set_keep_alive_max_count(static_cast<size_t>(std::max(1, m_limits.keepAliveMaxCount)));
    // Calls the base class's setter by its full name, because this class's own setter only stores
    // the user's handler in m_preRouting. The refusal check therefore runs first, and the user's
    // handler sees only requests that passed it.
    httplib::Server::set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (t_connection && !t_connection->refusal.empty()) {
            res.status = 400;
            res.set_header("Connection", "close");
            res.set_content(jsonError(t_connection->refusal), "application/json");
            t_connection->closeAfter = true;  // its body was not read
            return HandlerResponse::Handled;
        }
        return m_preRouting ? m_preRouting(req, res) : HandlerResponse::Unhandled;
    });
}

HttpFront::~HttpFront() {
    // Must come before the pipe is closed: stop() joins the acceptor thread, which polls the
    // pipe's read end.
    stop();
    if (m_wake[0] >= 0) ::close(m_wake[0]);
    if (m_wake[1] >= 0) ::close(m_wake[1]);
}

int HttpFront::bind(const std::string& host, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // An empty host becomes a null name, which together with AI_PASSIVE means every local address.
    if (int e = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); e != 0) {
        error = fmt::format("cannot listen on {}:{}: {}", host, port, gai_strerror(e));
        return -1;
    }
    std::string why = "no address";
    // Takes the first address that can be bound and listened on. When none can, the error reports
    // the reason of the last one tried.
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking, so that acceptLoop() can call accept4() until the queue is empty without
        // getting stuck there.
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        // Restarting at once on the port of a server just stopped is fine; sharing the port with a
        // server still running is not (no SO_REUSEPORT).
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, m_limits.backlog) != 0) {
            why = errno == EADDRINUSE ? "the address is in use (is another server running there?)" : std::strerror(errno);
            ::close(fd);
            continue;
        }
        m_listen = fd;
        // cpp-httplib streams an answer (a content provider) while this holds a socket.
        svr_sock_ = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (m_listen < 0) {
        error = fmt::format("cannot listen on {}:{}: {}", host, port, why);
        return -1;
    }
    // Asks the socket for its port, since with port 0 the kernel chose it.
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port) : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

void HttpFront::start() {
    // Without a pipe both ends stay at -1, and acceptLoop() falls back to looking at m_stopping
    // every 100 ms.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
    for (int i = 0; i < std::max(1, m_limits.threads); ++i) m_workers.emplace_back([this] { work(); });
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// Takes over fd and closes it. It runs on the acceptor thread, so the send does not wait: a slow
// client may miss the answer, but it cannot delay other connections.
void HttpFront::refuseAtAccept(int fd, int status, const std::string& message) {
    const std::string body = jsonError(message);
    const std::string answer = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", status,
                                           status == 429 ? "Too Many Requests" : "Service Unavailable", body.size(), body);
    (void)!::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

void HttpFront::acceptLoop() {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (!m_stopping) {
        // With the pipe the wait has no limit, as a byte from stop() ends it. Without it only the
        // listening socket is polled, and fds[1].revents stays 0.
        int r = ::poll(fds, m_wake[0] >= 0 ? 2 : 1, m_wake[0] >= 0 ? -1 : 100);
        if (r < 0 && errno != EINTR) break;
        if (m_stopping || (fds[1].revents & POLLIN)) break;
        for (int burst = 0; burst < 256 && !m_stopping; ++burst) {  // what waits in the queue, then poll again
            sockaddr_storage a{};
            socklen_t len = sizeof a;
            int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors or memory, the connection stays in the kernel's queue and
                // poll() would report it again at once; the short sleep keeps this loop from
                // spinning.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    spdlog::warn("server: cannot accept a connection: {}", std::strerror(errno));
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                break;
            }
            char host[NI_MAXHOST] = {}, serv[NI_MAXSERV] = {};
            ::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
            std::string ip = host;
            // Cuts the seven characters of the prefix, so the count per address and the log use
            // the plain dotted form.
            if (ip.rfind("::ffff:", 0) == 0 && ip.find('.') != std::string::npos) ip = ip.substr(7);  // IPv4 on an IPv6 socket
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::unique_lock lock(m_mutex);
            // Creates a zero count for a new address. A refused address already has a count above
            // zero, so a refusal leaves no empty entry behind.
            int& held = m_perAddress[ip];
            if (m_limits.connectionsPerAddress > 0 && held >= m_limits.connectionsPerAddress) {
                lock.unlock();
                spdlog::debug("server: refused a connection of {}: it holds {} already", ip, m_limits.connectionsPerAddress);
                refuseAtAccept(fd, 429, "too many connections from this address");
                continue;
            }
            // The count, m_open and m_queue change under one lock, so stop() and close() never see
            // a connection in only some of them.
            ++held;
            auto* c = new Connection;
            c->fd = fd;
            c->ip = std::move(ip);
            c->port = std::atoi(serv);
            m_open.insert(c);
            m_queue.push_back(c);
            m_cv.notify_one();
        }
    }
}

// A worker stays with its connection through the idle waits between requests too, so the number of
// threads limits the connections served at once, not just the requests.
void HttpFront::work() {
    for (;;) {
        Connection* c = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;  // stop() closes what still waits
            c = m_queue.front();
            m_queue.pop_front();
        }
        serve(*c);
        close(c);
    }
}

void HttpFront::serve(Connection& c) {
    ConnectionStream stream(c, m_limits.requestTimeoutSeconds * 1000);
    t_connection = &c;
    // Run by process_request() once the headers are parsed; the reason it leaves in refusal is
    // answered by the pre-routing handler.
    const auto setup = [&c](httplib::Request& req) { c.refusal = contentLengthRefusal(req); };
    for (int left = std::max(1, m_limits.keepAliveMaxCount); left > 0 && !m_stopping; --left) {
        c.state = Connection::Waiting;
        // Bytes of a following request may have been read along with the previous one. They sit in
        // the stream's buffer, where poll() cannot see them, so the buffer is checked first.
        if (!stream.hasBuffered() && !waitFor(c.fd, POLLIN, m_limits.keepAliveSeconds * 1000)) break;
        if (m_stopping) break;
        c.state = Connection::Arriving;
        // One fixed deadline for the whole request: bytes trickling in do not extend it.
        stream.startRequest(Clock::now() + std::chrono::seconds(m_limits.requestTimeoutSeconds));
        c.refusal.clear();
        bool closed = false;
        // On the last permitted request the library is told to close, so the client learns from
        // the answer not to send another.
        bool ok = process_request(stream, left == 1 || m_stopping, closed, setup);
        if (!ok || closed || c.closeAfter) break;
    }
    // Cleared before work() calls close(), which deletes the connection.
    t_connection = nullptr;
}

void HttpFront::close(Connection* c) {
    std::lock_guard lock(m_mutex);
    m_open.erase(c);
    auto it = m_perAddress.find(c->ip);
    // Drops the entry with the address's last connection, so the map holds only addresses that are
    // connected now.
    if (it != m_perAddress.end() && --it->second <= 0) m_perAddress.erase(it);
    ::close(c->fd);  // under the lock: stop() never shuts down a number already reused
    delete c;
    m_idle.notify_all();
}

void HttpFront::stop() {
    // Only the first call does the work; a later one, such as the destructor's after an explicit
    // stop, returns at once.
    if (m_stopping.exchange(true)) return;
    svr_sock_ = INVALID_SOCKET;  // answers being streamed stop
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);
    // Joined before the listening socket is closed and the queue emptied, so no connection can be
    // added after this point.
    if (m_acceptor.joinable()) m_acceptor.join();
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
    std::vector<Connection*> queued;
    {
        std::unique_lock lock(m_mutex);
        // Notified under the mutex: a worker that tested m_stopping just before it was set is then
        // already waiting, and does not miss the wake-up.
        m_cv.notify_all();
        // Copied out because close() locks m_mutex itself. No worker takes these connections any
        // more, so they are closed here.
        queued.assign(m_queue.begin(), m_queue.end());
        m_queue.clear();
        // Shutting down a socket wakes the worker blocked on it, which then leaves serve() and
        // closes the connection itself; closing it here would pull the descriptor from under that
        // worker.
        for (Connection* c : m_open)
            if (c->state != Connection::Handling) ::shutdown(c->fd, SHUT_RDWR);
    }
    for (Connection* c : queued) close(c);
    {
        std::unique_lock lock(m_mutex);
        auto handling = [&] {
            for (Connection* c : m_open)
                if (c->state == Connection::Handling) return true;
            return false;
        };
        // Ends early once no connection is handling; close() signals m_idle each time one goes
        // away.
        m_idle.wait_for(lock, m_limits.stopGrace, [&] { return !handling(); });
        for (Connection* c : m_open) ::shutdown(c->fd, SHUT_RDWR);
    }
    // Joined without the lock, because each worker needs m_mutex to close its connection and to
    // leave work().
    for (auto& t : m_workers)
        if (t.joinable()) t.join();
    m_workers.clear();
}

int HttpFront::openConnections() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_open.size());
}

// The library has read a request's body before it calls such a handler, so a connection still
// sending its body is not yet marked and stop() may cut it off.
httplib::Server::Handler HttpFront::marked(Handler handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        if (t_connection) t_connection->state = Connection::Handling;
        handler(req, res);
    };
}

// This and the four below hide the library's functions of the same name. A route added through a
// httplib::Server reference would skip marked() and miss the grace time until its first write.
HttpFront& HttpFront::Get(const std::string& pattern, Handler handler) {
    httplib::Server::Get(pattern, marked(std::move(handler)));
    return *this;
}
HttpFront& HttpFront::Put(const std::string& pattern, Handler handler) {
    httplib::Server::Put(pattern, marked(std::move(handler)));
    return *this;
}
HttpFront& HttpFront::Patch(const std::string& pattern, Handler handler) {
    httplib::Server::Patch(pattern, marked(std::move(handler)));
    return *this;
}
HttpFront& HttpFront::Delete(const std::string& pattern, Handler handler) {
    httplib::Server::Delete(pattern, marked(std::move(handler)));
    return *this;
}
HttpFront& HttpFront::Post(const std::string& pattern, Handler handler) {
    httplib::Server::Post(pattern, marked(std::move(handler)));
    return *this;
}
// Workers read m_preRouting without a lock, so set it before start().
HttpFront& HttpFront::set_pre_routing_handler(HandlerWithResponse handler) {
    m_preRouting = std::move(handler);
    return *this;
}

}  // namespace server
