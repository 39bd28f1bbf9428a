#include "foundation/Scenes.hpp"

#include "platform/engine/Engine.hpp"

namespace foundation {

namespace {
engine::Engine* running() { return engine::Engine::hasCurrent() ? &engine::Engine::current() : nullptr; }
}  // namespace

void loadScene(SceneName scene) {
    if (auto* e = running()) e->loadScene(scene.name);
}

bool sceneShown(SceneName scene) {
    auto* e = running();
    return e && e->activeScene() == scene.name;
}

bool screensRunning() { return running() != nullptr; }

bool canLoadScene(SceneName scene) { return running() && engine::Scenes::exists(scene.name); }

int screenWidth(int whenNone) {
    auto* e = running();
    return e ? e->screenWidth() : whenNone;
}

int screenHeight(int whenNone) {
    auto* e = running();
    return e ? e->screenHeight() : whenNone;
}

}  // namespace foundation
