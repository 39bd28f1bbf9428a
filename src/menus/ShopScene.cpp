/*
 * Builds the object tree of the car shop scene and wires its controls to ShopController.
 * buildCarShopScene creates the screen, the header and one set-up controller, then passes them
 * through the build steps in a Refs. The steps create the widgets, store those the controller
 * needs in its fields, and collect in Refs the buttons and sliders that still need a handler.
 * Wiring comes last: each collected control gets a controller of its own from servingCopy, made
 * from the set-up instance once it is filled in. buildTop has to run before buildAnimation, which
 * uses the token label it stores.
 */
#include "menus/ShopScene.hpp"

#include <fmt/format.h>

#include "assets/AssetNames.hpp"
#include "assets/CarTable.hpp"
#include "foundation/Multilanguage.hpp"
#include "menus/AdsController.hpp"
#include "menus/EventHandler.hpp"
#include "menus/MenuServices.hpp"
#include "menus/MenuScreen.hpp"
#include "menus/ShopController.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::World;
namespace ui = engine::ui;
namespace look = menus::look;
using look::Box;
using Setting = ShopController::Setting;

namespace menus {

// The scene's own layout and build steps (every scene builder has its Refs, buildTop, kTitle).
namespace shopScene {
namespace {

// ---------------------------------------------------------------- layout (reference pixels)

using namespace look::anchors;

// A box gives an anchor, an offset from it and a size. Offsets are positive upwards, so boxes at
// the top of the screen have a negative y and those at the bottom a positive one.
const Box kHeader{kTop, {0, -275}, {960, 180}};
const Box kList{kTop, {0, -1070}, {1000, 1380}};
const Box kMarket{kBottom, {0, 85}, {600, 120}};

// One group of the list: its caption, then three cars side by side.
constexpr float kGroupHeight = 590;
const Box kGroupCaption{kTop, {0, -45}, {900, 70}};
// The columns come out at x = 170, 500 and 830, so cards 310 wide stand 20 apart in a row 1000
// wide.
constexpr float kCarColumn0 = 170, kCarColumnStep = 330;
constexpr float kCardY = -325;
const Vec2 kCardSize{310, 480};
constexpr float kCarY = -255;
const Vec2 kCarSize{120, 220};
// The children of a car item, around its picture.
const Box kCarName{kTop, {0, 40}, {300, 50}};
// A negative offset from the bottom edge puts the buttons under the car picture. Measured in the
// group, the picture ends at -365, the upgrade button is at -440 and the buy button at -530.
const Box kCarUpgrade{kBottom, {0, -75}, {280, 80}};
const Box kCarBuy{kBottom, {0, -165}, {280, 80}};
const Box kCarLock{kBottom, {-50, -120}, {100, 100}};  // where the buttons of a car for sale go
const char* const kLetters[] = {"A", "B", "C"};

// The buy panel.
const Box kBuyCard{kMid, {0, 0}, {900, 1100}};
// The upgrade panel.
const Box kUpgradeCard{kMid, {0, 0}, {1000, 1760}};
const Box kPanelName{kTop, {0, -70}, {860, 80}};
constexpr float kStatCaptionX = 330, kStatValueX = 830;

// The statistics rows of a panel: caption label, its getter, and the value label.
struct StatRow {
    // This and value are object names, not shown text. The caption's text comes from getter, and
    // the value label starts empty.
    const char* caption;
    const std::string& (*getter)();
    const char* value;
};

// The settings rows of the upgrade panel.
struct SettingRow {
    // Its integer value is the index into the controller's sliders, unlockButtons and
    // unlockLabels, so reordering the table moves no control to another slot.
    Setting setting;
    const char* caption;
    const std::string& (*getter)();
    const char* low;
    const std::string& (*lowText)();
    const char* high;
    const std::string& (*highText)();
    const char* slider;
    const char* unlock;
    const char* unlockLabel;
    const char* lock;  // the lock picture over the slider, or none
    // Both handlers are member pointers, called later on the control's own copy of the controller
    // and not on the set-up instance.
    void (ShopController::*onUnlock)();
    void (ShopController::*onEdit)();
    float y;  // from the card's top
};
// The rows lie 230 apart. Within a row the caption and the unlock button are at y + 50, the slider
// at y - 50 and the two end words at y - 115; for Tires that makes -840, -940 and -1005.
const SettingRow kSettingRows[] = {
    {Setting::Suspensions, "txtSuspension", &Multilanguage::Suspensions, "txtSuspensionSoft", &Multilanguage::Soft,
     "txtSuspensionHard", &Multilanguage::Hard, "sliderSusp", "btnBuySusp", "txtUnlockSusp", nullptr, &ShopController::unlockSusp,
     &ShopController::editSusp, -660},
    {Setting::Tires, "txtTires", &Multilanguage::Tires, "txtTiresSoft", &Multilanguage::Soft, "txtTiresHard", &Multilanguage::Hard,
     "sliderTires", "btnBuyTires", "txtUnlockTires", "imgLockTires", &ShopController::unlockTires, &ShopController::editTires, -890},
    {Setting::RPM, "txtRPM", &Multilanguage::RPM, "txtRPMSlow", &Multilanguage::Slow, "txtRPMFast", &Multilanguage::Fast, "sliderRPM",
     "btnBuyRPM", "txtUnlockRPM", "imgLockRPM", &ShopController::unlockRPM, &ShopController::editRPM, -1120},
};
// Spans -540 to -1240 on the card, which takes in the first row's caption at -610 and the last
// row's end words, centred at -1235. Moving a row means checking this box too.
const Box kCover{kTop, {0, -890}, {940, 700}};

// ---------------------------------------------------------------- sections

struct Refs {
    // The pointers are borrowed for the length of the build, and the struct itself is a local of
    // buildCarShopScene. Listeners that outlive it capture an engine::Ref instead.
    ShopController* shop = nullptr;
    EventHandler* events = nullptr;
    GameObject* root = nullptr;
    World* world = nullptr;
    // Buttons and sliders served by instances of their own, wired at the end.
    std::vector<std::pair<ui::Button*, void (ShopController::*)()>> buttons;
    // The second of each pair is the car item. It becomes carItem of the button's own controller
    // and so tells the handler which car was meant.
    std::vector<std::pair<ui::Button*, GameObject*>> carBuy, carUpgrade;
    std::vector<std::pair<ui::Slider*, void (ShopController::*)()>> sliders;
};

// Keeps the text together with the getter it came from, so that the wording can be fetched again
// later.
void localised(Refs& r, ui::Text& t, const std::string& (*getter)()) { r.shop->labels.push_back({&t, getter}); }

ui::Text& localisedLabel(Refs& r, GameObject& parent, const char* name, const std::string& (*getter)(), const Box& box, float size,
                         Color color = look::kText, ui::TextAnchor align = ui::TextAnchor::MiddleCenter) {
    auto& t = look::label(parent, name, getter(), box, size, color, true, align);
    localised(r, t, getter);
    return t;
}

void buildTop(Refs& r) {
    look::mainMenuButton(*r.root, *r.events, r.shop->labels);
    r.shop->txtToken = &look::tokenCounter(*r.root);
    auto& market = look::button(*r.root, "btnMarket", Multilanguage::Market(), kMarket, look::kGo, 44);
    // Without a label there is nothing to register; the button is still built and wired.
    if (auto* t = look::buttonLabel(market, "txtMarket")) localised(r, *t, &Multilanguage::Market);
    // The reference is asked again on each press, so a press does nothing once it yields null.
    market.onClick.addListener([ev = engine::Ref<EventHandler>(r.events)] { if (auto* e = ev.get()) e->LoadMarket(); });
}

// One car of a group: its card, and the car item with its name, upgrade and buy buttons and lock.
void buildCar(Refs& r, GameObject& row, const assets::CarInfo& car, int level, int column) {
    // Column 1 gives x = 170 + 330 = 500, and in the level 3 group its tag is L3B, which ends the
    // names of the widgets below.
    const float x = kCarColumn0 + kCarColumnStep * static_cast<float>(column);
    const std::string letter = kLetters[column % 3];
    const std::string tag = fmt::format("L{}{}", level, letter);
    auto& card = ui::createImage(row, "Card" + tag, look::kCard);
    // The card is only a backdrop, so it must not catch input meant for the controls and the list
    // around it.
    card.raycastTarget = false;
    look::place(card.rectTransform(), {kTopLeft, {x, kCardY}, kCardSize});

    // The child numbers noted below are a fixed order: name, upgrade, buy button or placeholder,
    // lock. A child inserted between them would shift the ones after it, so add new ones behind
    // the lock.
    auto& item = look::picture(row, "Car_" + car.id, "", {kTopLeft, {x, kCarY}, kCarSize});
    item.sprite = carPicture(car.id);
    GameObject& o = item.gameObject();
    look::label(o, "txtCarName" + tag, car.name, kCarName, 34, look::kText, true);  // child 0
    auto& upgrade = look::button(o, "btnUpgrade" + tag, Multilanguage::Upgrade(), kCarUpgrade, look::kBlue, 34);  // child 1
    if (auto* t = look::buttonLabel(upgrade, "txtUpgrade" + tag)) localised(r, *t, &Multilanguage::Upgrade);
    r.carUpgrade.emplace_back(&upgrade, &o);
    if (car.price > 0) {  // child 2: the buy button, with the price from the table
        // The word and the price are joined into one text, so a price of 500 ends it with ": 500".
        // The label is not registered with localised, whose getter would give the word without the
        // price.
        auto& buy = look::button(o, "btnBuy" + tag, Multilanguage::Buy() + ": " + std::to_string(car.price), kCarBuy, look::kAccent, 30);
        look::buttonLabel(buy, "txtBuy" + tag);
        r.carBuy.emplace_back(&buy, &o);
    } else {  // a starting car has nothing to buy
        // The inactive placeholder takes index 2, which keeps the lock at index 3 for a starting
        // car as well.
        auto& none = ui::createRect(o, "NoBuy" + tag);
        look::place(none, kCarBuy);
        none.gameObject().setActive(false);
    }
    // Built for each car whatever its level; whether it shows is not decided here.
    auto& lock = look::picture(o, "Lock" + tag, "Sprites/Lock", kCarLock);  // child 3
    look::label(lock.gameObject(), "txtLock" + tag, fmt::format("L{}", level), {{1, 0.5f}, {60, 0}, {110, 80}}, 56, look::kAccent, true);
    // Appended in build order: group by group, and in table order within a group.
    r.shop->cars.emplace_back(&o);
}

struct Group {
    int level;
    const char* caption;
    const std::string& (*getter)();
};
const Group kGroups[] = {
    {1, "txtFree", &Multilanguage::Free},       {3, "txtLevel3", &Multilanguage::Level3}, {5, "txtLevel5", &Multilanguage::Level5},
    {7, "txtLevel7", &Multilanguage::Level7},   {9, "txtLevel9", &Multilanguage::Level9},
};

// Goes through the whole car table once per group and keeps the table's order. The column advances
// only when a car is built, so special cars and cars of other levels leave no gap. A fourth match
// for a level is dropped, and a car whose level has no entry in kGroups is not listed.
void buildList(Refs& r) {
    auto& list = ui::createScrollView(*r.root, "svCars", Color::rgb(0, 0, 0, 60));
    look::place(list.rectTransform(), kList);
    GameObject& content = list.content->gameObject();
    for (const auto& group : kGroups) {
        auto& row = ui::createRect(content, fmt::format("Group{}", group.level));
        // Five rows of 590 come to 2950 against a visible height of 1380, so the list has to
        // scroll.
        row.sizeDelta = {1000, kGroupHeight};
        localisedLabel(r, row.gameObject(), group.caption, group.getter, kGroupCaption, 44, look::kAccent);
        int column = 0;
        for (const auto& car : assets::carTable())
            if (!car.special && car.level == group.level && column < 3) buildCar(r, row.gameObject(), car, group.level, column++);
    }
    // Runs after the last row has been added, so that it arranges the full content.
    list.layout();
}

// The statistics of a panel's car, one row each.
void statRows(Refs& r, GameObject& card, const StatRow (&rows)[3], float y0, std::array<ShopController::TextRef*, 3> values) {
    // values[i] belongs to rows[i] by position alone, so both must be given in the same order. The
    // pointers lead to the controller's own fields, which receive the new labels here. With y0 =
    // -540 the rows land at -540, -610 and -680.
    for (int i = 0; i < 3; ++i) {
        const float y = y0 - 70.f * static_cast<float>(i);
        localisedLabel(r, card, rows[i].caption, rows[i].getter, {kTopLeft, {kStatCaptionX + 200, y}, {440, 60}}, 36, look::kMuted,
                       ui::TextAnchor::MiddleLeft);
        *values[i] = &look::label(card, rows[i].value, "", {kTopLeft, {kStatValueX, y}, {200, 60}}, 44, look::kText, true,
                                  ui::TextAnchor::MiddleRight);
    }
}

// Whatever depends on the chosen car (name, picture, statistics, price) is created empty, and the
// controller gets a pointer to it.
void buildBuyPanel(Refs& r) {
    auto& s = *r.shop;
    auto& panel = ui::createPanel(*r.root, "pnlBuyCar", look::kDim);
    auto& cardImg = ui::createImage(panel.gameObject(), "Card", look::kCard);
    look::place(cardImg.rectTransform(), kBuyCard);
    GameObject& card = cardImg.gameObject();
    s.txtBuyCarName = &look::label(card, "txtBuyCarName", "", kPanelName, 56, look::kAccent, true);
    s.imgBuyCar = &look::picture(card, "imgBuyCar", "", {kTop, {0, -300}, {180, 340}});
    const StatRow rows[3] = {{"txtEngineFactorBuy", &Multilanguage::EngineFactor, "txtBuyEngine"},
                             {"txtFuelFactorBuy", &Multilanguage::FuelFactor, "txtBuyFuel"},
                             {"txtMaxTurboBuy", &Multilanguage::MaxTurbo, "txtBuyTurbo"}};
    statRows(r, card, rows, -540, {&s.txtBuyEngine, &s.txtBuyFuel, &s.txtBuyTurbo});
    look::picture(card, "imgPriceCoin", "Sprites/Coin", {kTop, {-90, -790}, {90, 90}});
    s.txtPrice = &look::label(card, "txtPrice", "", {kTop, {60, -790}, {220, 90}}, 64, look::kAccent, true, ui::TextAnchor::MiddleLeft);
    auto& buy = look::button(card, "btnBuyInnerCar", Multilanguage::Buy(), {kBottom, {-160, 100}, {440, 130}}, look::kGo, 52);
    if (auto* t = look::buttonLabel(buy, "txtBuyCar")) localised(r, *t, &Multilanguage::Buy);
    s.btnBuyInnerCar = &buy;
    r.buttons.emplace_back(&buy, &ShopController::BuyCar);
    auto& close = look::button(card, "btnCloseBuyCar", "X", {kBottom, {250, 100}, {220, 130}}, look::kRed, 56);
    r.buttons.emplace_back(&close, &ShopController::hidePnlBuyCar);
    // The panel is stored and not the card, so hiding it takes the dimmed background away too.
    s.pnlBuyCar = &panel.gameObject();
}

// From the settings rows on, creation order matters: the cover is made after the rows and the
// level lock after the cover, so that each lies over what came before.
void buildUpgradePanel(Refs& r) {
    auto& s = *r.shop;
    auto& panel = ui::createPanel(*r.root, "pnlUpgradeCar", look::kDim);
    auto& cardImg = ui::createImage(panel.gameObject(), "Card", look::kCard);
    look::place(cardImg.rectTransform(), kUpgradeCard);
    GameObject& card = cardImg.gameObject();
    s.txtUpgCarName = &look::label(card, "txtUpgCarName", "", kPanelName, 56, look::kAccent, true);
    s.imgUpgCar = &look::picture(card, "imgUpgCar", "", {kTopLeft, {160, -290}, {160, 300}});
    const StatRow rows[3] = {{"txtEngineFactorUpg", &Multilanguage::EngineFactor, "txtUpgEngine"},
                             {"txtFuelFactorUpg", &Multilanguage::FuelFactor, "txtUpgFuel"},
                             {"txtMaxTurboUpg", &Multilanguage::MaxTurbo, "txtUpgTurbo"}};
    statRows(r, card, rows, -170, {&s.txtUpgEngine, &s.txtUpgFuel, &s.txtUpgTurbo});
    // The car's price with its coin (hidden for a starting car).
    s.txtUpgPrice = &look::label(card, "txtUpgPrice", "", {kTopLeft, {kStatCaptionX + 190, -390}, {220, 70}}, 50, look::kAccent, true,
                                 ui::TextAnchor::MiddleLeft);
    // As a child of the price label, the coin disappears together with it.
    look::picture(s.txtUpgPrice->gameObject(), "imgUpgPriceCoin", "Sprites/Coin", {{0, 0.5f}, {-45, 0}, {70, 70}});
    localisedLabel(r, card, "txtCarSettings", &Multilanguage::CarSettings, {kTop, {0, -510}, {900, 70}}, 48, look::kAccent);

    for (const auto& row : kSettingRows) {
        const int i = static_cast<int>(row.setting);
        localisedLabel(r, card, row.caption, row.getter, {kTopLeft, {270, row.y + 50}, {440, 70}}, 44, look::kText,
                       ui::TextAnchor::MiddleLeft);
        // Starts without text; its label is kept in unlockLabels for the controller to write.
        auto& unlock = look::button(card, row.unlock, "", {kTopLeft, {790, row.y + 50}, {360, 90}}, look::kAccent, 28);
        s.unlockButtons[i] = &unlock;
        s.unlockLabels[i] = look::buttonLabel(unlock, row.unlockLabel);
        r.buttons.emplace_back(&unlock, row.onUnlock);
        auto& slider = ui::createSlider(card, row.slider);
        look::place(slider.rectTransform(), {kTopLeft, {500, row.y - 50}, {800, 56}});
        slider.minValue = 0;
        slider.maxValue = 1000;
        slider.wholeNumbers = true;
        // Set without notifying, because building the scene is not an edit by the player. The
        // range comes first, since the handle's place depends on it.
        slider.setValueWithoutNotify(ShopController::kUntuned);
        if (auto* h = slider.handleRect.get()) h->sizeDelta = {60, 80};
        s.sliders[i] = &slider;
        r.sliders.emplace_back(&slider, row.onEdit);
        localisedLabel(r, card, row.low, row.lowText, {kTopLeft, {200, row.y - 115}, {300, 50}}, 30, look::kMuted, ui::TextAnchor::MiddleLeft);
        localisedLabel(r, card, row.high, row.highText, {kTopLeft, {800, row.y - 115}, {300, 50}}, 30, look::kMuted,
                       ui::TextAnchor::MiddleRight);
        // Suspensions has no lock picture. A row other than Tires that names one lands in
        // imgLockRPM, so a further locked setting needs a field and a case of its own.
        if (row.lock) {
            auto& lock = look::picture(card, row.lock, "Sprites/Lock", {kTopLeft, {500, row.y - 50}, {110, 110}});
            (row.setting == Setting::Tires ? s.imgLockTires : s.imgLockRPM) = &lock;
        }
    }
    // Over the settings until the player's settings have arrived; the level lock shows over it.
    auto& cover = ui::createImage(card, "upgradeCover", Color::rgb(16, 24, 44, 225));
    look::place(cover.rectTransform(), kCover);
    look::picture(cover.gameObject(), "imgCoverLock", "Sprites/Lock", {kMid, {0, 60}, {200, 200}});
    s.upgradeCover = &cover.gameObject();
    // A child of the card and not of the cover, so each can be shown or hidden without the other.
    s.txtLevelLock = &look::label(card, "txtLevelLock", "", {kTop, {0, -1060}, {600, 120}}, 96, look::kAccent, true);

    auto& warning = localisedLabel(r, card, "txtWarningCarSettings", &Multilanguage::WarningCarSettings, {kTop, {0, -1340}, {900, 130}}, 34,
                                   look::kMuted);
    warning.wrap = true;
    auto& save = look::button(card, "btnSaveSettings", Multilanguage::Save(), {kBottom, {-160, 110}, {460, 130}}, look::kGo, 48);
    if (auto* t = look::buttonLabel(save, "txtSave")) localised(r, *t, &Multilanguage::Save);
    s.btnSaveSettings = &save;
    r.buttons.emplace_back(&save, &ShopController::saveSettings);
    auto& close = look::button(card, "btnCloseUpgradeCar", "X", {kBottom, {300, 110}, {220, 130}}, look::kRed, 56);
    r.buttons.emplace_back(&close, &ShopController::hidePnlUpgradeCar);
    s.pnlUpgradeCar = &panel.gameObject();
}

// Takes over the general notice panel and renames its message text. If the notice has no such
// child, txtCongrats is left unset while the panel is still stored.
void buildCongrats(Refs& r) {
    auto& panel = look::notice(*r.root, "pnlCongrats", "");
    if (auto* t = look::noticeCard(panel).findChild("txtMessage")) {
        t->name = "txtCongrats";
        r.shop->txtCongrats = t->getComponent<ui::Text>();
    }
    r.shop->pnlCongrats = &panel.gameObject();
}

// The coins of a payment leave the token counter for the header.
void buildAnimation(Refs& r) {
    auto& ads = look::adsController(*r.world, *r.root, {kTop, {0, -275}, {10, 10}});
    auto& end = ui::createRect(*r.root, "CoinsEnd");
    look::place(end, {kTop, {0, -275}, {10, 10}});
    ads.startToken = &r.shop->txtToken->gameObject();
    // One small rect at the header's position serves as the end point in all three fields.
    ads.endToken = ads.endTokenPlay = ads.endTokenReplay = &end.gameObject();
    ads.txtToken = r.shop->txtToken;
    ads.editOnlyNumber = true;
}

}  // namespace
}  // namespace shopScene

void buildCarShopScene(World& world) {
    using namespace shopScene;
    auto [root, click] = look::screen(world);

    // The set-up instance sits on the header, whose picture it sets.
    auto& header = look::picture(root, "imgHeader", "", kHeader);
    // This instance gathers the references during the build; the controls below are served by
    // copies made from it.
    auto& shop = look::setUpController<ShopController>(header.gameObject(), click);
    auto& events = look::buttonHandlers(world.createObject("CarShopEvents"), click);
    Refs r{&shop, &events, &root, &world, {}, {}, {}, {}};

    buildTop(r);
    buildList(r);
    buildAnimation(r);
    buildBuyPanel(r);
    buildUpgradePanel(r);
    buildCongrats(r);

    // Use it only after the build steps: the copy is made from shop, whose fields have to be
    // filled by then.
    auto serve = [&](GameObject& where) -> ShopController& { return look::servingCopy(where, shop); };
    // The flag is set on this copy after it is made, so the copies for the controls do not take it
    // over from shop.
    serve(world.createObject("CarShopStart")).doStart = true;
    for (auto& [button, handler] : r.buttons) {
        auto& own = serve(button->gameObject());
        // The handler is copied into the capture because r and its lists end with this function,
        // while the listener stays with the button.
        button->onClick.addListener([ref = engine::Ref<ShopController>(&own), h = handler] { if (auto* s = ref.get()) (s->*h)(); });
    }
    for (auto* list : {&r.carBuy, &r.carUpgrade}) {
        // The lists have the same type, so the address tells which one is being wired.
        const bool buying = list == &r.carBuy;
        for (auto& [button, item] : *list) {
            auto& own = serve(button->gameObject());
            // Set on this button's copy alone, which is how one and the same method can open the
            // panel for different cars.
            own.carItem = item;
            button->onClick.addListener([ref = engine::Ref<ShopController>(&own), buying] {
                if (auto* s = ref.get()) buying ? s->showPnlBuyCar() : s->showPnlUpgradeCar();
            });
        }
    }
    for (auto& [slider, handler] : r.sliders) {
        auto& own = serve(slider->gameObject());
        // The new slider value is dropped, as the edit handlers take no argument.
        slider->onValueChanged.addListener([ref = engine::Ref<ShopController>(&own), h = handler](float) { if (auto* s = ref.get()) (s->*h)(); });
    }
}

}  // namespace menus
