/*
 * Decides by tag what happens to an object that touches this collider, and by the collider's own
 * name which variant of the rule applies. Objects with other tags are left alone.
 */
#include "race/Broom.hpp"

#include "platform/engine/Physics.hpp"
#include "platform/engine/World.hpp"
#include "race/RaceEffects.hpp"
#include "race/RaceEvents.hpp"
#include "race/RaceServices.hpp"
#include "race/carController.hpp"

namespace {
constexpr const char* kNarrowBridge = "BridgeNarrow(Clone)";
}

void Broom::onCollisionEnter2D(const engine::Collision2D& collision) {
    engine::GameObject* o = collision.gameObject.get();
    // An object already marked for destruction may still report contacts; skipping it avoids a
    // second explosion.
    if (!o || o->destroyRequested()) return;
    const std::string& t = o->tag;
    const bool onNarrowBridge = name() == kNarrowBridge;
    engine::World& w = gameObject().world();
    if (t == "PlayerCar") {
        if (onNarrowBridge)
            if (auto* car = o->getComponent<carController>()) {
                race::raceEvent("car hits the narrow bridge");
                car->Death();
            }
    } else if (t == "Panorama" || t == "Cones" || t == "ManAtWork") {
        w.destroy(o);
    } else if (t == "Enemy Car") {
        // The "Destroyer" skips the effect, sound and event but still reaches the destroy below.
        if (name() != "Destroyer") {
            // Straightened first, before the explosion is placed at its position.
            o->transform().setRotation(0);
            race::playEffect(explosion, o->transform().position());
            race::playSound(AutoCrashAudio ? AutoCrashAudio : engine::ObjectRef(&gameObject()));
            race::raceEvent("opponent {} explodes at {}", o->name, name());
        }
        w.destroy(o);
    } else if (t == "Items" || t == "Fix" || t == "Turbo") {
        // Pickups survive contact with the narrow bridge.
        if (!onNarrowBridge) w.destroy(o);
    }
}

void Broom::onTriggerEnter2D(engine::Collider2D& other) {
    engine::GameObject& o = other.gameObject();
    if (o.tag == "Oil") gameObject().world().destroy(o);
}
