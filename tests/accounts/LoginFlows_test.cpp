// The ways in: e-mail, anonymous, Facebook and Google, to log in or to create a player; the sign-up
// refusals, one flow at a time, the password-reset mail.
#include <gtest/gtest.h>

#include <filesystem>

#include "accounts/login_fixture.hpp"
#include "foundation/Multilanguage.hpp"
#include "support/Files.hpp"

using nlohmann::json;
using logintest::LoginScreen;
using services::ProviderAccount;
using testsupport::TempStore;

namespace {

// The store returns null for a path that holds nothing, so before the first sign-up this gives 0
// instead of failing on a missing object. Otherwise the children of Player are counted, one for
// each user id.
int playerCount(const testsupport::TempStore& store) {
    json players = store.get("Player");
    return players.is_object() ? static_cast<int>(players.size()) : 0;
}

}  // namespace

// One account is made up front, and each case then tries to enter it from a signed-out screen. The
// login only reads the account, so the cases do not depend on each other's order.
TEST_F(LoginScreen, EmailLogin) {
    // Wrong password, unknown address, empty password and an address with a broken byte share one
    // message, so the answer does not tell whether an address has an account.
    struct Case {
        const char* email;
        const char* password;
        const char* message;  // nullptr: enters
    } cases[] = {
        {"mario@example.com", "secret1", nullptr},
        {"  Mario@Example.com \t", "secret1", nullptr},  // trimmed, any case
        {"mario@example.com", "wrong-one", backend::authmsg::kBadCredentials},
        {"luigi@example.com", "secret1", backend::authmsg::kBadCredentials},
        {"mario@example.com", "", backend::authmsg::kBadCredentials},
        {"mario@example.com\xff", "secret1", backend::authmsg::kBadCredentials},
    };
    open();
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        // Without the sign-out, open() would find the remembered player and go straight to
        // MainMenu, and the login form would not be tested. The reset then drops the name and
        // message left in the static state by the previous case.
        auth().signOut();
        clsOptions::resetForTesting();
        clsOptions::fromLogout = true;
        open();
        ASSERT_EQ(scene(), "Login");
        logInByMail(c.email, c.password);
        if (!c.message) {
            EXPECT_EQ(scene(), "MainMenu");
            EXPECT_EQ(clsOptions::pilotName, "MARIO");
            // The tutorial is for a player who has just signed up; a login to an existing record
            // leaves it off.
            EXPECT_FALSE(clsOptions::showTutorial);
        } else {
            EXPECT_EQ(scene(), "Login");
            // The message is held in clsOptions and mirrored in the label, so both are checked: a
            // label that was not refreshed would otherwise go unnoticed.
            EXPECT_EQ(clsOptions::sErrorMessage, c.message);
            EXPECT_TRUE(shown("txtErrorMessage"));
            EXPECT_EQ(text("txtErrorMessage"), c.message);
            EXPECT_FALSE(shown("pnlLoading"));
        }
    }
}

// Each case breaks one rule of the sign-up form against a store that already holds MARIO. The
// first case lacks both name and country and expects the name message, which fixes the order of
// those two checks.
TEST_F(LoginScreen, SignupRefusals) {
    struct Case {
        const char* name;
        const char* email;
        const char* password;
        // An index into the country list: in these tests entry 110 gives IT and entry 1 gives AF.
        int countryEntry;      // -1: none picked
        const char* country;   // written into the hidden code text instead, when set
        std::string message;
    } cases[] = {
        {"", "a@example.com", "secret1", -1, nullptr, "Driver name missing!"},
        {"   ", "a@example.com", "secret1", 110, nullptr, "Driver name missing!"},
        {"luigi", "a@example.com", "secret1", -1, nullptr, "Please select your country!"},
        {"luigi", "a@example.com", "secret1", -1, "XX", "Please select your country!"},
        {"luigi", "a@example.com", "secret1", -1, "it", "Please select your country!"},
        {"luigi", "a@example.com", "secret1", -1, "../x", "Please select your country!"},
        {"Mario", "a@example.com", "secret1", 110, nullptr, "Driver name already exists!"},
        {"MARIO", "a@example.com", "secret1", 110, nullptr, "Driver name already exists!"},
        {"luigi", "a@example.com", "five5", 110, nullptr, backend::authmsg::kWeakPassword},
        {"luigi", "not-an-address", "secret1", 110, nullptr, backend::authmsg::kBadEmail},
        {"luigi", "a@example.com\x01", "secret1", 110, nullptr, backend::authmsg::kBadEmail},
        {"luigi", "a\xc3@example.com", "secret1", 110, nullptr, backend::authmsg::kBadEmail},
        {"luigi", "mario@example.com", "secret1", 110, nullptr, backend::authmsg::kEmailInUse},
    };
    open();
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    // Taken after mario has signed up, so the comparison at the end shows that none of the refused
    // attempts left a player record behind.
    const int players = playerCount(store);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.email);
        // The first pass still has mario signed in from the set-up, and open() would enter the
        // game instead of showing the buttons tapped below.
        auth().signOut();
        clsOptions::resetForTesting();
        open();
        tap("btnNewUserStart");
        tap("btnMail");
        type("InEmailSignin", c.email);
        type("InPasswordSignin", c.password);
        type("InNomePilotaSignin", c.name);
        if (c.countryEntry >= 0) select("CountryList", c.countryEntry);
        // Writing the hidden text directly gets past the list, so codes it would not offer reach
        // the check. A country code also becomes a store key, as in Counter/IT, which is why
        // "../x" must be refused, and lower-case "it" is refused as well.
        if (c.country) object("txtCountryCode")->getComponent<engine::ui::Text>()->text = c.country;
        tap("btnSignin");
        // Some refusals come from the account service after the tap, so the flow has to run to its
        // end before the message is read.
        idle();
        EXPECT_EQ(scene(), "Login");
        EXPECT_EQ(clsOptions::sErrorMessage, c.message);
        EXPECT_FALSE(shown("pnlLoading"));
    }
    EXPECT_EQ(playerCount(store), players);
}

// The filter keeps ASCII letters, digits and blanks, drops other bytes and cuts the result at 15
// characters: the 17 letters A to Q come back as A to O. Blanks are not trimmed. Both bytes of a
// "ü" go, so "Jürgen" becomes "Jrgen".
TEST_F(LoginScreen, TheDriverNameFieldKeepsOnlyWhatANameMayHold) {
    // The literal "\xff\xfe" "bad" is split because b, a and d are hex digits: written as one
    // literal, they would be taken into the escape.
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"Mario Rossi", "Mario Rossi"},      {"mario_99!", "mario99"},       {"  two  blanks ", "  two  blanks "},
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNO"}, {"Jürgen", "Jrgen"},   {"\xff\xfe" "bad", "bad"},
        {"a/b.c#d$e[f]", "abcdef"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginController::filterPilotName(c.typed), c.kept) << c.typed;
    open();
    tap("btnNewUserStart");
    tap("btnMail");
    // Here the filter is reached through the input field, which must itself hold the cleaned text
    // afterwards: the slashes, dots, control byte and underscore go, and "RossiMario" stays.
    type("InNomePilotaSignin", "Rossi/../\x01Mario_");
    EXPECT_EQ(text("InNomePilotaSignin"), "RossiMario");
}

// Only the case of the name changes on its way to the store; leading, doubled and trailing blanks
// are kept and count when names are compared.
TEST_F(LoginScreen, TheNameIsStoredInUpperCaseExactlyAsTyped) {
    open();
    signUpByMail("anna@example.com", "secret1", " anna  b ");
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(store.get("Player/" + clsOptions::userID + "/pilota"), " ANNA  B ");
    // Other blanks make another name.
    auth().signOut();
    // The sign-out before this matters, because a restart with a remembered account would enter as
    // anna.
    restart();
    // This becomes "ANNA B", which differs from the stored " ANNA  B ", so the sign-up is not
    // refused as a duplicate.
    signUpByMail("anna2@example.com", "secret1", "anna b");
    EXPECT_EQ(scene(), "MainMenu");
}

// A sign-up spans several frames, and a second flow started in between could write a second record
// or raise the counters twice. The running flow therefore blocks both the same button and the
// other ways in.
TEST_F(LoginScreen, ASecondTapWhileASignupRunsDoesNothing) {
    open();
    tap("btnNewUserStart");
    tap("btnMail");
    type("InEmailSignin", "mario@example.com");
    type("InPasswordSignin", "secret1");
    type("InNomePilotaSignin", "mario");
    select("CountryList", 110);
    // The component is clicked directly because an ordinary tap would be caught by the overlay
    // that the first click brings up.
    auto* button = object("btnSignin")->getComponent<engine::ui::Button>();
    button->click();
    // The flag is already set when click() returns, with no frame in between, so the very next
    // click finds the flow running.
    EXPECT_TRUE(LoginController::flowRunning());
    button->click();  // under the overlay in the game; from code it reaches the handler
    // Another way in cannot start either.
    object("btnShowPanelGoogleFB")->getComponent<LoginController>()->SigninAnonymous();
    idle();
    ASSERT_EQ(scene(), "MainMenu");
    // One player and a world counter of 1 show that neither the second click nor the anonymous
    // attempt wrote anything.
    EXPECT_EQ(playerCount(store), 1);
    EXPECT_EQ(store.get("Counter/WW"), 1);
}

// The flow must keep the values it validated at the tap. If it read the fields again when writing,
// a name or country that was not checked could reach the store.
TEST_F(LoginScreen, TheSignupWritesTheNameAndCountryItChecked) {
    open();
    tap("btnNewUserStart");
    tap("btnMail");
    type("InEmailSignin", "mario@example.com");
    type("InPasswordSignin", "secret1");
    type("InNomePilotaSignin", "mario");
    select("CountryList", 110);
    tap("btnSignin");
    // While the account is being made, the fields change.
    game->frames(1);
    type("InNomePilotaSignin", "other");
    select("CountryList", 1);
    idle();
    ASSERT_EQ(scene(), "MainMenu");
    const json record = store.get("Player/" + clsOptions::userID);
    EXPECT_EQ(record["pilota"], "MARIO");
    EXPECT_EQ(record["country"], "IT");
    EXPECT_EQ(store.get("Counter/IT"), 1);
    // Entry 1 stands for AF, so an empty counter there shows that the later choice was not
    // counted, not even in addition to IT.
    EXPECT_TRUE(store.get("Counter/AF").is_null());
}

// The anonymous button acts differently on the two paths: under login it signs in at once, while
// under sign-up it first opens the panel that asks for a driver name and country.
TEST_F(LoginScreen, AnonymousSignupAndLogin) {
    open();
    // A login of an anonymous account that has no record: signed in, but the gate finds nothing.
    tap("btnLoginStart");
    tap("btnAnonymous");
    idle();
    EXPECT_EQ(scene(), "Login");
    EXPECT_FALSE(shown("pnlLoading"));
    // A missing record is not reported as an error here; the player simply stays on the login
    // screen with the overlay gone.
    EXPECT_EQ(clsOptions::sErrorMessage, "");
    ASSERT_TRUE(auth().currentUser());
    // Kept so that the sign-up below can be shown to reuse this account instead of making a second
    // one.
    const std::string uid = auth().currentUser()->userId;

    open();  // the remembered anonymous account, still without a record
    tap("btnNewUserStart");
    tap("btnAnonymous");
    EXPECT_TRUE(shown("PnlCreateGoogleAndFB"));
    EXPECT_TRUE(shown("btnSigninAnonymous"));
    type("InNomePilotaSigninGoogleFB", "ghost");
    select("CountryList1", 1);
    tap("btnSigninAnonymous");
    idle();
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(clsOptions::userID, uid);  // the device's anonymous account
    EXPECT_EQ(clsOptions::userCountry, "AF");
}

TEST_F(LoginScreen, ASignupOfAnAccountWithARecordKeepsIt) {
    open();
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    const std::string uid = clsOptions::userID;
    // A new record starts with 50 tokens, so entering with 7 proves that the stored record was
    // read and not written afresh. The path uses 3, the difficulty a new player gets, and the
    // value is a text that the gate must turn into a number.
    store.set("Player/" + uid + "/nToken/3", "7");
    clsOptions::resetForTesting();
    clsOptions::fromLogout = true;
    open();  // still signed in: the remembered player enters again
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(clsOptions::nToken, 7);
    // The world counter goes up once for a sign-up; entering again with the same account must
    // leave it alone.
    EXPECT_EQ(store.get("Counter/WW"), 1);
}

// ---- Facebook and Google ----

// The service checks tokens against the context's clock, which stays where the test started, and
// the stand-ins sign with the machine's: a token expired only seconds ago would pass once a loaded
// machine took longer than that to get there.
constexpr long long kExpiredLongAgo = 24 * 3600;

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct ProviderCase {
    const char* label;
    bool facebook;
    std::function<void(services::ProviderOptions&, std::string& webClientId)> tamper;
    bool trusted;
};

// LoginScreen already brings the test base class, so only the parameter interface is added.
// TestWithParam would bring that base in a second time.
class ProviderRoutes : public LoginScreen, public ::testing::WithParamInterface<ProviderCase> {};

// A bad token must leave no trace: no signed-in account, no panel, no record. A good one is
// followed through three stages, a first login without a record, the sign-up that completes it and
// a later login, which must all end on the same user id.
TEST_P(ProviderRoutes, TheServiceTrustsOnlyAGoodToken) {
    const auto& c = GetParam();
    services::ProviderOptions providers;
    std::string webClientId = backend::kDefaultGoogleAudience;
    // Lives to the end of the test because the provider options may point at its path for as long
    // as sign-ins are made.
    testsupport::TempFolder otherKey;
    providers.dataDir = folder.data().string();
    c.tamper(providers, webClientId);
    // The tamper functions capture nothing and cannot know the temporary path, so they leave the
    // marker "OTHER" for this line to replace. Signing from a folder other than the service's own
    // is what makes the token a forged one.
    if (providers.dataDir == "OTHER") providers.dataDir = otherKey.path().string();
    store.useProviders(providers, webClientId);
    open();

    // A login of a provider account new to the game ends on that provider's driver-name panel.
    store.providerDialog().answerNextWith(ProviderAccount{"mario@example.com", "Mario"});
    tap("btnLoginStart");
    tap(c.facebook ? "btnFacebook" : "btnGoogle");
    idle();
    EXPECT_EQ(scene(), "Login");
    EXPECT_FALSE(shown("pnlLoading"));
    // The provider dialog stops game time while it is open. It must run again after a refused
    // token just as after an accepted one.
    EXPECT_EQ(engine::time().timeScale, 1.f);
    if (!c.trusted) {
        EXPECT_FALSE(auth().currentUser());
        EXPECT_FALSE(shown("PnlCreateGoogleAndFB"));
        EXPECT_EQ(playerCount(store), 0);
        return;
    }
    ASSERT_TRUE(auth().currentUser());
    EXPECT_TRUE(clsOptions::bSigninLogin);
    EXPECT_TRUE(shown("PnlCreateGoogleAndFB"));
    // One panel serves Facebook, Google and the anonymous account, so just the button of the
    // provider in use may be visible.
    EXPECT_EQ(shown("btnSigninFB"), c.facebook);
    EXPECT_EQ(shown("btnSigninGoogle"), !c.facebook);
    EXPECT_FALSE(shown("btnSigninAnonymous"));
    EXPECT_FALSE(shown("txtWarningAnonymous"));

    // The player completes the sign-up there, for the same account.
    const std::string uid = auth().currentUser()->userId;
    // Google asks again for the sign-up and needs a second answer. With Facebook the session from
    // the login above is still there, so none is queued.
    if (!c.facebook) store.providerDialog().answerNextWith(ProviderAccount{"mario@example.com", "Mario"});
    type("InNomePilotaSigninGoogleFB", "mario");
    select("CountryList1", 110);
    tap(c.facebook ? "btnSigninFB" : "btnSigninGoogle");
    idle();
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(clsOptions::userID, uid);

    // And logs in with it next time: straight in.
    auth().signOut();
    // The Facebook session is separate from the service's sign-in, so signing out of the service
    // alone would leave it open.
    store.facebookLogin().logOut();
    clsOptions::resetForTesting();
    clsOptions::fromLogout = true;
    open();
    // The address in upper case and an empty display name must still lead to the same account.
    store.providerDialog().answerNextWith(ProviderAccount{"MARIO@example.com", ""});
    tap("btnLoginStart");
    tap(c.facebook ? "btnFacebook" : "btnGoogle");
    idle();
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_EQ(clsOptions::userID, uid);
}

// Both providers go through the same four cases. The wrong audience is produced in different
// places: for Facebook the app id in the provider options changes, for Google the web client id
// passed beside them. The name generator gives tests such as
// Login/ProviderRoutes.TheServiceTrustsOnlyAGoodToken/FacebookGood.
INSTANTIATE_TEST_SUITE_P(
    Login, ProviderRoutes,
    ::testing::Values(
        ProviderCase{"FacebookGood", true, [](services::ProviderOptions&, std::string&) {}, true},
        ProviderCase{"FacebookForged", true, [](services::ProviderOptions& o, std::string&) { o.dataDir = "OTHER"; }, false},
        ProviderCase{"FacebookExpired", true, [](services::ProviderOptions& o, std::string&) { o.tokenLifetimeSeconds = -kExpiredLongAgo; }, false},
        ProviderCase{"FacebookWrongAudience", true, [](services::ProviderOptions& o, std::string&) { o.facebookAppId = "someone-else"; }, false},
        ProviderCase{"GoogleGood", false, [](services::ProviderOptions&, std::string&) {}, true},
        ProviderCase{"GoogleForged", false, [](services::ProviderOptions& o, std::string&) { o.dataDir = "OTHER"; }, false},
        ProviderCase{"GoogleExpired", false, [](services::ProviderOptions& o, std::string&) { o.tokenLifetimeSeconds = -kExpiredLongAgo; }, false},
        ProviderCase{"GoogleWrongAudience", false, [](services::ProviderOptions&, std::string& id) { id = "someone-else"; }, false}),
    [](const ::testing::TestParamInfo<ProviderCase>& info) { return std::string(info.param.label); });

// A dialog the player closes is not an error: the screen comes back without a message. A failure
// reported by the provider itself does show one.
TEST_F(LoginScreen, CancelledProviderDialogs) {
    open();
    tap("btnNewUserStart");
    tap("btnGoogle");
    type("InNomePilotaSigninGoogleFB", "mario");
    select("CountryList1", 110);
    // An empty optional is the answer of a player who cancels.
    store.providerDialog().answerNextWith(std::nullopt);
    tap("btnSigninGoogle");
    idle();
    EXPECT_EQ(scene(), "Login");
    EXPECT_EQ(clsOptions::sErrorMessage, "");
    EXPECT_FALSE(shown("pnlLoading"));

    // A Google sign-in error is shown on the sign-up.
    store.useProviders({}, "");
    open();
    tap("btnNewUserStart");
    tap("btnGoogle");
    type("InNomePilotaSigninGoogleFB", "mario");
    select("CountryList1", 110);
    store.providerDialog().answerNextWith(ProviderAccount{"mario@example.com", ""});
    tap("btnSigninGoogle");
    idle();
    // The text is made of a fixed start, the name of the status and the provider's own message;
    // the offline test gets the same form with NetworkError.
    EXPECT_EQ(clsOptions::sErrorMessage, "Got Error: DeveloperError No web client id is configured.");

    open();
    tap("btnNewUserStart");
    tap("btnFacebook");
    type("InNomePilotaSigninGoogleFB", "mario");
    select("CountryList1", 110);
    store.providerDialog().answerNextWith(std::nullopt);
    tap("btnSigninFB");
    idle();
    EXPECT_EQ(scene(), "Login");
    EXPECT_FALSE(auth().currentUser());
}

TEST_F(LoginScreen, OfflineNeitherProviderSignsIn) {
    open();
    // Set only after the screen has opened, so its start-up checks ran with a connection.
    store.services()->reachability->setOffline(true);
    // An account is ready to answer: only the device's network keeps the providers from using it.
    store.providerDialog().answerNextWith(ProviderAccount{"mario@example.com", "Mario"});
    tap("btnNewUserStart");
    tap("btnGoogle");
    type("InNomePilotaSigninGoogleFB", "mario");
    select("CountryList1", 110);
    tap("btnSigninGoogle");
    idle();
    EXPECT_EQ(clsOptions::sErrorMessage, "Got Error: NetworkError No internet connection.");
    clsOptions::fromLogout = true;
    open();
    tap("btnLoginStart");
    tap("btnFacebook");
    idle();
    EXPECT_EQ(scene(), "Login");
    EXPECT_FALSE(auth().currentUser());
    // Checked apart from the service's user, because Facebook could hold a session even when the
    // service has signed nobody in.
    EXPECT_FALSE(store.facebookLogin().isLoggedIn());
    EXPECT_EQ(engine::time().timeScale, 1.f);

    // Back online, the answer waiting is the one the next dialog gives.
    store.services()->reachability->setOffline(false);
    // The login choices are still open from the failed attempt, so the button can be tapped again
    // directly. The answer queued at the start was not used up by either offline attempt.
    tap("btnFacebook");
    idle();
    ASSERT_TRUE(auth().currentUser());
    EXPECT_EQ(auth().currentUser()->providerId, backend::kFacebookIssuer);
}

// No answer is queued here, so the dialog really opens and is worked through its own field and
// button.
TEST_F(LoginScreen, TheProviderDialogPausesTheGameAndSignsIn) {
    open();
    tap("btnLoginStart");
    tap("btnFacebook");
    // The dialog does not have to be open as soon as the tap returns, so frames run until it is,
    // within a limit of 5.
    ASSERT_TRUE(until([this] { return store.providerDialog().isOpen(); }, 5));
    EXPECT_EQ(engine::time().timeScale, 0.f);
    type("InProviderEmail", "not an address");
    tap("btnProviderContinue");
    // A text that is not an address keeps the dialog open with an error beside it, and the player
    // can correct it in place.
    EXPECT_TRUE(store.providerDialog().isOpen());
    EXPECT_FALSE(text("txtProviderError").empty());
    type("InProviderEmail", "mario@example.com");
    tap("btnProviderContinue");
    EXPECT_FALSE(store.providerDialog().isOpen());
    EXPECT_EQ(engine::time().timeScale, 1.f);
    idle();
    ASSERT_TRUE(auth().currentUser());
    EXPECT_EQ(auth().currentUser()->providerId, backend::kFacebookIssuer);
    // The sign-in made an account that has no record yet, so it ends on the driver-name panel
    // instead of in the game.
    EXPECT_TRUE(shown("PnlCreateGoogleAndFB"));
}

// ---- password reset ----

TEST_F(LoginScreen, PasswordResetMail) {
    open();
    signUpByMail("mario@example.com", "secret1", "mario");
    auth().signOut();
    clsOptions::resetForTesting();
    clsOptions::fromLogout = true;
    open();
    tap("btnLoginStart");
    tap("btnMail");
    type("InEmailLogin", "mario@example.com");
    tap("btnForgottenLogin");
    tap("btnForgottenLogin");  // acts once
    idle();
    // The result of the wait is not checked here; if no message arrives in time, the comparison
    // below fails and shows it.
    until([] { return !clsOptions::sErrorMessage.empty(); }, 5);
    EXPECT_EQ(clsOptions::sErrorMessage, "Email sent correctly!\nCheck your mailbox.");
    const auto outbox = auth().outboxDir();
    int mails = 0;
    std::string code;
    for (const auto& e : std::filesystem::directory_iterator(outbox)) {
        ++mails;
        const std::string mail = testsupport::readFile(e.path());
        EXPECT_NE(mail.find("To: mario@example.com"), std::string::npos);
        auto at = mail.find("usable once): ");
        // The marker "usable once): " is 14 characters long, so the code starts 14 after its
        // position, and the next 32 characters are the code.
        if (at != std::string::npos) code = mail.substr(at + 14, 32);
    }
    EXPECT_EQ(mails, 1);
    // Stops the test here if the mail had no complete code, since the attempts below would then
    // say nothing about its single use.
    ASSERT_EQ(code.size(), 32u);
    // The code works once.
    auto first = testsupport::finished(auth().confirmPasswordResetAsync(code, "newsecret"));
    EXPECT_TRUE(first.succeeded()) << first.errorMessage();
    auto again = testsupport::finished(auth().confirmPasswordResetAsync(code, "othersecret"));
    EXPECT_FALSE(again.succeeded());
    tap("btnBack");
    EXPECT_EQ(clsOptions::sErrorMessage, "");  // the back button clears the message
    logInByMail("mario@example.com", "newsecret");
    EXPECT_EQ(scene(), "MainMenu");

    // An unknown address gets the same answer and no mail.
    auth().signOut();
    clsOptions::resetForTesting();
    clsOptions::fromLogout = true;
    open();
    tap("btnLoginStart");
    tap("btnMail");
    type("InEmailLogin", "nobody@example.com");
    tap("btnForgottenLogin");
    until([] { return !clsOptions::sErrorMessage.empty(); }, 5);
    EXPECT_EQ(clsOptions::sErrorMessage, "Email sent correctly!\nCheck your mailbox.");
    // Still the one mail from the first part: the number of files in the outbox has not grown.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox), std::filesystem::directory_iterator()), 1);
}

// ---- the record ----

TEST(PlayerRecordInput, TextThatIsNotUtf8WritesNothingAndNeverThrows) {
    testsupport::TempDataFolder folder;
    // Declared after the folder so that it is destroyed first, while its files still exist.
    TempStore store{folder};
    const core::Services& services = *store.services();
    clsOptions::resetForTesting();
    EXPECT_NO_THROW(LoginController::writeNewPlayer(services, "uid1", "blue", "MARIO\xff", "IT", 1, 1, 3));
    EXPECT_NO_THROW(LoginController::writeNewPlayer(services, "uid1", "blue", "MARIO", "I\xc3", 1, 1, 3));
    // The first two bytes of a three-byte character, cut short; the cases above use a byte that
    // cannot occur in UTF-8 and a lead byte with nothing after it.
    clsOptions::language = "\xe2\x82";
    EXPECT_NO_THROW(LoginController::writeNewPlayer(services, "uid1", "blue", "MARIO", "IT", 1, 1, 3));
    // Pending writes have to finish first, otherwise an empty store could just mean that they had
    // not arrived yet.
    store.settle();
    EXPECT_TRUE(store.get("Player").is_null());
    EXPECT_TRUE(store.get("Counter").is_null());
    // The language is static and outlives this test, so the broken text must not reach the next
    // one.
    clsOptions::resetForTesting();
}
