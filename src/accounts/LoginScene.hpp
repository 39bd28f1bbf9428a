#pragma once
#include "foundation/Scenes.hpp"
#include "platform/engine/World.hpp"

namespace accounts {

using foundation::kLoginScene;

// The login screen: start screen, choice of the way in, e-mail panels, the driver-name panel of the
// other providers with the country picker, the language choice and the notices of the entry gate.
void buildLoginScene(engine::World& world);

}  // namespace accounts
