#pragma once
// The refill market "Market": the selected car's bars, and for each pack kind the packs owned, the
// use button and the offers of the market table, on a 1080 × 1920 canvas.
#include "foundation/Scenes.hpp"
#include "platform/engine/World.hpp"

namespace menus {

using foundation::kMarketScene;

void buildMarketScene(engine::World& world);

}  // namespace menus
