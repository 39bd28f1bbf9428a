#pragma once
// The car shop "CarShop": the cars of the car table by level group in a scrolling list, with the
// buy panel, the upgrade panel (unlocking and tuning the settings) and the message panel, on a
// 1080 × 1920 canvas.
#include "foundation/Scenes.hpp"
#include "platform/engine/World.hpp"

namespace menus {

using foundation::kCarShopScene;

void buildCarShopScene(engine::World& world);

}  // namespace menus
