#pragma once
// The local authentication service: e-mail and password accounts, anonymous accounts, Facebook and
// Google sign-in by signed token, the remembered user and password resets. Accounts live in
// <data>/accounts.sqlite; the remembered session in <data>/session (only its hash is in the accounts
// file); reset mails go to <data>/outbox/. Requests run on a worker thread and finish in issue order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend/Task.hpp"
#include "platform/backend/TokenIssuer.hpp"

namespace backend {

struct User {
    std::string userId;
    std::string email;
    std::string displayName;
    bool isAnonymous = false;
    std::string providerId;  // "password", "anonymous", "facebook.com", "google.com"
};

enum class DependencyStatus { Available, UnavailableOther };

// argon2id costs: libsodium's interactive ones and its minimum (Auth.cpp checks both against
// libsodium's own constants).
inline constexpr unsigned long long kPasswordOpsInteractive = 2;
inline constexpr size_t kPasswordMemInteractive = 64u * 1024u * 1024u;
inline constexpr unsigned long long kPasswordOpsMin = 1;
inline constexpr size_t kPasswordMemMin = 8u * 1024u;

struct AuthOptions {
    // argon2id cost; tests may lower it to the minimum.
    unsigned long long opsLimit = kPasswordOpsInteractive;
    size_t memLimit = kPasswordMemInteractive;
    std::string facebookAudience = kDefaultFacebookAudience;
    std::string googleAudience = kDefaultGoogleAudience;
    int64_t resetLifetimeSeconds = 3600;
    std::function<int64_t()> clock;  // Unix seconds; default: the system clock
};

// The texts the service answers with.
namespace authmsg {
inline constexpr const char* kBadCredentials = "The email address or password is incorrect.";
inline constexpr const char* kBadEmail = "The email address is badly formatted.";
inline constexpr const char* kWeakPassword = "The password must be at least 6 characters long.";
inline constexpr const char* kEmailInUse = "The email address is already in use by another account.";
inline constexpr const char* kBadResetCode = "The password reset code is invalid or has expired.";
inline constexpr const char* kBadToken = "The sign-in credential is invalid or has expired.";
}  // namespace authmsg

// An account service behind the same calls as the local one (the server's: see RemoteAuth.hpp).
struct AuthClient {
    virtual ~AuthClient() = default;
    virtual Task<User> createUserWithEmailAndPassword(const std::string& email, const std::string& password) = 0;
    virtual Task<User> signInWithEmailAndPassword(const std::string& email, const std::string& password) = 0;
    virtual Task<User> signInAnonymously() = 0;
    // provider: "facebook.com" or "google.com"
    virtual Task<User> signInWithProviderToken(const std::string& provider, const std::string& token) = 0;
    virtual Task<void> sendPasswordResetEmail(const std::string& email) = 0;
    virtual Task<void> confirmPasswordReset(const std::string& code, const std::string& newPassword) = 0;
    virtual Task<DependencyStatus> checkDependencies() = 0;
    virtual std::optional<User> currentUser() const = 0;
    virtual void signOut() = 0;
    virtual bool isOpen() const = 0;
    virtual std::string openError() const = 0;
    virtual std::filesystem::path dataDir() const = 0;
};

class Auth {
public:
    explicit Auth(const std::filesystem::path& dataDir, AuthOptions options = {});
    // Every call goes to another account service.
    explicit Auth(std::shared_ptr<AuthClient> client);
    ~Auth();
    Auth(const Auth&) = delete;
    Auth& operator=(const Auth&) = delete;

    Task<User> createUserWithEmailAndPasswordAsync(const std::string& email, const std::string& password);
    Task<User> signInWithEmailAndPasswordAsync(const std::string& email, const std::string& password);
    // The device's anonymous account when it is the current user, else a new one.
    Task<User> signInAnonymouslyAsync();
    Task<User> signInWithFacebookTokenAsync(const std::string& accessToken);
    Task<User> signInWithGoogleIdTokenAsync(const std::string& idToken);
    // Succeeds alike for known and unknown addresses; a known one gets a mail with a single-use code.
    Task<void> sendPasswordResetEmailAsync(const std::string& email);
    Task<void> confirmPasswordResetAsync(const std::string& code, const std::string& newPassword);
    Task<DependencyStatus> checkDependenciesAsync();

    // The signed-in user, remembered across launches until signOut().
    std::optional<User> currentUser() const;
    void signOut();

    bool isOpen() const;
    std::string openError() const;
    std::filesystem::path outboxDir() const;
    std::filesystem::path dataDir() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
    std::shared_ptr<AuthClient> m_client;  // when set, it answers every call
};

}  // namespace backend
