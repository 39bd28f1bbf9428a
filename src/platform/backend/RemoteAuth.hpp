#pragma once
// The account calls of a game pointed at klov-server: the server checks the credentials and hands
// back a short-lived ID token and a refresh token. The remembered user and its refresh token are kept
// in <data>/server-session (owner-only); the ID token only in memory, renewed when it runs out.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/backend/Auth.hpp"
#include "platform/backend/HttpClient.hpp"

namespace backend {

class RemoteAuth final : public AuthClient {
public:
    // dataDir: where the remembered session is kept (empty: nowhere).
    RemoteAuth(std::string url, std::filesystem::path dataDir, HttpTimeouts timeouts = {});
    ~RemoteAuth() override;

    Task<User> createUserWithEmailAndPassword(const std::string& email, const std::string& password) override;
    Task<User> signInWithEmailAndPassword(const std::string& email, const std::string& password) override;
    Task<User> signInAnonymously() override;
    Task<User> signInWithProviderToken(const std::string& provider, const std::string& token) override;
    Task<void> sendPasswordResetEmail(const std::string& email) override;
    Task<void> confirmPasswordReset(const std::string& code, const std::string& newPassword) override;
    Task<DependencyStatus> checkDependencies() override;
    std::optional<User> currentUser() const override;
    void signOut() override;
    bool isOpen() const override { return true; }
    std::string openError() const override { return {}; }
    std::filesystem::path dataDir() const override { return m_dir; }

    // The signed-in user's ID token, renewed with the refresh token when it is about to run out; ""
    // when nobody is signed in or the server cannot be reached. Blocks; call it off the main thread.
    std::string idToken();
    // Signs this client in as the operator (klov-db), with the server's operator secret. Blocks.
    bool signInAsOperator(const std::string& secret, std::string& error);
    // Stops the requests in flight and refuses later ones (quitting).
    void cancel();

private:
    struct Session;
    bool adopt(const std::string& body, User& user, std::string& error);
    // POSTs body to /auth/<op> on the worker, in issue order, and wipes the text sent; then, there,
    // answered (may be empty) with the answer and its error kind (None for a good answer).
    using Answered = std::function<void(const HttpAnswer& answer, ErrorKind kind, const std::string& message)>;
    void post(const std::string& op, const nlohmann::json& body, Answered answered);
    // A call that answers with a session (adopted) or a call that answers nothing but its outcome.
    Task<User> userCall(const std::string& op, nlohmann::json body, bool keepAnonymous = false);
    Task<void> plainCall(const std::string& op, const nlohmann::json& body);
    void save();

    std::string m_url;
    std::filesystem::path m_dir;
    mutable std::mutex m_mutex;
    std::optional<User> m_user;
    std::string m_refreshToken;
    std::string m_idToken;
    std::chrono::steady_clock::time_point m_idTokenEnds;
    std::unique_ptr<HttpClient> m_tokenHttp;  // renewals, under m_mutex
    struct Calls;
    std::shared_ptr<Calls> m_calls;           // account calls, in issue order on a worker
};

}  // namespace backend
