/*
 * Fills the landing page's two texts from the signed-in account and the game state, and leaves for
 * the intro or, after signing out, for the login screen.
 */
#include "accounts/LandingController.hpp"

#include "foundation/Scenes.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Engine.hpp"

LandingController::LandingController() {
    registerMethod("CaricaDati", &LandingController::CaricaDati);
    registerMethod("GoToStart", &LandingController::GoToStart);
    registerMethod("LogOut", &LandingController::LogOut);
}

void LandingController::CaricaDati() {
    // Nobody may be signed in (the page is reachable without an account): then no id is shown.
    std::string id;
    if (auto& a = services().auth)
        if (auto user = a->currentUser()) id = user->userId;
    if (auto* t = txtUserID.get()) t->text = id;
    // The name comes from the game state and not from the account, so it can show without a user.
    if (auto* t = txtNomePilota.get()) t->text = clsOptions::pilotName;
}

void LandingController::GoToStart() { foundation::loadScene(services(), foundation::kStartScene); }

void LandingController::LogOut() {
    // Signing out comes first: the login screen signs a remembered player in automatically and
    // must not find this one.
    if (auto& a = services().auth) a->signOut();
    foundation::loadScene(services(), foundation::kLoginScene);
}
