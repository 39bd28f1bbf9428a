// klov-server under load and faults, on a real PostgreSQL: 200 simulated players on two gateways
// running the stage-end chain at once; one gateway killed with SIGKILL in the middle; PostgreSQL
// restarted under load. Nothing acknowledged may be lost, and no player's record changed by another.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/backend/HttpClient.hpp"
#include "support/TestServer.hpp"

using backend::ErrorKind;
using backend::HttpClient;
using nlohmann::json;

// libpq keeps a few small blocks of a connection that broke under a query (PostgreSQL restarted):
// they are its own, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpq.so\nleak:libpqxx\n"; }

namespace {

// Shared by all the player threads, hence the atomics. connectionErrors counts failed attempts and
// retries counts the second tries, so a request that fails twice adds two to the first and one to
// the second.
struct Tally {
    std::atomic<int> acknowledged{0}, rivalWrites{0}, refusedAsTheyShould{0}, connectionErrors{0}, retries{0}, otherFailures{0};
};

// One simulated game: signs in anonymously, then runs the stage-end chain for a few stages. It sends
// each request to its gateway and, on a connection error, once to the other. It remembers the value
// of every acknowledged write (and the writes it sent after that, which may or may not have landed).
class Player {
public:
    // The index chooses the gateway tried first and the seconds of the player's stage time. With
    // two gateways, even indexes start at the first and odd ones at the second.
    Player(std::vector<std::string> gateways, int index) : m_gateways(std::move(gateways)), m_index(index) {}

    // A network failure or a 503 means that this gateway could not serve the request, so the next
    // in the list is tried with the same token. Player 3 of two gateways asks number 1, then
    // number 0; with a single gateway the modulo brings the retry back to the same one. Any other
    // status, a refusal included, is an answer and returns at once.
    backend::HttpAnswer send(const std::string& method, const std::string& path, const std::string& body, Tally& tally) {
        backend::HttpAnswer a;
        for (size_t attempt = 0; attempt < 2; ++attempt) {
            const auto& base = m_gateways[(m_index + attempt) % m_gateways.size()];
            a = m_http.send(method, base + path, body, m_token);
            if (a.failure != ErrorKind::Network && a.status != 503) return a;
            ++tally.connectionErrors;
            if (attempt == 0) ++tally.retries;
        }
        return a;
    }

    // Keeps the uid and token that later requests depend on: the uid forms the paths this player
    // writes, and send attaches the token. Until this succeeds the token is empty.
    bool signIn(Tally& tally) {
        auto a = send("POST", "/auth/anonymous", "{}", tally);
        if (a.status != 200) return false;
        auto j = json::parse(a.body);
        m_uid = j["uid"];
        m_token = j["idToken"];
        return true;
    }

    // The reads only add load; their answers are dropped. The player's own records go through
    // write, which remembers them for check. The attempt on the rival's entry uses send directly,
    // so its value can't be mistaken for one that should be stored. An empty rivalUid skips that
    // attempt.
    void stageEnd(int stage, const std::string& rivalUid, Tally& tally) {
        const std::string board = "/Leaderboard/1/WW/LeaderboardStage/L1S" + std::to_string(stage);
        send("GET", board + ".json?orderBy=%22tempo%22&limitToFirst=1000", {}, tally);
        send("GET", board + ".json?orderBy=%22%24key%22&equalTo=%22" + m_uid + "%22", {}, tally);
        // The seconds run from 10 to 59, so they have two digits for every index: player 73 gets
        // 10 + 23, that is 00:01:33.000.
        json record{{"tempo", "00:01:" + std::to_string(10 + m_index % 50) + ".000"}, {"pilota", m_uid}, {"country", "IT"}};
        write(board + "/" + m_uid, record, tally);
        write("/Leaderboard/1/IT/LeaderboardStage/L1S" + std::to_string(stage) + "/" + m_uid, record, tally);
        write("/PersonalScore/" + m_uid + "/1/L1/S" + std::to_string(stage), record["tempo"], tally);
        send("GET", "/Leaderboard/1/WW/LeaderboardLevel/L1.json?orderBy=%22%24key%22&equalTo=%22" + m_uid + "%22", {}, tally);
        // This path and the distance path below don't contain the stage, so each further stage
        // overwrites them. They are where check has to tell an acknowledged value from a later
        // one.
        write("/Leaderboard/1/WW/LeaderboardLevel/L1/" + m_uid, json{{"tempo", std::to_string(stage)}, {"pilota", m_uid}}, tally);
        write("/Leaderboard/1/WW/LeaderboardKM/" + m_uid, json{{"kmPercorsi", stage * 3.5}, {"pilota", m_uid}}, tally);
        // Another player's entry is not ours to write.
        if (!rivalUid.empty()) {
            ++tally.rivalWrites;
            auto a = send("PUT", board + "/" + rivalUid + ".json", json{{"tempo", "00:00:00.001"}, {"pilota", m_uid}}.dump(), tally);
            if (a.status == 403) ++tally.refusedAsTheyShould;
            else ++tally.otherFailures;
        }
    }

    void write(const std::string& path, const json& value, Tally& tally) {
        // Recorded before sending, because a PUT whose answer is lost may still have been stored.
        // If 1 was acknowledged and the answer to 2 was lost, the list holds both and check
        // accepts either.
        m_attempts[path].push_back(value);
        auto a = send("PUT", path + ".json", value.dump(), tally);
        if (a.status == 200) {
            ++tally.acknowledged;
            m_acked[path] = value;
            // An acknowledgement settles the path: earlier values are dropped, so finding one of
            // them later counts as a loss.
            m_attempts[path] = {value};
        } else if (a.failure != ErrorKind::Network && a.status != 503) {
            // Only definite answers other than 200 count here. After a connection error or a 503
            // the outcome stays open, and the value waits in m_attempts.
            ++tally.otherFailures;
        }
    }

    // Every acknowledged write is there (or a later one of this player that may have landed).
    void check(const std::string& gateway) {
        // A fresh client without a token reads through whichever gateway the caller names, which
        // need not be the one that acknowledged the write.
        HttpClient http;
        for (const auto& [path, value] : m_acked) {
            auto a = http.send("GET", gateway + path + ".json", {}, {});
            ASSERT_EQ(a.status, 200) << path;
            auto stored = json::parse(a.body);
            bool found = false;
            for (const auto& v : m_attempts[path]) found = found || v == stored;
            EXPECT_TRUE(found) << path << ": acknowledged " << value << ", stored " << stored;
        }
    }

    const std::string& uid() const { return m_uid; }

private:
    std::vector<std::string> m_gateways;
    int m_index;
    HttpClient m_http{backend::HttpTimeouts{3000, 15000}};
    std::string m_uid, m_token;
    // The last acknowledged value of each path. Paths without an acknowledgement are absent, and
    // check doesn't visit them.
    std::map<std::string, json> m_acked;
    // For each path, the last acknowledged value followed by those sent since, or every value sent
    // if none was acknowledged yet.
    std::map<std::string, std::vector<json>> m_attempts;
};

// Runs the players, each on its own thread; midway calls the fault.
void runPlayers(std::vector<std::unique_ptr<Player>>& players, int stages, Tally& tally, const std::function<void()>& midway = {}) {
    std::vector<std::thread> threads;
    // Counts finished stages over all players and tells the calling thread when to trigger the
    // fault.
    std::atomic<int> stagesDone{0};
    for (size_t i = 0; i < players.size(); ++i)
        threads.emplace_back([&, i] {
            auto& p = *players[i];
            // Up to three sign-in tries, with 200 ms after each failure. The stages run even if
            // all three fail, so stagesDone still reaches the threshold and the wait below ends.
            for (int attempt = 0; attempt < 3 && !p.signIn(tally); ++attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int s = 1; s <= stages; ++s) {
                const std::string rival = players[(i + 1) % players.size()]->uid();
                p.stageEnd(s, rival, tally);
                ++stagesDone;
            }
        });
    // The fault runs on the calling thread while the players go on sending. It starts once a third
    // of the stages are done: 133 of 400 for 200 players with two stages each.
    if (midway) {
        while (stagesDone < static_cast<int>(players.size()) * stages / 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        midway();
    }
    // The threads hold references to this function's locals and to the tally, so they must finish
    // before it returns.
    for (auto& t : threads) t.join();
}

// Every record on the stage boards belongs to the player named in it.
void checkOwnership(const std::string& gateway, int stages) {
    // Each player writes its uid both as the key and as pilota. Had a rival's write landed, the
    // two would differ, since it carries the sender's uid under another player's key.
    HttpClient http;
    for (int s = 1; s <= stages; ++s) {
        auto a = http.send("GET", gateway + "/Leaderboard/1/WW/LeaderboardStage/L1S" + std::to_string(s) + ".json", {}, {});
        ASSERT_EQ(a.status, 200);
        auto board = json::parse(a.body);
        ASSERT_TRUE(board.is_object());
        for (auto it = board.begin(); it != board.end(); ++it) EXPECT_EQ((*it)["pilota"], it.key());
    }
}

// Prints figures and checks nothing. The loads are needed because an atomic can't be passed to
// printf's variable arguments.
void report(const char* what, const Tally& t, std::chrono::steady_clock::duration took) {
    std::printf("%s: %d writes acknowledged, %d refusals of another's record, %d connection errors, %d retries, %d other failures, %.1f s\n",
                what, t.acknowledged.load(), t.refusedAsTheyShould.load(), t.connectionErrors.load(), t.retries.load(),
                t.otherFailures.load(), std::chrono::duration<double>(took).count());
}

// A klov-server process (to be killed for real).
class ServerProcess {
public:
    // args: what it is started with past its database, address and folder.
    ServerProcess(const std::string& conninfo, const std::filesystem::path& dataDir,
                  std::vector<std::string> args = {"--fast-password-hashing", "--threads", "240", "--anonymous-per-hour", "0",
                                                   "--connections-per-address", "0"}) {
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::close(probe);
        std::string listen = "127.0.0.1:" + std::to_string(m_port), data = dataDir.string();
        std::vector<std::string> all{KLOV_SERVER_EXE, "--db", conninfo, "--listen", listen, "--data-dir", data};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execv(KLOV_SERVER_EXE, argv.data());
            std::_Exit(127);
        }
        HttpClient http;
        for (int i = 0; i < 200; ++i) {
            if (http.send("GET", url() + "/health", {}, {}).status == 200) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "klov-server did not start";
    }
    ~ServerProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Sends SIGTERM and waits for the end: how long it took (seconds), or a negative number when it
    // had not ended within the time.
    double terminate(double within) {
        auto start = std::chrono::steady_clock::now();
        ::kill(m_pid, SIGTERM);
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < within) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    pid_t pid() const { return m_pid; }
    void kill9() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace

TEST(ServerLoad, TwoGatewaysTwoHundredPlayers) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    server::ServerConfig config;
    config.threads = 160;
    config.anonymousPerHour = 0;       // 200 players from one address
    config.connectionsPerAddress = 0;
    testsupport::TestServer a(pg.conninfo(), folder / "keys", config), b(pg.conninfo(), folder / "keys", config);
    ASSERT_TRUE(a.started() && b.started());
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 200; ++i) players.push_back(std::make_unique<Player>(std::vector<std::string>{a.url(), b.url()}, i));
    Tally tally;
    auto start = std::chrono::steady_clock::now();
    runPlayers(players, 1, tally);
    report("two gateways, 200 players", tally, std::chrono::steady_clock::now() - start);
    // On a machine busy enough, a request may time out (a connection error the game survives);
    // nothing else may go wrong, and nothing acknowledged may be missing.
    EXPECT_EQ(tally.otherFailures, 0);
    EXPECT_GT(tally.acknowledged, 0);
    EXPECT_EQ(tally.refusedAsTheyShould, tally.rivalWrites);
    auto checking = std::chrono::steady_clock::now();
    for (auto& p : players) p->check(b.url());
    checkOwnership(a.url(), 1);
    std::printf("checked in %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - checking).count());
}

// The gateways are separate processes here, because SIGKILL on a server inside the test process
// would end the test too. Once a third of the stages are done the first one dies, and its players'
// requests fail over to the second.
TEST(ServerLoad, AGatewayKilledUnderLoadLosesNothingAcknowledged) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    auto first = std::make_unique<ServerProcess>(pg.conninfo(), folder / "keys");
    ServerProcess second(pg.conninfo(), folder / "keys");
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 200; ++i) players.push_back(std::make_unique<Player>(std::vector<std::string>{first->url(), second.url()}, i));
    Tally tally;
    auto start = std::chrono::steady_clock::now();
    runPlayers(players, 2, tally, [&] { first->kill9(); });
    report("one of two gateways killed", tally, std::chrono::steady_clock::now() - start);
    EXPECT_EQ(tally.otherFailures, 0);
    EXPECT_GT(tally.retries, 0);  // the killed gateway's players moved to the other
    EXPECT_GT(tally.acknowledged, 0);
    // Only the second gateway is left to ask. Whatever the first acknowledged before it died must
    // be readable here, so an acknowledgement can't rest on that process's memory.
    for (auto& p : players) p->check(second.url());
    checkOwnership(second.url(), 2);
}

TEST(ServerLoad, PostgresRestartedUnderLoad) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec);
    const std::string script = std::string(KLOV_SOURCE_DIR) + "/scripts/postgres", cluster = (folder / "pg").string();
    ASSERT_EQ(std::system((script + " start '" + cluster + "' >/dev/null").c_str()), 0);
    std::ifstream in(cluster + "/conninfo");
    std::string conninfo;
    std::getline(in, conninfo);
    {
        server::ServerConfig config;
        config.connectionsPerAddress = 0;  // the players all come from 127.0.0.1
        testsupport::TestServer gateway(conninfo, folder / "keys", config);
        ASSERT_TRUE(gateway.started());
        std::vector<std::unique_ptr<Player>> players;
        for (int i = 0; i < 40; ++i) players.push_back(std::make_unique<Player>(std::vector<std::string>{gateway.url()}, i));
        Tally tally;
        auto start = std::chrono::steady_clock::now();
        runPlayers(players, 3, tally, [&] {
            EXPECT_EQ(std::system((script + " stop '" + cluster + "'").c_str()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(std::system((script + " start '" + cluster + "' >/dev/null").c_str()), 0);
        });
        report("PostgreSQL restarted under load", tally, std::chrono::steady_clock::now() - start);
        EXPECT_EQ(tally.otherFailures, 0);
        // The same gateway serves again, without a restart of its own.
        HttpClient http;
        EXPECT_EQ(http.send("PUT", gateway.url() + "/after.json", "1", gateway.operatorToken()).status, 200);
        for (auto& p : players) p->check(gateway.url());
    }
    std::system((script + " stop '" + cluster + "'").c_str());
}

namespace {

// The private memory of the PostgreSQL backends serving one database (kB), summed.
long long backendMemoryKb(const std::string& conninfo) {
    pqxx::connection c(conninfo);
    pqxx::nontransaction w(c);
    long long total = 0;
    for (const auto& row : w.exec("SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()")) {
        std::ifstream status("/proc/" + std::to_string(row[0].as<int>()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("RssAnon:", 0) == 0) total += std::atoll(line.c_str() + 8);
    }
    return total;
}

double percentile(std::vector<double> ms, double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())))];
}

// A well-behaved player: reads the board and its own record, writes its record, again and again.
struct Player2 {
    std::string uid, token;
    HttpClient http{backend::HttpTimeouts{3000, 10000}};
};

// A raw connection from a loopback address of the attacker's own.
int rawConnect(int port, const char* from) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &a.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// While one client floods the server with deep multi-path updates, another with queries ordered by
// ever new children, and a third with slow connections from one address (heads and bodies a byte at a
// time), the well-behaved players' requests all succeed about as fast as on a quiet server,
// PostgreSQL's memory stays put, and the server stops within a few seconds of SIGTERM.
TEST(ServerLoad, AttacksLeaveWellBehavedPlayersAlone) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    ServerProcess server(pg.conninfo(), folder / "keys", {"--fast-password-hashing", "--request-timeout", "3"});
    const std::string url = server.url();
    const int port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
    HttpClient admin(backend::HttpTimeouts{3000, 30000});
    auto signIn = [&](Player2& p) {
        auto a = p.http.send("POST", url + "/auth/anonymous", "{}", {});
        ASSERT_EQ(a.status, 200) << a.body;
        auto j = json::parse(a.body);
        p.uid = j["uid"];
        p.token = j["idToken"];
    };
    constexpr int kPlayers = 8;
    std::vector<std::unique_ptr<Player2>> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(std::make_unique<Player2>());
        signIn(*players.back());
    }
    const std::string board = "/Leaderboard/1/WW/LeaderboardStage/L1S1";
    for (int i = 0; i < kPlayers; ++i) {
        json record{{"tempo", "00:01:0" + std::to_string(i) + ".000"}, {"pilota", players[i]->uid}, {"country", "IT"}};
        ASSERT_EQ(players[i]->http.send("PUT", url + board + "/" + players[i]->uid + ".json", record.dump(), players[i]->token).status, 200);
    }
    std::atomic<bool> attacking{false}, done{false};
    std::mutex latencyMutex;
    std::vector<double> quiet, loud;
    std::atomic<int> failures{0}, requests{0};
    auto play = [&](Player2& p, int index, std::vector<double>& into, std::chrono::milliseconds length) {
        auto end = std::chrono::steady_clock::now() + length;
        std::vector<double> mine;
        for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
            const std::string own = url + board + "/" + p.uid + ".json";
            json record{{"tempo", "00:01:" + std::to_string(10 + n % 50) + ".000"}, {"pilota", p.uid}, {"country", "IT"}};
            const std::pair<const char*, std::string> steps[] = {
                {"GET", url + board + ".json?orderBy=%22tempo%22&limitToFirst=100"},
                {"GET", url + board + ".json?orderBy=%22%24key%22&equalTo=%22" + p.uid + "%22"},
                {"PUT", own},
            };
            for (const auto& [method, at] : steps) {
                auto start = std::chrono::steady_clock::now();
                auto a = p.http.send(method, at, std::string(method) == "PUT" ? record.dump() : std::string(), p.token);
                mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                ++requests;
                if (a.status != 200) {
                    ++failures;
                    ADD_FAILURE() << "player " << index << ": " << method << " " << at << ": " << a.status << " " << a.body.substr(0, 200);
                }
            }
        }
        std::lock_guard lock(latencyMutex);
        into.insert(into.end(), mine.begin(), mine.end());
    };
    auto runPlayers = [&](std::vector<double>& into, std::chrono::milliseconds length) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kPlayers; ++i) threads.emplace_back([&, i] { play(*players[i], i, into, length); });
        for (auto& t : threads) t.join();
    };
    runPlayers(quiet, std::chrono::milliseconds(2000));

    std::vector<std::thread> attackers;
    std::atomic<int> deepWrites{0}, orderings{0}, slowRefused{0};
    std::atomic<long long> mostLocks{0};
    // Deep multi-path updates within a player's own record, as large as a player's write may be.
    for (int k = 0; k < 2; ++k)
        attackers.emplace_back([&, k] {
            Player2 p;
            signIn(p);
            for (int n = 0; !done; ++n) {
                json patch = json::object();
                for (int i = 0; patch.dump().size() < 14000; ++i) {
                    std::string at = "d" + std::to_string(n) + "_" + std::to_string(i);
                    for (int d = 0; d < 40; ++d) at += "/" + std::to_string(d);
                    patch[at] = i;
                }
                p.http.send("PATCH", url + "/Player/" + p.uid + ".json", patch.dump(), p.token);
                ++deepWrites;
                if (n % 5 == 4) p.http.send("DELETE", url + "/Player/" + p.uid + ".json", {}, p.token);
            }
            (void)k;
        });
    // Queries ordered by a new child each time, with no token.
    for (int k = 0; k < 4; ++k)
        attackers.emplace_back([&, k] {
            HttpClient http(backend::HttpTimeouts{3000, 10000});
            for (int n = 0; !done; ++n) {
                http.send("GET", url + board + ".json?orderBy=%22c" + std::to_string(k) + "_" + std::to_string(n) + "%22&limitToFirst=5", {}, {});
                ++orderings;
            }
        });
    // Slow clients from one address: heads and bodies a byte at a time, reconnecting when cut off.
    attackers.emplace_back([&] {
        std::vector<int> fds(120, -1);
        std::vector<size_t> sent(fds.size(), 0);
        const std::string head = "GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 'a');
        const std::string body = "PUT /slow.json HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n" + std::string(500, '1');
        while (!done) {
            for (size_t i = 0; i < fds.size() && !done; ++i) {
                if (fds[i] < 0) {
                    fds[i] = rawConnect(port, "127.0.0.66");
                    sent[i] = 0;
                    continue;
                }
                const std::string& what = i % 2 ? body : head;
                const size_t chunk = sent[i] == 0 && i % 2 ? 60 : 1;
                if (::send(fds[i], what.data() + sent[i] % what.size(), chunk, MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) {
                    ::close(fds[i]);
                    fds[i] = -1;
                    ++slowRefused;
                    continue;
                }
                sent[i] += chunk;
                char c;
                if (::recv(fds[i], &c, 1, MSG_DONTWAIT) >= 0) {  // answered (refused) or closed
                    ::close(fds[i]);
                    fds[i] = -1;
                    ++slowRefused;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    });
    // How many advisory locks one transaction holds, watched while the attacks run.
    attackers.emplace_back([&] {
        try {
            pqxx::connection c(pg.conninfo());
            while (!done) {
                pqxx::nontransaction w(c);
                auto r = w.exec("SELECT coalesce(max(n), 0) FROM (SELECT pid, count(*) AS n FROM pg_locks WHERE locktype = 'advisory' GROUP BY pid) l");
                mostLocks = std::max<long long>(mostLocks, r[0][0].as<long long>());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the attacks under way
    std::thread loudRun([&] { runPlayers(loud, std::chrono::milliseconds(6000)); });
    // PostgreSQL's memory settles once the attacks are under way (its caches warm) and grows no more.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const long long memoryBefore = backendMemoryKb(pg.conninfo());
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const long long memoryAfter = backendMemoryKb(pg.conninfo());
    const int orderingsMeasured = orderings;
    loudRun.join();
    // The server stops within a few seconds while slow clients still hold connections.
    const double stopped = server.terminate(10);
    done = true;
    for (auto& t : attackers) t.join();

    const double quietP99 = percentile(quiet, 0.99), loudP99 = percentile(loud, 0.99);
    std::printf("quiet: %zu requests, p99 %.1f ms; under attack: %zu requests, p99 %.1f ms; %d deep updates, %d orderings, "
                "%d slow connections cut off; at most %lld advisory locks in one transaction; PostgreSQL %lld -> %lld kB; "
                "stopped in %.2f s\n",
                quiet.size(), quietP99, loud.size(), loudP99, deepWrites.load(), orderings.load(), slowRefused.load(), mostLocks.load(),
                memoryBefore, memoryAfter, stopped);
    EXPECT_EQ(failures, 0);
    EXPECT_GE(deepWrites, 2);
    EXPECT_GT(orderingsMeasured, 1000);
    EXPECT_GT(orderings, 200);
    EXPECT_GT(slowRefused, 50);
    EXPECT_LE(loudP99, 10 * std::max(quietP99, 20.0));  // a floor for a quiet run on an idle machine
    EXPECT_LE(mostLocks, 200);
    EXPECT_LT(memoryAfter - memoryBefore, 16 * 1024);
    EXPECT_GE(stopped, 0);
    EXPECT_LT(stopped, 5);
}
