#pragma once
// A headless game for scene and end-to-end tests: an off-screen display, an engine with every game
// system, the scenes registered, and a simulated clock advancing a fixed frame time.
#include "app/GameSystems.hpp"
#include "app/SceneRegistry.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/core/MainQueue.hpp"
#include "support/HeadlessDisplay.hpp"

namespace testsupport {

class HeadlessGame {
public:
    explicit HeadlessGame(int width = 1080, int height = 1920)
        : m_display(width, height), m_engine(config(width, height)) {
        app::installGameSystems(m_engine, m_display.get(), true);
        app::registerAllScenes();
    }
    ~HeadlessGame() {
        app::removeGameListeners(m_display.get());
        core::MainQueue::global().clear();
    }

    engine::Engine& engine() { return m_engine; }
    engine::World& world() { return m_engine.world(); }
    void load(const std::string& scene) { m_engine.loadSceneNow(scene); }
    void frames(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) m_engine.frame(dt);
    }
    void seconds(float s, float dt = 1.f / 60.f) { frames(static_cast<int>(s / dt + 0.5f), dt); }

private:
    static engine::EngineConfig config(int w, int h) {
        engine::EngineConfig c;
        c.screenWidth = w;
        c.screenHeight = h;
        c.headless = true;
        return c;
    }
    HeadlessDisplay m_display;  // outlives the engine
    engine::Engine m_engine;
};

}  // namespace testsupport
