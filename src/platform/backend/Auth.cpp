/*
 * Keeps accounts, sessions and reset codes in a SQLite file and answers sign-in requests through
 * tasks. When an AuthClient was given, the public methods forward to it instead and the local
 * store stays unused. Otherwise a request is posted to the worker, runs one Impl method under the
 * mutex and hands its outcome to the task. Every successful sign-in ends in startSession, which
 * leaves a token in the session file and its hash in the database. The next start reads that file
 * to restore the user, and signing out or resetting the password removes both.
 */
#include "platform/backend/Auth.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <mutex>

#include "platform/backend/AccountRules.hpp"
#include "platform/backend/SqlStatement.hpp"
#include "platform/backend/TokenIssuer.hpp"
#include "platform/backend/Worker.hpp"
#include "platform/core/Paths.hpp"

namespace backend {

// The constants used for the password cost have to equal libsodium's. A library with other values
// stops the build here, so the cost of hashing cannot shift unnoticed.
static_assert(kPasswordOpsInteractive == crypto_pwhash_OPSLIMIT_INTERACTIVE);
static_assert(kPasswordMemInteractive == crypto_pwhash_MEMLIMIT_INTERACTIVE);
static_assert(kPasswordOpsMin == crypto_pwhash_OPSLIMIT_MIN);
static_assert(kPasswordMemMin == crypto_pwhash_MEMLIMIT_MIN);

namespace {

using Stmt = SqlStatement;

}  // namespace

// The local store. Methods that can fail return an empty optional and fill the Failure passed in,
// or return the Failure itself, where empty means success. They expect the caller to hold the
// mutex. Only the constructor's calls go without it, as no job has been posted by then.
struct Auth::Impl {
    std::filesystem::path dir;
    AuthOptions options;
    mutable std::mutex mutex;  // guards current and the connection's use across threads
    sqlite3* db = nullptr;
    std::string openError;
    std::optional<User> current;
    // Hash of the token in the session file, and empty while nobody is signed in. It is the key by
    // which the session's row is deleted later.
    std::string currentSessionHash;
    // Public key for checking provider tokens. It stays empty when the token issuer is not ready,
    // and checkDependenciesAsync then reports the service as unavailable.
    std::string providerKey;
    // Made by the first signIn with the same limits as real password hashes, so that checking
    // against it takes as long.
    std::string dummyHash;
    std::unique_ptr<Worker> worker = std::make_unique<Worker>();

    // Queued jobs use this object through a raw pointer, and its connection with it. The worker
    // therefore has to end before the database is closed.
    ~Impl() {
        worker.reset();  // finishes the queued requests first
        if (db) sqlite3_close_v2(db);
    }

    // Whole seconds since the epoch, or whatever options.clock returns. The created and expires
    // columns and the token check all use this one source, so a replaced clock moves them
    // together.
    int64_t now() const {
        if (options.clock) return options.clock();
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    std::filesystem::path sessionFile() const { return dir / "session"; }

    // Prepares the file and its tables. On failure it leaves the reason in openError, which later
    // requests give as their answer.
    bool open() {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        auto file = dir / "accounts.sqlite";
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            openError = fmt::format("cannot open the accounts file {}", file.string());
            return false;
        }
        ::chmod(file.c_str(), 0600);
        // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(db, 5000);
        // email is the lower-case key of password accounts and display_email the address as typed.
        // Other accounts leave email NULL, which SQLite allows any number of times in a UNIQUE
        // column. These statements run at every start and do not alter a table that exists, so a
        // new column needs a migration of its own.
        const char* schema =
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, email TEXT UNIQUE, display_email TEXT,"
            " password_hash TEXT, display_name TEXT NOT NULL DEFAULT '', provider TEXT NOT NULL, subject TEXT,"
            " anonymous INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL, UNIQUE(provider, subject));"
            "CREATE TABLE IF NOT EXISTS sessions(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, created INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS resets(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, expires INTEGER NOT NULL,"
            " used INTEGER NOT NULL DEFAULT 0);";
        if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int sys = sqlite3_system_errno(db);
            // The mask reduces an extended code to its primary one. A full disk can also surface
            // as a write error, 778, which reduces to 10 (SQLITE_IOERR) and not to 13
            // (SQLITE_FULL), so the system's errno is consulted as well.
            const bool full = (sqlite3_errcode(db) & 0xFF) == SQLITE_FULL || sys == ENOSPC || sys == EDQUOT;
            openError = fmt::format("cannot use the accounts file {}: {}", file.string(), full ? "the disk is full" : sqlite3_errmsg(db));
            return false;
        }
        return true;
    }

    std::optional<User> userById(const std::string& uid) {
        // Guests have no display_email, and COALESCE turns that NULL into an empty string. The
        // column numbers read below follow the order of this list and count from 0, while bind
        // counts from 1.
        Stmt q(db, "SELECT uid, COALESCE(display_email,''), display_name, anonymous, provider FROM users WHERE uid = ?");
        q.bind(1, uid);
        if (q.step() != SQLITE_ROW) return std::nullopt;
        User u;
        u.userId = q.text(0);
        u.email = q.text(1);
        u.displayName = q.text(2);
        u.isAnonymous = q.integer(3) != 0;
        u.providerId = q.text(4);
        return u;
    }

    // Restores the user of the last run. A missing or empty file, a token without a session row,
    // or a session whose user is gone all leave nobody signed in, without an error.
    void loadRemembered() {
        std::ifstream in(sessionFile());
        std::string token;
        if (!in || !std::getline(in, token) || token.empty()) return;
        std::string h = hashToken(token);
        Stmt q(db, "SELECT uid FROM sessions WHERE token_hash = ?");
        q.bind(1, h);
        if (q.step() != SQLITE_ROW) return;
        if (auto u = userById(q.text(0))) {
            current = u;
            currentSessionHash = h;
        }
    }

    // Makes u the current user with a fresh remembered session (the previous one is revoked).
    std::optional<Failure> startSession(const User& u) {
        // 32 random bytes give 64 hex digits. The plain token goes only to the session file, the
        // database gets its hash.
        std::string token = randomHex(32);
        std::string h = hashToken(token);
        if (!currentSessionHash.empty()) Stmt(db, "DELETE FROM sessions WHERE token_hash = ?").bind(1, currentSessionHash).step();
        if (Stmt(db, "INSERT INTO sessions(token_hash, uid, created) VALUES(?, ?, ?)").bind(1, h).bind(2, u.userId).bind(3, (long long)now()).step() != SQLITE_DONE)
            return Failure{ErrorKind::Storage, "cannot save the session"};
        // Written under a temporary name and synced before the rename, so the session file is
        // replaced whole and never holds half a token. The mode 0600 keeps it readable by its
        // owner alone.
        auto tmp = dir / "session.tmp";
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        bool ok = fd >= 0 && ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size()) && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        if (ok) std::filesystem::rename(tmp, sessionFile(), ec);
        // Stands before the failure check so that the token is wiped from memory on both paths.
        sodium_memzero(token.data(), token.size());
        if (!ok || ec) {
            std::filesystem::remove(tmp, ec);
            return Failure{ErrorKind::Storage, "cannot save the session"};
        }
        // The signed-in user changes only after the row and the file are both in place.
        current = u;
        currentSessionHash = h;
        return std::nullopt;
    }

    // The resulting string carries the algorithm, salt and limits, so verifying needs nothing else
    // and older hashes still work after the limits change. It returns empty when hashing fails,
    // typically because the memory cannot be had.
    std::optional<std::string> hashPassword(const std::string& password) {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str_alg(out, password.data(), password.size(), options.opsLimit, options.memLimit,
                                  crypto_pwhash_ALG_ARGON2ID13) != 0)
            return std::nullopt;
        return std::string(out);
    }

    std::optional<Failure> checkPassword(const std::string& password) {
        // The lower limit counts code points and the upper one bytes. Six letters of two bytes
        // each pass as 6, although they take 12 bytes, and 4096 bytes are still accepted while
        // 4097 are not.
        if (codePoints(password) < 6) return Failure{ErrorKind::InvalidInput, authmsg::kWeakPassword};
        if (password.size() > 4096) return Failure{ErrorKind::InvalidInput, "The password is too long."};
        return std::nullopt;
    }

    // Address and password are checked before the costly hash, and the hash is made before
    // anything is stored. A new account is signed in at once.
    std::optional<User> create(const std::string& emailTyped, const std::string& password, Failure& f) {
        std::string email = trim(emailTyped);
        if (!plausibleEmail(email)) { f = {ErrorKind::InvalidInput, authmsg::kBadEmail}; return std::nullopt; }
        if (auto e = checkPassword(password)) { f = *e; return std::nullopt; }
        auto hash = hashPassword(password);
        if (!hash) { f = {ErrorKind::Other, "The password could not be protected (out of memory)."}; return std::nullopt; }
        User u;
        u.userId = newUserId();
        u.email = email;
        u.providerId = "password";
        Stmt ins(db, "INSERT INTO users(uid, email, display_email, password_hash, provider, subject, anonymous, created)"
                     " VALUES(?, ?, ?, ?, 'password', ?, 0, ?)");
        // The lower-case address serves as both the unique key and the subject, so spellings that
        // differ only in case are one account. The address as typed is kept for display and for
        // mail.
        ins.bind(1, u.userId).bind(2, lowerAscii(email)).bind(3, email).bind(4, *hash).bind(5, lowerAscii(email)).bind(6, (long long)now());
        int rc = ins.step();
        // The insert itself finds out whether the address is taken. Asking first would leave a gap
        // in which another connection could add the same one.
        if (rc == SQLITE_CONSTRAINT) { f = {ErrorKind::Auth, authmsg::kEmailInUse}; return std::nullopt; }
        if (rc != SQLITE_DONE) { f = {ErrorKind::Storage, "The account could not be saved."}; return std::nullopt; }
        if (auto e = startSession(u)) { f = *e; return std::nullopt; }
        return u;
    }

    std::optional<User> signIn(const std::string& emailTyped, const std::string& password, Failure& f) {
        // Trimmed and lower-cased just as create() stored it, otherwise the lookup would miss.
        std::string email = lowerAscii(trim(emailTyped));
        std::string uid, hash;
        {
            Stmt q(db, "SELECT uid, password_hash FROM users WHERE email = ? AND provider = 'password'");
            q.bind(1, email);
            if (q.step() == SQLITE_ROW) {
                uid = q.text(0);
                hash = q.text(1);
            }
        }
        // An unknown address costs the same work and gets the same answer as a wrong password.
        if (dummyHash.empty()) dummyHash = hashPassword("not a password of anyone").value_or(std::string());
        bool ok = crypto_pwhash_str_verify((hash.empty() ? dummyHash : hash).c_str(), password.data(), password.size()) == 0;
        // An empty hash means that no account was found, and the check then ran against dummyHash.
        // A match there must not count, so it is refused even when ok is true.
        if (!ok || hash.empty()) { f = {ErrorKind::Auth, authmsg::kBadCredentials}; return std::nullopt; }
        auto u = userById(uid);
        if (!u) { f = {ErrorKind::Auth, authmsg::kBadCredentials}; return std::nullopt; }
        if (auto e = startSession(*u)) { f = *e; return std::nullopt; }
        return u;
    }

    std::optional<User> anonymous(Failure& f) {
        // A guest who asks again keeps the same account. Without this each call would add a user
        // and strand the guest's earlier id.
        if (current && current->isAnonymous) return current;
        User u;
        u.userId = newUserId();
        u.isAnonymous = true;
        u.providerId = "anonymous";
        // The new id doubles as the subject, which keeps the (provider, subject) pair unique for
        // every guest.
        if (Stmt(db, "INSERT INTO users(uid, provider, subject, anonymous, created) VALUES(?, 'anonymous', ?, 1, ?)")
                .bind(1, u.userId).bind(2, u.userId).bind(3, (long long)now()).step() != SQLITE_DONE) {
            f = {ErrorKind::Storage, "The account could not be saved."};
            return std::nullopt;
        }
        if (auto e = startSession(u)) { f = *e; return std::nullopt; }
        return u;
    }

    // Signs in with a provider's token. The account is found by provider and subject, not by
    // e-mail address, so a changed address still leads to the same user.
    std::optional<User> withToken(const std::string& token, const std::string& provider, const std::string& audience, Failure& f) {
        std::string reason;
        auto claims = TokenIssuer::verify(token, providerKey, provider, audience, now(), reason);
        if (!claims) {
            // The exact reason goes to the log only; the caller gets one general message.
            spdlog::warn("auth: {} sign-in refused: {}", provider, reason);
            f = {ErrorKind::Auth, authmsg::kBadToken};
            return std::nullopt;
        }
        std::string uid;
        {
            Stmt q(db, "SELECT uid FROM users WHERE provider = ? AND subject = ?");
            q.bind(1, provider).bind(2, claims->subject);
            if (q.step() == SQLITE_ROW) uid = q.text(0);
        }
        if (uid.empty()) {
            uid = newUserId();
            // Runs at the first sign-in only, so later changes of name or address at the provider
            // are not copied. The email column is left out and stays NULL, which lets a password
            // account with the same address exist beside this one.
            if (Stmt(db, "INSERT INTO users(uid, display_email, display_name, provider, subject, anonymous, created) VALUES(?, ?, ?, ?, ?, 0, ?)")
                    .bind(1, uid).bind(2, claims->email).bind(3, claims->name).bind(4, provider).bind(5, claims->subject)
                    .bind(6, (long long)now()).step() != SQLITE_DONE) {
                f = {ErrorKind::Storage, "The account could not be saved."};
                return std::nullopt;
            }
        }
        // Read back from the table, so first and later sign-ins return the same stored data.
        auto u = userById(uid);
        if (!u) { f = {ErrorKind::Storage, "The account could not be read."}; return std::nullopt; }
        if (auto e = startSession(*u)) { f = *e; return std::nullopt; }
        return u;
    }

    // Prepares a reset code and leaves the mail as a file in the outbox folder.
    std::optional<Failure> sendReset(const std::string& emailTyped) {
        std::string display = trim(emailTyped);
        if (!plausibleEmail(display)) return Failure{ErrorKind::InvalidInput, authmsg::kBadEmail};
        Stmt q(db, "SELECT uid, display_email FROM users WHERE email = ? AND provider = 'password'");
        q.bind(1, lowerAscii(display));
        if (q.step() != SQLITE_ROW) return std::nullopt;  // same answer as for a known address
        std::string uid = q.text(0), to = q.text(1);
        std::string code = randomHex(16);
        // Stored before the mail is written, so no mail carries a code the database does not know.
        // With a clock at 1000 and a lifetime of 3600 the code expires at 4600: confirmReset
        // accepts it at 4599 and refuses it at 4600.
        if (Stmt(db, "INSERT INTO resets(token_hash, uid, expires, used) VALUES(?, ?, ?, 0)")
                .bind(1, hashToken(code)).bind(2, uid).bind(3, (long long)(now() + options.resetLifetimeSeconds)).step() != SQLITE_DONE)
            return Failure{ErrorKind::Storage, "The reset mail could not be prepared."};
        auto outbox = dir / "outbox";
        std::error_code ec;
        // create_directories returns true only if it made the folder, so the permissions of an
        // existing outbox are left as they are.
        if (std::filesystem::create_directories(outbox, ec))
            std::filesystem::permissions(outbox, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
        // The time plus 8 random hex digits separates mails of the same second. Should a name
        // repeat all the same, O_EXCL makes the open fail and the earlier mail survives.
        auto mail = outbox / fmt::format("{}-{}.eml", now(), randomHex(4));
        std::string text = "To: " + to + "\r\n" + "Subject: Reset your KLOV password\r\n\r\n" +
                           "Someone asked to reset the password of your KLOV account.\r\n" +
                           "Your reset code (valid for one hour, usable once): " + code + "\r\n" +
                           "If you did not ask for it, ignore this mail.\r\n";
        sodium_memzero(code.data(), code.size());
        // The mail holds a live code: readable by its owner only, from the moment it exists.
        int fd = ::open(mail.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // The result of close counts too, because some file systems report a failed write only
        // then.
        if (fd >= 0) written = ::close(fd) == 0 && written;
        sodium_memzero(text.data(), text.size());
        if (!written) return Failure{ErrorKind::Storage, "The reset mail could not be written."};
        return std::nullopt;
    }

    std::optional<Failure> confirmReset(const std::string& code, const std::string& password) {
        // Comes before the code is looked at, so a password that is too short does not use it up.
        if (auto e = checkPassword(password)) return e;
        std::string h = hashToken(trim(code));
        std::string uid;
        {
            // Unknown, used and expired codes share one answer, and none of them reaches the
            // costly hash below.
            Stmt q(db, "SELECT uid FROM resets WHERE token_hash = ? AND used = 0 AND expires > ?");
            q.bind(1, h).bind(2, (long long)now());
            if (q.step() != SQLITE_ROW) return Failure{ErrorKind::Auth, authmsg::kBadResetCode};
            uid = q.text(0);
        }
        auto hash = hashPassword(password);
        if (!hash) return Failure{ErrorKind::Other, "The password could not be protected (out of memory)."};
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // Claims the code a second time, now inside the transaction. Hashing took a while, and
        // another connection may have used the code since the SELECT; then no row changes and the
        // reset is refused.
        Stmt use(db, "UPDATE resets SET used = 1 WHERE token_hash = ? AND used = 0");
        use.bind(1, h);
        if (use.step() != SQLITE_DONE || sqlite3_changes(db) != 1) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return Failure{ErrorKind::Auth, authmsg::kBadResetCode};
        }
        // Dropping every session of the user signs out all places that still hold a token from
        // before the reset. These changes are committed together with the used mark, so a rollback
        // leaves the code usable.
        bool ok = Stmt(db, "UPDATE users SET password_hash = ? WHERE uid = ?").bind(1, *hash).bind(2, uid).step() == SQLITE_DONE &&
                  Stmt(db, "DELETE FROM sessions WHERE uid = ?").bind(1, uid).step() == SQLITE_DONE;
        if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return Failure{ErrorKind::Storage, "The new password could not be saved."};
        }
        // The row behind the running session was just deleted, so memory and file follow. Another
        // user who happens to be signed in stays.
        if (current && current->userId == uid) {
            current.reset();
            currentSessionHash.clear();
            std::error_code ec;
            std::filesystem::remove(sessionFile(), ec);
        }
        return std::nullopt;
    }
};

Auth::Auth(const std::filesystem::path& dataDir, AuthOptions options) : m_impl(std::make_shared<Impl>()) {
    m_impl->dir = dataDir;
    m_impl->options = std::move(options);
    // sodium_init returns 1 when the library is already running, so only a negative value is a
    // failure. The database is then not opened and requests answer with openError.
    if (sodium_init() < 0) {
        m_impl->openError = "libsodium cannot start";
        return;
    }
    // A missing provider key is only logged, since password and guest accounts work without it.
    TokenIssuer issuer(dataDir);
    if (issuer.isReady()) m_impl->providerKey = issuer.publicKey();
    else spdlog::warn("auth: {}", issuer.error());
    if (m_impl->open()) m_impl->loadRemembered();
    else spdlog::error("auth: {}", m_impl->openError);
}

// The Impl stays without a database here. Each public method must therefore ask m_client before it
// touches m_impl.
Auth::Auth(std::shared_ptr<AuthClient> client) : m_impl(std::make_shared<Impl>()), m_client(std::move(client)) {}

Auth::~Auth() = default;

namespace {

// Runs a job that yields a user on the worker and reports through the returned task. The job fills
// f when it returns nothing, and the text set here remains only if it does not.
template <typename Self, typename Job>
Task<User> runUserJob(Self* self, Job job) {
    if (!self->db) return Task<User>::fromError(ErrorKind::Storage, self->openError);
    TaskSource<User> source;
    self->worker->post([self, source, job = std::move(job)]() mutable {
        Failure f{ErrorKind::Other, "The request failed."};
        std::optional<User> u;
        {
            std::lock_guard lock(self->mutex);
            // The mutex is held just for the job. The task is completed after its release, so code
            // that reacts to the result can call currentUser() without running into a held lock.
            u = job(f);
        }
        if (u) source.setResult(*u);
        else source.setError(f.kind, f.message);
    });
    return source.task();
}

}  // namespace

Task<User> Auth::createUserWithEmailAndPasswordAsync(const std::string& email, const std::string& password) {
    if (m_client) return m_client->createUserWithEmailAndPassword(email, password);
    Impl* self = m_impl.get();
    // The arguments are captured by value because the job may run after this call has returned.
    return runUserJob(self, [self, email, password](Failure& f) { return self->create(email, password, f); });
}

Task<User> Auth::signInWithEmailAndPasswordAsync(const std::string& email, const std::string& password) {
    if (m_client) return m_client->signInWithEmailAndPassword(email, password);
    Impl* self = m_impl.get();
    return runUserJob(self, [self, email, password](Failure& f) { return self->signIn(email, password, f); });
}

Task<User> Auth::signInAnonymouslyAsync() {
    if (m_client) return m_client->signInAnonymously();
    Impl* self = m_impl.get();
    return runUserJob(self, [self](Failure& f) { return self->anonymous(f); });
}

Task<User> Auth::signInWithFacebookTokenAsync(const std::string& accessToken) {
    if (m_client) return m_client->signInWithProviderToken(kFacebookIssuer, accessToken);
    Impl* self = m_impl.get();
    return runUserJob(self, [self, accessToken](Failure& f) {
        // The issuer and the audience tie the token to this provider and this game, so a Google
        // token is not accepted here.
        return self->withToken(accessToken, kFacebookIssuer, self->options.facebookAudience, f);
    });
}

Task<User> Auth::signInWithGoogleIdTokenAsync(const std::string& idToken) {
    if (m_client) return m_client->signInWithProviderToken(kGoogleIssuer, idToken);
    Impl* self = m_impl.get();
    return runUserJob(self, [self, idToken](Failure& f) {
        return self->withToken(idToken, kGoogleIssuer, self->options.googleAudience, f);
    });
}

Task<void> Auth::sendPasswordResetEmailAsync(const std::string& email) {
    if (m_client) return m_client->sendPasswordResetEmail(email);
    TaskSource<void> source;
    Impl* self = m_impl.get();
    if (!self->db) return Task<void>::fromError(ErrorKind::Storage, self->openError);
    self->worker->post([self, source, email]() mutable {
        // Unlike in runUserJob, an empty optional means success here.
        std::optional<Failure> f;
        {
            std::lock_guard lock(self->mutex);
            f = self->sendReset(email);
        }
        if (f) source.setError(f->kind, f->message);
        else source.setResult();
    });
    return source.task();
}

Task<void> Auth::confirmPasswordResetAsync(const std::string& code, const std::string& newPassword) {
    if (m_client) return m_client->confirmPasswordReset(code, newPassword);
    TaskSource<void> source;
    Impl* self = m_impl.get();
    if (!self->db) return Task<void>::fromError(ErrorKind::Storage, self->openError);
    self->worker->post([self, source, code, newPassword]() mutable {
        std::optional<Failure> f;
        {
            std::lock_guard lock(self->mutex);
            f = self->confirmReset(code, newPassword);
        }
        if (f) source.setError(f->kind, f->message);
        else source.setResult();
    });
    return source.task();
}

Task<DependencyStatus> Auth::checkDependenciesAsync() {
    if (m_client) return m_client->checkDependencies();
    TaskSource<DependencyStatus> source;
    Impl* self = m_impl.get();
    self->worker->post([self, source]() mutable {
        // A missing provider key alone gives UnavailableOther, even though password sign-in may
        // still work.
        bool ok = self->db != nullptr && !self->providerKey.empty();
        source.setResult(ok ? DependencyStatus::Available : DependencyStatus::UnavailableOther);
    });
    return source.task();
}

std::optional<User> Auth::currentUser() const {
    if (m_client) return m_client->currentUser();
    // Shares the mutex with the jobs, so a call can wait while a password is being hashed.
    std::lock_guard lock(m_impl->mutex);
    return m_impl->current;
}

// Runs on the caller's thread rather than through the worker, so the user is gone once it returns.
void Auth::signOut() {
    if (m_client) return m_client->signOut();
    std::lock_guard lock(m_impl->mutex);
    // Deleting the row ends the session for good: a copy of the session file finds no match at the
    // next start.
    if (m_impl->db && !m_impl->currentSessionHash.empty())
        Stmt(m_impl->db, "DELETE FROM sessions WHERE token_hash = ?").bind(1, m_impl->currentSessionHash).step();
    m_impl->current.reset();
    m_impl->currentSessionHash.clear();
    std::error_code ec;
    // The error code is ignored, as there may be no file to remove.
    std::filesystem::remove(m_impl->sessionFile(), ec);
}

bool Auth::isOpen() const { return m_client ? m_client->isOpen() : m_impl->db != nullptr; }
std::string Auth::openError() const { return m_client ? m_client->openError() : m_impl->openError; }
// Goes through dataDir(), so with a client it lies under the client's folder.
std::filesystem::path Auth::outboxDir() const { return dataDir() / "outbox"; }
std::filesystem::path Auth::dataDir() const { return m_client ? m_client->dataDir() : m_impl->dir; }

}  // namespace backend
