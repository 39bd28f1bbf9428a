/*
 * Each function reads the screens pointer from the context it is given and keeps no state of its
 * own, so a null pointer turns the questions into false and the sizes into the caller's fallback.
 */
#include "foundation/Scenes.hpp"

#include "platform/core/Services.hpp"

namespace foundation {

void loadScene(const core::Services& services, SceneName scene) {
    if (core::Screens* s = services.screens) s->loadScene(scene.name);
}

bool sceneShown(const core::Services& services, SceneName scene) {
    core::Screens* s = services.screens;
    // The pointer is tested first, so the active scene is asked for only when there is one to ask.
    return s && s->activeScene() == scene.name;
}

bool screensRunning(const core::Services& services) { return services.screens != nullptr; }

bool canLoadScene(const core::Services& services, SceneName scene) {
    core::Screens* s = services.screens;
    return s && s->sceneExists(scene.name);
}

int screenWidth(const core::Services& services, int whenNone) {
    core::Screens* s = services.screens;
    return s ? s->screenWidth() : whenNone;
}

int screenHeight(const core::Services& services, int whenNone) {
    core::Screens* s = services.screens;
    return s ? s->screenHeight() : whenNone;
}

}  // namespace foundation
