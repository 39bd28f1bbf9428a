#pragma once
// The controller of the stage presentation "Presentation", between every menu start of a stage and
// the race: the stage picture, the level picture at a level's first stage, the level-complete page
// with its new-car or upgrade notice after a level end, or the coming-soon notice beyond the build.
// Its play button checks the maintenance switch, charges the race (1 token, 5 for a replay) and
// opens "GroundZero"; before the very first stage the player first picks the control mode.
#include <string>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"

class PresentationController : public engine::Cloneable<PresentationController> {
public:
    using ObjectRef = engine::ObjectRef;
    using TextRef = engine::Ref<engine::ui::Text>;
    using ImageRef = engine::Ref<engine::ui::Image>;
    using ButtonRef = engine::Ref<engine::ui::Button>;

    PresentationController();

    // ---- scene references ----
    bool doAwake = false;  // the set-up instance
    ImageRef MapsStage, MapsLevel;
    ButtonRef btnNext, btnNextFullScreen, btnMainMenu, btnPlay;
    ObjectRef pnlChoiceControl;
    ImageRef twoHands, Swipe;           // the pictures inside the two choice buttons
    ImageRef enableImage, disableImage; // on each choice button's own instance
    ObjectRef pnlNewItemShop, pnlComingSoon, pnlLoading, noConnection, pnlZeroToken;
    TextRef txtDescriptionNewItemShop;
    ObjectRef buttonClickFX;

    struct LabelText {
        TextRef text;
        const std::string& (*getter)();
    };
    std::vector<LabelText> labels;

    // ---- operations ----
    void Play();
    void SettaControlMode(const std::string& controlMode);
    void Next();
    void ContinueNewShopItem();
    void MainMenu();
    void startingPlay();
    void HidePnlComingSoon();
    void CheckConnectionToLogin();
    void closeZeroToken();

    void awake() override;
    void update() override;
    void remapReferences(const engine::CloneMap& map) override;

    // The notice of a level end: new level L opens a car category (odd) or the upgrades (even).
    static std::string newItemText(int newLevel);
    // The charge of the race: 5 for a replay, 1 otherwise; 0 when the control mode must be chosen first.
    static int charge(bool replay, int level, int stage);

private:
    void click();
    // Charges and opens the race; refuses (zero-token notice) when the balance does not cover it.
    void chargeAndRace(int tokens);
    static ButtonRef buttonOf(const ImageRef& image);  // the image's parent's parent
    bool m_started = false;  // the race is being opened (a second press does nothing)
};
