#pragma once
#include "foundation/Scenes.hpp"
#include "platform/engine/World.hpp"

namespace accounts {

using foundation::kLandingScene;
using foundation::kStartScene;

// The landing page: the signed-in account, on to "Start" or sign out.
void buildLandingScene(engine::World& world);
// The intro pager.
void buildStartScene(engine::World& world);

}  // namespace accounts
