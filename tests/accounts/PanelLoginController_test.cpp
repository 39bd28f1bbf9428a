// The login screen's panel moves: which panels and buttons each handler shows.
#include <gtest/gtest.h>

#include <map>

#include "accounts/PanelLoginController.hpp"
#include "accounts/login_fixture.hpp"

using logintest::LoginScreen;

namespace {

// Drives the login screen by button taps and checks which objects end up visible, which mode is
// set and whether a login flow has started. The table test replays tap sequences on the
// LoginScreen fixture, reloading the scene before each one, and the two tests after it follow a
// provider tap in login mode and the message left by an incomplete sign-up. The mode and the
// message live in static clsOptions members, which the fixture resets once per test and not per
// table row.
const char* const kWatched[] = {"btnLoginStart", "btnNewUserStart", "ImgLogoStart", "pnlChoosen", "pnlChoosenIOS",
                                "PnlLogin", "PnlCreate", "PnlCreateGoogleAndFB", "btnSigninGoogle", "btnSigninFB",
                                "btnSigninAnonymous", "txtWarningAnonymous", "btnBack"};

// createMode is the value clsOptions::bSigninLogin must have after the taps. Closing a panel does
// not change it: "choice closed" still expects true, and "create then log in" gets back to false
// through btnLoginStart.
struct Move {
    const char* label;
    std::vector<const char*> taps;
    std::vector<const char*> shown;  // of kWatched; every other one hidden
    bool createMode;
};

}  // namespace

TEST_F(LoginScreen, PanelMoves) {
    // The row without taps expects createMode false and relies on coming first, since clsOptions
    // is not reset between rows. The later rows begin with btnLoginStart or btnNewUserStart and so
    // set the mode themselves.
    const Move moves[] = {
        {"start screen", {}, {"btnLoginStart", "btnNewUserStart", "ImgLogoStart"}, false},
        {"log in: the choice", {"btnLoginStart"}, {"pnlChoosen"}, false},
        {"create: the choice", {"btnNewUserStart"}, {"pnlChoosen"}, true},
        {"choice closed", {"btnNewUserStart", "btnClosePnlChoosen"}, {"btnLoginStart", "btnNewUserStart", "ImgLogoStart"}, true},
        {"e-mail login", {"btnLoginStart", "btnMail"}, {"PnlLogin", "btnBack"}, false},
        {"e-mail sign-up", {"btnNewUserStart", "btnMail"}, {"PnlCreate", "btnBack"}, true},
        {"Facebook sign-up", {"btnNewUserStart", "btnFacebook"}, {"PnlCreateGoogleAndFB", "btnSigninFB", "btnBack"}, true},
        {"Google sign-up", {"btnNewUserStart", "btnGoogle"}, {"PnlCreateGoogleAndFB", "btnSigninGoogle", "btnBack"}, true},
        {"anonymous sign-up keeps the choice",
         {"btnNewUserStart", "btnAnonymous"},
         {"pnlChoosen", "PnlCreateGoogleAndFB", "btnSigninAnonymous", "txtWarningAnonymous", "btnBack"},
         true},
        {"back from the e-mail sign-up", {"btnNewUserStart", "btnMail", "btnBack"}, {"btnLoginStart", "btnNewUserStart", "ImgLogoStart"}, true},
        {"back after the anonymous step: the choice stays",
         {"btnNewUserStart", "btnAnonymous", "btnBack"},
         {"btnLoginStart", "btnNewUserStart", "ImgLogoStart", "pnlChoosen"},
         true},
        {"create then log in", {"btnNewUserStart", "btnClosePnlChoosen", "btnLoginStart"}, {"pnlChoosen"}, false},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.label);
        clsOptions::fromLogout = true;
        open();
        for (const char* t : m.taps) tap(t);
        for (const char* name : kWatched) {
            // Compared as std::string because == on two const char* would compare addresses. A
            // name listed in a row is checked only if it is also in kWatched.
            const bool expected = std::find_if(m.shown.begin(), m.shown.end(), [&](const char* s) { return std::string(s) == name; }) != m.shown.end();
            EXPECT_EQ(shown(name), expected) << name;
        }
        EXPECT_EQ(clsOptions::bSigninLogin, m.createMode);
    }
}

TEST_F(LoginScreen, InLoginModeTheProviderButtonsStartTheLoginAtOnce) {
    clsOptions::fromLogout = true;
    open();
    tap("btnLoginStart");
    // The dialog's answer has to be in place before the tap that starts the flow. The empty one
    // stands for no account, and the flow must still come to an end.
    store.providerDialog().answerNextWith(std::nullopt);
    tap("btnGoogle");
    // tap() runs no frame, so the flow must already be running when the click returns. idle()
    // below then runs frames until it has ended.
    EXPECT_TRUE(LoginController::flowRunning());  // the Google login started, no panel opened
    EXPECT_FALSE(shown("PnlCreateGoogleAndFB"));
    EXPECT_TRUE(shown("pnlChoosen"));
    idle();
    EXPECT_FALSE(LoginController::flowRunning());
}

TEST_F(LoginScreen, TheBackButtonClearsTheMessage) {
    open();
    // Chosen first because the message is compared with its English text further down. The sign-up
    // fields stay empty, which is what brings the message up.
    tap("btnLanguageENG");
    tap("btnNewUserStart");
    tap("btnMail");
    tap("btnSignin");
    idle();
    EXPECT_EQ(clsOptions::sErrorMessage, "Driver name missing!");
    EXPECT_TRUE(shown("txtErrorMessage"));
    tap("btnBack");
    // The tap alone draws nothing, so one frame runs before the text's visibility is checked.
    game->frames(1);
    EXPECT_EQ(clsOptions::sErrorMessage, "");
    EXPECT_FALSE(shown("txtErrorMessage"));
}
