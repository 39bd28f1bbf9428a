/*
 * Connects a new engine to its display and disconnects the two again; the display may be null, and
 * then no event listener is added or cleared.
 */
#include "app/GameSystems.hpp"

#include <SDL.h>

#include "platform/engine/DefaultSystems.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/ui/UISystem.hpp"

namespace app {

void installGameSystems(engine::Engine& engine, engine::Display* display, bool headless) {
    engine::installDefaultSystems(engine);
    // The listener holds a reference to the engine, so it must not outlive it.
    if (display)
        display->eventListeners.push_back(
            [&engine](const SDL_Event& ev) { engine::Input::handleSdlEvent(ev, engine.screenHeight()); });
    engine.addSystem(std::make_unique<engine::RenderSystem>()).renderEveryFrame = !headless;
    engine::ui::installUi(engine, display);
}

void removeGameListeners(engine::Display* display) {
    if (display) display->eventListeners.clear();  // they point at the engine
}

}  // namespace app
