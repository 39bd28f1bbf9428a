#pragma once
// The race scene's turbo button and the three refill packs of its end panel, on the object the race
// scene's builder names "EventHandler" (the menus' screen buttons are menus/EventHandler).
//
// A turbo spends one charge for 5 s of +0.1 engine, one at a time and never after the race has
// ended. A wrench or gasoline pack spends one pack for +10 % health or fuel: the record at once, the
// game state when its icon arrives. A turbo pack gives +1 charge at once. Each pack also raises what
// a paid restart writes back, never above 100 % or the car's turbo capacity.
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Text.hpp"

class EventHandlerRace : public engine::Cloneable<EventHandlerRace> {
public:
    using ObjectRef = engine::ObjectRef;

    EventHandlerRace();
    void visitReferences(engine::References& refs) override;

    // ---- scene references ----
    ObjectRef carSelected, Road;  // the player's car, the object holding RoadMove
    engine::Ref<engine::ui::Text> txtNBoost;
    ObjectRef AddTurbo;          // template of the turbo flame
    ObjectRef instanceAddTurbo;  // the flame placed
    engine::Ref<engine::ui::Button> btnTurbo, TrasparentBtnTurbo, btnAddWrench, btnAddGasoline, btnAddTurbo;
    ObjectRef buttonClickFX;

    // ---- button handlers ----
    void Turbo();
    // Calls ResetVelFromTurboDelayed by name 5 s later.
    void ResetVelFromTurbo();
    void ResetVelFromTurboDelayed();
    void AddWrench();
    void AddGasoline();
    void AddRefillTurbo();
};
