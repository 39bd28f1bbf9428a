/*
 * Checks and carries out the purchase and use of refill packs and draws the results on the market
 * screen. The static rules work on plain values and return a refusal or a segment string; buy()
 * and use() feed them from clsOptions and change that shared state only when no refusal is left.
 * They then send the new totals to the player record and redraw the pack row. The counts in
 * clsOptions are common to all instances, while price and nItemBuy belong to the instance whose
 * button was pressed.
 */
#include "menus/MarketController.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/MenuServices.hpp"
#include "menus/StartRoad.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/Texture.hpp"
#include "widgets/NullSafe.hpp"

using widgets::setText;

using engine::Color;
using Refusal = MarketController::Refusal;
using PackKind = assets::PackKind;

namespace {

// Draws a bar from its segment states ('#' white, '.' black, ' ' hidden).
void draw(const MarketController::Bar& bar, const std::string& states) {
    // The shorter of bar and states ends the loop, so a bar that was not filled in draws nothing.
    for (std::size_t i = 0; i < bar.size() && i < states.size(); ++i) {
        if (!bar[i]) continue;
        bar[i]->gameObject().setActive(states[i] != ' ');
        bar[i]->color = states[i] == '.' ? Color::black() : Color::white();
    }
}

const char* kindName(PackKind kind) {
    switch (kind) {
        case PackKind::Health: return "HEALTH";
        case PackKind::Gasoline: return "GASOLINE";
        case PackKind::Turbo: return "TURBO";
    }
    return "";
}

}  // namespace

// ShowPnlInfo() schedules the hiding by this string, so the name must be the same in both places.
MarketController::MarketController() { registerMethod("hidePnlInfo", &MarketController::hidePnlInfo); }

// ---------------------------------------------------------------- rules

Refusal MarketController::buyRefusal(int tokens, int price, int nItemBuy, int owned, int maxPacks, bool coinsFlying) {
    // The order decides which message appears: too few tokens is reported even while coins are
    // flying. The limit itself may be reached: with maxPacks 10 and 7 owned, an offer of 3 passes,
    // but with 8 owned it is refused.
    if (tokens < price) return Refusal::NotEnoughTokens;
    if (nItemBuy + owned > maxPacks) return Refusal::Exceeds;
    if (coinsFlying) return Refusal::PleaseWait;
    return Refusal::None;
}

Refusal MarketController::useRefusal(PackKind kind, int owned, int health, int gasoline, int nTurbo, int nMaxTurbo) {
    // Owning no pack is reported before a full car. A value just below the limit still passes:
    // health 95 accepts a pack, and use() then caps the result at 100.
    if (owned < 1) return Refusal::NoPacks;
    switch (kind) {
        case PackKind::Health: return health >= 100 ? Refusal::Full : Refusal::None;
        case PackKind::Gasoline: return gasoline >= 100 ? Refusal::Full : Refusal::None;
        case PackKind::Turbo: return nTurbo >= nMaxTurbo ? Refusal::Full : Refusal::None;
    }
    return Refusal::None;
}

std::string MarketController::message(Refusal refusal, PackKind kind) {
    switch (refusal) {
        case Refusal::NotEnoughTokens: return "NOT ENOUGH TOKENS FOR THIS PACK";
        case Refusal::Exceeds: return std::string("THIS PACK EXCEEDS YOUR MAX ") + kindName(kind) + " REFILL";
        case Refusal::PleaseWait: return Multilanguage::PleaseWait();
        case Refusal::NoPacks: return std::string("YOU HAVE NO ") + kindName(kind) + " PACKS";
        case Refusal::Full:
            // Health has its own wording, "CAR HEALTH" instead of the bare kind name; the other
            // kinds give for example "TURBO IS ALREADY 100%".
            return kind == PackKind::Health ? "CAR HEALTH IS ALREADY 100%" : std::string(kindName(kind)) + " IS ALREADY 100%";
        case Refusal::NoCar: return "NO CAR SELECTED";
        case Refusal::None: break;
    }
    return "";
}

// The integer division favours the player: 91 to 99 leave 0 empty segments and look full, 90
// empties one, and 5 still shows one white segment. The clamp keeps both string lengths within 0
// to 10 for a percentage outside 0 to 100.
std::string MarketController::percentBar(int percent) {
    // The last (100 - percent) div 10 segments are empty.
    const int empty = std::clamp((100 - percent) / 10, 0, 10);
    return std::string(static_cast<std::size_t>(10 - empty), '#') + std::string(static_cast<std::size_t>(empty), '.');
}

std::string MarketController::turboBar(int nTurbo, int nMaxTurbo) {
    // The maximum is clamped first because it is the upper bound for n. With 3 of 5 turbos the
    // result is three white, two black and five hidden segments, so the length stays 10.
    const int max = std::clamp(nMaxTurbo, 0, 10);
    const int n = std::clamp(nTurbo, 0, max);
    return std::string(static_cast<std::size_t>(n), '#') + std::string(static_cast<std::size_t>(max - n), '.') +
           std::string(static_cast<std::size_t>(10 - max), ' ');
}

std::string MarketController::packBar(int owned) {
    // Only the bar is capped: a count of 12 draws ten white segments, while refreshPacks() writes
    // the real number beside it.
    const int n = std::clamp(owned, 0, 10);
    return std::string(static_cast<std::size_t>(n), '#') + std::string(static_cast<std::size_t>(10 - n), '.');
}

// Returns a reference into clsOptions, so buy() and use() change the shared count by writing to
// the result. Health packs are counted in myWrenchPacks.
int& MarketController::owned(PackKind kind) {
    switch (kind) {
        case PackKind::Gasoline: return clsOptions::myGasolinePacks;
        case PackKind::Turbo: return clsOptions::myTurboPacks;
        case PackKind::Health: break;
    }
    return clsOptions::myWrenchPacks;
}

// Must pair the kinds as owned() does, otherwise one kind's count would be saved under another's
// key.
std::string_view MarketController::recordKey(PackKind kind) {
    switch (kind) {
        case PackKind::Gasoline: return foundation::record::kGasolinePack;
        case PackKind::Turbo: return foundation::record::kTurboPack;
        case PackKind::Health: break;
    }
    return foundation::record::kWrenchPack;
}

void MarketController::click() { menus::playSound(buttonClickFX); }

// ---------------------------------------------------------------- creation and start

void MarketController::awake() {
    // Both flags are false by default, so an instance made for a button skips awake() and start()
    // unless its flag is set.
    if (!doAwake) return;
    if (auto* header = gameObject().getComponent<engine::ui::Image>())
        header->sprite = engine::Resources::loadSprite("Sprites/MarketHeader" + (clsOptions::language.empty() ? std::string("ENG") : clsOptions::language));
    menus::look::relabel(labels);
}

void MarketController::start() {
    if (!doStart) return;
    if (pnlInfo) pnlInfo->setActive(false);
    // This is the image on the instance's own object, so the start instance has to sit on the
    // car's picture.
    if (auto* picture = gameObject().getComponent<engine::ui::Image>()) {
        picture->sprite = clsOptions::carNameSelected;
        picture->setEnabled(static_cast<bool>(clsOptions::carNameSelected));  // no white box without a car
    }
    setText(txtToken, std::to_string(clsOptions::nToken));
    RefreshInfoCar();
    refreshMyPacksHealthCar();
    refreshMyPacksGas();
    refreshMyPacksTurbo();
}

// ---------------------------------------------------------------- drawing

void MarketController::RefreshInfoCar() {
    setText(txtGasoline, std::to_string(clsOptions::percentageGasoline) + "%");
    setText(txtHealth, std::to_string(clsOptions::percentageHealthCar) + "%");
    setText(txtTurbo, std::to_string(clsOptions::nTurbo) + "/" + std::to_string(clsOptions::nMaxTurbo));
    draw(Turbo, turboBar(clsOptions::nTurbo, clsOptions::nMaxTurbo));
    draw(Gas, percentBar(clsOptions::percentageGasoline));
    draw(HealthCar, percentBar(clsOptions::percentageHealthCar));
}

void MarketController::refreshPacks(PackKind k) {
    const int n = owned(k);
    const TextRef& label = k == PackKind::Health ? txtMyWrenchPacks : k == PackKind::Gasoline ? txtMyGasolinePacks : txtMyTurboPacks;
    const Bar& bar = k == PackKind::Health ? myPacksHealthCar : k == PackKind::Gasoline ? myPacksGas : myPacksTurbo;
    setText(label, std::to_string(n) + " / 10");
    draw(bar, packBar(n));
}

void MarketController::ShowPnlInfo(const std::string& text) {
    if (!pnlInfo) return;
    pnlInfo->setActive(true);
    if (auto* t = pnlInfo->getComponentInChildren<engine::ui::Text>(true)) t->text = text;
    // A new message from this instance restarts the waiting time. With messages at 0 and 1.0, the
    // panel closes at 2.5; without the cancel, the first call would close it at 1.5.
    cancelInvoke("hidePnlInfo");
    invoke("hidePnlInfo", 1.5f);
}

void MarketController::hidePnlInfo() {
    if (pnlInfo) pnlInfo->setActive(false);
}

// ---------------------------------------------------------------- buying and using

void MarketController::buy(PackKind k) {
    click();
    int& packs = owned(k);
    const Refusal refusal = buyRefusal(clsOptions::nToken, price, nItemBuy, packs, assets::marketTable().maxPacks, clsOptions::waitCoin);
    if (refusal != Refusal::None) {
        ShowPnlInfo(message(refusal, k));
        return;
    }
    // From here on nothing can refuse the purchase, so a refused press leaves tokens, packs and
    // record as they were.
    clsOptions::nToken -= price;
    clsOptions::tokenWin = price;
    clsOptions::tokenType = "PayToShop";
    // The payment runs from this press: a second press before its coins fly must wait for them.
    clsOptions::waitCoin = true;
    packs += nItemBuy;
    // Both writes send complete totals, not differences, so they must follow the changes above.
    // They are stored as text, under the current difficulty.
    auto record = menus::playerRecord(*this);
    record.child(foundation::record::tokens(clsOptions::difficulty)).setValueAsync(std::to_string(clsOptions::nToken));
    record.child(foundation::record::packs(clsOptions::difficulty, recordKey(k))).setValueAsync(std::to_string(packs));
    refreshPacks(k);
}

void MarketController::use(PackKind k) {
    click();
    int& packs = owned(k);
    Refusal refusal = useRefusal(k, packs, clsOptions::percentageHealthCar, clsOptions::percentageGasoline, clsOptions::nTurbo,
                                 clsOptions::nMaxTurbo);
    // useRefusal() knows nothing of the selected car, so this case is added here. It must stay
    // ahead of the record path below, which dereferences carNameSelected.
    if (refusal == Refusal::None && !clsOptions::carNameSelected) refusal = Refusal::NoCar;
    if (refusal != Refusal::None) {
        ShowPnlInfo(message(refusal, k));
        return;
    }
    // Only an accepted use switches the button off; after a refusal it can be pressed again.
    if (auto* b = gameObject().getComponent<engine::ui::Button>()) b->interactable = false;
    auto record = menus::playerRecord(*this);
    auto car = record.child(foundation::record::cars(clsOptions::difficulty)).child(clsOptions::carNameSelected->name);
    // The game state rises at once (never above 100); the icon that flies only animates it.
    switch (k) {
        case PackKind::Health:
            // The engine value is derived from the new health, so the capped sum has to be stored
            // first: 95 becomes 100, not 105.
            clsOptions::percentageHealthCar = std::min(100, clsOptions::percentageHealthCar + 10);
            clsOptions::percentageEngine = StartRoad::engineFromHealth(clsOptions::percentageHealthCar);
            car.child(std::string(foundation::carKey::kHealth)).setValueAsync(clsOptions::percentageHealthCar);
            clsOptions::wrenchsReward = 1;
            break;
        case PackKind::Gasoline:
            clsOptions::percentageGasoline = std::min(100, clsOptions::percentageGasoline + 10);
            car.child(std::string(foundation::carKey::kGasoline)).setValueAsync(clsOptions::percentageGasoline);
            clsOptions::tanksReward = 1;
            break;
        case PackKind::Turbo:
            // No cap is needed, because useRefusal() has already turned away nTurbo at or above
            // nMaxTurbo.
            clsOptions::nTurbo += 1;
            car.child(std::string(foundation::carKey::kTurbo)).setValueAsync(clsOptions::nTurbo);
            clsOptions::turboRewardPacks = 1;
            break;
    }
    // Cannot fall below zero, since fewer than one pack was refused above.
    packs -= 1;
    record.child(foundation::record::packs(clsOptions::difficulty, recordKey(k))).setValueAsync(std::to_string(packs));
    // Only the pack row is redrawn here; the car's own texts and bars are drawn by
    // RefreshInfoCar().
    refreshPacks(k);
}

void MarketController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, HealthCar, Gas, Turbo, myPacksHealthCar, myPacksGas, myPacksTurbo, txtHealth, txtGasoline, txtTurbo,
                      txtToken, txtMyWrenchPacks, txtMyGasolinePacks, txtMyTurboPacks, pnlInfo, buttonClickFX);
    // The labels are a list of structures, so their text references are passed one by one under
    // indexed names such as "labels[0]".
    for (std::size_t i = 0; i < labels.size(); ++i) refs("labels[" + std::to_string(i) + "]", labels[i].text);
}
