/*
 * Switches the panels of the login screen as the player moves from the start buttons to a way in
 * and back. The start button pressed is remembered in clsOptions::bSigninLogin, and the later taps
 * read it to choose between logging in and showing a sign-up panel. Logins go to the
 * LoginController on the same object.
 */
#include "accounts/PanelLoginController.hpp"

#include "accounts/LoginController.hpp"
#include "foundation/clsOptions.hpp"
#include "widgets/NullSafe.hpp"

using widgets::show;

PanelLoginController::PanelLoginController() {
    registerMethod("ShowLogin", &PanelLoginController::ShowLogin);
    registerMethod("ShowCreate", &PanelLoginController::ShowCreate);
    registerMethod("closePnlChoosen", &PanelLoginController::closePnlChoosen);
    registerMethod("ShowMailAndPasswordPanel", &PanelLoginController::ShowMailAndPasswordPanel);
    registerMethod("ShowFBPanel", &PanelLoginController::ShowFBPanel);
    registerMethod("ShowGooglePanel", &PanelLoginController::ShowGooglePanel);
    registerMethod("ShowAnonymousPanel", &PanelLoginController::ShowAnonymousPanel);
    registerMethod("btnBack_OnClick", &PanelLoginController::btnBack_OnClick);
}

void PanelLoginController::awake() {
    // Only the instance marked as the starting item resets the screen; for any other the panels
    // stay as they are.
    if (!bStartingItem) return;
    for (auto* o : {&PnlCreate, &PnlLogin, &pnlLoading, &pnlChoosen, &pnlChoosenIOS, &btnBack, &PnlCreateGoogleAndFB})
        show(*o, false);
}

void PanelLoginController::click() {
    if (auto* fx = buttonClickFX.get()) fx->play();
}

LoginController* PanelLoginController::login() const { return gameObject().getComponent<LoginController>(); }

void PanelLoginController::showChoice(bool create) {
    click();
    show(pnlChoosen, true);
    show(btnLoginStart, false);
    show(btnNewUserStart, false);
    show(ImgLogoStart, false);
    // Shared state that every later step depends on: true for a new player, false for an existing
    // one.
    clsOptions::bSigninLogin = create;
}

void PanelLoginController::ShowLogin() { showChoice(false); }
void PanelLoginController::ShowCreate() { showChoice(true); }

void PanelLoginController::closePnlChoosen() {
    click();
    show(pnlChoosen, false);
    show(btnLoginStart, true);
    show(btnNewUserStart, true);
    show(ImgLogoStart, true);
}

void PanelLoginController::ShowMailAndPasswordPanel() {
    click();
    show(clsOptions::bSigninLogin ? PnlCreate : PnlLogin, true);
    show(btnBack, true);
    show(pnlChoosen, false);
}

// Shows the common driver-name panel with just the one finishing button that equals `only`; the
// other two are hidden because all three occupy the same place.
void PanelLoginController::showDriverNamePanel(const engine::ObjectRef& only) {
    show(PnlCreateGoogleAndFB, true);
    for (auto* b : {&btnSigninGoogle, &btnSigninFB, &btnSigninAnonymous}) show(*b, *b == only);
    show(btnBack, true);
}

// Common path of Facebook and Google. An existing player is logged in at once and the choice panel
// stays; a new one first gets the driver-name panel.
void PanelLoginController::providerPanel(void (LoginController::*login)(), const engine::ObjectRef& signupButton) {
    click();
    if (!clsOptions::bSigninLogin) {
        if (auto* l = this->login()) (l->*login)();
        return;
    }
    showDriverNamePanel(signupButton);
    show(pnlChoosen, false);
    // The warning belongs to anonymous access and may still be active from an earlier visit to
    // this shared panel.
    show(txtWarningAnonymous, false);
}

void PanelLoginController::ShowFBPanel() { providerPanel(&LoginController::LoginWithFacebook, btnSigninFB); }
void PanelLoginController::ShowGooglePanel() { providerPanel(&LoginController::LoginGoogle, btnSigninGoogle); }

void PanelLoginController::ShowAnonymousPanel() {
    click();
    if (!clsOptions::bSigninLogin) {
        if (auto* l = login()) l->LoginAnonymous();
        return;
    }
    showDriverNamePanel(btnSigninAnonymous);
    show(pnlChoosenIOS, false);  // the choice panel stays shown
    show(txtWarningAnonymous, true);
}

// Hides all three entry panels without asking which one was open, as the button serves them all.
void PanelLoginController::btnBack_OnClick() {
    click();
    show(btnBack, false);
    show(btnLoginStart, true);
    show(btnNewUserStart, true);
    show(ImgLogoStart, true);
    show(PnlLogin, false);
    show(PnlCreate, false);
    show(PnlCreateGoogleAndFB, false);
    // Clears the shared message so that an old error does not follow the player to the next
    // attempt.
    clsOptions::sErrorMessage = "";
}
