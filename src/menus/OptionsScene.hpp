#pragma once
// The options screen "Options": the control mode, the music and sound-effect switches and the
// language, on a 1080 × 1920 canvas.
#include "foundation/Scenes.hpp"
#include "platform/engine/World.hpp"

namespace menus {

using foundation::kOptionsScene;

void buildOptionsScene(engine::World& world);

}  // namespace menus
