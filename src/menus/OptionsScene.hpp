#pragma once
// The options screen "Options": the control mode, the music and sound-effect switches and the
// language, on a 1080 × 1920 canvas.
#include "platform/engine/World.hpp"

namespace menus {

inline constexpr const char* kOptionsScene = "Options";

void buildOptionsScene(engine::World& world);

}  // namespace menus
