#pragma once
#include "platform/engine/World.hpp"

namespace app {

// "UiDemo": one of each control, for trying the UI by hand and for the script tests.
void buildUiDemoScene(engine::World& world);

}  // namespace app
