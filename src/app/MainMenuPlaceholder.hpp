#pragma once
// PLACEHOLDER until the real main menu lands: a plain "MainMenu" scene that shows who entered.
#include "platform/engine/World.hpp"

namespace app {

void buildMainMenuPlaceholderScene(engine::World& world);

}  // namespace app
