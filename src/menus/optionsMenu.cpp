/*
 * Turns presses on the options screen into a new value in clsOptions, a write to the player record
 * and a repaint of the buttons concerned. start() paints the screen from clsOptions, so the
 * player's settings have to be there before the screen opens. The handlers then change one setting
 * each and do not wait for the database write to finish. Several instances share this code with
 * different references set, so the drawing helpers skip whatever their instance lacks. A language
 * change is the one choice that reaches across all instances.
 */
#include "menus/optionsMenu.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/MenuServices.hpp"
#include "menus/MusicKeeper.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/References.hpp"
#include "widgets/NullSafe.hpp"
#include "widgets/Connection.hpp"

using widgets::show;

namespace {

// Indexed by Multilanguage::languageIndex, as is kLanguageFlags below. Both tables must keep that
// order and length: a language added there without an entry in each would read past the end.
const char* const kLanguageNames[] = {"ENGLISH", "ITALIANO", "ČEŠTINA", "DEUTSCH", "ESPAÑOL", "PORTUGUÊS", "FRANÇAIS", "РУССКИЙ"};

const char* const kLanguageFlags[] = {"gb", "it", "cz", "de", "es", "pt", "fr", "ru"};

}  // namespace

// A negative index means an unknown code and falls back to entry 0, so "ENG" and an unset language
// both give "gb".
std::string optionsMenu::languageFlag(const std::string& code) {
    const int i = Multilanguage::languageIndex(code);
    return kLanguageFlags[i < 0 ? 0 : i];
}

std::string optionsMenu::languageName(const std::string& code) {
    const int i = Multilanguage::languageIndex(code);
    return kLanguageNames[i < 0 ? 0 : i];  // until one is chosen, the texts are the English ones
}

optionsMenu::optionsMenu() {
    // invoke() finds a method by this string, so the name here and the one in PlayOptions have to
    // change together.
    registerMethod("loadOptions", &optionsMenu::loadOptions);
    registerMethod("CheckConnectionToLogin", &optionsMenu::CheckConnectionToLogin);
}

std::string optionsMenu::shownMode(const std::string& controlMode) { return controlMode == "Swipe" ? "Swipe" : "twoHands"; }

void optionsMenu::click() { menus::playSound(buttonClickFX); }

// Climbs from the picture to its parent and then to that object's parent, where the button sits. A
// missing level or component gives an empty reference, which callers test before painting.
optionsMenu::ButtonRef optionsMenu::buttonOf(const ImageRef& picture) {
    if (!picture) return {};
    auto* parent = picture->gameObject().parent();
    auto* grand = parent ? parent->parent() : nullptr;
    return grand ? grand->getComponent<engine::ui::Button>() : nullptr;
}

void optionsMenu::showSwitch(const ButtonRef& button, bool on) {
    if (!button) return;
    menus::look::paint(*button, on ? kOn : kOff);
    if (auto* t = button->gameObject().getComponentInChildren<engine::ui::Text>(true)) t->text = on ? "ON" : "OFF";
}

void optionsMenu::showModes() {
    // Needs both pictures, since one is lit and the other dimmed. Instances without the pair, such
    // as those of the audio buttons, leave here.
    if (!twoHands || !Swipe) return;
    const bool swipe = shownMode(clsOptions::controlMode) == "Swipe";
    const ImageRef chosen = swipe ? Swipe : twoHands;
    const ImageRef other = swipe ? twoHands : Swipe;
    if (auto b = buttonOf(chosen)) menus::look::paint(*b, kOn);
    if (auto b = buttonOf(other)) menus::look::paint(*b, kOff);
    chosen->color = kPictureChosen;
    other->color = kPictureOther;
}

// ---------------------------------------------------------------- creation and start

void optionsMenu::awake() {
    if (!doAwake) return;
    show(pnlLanguage, false);
    menus::look::relabel(labels);
}

// Runs on every instance, whatever its doAwake and doUpdate flags.
void optionsMenu::start() {
    if (txtTest) txtTest->text = "USERID: " + clsOptions::userID + "\nPILOTA: " + clsOptions::pilotName;
    showModes();
    showSwitch(btnAudioOnOff, clsOptions::MusicAudioOn);
    showSwitch(btnFXOnOff, clsOptions::FXAudioOn);
    showLanguage();
}

void optionsMenu::showLanguage() {
    if (txtLanguageName) txtLanguageName->text = languageName(clsOptions::language);
    if (imgLanguageFlag) imgLanguageFlag->sprite = menus::flagPicture(languageFlag(clsOptions::language));
}

// ---------------------------------------------------------------- the main menu's button

void optionsMenu::PlayOptions() {
    click();
    // The scene changes 0.3 seconds after the click, through the registered name.
    invoke("loadOptions", 0.3f);
}

void optionsMenu::loadOptions() { foundation::loadScene(services(), foundation::kOptionsScene); }

// ---------------------------------------------------------------- choices

void optionsMenu::SettaControlMode(const std::string& mode) {
    click();
    // Kept exactly as the button passes it. Only shownMode() maps unknown values to "twoHands",
    // and only for display.
    clsOptions::controlMode = mode;
    menus::playerRecord(*this).child(std::string(foundation::record::kControlMode)).setValueAsync(mode);
    // Repaints through this button's own pair of pictures, because twoHands and Swipe may be unset
    // on its instance.
    if (auto b = buttonOf(enableImage)) menus::look::paint(*b, kOn);
    if (auto b = buttonOf(disableImage)) menus::look::paint(*b, kOff);
    if (disableImage) disableImage->color = kPictureOther;
    if (enableImage) enableImage->color = kPictureChosen;
}

void optionsMenu::SettaAudioOnOff() {
    click();
    engine::AudioSource* music = nullptr;
    if (auto* o = MusicKeeper::music()) music = o->getComponent<engine::AudioSource>();
    // The new state comes from the stored flag, not from whether the source is playing. With no
    // music object the setting still flips and is saved.
    const bool on = !clsOptions::MusicAudioOn;
    if (music) {
        if (on) music->play();
        else music->stop();
    }
    clsOptions::MusicAudioOn = on;
    // The record holds the switch as 1 or 0, not as a boolean.
    menus::playerRecord(*this).child(std::string(foundation::record::kMusicOn)).setValueAsync(on ? 1 : 0);
    showSwitch(btnAudioOnOff, on);
}

void optionsMenu::SettaFXOnOff() {
    const bool on = !clsOptions::FXAudioOn;
    // Flipped before the click, unlike in SettaAudioOnOff.
    clsOptions::FXAudioOn = on;
    // The click is heard only when the effects are being switched on.
    if (on) click();
    menus::playerRecord(*this).child(std::string(foundation::record::kFxOn)).setValueAsync(on ? 1 : 0);
    showSwitch(btnFXOnOff, on);
}

void optionsMenu::RefreshLanguage(const std::string& language) {
    // An unknown code is turned away before the sound, the game state and the record are touched.
    if (Multilanguage::languageIndex(language) < 0) {
        spdlog::warn("Options: '{}' is not a language of the game", language);
        return;
    }
    click();
    clsOptions::language = language;
    menus::playerRecord(*this).child(std::string(foundation::record::kLanguage)).setValueAsync(language);
    // Every labelled instance of the screen follows at once.
    for (auto* other : gameObject().world().findObjectsOfType<optionsMenu>(true)) {
        menus::look::relabel(other->labels);
        other->showLanguage();
    }
    show(pnlLanguage, false);
}

// ---------------------------------------------------------------- watchdog

void optionsMenu::update() {
    if (doUpdate) widgets::watchConnection(*this, noConnection);
}

void optionsMenu::CheckConnectionToLogin() { widgets::checkConnectionToLogin(*this); }

void optionsMenu::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, buttonClickFX);
    refs.optional("twoHands", twoHands);
    refs.optional("Swipe", Swipe);
    refs.optional("enableImage", enableImage);
    refs.optional("disableImage", disableImage);
    refs.optional("btnAudioOnOff", btnAudioOnOff);
    refs.optional("btnFXOnOff", btnFXOnOff);
    refs.optional("noConnection", noConnection);
    refs.optional("pnlLanguage", pnlLanguage);
    refs.optional("txtTest", txtTest);
    refs.optional("txtLanguageName", txtLanguageName);
    refs.optional("imgLanguageFlag", imgLanguageFlag);
    // Each label gets its index in its name, "labels[0]", "labels[1]" and so on, so that every
    // entry is distinct.
    for (std::size_t i = 0; i < labels.size(); ++i) refs("labels[" + std::to_string(i) + "]", labels[i].text);
}
