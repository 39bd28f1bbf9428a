/*
 * Removes an object tagged FX from the world when it collides with this one; collisions with other
 * tags, or without a game object, change nothing.
 */
#include "race/ItemsCollector.hpp"

#include "platform/engine/Physics.hpp"
#include "platform/engine/World.hpp"

void ItemsCollector::onCollisionEnter2D(const engine::Collision2D& collision) {
    if (auto* o = collision.gameObject.get(); o && o->tag == "FX") gameObject().world().destroy(o);
}
