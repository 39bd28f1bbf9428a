#pragma once
// The engine systems every game run needs, added in their frame order.
#include "platform/engine/Engine.hpp"

namespace engine {

// Adds the touch input, the physics and the audio (each only once). A headless engine mixes sound
// into a loopback device instead of opening the sound card.
void installDefaultSystems(Engine& engine);

}  // namespace engine
