#include "platform/engine/DefaultSystems.hpp"

#include "platform/engine/Audio.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Physics.hpp"

namespace engine {

void installDefaultSystems(Engine& engine) {
    // Input first: the latched touches advance before anything reads them in a frame or a step.
    if (!engine.system<InputSystem>()) engine.addSystem(std::make_unique<InputSystem>());
    if (!engine.system<PhysicsSystem>()) engine.addSystem(std::make_unique<PhysicsSystem>());
    if (!engine.system<AudioSystem>())
        engine.addSystem(std::make_unique<AudioSystem>(engine.config().headless ? AudioSystem::Mode::Loopback
                                                                                : AudioSystem::Mode::Default));
}

}  // namespace engine
