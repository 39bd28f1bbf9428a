#include "platform/services/ProviderLogin.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/backend/TokenIssuer.hpp"
#include "platform/core/Paths.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "platform/core/Services.hpp"

namespace services {

namespace {

using engine::Color;
using engine::GameObject;
namespace ui = engine::ui;

struct ProviderState {
    std::mutex mutex;
    ProviderOptions options;
    bool facebookInitialized = false;
    FacebookLogin::HideCallback facebookOnHide;
    std::string facebookToken;
    GoogleSignInConfiguration googleConfiguration;
    bool googleSignedIn = false;
    bool testAnswerSet = false;
    std::optional<ProviderAccount> testAnswer;
    // The dialog showing now: its callback runs once, when it closes.
    std::function<void(std::optional<ProviderAccount>)> onDialogClosed;
    engine::ObjectRef dialog;
};

ProviderState& state() {
    static ProviderState s;
    return s;
}

std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool plausibleEmail(const std::string& e) {
    const auto at = e.find('@');
    if (e.size() > 254 || at == std::string::npos || at == 0 || e.find('.', at) == std::string::npos ||
        e.back() == '.')
        return false;
    for (unsigned char c : e)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// The device's network, as the running game's context reports it.
bool deviceOnline() {
    if (!engine::Engine::hasCurrent()) return true;
    return engine::Engine::current().services().reachability->internetReachable();
}

int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::filesystem::path keyFolder() {
    std::lock_guard l(state().mutex);
    const auto& d = state().options.dataDir;
    return d.empty() ? core::Paths::dataFolder() : std::filesystem::path(d);
}

// Clears the pending callback when the dialog goes away with its scene.
class DialogGuard : public engine::Component {
public:
    void onDestroy() override {
        auto& s = state();
        if (s.dialog.id() == gameObject().id()) {
            s.dialog = nullptr;
            s.onDialogClosed = nullptr;
        }
    }
};

void closeDialog(std::optional<ProviderAccount> answer) {
    auto& s = state();
    auto done = std::move(s.onDialogClosed);
    s.onDialogClosed = nullptr;
    if (auto* d = s.dialog.get()) {
        s.dialog = nullptr;
        d->world().destroy(d);
    }
    if (done) done(std::move(answer));
}

// The stand-in provider's screen: an e-mail and a name, Continue and Cancel.
void showDialog(const std::string& provider, std::function<void(std::optional<ProviderAccount>)> onClosed) {
    auto& s = state();
    if (s.testAnswerSet) {
        auto answer = s.testAnswer;
        s.testAnswerSet = false;
        s.testAnswer.reset();
        core::MainQueue::global().post([onClosed, answer] { onClosed(answer); });
        return;
    }
    if (!engine::hasWorld() || s.onDialogClosed) {
        core::MainQueue::global().post([onClosed] { onClosed(std::nullopt); });
        return;
    }
    auto& canvas = ui::createCanvas(engine::world(), "ProviderDialog", 1000);
    GameObject& root = canvas.gameObject();
    root.addComponent<DialogGuard>();
    ui::createPanel(root, "pnlProviderShade", Color::rgb(0, 0, 0, 200));
    const bool facebook = provider == backend::kFacebookIssuer;
    const Color brand = facebook ? Color::rgb(59, 89, 152) : Color::rgb(66, 133, 244);
    auto& box = ui::createPanel(root, "pnlProviderBox", Color::rgb(250, 250, 252));
    box.rectTransform().place({0.5f, 0.5f}, {0, 0}, {900, 900});
    GameObject& b = box.gameObject();
    auto& header = ui::createPanel(b, "pnlProviderHeader", brand);
    header.rectTransform().stretchWidth(1, 0, 170);
    auto& title = ui::createText(header.gameObject(), "txtProviderTitle",
                                 facebook ? "Log in with Facebook" : "Sign in with Google", 56, Color::white());
    title.bold = true;
    title.rectTransform().stretch();
    auto& note = ui::createText(b, "txtProviderNote",
                                "Stand-in provider on this computer:\nthe account below signs you in.", 36,
                                Color::rgb(70, 74, 84));
    note.rectTransform().stretchWidth(1, -190, 110, 40, 40);
    auto& email = ui::createInputField(b, "InProviderEmail", "E-mail of the account", 44);
    email.rectTransform().place({0.5f, 1}, {0, -380}, {780, 120});
    email.characterLimit = 254;
    auto& name = ui::createInputField(b, "InProviderName", "Name (optional)", 44);
    name.rectTransform().place({0.5f, 1}, {0, -530}, {780, 120});
    name.characterLimit = 40;
    auto& error = ui::createText(b, "txtProviderError", "", 36, Color::rgb(200, 40, 40));
    error.rectTransform().stretchWidth(1, -625, 60, 40, 40);
    auto& cont = ui::createButton(b, "btnProviderContinue", "CONTINUE", brand, 48);
    cont.rectTransform().place({0.5f, 0}, {190, 90}, {360, 130});
    if (auto* label = cont.gameObject().findChild("Text"))
        if (auto* t = label->getComponent<ui::Text>()) t->color = Color::white();
    auto& cancel = ui::createButton(b, "btnProviderCancel", "CANCEL", Color::rgb(220, 222, 228), 48);
    cancel.rectTransform().place({0.5f, 0}, {-190, 90}, {360, 130});

    s.dialog = &root;
    s.onDialogClosed = std::move(onClosed);
    engine::Ref<ui::InputField> emailRef(&email), nameRef(&name);
    engine::Ref<ui::Text> errorRef(&error);
    cont.onClick.addListener([emailRef, nameRef, errorRef] {
        if (!emailRef) return;
        ProviderAccount a;
        a.email = emailRef->text();
        a.name = nameRef ? nameRef->text() : std::string();
        while (!a.email.empty() && a.email.back() == ' ') a.email.pop_back();
        while (!a.email.empty() && a.email.front() == ' ') a.email.erase(a.email.begin());
        if (!plausibleEmail(a.email)) {
            if (errorRef) errorRef->text = "Type the e-mail address of the account.";
            return;
        }
        closeDialog(a);
    });
    cancel.onClick.addListener([] { closeDialog(std::nullopt); });
}

std::string sign(const std::string& issuer, const std::string& audience, const ProviderAccount& account,
                 long long lifetime) {
    backend::TokenIssuer issuerKey(keyFolder());
    if (!issuerKey.isReady()) {
        spdlog::error("sign-in stand-in: {}", issuerKey.error());
        return {};
    }
    backend::TokenClaims c;
    c.issuer = issuer;
    c.audience = audience;
    c.subject = lowerAscii(account.email);
    c.email = account.email;
    c.name = account.name;
    c.issuedAt = unixNow();
    c.expiresAt = c.issuedAt + lifetime;
    return issuerKey.issue(c);
}

}  // namespace

void configureProviders(ProviderOptions options) {
    std::lock_guard l(state().mutex);
    state().options = std::move(options);
}

// ---- Facebook ----

bool FacebookLogin::isInitialized() { return state().facebookInitialized; }

void FacebookLogin::init(InitCallback onInit, HideCallback onHide) {
    state().facebookInitialized = true;
    state().facebookOnHide = std::move(onHide);
    if (onInit) core::MainQueue::global().post(std::move(onInit));
}

void FacebookLogin::activateApp() { spdlog::debug("Facebook stand-in: app activated"); }

bool FacebookLogin::isLoggedIn() { return !state().facebookToken.empty(); }

std::string FacebookLogin::currentAccessToken() { return state().facebookToken; }

void FacebookLogin::logInWithReadPermissions(const std::vector<std::string>& /*permissions*/, LoginCallback onClosed) {
    if (!deviceOnline()) {
        core::MainQueue::global().post([onClosed] {
            if (onClosed) onClosed({false, "No internet connection."});
        });
        return;
    }
    if (state().facebookOnHide) state().facebookOnHide(false);
    showDialog(backend::kFacebookIssuer, [onClosed](std::optional<ProviderAccount> account) {
        auto& s = state();
        FacebookLoginResult r;
        if (!account) {
            r.cancelled = true;
        } else {
            std::string appId;
            long long lifetime;
            {
                std::lock_guard l(s.mutex);
                appId = s.options.facebookAppId.empty() ? backend::kDefaultFacebookAudience : s.options.facebookAppId;
                lifetime = s.options.tokenLifetimeSeconds;
            }
            s.facebookToken = sign(backend::kFacebookIssuer, appId, *account, lifetime);
            if (s.facebookToken.empty()) r.error = "The Facebook login is not available.";
        }
        if (s.facebookOnHide) s.facebookOnHide(true);
        if (onClosed) onClosed(r);
    });
}

void FacebookLogin::logOut() { state().facebookToken.clear(); }

// ---- Google ----

const char* googleSignInStatusName(GoogleSignInStatus status) {
    switch (status) {
        case GoogleSignInStatus::Success: return "Success";
        case GoogleSignInStatus::Canceled: return "Canceled";
        case GoogleSignInStatus::DeveloperError: return "DeveloperError";
        case GoogleSignInStatus::NetworkError: return "NetworkError";
        case GoogleSignInStatus::InternalError: return "InternalError";
    }
    return "InternalError";
}

void GoogleSignIn::setConfiguration(const GoogleSignInConfiguration& configuration) {
    std::lock_guard l(state().mutex);
    state().googleConfiguration = configuration;
}

GoogleSignInConfiguration GoogleSignIn::configuration() {
    std::lock_guard l(state().mutex);
    return state().googleConfiguration;
}

backend::Task<GoogleSignInResult> GoogleSignIn::signIn() {
    backend::TaskSource<GoogleSignInResult> source;
    const auto config = configuration();
    auto fail = [source](GoogleSignInStatus status, std::string message) mutable {
        GoogleSignInResult r;
        r.status = status;
        r.message = std::move(message);
        source.setResult(r);
    };
    if (!deviceOnline()) {
        fail(GoogleSignInStatus::NetworkError, "No internet connection.");
        return source.task();
    }
    showDialog(backend::kGoogleIssuer, [source, config, fail](std::optional<ProviderAccount> account) mutable {
        if (!account) {
            GoogleSignInResult r;
            r.status = GoogleSignInStatus::Canceled;
            r.message = "The sign-in was cancelled.";
            source.setResult(r);
            return;
        }
        if (config.webClientId.empty()) {
            fail(GoogleSignInStatus::DeveloperError, "No web client id is configured.");
            return;
        }
        long long lifetime;
        {
            std::lock_guard l(state().mutex);
            lifetime = state().options.tokenLifetimeSeconds;
        }
        GoogleSignInResult r;
        r.status = GoogleSignInStatus::Success;
        r.user.email = config.requestEmail ? account->email : std::string();
        r.user.displayName = account->name;
        if (config.requestIdToken) {
            r.user.idToken = sign(backend::kGoogleIssuer, config.webClientId, *account, lifetime);
            if (r.user.idToken.empty()) {
                r.status = GoogleSignInStatus::InternalError;
                r.signInError = false;
                r.message = "The stand-in provider has no signing key.";
                source.setResult(r);
                return;
            }
        }
        if (config.requestAuthCode) r.user.authCode = "stand-in";
        state().googleSignedIn = true;
        source.setResult(r);
    });
    return source.task();
}

void GoogleSignIn::signOut() { state().googleSignedIn = false; }
void GoogleSignIn::disconnect() { state().googleSignedIn = false; }
bool GoogleSignIn::isSignedIn() { return state().googleSignedIn; }

// ---- dialog ----

bool ProviderDialog::isOpen() { return static_cast<bool>(state().dialog); }

void ProviderDialog::answerNextWith(std::optional<ProviderAccount> account) {
    state().testAnswerSet = true;
    state().testAnswer = std::move(account);
}

void ProviderDialog::resetForTesting() {
    auto& s = state();
    s.facebookInitialized = false;
    s.facebookOnHide = nullptr;
    s.facebookToken.clear();
    s.googleSignedIn = false;
    s.testAnswerSet = false;
    s.testAnswer.reset();
    s.onDialogClosed = nullptr;
    s.dialog = nullptr;
}

std::string ProviderDialog::signToken(const std::string& issuer, const std::string& audience,
                                      const ProviderAccount& account, long long lifetimeSeconds) {
    return sign(issuer, audience, account, lifetimeSeconds);
}

}  // namespace services
