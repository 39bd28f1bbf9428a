#include "race/EventHandlerRace.hpp"

#include <algorithm>

#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/World.hpp"
#include "race/RaceRecord.hpp"
#include "race/RaceServices.hpp"
#include "race/RoadMove.hpp"
#include "race/carController.hpp"
#include "widgets/NullSafe.hpp"

using widgets::interactable;

namespace {

void setTurboColours(const engine::Ref<engine::ui::Button>& b, engine::Color c) {
    if (!b) return;
    b->colors.normal = c;
    b->colors.highlighted = c;
    b->colors.pressed = c;
}

RoadMove* roadOf(const engine::ObjectRef& o) { return o ? o->getComponent<RoadMove>() : nullptr; }

}  // namespace

EventHandlerRace::EventHandlerRace() {
    registerMethod("ResetVelFromTurboDelayed", &EventHandlerRace::ResetVelFromTurboDelayed);
}

void EventHandlerRace::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, carSelected, Road, txtNBoost, AddTurbo, btnTurbo, TrasparentBtnTurbo, btnAddWrench,
                      btnAddGasoline, btnAddTurbo, buttonClickFX);
    refs.optional("instanceAddTurbo", instanceAddTurbo);
}

void EventHandlerRace::Turbo() {
    if (clsOptions::nTurbo <= 0 || gameObject().world().findWithTag("FireTurbo")) return;
    if (auto* r = roadOf(Road); r && r->bRaceEnded) return;  // the race is over: the turbo stays off
    race::playSound(buttonClickFX);
    --clsOptions::nTurbo;
    if (txtNBoost) txtNBoost->text = std::to_string(clsOptions::nTurbo);
    race::writeAll(*services().database, race::carTurboWrites(foundation::carPath(), clsOptions::nTurbo));
    setTurboColours(btnTurbo, engine::Color::rgb(255, 0, 0));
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

void EventHandlerRace::ResetVelFromTurbo() { invoke("ResetVelFromTurboDelayed", 5.f); }

void EventHandlerRace::ResetVelFromTurboDelayed() {
    clsOptions::percentageEngine -= 0.1f;
    setTurboColours(btnTurbo, engine::Color::rgb(58, 193, 0));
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
struct LevelPackUse {
    race::LevelPack pack;
    int& packs;
    int& percent;
    int& stored;
    int& icons;
    void (RoadMove::*refresh)();
};

void useLevelPack(EventHandlerRace& h, const LevelPackUse& use, const engine::Ref<engine::ui::Button>& button) {
    if (use.packs <= 0) return;
    interactable(button, false);
    if (use.percent >= 100) return;
    use.stored = std::min(100, use.stored + 10);
    use.icons = 1;
    --use.packs;
    race::writeAll(*h.services().database, race::levelPackWrites(use.pack, foundation::carPath(), use.percent,
                                                                 clsOptions::userID, clsOptions::difficulty, use.packs));
    if (auto* r = roadOf(h.Road)) (r->*use.refresh)();
}

}  // namespace

void EventHandlerRace::AddWrench() {
    useLevelPack(*this,
                 {race::LevelPack::wrench, clsOptions::myWrenchPacks, clsOptions::percentageHealthCar,
                  clsOptions::storedHealthCar, clsOptions::wrenchsReward, &RoadMove::refreshMyPacksHealthCar},
                 btnAddWrench);
}

void EventHandlerRace::AddGasoline() {
    useLevelPack(*this,
                 {race::LevelPack::gasoline, clsOptions::myGasolinePacks, clsOptions::percentageGasoline,
                  clsOptions::storedGasoline, clsOptions::tanksReward, &RoadMove::refreshMyPacksGas},
                 btnAddGasoline);
}

void EventHandlerRace::AddRefillTurbo() {
    if (clsOptions::myTurboPacks <= 0) return;
    interactable(btnAddTurbo, false);
    if (clsOptions::nTurbo >= clsOptions::nMaxTurbo) return;
    ++clsOptions::nTurbo;
    clsOptions::storedTurbo = std::min(clsOptions::nMaxTurbo, clsOptions::storedTurbo + 1);
    clsOptions::turboRewardPacks = 1;
    --clsOptions::myTurboPacks;
    race::writeAll(*services().database, race::turboPackWrites(clsOptions::userID, clsOptions::difficulty,
                                                               clsOptions::myTurboPacks, foundation::carPath(),
                                                               clsOptions::nTurbo));
    if (auto* r = roadOf(Road)) r->refreshMyPacksTurbo();
}
