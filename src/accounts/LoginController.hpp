#pragma once
// The login screen's controller: the start-up of the screen, the automatic sign-in of a remembered
// player, the sign-in and sign-up flows (e-mail, anonymous, Facebook, Google), the password-reset
// mail and the entry gate LoadDataFromCloud (remote switches, the player record into the game
// state). The creation of a new record with its counters, the access log and what the screen
// decides without its objects are its base LoginRules (LoginRules.hpp): LoginController::Player,
// LoginController::writeNewPlayer, LoginController::readRecord and the rest are reached through it.
//
// Several objects of the "Login" scene carry one: each serves the buttons bound to it, with its own
// input fields; the one with InitFacebook runs the start-up. Only one flow runs at a time on the
// screen, whichever instance started it: a second tap while a sign-in or sign-up is under way does
// nothing.
#include <functional>
#include <optional>
#include <string>

#include "accounts/LoginRules.hpp"
#include "accounts/SignInFlow.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/InputField.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/services/ProviderLogin.hpp"

namespace backend {
class DataSnapshot;
}

class LoginController : public engine::Component, public LoginRules {
public:
    // The 25 labels that follow the language.
    struct Labels {
        engine::Ref<engine::ui::Text> txtExistingPlayer, txtNewPlayer, txtBtnLogin, txtPlaceholderMailLogin,
            txtPlaceholderMailSignin, txtPlaceholderPswdLogin, txtPlaceholderPswdSignin, txtBtnForgottenLogin,
            txtPlaceholderDriverNameSignin, txtPlaceholderDriverNameSigninGoogleFB, txtDriverNameSignin,
            txtDriverNameSigninGoogleFB, txtDriverRulesSignin, txtDriverRulesSigninGoogleFB, txtPswdRulesSignin,
            txtSelectCountrySignin, txtSelectCountrySigninGoogleFB, txtBtnSignin, txtBtnSigninGoogle, txtBtnSigninFB,
            txtBtnSigninAnonymous, txtBtnBack, txtDescriptionAnonymous, txtBtnAnonymousAccess,
            txtDescriptionDownloadNewVersion;
        // Titles of our own notices (optional in a scene).
        engine::Ref<engine::ui::Text> txtNewVersionTitle, txtNoConnection, txtLoading, txtLanguageTitle;
    };

    // ---- scene settings and references ----
    bool InitFacebook = false;
    std::string webClientId;  // empty: the one the context's Google sign-in is registered with
    services::GoogleSignInConfiguration configuration;
    std::string accessTokenFB;
    engine::ObjectRef pnlLoading, pnlLanguage, pnlDownloadNewVersion, underConstruction, noConnection;
    engine::ObjectRef btnShowPanelGoogleFB;  // carries the PanelLoginController of the provider fallback
    engine::Ref<engine::ui::Text> txtErrorMessage, txtCountryCode;
    engine::Ref<engine::ui::InputField> InEmail, InPassword, InNomePilota;
    engine::Ref<engine::AudioSource> buttonClickFX, BackgroundLoginMusic;
    Labels labels;
    RecordValues record;

    LoginController();
    ~LoginController() override = default;

    void awake() override;
    void start() override;
    void update() override;

    // ---- start-up and the entry gate ----
    void RefreshLanguage(const std::string& language);
    void InitCallback();
    void LogInSuccessfull();
    void LoadDataFromCloud(const std::string& userID);
    void SetInfoFromCloud();

    // ---- the flows ----
    void Login();
    void Signin();
    void LoginAnonymous();
    void SigninAnonymous();
    void LoginWithFacebook();
    void SigninWithFacebook();
    void AuthCallbackLogin(const services::FacebookLoginResult& result);
    void AuthCallbackSignin(const services::FacebookLoginResult& result);
    void LoginGoogle();
    void SigninGoogle();
    void CreateSuccessfull();
    void sendResetPassword(const engine::ui::Text* emailText);
    void OnHideGame(bool isGameShown);

    // Whether a sign-in or sign-up (or the entry gate after it) is under way on the screen.
    static bool flowRunning();

private:
    // What a sign-up checked, written as checked.
    struct SignupData {
        std::string pilota;   // upper case
        std::string country;
    };
    enum class Outcome { Login, Signup, GoogleSignup, CredentialSignup, LoginWithRecordCheck };
    enum class Provider { Facebook, Google };

    void startUp();
    void onDependencies(backend::DependencyStatus status);
    void playClick();
    void showLoading(bool on);
    void setError(const std::string& message);
    // The flow ends: the overlay goes down (with a message, for refuse).
    void stopFlow();
    void refuse(const std::string& message);
    // Starts a flow when none runs; false when one is under way (the tap does nothing).
    bool beginFlow();
    void endFlow();
    // The back end's dependency check, then next (or the end of the flow).
    void withDependencies(std::function<void()> next);
    // The sign-up check: name and country present, name not taken; then next with what it checked.
    void signupCheck(std::function<void(SignupData)> next);
    void facebookStep(bool signup, std::function<void()> accountStep);
    void facebookAccountStep(Outcome outcome);
    void googleStep(bool signup, std::function<void()> accountStep);
    void accountOutcome(const backend::Task<backend::User>& task, Outcome outcome);
    void recordCheck(Provider provider);
    void createRecordAndEnter(const SignupData& data);
    void onCurrentVersion(const backend::DataSnapshot& snapshot);
    void onUnderMaintenance(const backend::DataSnapshot& snapshot);
    void onRecord(const std::string& userID, const backend::DataSnapshot& snapshot);
    void gateStopped(bool hideLoading);
    backend::Auth& auth();

    std::optional<SignupData> m_signup;  // the data of the sign-up under way
    static inline SignInFlow s_flow;     // the flow under way, across reloads of the screen
    std::string m_gateUser;              // the account the entry gate is loading
    bool m_resetPending = false;         // a password-reset mail is on its way
    std::string m_googleIdToken;         // the id token of the Google sign-in under way
};
