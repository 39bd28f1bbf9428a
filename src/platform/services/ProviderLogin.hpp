#pragma once
// Stand-ins for the Facebook login and the Google account sign-in of a phone. Each shows a small
// in-game dialog in place of the provider's own screen: the player types the e-mail (and a name) of
// the provider account, and the stand-in answers with an identity token signed by the local
// provider key (<data>/provider-signing.key), which the authentication service verifies before it
// trusts the identity in it. A phone build would plug the real SDKs in here.
//
// main() (or the test support) builds one ProviderDialog and both logins on it into the service
// context; the game reaches them there (services().facebookLogin, services().googleSignIn).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/Task.hpp"

namespace core {
class Reachability;
struct Services;
}

namespace services {

// What the player enters in a provider dialog.
struct ProviderAccount {
    std::string email;
    std::string name;
};

struct ProviderOptions {
    std::string dataDir;                 // where the provider key lives; empty: the data folder
    std::string facebookAppId;           // the audience of Facebook tokens; empty: the default
    int tokenLifetimeSeconds = 3600;
};

// ---- the dialog, shared by both providers ----

class ProviderDialog {
public:
    // reachability: the device's network (none: always online); a login offline shows no dialog.
    explicit ProviderDialog(ProviderOptions options = {}, std::shared_ptr<core::Reachability> reachability = nullptr);
    ~ProviderDialog();
    ProviderDialog(const ProviderDialog&) = delete;
    ProviderDialog& operator=(const ProviderDialog&) = delete;

    const ProviderOptions& options() const;
    bool online() const;
    // Whether the dialog is showing now.
    bool isOpen() const;
    // Shows the dialog of provider (an issuer of backend/TokenIssuer.hpp) over the running world;
    // onClosed runs once on the main thread, with the account chosen or nothing for a cancel. While
    // a dialog shows, or with no world running, a second one answers a cancel at once.
    void show(const std::string& provider, std::function<void(std::optional<ProviderAccount>)> onClosed);
    // What the next dialog answers at once without showing itself (tests): an account, or nothing
    // for a cancel. Cleared after use.
    void answerNextWith(std::optional<ProviderAccount> account);
    // The token the stand-in provider signs for an account ("" when the key cannot be had).
    std::string signToken(const std::string& issuer, const std::string& audience, const ProviderAccount& account,
                          long long lifetimeSeconds) const;

    struct State;

private:
    std::shared_ptr<State> m_state;  // also held, weakly, by the dialog's buttons
};

// ---- Facebook ----

struct FacebookLoginResult {
    bool cancelled = false;
    std::string error;  // empty on success
};

class FacebookLogin {
public:
    using InitCallback = std::function<void()>;
    using HideCallback = std::function<void(bool isGameShown)>;
    using LoginCallback = std::function<void(const FacebookLoginResult&)>;

    explicit FacebookLogin(std::shared_ptr<ProviderDialog> dialog);

    bool isInitialized() const;
    // Initialises the login; the init callback follows on the main thread. The hide callback is told
    // when the dialog covers the game (false) and when it gives it back (true).
    void init(InitCallback onInit, HideCallback onHide);
    void activateApp();
    bool isLoggedIn() const;
    // The access token of the logged-in account ("" when none).
    std::string currentAccessToken() const;
    // Shows the dialog; the callback runs once when it closes (account chosen or cancelled).
    void logInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback onClosed);
    void logOut();

    ProviderDialog& dialog() const { return *m_dialog; }

    struct State;

private:
    std::shared_ptr<ProviderDialog> m_dialog;
    std::shared_ptr<State> m_state;  // shared with the dialog's callback
};

// ---- Google ----

struct GoogleSignInConfiguration {
    std::string webClientId;
    bool useGameSignIn = false;
    bool requestIdToken = false;
    bool requestEmail = false;
    bool requestAuthCode = false;
};

struct GoogleSignInUser {
    std::string idToken;
    std::string email;
    std::string displayName;
    std::string authCode;
};

enum class GoogleSignInStatus { Success, Canceled, DeveloperError, NetworkError, InternalError };
const char* googleSignInStatusName(GoogleSignInStatus status);

struct GoogleSignInResult {
    GoogleSignInStatus status = GoogleSignInStatus::InternalError;
    bool signInError = true;  // false: an unexpected error (the message then holds its full text)
    std::string message;
    GoogleSignInUser user;
};

class GoogleSignIn {
public:
    // webClientId: the client id this build is registered with at the provider (the audience its
    // tokens carry when the game asks with it); the game configures it unless it names another.
    GoogleSignIn(std::shared_ptr<ProviderDialog> dialog, std::string webClientId);

    const std::string& webClientId() const { return m_webClientId; }
    void setConfiguration(const GoogleSignInConfiguration& configuration);
    GoogleSignInConfiguration configuration() const;
    // Shows the dialog; the task succeeds once it closes, with the outcome in the result.
    backend::Task<GoogleSignInResult> signIn();
    void signOut();
    void disconnect();
    bool isSignedIn() const;

    ProviderDialog& dialog() const { return *m_dialog; }

private:
    std::shared_ptr<ProviderDialog> m_dialog;
    std::string m_webClientId;
    GoogleSignInConfiguration m_configuration;
    std::shared_ptr<bool> m_signedIn = std::make_shared<bool>(false);  // set by the dialog's callback
};

// Builds one dialog on options (online as the context's reachability says) and both logins on it
// into the context, replacing the ones it had. googleWebClientId: see GoogleSignIn.
void installProviders(core::Services& services, ProviderOptions options, std::string googleWebClientId);

}  // namespace services
