#pragma once
// The server's accounts: e-mail sign-up and sign-in, anonymous accounts, sign-in with a Facebook or
// Google token, password resets and the operator sign-in, all kept in PostgreSQL. A signed-in user
// gets a short-lived ID token (signed with the gateways' shared Ed25519 key) and a refresh token
// (random, stored only as a hash, revoked by sign-out). Wrong credentials get one generic answer;
// repeated failures for one address or from one client are refused for a growing while, and sign-ups,
// anonymous accounts and reset mails are bounded per client address and hour.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <optional>
#include <mutex>
#include <string>

#include "platform/backend/TokenIssuer.hpp"
#include "server/PgPool.hpp"
#include "server/Rules.hpp"

namespace server {

struct AuthSettings {
    std::filesystem::path keyDir;        // server-signing.key, provider-signing.key, operator.secret, outbox/
    std::filesystem::path providerKeyFile;  // the sign-in providers' public key; empty: provider-signing.key in keyDir
    std::string audience = "klov";       // the audience of the ID tokens
    int64_t idTokenSeconds = 3600;
    int64_t refreshTokenSeconds = 60LL * 60 * 24 * 180;
    unsigned long long opsLimit = 0;     // argon2id cost; 0: interactive
    size_t memLimit = 0;
    int failuresBeforeDelay = 5;         // failed sign-ins of one account (and the operator's from one address)
    int failuresPerClient = 100;         // failed sign-ins from one client address
    // Per client address (per account for the reset mails) and hour; 0: no bound.
    int signUpsPerHour = 30;
    int anonymousPerHour = 60;
    int resetMailsPerClient = 30;
    int resetMailsPerAccount = 5;
    int passwordHashesAtOnce = 4;        // argon2id runs at once (each takes 64 MiB at the interactive cost)
    std::function<int64_t()> clock;      // Unix seconds
};

struct AuthAnswer {
    int status = 200;
    nlohmann::json body;
};

class ServerAuth {
public:
    ServerAuth(PgPool& pool, AuthSettings settings);
    bool isReady() const { return m_ready; }
    const std::string& error() const { return m_error; }
    backend::StoreResult migrate();

    // op: "signUp", "signIn", "anonymous", "federated", "refresh", "signOut", "sendReset",
    // "confirmReset", "operator"; client: the caller's address (for the failure counts).
    AuthAnswer handle(const std::string& op, const nlohmann::json& body, const std::string& client);

    // The identity in a valid ID token (signature, issuer, audience, expiry), or nullopt.
    std::optional<Identity> verify(const std::string& idToken) const;
    std::string issueIdToken(const Identity& who) const;  // tests

private:
    int64_t now() const;
    AuthAnswer session(pqxx::work& w, const std::string& uid);
    std::optional<std::string> hashPassword(const std::string& password) const;
    bool throttled(pqxx::work& w, const std::string& subject, int allowed);
    void failed(const std::string& subject);
    void prune(pqxx::work& w);  // clears counts nothing reads any more, every few minutes
    // Counts one more request of the subject in this hour; true when that is past perHour.
    bool overLimit(const std::string& subject, int perHour);
    std::optional<std::string> slowHash(const std::string& password);
    bool slowVerify(const std::string& hash, const std::string& password);
    bool writeResetMail(const std::string& to, const std::string& code);
    class HashSlot;
    mutable std::mutex m_hashMutex;
    std::condition_variable m_hashCv;
    int m_hashing = 0, m_hashingPeak = 0;
    std::atomic<int64_t> m_lastPrune{0};

public:
    // The most password hashes that ran at once so far (tests).
    int hashingPeak() const;

private:

    PgPool& m_pool;
    AuthSettings m_settings;
    backend::TokenIssuer m_issuer;
    std::string providerKey();
    std::mutex m_providerKeyMutex;
    std::string m_providerKey;  // empty until the providers' key file can be read
    std::string m_operatorHash;
    std::string m_dummyHash;
    bool m_ready = false;
    std::string m_error;
};

}  // namespace server
