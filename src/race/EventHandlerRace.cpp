// The race's half of EventHandler: the turbo button and the three refill packs of the end panel.
// A turbo spends one charge for 5 s of +0.1 engine; a pack spends one pack for +10 % health or fuel
// (the record at once, the game state when its icon arrives) or +1 turbo charge at once. Each pack
// also raises what a paid restart writes back, never above 100 % or the car's turbo capacity.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/EventHandler.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/World.hpp"
#include "race/RaceServices.hpp"
#include "race/RoadMove.hpp"
#include "race/carController.hpp"
#include "widgets/NullSafe.hpp"

using widgets::interactable;

namespace {

void setColours(const engine::Ref<engine::ui::Button>& b, engine::Color c) {
    if (!b) return;
    b->colors.normal = c;
    b->colors.highlighted = c;
    b->colors.pressed = c;
}

std::string packPath(const char* pack) {
    return foundation::playerPath(clsOptions::userID, foundation::record::packs(clsOptions::difficulty, pack));
}

RoadMove* roadOf(const engine::ObjectRef& o) { return o ? o->getComponent<RoadMove>() : nullptr; }

}  // namespace

void EventHandler::registerRaceMethods() {
    registerMethod("ResetVelFromTurboDelayed", &EventHandler::ResetVelFromTurboDelayed);
}

void EventHandler::Turbo() {
    if (clsOptions::nTurbo <= 0 || gameObject().world().findWithTag("FireTurbo")) return;
    if (auto* r = roadOf(Road); r && r->bRaceEnded) return;  // the race is over: the turbo stays off
    race::playSound(buttonClickFX);
    --clsOptions::nTurbo;
    if (txtNBoost) txtNBoost->text = std::to_string(clsOptions::nTurbo);
    const std::string car = foundation::carPath();
    if (!car.empty()) foundation::writeValue(*services().database, car + "/nTurbo", std::to_string(clsOptions::nTurbo));
    setColours(btnTurbo, engine::Color::rgb(255, 0, 0));
    if (AddTurbo) {
        const auto at = transform().position();
        auto& flame = gameObject().world().instantiate(*AddTurbo);
        flame.transform().setPosition({at.x, at.y - 0.6f, -9.5f});
        flame.transform().localRotation = 0;
        instanceAddTurbo = &flame;
        if (auto* c = carSelected ? carSelected->getComponent<carController>() : nullptr) c->setInstanceTurbo(&flame);
    }
    clsOptions::percentageEngine += 0.1f;
    ResetVelFromTurbo();
}

void EventHandler::ResetVelFromTurbo() { invoke("ResetVelFromTurboDelayed", 5.f); }

void EventHandler::ResetVelFromTurboDelayed() {
    clsOptions::percentageEngine -= 0.1f;
    setColours(btnTurbo, engine::Color::rgb(58, 193, 0));
    if (txtNBoost && txtNBoost->text == "0") {
        interactable(btnTurbo, false);
        interactable(TrasparentBtnTurbo, false);
    }
    if (instanceAddTurbo) gameObject().world().destroy(instanceAddTurbo.get());
    instanceAddTurbo = {};
}

namespace {

// One wrench or gasoline pack: the record at once, the icon to fly, the pack count; the local value
// rises when the icon arrives, what a paid restart writes back rises now.
struct PackUse {
    int& packs;
    int& percent;
    int& stored;
    int& icons;
    const char* carChild;
    const char* packKey;
    void (RoadMove::*refresh)();
};

void usePack(EventHandler& h, const PackUse& use, const engine::Ref<engine::ui::Button>& button) {
    if (use.packs <= 0) return;
    if (use.percent >= 100) {
        interactable(button, false);
        return;
    }
    interactable(button, false);
    auto& db = *h.services().database;
    const std::string car = foundation::carPath();
    if (!car.empty()) foundation::writeValue(db, car + "/" + use.carChild, std::min(100, use.percent + 10));
    use.stored = std::min(100, use.stored + 10);
    use.icons = 1;
    --use.packs;
    foundation::writeValue(db, packPath(use.packKey), std::to_string(use.packs));
    if (auto* r = roadOf(h.Road)) (r->*use.refresh)();
}

}  // namespace

void EventHandler::AddWrench() {
    usePack(*this,
            {clsOptions::myWrenchPacks, clsOptions::percentageHealthCar, clsOptions::storedHealthCar,
             clsOptions::wrenchsReward, "Health", "wrench", &RoadMove::refreshMyPacksHealthCar},
            btnAddWrench);
}

void EventHandler::AddGasoline() {
    usePack(*this,
            {clsOptions::myGasolinePacks, clsOptions::percentageGasoline, clsOptions::storedGasoline,
             clsOptions::tanksReward, "Gasoline", "gasoline", &RoadMove::refreshMyPacksGas},
            btnAddGasoline);
}

void EventHandler::AddRefillTurbo() {
    if (clsOptions::myTurboPacks <= 0) return;
    if (clsOptions::nTurbo >= clsOptions::nMaxTurbo) {
        interactable(btnAddTurbo, false);
        return;
    }
    interactable(btnAddTurbo, false);
    ++clsOptions::nTurbo;
    clsOptions::storedTurbo = std::min(clsOptions::nMaxTurbo, clsOptions::storedTurbo + 1);
    clsOptions::turboRewardPacks = 1;
    --clsOptions::myTurboPacks;
    auto& db = *services().database;
    foundation::writeValue(db, packPath("turbo"), std::to_string(clsOptions::myTurboPacks));
    const std::string car = foundation::carPath();
    if (!car.empty()) foundation::writeValue(db, car + "/nTurbo", clsOptions::nTurbo);
    if (auto* r = roadOf(Road)) r->refreshMyPacksTurbo();
}
