#pragma once
// The login screen's controller: the start-up of the screen, the automatic sign-in of a remembered
// player, the sign-in and sign-up flows (e-mail, anonymous, Facebook, Google), the password-reset
// mail, the entry gate LoadDataFromCloud (remote switches, the player record into the game state)
// and the creation of a new player record with its counters.
//
// Several objects of the "Login" scene carry one: each serves the buttons bound to it, with its own
// input fields; the one with InitFacebook runs the start-up. Only one flow runs at a time on the
// screen, whichever instance started it: a second tap while a sign-in or sign-up is under way does
// nothing.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "accounts/SignInFlow.hpp"
#include "foundation/Formatting.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/InputField.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/services/ProviderLogin.hpp"

namespace backend {
class DataSnapshot;
}

class LoginController : public engine::Component {
public:
    // The record as first written at creation, serialised with its fields in this order.
    struct Player {
        std::string carSelected;
        std::string pilota;
        std::string country;
        int currentLevel = 0;
        int currentStage = 0;
        int currentDifficulty = 0;

        // {"carSelected":…,"pilota":…,"country":…,"currentLevel":…,"currentStage":…,"currentDifficulty":…}
        nlohmann::ordered_json toJson() const;
    };

    // The values the entry gate reads from a record, before they go into the game state.
    struct RecordValues {
        std::string carDefaultFromCloud;
        std::string pilotNameFromCloud;
        std::string countryFromCloud;
        int difficultyFromCloud = 0;
        int nTurboFromCloud = 0;
        int nMaxTurboFromCloud = 0;
        float EngineFactorFromCloud = 0;
        float FuelFactorFromCloud = 0;
        int nTokenFromCloud = 0;
        int nWrenchPacksFromCloud = 0;
        int nGasPacksFromCloud = 0;
        int nTurboPacksFromCloud = 0;
        bool MusicOnFromCloud = false;
        bool FXOnFromCloud = false;
        std::string controlModeFromCloud;
        std::string languageFromCloud;
    };

    // What the gate does with a remote switch's answer.
    enum class VersionGate { Stop, NewVersion, Open };
    enum class MaintenanceGate { Stop, Closed, Open };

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

    // ---- the player record ----

    // Writes the complete new record under Player/<userId> as one atomic write, then counts the
    // registration under Counter/<country> and Counter/WW. Returns at once; nothing is awaited and
    // nothing is thrown. A user id that is not a valid key, or a text that is not valid UTF-8,
    // writes nothing; a country that is not a two-letter code is not counted under its own code.
    static void writeNewPlayer(const core::Services& services, const std::string& userId, const std::string& carSelected,
                               const std::string& pilota, const std::string& country, int currentLevel, int currentStage,
                               int currentDifficulty);

    // The daily access log of the entry gate: reads LastAccess/<today> and, with its answer, counts
    // the user once per UTC day and stores the time of this visit. The day and the time are those of
    // the call, even when the answer arrives after midnight.
    static void logAccess(const core::Services& services, const std::string& userId);

    // ---- decisions, without the screen or the database (used by the calls above) ----

    // The whole tree of a new record, exactly as the game expects to find it.
    static nlohmann::json newPlayerTree(const Player& player, const std::string& language,
                                        foundation::Clock::time_point today);
    // The count to write after reading a counter: 1 when absent, the stored count (integer or its
    // text) plus 1, nothing when the stored value is not an integer.
    static std::optional<std::int64_t> nextRegistrationCount(const nlohmann::json& storedValue);
    // The children to update under LastAccess/<day> given the day's stored node (null when the day
    // does not exist yet).
    static nlohmann::json lastAccessUpdate(const nlohmann::json& dayNode, const std::string& userId,
                                           const std::string& timeText);
    // A country code as counters and paths accept it: two ASCII capital letters, not "WW".
    static bool isCountableCountry(const std::string& country);

    // CurrentVersion (null when absent) against the application's version.
    static VersionGate versionGate(const nlohmann::json& stored, const std::string& appVersion);
    // UnderMaintenance (null when absent).
    static MaintenanceGate maintenanceGate(const nlohmann::json& stored);
    // The text the maintenance notice shows for a stored value.
    static std::string maintenanceText(const std::string& minutes);
    // The record values of a stored record; nothing when a key the game cannot do without is
    // missing or unreadable. Keys a record may lack take the values a new record is created with.
    static std::optional<RecordValues> readRecord(const nlohmann::json& record);
    // A driver name as the sign-up field keeps it: letters a-z and A-Z, digits and blanks, at most
    // 15 characters; everything else is dropped.
    static std::string filterPilotName(const std::string& typed);
    // The texts a player may type: valid UTF-8 without control characters.
    static bool isAcceptableInput(const std::string& text);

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
