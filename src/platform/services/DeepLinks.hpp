#pragma once
// The deep-link service of this desktop build. A link reaches the game at start (`klov --link URL`)
// or, while the game runs, through a local socket in the data folder: a second `klov --link URL`
// hands its link to the running game over that socket and exits. Links are delivered to the one
// registered handler on the main thread, in the order they arrived; links that arrive before a
// handler is registered are kept and delivered when it registers.
//
// A received link in the long form of the link service ("<service>?link=<target>&apn=…") is
// delivered as its target address ("<target>", with the target's own "?id=…" query).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace services {

class DeepLinks {
public:
    using Handler = std::function<void(const std::string& link)>;

    DeepLinks() = default;
    ~DeepLinks();
    DeepLinks(const DeepLinks&) = delete;
    DeepLinks& operator=(const DeepLinks&) = delete;

    // The handler of received links (one; a later one replaces it). Kept links are delivered to it
    // on the main thread, after this call returns.
    void setHandler(Handler handler);
    bool hasHandler() const;

    // A link has arrived (from any thread): delivered on the main thread, or kept until a handler
    // registers. Empty links and links longer than kMaxLinkLength are dropped with a log line.
    void receive(const std::string& link);
    static constexpr std::size_t kMaxLinkLength = 2048;
    // The target address of a long link, or the link itself.
    static std::string targetOf(const std::string& link);

    // Listens on the socket (created only readable and writable by this user; a stale file left by
    // a game that is gone is replaced). Returns false, after a log line, when it cannot.
    bool listen(const std::filesystem::path& socketPath);
    void stopListening();
    // What became of a link offered to a game on the socket: taken; no game there; a game is there
    // but did not take it in time (busy); the game refused it.
    enum class Offer { Taken, NoGame, Busy, Refused };
    // Offers a link to a game listening on the socket, trying again while it is busy for up to wait.
    static Offer offer(const std::filesystem::path& socketPath, const std::string& link, std::chrono::milliseconds wait);
    // Hands a link to a game listening on the socket; true when one took it.
    static bool handOver(const std::filesystem::path& socketPath, const std::string& link) {
        return offer(socketPath, link, std::chrono::seconds(3)) == Offer::Taken;
    }
    // "<data folder>/links.sock"
    static std::filesystem::path socketIn(const std::filesystem::path& dataFolder);

private:
    void deliverKept();
    void acceptLoop(int listener, int wake);

    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<std::string> m_kept;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_listener = -1;
    int m_wake[2]{-1, -1};  // the stop signal of the listening thread: read end, write end
    std::filesystem::path m_socketPath;
};

}  // namespace services
