/*
 * Signs a player in with an account typed into an in-game dialog and turns that account into a
 * signed identity token. Both logins share one ProviderDialog: they check online(), call show(),
 * and when its callback brings an account they have signToken() make the token. Only one dialog
 * can be pending at a time, and the stored onDialogClosed callback marks it. Callbacks hold the
 * logins' own state strongly but the ProviderDialog weakly, so a login object may go away while
 * its dialog is still open.
 */
#include "platform/services/ProviderLogin.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>

#include "platform/backend/TokenIssuer.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Reachability.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace services {

// Held through a shared_ptr so that the button listeners and DialogGuard can watch it weakly and
// do nothing once the owner is gone.
struct ProviderDialog::State {
    ProviderOptions options;
    std::shared_ptr<core::Reachability> reachability;
    // Kept apart from testAnswer because an empty testAnswer is itself an answer: a cancel.
    bool testAnswerSet = false;
    std::optional<ProviderAccount> testAnswer;
    // The dialog showing now: its callback runs once, when it closes.
    std::function<void(std::optional<ProviderAccount>)> onDialogClosed;
    engine::ObjectRef dialog;
};

// Shared with the login callback, which can therefore still store a token after the FacebookLogin
// object is destroyed.
struct FacebookLogin::State {
    bool initialized = false;
    HideCallback onHide;
    std::string token;
};

namespace {

using engine::Color;
using engine::GameObject;
namespace ui = engine::ui;
using DialogState = ProviderDialog::State;

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool plausibleEmail(const std::string& e) {
    const auto at = e.find('@');
    // The order matters: an empty string already stops at the npos test, so back() is never called
    // on it.
    if (e.size() > 254 || at == std::string::npos || at == 0 || e.find('.', at) == std::string::npos ||
        e.back() == '.')
        return false;
    // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would be negative
    // and be refused as control characters.
    for (unsigned char c : e)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Clears the pending callback when the dialog goes away with its scene.
class DialogGuard : public engine::Component {
public:
    std::weak_ptr<DialogState> owner;
    // The id check keeps the guard of an earlier dialog from wiping the callback of a newer one
    // that uses the same state.
    void onDestroy() override {
        auto s = owner.lock();
        if (s && s->dialog.id() == gameObject().id()) {
            s->dialog = nullptr;
            s->onDialogClosed = nullptr;
        }
    }
};

// Clears the state before it runs the callback, so the callback finds no dialog pending and may
// call show() again at once. A second close finds no callback and answers nothing.
void closeDialog(const std::shared_ptr<DialogState>& s, std::optional<ProviderAccount> answer) {
    auto done = std::move(s->onDialogClosed);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly; show()
    // relies on that test.
    s->onDialogClosed = nullptr;
    if (auto* d = s->dialog.get()) {
        s->dialog = nullptr;
        d->world().destroy(d);
    }
    if (done) done(std::move(answer));
}

// The stand-in provider's screen: an e-mail and a name, Continue and Cancel.
void buildDialog(const std::shared_ptr<DialogState>& s, const std::string& provider) {
    auto& canvas = ui::createCanvas(engine::world(), "ProviderDialog", 1000);
    GameObject& root = canvas.gameObject();
    root.addComponent<DialogGuard>().owner = s;
    ui::createPanel(root, "pnlProviderShade", Color::rgb(0, 0, 0, 200));
    // Any issuer other than Facebook's gets the Google title and colour.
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
    // This field and the name field below sit 150 units apart and are 120 high, which leaves a gap
    // of 30.
    email.rectTransform().place({0.5f, 1}, {0, -380}, {780, 120});
    // The same limit as in plausibleEmail(), so a typed address does not fail there for its
    // length.
    email.characterLimit = 254;
    auto& name = ui::createInputField(b, "InProviderName", "Name (optional)", 44);
    name.rectTransform().place({0.5f, 1}, {0, -530}, {780, 120});
    name.characterLimit = 40;
    auto& error = ui::createText(b, "txtProviderError", "", 36, Color::rgb(200, 40, 40));
    error.rectTransform().stretchWidth(1, -625, 60, 40, 40);
    auto& cont = ui::createButton(b, "btnProviderContinue", "CONTINUE", brand, 48);
    cont.rectTransform().place({0.5f, 0}, {190, 90}, {360, 130});
    // The label is looked up as a child named "Text"; if it is not found, the button merely keeps
    // its default text colour.
    if (auto* label = cont.gameObject().findChild("Text"))
        if (auto* t = label->getComponent<ui::Text>()) t->color = Color::white();
    auto& cancel = ui::createButton(b, "btnProviderCancel", "CANCEL", Color::rgb(220, 222, 228), 48);
    cancel.rectTransform().place({0.5f, 0}, {-190, 90}, {360, 130});

    // From here on isOpen() reports the dialog and closeDialog() can find it to destroy it.
    s->dialog = &root;
    std::weak_ptr<DialogState> weak = s;
    engine::Ref<ui::InputField> emailRef(&email), nameRef(&name);
    engine::Ref<ui::Text> errorRef(&error);
    // A refused address leaves the dialog open and its callback pending, so the player can correct
    // it and press again. Only outer spaces of the e-mail are trimmed; the name is taken as typed.
    cont.onClick.addListener([weak, emailRef, nameRef, errorRef] {
        auto s = weak.lock();
        if (!s || !emailRef) return;
        ProviderAccount a;
        a.email = emailRef->text();
        a.name = nameRef ? nameRef->text() : std::string();
        while (!a.email.empty() && a.email.back() == ' ') a.email.pop_back();
        while (!a.email.empty() && a.email.front() == ' ') a.email.erase(a.email.begin());
        if (!plausibleEmail(a.email)) {
            if (errorRef) errorRef->text = "Type the e-mail address of the account.";
            return;
        }
        // The account holds copies of the texts, because the input fields are destroyed together
        // with the dialog.
        closeDialog(s, a);
    });
    cancel.onClick.addListener([weak] {
        if (auto s = weak.lock()) closeDialog(s, std::nullopt);
    });
}

}  // namespace

// ---- the dialog ----

ProviderDialog::ProviderDialog(ProviderOptions options, std::shared_ptr<core::Reachability> reachability)
    : m_state(std::make_shared<State>()) {
    m_state->options = std::move(options);
    m_state->reachability = std::move(reachability);
}

ProviderDialog::~ProviderDialog() {
    // A dialog still showing stays on screen as a plain panel: its buttons hold the state weakly.
    m_state->onDialogClosed = nullptr;
}

const ProviderOptions& ProviderDialog::options() const { return m_state->options; }

bool ProviderDialog::online() const { return !m_state->reachability || m_state->reachability->internetReachable(); }

bool ProviderDialog::isOpen() const { return static_cast<bool>(m_state->dialog); }

// A prepared test answer comes first, so it works even with no world running. The early answers
// are posted to the main queue instead of being called here, so onClosed does not run before
// show() has returned. They call onClosed unchecked, so it must hold a function.
void ProviderDialog::show(const std::string& provider, std::function<void(std::optional<ProviderAccount>)> onClosed) {
    auto& s = *m_state;
    if (s.testAnswerSet) {
        // Copied out and cleared before posting, so that a show() made from within onClosed does
        // not get the same answer again.
        auto answer = s.testAnswer;
        s.testAnswerSet = false;
        s.testAnswer.reset();
        core::MainQueue::global().post([onClosed, answer] { onClosed(answer); });
        return;
    }
    // The pending callback, not the dialog object, is what marks the dialog as busy.
    if (!engine::hasWorld() || s.onDialogClosed) {
        core::MainQueue::global().post([onClosed] { onClosed(std::nullopt); });
        return;
    }
    buildDialog(m_state, provider);
    s.onDialogClosed = std::move(onClosed);
}

// Calling this again before the next show() replaces the earlier answer; answers do not queue up.
void ProviderDialog::answerNextWith(std::optional<ProviderAccount> account) {
    m_state->testAnswerSet = true;
    m_state->testAnswer = std::move(account);
}

std::string ProviderDialog::signToken(const std::string& issuer, const std::string& audience,
                                      const ProviderAccount& account, long long lifetimeSeconds) const {
    const auto& dataDir = m_state->options.dataDir;
    backend::TokenIssuer issuerKey(dataDir.empty() ? core::Paths::dataFolder() : std::filesystem::path(dataDir));
    // Both logins read the empty string as "no key" and report an error to the game instead of an
    // identity.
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
    // Both times are in Unix seconds: issued at 1000 with the default lifetime of 3600, a token
    // expires at 4600.
    c.expiresAt = c.issuedAt + lifetimeSeconds;
    return issuerKey.issue(c);
}

// ---- Facebook ----

FacebookLogin::FacebookLogin(std::shared_ptr<ProviderDialog> dialog)
    : m_dialog(std::move(dialog)), m_state(std::make_shared<State>()) {}

bool FacebookLogin::isInitialized() const { return m_state->initialized; }

// isInitialized() is true as soon as this returns, before the posted onInit has run. A later call
// replaces the hide callback.
void FacebookLogin::init(InitCallback onInit, HideCallback onHide) {
    m_state->initialized = true;
    m_state->onHide = std::move(onHide);
    if (onInit) core::MainQueue::global().post(std::move(onInit));
}

void FacebookLogin::activateApp() { spdlog::debug("Facebook stand-in: app activated"); }

// There is no separate flag: holding a token is what being logged in means here.
bool FacebookLogin::isLoggedIn() const { return !m_state->token.empty(); }

std::string FacebookLogin::currentAccessToken() const { return m_state->token; }

// The permissions have no effect. Offline, the caller gets an error with cancelled left false, and
// the hide callback is not involved.
void FacebookLogin::logInWithReadPermissions(const std::vector<std::string>& /*permissions*/, LoginCallback onClosed) {
    if (!m_dialog->online()) {
        core::MainQueue::global().post([onClosed] {
            if (onClosed) onClosed({false, "No internet connection."});
        });
        return;
    }
    // Sent before show(), so it also goes out when show() answers without a dialog; the callback
    // below sends the matching true.
    if (m_state->onHide) m_state->onHide(false);
    // Weak because the callback is stored inside the dialog's own state: a strong pointer would
    // form a cycle and keep the dialog alive.
    std::weak_ptr<ProviderDialog> dialog = m_dialog;
    m_dialog->show(backend::kFacebookIssuer, [state = m_state, dialog, onClosed](std::optional<ProviderAccount> account) {
        FacebookLoginResult r;
        if (!account) {
            r.cancelled = true;
        } else if (auto d = dialog.lock()) {
            const auto& o = d->options();
            // A failed signing stores an empty token and so also ends an earlier login, whereas a
            // cancel leaves the earlier token in place.
            state->token = d->signToken(backend::kFacebookIssuer,
                                        o.facebookAppId.empty() ? backend::kDefaultFacebookAudience : o.facebookAppId,
                                        *account, o.tokenLifetimeSeconds);
            if (state->token.empty()) r.error = "The Facebook login is not available.";
        } else {
            r.error = "The Facebook login is not available.";
        }
        // The game is told that it is visible again before it receives the result.
        if (state->onHide) state->onHide(true);
        if (onClosed) onClosed(r);
    });
}

void FacebookLogin::logOut() { m_state->token.clear(); }

// ---- Google ----

const char* googleSignInStatusName(GoogleSignInStatus status) {
    // Without a default case the compiler can warn about a new status that is not handled; the
    // return below covers values outside the enum.
    switch (status) {
        case GoogleSignInStatus::Success: return "Success";
        case GoogleSignInStatus::Canceled: return "Canceled";
        case GoogleSignInStatus::DeveloperError: return "DeveloperError";
        case GoogleSignInStatus::NetworkError: return "NetworkError";
        case GoogleSignInStatus::InternalError: return "InternalError";
    }
    return "InternalError";
}

GoogleSignIn::GoogleSignIn(std::shared_ptr<ProviderDialog> dialog, std::string webClientId)
    : m_dialog(std::move(dialog)), m_webClientId(std::move(webClientId)) {}

void GoogleSignIn::setConfiguration(const GoogleSignInConfiguration& configuration) { m_configuration = configuration; }

GoogleSignInConfiguration GoogleSignIn::configuration() const { return m_configuration; }

// Failures do not fault the task: each one sets a result whose status and message tell what went
// wrong.
backend::Task<GoogleSignInResult> GoogleSignIn::signIn() {
    backend::TaskSource<GoogleSignInResult> source;
    // A copy, so setConfiguration() during an open dialog does not change the sign-in already
    // running.
    const auto config = m_configuration;
    auto fail = [source](GoogleSignInStatus status, std::string message, bool signInError = true) mutable {
        GoogleSignInResult r;
        r.status = status;
        r.signInError = signInError;
        r.message = std::move(message);
        source.setResult(r);
    };
    if (!m_dialog->online()) {
        fail(GoogleSignInStatus::NetworkError, "No internet connection.");
        return source.task();
    }
    std::weak_ptr<ProviderDialog> dialog = m_dialog;
    // The callback captures the shared flag instead of this, so it stays valid if the GoogleSignIn
    // is destroyed first.
    m_dialog->show(backend::kGoogleIssuer, [source, config, fail, dialog, signedIn = m_signedIn](
                                               std::optional<ProviderAccount> account) mutable {
        if (!account) {
            fail(GoogleSignInStatus::Canceled, "The sign-in was cancelled.");
            return;
        }
        // The id comes from the configuration, not from m_webClientId, so setConfiguration() must
        // supply one before signIn(). It is checked after the dialog, so a cancel is reported as
        // Canceled even without an id.
        if (config.webClientId.empty()) {
            fail(GoogleSignInStatus::DeveloperError, "No web client id is configured.");
            return;
        }
        auto d = dialog.lock();
        if (!d) {
            fail(GoogleSignInStatus::InternalError, "The stand-in provider is gone.", false);
            return;
        }
        GoogleSignInResult r;
        r.status = GoogleSignInStatus::Success;
        r.user.email = config.requestEmail ? account->email : std::string();
        r.user.displayName = account->name;
        if (config.requestIdToken) {
            r.user.idToken = d->signToken(backend::kGoogleIssuer, config.webClientId, *account, d->options().tokenLifetimeSeconds);
            // Returns before the signed-in flag is set, so a failed signing leaves the earlier
            // sign-in state as it was.
            if (r.user.idToken.empty()) {
                fail(GoogleSignInStatus::InternalError, "The stand-in provider has no signing key.", false);
                return;
            }
        }
        if (config.requestAuthCode) r.user.authCode = "stand-in";
        *signedIn = true;
        source.setResult(r);
    });
    return source.task();
}

void GoogleSignIn::signOut() { *m_signedIn = false; }
void GoogleSignIn::disconnect() { *m_signedIn = false; }
bool GoogleSignIn::isSignedIn() const { return *m_signedIn; }

// ---- the context ----

void installProviders(core::Services& services, ProviderOptions options, std::string googleWebClientId) {
    // The reachability pointer is taken once, here, so the context must already hold it. Because
    // both logins share this dialog, one that asks while the other's dialog is pending gets a
    // cancel.
    auto dialog = std::make_shared<ProviderDialog>(std::move(options), services.reachability);
    services.facebookLogin = std::make_shared<FacebookLogin>(dialog);
    services.googleSignIn = std::make_shared<GoogleSignIn>(dialog, std::move(googleWebClientId));
}

}  // namespace services
