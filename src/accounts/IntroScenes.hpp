#pragma once
#include "platform/engine/World.hpp"

namespace accounts {

inline constexpr const char* kLandingScene = "Landing";
inline constexpr const char* kStartScene = "Start";

// The landing page: the signed-in account, on to "Start" or sign out.
void buildLandingScene(engine::World& world);
// The intro pager.
void buildStartScene(engine::World& world);

}  // namespace accounts
