#pragma once
// Short-lived effects placed by the race (explosions, pickup icons).
#include "platform/engine/Object.hpp"

namespace race {

// How long an explosion stays on the road.
inline constexpr float kEffectSeconds = 0.8f;

// A copy of the effect template at a point, unrotated; it goes by itself after `seconds` (never
// when seconds is 0: something else removes it). nullptr without a template.
engine::GameObject* playEffect(const engine::ObjectRef& effect, engine::Vec3 at, float seconds = kEffectSeconds);

}  // namespace race

namespace race {

// The end buttons of a race that ended before the finish: the container at its anchored place
// (26, 606), half again as large, and the game-over button.
void showEndButtons(const engine::ObjectRef& containerButtons, const engine::ObjectRef& btnGameOver);

}  // namespace race
