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
    engine::Ref<engine::ui::Text> LoginController::Labels::*label;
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

// The node at a key below the record ("UnlockedCars/3/blue/nTurbo"); nothing when a step is absent.
const json* nodeAt(const json& record, std::string_view path) {
    const json* v = &record;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string k(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!v->is_object()) return nullptr;
        auto it = v->find(k);
        if (it == v->end()) return nullptr;
        v = &*it;
    }
    return v;
}

// A value of the record read as its text; nothing when absent or not a scalar.
std::optional<std::string> textAt(const json& record, std::string_view path) {
    const json* v = nodeAt(record, path);
    return v ? foundation::valueText(*v) : std::nullopt;
}

// An optional value: absent takes the creation default; present but unreadable too, with a log line.
template <typename T, typename Parse>
T optionalValue(const json& record, std::string_view path, T fallback, Parse parse, const char* what) {
    const json* v = nodeAt(record, path);
    if (!v || v->is_null()) return fallback;
    if (auto parsed = parse(*v)) return *parsed;
    spdlog::warn("Player record: {} is not readable; the default is used", what);
    return fallback;
}

}  // namespace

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
    configuration.webClientId = webClientId.empty() && google ? google->webClientId() : webClientId;
    configuration.requestIdToken = true;
    if (InitFacebook) startUp();
}

void LoginController::start() {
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

void LoginController::InitCallback() {
    const auto& facebook = services().facebookLogin;
    if (facebook && facebook->isInitialized()) facebook->activateApp();
    else spdlog::error("Failed to initialize the Facebook login");
}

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

LoginController::VersionGate LoginController::versionGate(const json& stored, const std::string& appVersion) {
    auto text = foundation::valueText(stored);
    if (!text) return VersionGate::Stop;
    auto order = foundation::compareVersions(*text, appVersion);
    if (!order) return VersionGate::Stop;
    return *order > 0 ? VersionGate::NewVersion : VersionGate::Open;
}

LoginController::MaintenanceGate LoginController::maintenanceGate(const json& stored) {
    auto text = foundation::valueText(stored);
    if (!text) return MaintenanceGate::Stop;
    return *text == "0" ? MaintenanceGate::Open : MaintenanceGate::Closed;
}

std::string LoginController::maintenanceText(const std::string& minutes) {
    return "PLEASE\n COME BACK IN: \n" + minutes + " MINUTES";
}

std::optional<LoginController::RecordValues> LoginController::readRecord(const json& r) {
    if (!r.is_object()) return std::nullopt;
    namespace keys = foundation::record;
    RecordValues v;
    auto country = textAt(r, keys::kCountry);
    auto pilota = textAt(r, keys::kPilota);
    auto difficulty = foundation::parseInt(textAt(r, keys::kCurrentDifficulty).value_or(""));
    if (!country || !pilota || !difficulty || *difficulty < 1 || *difficulty > 5) return std::nullopt;
    const int d = *difficulty;
    auto car = textAt(r, keys::carSelected(d));
    // The car id becomes a picture path and a database key.
    if (!car || !foundation::isSafePictureName(*car)) return std::nullopt;
    auto tokens = foundation::parseInt(textAt(r, keys::tokens(d)).value_or(""));
    if (!tokens) return std::nullopt;
    v.countryFromCloud = *country;
    v.pilotNameFromCloud = *pilota;
    v.difficultyFromCloud = *difficulty;
    v.carDefaultFromCloud = *car;
    v.nTokenFromCloud = *tokens;
    auto toInt = [](const json& j) { return foundation::valueToInt(j); };
    auto toFloat = [](const json& j) { return foundation::valueToFloat(j); };
    auto toText = [](const json& j) { return foundation::valueText(j); };
    namespace carKey = foundation::carKey;
    namespace fresh = foundation::newRecord;
    v.nTurboFromCloud = optionalValue(r, keys::carValue(d, *car, carKey::kTurbo), fresh::kTurbo, toInt, "nTurbo");
    v.nMaxTurboFromCloud = optionalValue(r, keys::carValue(d, *car, carKey::kMaxTurbo), fresh::kMaxTurbo, toInt, "nMaxTurbo");
    v.EngineFactorFromCloud = optionalValue(r, keys::carValue(d, *car, carKey::kEngineFactor),
                                            static_cast<float>(fresh::kEngineFactor), toFloat, "EngineFactor");
    v.FuelFactorFromCloud = optionalValue(r, keys::carValue(d, *car, carKey::kFuelFactor),
                                          static_cast<float>(fresh::kFuelFactor), toFloat, "FuelFactor");
    v.nWrenchPacksFromCloud = optionalValue(r, keys::packs(d, keys::kWrenchPack), 0, toInt, "myPacks wrench");
    v.nGasPacksFromCloud = optionalValue(r, keys::packs(d, keys::kGasolinePack), 0, toInt, "myPacks gasoline");
    v.nTurboPacksFromCloud = optionalValue(r, keys::packs(d, keys::kTurboPack), 0, toInt, "myPacks turbo");
    v.MusicOnFromCloud = optionalValue(r, keys::kMusicOn, fresh::kSoundOn, toInt, "MusicOn") != 0;
    v.FXOnFromCloud = optionalValue(r, keys::kFxOn, fresh::kSoundOn, toInt, "FXOn") != 0;
    v.controlModeFromCloud = optionalValue(r, keys::kControlMode, std::string(fresh::kControlMode), toText, "controlMode");
    v.languageFromCloud = optionalValue(r, keys::kLanguage, std::string(fresh::kLanguage), toText, "Language");
    return v;
}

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
    auto values = readRecord(snapshot.child(userID).value());
    if (!values) {
        spdlog::warn("Entry: no complete player record for this account");
        gateStopped(true);
        return;
    }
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
