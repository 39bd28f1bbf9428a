#pragma once
// The controller of the options screen "Options": the control mode of the race, the music and the
// sound effects, and the language. Each choice takes effect at once in the game state and is written
// to the player record, from which the next sign-in reads it.
//
// Several instances serve the screen: the set-up one (doAwake) sets the texts, the watchdog one
// (doUpdate) watches the network, and each control-mode, audio and language button has its own.
#include <string>
#include <vector>

#include "widgets/MenuWidgets.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"

class optionsMenu : public engine::Cloneable<optionsMenu> {
public:
    using ObjectRef = engine::ObjectRef;
    using TextRef = engine::Ref<engine::ui::Text>;
    using ImageRef = engine::Ref<engine::ui::Image>;
    using ButtonRef = engine::Ref<engine::ui::Button>;

    // Colours of a choice: chosen or on, not chosen or off; the picture of the chosen mode and the other's.
    static constexpr engine::Color kOn = engine::Color::rgb(30, 110, 0, 255);
    static constexpr engine::Color kOff = engine::Color::rgb(255, 0, 0, 255);
    static constexpr engine::Color kPictureChosen = engine::Color::white();
    static constexpr engine::Color kPictureOther = engine::Color::rgb(45, 45, 45, 255);

    optionsMenu();

    // ---- which instance ----
    bool doAwake = false;
    bool doUpdate = false;

    // ---- scene references ----
    ImageRef twoHands, Swipe;            // the two modes' pictures, each two levels below its button
    ImageRef enableImage, disableImage;  // on a control-mode button's instance: its own and the other
    ButtonRef btnAudioOnOff, btnFXOnOff;
    ObjectRef buttonClickFX, noConnection, pnlLanguage;
    TextRef txtTest;      // optional
    TextRef txtLanguageName;   // the chosen language's own name
    ImageRef imgLanguageFlag;  // and its flag
    std::vector<menus::look::LocalisedLabel> labels;

    // ---- handlers ----
    void PlayOptions();
    void loadOptions();
    void SettaControlMode(const std::string& mode);
    void SettaAudioOnOff();
    void SettaFXOnOff();
    void RefreshLanguage(const std::string& language);
    void CheckConnectionToLogin();

    // ---- engine ----
    void awake() override;
    void start() override;
    void update() override;
    void visitReferences(engine::References& refs) override;

    // The mode shown as chosen for a stored control mode: "Swipe", or "twoHands" for anything else.
    static std::string shownMode(const std::string& controlMode);
    // A language's own name ("ITALIANO" for "ITA"); English for a code that is none of the eight.
    static std::string languageName(const std::string& code);
    // The country code of the flag shown for a language ("gb" for "ENG").
    static std::string languageFlag(const std::string& code);

private:
    void click();
    void showSwitch(const ButtonRef& button, bool on);
    void showModes();
    void showLanguage();
    static ButtonRef buttonOf(const ImageRef& picture);
};
