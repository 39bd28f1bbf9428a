#pragma once
// Removes the effect objects (tag "FX") that reach it: the pickup icons floating off the screen.
#include "platform/engine/Object.hpp"

class ItemsCollector : public engine::Cloneable<ItemsCollector> {
public:
    void onCollisionEnter2D(const engine::Collision2D& collision) override;
};
