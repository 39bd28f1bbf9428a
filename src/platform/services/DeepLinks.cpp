/*
 * Passes links from a starting process or a second process to one handler on the main thread. On
 * the offering side, offer() connects to the socket, sends one line and reads a one-byte answer.
 * On the listening side, listen() starts a thread that runs acceptLoop(), which answers each
 * connection and calls receive(). That call queues the link under m_mutex and posts a main-queue
 * job that hands the queue to the handler. stopListening() ends the thread through m_stop and a
 * pipe, and it runs before each new listen() and on destruction.
 */
#include "platform/services/DeepLinks.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/MainQueue.hpp"

namespace services {

namespace {

// The path must fit sun_path with its ending zero: with the 108 bytes Linux has, 107 characters
// pass and 108 are turned down rather than cut to another path.
bool fillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string p = path.string();
    if (p.empty() || p.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    return true;
}

// Connects to a listening game without waiting; -1 when none listens, or when one listens but its
// queue of connections is full (then *busy is set).
int connectTo(const std::filesystem::path& path, bool* busy = nullptr) {
    if (busy) *busy = false;
    sockaddr_un addr{};
    if (!fillAddress(path, addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is read before close(), which may change it. A non-blocking connect on a Unix
        // socket gives EAGAIN when the listener's queue is full.
        if (busy) *busy = errno == EAGAIN;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// One offer of the link: Busy when the game is there but does not answer within wait.
DeepLinks::Offer offerOnce(const std::filesystem::path& socketPath, const std::string& link, std::chrono::milliseconds wait) {
    bool busy = false;
    int fd = connectTo(socketPath, &busy);
    if (fd < 0) return busy ? DeepLinks::Offer::Busy : DeepLinks::Offer::NoGame;
    const std::string line = link + "\n";
    char ack = 0;
    pollfd p{fd, POLLIN, 0};
    // MSG_NOSIGNAL turns a peer that has hung up into a failed send instead of a SIGPIPE that
    // would end the process.
    const bool sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    const bool answered = sent && ::poll(&p, 1, static_cast<int>(wait.count())) > 0 && ::read(fd, &ack, 1) == 1;
    ::close(fd);
    if (!answered) return DeepLinks::Offer::Busy;
    // acceptLoop() answers '+' for a link it passes on and '!' for one that is too long.
    return ack == '+' ? DeepLinks::Offer::Taken : DeepLinks::Offer::Refused;
}

}  // namespace

DeepLinks::~DeepLinks() { stopListening(); }

std::filesystem::path DeepLinks::socketIn(const std::filesystem::path& dataFolder) { return dataFolder / "links.sock"; }

std::string DeepLinks::targetOf(const std::string& link) {
    const auto q = link.find("?link=");
    if (q == std::string::npos) return link;
    const auto start = q + 6;
    const auto end = link.find('&', start);
    std::string target = link.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!target.empty() && target.back() == ' ') target.pop_back();
    return target;
}

void DeepLinks::setHandler(Handler handler) {
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    deliverKept();
}

bool DeepLinks::hasHandler() const {
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_handler);
}

void DeepLinks::receive(const std::string& link) {
    // The limit counts the link as it came, before targetOf() shortens it.
    if (link.empty() || link.size() > kMaxLinkLength) {
        spdlog::warn("Deep link dropped: {} characters", link.size());
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_kept.push_back(targetOf(link));
    }
    deliverKept();
}

void DeepLinks::deliverKept() {
    // The job captures this, so it is posted with a token that expires when the object is
    // destroyed.
    std::weak_ptr<const int> alive = m_alive;
    core::MainQueue::global().post(alive, [this] {
        std::vector<std::string> links;
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            if (!m_handler) return;  // kept until a handler registers
            // Takes the whole queue at once. If two links arrive before the main thread runs, the
            // first job delivers both in order and the second finds nothing to do.
            links.swap(m_kept);
            handler = m_handler;
        }
        // Called on copies with the mutex released, so a handler may itself call receive() or
        // setHandler() without a deadlock.
        for (const auto& l : links) handler(l);
    });
}

bool DeepLinks::listen(const std::filesystem::path& socketPath) {
    stopListening();
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr)) {
        spdlog::warn("Deep links: the socket path is too long: {}", socketPath.string());
        return false;
    }
    // A socket file without a game behind it is left over from a game that ended: replace it.
    bool busy = false;
    // A full queue also proves a live listener, so its file must stay. The probe connection sends
    // nothing; the other game reads it as an empty link, which receive() drops.
    if (int other = connectTo(socketPath, &busy); other >= 0 || busy) {
        if (other >= 0) ::close(other);
        spdlog::warn("Deep links: another game already listens at {}", socketPath.string());
        return false;
    }
    std::error_code ec;
    // bind() fails on a path that already exists, so the leftover file has to go first.
    std::filesystem::remove(socketPath, ec);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The mask applies at the moment bind() creates the file, so it is never open to others, not
    // even briefly. It is process-wide, hence the restore right after.
    const mode_t old = ::umask(0077);  // only this user may hand links over
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        spdlog::warn("Deep links: cannot listen at {}: {}", socketPath.string(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    // stopListening() writes to this pipe: the thread wakes from its wait at once instead of
    // noticing the stop at its next timeout.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        spdlog::warn("Deep links: cannot listen at {}: {}", socketPath.string(), std::strerror(errno));
        ::close(fd);
        std::filesystem::remove(socketPath, ec);
        return false;
    }
    m_listener = fd;
    m_socketPath = socketPath;
    // Reset only now, when the previous thread has been joined and the new one has not started.
    m_stop = false;
    m_thread = std::thread([this, fd, wake = m_wake[0]] { acceptLoop(fd, wake); });
    return true;
}

void DeepLinks::acceptLoop(int listener, int wake) {
    while (!m_stop) {
        pollfd p[2]{{listener, POLLIN, 0}, {wake, POLLIN, 0}};
        // The wake byte is never read, so the pipe stays readable and every later poll returns at
        // once until the loop sees m_stop.
        if (::poll(p, 2, -1) <= 0 || p[1].revents != 0) continue;
        int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // One link a connection, ended by a new line or the end of the connection.
        std::string link;
        char buf[512];
        bool tooLong = false;
        // Only silent polls count: 20 of 100 ms give a client about 2 seconds of silence in total
        // before the loop moves on to the next connection.
        for (int waited = 0; waited < 20 && !m_stop;) {
            pollfd q[2]{{c, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(q, 2, 100) <= 0) {
                ++waited;
                continue;
            }
            if (q[1].revents != 0) break;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            link.append(buf, static_cast<std::size_t>(n));
            // Checked after each read, so a sender without a new line can grow the buffer to 2048
            // + 512 = 2560 bytes at most.
            if (link.size() > kMaxLinkLength) {
                tooLong = true;
                break;
            }
            if (link.find('\n') != std::string::npos) break;
        }
        if (auto nl = link.find('\n'); nl != std::string::npos) link.resize(nl);
        // The answer goes out before the link is queued: '+' means it arrived, not that a handler
        // has run.
        const char ack = tooLong ? '!' : '+';
        (void)!::send(c, &ack, 1, MSG_NOSIGNAL);
        ::close(c);
        if (!tooLong) receive(link);
        else spdlog::warn("Deep link dropped: too long");
    }
}

void DeepLinks::stopListening() {
    // The order matters: flag, wake byte, join, then close. Closing earlier would leave the thread
    // polling descriptors that are closed or already reused. Each step tests what listen() set up,
    // so a call with nothing listening does nothing.
    m_stop = true;
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);
    if (m_thread.joinable()) m_thread.join();
    for (int& end : m_wake) {
        if (end >= 0) ::close(end);
        end = -1;
    }
    // The file is removed only by the object that bound it; a listen() refused because of another
    // game leaves that game's socket alone.
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
        std::error_code ec;
        std::filesystem::remove(m_socketPath, ec);
    }
}

DeepLinks::Offer DeepLinks::offer(const std::filesystem::path& socketPath, const std::string& link, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At least 1 ms, because poll() takes a negative timeout as no limit. With a wait of 3000
        // ms, a full queue found at 40 ms and the 100 ms pause leave about 2860 ms for the second
        // try.
        const Offer o = offerOnce(socketPath, link, std::max(left, std::chrono::milliseconds(1)));
        if (o != Offer::Busy || std::chrono::steady_clock::now() >= deadline) return o;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace services
