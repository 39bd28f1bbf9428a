#pragma once
// The stage presentation "Presentation": the stage picture (with the level picture over it at a
// level's first stage), the play button, the control-mode choice before the very first stage, the
// new-car notice after a level end and the coming-soon notice, on a 1080 × 1920 canvas.
#include "foundation/Scenes.hpp"
#include "platform/engine/World.hpp"

namespace menus {

using foundation::kPresentationScene;

void buildPresentationScene(engine::World& world);

}  // namespace menus
