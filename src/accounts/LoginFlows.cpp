// The login screen's ways in: e-mail, anonymous, Facebook and Google, each to log in or to create a
// player; the sign-up check, the new record, the password-reset mail and the pause while a provider
// dialog covers the game.
#include <spdlog/spdlog.h>

#include "accounts/CountriesFlags.hpp"
#include "accounts/LoginController.hpp"
#include "accounts/PanelLoginController.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Time.hpp"
#include "widgets/NullSafe.hpp"

using widgets::show;

namespace {


// A field that is not bound reads as empty, so the checks on the input decide what happens and no
// caller has to test the reference.
std::string textOf(const engine::Ref<engine::ui::InputField>& field) {
    auto* f = field.get();
    return f ? f->text() : std::string();
}

// Blanks inside the text stay: "  Ann Lee \n" becomes "Ann Lee". Once a first non-blank is found,
// a last one exists too, so the length is at least 1.
std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

// ---- the flow guard ----

bool LoginController::flowRunning() { return s_flow.running(); }

// The guard is shared by all controllers of the screen. A path that got true here has to end in
// stopFlow or refuse, or pass on to the entry gate; otherwise later taps on any sign-in button do
// nothing.
bool LoginController::beginFlow() {
    return s_flow.begin();
}

// Dropping the checked sign-up data along with the flow keeps the name and country of an abandoned
// sign-up out of the next one, and makes a late AuthCallbackSignin return at once.
void LoginController::endFlow() {
    s_flow.end();
    m_signup.reset();
}

// ---- common steps ----

void LoginController::playClick() {
    if (auto* fx = buttonClickFX.get()) fx->play();
}

void LoginController::showLoading(bool on) { show(pnlLoading, on); }

void LoginController::stopFlow() {
    showLoading(false);
    endFlow();
}

void LoginController::refuse(const std::string& message) {
    setError(message);
    stopFlow();
}

// Only stores the text in the shared game state; no label is touched here. An empty message clears
// the previous one.
void LoginController::setError(const std::string& message) { clsOptions::sErrorMessage = message; }

// The answer arrives later, so it is tied to this component's lifetime: the lambda holds a bare
// this. When the check fails, next is not called and the flow ends, so callers need no failure
// branch of their own.
void LoginController::withDependencies(std::function<void()> next) {
    auth().checkDependenciesAsync().continueWith(
        lifetime(), [this, next = std::move(next)](const backend::Task<backend::DependencyStatus>& t) {
            if (!t.succeeded() || t.result() != backend::DependencyStatus::Available) {
                spdlog::error("Could not resolve all dependencies: the sign-in service is not available");
                stopFlow();
                return;
            }
            // Has to come before next, which may already rely on the mirrored services.
            clsOptions::mirrorServices(services());
            next();
        });
}

// The checks that need no network come first, and the database is asked only about a name that
// already passed them. A refusal ends the whole flow, and next runs only with data that passed
// everything.
void LoginController::signupCheck(std::function<void(SignupData)> next) {
    const std::string name = textOf(InNomePilota);
    const std::string country = txtCountryCode ? txtCountryCode->text : std::string();
    // A name of blanks only is no name.
    if (trimmed(name).empty()) return refuse("Driver name missing!");
    // The filter is used as a test and not as a correction: a name it would alter is refused, so
    // the player never ends up with a name they did not type, apart from its case.
    if (filterPilotName(name) != name) return refuse(Multilanguage::DriverNameRules());
    if (country.empty()) return refuse("Please select your country!");
    if (!CountriesFlags::isCountryCode(country)) {
        spdlog::warn("Sign-up: the country is not one of the country codes");
        return refuse("Please select your country!");
    }
    // Names are stored in upper case, so the lookup must use upper case too: "Rossi" and "ROSSI"
    // both search for "ROSSI" and count as the same name.
    SignupData data{foundation::toUpperAscii(name), country};
    services().database->root().child(std::string(foundation::kPlayers)).orderByChild(std::string(foundation::record::kPilota)).equalTo(data.pilota).getValueAsync().continueWith(
        lifetime(), [this, data, next = std::move(next)](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) {
                spdlog::error("task non completato");
                stopFlow();
                return;
            }
            if (t.result().childrenCount() > 0) return refuse("Driver name already exists!");
            // Kept in the member because the record is written several answers later, when
            // CreateSuccessfull reads it; endFlow clears it.
            m_signup = data;
            next(data);
        });
}

// Shared end of the account step for all providers. Login, Signup and GoogleSignup put a failure
// into the error message; the two remaining outcomes only log it. A failure ends the flow, while a
// success leaves it running for the next step.
void LoginController::accountOutcome(const backend::Task<backend::User>& task, Outcome outcome) {
    const bool shows = outcome == Outcome::Login || outcome == Outcome::Signup || outcome == Outcome::GoogleSignup;
    if (!task.succeeded()) {
        if (task.isCanceled()) {
            if (outcome == Outcome::Login) setError("Error occured, login was cancelled!");
            else if (shows) setError("Error occured, signin was cancelled!");
            else spdlog::warn("Sign-in was cancelled");
        } else if (shows) {
            setError(task.errorMessage());
        } else {
            spdlog::warn("Sign-in failed: {}", task.errorMessage());
        }
        stopFlow();
        return;
    }
    // Set before the switch, because recordCheck takes the id from here.
    clsOptions::userID = task.result().userId;
    spdlog::info("Signed in");
    switch (outcome) {
        case Outcome::Login: LogInSuccessfull(); break;
        case Outcome::LoginWithRecordCheck: break;  // the caller runs the record check
        // The three sign-up outcomes meet here and go on to the new record.
        default: CreateSuccessfull(); break;
    }
}

// ---- e-mail and anonymous ----

void LoginController::Login() {
    playClick();
    // The click has already sounded: a tap that is ignored because a flow is running is still
    // heard.
    if (!beginFlow()) return;
    setError("");
    showLoading(true);
    withDependencies([this] {
        // The address loses surrounding blanks, but the password is passed on as typed, since a
        // blank may be part of it.
        const std::string email = trimmed(textOf(InEmail));
        const std::string password = textOf(InPassword);
        // One message covers both fields here, whereas sign-up names the field that was refused.
        if (!isAcceptableInput(email) || !isAcceptableInput(password)) {
            refuse(backend::authmsg::kBadCredentials);
            return;
        }
        auth().signInWithEmailAndPasswordAsync(email, password)
            .continueWith(lifetime(), [this](const backend::Task<backend::User>& t) { accountOutcome(t, Outcome::Login); });
    });
}

void LoginController::Signin() {
    playClick();
    if (!beginFlow()) return;
    setError("");
    showLoading(true);
    // Name and country are settled before any account is created, so a refused name leaves no
    // account without a record behind.
    signupCheck([this](const SignupData&) {
        withDependencies([this] {
            const std::string email = textOf(InEmail);  // as typed: the service trims it
            const std::string password = textOf(InPassword);
            if (!isAcceptableInput(email)) {
                refuse(backend::authmsg::kBadEmail);
                return;
            }
            if (!isAcceptableInput(password)) {
                refuse(backend::authmsg::kWeakPassword);
                return;
            }
            auth().createUserWithEmailAndPasswordAsync(email, password)
                .continueWith(lifetime(), [this](const backend::Task<backend::User>& t) { accountOutcome(t, Outcome::Signup); });
        });
    });
}

void LoginController::LoginAnonymous() {
    playClick();
    if (!beginFlow()) return;
    setError("");
    showLoading(true);
    withDependencies([this] {
        // Goes straight to the entry gate and creates no record. SigninAnonymous makes the same
        // service call, but with an outcome that leads to CreateSuccessfull.
        auth().signInAnonymouslyAsync().continueWith(
            lifetime(), [this](const backend::Task<backend::User>& t) { accountOutcome(t, Outcome::Login); });
    });
}

void LoginController::SigninAnonymous() {
    playClick();
    if (!beginFlow()) return;
    setError("");
    showLoading(true);
    signupCheck([this](const SignupData&) {
        withDependencies([this] {
            auth().signInAnonymouslyAsync().continueWith(
                lifetime(), [this](const backend::Task<backend::User>& t) { accountOutcome(t, Outcome::Signup); });
        });
    });
}

// ---- Facebook ----

void LoginController::facebookStep(bool signup, std::function<void()> accountStep) {
    auto& facebook = services().facebookLogin;
    if (!facebook) {
        spdlog::warn("Facebook login: not available");
        stopFlow();
        return;
    }
    // A session that is already open needs no dialog. The callers pass an accountStep that calls
    // the same callback with an empty result, so both ways meet in AuthCallbackLogin or
    // AuthCallbackSignin.
    if (facebook->isLoggedIn()) {
        accessTokenFB = facebook->currentAccessToken();
        accountStep();
        return;
    }
    // This service takes a plain callback with no lifetime, so the lambda carries its own and
    // tests it before touching this; the screen may be gone by the time the dialog closes.
    const engine::Lifetime life = lifetime();
    facebook->logInWithReadPermissions(
        {"public_profile", "email"}, [this, life, signup](const services::FacebookLoginResult& result) {
            if (life.expired()) return;
            if (signup) AuthCallbackSignin(result);
            else AuthCallbackLogin(result);
        });
}

void LoginController::LoginWithFacebook() {
    playClick();
    if (!beginFlow()) return;
    showLoading(true);
    withDependencies([this] {
        facebookStep(false, [this] { AuthCallbackLogin({}); });
    });
}

void LoginController::SigninWithFacebook() {
    playClick();
    if (!beginFlow()) return;
    setError("");
    showLoading(true);
    signupCheck([this](const SignupData&) {
        withDependencies([this] {
            facebookStep(true, [this] { AuthCallbackSignin({}); });
        });
    });
}

void LoginController::AuthCallbackLogin(const services::FacebookLoginResult& /*result*/) {
    // The result is not looked at. facebookAccountStep asks the service itself whether someone is
    // logged in, so a dialog closed without a login ends there as "no account".
    if (!s_flow.running()) return;  // no Facebook login of ours is under way
    facebookAccountStep(Outcome::LoginWithRecordCheck);
}

void LoginController::AuthCallbackSignin(const services::FacebookLoginResult& /*result*/) {
    // Also requires the checked name and country, without which no record could be written at the
    // end.
    if (!s_flow.running() || !m_signup) return;  // no Facebook sign-up of ours is under way
    facebookAccountStep(Outcome::CredentialSignup);
}

void LoginController::facebookAccountStep(Outcome outcome) {
    showLoading(true);
    withDependencies([this, outcome] {
        const auto& facebook = services().facebookLogin;
        if (!facebook || !facebook->isLoggedIn()) {
            spdlog::warn("Facebook login: no account");
            stopFlow();
            return;
        }
        accessTokenFB = facebook->currentAccessToken();
        auth().signInWithFacebookTokenAsync(accessTokenFB).continueWith(lifetime(), [this, outcome](const backend::Task<backend::User>& t) {
            // The order matters: accountOutcome stores the user id that recordCheck reads. For a
            // login with record check it does nothing more on success, so the flow is still open
            // for the check.
            accountOutcome(t, outcome);
            if (t.succeeded() && outcome == Outcome::LoginWithRecordCheck) recordCheck(Provider::Facebook);
        });
    });
}

// ---- Google ----

void LoginController::googleStep(bool signup, std::function<void()> accountStep) {
    // Works on a copy: the scene's other settings are kept, while these four switches are forced
    // and the member stays as it was.
    services::GoogleSignInConfiguration c = configuration;
    c.useGameSignIn = false;
    c.requestIdToken = true;
    c.requestEmail = true;
    c.requestAuthCode = true;
    auto& google = services().googleSignIn;
    if (!google) {
        spdlog::warn("Google sign-in: not available");
        stopFlow();
        return;
    }
    google->setConfiguration(c);
    google->signIn().continueWith(
        lifetime(), [this, signup, accountStep = std::move(accountStep)](const backend::Task<services::GoogleSignInResult>& t) {
            // A failed task has no result to read, so a default-made one takes its place and its
            // status picks the branch below.
            const auto r = t.succeeded() ? t.result() : services::GoogleSignInResult{};
            // Cancelling is the player's choice, so it ends the flow without an error message, in
            // sign-up too.
            if (r.status == services::GoogleSignInStatus::Canceled) {
                spdlog::info("Google sign-in cancelled");
                stopFlow();
                return;
            }
            if (r.status != services::GoogleSignInStatus::Success) {
                if (signup) {
                    setError(r.signInError ? "Got Error: " + std::string(services::googleSignInStatusName(r.status)) + " " + r.message
                                           : "Got Unexpected Exception?!?" + r.message);
                } else {
                    spdlog::warn("Google sign-in failed: {}", services::googleSignInStatusName(r.status));
                }
                stopFlow();
                return;
            }
            // LoginGoogle has not shown the overlay before this point, so a login gets it only
            // after the Google dialog. In sign-up it is already up from the name check.
            showLoading(true);
            const std::string idToken = r.user.idToken;
            withDependencies([accountStep, idToken, this] {
                // Stored just before accountStep runs, since that step takes no argument and reads
                // the token from the member.
                m_googleIdToken = idToken;
                accountStep();
            });
        });
}

void LoginController::LoginGoogle() {
    playClick();
    if (!beginFlow()) return;
    googleStep(false, [this] {
        auth().signInWithGoogleIdTokenAsync(m_googleIdToken).continueWith(lifetime(), [this](const backend::Task<backend::User>& t) {
            accountOutcome(t, Outcome::LoginWithRecordCheck);
            if (t.succeeded()) recordCheck(Provider::Google);
        });
    });
}

void LoginController::SigninGoogle() {
    playClick();
    if (!beginFlow()) return;
    setError("");
    showLoading(true);
    signupCheck([this](const SignupData&) {
        googleStep(true, [this] {
            auth().signInWithGoogleIdTokenAsync(m_googleIdToken).continueWith(
                lifetime(), [this](const backend::Task<backend::User>& t) { accountOutcome(t, Outcome::GoogleSignup); });
        });
    });
}

// ---- after the account step ----

void LoginController::recordCheck(Provider provider) {
    // Copied, so the query and the test on its answer use the same id even if the shared one
    // changes in between.
    const std::string userID = clsOptions::userID;
    services().database->root().child(std::string(foundation::kPlayers)).orderByKey().equalTo(userID).getValueAsync().continueWith(
        lifetime(), [this, provider, userID](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) {
                spdlog::error("task non completato");
                stopFlow();
                return;
            }
            if (t.result().hasChild(userID)) {
                LogInSuccessfull();
                return;
            }
            // Signed in, but new to the game: on to the driver-name panel of that provider.
            if (provider == Provider::Google && services().googleSignIn) services().googleSignIn->signOut();
            clsOptions::bSigninLogin = true;
            // The flow must end before the panel opens: the sign-up started from there calls
            // beginFlow, which refuses while this one is running.
            stopFlow();
            if (auto* o = btnShowPanelGoogleFB.get())
                if (auto* panels = o->getComponent<PanelLoginController>()) {
                    if (provider == Provider::Facebook) panels->ShowFBPanel();
                    else panels->ShowGooglePanel();
                }
        });
}

// Both guards stop before the database is touched: a record needs a signed-in user for its path
// and the data signupCheck left behind.
void LoginController::CreateSuccessfull() {
    auto user = auth().currentUser();
    if (!user) {
        spdlog::error("Sign-up: no current user");
        stopFlow();
        return;
    }
    if (!m_signup) {
        spdlog::error("Sign-up: no checked driver name and country; no record is written");
        stopFlow();
        return;
    }
    createRecordAndEnter(*m_signup);
}

void LoginController::createRecordAndEnter(const SignupData& data) {
    const std::string userId = auth().currentUser().value_or(backend::User{}).userId;
    services().database->root().child(std::string(foundation::kPlayers)).orderByKey().equalTo(userId).getValueAsync().continueWith(
        lifetime(), [this, data, userId](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) {
                spdlog::error("task non completato");
                stopFlow();
                return;
            }
            // writeNewPlayer replaces the whole record, so it runs only when there is none.
            // Someone who signs up with an account that already plays keeps the old record, and
            // the name and country just entered are dropped.
            if (!t.result().hasChild(userId)) {
                clsOptions::showTutorial = true;
                // A new player starts with the blue car at level 1, stage 1 and difficulty 3.
                writeNewPlayer(services(), userId, "blue", data.pilota, data.country, 1, 1, 3);
            }
            // The flow is not ended here; it stays open while the entry gate loads the record.
            LoadDataFromCloud(userId);
        });
}

// ---- password reset and the provider dialog ----

void LoginController::sendResetPassword(const engine::ui::Text* emailText) {
    // A separate guard from the sign-in flow: it stops a second mail while one is on its way, but
    // a running sign-in does not block the reset. It is released on success and on failure, so
    // another try is possible.
    if (m_resetPending) return;
    const std::string email = emailText ? emailText->text : std::string();
    if (!isAcceptableInput(email)) {
        setError(backend::authmsg::kBadEmail);
        return;
    }
    m_resetPending = true;
    auth().sendPasswordResetEmailAsync(email).continueWith(lifetime(), [this](const backend::Task<void>& t) {
        m_resetPending = false;
        if (!t.succeeded()) setError(t.errorMessage());
        else setError("Email sent correctly!\nCheck your mailbox.");
    });
}

// At scale 0 game time stands still. Coming back sets the scale to 1, whatever it was before the
// pause.
void LoginController::OnHideGame(bool isGameShown) { engine::time().timeScale = isGameShown ? 1.f : 0.f; }
