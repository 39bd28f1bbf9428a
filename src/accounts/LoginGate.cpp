// The login screen's start-up, its every-frame notices, the language choice and the entry gate.
#include <spdlog/spdlog.h>

#include <string_view>

#include "accounts/LoginController.hpp"
#include "foundation/Scenes.hpp"
#include "platform/services/Ads.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Application.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/Time.hpp"
#include "widgets/NullSafe.hpp"

using widgets::show;

using nlohmann::json;

namespace {

// Every label and the text it takes in the chosen language.
struct LabelText {
    // A pointer to member lets the static table name a label without a controller; RefreshLanguage
    // applies it to its own labels.
    engine::Ref<engine::ui::Text> LoginController::Labels::*label;
    // A function instead of the text itself, so the text is fetched anew at each refresh and not
    // fixed when the table is built.
    const std::string& (*text)();
};

const LabelText kLabelTexts[] = {
    {&LoginController::Labels::txtExistingPlayer, Multilanguage::ExistingPlayer},
    {&LoginController::Labels::txtNewPlayer, Multilanguage::NewPlayer},
    {&LoginController::Labels::txtBtnLogin, Multilanguage::btnLogin},
    {&LoginController::Labels::txtPlaceholderMailLogin, Multilanguage::TypeMail},
    {&LoginController::Labels::txtPlaceholderMailSignin, Multilanguage::TypeMail},
    {&LoginController::Labels::txtPlaceholderPswdLogin, Multilanguage::TypePassword},
    {&LoginController::Labels::txtPlaceholderPswdSignin, Multilanguage::TypePassword},
    {&LoginController::Labels::txtBtnForgottenLogin, Multilanguage::ForgottenPassword},
    {&LoginController::Labels::txtPlaceholderDriverNameSignin, Multilanguage::TypeDriverName},
    {&LoginController::Labels::txtPlaceholderDriverNameSigninGoogleFB, Multilanguage::TypeDriverName},
    {&LoginController::Labels::txtDriverNameSignin, Multilanguage::DriverName},
    {&LoginController::Labels::txtDriverNameSigninGoogleFB, Multilanguage::DriverName},
    {&LoginController::Labels::txtDriverRulesSignin, Multilanguage::DriverNameRules},
    {&LoginController::Labels::txtDriverRulesSigninGoogleFB, Multilanguage::DriverNameRules},
    {&LoginController::Labels::txtPswdRulesSignin, Multilanguage::PassRules},
    {&LoginController::Labels::txtSelectCountrySignin, Multilanguage::selectCountry},
    {&LoginController::Labels::txtSelectCountrySigninGoogleFB, Multilanguage::selectCountry},
    {&LoginController::Labels::txtBtnSignin, Multilanguage::BtnSignin},
    {&LoginController::Labels::txtBtnSigninGoogle, Multilanguage::BtnSignin},
    {&LoginController::Labels::txtBtnSigninFB, Multilanguage::BtnSignin},
    {&LoginController::Labels::txtBtnSigninAnonymous, Multilanguage::BtnSignin},
    {&LoginController::Labels::txtBtnBack, Multilanguage::Back},
    {&LoginController::Labels::txtDescriptionAnonymous, Multilanguage::DescriptionAnonymous},
    {&LoginController::Labels::txtBtnAnonymousAccess, Multilanguage::btnAnonymousAccess},
    {&LoginController::Labels::txtDescriptionDownloadNewVersion, Multilanguage::DescriptionDownloadNewVersion},
    {&LoginController::Labels::txtNewVersionTitle, Multilanguage::NewVersion},
    {&LoginController::Labels::txtNoConnection, Multilanguage::NoConnection},
    {&LoginController::Labels::txtLoading, Multilanguage::Loading},
    {&LoginController::Labels::txtLanguageTitle, Multilanguage::Language},
};

}  // namespace

// The strings are independent of the C++ names: after renaming a method, its string has to stay as
// it is for lookups by the old name to keep working.
LoginController::LoginController() {
    registerMethod("InitCallback", &LoginController::InitCallback);
    registerMethod("LogInSuccessfull", &LoginController::LogInSuccessfull);
    registerMethod("SetInfoFromCloud", &LoginController::SetInfoFromCloud);
    registerMethod("Login", &LoginController::Login);
    registerMethod("Signin", &LoginController::Signin);
    registerMethod("LoginAnonymous", &LoginController::LoginAnonymous);
    registerMethod("SigninAnonymous", &LoginController::SigninAnonymous);
    registerMethod("LoginWithFacebook", &LoginController::LoginWithFacebook);
    registerMethod("SigninWithFacebook", &LoginController::SigninWithFacebook);
    registerMethod("LoginGoogle", &LoginController::LoginGoogle);
    registerMethod("SigninGoogle", &LoginController::SigninGoogle);
    registerMethod("CreateSuccessfull", &LoginController::CreateSuccessfull);
}

void LoginController::awake() {
    configuration = services::GoogleSignInConfiguration{};
    const auto& google = services().googleSignIn;
    // The && binds before the ?:, so the service's client id is used only if the controller's own
    // is empty and the service exists; in the other cases the controller's value is taken, even
    // when empty.
    configuration.webClientId = webClientId.empty() && google ? google->webClientId() : webClientId;
    configuration.requestIdToken = true;
    // Despite its name the flag decides on the whole start-up, including the panels, the language
    // and the dependency check, not just on Facebook.
    if (InitFacebook) startUp();
}

void LoginController::start() {
    // RefreshLanguage writes the same label, so this text lasts only if it is set after the
    // refresh in startUp.
    if (clsOptions::fromLogout)
        if (auto* t = labels.txtExistingPlayer.get()) t->text = Multilanguage::btnLogin();
    // The advertising SDK starts here, with the application's identifier; the ad objects come with
    // the first advertising controller.
    if (auto& ads = services().ads) ads->initialize(ads->config().appId);
}

void LoginController::update() {
    show(noConnection, clsOptions::connectionError || !services().reachability->internetReachable());
    if (auto* t = txtErrorMessage.get()) {
        const bool show = !clsOptions::sErrorMessage.empty();
        t->gameObject().setActive(show);
        if (show) t->text = clsOptions::sErrorMessage;
    }
}

void LoginController::RefreshLanguage(const std::string& language) {
    clsOptions::language = language;
    for (const auto& l : kLabelTexts)
        if (auto* t = (labels.*(l.label)).get()) t->text = l.text();
    show(pnlLanguage, false);
}

void LoginController::startUp() {
    endFlow();  // a new screen: nothing runs on it yet
    RefreshLanguage(clsOptions::language);
    show(pnlDownloadNewVersion, false);
    show(pnlLanguage, false);
    if (!services().facebookLogin) {
        spdlog::warn("The Facebook login is not available");
    } else if (services().facebookLogin->isInitialized()) {
        services().facebookLogin->activateApp();
    } else {
        const engine::Lifetime life = lifetime();
        services().facebookLogin->init(
            [this, life] {
                if (!life.expired()) InitCallback();
            },
            // Holds nothing of the screen: the login keeps it for the whole run.
            [](bool isGameShown) { engine::time().timeScale = isGameShown ? 1.f : 0.f; });
    }
    show(underConstruction, false);
    show(pnlLoading, true);
    auth().checkDependenciesAsync().continueWith(lifetime(), [this](const backend::Task<backend::DependencyStatus>& t) {
        onDependencies(t.succeeded() ? t.result() : backend::DependencyStatus::UnavailableOther);
    });
}

void LoginController::onDependencies(backend::DependencyStatus status) {
    if (status != backend::DependencyStatus::Available) {
        show(pnlLoading, false);
        spdlog::error("Could not resolve all dependencies: the sign-in service is not available");
        return;
    }
    clsOptions::mirrorServices(services());
    // Without a network, or after the connection was lost elsewhere, a remembered player is not
    // signed in by itself: the screen stays here with its notice, and the player goes on by one of
    // the ways in once the network is back (signing in again on the same account).
    const bool connectionLost = clsOptions::connectionError || !services().reachability->internetReachable();
    if (connectionLost && auth().currentUser())
        spdlog::info("No connection: the remembered player is not signed in automatically");
    if (auto user = auth().currentUser(); user && !connectionLost) {
        if (auto* music = BackgroundLoginMusic.get()) music->stop();
        clsOptions::userID = user->userId;
        if (!beginFlow()) return;
        LogInSuccessfull();
        return;
    }
    if (!clsOptions::fromLogout) show(pnlLanguage, true);
    show(pnlLoading, false);
    if (auto* music = BackgroundLoginMusic.get()) music->play();
}

// The callback brings no result of its own, so the service is asked whether the initialization
// worked.
void LoginController::InitCallback() {
    const auto& facebook = services().facebookLogin;
    if (facebook && facebook->isInitialized()) facebook->activateApp();
    else spdlog::error("Failed to initialize the Facebook login");
}

// Entry for a player who is expected to have a record already, hence no tutorial. The id comes
// from the signed-in user, not from clsOptions::userID, and a missing user ends the flow.
void LoginController::LogInSuccessfull() {
    clsOptions::showTutorial = false;
    auto user = auth().currentUser();
    if (!user) {
        spdlog::error("Sign-in: no current user after a successful sign-in");
        gateStopped(true);
        return;
    }
    LoadDataFromCloud(user->userId);
}

// ---- the entry gate ----

void LoginController::LoadDataFromCloud(const std::string& userID) {
    // The database location is set once for the run when the back end is configured.
    clsOptions::pnlDownloadShowed = false;
    if (!backend::isValidKey(userID)) {
        spdlog::error("Entry: the user id is not a valid key");
        gateStopped(true);
        return;
    }
    m_gateUser = userID;
    auto root = services().database->root();
    logAccess(services(), userID);
    root.child(std::string(foundation::kLastAvailableLevel)).getValueAsync().continueWith(lifetime(), [](const backend::Task<backend::DataSnapshot>& t) {
        if (!t.succeeded()) return;
        if (auto level = foundation::valueToInt(t.result().value())) clsOptions::lastAvailableLevel = *level;
    });
    root.child(std::string(foundation::kCurrentVersion)).getValueAsync().continueWith(lifetime(), [this](const backend::Task<backend::DataSnapshot>& t) {
        if (!t.succeeded()) {
            spdlog::error("task non completato");
            return;  // the overlay stays: nothing opens without the switch
        }
        onCurrentVersion(t.result());
    });
}

void LoginController::onCurrentVersion(const backend::DataSnapshot& snapshot) {
    switch (versionGate(snapshot.value(), engine::Application::version())) {
        case VersionGate::Stop:
            spdlog::warn("Entry: CurrentVersion is missing or not a version; entry stops");
            return;
        case VersionGate::NewVersion:
            show(pnlDownloadNewVersion, true);
            return;
        case VersionGate::Open:
            break;
    }
    services().database->reference(std::string(foundation::kUnderMaintenance)).getValueAsync().continueWith(
        lifetime(), [this](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) {
                spdlog::error("task non completato");
                return;
            }
            onUnderMaintenance(t.result());
        });
}

void LoginController::onUnderMaintenance(const backend::DataSnapshot& snapshot) {
    switch (maintenanceGate(snapshot.value())) {
        case MaintenanceGate::Stop:
            spdlog::warn("Entry: UnderMaintenance is missing; entry stops");
            return;
        case MaintenanceGate::Closed: {
            show(underConstruction, true);
            if (auto* notice = underConstruction.get(); notice && !notice->children().empty())
                if (auto* text = notice->children().front()->getComponent<engine::ui::Text>())
                    text->text = maintenanceText(foundation::valueText(snapshot.value()).value_or(""));
            return;
        }
        case MaintenanceGate::Open:
            break;
    }
    show(underConstruction, false);
    const std::string userID = m_gateUser;
    services().database->root().child(std::string(foundation::kPlayers)).orderByKey().equalTo(userID).getValueAsync().continueWith(
        lifetime(), [this, userID](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) {
                spdlog::error("task non completato");
                gateStopped(true);
                return;
            }
            onRecord(userID, t.result());
        });
}

void LoginController::onRecord(const std::string& userID, const backend::DataSnapshot& snapshot) {
    // The query answers with the Player node and the match below it, so the record is found under
    // the user's id. Without a JSON object there, readRecord returns nothing and entry ends.
    auto values = readRecord(snapshot.child(userID).value());
    if (!values) {
        spdlog::warn("Entry: no complete player record for this account");
        gateStopped(true);
        return;
    }
    // Assigned only after the whole record was accepted, so a rejected one leaves the previous
    // values untouched.
    record = *values;
    SetInfoFromCloud();
}

void LoginController::gateStopped(bool hideLoading) {
    if (hideLoading) show(pnlLoading, false);
    endFlow();
}

void LoginController::SetInfoFromCloud() {
    clsOptions::carNameSelected = engine::Resources::loadSprite("Sprites/" + record.carDefaultFromCloud);
    clsOptions::pilotName = record.pilotNameFromCloud;
    clsOptions::userCountry = record.countryFromCloud;
    clsOptions::nTurbo = record.nTurboFromCloud;
    clsOptions::difficulty = record.difficultyFromCloud;
    clsOptions::nToken = record.nTokenFromCloud;
    clsOptions::myWrenchPacks = record.nWrenchPacksFromCloud;
    clsOptions::myGasolinePacks = record.nGasPacksFromCloud;
    clsOptions::myTurboPacks = record.nTurboPacksFromCloud;
    clsOptions::MusicAudioOn = record.MusicOnFromCloud;
    clsOptions::FXAudioOn = record.FXOnFromCloud;
    clsOptions::controlMode = record.controlModeFromCloud;
    clsOptions::language = record.languageFromCloud;
    clsOptions::nMaxTurbo = record.nMaxTurboFromCloud;
    clsOptions::engineFactor = record.EngineFactorFromCloud;
    clsOptions::fuelFactor = record.FuelFactorFromCloud;
    clsOptions::connectionError = false;
    foundation::loadScene(services(), foundation::kMainMenuScene);
}

backend::Auth& LoginController::auth() { return *services().auth; }
