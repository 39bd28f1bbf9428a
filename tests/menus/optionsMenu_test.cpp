// The options screen: each choice reaches the game state and the record, and the next sign-in reads
// it back; the screen shows the stored choices; a new language relabels the screen at once; the
// watchdog leads back to the login screen.
#include <gtest/gtest.h>

#include "foundation/Multilanguage.hpp"
#include "menus/MusicKeeper.hpp"
#include "menus/optionsMenu.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/ui/Button.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;

namespace {

// Taps the buttons of the options screen and follows each choice through three places: the static
// game state, the look of the screen and the stored record. The state changes with the tap, while
// the record is complete only after pending requests are drained. Reading back uses the login
// screen's own record reader, so both sides must agree on keys and value types. The last tests
// switch the network off and on and let time pass to see whether the screen is left.
class OptionsTest : public MenuFixture {
protected:
    engine::ui::Button& button(const std::string& name) { return *find(name)->getComponent<engine::ui::Button>(); }
    // Runs one frame after the click so that the screen has reacted before the next check. The
    // ASSERT catches a button that refuses the click, but it leaves this helper and not the test.
    void tap(const std::string& name) {
        ASSERT_TRUE(button(name).click()) << name;
        game->frames(1);
    }
    // The buttons mark their state in the normal tint of the button, while the mode pictures do so
    // in the image colour, hence two helpers.
    engine::Color colour(const std::string& name) { return button(name).colors.normal; }
    engine::Color picture(const std::string& name) { return find(name)->getComponent<engine::ui::Image>()->color; }
    LoginController::RecordValues readBack() {
        // Writes may still be under way, and reading earlier could return the previous choice.
        drain();
        auto v = LoginController::readRecord(store.get(std::string("Player/") + kUid));
        EXPECT_TRUE(v);
        // An unreadable record is reported by the check above, and the default values let the test
        // go on instead of throwing.
        return v.value_or(LoginController::RecordValues{});
    }
};

TEST_F(OptionsTest, EachChoiceIsStoredAndReadBackAtTheNextSignIn) {
    struct Case {
        const char* tap;
        const char* key;
        nlohmann::json stored;
        std::function<void(const LoginController::RecordValues&)> readBack;
        std::function<bool()> state;
    };
    // The rows depend on their order, because they share one open screen and the audio buttons
    // toggle: the first tap on each must find the sound on and store 0, the second stores 1.
    // English comes last and undoes the change to Russian.
    const Case cases[] = {
        {"btnSwipe", "controlMode", "Swipe", [](auto& v) { EXPECT_EQ(v.controlModeFromCloud, "Swipe"); },
         [] { return clsOptions::controlMode == "Swipe"; }},
        {"btnTwoHands", "controlMode", "twoHands", [](auto& v) { EXPECT_EQ(v.controlModeFromCloud, "twoHands"); },
         [] { return clsOptions::controlMode == "twoHands"; }},
        {"btnAudioOnOff", "AudioSettings/MusicOn", 0, [](auto& v) { EXPECT_FALSE(v.MusicOnFromCloud); },
         [] { return !clsOptions::MusicAudioOn; }},
        {"btnAudioOnOff", "AudioSettings/MusicOn", 1, [](auto& v) { EXPECT_TRUE(v.MusicOnFromCloud); },
         [] { return clsOptions::MusicAudioOn; }},
        {"btnFXOnOff", "AudioSettings/FXOn", 0, [](auto& v) { EXPECT_FALSE(v.FXOnFromCloud); }, [] { return !clsOptions::FXAudioOn; }},
        {"btnFXOnOff", "AudioSettings/FXOn", 1, [](auto& v) { EXPECT_TRUE(v.FXOnFromCloud); }, [] { return clsOptions::FXAudioOn; }},
        {"btnLanguageRUS", "Language", "RUS", [](auto& v) { EXPECT_EQ(v.languageFromCloud, "RUS"); },
         [] { return clsOptions::language == "RUS"; }},
        {"btnLanguageENG", "Language", "ENG", [](auto& v) { EXPECT_EQ(v.languageFromCloud, "ENG"); },
         [] { return clsOptions::language == "ENG"; }},
    };
    open("Options");
    game->frames(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tap) + " -> " + c.stored.dump());
        // The language buttons sit on a panel that closes after a choice, so it is opened again
        // for each language row.
        if (std::string(c.key) == "Language") tap("btnChangeLanguage");
        tap(c.tap);
        // Checked before draining: the game state must not wait for the store.
        EXPECT_TRUE(c.state());
        drain();
        // The audio switches are stored as the numbers 0 and 1. A JSON true or false would not
        // compare equal to them.
        EXPECT_EQ(record(c.key), c.stored);  // integers stay integers
        c.readBack(readBack());
    }
}

TEST_F(OptionsTest, TheScreenShowsTheStoredChoices) {
    struct Case {
        const char* mode;
        bool music, fx;
        const char* chosen;
        const char* other;
    };
    // Music and effects differ in the first two rows, so a screen that mixed up the two buttons
    // would fail. The mode is matched exactly, which is why "swipe" in lower case falls back to
    // two hands.
    const Case cases[] = {
        {"Swipe", true, false, "btnSwipe", "btnTwoHands"},
        {"twoHands", false, true, "btnTwoHands", "btnSwipe"},
        {"", true, true, "btnTwoHands", "btnSwipe"},        // unset: two hands
        {"swipe", false, false, "btnTwoHands", "btnSwipe"},  // any text but "Swipe": two hands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // State is set before the screen is opened, since that is when the stored choices are
        // shown; opening it again for every row makes it read them anew.
        clsOptions::controlMode = c.mode;
        clsOptions::MusicAudioOn = c.music;
        clsOptions::FXAudioOn = c.fx;
        open("Options");
        game->frames(2);
        EXPECT_EQ(colour(c.chosen), optionsMenu::kOn);
        EXPECT_EQ(colour(c.other), optionsMenu::kOff);
        const bool swipe = std::string(c.chosen) == "btnSwipe";
        EXPECT_EQ(picture(swipe ? "Swipe" : "twoHands"), optionsMenu::kPictureChosen);
        EXPECT_EQ(picture(swipe ? "twoHands" : "Swipe"), optionsMenu::kPictureOther);
        EXPECT_EQ(text("btnAudioOnOff"), c.music ? "ON" : "OFF");
        EXPECT_EQ(colour("btnAudioOnOff"), c.music ? optionsMenu::kOn : optionsMenu::kOff);
        EXPECT_EQ(text("btnFXOnOff"), c.fx ? "ON" : "OFF");
        EXPECT_EQ(colour("btnFXOnOff"), c.fx ? optionsMenu::kOn : optionsMenu::kOff);
    }
}

TEST_F(OptionsTest, AModeButtonMarksItselfAndTheOther) {
    open("Options");
    game->frames(2);
    tap("btnSwipe");
    EXPECT_EQ(colour("btnSwipe"), optionsMenu::kOn);
    EXPECT_EQ(colour("btnTwoHands"), optionsMenu::kOff);
    EXPECT_EQ(picture("Swipe"), optionsMenu::kPictureChosen);
    EXPECT_EQ(picture("twoHands"), optionsMenu::kPictureOther);
    // Tapping back shows that the mark moves, and that the first button does not stay marked
    // beside the second.
    tap("btnTwoHands");
    EXPECT_EQ(colour("btnTwoHands"), optionsMenu::kOn);
    EXPECT_EQ(picture("Swipe"), optionsMenu::kPictureOther);
}

TEST_F(OptionsTest, TheMusicStopsAndStartsAtOnce) {
    // The menu is opened first to get the music going; it then lives on across the scene change
    // and is found from the options screen.
    open("MainMenu");
    game->frames(2);
    open("Options");
    game->frames(2);
    auto* music = MusicKeeper::music();
    ASSERT_TRUE(music);
    auto* source = music->getComponent<engine::AudioSource>();
    ASSERT_TRUE(source->isPlaying());
    tap("btnAudioOnOff");
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(text("btnAudioOnOff"), "OFF");
    tap("btnAudioOnOff");
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(OptionsTest, TheClickSoundsOnlyWhenEffectsAreOnOrSwitchedOn) {
    open("Options");
    game->frames(2);
    auto* clickSource = find("buttonClickFX")->getComponent<engine::AudioSource>();
    clsOptions::FXAudioOn = true;
    // Stops whatever may be playing, so a sound heard later can come from the taps alone.
    clickSource->stop();
    // The sound follows the state after the switch: turning effects off is already silent, turning
    // them on is already heard.
    tap("btnFXOnOff");  // off: no click
    EXPECT_FALSE(clickSource->isPlaying());
    tap("btnFXOnOff");  // on again: the click
    EXPECT_TRUE(clickSource->isPlaying());
}

TEST_F(OptionsTest, ANewLanguageRelabelsTheScreenAndTheNextScreens) {
    open("Options");
    game->frames(2);
    EXPECT_EQ(text("txtMusic"), "MUSIC");
    EXPECT_EQ(text("txtLanguageName"), "ENGLISH");
    button("btnChangeLanguage").click();
    game->frames(1);
    EXPECT_TRUE(find("pnlLanguage")->activeSelf());
    tap("btnLanguageITA");
    EXPECT_FALSE(find("pnlLanguage")->activeSelf());
    // Pairs each label with the function that supplies its text. The functions are called in the
    // loop below, after the change, and so return the text of the new language.
    const std::pair<const char*, const std::string& (*)()> labels[] = {
        {"txtMainMenu", &Multilanguage::MainMenu},   {"txtTwoHands", &Multilanguage::TwoHands},
        {"txtGameController", &Multilanguage::GameController}, {"txtAudioSettings", &Multilanguage::AudioSettings},
        {"txtLanguage", &Multilanguage::Language},   {"txtChangeLanguage", &Multilanguage::ChangeLanguage},
        {"txtMusic", &Multilanguage::Music},         {"txtFXSettings", &Multilanguage::FXSettings},
        {"txtSelectLanguage", &Multilanguage::SelectLanguage},
    };
    for (const auto& [name, getter] : labels) EXPECT_EQ(text(name), getter()) << name;
    // Fixed words are needed besides the loop, which would also pass if neither the labels nor the
    // texts had changed.
    EXPECT_EQ(text("txtMusic"), "MUSICA");
    EXPECT_EQ(text("txtLanguageName"), "ITALIANO");
    tap("btnMainMenu");
    game->frames(2);
    ASSERT_EQ(game->engine().activeScene(), "MainMenu");
    EXPECT_EQ(text("txtPlay"), Multilanguage::Play());
    // Makes sure that Italian is really in force on the next screen; the comparison before it
    // would hold in English too.
    EXPECT_NE(Multilanguage::Play(), "PLAY");
}

TEST_F(OptionsTest, WithoutNetworkTheWatchdogLeadsToLoginAfterTheSecondCheck) {
    open("Options");
    game->frames(2);
    store.services()->reachability->setOffline(true);
    game->frames(2);
    EXPECT_TRUE(find("noConnection")->activeSelf());
    // The first check shows the notice, and the second comes about five seconds later. At 4.5
    // seconds the screen must still be there, and one second more takes it past that point.
    seconds(4.5f);
    EXPECT_EQ(game->engine().activeScene(), "Options");
    seconds(1.f);
    EXPECT_EQ(game->engine().activeScene(), "Login");
}

TEST_F(OptionsTest, ANetworkBackBeforeTheSecondCheckKeepsTheScreen) {
    open("Options");
    game->frames(2);
    store.services()->reachability->setOffline(true);
    game->frames(2);
    store.services()->reachability->setOffline(false);
    game->frames(2);
    EXPECT_FALSE(find("noConnection")->activeSelf());
    // Six seconds outlast the wait of about five, so a second check left over from the outage
    // would have led to the login screen by now.
    seconds(6);
    EXPECT_EQ(game->engine().activeScene(), "Options");
}

}  // namespace
