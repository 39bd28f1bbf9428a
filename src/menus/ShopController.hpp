#pragma once
// The controller of the car shop "CarShop": every car of the car table in its level group, bought
// with tokens of the current difficulty once the level allows it; for an owned car, its three
// settings (suspensions, tires, RPM) unlocked in that order from the level after the car's, and
// tuned. Prices come from the car table, never from a label. A payment changes the game state and
// the player record at once and leaves a "PayToShop" request for the scene's coin animation.
//
// Instances: the set-up one (doAwake) sets the texts, the start one (doStart) marks the cars; the
// others sit on the buttons and sliders and serve them. Each car item is a picture named after its
// car, whose children are: 0 the car's name, 1 its upgrade button, 2 its buy button, 3 its lock.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/LatestLoad.hpp"
#include "widgets/MenuWidgets.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Slider.hpp"
#include "platform/engine/ui/Text.hpp"

class ShopController : public engine::Cloneable<ShopController> {
public:
    using ObjectRef = engine::ObjectRef;
    using TextRef = engine::Ref<engine::ui::Text>;
    using ImageRef = engine::Ref<engine::ui::Image>;
    using ButtonRef = engine::Ref<engine::ui::Button>;
    using SliderRef = engine::Ref<engine::ui::Slider>;

    // The three settings, in the order they unlock.
    enum Setting { Suspensions = 0, Tires = 1, RPM = 2 };
    static constexpr float kUntuned = 500;  // where a slider stands until the player moves it

    ShopController();

    // ---- which instance, and what a car button's instance serves ----
    bool doAwake = false;
    bool doStart = false;
    ObjectRef carItem;  // on a car's buy and upgrade buttons

    // ---- scene references ----
    std::vector<ObjectRef> cars;  // the car items, in screen order
    ObjectRef pnlBuyCar, pnlUpgradeCar, pnlCongrats;
    TextRef txtPrice, txtToken, txtCongrats;
    ButtonRef btnBuyInnerCar, btnSaveSettings;
    std::array<SliderRef, 3> sliders;          // sliderSusp, sliderTires, sliderRPM
    std::array<ButtonRef, 3> unlockButtons;    // btnBuySusp, btnBuyTires, btnBuyRPM
    std::array<TextRef, 3> unlockLabels;
    ImageRef imgLockTires, imgLockRPM;
    // The panels' car: name, picture, engine, fuel and turbo values (buy panel, upgrade panel).
    TextRef txtBuyCarName, txtBuyEngine, txtBuyFuel, txtBuyTurbo;
    ImageRef imgBuyCar;
    TextRef txtUpgCarName, txtUpgEngine, txtUpgFuel, txtUpgTurbo, txtUpgPrice, txtLevelLock;
    ImageRef imgUpgCar;
    ObjectRef upgradeCover;  // over the settings until the player's settings have arrived
    ObjectRef buttonClickFX;
    std::vector<menus::look::LocalisedLabel> labels;

    // ---- handlers ----
    void showPnlBuyCar();
    void BuyCar();
    void hidePnlBuyCar();
    void showPnlUpgradeCar();
    void unlockSusp() { unlock(Suspensions); }
    void unlockTires() { unlock(Tires); }
    void unlockRPM() { unlock(RPM); }
    void editSusp() { edit(Suspensions); }
    void editTires() { edit(Tires); }
    void editRPM() { edit(RPM); }
    void saveSettings();
    void hidePnlUpgradeCar();
    void ShowPnlCongrats();
    void hidePnlCongrats();
    void refreshCarUnlocked();

    // ---- engine ----
    void awake() override;
    void start() override;
    void visitReferences(engine::References& refs) override;

    // ---- the rules, without the scene ----
    // What unlocking a setting of a car of that price costs (a starting car counts at the table's
    // free-car price).
    static int unlockPrice(int carPrice, Setting setting);
    static int saveCost();
    // The engine value a panel shows: the factor × 100, rounded (ties to the even one).
    static int engineValue(double engineFactor);
    // Whether a payment of that price may run now; the refusal text otherwise.
    enum class Refusal { None, NotEnoughTokens, PleaseWait };
    static Refusal paymentRefusal(int tokens, int price, bool coinsFlying);
    static std::string_view recordKey(Setting setting);  // "SuspensionsSetting", ...

private:
    // The shop's own copy shared by the instances: the car open in a panel and what its record says.
    struct OpenCar {
        bool owned = false;
        bool settingsArrived = false;
        bool levelAllows = false;
        std::array<bool, 3> unlocked{};
        std::array<bool, 3> edited{};
    };
    ShopController* setUp() const;  // the instance that keeps the panel's state (doAwake)
    std::string carOf(const ObjectRef& item) const;
    bool pay(int price);
    void unlock(Setting setting);
    void edit(Setting setting);
    void showMessage(const std::string& text);
    void fillPanel(const std::string& car, const TextRef& name, const ImageRef& picture, const TextRef& engine, const TextRef& fuel,
                   const TextRef& turbo);
    void settingsArrived(const backend::DataSnapshot& record);
    void showUnlockState();
    void click();

    OpenCar m_open;
    foundation::LatestLoad m_panelLoad;    // the open panel's reads (a newer panel drops older answers)
    foundation::LatestLoad m_markingLoad;  // the marking's reads
};
