/*
 * Keeps user accounts in PostgreSQL and issues the tokens that prove who a request comes from.
 * handle() runs one named operation in one transaction; those that sign a user in end in
 * session(), which stores a refresh token and signs a short-lived ID token. verify() later checks
 * such an ID token by its signature and claims, without the database. The constructor prepares
 * keys, operator secret and hashing limits, and migrate() must have created the tables before
 * handle() is used. Failed sign-ins are counted in a transaction of their own, and throttled()
 * turns the counts into waiting times.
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

namespace server {

namespace {

using json = nlohmann::json;
using namespace backend;

// Written into each ID token and demanded again by verify(), so changing it makes the tokens
// already handed out invalid.
constexpr const char* kIssuer = "klov-server";
// email is the lower-cased key of password accounts and display_email the address as given.
// Federated accounts fill just display_email, so they do not collide with a password account of
// the same address. subject holds the email, the uid or the provider's own id, depending on
// provider, and is unique within it.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS klov_users(uid text PRIMARY KEY, email text UNIQUE, display_email text, password_hash text,
  display_name text NOT NULL DEFAULT '', provider text NOT NULL, subject text, anonymous boolean NOT NULL DEFAULT false,
  created bigint NOT NULL, UNIQUE(provider, subject));
CREATE TABLE IF NOT EXISTS klov_refresh(token_hash text PRIMARY KEY, uid text NOT NULL, expires bigint NOT NULL);
CREATE TABLE IF NOT EXISTS klov_resets(token_hash text PRIMARY KEY, uid text NOT NULL, expires bigint NOT NULL,
  used boolean NOT NULL DEFAULT false);
CREATE TABLE IF NOT EXISTS klov_signin_failures(subject text PRIMARY KEY, failures integer NOT NULL, last bigint NOT NULL);
)";

AuthAnswer fault(int status, const std::string& message) { return {status, json{{"error", message}}}; }

// A missing field and one that is not a string both read as empty, so the operations need no type
// checks of their own.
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
        // O_EXCL lets one process create the file when several servers start on the same
        // directory; the others fail here and read the secret that the first one wrote.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            std::ifstream again(file);
            if (!again || !std::getline(again, secret)) return {};
        } else {
            std::string line = secret + "\n";
            bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            ::close(fd);
            if (!ok) return {};
        }
    }
    // Trimmed here and again when an operator signs in, so a line ending copied with the secret
    // does not change its hash.
    return hashToken(trim(secret));
}

}  // namespace

// Does not throw for a bad key or secret: it returns early with m_error set and m_ready false, and
// handle() then answers 503. m_issuer reads m_settings.keyDir, so m_settings must be declared
// before it.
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
        // With no key file configured, the providers' key pair comes from keyDir, and just its
        // public half is kept to check federated tokens.
        TokenIssuer providers(m_settings.keyDir);
        if (providers.isReady()) m_providerKey = providers.publicKey();
    }
    m_operatorHash = operatorSecretHash(m_settings.keyDir);
    if (m_operatorHash.empty()) {
        m_error = fmt::format("cannot make the operator secret in {}", m_settings.keyDir.string());
        return;
    }
    // A zero opsLimit means that no cost was chosen, and both limits are then set together.
    if (!m_settings.opsLimit) {
        m_settings.opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        m_settings.memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    }
    // Must come after the limits are settled: signIn checks this hash when an email is unknown,
    // and it should cost as much time as a real one.
    m_dummyHash = hashPassword("not a password of anyone").value_or(std::string());
    m_ready = true;
}

// Unix seconds. Tokens, reset codes and waiting times are all measured with this, so a clock given
// in the settings moves them together.
int64_t ServerAuth::now() const {
    if (m_settings.clock) return m_settings.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

backend::StoreResult ServerAuth::migrate() {
    return m_pool.run([](pqxx::connection& c) {
        pqxx::work w(c);
        // Servers starting together on one database could collide in CREATE TABLE even with IF NOT
        // EXISTS. The lock makes them take turns and is released when the transaction ends; the
        // number just has to be the same in each of them.
        w.exec("SELECT pg_advisory_xact_lock(7157002)");
        w.exec(kSchema);
        w.commit();
    });
}

// The result is libsodium's text form, which carries the salt and the limits. Checking a password
// therefore needs no settings, and stored hashes stay usable when the limits change. Hashing fails
// when the memory cannot be had.
std::optional<std::string> ServerAuth::hashPassword(const std::string& password) const {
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
    c.role = who.isOperator ? "operator" : who.isAnonymous ? "anonymous" : "";
    // The clock is read once, so the lifetime is exact: issued at 1000 with 3600 seconds, the
    // token expires at 4600.
    c.issuedAt = now();
    c.expiresAt = c.issuedAt + m_settings.idTokenSeconds;
    return m_issuer.issue(c);
}

// Reads no database: uid and role are those at the time of issue, and signing out does not end an
// ID token, which lasts until it expires.
std::optional<Identity> ServerAuth::verify(const std::string& idToken) const {
    std::string reason;
    auto c = TokenIssuer::verify(idToken, m_issuer.publicKey(), kIssuer, m_settings.audience, now(), reason);
    if (!c) return std::nullopt;
    // Allows for clocks that differ by up to five minutes: at 1000, a token issued at 1300 passes
    // and one from 1301 is refused.
    if (c->issuedAt > now() + 300) return std::nullopt;  // made in the future: not ours
    Identity who;
    who.uid = c->subject;
    who.isOperator = c->role == "operator";
    who.isAnonymous = c->role == "anonymous";
    return who;
}

// Works in the caller's transaction, so the refresh token counts only once the caller commits. It
// never sets isOperator; that role comes solely from the operator operation.
AuthAnswer ServerAuth::session(pqxx::work& w, const std::string& uid) {
    auto r = w.exec_params("SELECT uid, COALESCE(display_email, ''), display_name, anonymous, provider FROM klov_users WHERE uid = $1", uid);
    if (r.empty()) return fault(401, authmsg::kBadCredentials);
    std::string refresh = randomHex(32);
    // The database gets the hash, and the plain token goes out once in the answer, so it cannot be
    // read back from the table.
    w.exec_params("INSERT INTO klov_refresh(token_hash, uid, expires) VALUES($1, $2, $3)", hashToken(refresh), uid,
                  now() + m_settings.refreshTokenSeconds);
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
    sodium_memzero(refresh.data(), refresh.size());
    return {200, std::move(body)};
}

// Called from many worker threads, hence the lock and the return by value. While the key is empty
// the file is tried again at each call; once read, the key is kept until the server restarts.
std::string ServerAuth::providerKey() {
    std::lock_guard lock(m_providerKeyMutex);
    if (m_providerKey.empty() && !m_settings.providerKeyFile.empty()) {
        std::string reason;
        if (auto key = TokenIssuer::readPublicKey(m_settings.providerKeyFile, reason)) m_providerKey = *key;
    }
    return m_providerKey;
}

// Only reads the counts; failed() is what raises them. A subject without a row has no recent
// failures to wait for.
bool ServerAuth::throttled(pqxx::work& w, const std::string& subject) {
    auto r = w.exec_params("SELECT failures, last FROM klov_signin_failures WHERE subject = $1", subject);
    if (r.empty()) return false;
    int failures = r[0][0].as<int>();
    int64_t last = r[0][1].as<int64_t>();
    // Many players can share one address (a home network, a carrier's gateway): an address gets
    // more tries than an account.
    int allowed = subject.rfind("client:", 0) == 0 ? 4 * m_settings.failuresBeforeDelay : m_settings.failuresBeforeDelay;
    if (failures < allowed) return false;
    // The wait doubles with each further failure. If 5 are allowed, the 5th failure costs 1 s, the
    // 8th 8 s, the 14th 512 s, and from the 15th on the cap of 900 s applies. Limiting the
    // exponent to 10 keeps the shift in range.
    int64_t wait = std::min<int64_t>(900, int64_t(1) << std::min(failures - allowed, 10));
    return now() - last < wait;
}

// Inserts or raises the count in one statement, so parallel failures are not lost. After more than
// an hour of quiet it starts again at 1: with the last failure at 1000, one at 4600 still adds up
// and one at 4601 restarts. An error here is ignored, and the client keeps its answer.
void ServerAuth::failed(const std::string& subject) {
    m_pool.run([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec_params(
            "INSERT INTO klov_signin_failures(subject, failures, last) VALUES($1, 1, $2) ON CONFLICT (subject) DO UPDATE "
            "SET failures = CASE WHEN $2 - klov_signin_failures.last > 3600 THEN 1 ELSE klov_signin_failures.failures + 1 END, last = $2",
            subject, now());
        w.commit();
    });
}

AuthAnswer ServerAuth::handle(const std::string& op, const json& body, const std::string& client) {
    if (!m_ready) return fault(503, "the accounts are unavailable");
    if (!body.is_object()) return fault(400, "the request needs a JSON object");
    AuthAnswer answer = fault(500, "the request failed");
    std::optional<std::string> failure;  // a subject whose failure count grows
    std::string clientKey = "client:" + client;
    auto result = m_pool.run([&](pqxx::connection& c) {
        // Cleared at the start so that nothing is left over if the callback is run more than once.
        failure.reset();
        // Leaving the callback without commit() rolls back what the operation wrote; the early
        // returns below rely on that.
        pqxx::work w(c);
        if (op == "signUp") {
            std::string email = trim(text(body, "email")), password = text(body, "password");
            if (!plausibleEmail(email)) { answer = fault(400, authmsg::kBadEmail); return; }
            // The minimum counts characters and the maximum bytes: three accented letters may take
            // 6 bytes but are still too short. Both are checked before the costly hashing.
            if (codePoints(password) < 6) { answer = fault(400, authmsg::kWeakPassword); return; }
            if (password.size() > 4096) { answer = fault(400, "The password is too long."); return; }
            auto hash = hashPassword(password);
            if (!hash) { answer = fault(500, "The password could not be protected."); return; }
            std::string uid = newUserId();
            auto r = w.exec_params(
                "INSERT INTO klov_users(uid, email, display_email, password_hash, provider, subject, anonymous, created) "
                "VALUES($1, $2, $3, $4, 'password', $2, false, $5) ON CONFLICT DO NOTHING RETURNING uid",
                uid, lowerAscii(email), email, *hash, now());
            // The unique columns decide between two sign-ups with the same email at once: the
            // loser inserts nothing, gets no row back and is told that the address is in use.
            if (r.empty()) { answer = fault(400, authmsg::kEmailInUse); return; }
            answer = session(w, uid);
        } else if (op == "signIn") {
            std::string email = lowerAscii(trim(text(body, "email"))), password = text(body, "password");
            std::string emailKey = "email:" + email;
            // Checked before the password, so a waiting subject costs no hashing. An attempt
            // turned away here sets no failure and does not lengthen the wait.
            if (throttled(w, emailKey) || throttled(w, clientKey)) {
                answer = fault(429, "Too many failed sign-ins. Try again later.");
                return;
            }
            auto r = w.exec_params("SELECT uid, password_hash FROM klov_users WHERE email = $1 AND provider = 'password'", email);
            std::string hash = r.empty() ? std::string() : r[0][1].c_str();
            // An unknown email is checked against the dummy hash, so the answer takes about as
            // long as for a wrong password. The test for an empty hash below is still needed, or
            // the dummy's own password would pass.
            bool ok = crypto_pwhash_str_verify((hash.empty() ? m_dummyHash : hash).c_str(), password.data(), password.size()) == 0;
            if (!ok || hash.empty()) {
                answer = fault(401, authmsg::kBadCredentials);
                failure = emailKey;
                return;
            }
            // Success clears the count of the email; the count of the client's address stays.
            w.exec_params("DELETE FROM klov_signin_failures WHERE subject = $1", emailKey);
            answer = session(w, r[0][0].c_str());
        } else if (op == "anonymous") {
            std::string uid = newUserId();
            // The uid doubles as subject, which keeps the row unique among anonymous accounts.
            w.exec_params("INSERT INTO klov_users(uid, provider, subject, anonymous, created) VALUES($1, 'anonymous', $1, true, $2)", uid, now());
            answer = session(w, uid);
        } else if (op == "federated") {
            std::string provider = text(body, "provider"), token = text(body, "token");
            std::string audience = provider == kFacebookIssuer ? kDefaultFacebookAudience : kDefaultGoogleAudience;
            std::string reason;
            // Only the two known issuers get as far as verification, and the token must name the
            // same issuer as the request.
            auto claims = (provider == kFacebookIssuer || provider == kGoogleIssuer)
                              ? TokenIssuer::verify(token, providerKey(), provider, audience, now(), reason)
                              : std::nullopt;
            if (!claims) { answer = fault(401, authmsg::kBadToken); return; }
            // The first sign-in creates the account, and later ones insert nothing and find it
            // with the SELECT. The email and name saved the first time are not updated.
            w.exec_params(
                "INSERT INTO klov_users(uid, display_email, display_name, provider, subject, anonymous, created) "
                "VALUES($1, $2, $3, $4, $5, false, $6) ON CONFLICT DO NOTHING",
                newUserId(), claims->email, claims->name, provider, claims->subject, now());
            auto r = w.exec_params("SELECT uid FROM klov_users WHERE provider = $1 AND subject = $2", provider, claims->subject);
            if (r.empty()) { answer = fault(500, "The account could not be saved."); return; }
            answer = session(w, r[0][0].c_str());
        } else if (op == "refresh") {
            // The refresh token is used once: a new one comes with the new ID token.
            auto r = w.exec_params("DELETE FROM klov_refresh WHERE token_hash = $1 RETURNING uid, expires", hashToken(text(body, "refreshToken")));
            if (r.empty() || r[0][1].as<int64_t>() <= now()) { answer = fault(401, authmsg::kBadToken); return; }
            // The old token's deletion and the new one's insertion are committed together, so a
            // database error in between leaves the old token usable.
            answer = session(w, r[0][0].c_str());
        } else if (op == "signOut") {
            // A token that is unknown or already gone gets the same answer, so signing out can be
            // repeated.
            w.exec_params("DELETE FROM klov_refresh WHERE token_hash = $1", hashToken(text(body, "refreshToken")));
            answer = {200, json::object()};
        } else if (op == "sendReset") {
            std::string display = trim(text(body, "email"));
            if (!plausibleEmail(display)) { answer = fault(400, authmsg::kBadEmail); return; }
            answer = {200, json::object()};  // the same answer for unknown addresses
            auto r = w.exec_params("SELECT uid, display_email FROM klov_users WHERE email = $1 AND provider = 'password'", lowerAscii(display));
            // Nothing was written, so there is nothing to commit, and the answer is already set.
            if (r.empty()) return;
            std::string code = randomHex(16);
            w.exec_params("INSERT INTO klov_resets(token_hash, uid, expires) VALUES($1, $2, $3)", hashToken(code), r[0][0].c_str(), now() + 3600);
            auto outbox = m_settings.keyDir / "outbox";
            std::error_code ec;
            std::filesystem::create_directories(outbox, ec);
            // The random part keeps two messages written in the same second apart.
            std::ofstream out(outbox / fmt::format("{}-{}.eml", now(), randomHex(4)));
            out << "To: " << r[0][1].c_str() << "\r\nSubject: Reset your KLOV password\r\n\r\n"
                << "Your reset code (valid for one hour, usable once): " << code << "\r\n";
            sodium_memzero(code.data(), code.size());
        } else if (op == "confirmReset") {
            std::string password = text(body, "password");
            // Checked before the code is marked as used, so a weak password does not spend it.
            if (codePoints(password) < 6) { answer = fault(400, authmsg::kWeakPassword); return; }
            // Checking and marking are one statement: of two requests with the same code, the
            // second finds it used. If hashing then fails, the return without commit makes the
            // code usable again.
            auto r = w.exec_params("UPDATE klov_resets SET used = true WHERE token_hash = $1 AND NOT used AND expires > $2 RETURNING uid",
                                   hashToken(trim(text(body, "code"))), now());
            if (r.empty()) { answer = fault(400, authmsg::kBadResetCode); return; }
            auto hash = hashPassword(password);
            if (!hash) { answer = fault(500, "The password could not be protected."); return; }
            w.exec_params("UPDATE klov_users SET password_hash = $1 WHERE uid = $2", *hash, r[0][0].c_str());
            // Sessions opened with the old password can no longer be renewed.
            w.exec_params("DELETE FROM klov_refresh WHERE uid = $1", r[0][0].c_str());
            answer = {200, json::object()};
        } else if (op == "operator") {
            if (throttled(w, clientKey)) { answer = fault(429, "Too many failed sign-ins. Try again later."); return; }
            std::string h = hashToken(trim(text(body, "secret")));
            // sodium_memcmp() needs equal lengths, and its time does not depend on where the
            // hashes differ.
            if (h.size() != m_operatorHash.size() || sodium_memcmp(h.data(), m_operatorHash.data(), h.size()) != 0) {
                answer = fault(401, authmsg::kBadCredentials);
                failure = clientKey;
                return;
            }
            // The operator has no row in klov_users and gets no refresh token, so a new ID token
            // needs the secret again.
            Identity who;
            who.uid = "operator";
            who.isOperator = true;
            answer = {200, json{{"uid", who.uid}, {"idToken", issueIdToken(who)}, {"expiresIn", m_settings.idTokenSeconds}}};
        } else {
            answer = fault(404, "unknown account operation");
            return;
        }
        w.commit();
    });
    // The answer was built before the commit; if the transaction failed it may promise an account
    // or token that was not stored, so the error replaces it.
    if (result) return fault(503, result->message);
    if (failure) {
        // Counted out here because the operation's own transaction was rolled back and would have
        // taken the count with it. A failed sign-in counts for the email and the address; for the
        // operator both are the same key, which must not count twice.
        failed(*failure);
        if (*failure != clientKey) failed(clientKey);
    }
    return answer;
}

}  // namespace server
