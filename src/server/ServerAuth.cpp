/*
 * Keeps accounts in PostgreSQL and turns proofs of identity into signed ID tokens and single-use
 * refresh tokens. handle() runs the operations: it checks the input, counts the try against its
 * limits, does password hashing between transactions, and mostly ends in session(), which makes
 * the tokens. verify() is the other entrance and checks a token by signature and claims without
 * the database. Failure and rate counters live in tables, so gateways on one database share them,
 * while the hashing slots, the prune time and the cached provider key belong to one process.
 * migrate() must have run before handle() can use the tables.
 */
#include "server/ServerAuth.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>

#include "platform/backend/AccountRules.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/backend/Files.hpp"

namespace server {

namespace {

using json = nlohmann::json;
using namespace backend;

constexpr const char* kIssuer = "klov-server";
// Can be run at each start, since it creates just what is missing. email holds the lower-case
// address used for lookups and display_email the one the user typed. A UNIQUE column in PostgreSQL
// accepts many NULLs, so accounts without an email do not collide. Tokens and reset codes are
// stored as hashes.
constexpr const char* kAuthSchema = R"(
CREATE TABLE IF NOT EXISTS klov_users(uid text PRIMARY KEY, email text UNIQUE, display_email text, password_hash text,
  display_name text NOT NULL DEFAULT '', provider text NOT NULL, subject text, anonymous boolean NOT NULL DEFAULT false,
  created bigint NOT NULL, UNIQUE(provider, subject));
CREATE TABLE IF NOT EXISTS klov_refresh(token_hash text PRIMARY KEY, uid text NOT NULL, expires bigint NOT NULL);
CREATE TABLE IF NOT EXISTS klov_resets(token_hash text PRIMARY KEY, uid text NOT NULL, expires bigint NOT NULL,
  used boolean NOT NULL DEFAULT false);
CREATE TABLE IF NOT EXISTS klov_signin_failures(subject text PRIMARY KEY, failures integer NOT NULL, last bigint NOT NULL);
CREATE TABLE IF NOT EXISTS klov_rates(subject text PRIMARY KEY, slot bigint NOT NULL, count bigint NOT NULL);
CREATE INDEX IF NOT EXISTS klov_rates_slot ON klov_rates(slot);
CREATE INDEX IF NOT EXISTS klov_signin_failures_last ON klov_signin_failures(last);
)";

AuthAnswer fault(int status, const std::string& message) { return {status, json{{"error", message}}}; }

// A missing field and one of another type both read as "", so the operations' own checks refuse
// them and no exception is thrown.
std::string text(const json& body, const char* name) {
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The operator secret, made (owner-only) when missing; only its hash stays in memory.
std::string operatorSecretHash(const std::filesystem::path& dir) {
    auto file = dir / "operator.secret";
    std::ifstream in(file);
    std::string secret;
    if (!in || !std::getline(in, secret) || secret.empty()) {
        secret = randomHex(24);
        // The file is created in one step that fails if it exists, so two gateways starting
        // together agree on one secret: the loser reads the winner's file. An empty return tells
        // the constructor that there is no usable secret.
        switch (backend::createFileOnce(file, secret + "\n")) {
        case backend::FileOnce::Created: break;
        case backend::FileOnce::Failed: return {};
        case backend::FileOnce::Exists: {
            // Another gateway on this folder has just made it: its secret is the one.
            std::ifstream again(file);
            if (!again || !std::getline(again, secret) || trim(secret).empty()) return {};
        }
        }
    }
    // Trimmed in the same way as the secret a caller sends, so a line ending or a blank added by
    // an editor does not change the hash.
    return hashToken(trim(secret));
}

}  // namespace

// A step that fails leaves its reason in m_error and returns with m_ready unset, and handle() then
// answers 503. The object itself exists either way, so the owner has to ask isReady().
ServerAuth::ServerAuth(PgPool& pool, AuthSettings settings)
    : m_pool(pool), m_settings(std::move(settings)), m_issuer(m_settings.keyDir, "server-signing.key") {
    if (!m_issuer.isReady()) {
        m_error = m_issuer.error();
        return;
    }
    if (!m_settings.providerKeyFile.empty()) {
        // The game writes the file the first time a stand-in signs somebody in, which may be after
        // this server started: a missing file is read again at the next federated sign-in; a file
        // that holds no key is a mistake of the operator's.
        std::string reason;
        std::error_code ec;
        if (std::filesystem::exists(m_settings.providerKeyFile, ec)) {
            auto key = TokenIssuer::readPublicKey(m_settings.providerKeyFile, reason);
            if (!key) {
                m_error = reason;
                return;
            }
            m_providerKey = *key;
        }
    } else {
        // With no file configured, the key comes from an issuer on this server's own key folder.
        // If that is not ready, the key stays empty, and providerKey() does not look again, as it
        // has no file to read.
        TokenIssuer providers(m_settings.keyDir);
        if (providers.isReady()) m_providerKey = providers.publicKey();
    }
    m_operatorHash = operatorSecretHash(m_settings.keyDir);
    if (m_operatorHash.empty()) {
        m_error = fmt::format("cannot make the operator secret in {}", m_settings.keyDir.string());
        return;
    }
    // A zero opsLimit means that the settings chose no cost. Both limits are replaced together,
    // since they form one cost.
    if (!m_settings.opsLimit) {
        m_settings.opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        m_settings.memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    }
    // Made after the limits are settled, so checking against it costs as much as checking a real
    // account's hash; signIn uses it for addresses without an account.
    m_dummyHash = hashPassword("not a password of anyone").value_or(std::string());
    m_ready = true;
}

// Whole Unix seconds. Token lifetimes, waits and hourly slots are all reckoned from here, so a
// clock in the settings moves them together.
int64_t ServerAuth::now() const {
    if (m_settings.clock) return m_settings.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

backend::StoreResult ServerAuth::migrate() {
    return m_pool.run([](pqxx::connection& c) {
        pqxx::work w(c);
        // Gateways that start together take turns: CREATE TABLE IF NOT EXISTS can still fail when
        // two sessions run it at once. The lock belongs to the transaction and ends with the
        // commit.
        w.exec("SELECT pg_advisory_xact_lock(7157002)");
        w.exec(kAuthSchema);
        w.commit();
    });
}

std::optional<std::string> ServerAuth::hashPassword(const std::string& password) const {
    // The result is a terminated string that carries its own salt and limits, so hashes made under
    // earlier settings still verify. The call fails mainly when the memory for the hash cannot be
    // had, and the caller then gets nullopt.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), m_settings.opsLimit, m_settings.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out);
}

std::string ServerAuth::issueIdToken(const Identity& who) const {
    TokenClaims c;
    c.issuer = kIssuer;
    c.audience = m_settings.audience;
    c.subject = who.uid;
    // An ordinary player has an empty role; verify() reads the same two words back, so both places
    // must change together.
    c.role = who.isOperator ? "operator" : who.isAnonymous ? "anonymous" : "";
    c.issuedAt = now();
    // With the default of 3600, a token issued at 1000 expires at 4600.
    c.expiresAt = c.issuedAt + m_settings.idTokenSeconds;
    return m_issuer.issue(c);
}

// Reads no table, so it is cheap enough for each request, but what a token grants lasts until it
// expires: signing out or resetting a password ends refresh tokens, not ID tokens already handed
// out.
std::optional<Identity> ServerAuth::verify(const std::string& idToken) const {
    std::string reason;
    auto c = TokenIssuer::verify(idToken, m_issuer.publicKey(), kIssuer, m_settings.audience, now(), reason);
    if (!c) return std::nullopt;
    // The five minutes leave room for gateways whose clocks differ a little.
    if (c->issuedAt > now() + 300) return std::nullopt;  // made in the future: not ours
    Identity who;
    who.uid = c->subject;
    who.isOperator = c->role == "operator";
    who.isAnonymous = c->role == "anonymous";
    return who;
}

// Works inside the caller's transaction, so a new account and its first refresh token are
// committed together or not at all. A uid without a row gives 401, which makes the caller's
// transaction roll back.
AuthAnswer ServerAuth::session(pqxx::work& w, const std::string& uid) {
    auto r = w.exec_params("SELECT uid, COALESCE(display_email, ''), display_name, anonymous, provider FROM klov_users WHERE uid = $1", uid);
    if (r.empty()) return fault(401, authmsg::kBadCredentials);
    std::string refresh = randomHex(32);
    // Just the hash is stored; the token itself exists in the answer alone, so a lost one cannot
    // be looked up again.
    w.exec_params("INSERT INTO klov_refresh(token_hash, uid, expires) VALUES($1, $2, $3)", hashToken(refresh), uid,
                  now() + m_settings.refreshTokenSeconds);
    // isOperator keeps its default, as sessions are made from rows of klov_users and the operator
    // has none.
    Identity who;
    who.uid = uid;
    who.isAnonymous = r[0][3].as<bool>();
    json body{{"uid", uid},
              {"email", r[0][1].c_str()},
              {"displayName", r[0][2].c_str()},
              {"anonymous", who.isAnonymous},
              {"provider", r[0][4].c_str()},
              {"idToken", issueIdToken(who)},
              {"refreshToken", refresh},
              {"expiresIn", m_settings.idTokenSeconds}};
    // Wipes the local copy; body already holds its own.
    sodium_memzero(refresh.data(), refresh.size());
    return {200, std::move(body)};
}

// The key is read again at each call until a file yields one, and is kept from then on. The mutex
// is needed because several request threads may sign people in at once.
std::string ServerAuth::providerKey() {
    std::lock_guard lock(m_providerKeyMutex);
    if (m_providerKey.empty() && !m_settings.providerKeyFile.empty()) {
        std::string reason;
        if (auto key = TokenIssuer::readPublicKey(m_settings.providerKeyFile, reason)) m_providerKey = *key;
    }
    return m_providerKey;
}

// Says whether the subject must still wait. Below the allowed number there is no wait; from there
// it doubles with each failure. With 5 allowed, the 5th failure costs 1 second, the 8th 8 seconds,
// the 14th 512, and from the 15th on it is 900, the cap on 1024.
bool ServerAuth::throttled(pqxx::work& w, const std::string& subject, int allowed) {
    auto r = w.exec_params("SELECT failures, last FROM klov_signin_failures WHERE subject = $1", subject);
    if (r.empty()) return false;
    int failures = r[0][0].as<int>();
    int64_t last = r[0][1].as<int64_t>();
    if (failures < allowed) return false;
    // Capping the exponent at 10 keeps the shift in range however many failures have gathered.
    int64_t wait = std::min<int64_t>(900, int64_t(1) << std::min(failures - allowed, 10));
    return now() - last < wait;
}

void ServerAuth::prune(pqxx::work& w) {
    // Counts of past hours, and sign-in failures a day old, say nothing any more: every few minutes
    // one request clears them, so made-up addresses cannot fill the tables.
    const int64_t t = now();
    int64_t last = m_lastPrune.load();
    // Of several threads that find ten minutes gone, the exchange lets one through; the others see
    // a changed value and return. The time is kept per process, so each gateway prunes on its own
    // schedule.
    if (t - last < 600 || !m_lastPrune.compare_exchange_strong(last, t)) return;
    // slot counts hours since 1970, as overLimit() writes it, so the current hour's rows stay.
    w.exec_params("DELETE FROM klov_rates WHERE slot < $1", t / 3600);
    w.exec_params("DELETE FROM klov_signin_failures WHERE last < $1", t - 86400);
}

// Uses a transaction of its own because handle() rolls back the work of an answer that is not 200,
// and the count has to outlast the refusal.
void ServerAuth::failed(const std::string& subject) {
    m_pool.run([&](pqxx::connection& c) {
        pqxx::work w(c);
        prune(w);
        // One statement adds or raises the count, so parallel failures are not lost. The CASE sees
        // the row as it was before the update: after more than an hour without a failure the count
        // starts again at 1.
        w.exec_params(
            "INSERT INTO klov_signin_failures(subject, failures, last) VALUES($1, 1, $2) ON CONFLICT (subject) DO UPDATE "
            "SET failures = CASE WHEN $2 - klov_signin_failures.last > 3600 THEN 1 ELSE klov_signin_failures.failures + 1 END, last = $2",
            subject, now());
        w.commit();
    });
}

// Counts the call and says whether it exceeds the bound, so refused calls count too. With 30 per
// hour the 30th call passes and the 31st does not. A bound of zero or less turns the limit off and
// writes nothing.
bool ServerAuth::overLimit(const std::string& subject, int perHour) {
    if (perHour <= 0) return false;
    int64_t count = 0;
    auto e = m_pool.run([&](pqxx::connection& c) {
        pqxx::work w(c);
        prune(w);
        // The hours are fixed, not sliding: second 7199 falls in slot 1 and second 7200 in slot 2,
        // where the count begins again at 1. Counting and reading in one statement keeps two
        // gateways from seeing the same number.
        auto r = w.exec_params(
            "INSERT INTO klov_rates(subject, slot, count) VALUES($1, $2, 1) ON CONFLICT (subject) DO UPDATE "
            "SET count = CASE WHEN klov_rates.slot = $2 THEN klov_rates.count + 1 ELSE 1 END, slot = $2 RETURNING count",
            subject, now() / 3600);
        count = r[0][0].as<int64_t>();
        w.commit();
    });
    return !e && count > perHour;
}

// At most passwordHashesAtOnce argon2id runs (64 MiB each) at a time; the others wait their turn.
class ServerAuth::HashSlot {
public:
    explicit HashSlot(ServerAuth& auth) : m_auth(auth) {
        std::unique_lock lock(m_auth.m_hashMutex);
        // At least one slot is granted, since a setting of 0 would leave the waiters asleep for
        // good.
        m_auth.m_hashCv.wait(lock, [&] { return m_auth.m_hashing < std::max(1, m_auth.m_settings.passwordHashesAtOnce); });
        ++m_auth.m_hashing;
        // Updated under the same mutex as the count, which makes it the true highest number of
        // runs at once.
        m_auth.m_hashingPeak = std::max(m_auth.m_hashingPeak, m_auth.m_hashing);
    }
    ~HashSlot() {
        {
            // The inner block releases the mutex before the notification, so the woken thread can
            // take it at once. One slot became free, so waking one waiter is enough.
            std::lock_guard lock(m_auth.m_hashMutex);
            --m_auth.m_hashing;
        }
        m_auth.m_hashCv.notify_one();
    }

private:
    ServerAuth& m_auth;
};

int ServerAuth::hashingPeak() const {
    std::lock_guard lock(m_hashMutex);
    return m_hashingPeak;
}

// The slot is held until the function returns, on failure as well. Call this and slowVerify()
// outside a transaction: waiting for a slot would otherwise keep a database connection busy.
std::optional<std::string> ServerAuth::slowHash(const std::string& password) {
    HashSlot slot(*this);
    return hashPassword(password);
}

bool ServerAuth::slowVerify(const std::string& hash, const std::string& password) {
    HashSlot slot(*this);
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool ServerAuth::writeResetMail(const std::string& to, const std::string& code) {
    // The code in a mail lets anyone who reads it take over the account: the outbox and its mails
    // are the server user's alone.
    auto outbox = m_settings.keyDir / "outbox";
    std::error_code ec;
    // True just when the folder was made by this call, so an existing outbox keeps its
    // permissions.
    if (std::filesystem::create_directory(outbox, ec))
        std::filesystem::permissions(outbox, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    auto file = outbox / fmt::format("{}-{}.eml", now(), randomHex(4));
    // O_EXCL refuses to write into a file that is already there, and the mode 0600 holds from the
    // moment the file exists, leaving no time in which others could open it.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string mail = "To: " + to + "\r\nSubject: Reset your KLOV password\r\n\r\n" +
                       "Your reset code (valid for one hour, usable once): " + code + "\r\n";
    // A short write counts as a failure, since a mail cut off in the middle may lack the code.
    bool ok = ::write(fd, mail.data(), mail.size()) == static_cast<ssize_t>(mail.size());
    // close() stands first so that it runs even after a failed write; the other way round, the &&
    // would skip it and leak the descriptor.
    ok = ::close(fd) == 0 && ok;
    sodium_memzero(mail.data(), mail.size());
    return ok;
}

// Runs the operation named by op and returns its status and body. client is the caller's address
// and forms part of the counters' keys, with a prefix per purpose so that the counts do not mix.
AuthAnswer ServerAuth::handle(const std::string& op, const json& body, const std::string& client) {
    if (!m_ready) return fault(503, "the accounts are unavailable");
    if (!body.is_object()) return fault(400, "the request needs a JSON object");
    const std::string clientKey = "client:" + client;
    const AuthAnswer tooMany = fault(429, "Too many requests from this address. Try again later.");
    // Work on the database in one transaction; a fault of the database answers 503.
    auto transaction = [&](const std::function<AuthAnswer(pqxx::work&)>& work) {
        AuthAnswer answer = fault(500, "the request failed");
        auto result = m_pool.run([&](pqxx::connection& c) {
            pqxx::work w(c);
            answer = work(w);
            // An answer other than 200 is returned without a commit, and pqxx::work then rolls
            // back when it is destroyed. Work that must survive a refusal has to commit by itself,
            // as refresh does.
            if (answer.status == 200) w.commit();
        });
        return result ? fault(503, result->message) : answer;
    };

    if (op == "signUp") {
        std::string email = trim(text(body, "email")), password = text(body, "password");
        if (!plausibleEmail(email)) return fault(400, authmsg::kBadEmail);
        // The minimum counts characters and the maximum bytes: six accented letters are long
        // enough though they take twelve bytes in UTF-8.
        if (codePoints(password) < 6) return fault(400, authmsg::kWeakPassword);
        if (password.size() > 4096) return fault(400, "The password is too long.");
        // Placed after the cheap input checks, so a typing mistake does not use up the allowance,
        // and before the hash, so refused callers do not cost an argon2id run.
        if (overLimit("signUp:" + client, m_settings.signUpsPerHour)) return tooMany;
        auto hash = slowHash(password);
        if (!hash) return fault(500, "The password could not be protected.");
        return transaction([&](pqxx::work& w) {
            std::string uid = newUserId();
            // The insert itself decides whether the address is free; asking first would let two
            // sign-ups both see it free. An empty result means that a unique column already held
            // the value.
            auto r = w.exec_params(
                "INSERT INTO klov_users(uid, email, display_email, password_hash, provider, subject, anonymous, created) "
                "VALUES($1, $2, $3, $4, 'password', $2, false, $5) ON CONFLICT DO NOTHING RETURNING uid",
                uid, lowerAscii(email), email, *hash, now());
            if (r.empty()) return fault(400, authmsg::kEmailInUse);
            return session(w, uid);
        });
    }
    if (op == "signIn") {
        std::string email = lowerAscii(trim(text(body, "email"))), password = text(body, "password");
        const std::string emailKey = "email:" + email;
        std::string uid, hash;
        // The account's own count first; an address, which many players may share (a home network,
        // a carrier's gateway), has a higher bound of its own.
        auto looked = transaction([&](pqxx::work& w) {
            if (throttled(w, emailKey, m_settings.failuresBeforeDelay) || throttled(w, clientKey, m_settings.failuresPerClient))
                return fault(429, "Too many failed sign-ins. Try again later.");
            auto r = w.exec_params("SELECT uid, password_hash FROM klov_users WHERE email = $1 AND provider = 'password'", email);
            // An unknown address is not answered here. uid and hash stay empty, and the request
            // goes on to the same hashing and the same 401 as a wrong password.
            if (!r.empty()) {
                uid = r[0][0].c_str();
                hash = r[0][1].is_null() ? std::string() : r[0][1].c_str();
            }
            return AuthAnswer{200, json::object()};
        });
        if (looked.status != 200) return looked;
        bool ok = slowVerify(hash.empty() ? m_dummyHash : hash, password);
        // hash.empty() is tested as well because the dummy hash does match its own text; without
        // the test, that text would pass for an address without an account.
        if (!ok || hash.empty()) {
            failed(emailKey);
            failed(clientKey);
            return fault(401, authmsg::kBadCredentials);
        }
        return transaction([&](pqxx::work& w) {
            // Clears the account's count alone. The client's count stays, so signing in to one
            // account does not wipe the failures made on others from that address.
            w.exec_params("DELETE FROM klov_signin_failures WHERE subject = $1", emailKey);
            return session(w, uid);
        });
    }
    if (op == "anonymous") {
        if (overLimit("anonymous:" + client, m_settings.anonymousPerHour)) return tooMany;
        return transaction([&](pqxx::work& w) {
            std::string uid = newUserId();
            // The uid doubles as the subject, which keeps (provider, subject) unique; each call
            // makes a new account.
            w.exec_params("INSERT INTO klov_users(uid, provider, subject, anonymous, created) VALUES($1, 'anonymous', $1, true, $2)", uid, now());
            return session(w, uid);
        });
    }
    if (op == "federated") {
        std::string provider = text(body, "provider"), token = text(body, "token");
        // An unknown provider gets the second audience here too, but it is not used: the condition
        // below leaves claims empty.
        std::string audience = provider == kFacebookIssuer ? kDefaultFacebookAudience : kDefaultGoogleAudience;
        std::string reason;
        auto claims = (provider == kFacebookIssuer || provider == kGoogleIssuer)
                          ? TokenIssuer::verify(token, providerKey(), provider, audience, now(), reason)
                          : std::nullopt;
        if (!claims) return fault(401, authmsg::kBadToken);
        return transaction([&](pqxx::work& w) {
            // The insert does nothing for somebody who has signed in before; the new uid is then
            // dropped and the SELECT finds the old row. Name and address therefore stay as they
            // were at the first sign-in. The email column is left NULL, so a password account with
            // the same address does not clash.
            w.exec_params(
                "INSERT INTO klov_users(uid, display_email, display_name, provider, subject, anonymous, created) "
                "VALUES($1, $2, $3, $4, $5, false, $6) ON CONFLICT DO NOTHING",
                newUserId(), claims->email, claims->name, provider, claims->subject, now());
            auto r = w.exec_params("SELECT uid FROM klov_users WHERE provider = $1 AND subject = $2", provider, claims->subject);
            if (r.empty()) return fault(500, "The account could not be saved.");
            return session(w, r[0][0].c_str());
        });
    }
    if (op == "refresh") {
        // The refresh token is used once: a new one comes with the new ID token.
        AuthAnswer spent = fault(401, authmsg::kBadToken);
        auto answer = transaction([&](pqxx::work& w) {
            // Deleting and reading in one statement makes the token single-use: of two requests
            // with the same token, the second finds no row and gets 401. If session() fails, the
            // rollback brings the token back.
            auto r = w.exec_params("DELETE FROM klov_refresh WHERE token_hash = $1 RETURNING uid, expires", hashToken(text(body, "refreshToken")));
            if (r.empty()) return fault(401, authmsg::kBadToken);
            if (r[0][1].as<int64_t>() <= now()) {
                w.commit();  // an expired token goes for good
                return spent;
            }
            return session(w, r[0][0].c_str());
        });
        return answer;
    }
    if (op == "signOut") {
        return transaction([&](pqxx::work& w) {
            // A token that is unknown or already gone is answered with 200 as well, so signing out
            // can be repeated.
            w.exec_params("DELETE FROM klov_refresh WHERE token_hash = $1", hashToken(text(body, "refreshToken")));
            return AuthAnswer{200, json::object()};
        });
    }
    if (op == "sendReset") {
        std::string display = trim(text(body, "email"));
        if (!plausibleEmail(display)) return fault(400, authmsg::kBadEmail);
        // Bounded per client and per address, so nobody fills a player's mailbox; an address counts
        // whether or not it has an account, so the answer tells nobody which ones do.
        if (overLimit("reset:" + client, m_settings.resetMailsPerClient)) return tooMany;
        if (overLimit("resetAccount:" + lowerAscii(display), m_settings.resetMailsPerAccount))
            return fault(429, "Too many reset mails for this address. Try again later.");
        std::string to, code;
        auto answer = transaction([&](pqxx::work& w) {
            auto r = w.exec_params("SELECT uid, display_email FROM klov_users WHERE email = $1 AND provider = 'password'", lowerAscii(display));
            // Same status and body as for an address with an account; the empty code is what stops
            // the request before a mail is written.
            if (r.empty()) return AuthAnswer{200, json::object()};
            to = r[0][1].c_str();
            code = randomHex(16);
            w.exec_params("INSERT INTO klov_resets(token_hash, uid, expires) VALUES($1, $2, $3)", hashToken(code), r[0][0].c_str(), now() + 3600);
            return AuthAnswer{200, json::object()};
        });
        if (answer.status != 200 || code.empty()) return answer;
        // Runs after the commit, so a code in a mail has its row in the table. A failure is logged
        // and the answer stays 200, since another status would show that the account exists.
        if (!writeResetMail(to, code))
            spdlog::warn("server: a password-reset mail could not be written to {}", (m_settings.keyDir / "outbox").string());
        sodium_memzero(code.data(), code.size());
        return answer;
    }
    if (op == "confirmReset") {
        std::string password = text(body, "password");
        if (codePoints(password) < 6) return fault(400, authmsg::kWeakPassword);
        if (password.size() > 4096) return fault(400, "The password is too long.");
        const std::string codeHash = hashToken(trim(text(body, "code")));
        // A look without changes, so that a wrong or expired code is refused before it costs an
        // argon2id run.
        auto known = transaction([&](pqxx::work& w) {
            auto r = w.exec_params("SELECT 1 FROM klov_resets WHERE token_hash = $1 AND NOT used AND expires > $2", codeHash, now());
            return r.empty() ? fault(400, authmsg::kBadResetCode) : AuthAnswer{200, json::object()};
        });
        if (known.status != 200) return known;
        auto hash = slowHash(password);
        if (!hash) return fault(500, "The password could not be protected.");
        return transaction([&](pqxx::work& w) {
            // Repeats the conditions of the first look because the code may have expired or been
            // used during the hashing. The row's lock lets one of two parallel requests win; the
            // other gets no row.
            auto r = w.exec_params("UPDATE klov_resets SET used = true WHERE token_hash = $1 AND NOT used AND expires > $2 RETURNING uid",
                                   codeHash, now());
            if (r.empty()) return fault(400, authmsg::kBadResetCode);
            w.exec_params("UPDATE klov_users SET password_hash = $1 WHERE uid = $2", *hash, r[0][0].c_str());
            // Whoever held a session under the old password cannot renew it. Code, password and
            // tokens change in one transaction, so after a failure the code can still be used.
            w.exec_params("DELETE FROM klov_refresh WHERE uid = $1", r[0][0].c_str());
            return AuthAnswer{200, json::object()};
        });
    }
    if (op == "operator") {
        // The operator's tries are counted apart from the players' sign-ins, so failures of either
        // never lock out the other.
        const std::string operatorKey = "operator:" + client;
        auto checked = transaction([&](pqxx::work& w) {
            if (throttled(w, operatorKey, m_settings.failuresBeforeDelay)) return fault(429, "Too many failed sign-ins. Try again later.");
            return AuthAnswer{200, json::object()};
        });
        if (checked.status != 200) return checked;
        std::string h = hashToken(trim(text(body, "secret")));
        // The lengths are compared first because sodium_memcmp reads h.size() bytes from both
        // sides. It takes the same time wherever the hashes differ, unlike ==.
        if (h.size() != m_operatorHash.size() || sodium_memcmp(h.data(), m_operatorHash.data(), h.size()) != 0) {
            failed(operatorKey);
            return fault(401, "The operator secret is incorrect.");
        }
        // The operator has no row in klov_users and gets no refresh token; when the ID token
        // expires, the secret has to be sent again.
        Identity who;
        who.uid = "operator";
        who.isOperator = true;
        return {200, json{{"uid", who.uid}, {"idToken", issueIdToken(who)}, {"expiresIn", m_settings.idTokenSeconds}}};
    }
    return fault(404, "unknown account operation");
}

}  // namespace server
