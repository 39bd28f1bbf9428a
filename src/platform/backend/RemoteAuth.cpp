/*
 * Signs the player in through the server's /auth/ addresses and keeps the resulting session in
 * memory and on disk. Sign-in calls go through userCall() and password resets through plainCall();
 * both hand a JSON body to post(), which sends it on one worker. adopt() turns a session answer
 * into the user, the two tokens and an expiry time, then save() writes the session file. idToken()
 * and signInAsOperator() bypass the worker and block their caller on a second HTTP client. m_mutex
 * guards the user and the tokens, and adopt() and save() expect their caller to hold it.
 */
#include "platform/backend/RemoteAuth.hpp"

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

#include "platform/backend/Worker.hpp"

namespace backend {

namespace {

using json = nlohmann::json;

std::string sessionFile(const std::filesystem::path& dir) { return (dir / "server-session").string(); }

// The user a saved session or a sign-in answer names.
User userIn(const json& j) {
    User u;
    u.userId = j.value("uid", "");
    u.email = j.value("email", "");
    u.displayName = j.value("displayName", "");
    u.isAnonymous = j.value("anonymous", false);
    u.providerId = j.value("provider", "");
    return u;
}

}  // namespace

// The jobs use http, so it is declared before worker: members are destroyed in reverse order,
// which ends the worker first.
struct RemoteAuth::Calls {
    HttpClient http;
    std::unique_ptr<Worker> worker = std::make_unique<Worker>();
    explicit Calls(HttpTimeouts t) : http(t) {}
};

RemoteAuth::RemoteAuth(std::string url, std::filesystem::path dataDir, HttpTimeouts timeouts)
    : m_url(std::move(url)), m_dir(std::move(dataDir)), m_tokenHttp(std::make_unique<HttpClient>(timeouts)),
      m_calls(std::make_shared<Calls>(timeouts)) {
    while (!m_url.empty() && m_url.back() == '/') m_url.pop_back();
    if (m_dir.empty()) return;  // keeps no session (the operator's tool)
    std::ifstream in(sessionFile(m_dir));
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions off, a missing, empty or damaged file gives a discarded value that is no
    // object, and the client starts signed out.
    auto j = json::parse(ss.str(), nullptr, false);
    if (j.is_object() && j.value("refreshToken", "") != "" && j.value("uid", "") != "") {
        m_user = userIn(j);
        // No ID token is restored, so the first idToken() call has to renew with this refresh
        // token.
        m_refreshToken = j.value("refreshToken", "");
    }
}

// Jobs hold plain pointers to this object and to Calls, so the worker must end while both still
// exist. Cancelling first spares it from waiting out a request's timeout.
RemoteAuth::~RemoteAuth() {
    cancel();
    m_calls->worker.reset();
}

void RemoteAuth::cancel() {
    m_calls->http.cancel();
    m_tokenHttp->cancel();
}

// Writes the current user, or removes the file when there is none. The text goes to a temporary
// file that is synced and then renamed over the old one, so an interrupted write leaves the
// previous session readable.
void RemoteAuth::save() {
    if (m_dir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    auto file = sessionFile(m_dir);
    if (!m_user) {
        std::filesystem::remove(file, ec);
        return;
    }
    json j{{"uid", m_user->userId}, {"email", m_user->email}, {"displayName", m_user->displayName},
           {"anonymous", m_user->isAnonymous}, {"provider", m_user->providerId}, {"refreshToken", m_refreshToken}};
    std::string text = j.dump(), tmp = file + ".tmp";
    // Mode 0600 from creation on: the refresh token is never in a file that other users could open
    // in between.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    // The text holds the refresh token. sodium_memzero is used because a plain memset before the
    // string dies may be optimised away.
    sodium_memzero(text.data(), text.size());
    if (ok) std::filesystem::rename(tmp, file, ec);
    if (!ok || ec) spdlog::warn("auth: cannot keep the session in {}", file);
}

// Takes the session of a sign-in answer (under m_mutex).
bool RemoteAuth::adopt(const std::string& body, User& user, std::string& error) {
    // A body that is no session returns here, before any member changes, so an earlier session
    // survives a bad answer.
    auto j = json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("idToken") || !j.contains("uid")) {
        error = "the server's answer is not a session";
        return false;
    }
    user = userIn(j);
    m_user = user;
    m_idToken = j.value("idToken", "");
    m_refreshToken = j.value("refreshToken", "");
    long long seconds = j.value("expiresIn", 3600LL);
    // The token counts as ended a minute early, so it does not run out on its way to the server:
    // 3600 seconds become 3540. A lifetime of 30 would give -30, which is raised to 0, and the
    // next idToken() renews at once. The steady clock ignores changes of the system time.
    m_idTokenEnds = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(0LL, seconds - 60));
    save();
    return true;
}

void RemoteAuth::post(const std::string& op, const json& body, Answered answered) {
    // A plain pointer, so that a queued job does not own the worker it runs on.
    Calls* calls = m_calls.get();
    calls->worker->post([calls, url = m_url + "/auth/" + op, text = body.dump(), answered = std::move(answered)]() mutable {
        auto answer = calls->http.send("POST", url, text, {});
        sodium_memzero(text.data(), text.size());
        std::string message;
        const ErrorKind kind = answerError(answer, message);
        if (answered) answered(answer, kind, message);
    });
}

Task<User> RemoteAuth::userCall(const std::string& op, json body, bool keepAnonymous) {
    TaskSource<User> source;
    if (keepAnonymous) {
        std::lock_guard lock(m_mutex);
        // An anonymous user already signed in is returned as it is, without a request. The lock
        // ends with this block, before anything is queued.
        if (m_user && m_user->isAnonymous) return Task<User>::fromResult(*m_user);
    }
    post(op, body, [this, source](const HttpAnswer& answer, ErrorKind kind, const std::string& message) mutable {
        if (kind == ErrorKind::Cancelled) return void(source.setCanceled(message));
        if (kind != ErrorKind::None) return void(source.setError(kind, message));
        User user;
        std::string error;
        bool ok;
        {
            std::lock_guard lock(m_mutex);
            ok = adopt(answer.body, user, error);
        }
        // The task is completed after the lock is released, so code set off by the result can call
        // currentUser() without a deadlock.
        if (ok) source.setResult(user);
        else source.setError(ErrorKind::Other, error);
    });
    return source.task();
}

Task<void> RemoteAuth::plainCall(const std::string& op, const json& body) {
    TaskSource<void> source;
    post(op, body, [source](const HttpAnswer&, ErrorKind kind, const std::string& message) mutable {
        if (kind == ErrorKind::Cancelled) source.setCanceled(message);
        else if (kind != ErrorKind::None) source.setError(kind, message);
        else source.setResult();
    });
    return source.task();
}

Task<User> RemoteAuth::createUserWithEmailAndPassword(const std::string& email, const std::string& password) {
    return userCall("signUp", json{{"email", email}, {"password", password}});
}

Task<User> RemoteAuth::signInWithEmailAndPassword(const std::string& email, const std::string& password) {
    return userCall("signIn", json{{"email", email}, {"password", password}});
}

// The last argument makes userCall() reuse a remembered anonymous user.
Task<User> RemoteAuth::signInAnonymously() { return userCall("anonymous", json::object(), true); }

Task<User> RemoteAuth::signInWithProviderToken(const std::string& provider, const std::string& token) {
    return userCall("federated", json{{"provider", provider}, {"token", token}});
}

Task<void> RemoteAuth::sendPasswordResetEmail(const std::string& email) {
    return plainCall("sendReset", json{{"email", email}});
}

Task<void> RemoteAuth::confirmPasswordReset(const std::string& code, const std::string& newPassword) {
    return plainCall("confirmReset", json{{"code", code}, {"password", newPassword}});
}

Task<DependencyStatus> RemoteAuth::checkDependencies() { return Task<DependencyStatus>::fromResult(DependencyStatus::Available); }

std::optional<User> RemoteAuth::currentUser() const {
    std::lock_guard lock(m_mutex);
    return m_user;
}

void RemoteAuth::signOut() {
    std::string refresh;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the member and keeps the token for the request below. With m_user
        // reset, save() removes the session file, so the sign-out holds locally even when the
        // server cannot be reached.
        refresh.swap(m_refreshToken);
        m_user.reset();
        m_idToken.clear();
        save();
    }
    if (refresh.empty() || refresh == "operator") return;
    post("signOut", json{{"refreshToken", refresh}}, {});  // the server revokes it; failures change nothing here
    sodium_memzero(refresh.data(), refresh.size());
}

// The lock is held through the request, so simultaneous callers cause one renewal and the later
// ones find the fresh token. currentUser() and signOut() wait meanwhile.
std::string RemoteAuth::idToken() {
    std::lock_guard lock(m_mutex);
    if (!m_idToken.empty() && std::chrono::steady_clock::now() < m_idTokenEnds) return m_idToken;
    // Nothing to renew with: the caller gets the token held now, which is empty if nobody signed
    // in.
    if (m_refreshToken.empty() || m_refreshToken == "operator" || !m_user) return m_idToken;
    auto answer = m_tokenHttp->send("POST", m_url + "/auth/refresh", json{{"refreshToken", m_refreshToken}}.dump(), {});
    std::string message;
    ErrorKind kind = answerError(answer, message);
    if (kind == ErrorKind::Auth) {
        // The server no longer knows this session: signed out.
        spdlog::warn("auth: the session has ended ({})", message);
        m_user.reset();
        m_refreshToken.clear();
        m_idToken.clear();
        save();
        return {};
    }
    // Other failures, such as no network, keep the session, so the next call tries again.
    if (kind != ErrorKind::None) return {};
    User user;
    std::string error;
    adopt(answer.body, user, error);
    return m_idToken;
}

bool RemoteAuth::signInAsOperator(const std::string& secret, std::string& error) {
    auto answer = m_tokenHttp->send("POST", m_url + "/auth/operator", json{{"secret", secret}}.dump(), {});
    ErrorKind kind = answerError(answer, error);
    if (kind != ErrorKind::None) return false;
    auto j = json::parse(answer.body, nullptr, false);
    if (!j.is_object() || !j.contains("idToken")) {
        error = "the server's answer is not a session";
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_idToken = j.value("idToken", "");
    // This marker also stops idToken() from sending a renewal and signOut() from posting a
    // revocation. m_user is left alone, so currentUser() does not show the operator.
    m_refreshToken = "operator";  // renewed by signing in again, never saved
    m_idTokenEnds = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(0LL, j.value("expiresIn", 3600LL) - 60));
    return true;
}

}  // namespace backend
