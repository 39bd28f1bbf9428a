#pragma once
// Moves the login screen between its panels: the start screen, the choice of the way in, the
// e-mail panels and the driver-name panel of the other providers. It also fixes the screen's mode,
// log in or create (clsOptions::bSigninLogin), which decides what the provider buttons do.
#include "platform/engine/Audio.hpp"
#include "platform/engine/Object.hpp"

class LoginController;

class PanelLoginController : public engine::Component {
public:
    engine::ObjectRef btnLoginStart, btnNewUserStart, ImgLogoStart;
    engine::ObjectRef pnlChoosen, pnlChoosenIOS, PnlLogin, PnlCreate, PnlCreateGoogleAndFB;
    engine::ObjectRef btnSigninGoogle, btnSigninFB, btnSigninAnonymous, txtWarningAnonymous;
    engine::ObjectRef btnBack, pnlLoading;
    bool bStartingItem = false;
    engine::Ref<engine::AudioSource> buttonClickFX;

    PanelLoginController();
    void awake() override;

    void ShowLogin();
    void ShowCreate();
    void closePnlChoosen();
    void ShowMailAndPasswordPanel();
    void ShowFBPanel();
    void ShowGooglePanel();
    void ShowAnonymousPanel();
    void btnBack_OnClick();

private:
    void click();
    void showChoice(bool create);
    // The driver-name panel with only one of its three sign-up buttons.
    void showDriverNamePanel(const engine::ObjectRef& only);
    // A provider button: its login at once in login mode, its driver-name panel in create mode.
    void providerPanel(void (LoginController::*login)(), const engine::ObjectRef& signupButton);
    LoginController* login() const;
};
