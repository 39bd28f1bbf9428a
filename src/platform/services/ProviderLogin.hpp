#pragma once
// Stand-ins for the Facebook login and the Google account sign-in of a phone. Each shows a small
// in-game dialog in place of the provider's own screen: the player types the e-mail (and a name) of
// the provider account, and the stand-in answers with an identity token signed by the local
// provider key (<data>/provider-signing.key), which the authentication service verifies before it
// trusts the identity in it. A phone build would plug the real SDKs in here.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/Task.hpp"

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

// Where the stand-ins keep their key and which audience Facebook tokens carry.
void configureProviders(ProviderOptions options);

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

    static bool isInitialized();
    // Initialises the login; the init callback follows on the main thread. The hide callback is told
    // when the dialog covers the game (false) and when it gives it back (true).
    static void init(InitCallback onInit, HideCallback onHide);
    static void activateApp();
    static bool isLoggedIn();
    // The access token of the logged-in account ("" when none).
    static std::string currentAccessToken();
    // Shows the dialog; the callback runs once when it closes (account chosen or cancelled).
    static void logInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback onClosed);
    static void logOut();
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
    static void setConfiguration(const GoogleSignInConfiguration& configuration);
    static GoogleSignInConfiguration configuration();
    // Shows the dialog; the task succeeds once it closes, with the outcome in the result.
    static backend::Task<GoogleSignInResult> signIn();
    static void signOut();
    static void disconnect();
    static bool isSignedIn();
};

// ---- the dialog, shared by both ----

class ProviderDialog {
public:
    // Whether a provider dialog is showing now.
    static bool isOpen();
    // What the next dialog answers at once without showing itself (tests): an account, or nothing
    // for a cancel. Cleared after use.
    static void answerNextWith(std::optional<ProviderAccount> account);
    // Forgets the stand-ins' state (logged-in accounts, pending answers).
    static void resetForTesting();
    // The token the stand-in provider would sign for an account (tests and tools).
    static std::string signToken(const std::string& issuer, const std::string& audience, const ProviderAccount& account,
                                 long long lifetimeSeconds);
};

}  // namespace services
