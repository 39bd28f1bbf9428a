/*
 * Runs the shop between three places: the panels, the game state in clsOptions and the player's
 * database record. Opening a panel stores the car's name in clsOptions::carShop, and buying,
 * unlocking and saving then act on that name, whichever instance receives the press. What is known
 * of the car in the upgrade panel lives in the instance that setUp() finds. Charges go through
 * pay(), which has to succeed before anything is granted. Database answers come back later through
 * LatestLoad, so controls start locked and are opened by the answers.
 */
#include "menus/ShopController.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "assets/CarTable.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/MenuServices.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/World.hpp"
#include "widgets/NullSafe.hpp"

using widgets::show;
using widgets::setText;
using widgets::interactable;

namespace {

// The text of a decimal factor as the table gives it ("1.1", "1.06", "1").
std::string factorText(double v) { return fmt::format("{}", v); }

}  // namespace

// The delayed calls in this class pass these four names as strings to invoke and cancelInvoke, so
// the spelling here and there must match.
ShopController::ShopController() {
    registerMethod("hidePnlBuyCar", &ShopController::hidePnlBuyCar);
    registerMethod("hidePnlUpgradeCar", &ShopController::hidePnlUpgradeCar);
    registerMethod("ShowPnlCongrats", &ShopController::ShowPnlCongrats);
    registerMethod("hidePnlCongrats", &ShopController::hidePnlCongrats);
}

// ---------------------------------------------------------------- rules

int ShopController::unlockPrice(int carPrice, Setting setting) {
    const auto& t = assets::tuningPrices();
    // A price of 0 or less is replaced before the percentage is taken; otherwise the settings of a
    // free car would be priced from nothing.
    const int base = carPrice > 0 ? carPrice : t.freeCarPrice;
    const int percent = setting == Suspensions ? t.suspensionsPercent : setting == Tires ? t.tiresPercent : t.rpmPercent;
    return assets::percentOf(base, percent);
}

int ShopController::saveCost() { return assets::tuningPrices().saveCost; }

int ShopController::engineValue(double engineFactor) {
    // Rounding comes before the cast because the cast cuts off decimals: 1.15 * 100 is slightly
    // under 115 in a double, and the cast alone would give 114.
    return static_cast<int>(std::nearbyint(engineFactor * 100));  // the default rounding: ties to even
}

// The token check comes first, so a player who is short is told so even while coins fly. A price
// equal to the balance passes: 500 tokens pay 500, 499 do not.
ShopController::Refusal ShopController::paymentRefusal(int tokens, int price, bool coinsFlying) {
    if (tokens < price) return Refusal::NotEnoughTokens;
    if (coinsFlying) return Refusal::PleaseWait;
    return Refusal::None;
}

// Suspensions leaves the switch for the last return, which also gives a result for a value outside
// the enum.
std::string_view ShopController::recordKey(Setting setting) {
    switch (setting) {
        case Tires: return foundation::carKey::kTiresSetting;
        case RPM: return foundation::carKey::kRPMSetting;
        case Suspensions: break;
    }
    return foundation::carKey::kSuspensionsSetting;
}

// ---------------------------------------------------------------- helpers

void ShopController::click() { menus::playSound(buttonClickFX); }

// Finds the one instance whose m_open and m_panelLoad count; state written to another instance
// would be missed by the rest. The const_cast is there because callers change the result. It
// returns null when no instance has doAwake, and callers must test for that.
ShopController* ShopController::setUp() const {
    if (doAwake) return const_cast<ShopController*>(this);
    for (auto* c : gameObject().world().findObjectsOfType<ShopController>(true))
        if (c->doAwake) return c;
    return nullptr;
}

// The sprite's name doubles as the car's key in the table and in the record, so renaming a sprite
// breaks the link. A missing item, image or sprite gives an empty string.
std::string ShopController::carOf(const ObjectRef& item) const {
    if (!item) return {};
    auto* image = item->getComponent<engine::ui::Image>();
    return image && image->sprite ? image->sprite->name : std::string();
}

// Refusals share the congratulations panel, and so its automatic closing too.
void ShopController::showMessage(const std::string& text) {
    setText(txtCongrats, text);
    ShowPnlCongrats();
}

// Charges a shop payment at once, in the game state and the record; false (with the message) when it
// may not run.
bool ShopController::pay(int price) {
    switch (paymentRefusal(clsOptions::nToken, price, clsOptions::waitCoin)) {
        case Refusal::NotEnoughTokens: showMessage(Multilanguage::NotEnoughToken()); return false;
        case Refusal::PleaseWait: showMessage(Multilanguage::PleaseWait()); return false;
        case Refusal::None: break;
    }
    // The refusal check has run, so the balance cannot drop below zero for a positive price. With
    // 1200 tokens and a price of 300, 900 remain and are written to the record as text, while
    // tokenWin holds 300 as a positive amount and tokenType marks it as a payment.
    clsOptions::nToken -= price;
    clsOptions::tokenWin = price;
    clsOptions::tokenType = "PayToShop";
    // The payment runs from this press: another one waits until its coins have flown.
    clsOptions::waitCoin = true;
    menus::playerRecord(*this).child(foundation::record::tokens(clsOptions::difficulty)).setValueAsync(std::to_string(clsOptions::nToken));
    return true;
}

// An unknown car leaves the panel's texts and picture as they were. Engine is shown as a whole
// number, fuel as the table's plain decimal.
void ShopController::fillPanel(const std::string& car, const TextRef& name, const ImageRef& picture, const TextRef& engine,
                               const TextRef& fuel, const TextRef& turbo) {
    const auto* info = assets::findCar(car);
    if (!info) return;
    setText(name, info->name);
    if (picture) picture->sprite = menus::carPicture(car);
    setText(engine, std::to_string(engineValue(info->engineFactor)));
    setText(fuel, factorText(info->fuelFactor));
    setText(turbo, std::to_string(info->maxTurbo));
}

// ---------------------------------------------------------------- creation and start

void ShopController::awake() {
    if (!doAwake) return;
    if (auto* header = gameObject().getComponent<engine::ui::Image>())
        header->sprite =
            engine::Resources::loadSprite("Sprites/CarShopHeader" + (clsOptions::language.empty() ? std::string("ENG") : clsOptions::language));
    menus::look::relabel(labels);
}

void ShopController::start() {
    if (!doStart) return;
    show(pnlBuyCar, false);
    show(pnlUpgradeCar, false);
    show(pnlCongrats, false);
    setText(txtToken, std::to_string(clsOptions::nToken));
    // The list is shared game state, so it is emptied first; otherwise items from an earlier visit
    // would stay in it. It must be filled before refreshCarUnlocked, which reads this list and not
    // the cars field, and can therefore run on any instance.
    clsOptions::allCars.clear();
    for (const auto& item : cars) clsOptions::allCars.push_back(item);
    refreshCarUnlocked();
}

// ---------------------------------------------------------------- marking the cars

void ShopController::refreshCarUnlocked() {
    const int load = m_markingLoad.begin();
    for (const auto& item : clsOptions::allCars) {
        if (!item) continue;
        const auto& children = item->children();
        // Index 3 is read below, so an item with fewer than four children is skipped.
        if (children.size() < 4) continue;
        engine::GameObject* upgrade = children[1];
        engine::GameObject* buy = children[2];
        engine::GameObject* lock = children[3];
        const std::string car = carOf(item);
        upgrade->setActive(false);
        buy->setActive(false);
        // Ownership is settled from the game state alone; only cars not owned need a database
        // read.
        const bool owned = std::find(clsOptions::unlockedCars.begin(), clsOptions::unlockedCars.end(), car) != clsOptions::unlockedCars.end();
        if (owned) {
            upgrade->setActive(true);
            lock->setActive(false);
            continue;
        }
        // Locked is the starting state for a car not owned, and it stays that way if no usable
        // answer comes.
        lock->setActive(true);
        // The answer can arrive after these objects are gone, so the callback holds Refs and tests
        // each one instead of keeping raw pointers.
        engine::ObjectRef u(upgrade), b(buy), l(lock);
        m_markingLoad.request(*this, load, services().database->reference(std::string(foundation::kLevelUnlockCars)).orderByKey().equalTo(car),
                              [u, b, l](const backend::DataSnapshot& answer) {
                                  for (const auto& entry : answer.children()) {
                                      const auto level = foundation::valueToInt(entry.value());
                                      // The stored number is the first level at which the car is
                                      // for sale: with 5 stored, level 4 leaves it locked and
                                      // level 5 opens it. An entry that is not a number is passed
                                      // over.
                                      if (!level || clsOptions::level < *level) continue;
                                      // For sale at this level: buy and look at it.
                                      if (u) u->setActive(true);
                                      if (b) b->setActive(true);
                                      if (l) l->setActive(false);
                                  }
                              });
    }
}

// ---------------------------------------------------------------- buying

void ShopController::showPnlBuyCar() {
    click();
    const std::string car = carOf(carItem);
    const auto* info = assets::findCar(car);
    if (!info) return;
    show(pnlBuyCar, true);
    // BuyCar hides this button after a payment, so each opening has to bring it back.
    show(btnBuyInnerCar, true);
    clsOptions::carShop = car;
    fillPanel(car, txtBuyCarName, imgBuyCar, txtBuyEngine, txtBuyFuel, txtBuyTurbo);
    setText(txtPrice, std::to_string(info->price));
}

void ShopController::BuyCar() {
    click();
    const std::string car = clsOptions::carShop;
    const auto* info = assets::findCar(car);
    if (!info || info->special || info->price <= 0) return;
    // An owned car is never bought again (its record, with its tuning, would be overwritten).
    if (std::find(clsOptions::unlockedCars.begin(), clsOptions::unlockedCars.end(), car) != clsOptions::unlockedCars.end()) return;
    // Charging comes after every check that can refuse the car, since pay() takes the tokens at
    // once and nothing here gives them back.
    if (!pay(info->price)) return;
    // The panel stays open for a while after the purchase, so the button goes now.
    show(btnBuyInnerCar, false);

    const int d = clsOptions::difficulty;
    auto record = menus::playerRecord(*this);
    auto carRecord = record.child(foundation::record::cars(d)).child(car);
    auto set = [&carRecord](std::string_view key, const nlohmann::json& value) {
        carRecord.child(std::string(key)).setValueAsync(value);
    };
    namespace carKey = foundation::carKey;
    // The record gets the factor at the two decimals the panel shows: 1.234 becomes 123 and is
    // stored as 1.23.
    const double engine = engineValue(info->engineFactor) / 100.0;
    const std::string turbo = std::to_string(info->maxTurbo);
    set(carKey::kEngineFactor, engine);
    set(carKey::kFuelFactor, factorText(info->fuelFactor));
    set(carKey::kMaxTurbo, turbo);
    set(carKey::kTurbo, turbo);
    set(carKey::kShield, foundation::newRecord::kShield);
    set(carKey::kGasoline, foundation::newRecord::kGasoline);
    set(carKey::kHealth, foundation::newRecord::kHealth);
    record.child(foundation::record::carSelected(d)).setValueAsync(car);

    // The game state takes the new car at once, so what the market or a race writes next lands on it.
    clsOptions::carNameSelected = menus::carPicture(car);
    clsOptions::engineFactor = static_cast<float>(engine);
    clsOptions::fuelFactor = static_cast<float>(info->fuelFactor);
    // The turbo starts full, in the state as in the record: current and maximum amounts both take
    // the table's maximum.
    clsOptions::nMaxTurbo = clsOptions::nTurbo = clsOptions::storedTurbo = info->maxTurbo;
    clsOptions::percentageHealthCar = clsOptions::percentageGasoline = 100;
    clsOptions::storedHealthCar = clsOptions::storedGasoline = 100;
    clsOptions::percentageEngine = 1.f;
    // Must precede refreshCarUnlocked below, which would otherwise still mark the car as not
    // owned.
    clsOptions::unlockedCars.push_back(car);

    setText(txtCongrats, Multilanguage::Congratulations() + "\n" + Multilanguage::NewCarAdded());
    // Both calls are due after 3, so the message takes the buy panel's place, and closes itself
    // 1.5 later, at 4.5.
    invoke("hidePnlBuyCar", 3.f);
    invoke("ShowPnlCongrats", 3.f);
    refreshCarUnlocked();
}

void ShopController::hidePnlBuyCar() { show(pnlBuyCar, false); }

void ShopController::ShowPnlCongrats() {
    show(pnlCongrats, true);
    // Drops the closing left from an earlier message. Without this, a message shown 1.0 after
    // another would vanish after 0.5 instead of its full 1.5.
    cancelInvoke("hidePnlCongrats");
    invoke("hidePnlCongrats", 1.5f);
}

void ShopController::hidePnlCongrats() { show(pnlCongrats, false); }

// ---------------------------------------------------------------- the upgrade panel

void ShopController::showPnlUpgradeCar() {
    click();
    ShopController* shop = setUp();
    const std::string car = carOf(carItem);
    const auto* info = assets::findCar(car);
    if (!shop || !info) return;
    show(pnlUpgradeCar, true);
    // Saving costs tokens, so the button stays hidden until edit() reports a moved slider.
    show(btnSaveSettings, false);
    clsOptions::carShop = car;
    fillPanel(car, txtUpgCarName, imgUpgCar, txtUpgEngine, txtUpgFuel, txtUpgTurbo);
    setText(txtUpgPrice, std::to_string(info->price));
    show(txtUpgPrice, info->price > 0);
    setText(txtLevelLock, "");
    for (int s = 0; s < 3; ++s)
        setText(unlockLabels[s], Multilanguage::Unlock() + ": " + std::to_string(unlockPrice(info->price, static_cast<Setting>(s))));

    // A fresh OpenCar clears what was known of the previous car. Ownership is known at once; the
    // level and the settings stay false until the reads below answer.
    OpenCar open;
    open.owned = std::find(clsOptions::unlockedCars.begin(), clsOptions::unlockedCars.end(), car) != clsOptions::unlockedCars.end();
    shop->m_open = open;
    // Nothing can be unlocked until the record has answered.
    for (int s = 0; s < 3; ++s) {
        interactable(unlockButtons[s], false);
        if (sliders[s]) sliders[s]->interactable = false;
    }
    const int load = shop->m_panelLoad.begin();
    // Copied so that the later callback asks for the player who opened the panel.
    const std::string uid = clsOptions::userID;
    shop->m_panelLoad.request(
        *shop, load, services().database->reference(std::string(foundation::kLevelUnlockCars)).orderByKey().equalTo(car),
        [shop, load, uid](const backend::DataSnapshot& answer) {
            for (const auto& entry : answer.children()) {
                const auto stored = foundation::valueToInt(entry.value());
                if (!stored) continue;
                // Tuning starts one level after the sale: with 5 stored, a level 5 player sees
                // "L6" and the settings are not even requested, so the controls stay disabled;
                // level 6 goes on.
                if (clsOptions::level < *stored + 1) {
                    setText(shop->txtLevelLock, "L" + std::to_string(*stored + 1));
                    return;
                }
                shop->m_open.levelAllows = true;
                setText(shop->txtLevelLock, "");
                // The second read reuses the same load number, so opening or closing a panel in
                // between drops its answer as well.
                shop->m_panelLoad.request(*shop, load, shop->services().database->root().child(std::string(foundation::kPlayers)).orderByKey().equalTo(uid),
                                          [shop](const backend::DataSnapshot& players) {
                                              for (const auto& record : players.children()) shop->settingsArrived(record);
                                          });
            }
        });
}

void ShopController::settingsArrived(const backend::DataSnapshot& record) {
    // A car the player does not own stays covered: its settings come with it.
    show(upgradeCover, !m_open.owned);
    m_open.settingsArrived = true;
    for (int s = 0; s < 3; ++s) {
        const auto value =
            record.child(foundation::record::carValue(clsOptions::difficulty, clsOptions::carShop, recordKey(static_cast<Setting>(s))));
        // The presence of a value is what marks a setting as unlocked; there is no separate flag.
        // The value itself is the slider's position.
        m_open.unlocked[s] = value.exists();
        if (!value.exists()) continue;
        const auto v = foundation::valueToFloat(value.value());
        // Set without a notification, so that loading a position does not count as a move by the
        // player. An unreadable value falls back to 500.
        if (sliders[s]) sliders[s]->setValueWithoutNotify(v.value_or(kUntuned));
    }
    showUnlockState();
}

// Buttons, sliders and locks from what is known of the open car.
void ShopController::showUnlockState() {
    const bool canTune = m_open.owned && m_open.levelAllows && m_open.settingsArrived;
    for (int s = 0; s < 3; ++s) {
        const bool unlocked = m_open.unlocked[s];
        show(unlockButtons[s], !unlocked);
        // Each unlocks after the one before it.
        const bool previous = s == 0 || m_open.unlocked[s - 1];
        // With only the suspensions unlocked, the tires button can be pressed and the RPM button
        // cannot.
        interactable(unlockButtons[s], canTune && !unlocked && previous);
        if (sliders[s]) sliders[s]->interactable = canTune && unlocked;
    }
    // The locks are only taken away here; hidePnlUpgradeCar puts them back for the next car.
    if (m_open.unlocked[Suspensions]) show(imgLockTires, false);
    if (m_open.unlocked[Tires]) show(imgLockRPM, false);
}

void ShopController::unlock(Setting setting) {
    click();
    ShopController* shop = setUp();
    const auto* info = assets::findCar(clsOptions::carShop);
    if (!shop || !info) return;
    OpenCar& open = shop->m_open;
    // The test for Suspensions comes first so that the index never becomes -1.
    const bool previous = setting == Suspensions || open.unlocked[setting - 1];
    // The same conditions that enable the button are tested again before any tokens are taken.
    if (!open.owned || !open.levelAllows || !open.settingsArrived || open.unlocked[setting] || !previous) return;
    if (!pay(unlockPrice(info->price, setting))) return;
    // Writing the untuned position creates the value that settingsArrived later reads as unlocked.
    menus::playerRecord(*this)
        .child(foundation::record::cars(clsOptions::difficulty))
        .child(clsOptions::carShop)
        .child(std::string(recordKey(setting)))
        .setValueAsync(static_cast<int>(kUntuned));
    open.unlocked[setting] = true;
    shop->showUnlockState();
}

void ShopController::edit(Setting setting) {
    ShopController* shop = setUp();
    if (!shop) return;
    // The mark goes to the shared state, because the slider's instance and the save button's
    // instance may differ.
    shop->m_open.edited[setting] = true;
    show(btnSaveSettings, true);
}

void ShopController::saveSettings() {
    click();
    ShopController* shop = setUp();
    if (!shop || !shop->m_open.owned) return;
    // One flat charge covers the save, however many sliders were moved.
    if (!pay(saveCost())) return;
    show(btnSaveSettings, false);
    auto car = menus::playerRecord(*this).child(foundation::record::cars(clsOptions::difficulty)).child(clsOptions::carShop);
    for (int s = 0; s < 3; ++s) {
        // Every setting the player moved, wherever it stands now (back at 500 included).
        if (!shop->m_open.edited[s] || !shop->m_open.unlocked[s] || !sliders[s]) continue;
        car.child(std::string(recordKey(static_cast<Setting>(s)))).setValueAsync(static_cast<double>(sliders[s]->value()));
    }
    // The moves are now written, so a later save counts only new ones.
    shop->m_open.edited = {};
    invoke("hidePnlUpgradeCar", 1.5f);
}

void ShopController::hidePnlUpgradeCar() {
    ShopController* shop = setUp();
    if (shop) {
        shop->m_panelLoad.begin();  // answers for the closed panel are dropped
        shop->m_open = {};
    }
    show(pnlUpgradeCar, false);
    // Cover, locks and sliders return to their starting look here because opening the panel does
    // not reset them; the next car would otherwise show this one's.
    show(upgradeCover, true);
    show(imgLockTires, true);
    show(imgLockRPM, true);
    for (auto& s : sliders)
        if (s) s->setValueWithoutNotify(kUntuned);
}

void ShopController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, pnlBuyCar, pnlUpgradeCar, pnlCongrats, txtPrice, txtToken, txtCongrats, btnBuyInnerCar, btnSaveSettings,
                      sliders, unlockButtons, unlockLabels, imgLockTires, imgLockRPM, txtBuyCarName, txtBuyEngine, txtBuyFuel,
                      txtBuyTurbo, imgBuyCar, txtUpgCarName, txtUpgEngine, txtUpgFuel, txtUpgTurbo, txtUpgPrice, txtLevelLock,
                      imgUpgCar, upgradeCover, buttonClickFX, cars);
    // Only the instances on a car's buy and upgrade buttons have a carItem, so it is reported as
    // optional.
    refs.optional("carItem", carItem);
    for (std::size_t i = 0; i < labels.size(); ++i) refs("labels[" + std::to_string(i) + "]", labels[i].text);
}
