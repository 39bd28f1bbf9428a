#pragma once
// klov-server: the hosted tree database, the accounts and the file storage over HTTP/1.1 with JSON
// bodies, on PostgreSQL. A gateway keeps nothing but its database connections, so several run side by
// side on one database.
//
//   GET    /<path>.json[?orderBy="tempo"|"$key"|"$value"&equalTo=JSON&limitToFirst=N|limitToLast=N]
//   PUT    /<path>.json   body: the value             PATCH /<path>.json   body: {"a/b": value, ...}
//   DELETE /<path>.json
//   POST   /auth/<signUp|signIn|anonymous|federated|refresh|signOut|sendReset|confirmReset|operator>
//   GET    /storage/<object path>                     GET /health
//
// Requests name the user by "Authorization: Bearer <ID token>" (or ?auth=<ID token>); the rules file
// decides what each user may read and write.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace server {

inline constexpr int kMaxThreads = 4096;

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 0;                        // 0: any free port (see KlovServer::port())
    std::string conninfo;                // libpq connection string
    std::filesystem::path dataDir;       // signing keys, operator secret, reset outbox
    std::filesystem::path providerKeyFile;  // the sign-in providers' public key (see AuthSettings)
    std::string rulesFile;               // empty: the bundled rules
    std::filesystem::path storageRoot;   // the bucket served read-only; empty: none
    // A new database (its tree empty and never anything in it) gets the seed file's tree at start, with
    // this build's version as CurrentVersion; a tree that holds or held anything is never written.
    bool seed = true;
    std::filesystem::path seedFile;      // empty: the game's seed file (backend::defaultSeedFile())
    std::vector<std::string> indexedChildren{"tempo", "kmPercorsi"};
    int threads = 256;                   // connections served at once (at most kMaxThreads)
    int connectionsPerAddress = 32;      // connections one client address may hold open; 0: no limit
    int maxWritePaths = 1000;            // paths one write (a multi-path update) may change
    int maxWriteLocks = 128;             // advisory locks one write takes at most (then coarser ones)
    size_t maxAnswerBytes = 64u << 20;   // the largest answer of a read (a larger one is refused)
    size_t answerMemoryBytes = 256u << 20;  // what large answers being made and sent hold together
    int dbConnections = 32;
    int requestTimeoutSeconds = 10;      // a request (head and body) must arrive whole within this
    size_t maxBodyBytes = 1 << 20;
    size_t maxWriteBytes = 16u << 10;    // the largest write a player may send (the operator: maxBodyBytes)
    size_t maxObjectBytes = 64u << 20;
    bool fastPasswordHashing = false;    // tests: argon2id at its lowest cost
    // Addresses of the proxies in front (a load balancer): only a request from one of them names its
    // client in X-Forwarded-For; any other's client is the address it connects from.
    std::vector<std::string> trustedProxies;
    // Accounts: failed sign-ins before a growing wait, per account (the operator's per address) and
    // per client address; sign-ups, anonymous accounts and reset mails per client address (reset
    // mails per account too) and hour (0: no bound); argon2id runs at once.
    int failuresPerAccount = 5;
    int failuresPerClient = 100;
    int signUpsPerHour = 30;
    int anonymousPerHour = 60;
    int resetMailsPerClient = 30;
    int resetMailsPerAccount = 5;
    int passwordHashesAtOnce = 4;
    long long idTokenSeconds = 3600;
    long long refreshTokenSeconds = 60LL * 60 * 24 * 180;
    std::function<int64_t()> clock;      // Unix seconds of the accounts; empty: the system clock
};

class ServerAuth;

class KlovServer {
public:
    explicit KlovServer(ServerConfig config);
    ~KlovServer();
    KlovServer(const KlovServer&) = delete;
    KlovServer& operator=(const KlovServer&) = delete;

    // Connects, creates the schema when missing, seeds an empty tree and starts listening (on its own threads).
    bool start(std::string& error);
    // Stops listening and joins the server's threads (also done by the destructor).
    void stop();
    int port() const;
    std::string url() const;
    ServerAuth& auth();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The rules file that comes with the game.
std::string defaultRulesFile();

}  // namespace server
