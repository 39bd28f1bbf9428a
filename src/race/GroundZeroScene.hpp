#pragma once
// The race scene "GroundZero": the road with its scrolling material, the player's car, the
// camera fitted to the screen, the item templates, and the HUD on a 1080 × 1920 canvas.
#include "foundation/Scenes.hpp"
#include "platform/engine/World.hpp"

namespace race {

using foundation::kGroundZeroScene;

void buildGroundZeroScene(engine::World& world);

// Where things sit in the world (units of the race camera).
inline constexpr float kCameraX = 0.2f;
inline constexpr float kCameraY = -2.f;
inline constexpr float kCameraSize = 5.f;
inline constexpr float kCarY = -4.3f;
inline constexpr float kCarWidth = 0.62f;

}  // namespace race
