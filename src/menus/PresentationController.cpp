/*
 * Chooses the page shown before a race and takes the player from there into the race. awake()
 * reads the flags in clsOptions and sets up the stage, level or level-complete page; Next and
 * ContinueNewShopItem move between them. Play asks the database for the maintenance switch, then
 * either charges at once or opens the control-mode choice, whose buttons reach the same charge
 * through startingPlay. The balance, level and page flags are static state shared with other
 * screens.
 */
#include "menus/PresentationController.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "menus/MenuServices.hpp"
#include "platform/backend/Database.hpp"
#include "platform/engine/ui/Selectable.hpp"
#include "widgets/NullSafe.hpp"
#include "widgets/Connection.hpp"

using widgets::show;

using engine::Color;

namespace {

const Color kGreen = Color::rgb(30, 110, 0, 255);
const Color kRed = Color::rgb(255, 0, 0, 255);

void paint(engine::ui::Button& b, Color c) {
    b.colors.normal = c;
    b.colors.highlighted = c;
    b.colors.pressed = c;
}

}  // namespace

// invoke() finds a method by these names, so a delayed call needs its method registered here with
// the same spelling.
PresentationController::PresentationController() {
    registerMethod("Next", &PresentationController::Next);
    registerMethod("ContinueNewShopItem", &PresentationController::ContinueNewShopItem);
    registerMethod("startingPlay", &PresentationController::startingPlay);
    registerMethod("HidePnlComingSoon", &PresentationController::HidePnlComingSoon);
    registerMethod("CheckConnectionToLogin", &PresentationController::CheckConnectionToLogin);
}

// An odd level announces a car, an even one the upgrades for the level below: 5 gives "level 5"
// with the new-car text, 6 gives "car level 5" with the update text.
std::string PresentationController::newItemText(int newLevel) {
    if (newLevel % 2 != 0) return Multilanguage::Level() + " " + std::to_string(newLevel) + "\n" + Multilanguage::NewCarAvailable();
    return Multilanguage::Car() + " " + Multilanguage::Level() + " " + std::to_string(newLevel - 1) + "\n" + Multilanguage::UpdateAvailable();
}

// The replay test comes first, so replaying stage 1 of level 1 costs 5. The 0 does not mean a free
// race: Play takes it as the sign to open the choice, after which startingPlay charges 1.
int PresentationController::charge(bool replay, int level, int stage) {
    if (replay) return 5;
    if (level == 1 && stage == 1) return 0;
    return 1;
}

void PresentationController::click() { menus::playSound(buttonClickFX); }

// Climbs from the picture over its frame to the button. A missing image, parent or button gives an
// empty reference, which callers must test.
PresentationController::ButtonRef PresentationController::buttonOf(const ImageRef& image) {
    if (!image) return {};
    auto* parent = image->gameObject().parent();
    auto* grand = parent ? parent->parent() : nullptr;
    return grand ? grand->getComponent<engine::ui::Button>() : nullptr;
}

void PresentationController::awake() {
    // The instances on the choice buttons stop here; otherwise each would reset the page and start
    // its own timer.
    if (!doAwake) return;
    for (auto& l : labels)
        if (l.text) l.text->text = l.getter();
    for (auto* o : {&pnlChoiceControl, &pnlNewItemShop, &pnlComingSoon, &pnlLoading, &pnlZeroToken}) show(*o, false);
    if (MapsStage) MapsStage->sprite = clsOptions::presentationStage;

    if (!clsOptions::showLevelPresentation) {
        // An ordinary next stage, or a replay: the stage page with its play button is all there is.
        show(MapsLevel, false);
        show(btnNext, false);
        show(btnNextFullScreen, false);
        show(btnMainMenu, false);
    } else if (clsOptions::showLevelCompletePresentation) {
        show(btnNext, false);
        show(btnMainMenu, false);
        show(btnNextFullScreen, false);
        if (MapsLevel) MapsLevel->sprite = clsOptions::presentationLevelComplete;
        if (txtDescriptionNewItemShop) txtDescriptionNewItemShop->text = newItemText(clsOptions::level);
        // After 1.3 seconds the page moves on by itself. Up to level 10 Next opens the new-item
        // notice; from level 11 ContinueNewShopItem runs directly and skips it.
        invoke(clsOptions::level <= 10 ? "Next" : "ContinueNewShopItem", 1.3f);
    } else {
        if (MapsLevel) MapsLevel->sprite = clsOptions::presentationLevel;
    }

    // The choice buttons start red (their other colours those of the two-hands button), with white pictures.
    ButtonRef hands = buttonOf(twoHands), swipe = buttonOf(Swipe);
    for (auto* b : {&hands, &swipe}) {
        if (!*b) continue;
        // Copying replaces the whole colour set, so it has to come before the painting.
        if (hands && b != &hands) (*b)->colors = hands->colors;
        paint(**b, kRed);
    }
    for (auto* img : {&twoHands, &Swipe})
        if (*img) (*img)->color = Color::white();
}

void PresentationController::Next() {
    click();
    // The flag is still set on a level-complete page, so only the notice opens. Once
    // ContinueNewShopItem has cleared it, the next call hides the level picture and uncovers the
    // stage page.
    if (clsOptions::showLevelCompletePresentation) {
        show(pnlNewItemShop, true);
        return;
    }
    show(MapsLevel, false);
    show(btnNext, false);
    show(btnNextFullScreen, false);
    show(btnMainMenu, false);
}

void PresentationController::ContinueNewShopItem() {
    // With 10 levels available, reaching level 11 ends here: the notice stays for 4 seconds, then
    // HidePnlComingSoon leads to the main menu.
    if (clsOptions::level > clsOptions::maxLevelAvailableLocally) {
        show(pnlNewItemShop, false);
        show(pnlComingSoon, true);
        invoke("HidePnlComingSoon", 4.f);
        return;
    }
    clsOptions::showLevelCompletePresentation = false;
    if (MapsLevel) MapsLevel->sprite = clsOptions::presentationLevel;
    show(btnNext, true);
    show(btnMainMenu, true);
    show(btnNextFullScreen, true);
    show(pnlNewItemShop, false);
}

void PresentationController::HidePnlComingSoon() {
    show(pnlComingSoon, false);
    foundation::loadScene(services(), foundation::kMainMenuScene);
}

void PresentationController::MainMenu() {
    click();
    // Cleared so that charge() does not price a later ordinary start as a replay.
    clsOptions::replayCase = false;
    foundation::loadScene(services(), foundation::kMainMenuScene);
}

void PresentationController::Play() {
    // One press at a time: the button waits for the maintenance answer, and stays off once the race
    // is being opened.
    if (m_started || (btnPlay && !btnPlay->interactable)) return;
    if (btnPlay) btnPlay->interactable = false;
    services().database->reference(std::string(foundation::kUnderMaintenance)).getValueAsync().continueWith(
        lifetime(), [this](const backend::Task<backend::DataSnapshot>& t) {
            std::optional<std::string> value;
            if (t.succeeded()) value = foundation::valueText(t.result().value());
            // A failed read or a value without text counts as no answer: nothing is charged and
            // the button works again for another try.
            if (!value) {
                if (btnPlay) btnPlay->interactable = true;
                return;
            }
            // Anything but the exact text "0" means maintenance and leads to the login screen; the
            // play button stays off.
            if (*value != "0") {
                foundation::loadScene(services(), foundation::kLoginScene);
                return;
            }
            click();
            const int tokens = charge(clsOptions::replayCase, clsOptions::level, clsStages::idStage);
            if (tokens == 0) {
                show(pnlChoiceControl, true);
                return;
            }
            chargeAndRace(tokens);
        });
}

void PresentationController::chargeAndRace(int tokens) {
    if (m_started) return;
    // With 3 tokens a replay at 5 is refused and the 3 remain; with exactly 5 it is allowed and
    // leaves 0. m_started is set only after this test, so a refused player can try again.
    if (clsOptions::nToken < tokens) {
        // Never below zero: the player is told, nothing is charged, the menu button leads back.
        show(pnlZeroToken, true);
        show(btnMainMenu, true);
        if (btnPlay) btnPlay->interactable = true;
        return;
    }
    m_started = true;
    show(pnlLoading, true);
    clsOptions::nToken -= tokens;
    // The lowered balance is stored as text under a field chosen by the difficulty. The scene
    // change does not wait for the write.
    if (backend::isValidKey(clsOptions::userID))
        services().database->root()
            .child(std::string(foundation::kPlayers))
            .child(clsOptions::userID)
            .child(foundation::record::tokens(clsOptions::difficulty))
            .setValueAsync(std::to_string(clsOptions::nToken));
    foundation::loadScene(services(), foundation::kGroundZeroScene);
}

void PresentationController::SettaControlMode(const std::string& controlMode) {
    ButtonRef mine = buttonOf(enableImage), other = buttonOf(disableImage);
    // The first choice counts: both buttons go off until the race opens.
    if (mine && !mine->interactable) return;
    click();
    if (mine) paint(*mine, kGreen);
    if (other) paint(*other, kRed);
    for (auto* b : {&mine, &other})
        if (*b) (*b)->interactable = false;
    clsOptions::controlMode = controlMode;
    if (backend::isValidKey(clsOptions::userID))
        services().database->root().child(std::string(foundation::kPlayers)).child(clsOptions::userID).child(std::string(foundation::record::kControlMode)).setValueAsync(controlMode);
    if (disableImage) disableImage->color = Color::rgb(45, 45, 45, 255);
    if (enableImage) enableImage->color = Color::white();
    invoke("startingPlay", 0.25f);
}

void PresentationController::startingPlay() { chargeAndRace(1); }

void PresentationController::closeZeroToken() {
    click();
    show(pnlZeroToken, false);
}

void PresentationController::update() {
    // Only the set-up instance watches, so the connection is not checked again by each choice
    // button's copy.
    if (doAwake) widgets::watchConnection(*this, noConnection);
}

void PresentationController::CheckConnectionToLogin() { widgets::checkConnectionToLogin(*this); }

// Points a clone's references at the cloned objects. A new reference field must be added here, or
// a copy keeps using the original's object; the getters in labels are plain functions and need
// nothing.
void PresentationController::remapReferences(const engine::CloneMap& map) {
    for (auto* i : {&MapsStage, &MapsLevel, &twoHands, &Swipe, &enableImage, &disableImage}) map.remap(*i);
    for (auto* b : {&btnNext, &btnNextFullScreen, &btnMainMenu, &btnPlay}) map.remap(*b);
    for (auto* o : {&pnlChoiceControl, &pnlNewItemShop, &pnlComingSoon, &pnlLoading, &noConnection, &pnlZeroToken, &buttonClickFX})
        map.remap(*o);
    map.remap(txtDescriptionNewItemShop);
    for (auto& l : labels) map.remap(l.text);
}
