#pragma once
// A headless game for scene and end-to-end tests: an off-screen display, an engine with every game
// system, the scenes registered, a simulated clock advancing a fixed frame time, and the service
// context on a temporary data folder (support/TempStore.hpp).
#include "app/GameSystems.hpp"
#include "app/SceneRegistry.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/core/Paths.hpp"
#include "support/HeadlessDisplay.hpp"
#include "support/TempStore.hpp"

namespace testsupport {

class HeadlessGame {
public:
    // services: the context to run on (default: its own, on a temporary data folder).
    explicit HeadlessGame(int width = 1080, int height = 1920, std::shared_ptr<core::Services> services = nullptr)
        : m_folder(services ? nullptr : std::make_unique<TempDataFolder>()),
          m_store(services ? nullptr : std::make_unique<TempStore>(*m_folder, core::Paths::storage().string())),
          m_display(width, height),
          m_engine(config(width, height, services ? services : m_store->services())) {
        app::installGameSystems(m_engine, m_display.get(), true);
        app::registerAllScenes();
    }
    ~HeadlessGame() {
        app::removeGameListeners(m_display.get());
        // Answers still being worked on would otherwise reach the next test.
        core::MainQueue::global().waitForExpected(std::chrono::seconds(30));
        core::MainQueue::global().clear();
    }

    engine::Engine& engine() { return m_engine; }
    // The context it made for itself (only when it was given none).
    TempStore& store() { return *m_store; }
    engine::World& world() { return m_engine.world(); }
    void load(const std::string& scene) { m_engine.loadSceneNow(scene); }
    void frames(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) m_engine.frame(dt);
    }
    void seconds(float s, float dt = 1.f / 60.f) { frames(static_cast<int>(s / dt + 0.5f), dt); }

private:
    static engine::EngineConfig config(int w, int h, std::shared_ptr<core::Services> services) {
        engine::EngineConfig c;
        c.services = std::move(services);
        c.screenWidth = w;
        c.screenHeight = h;
        c.headless = true;
        return c;
    }
    std::unique_ptr<TempDataFolder> m_folder;
    std::unique_ptr<TempStore> m_store;  // on the build's bucket, as the game has it
    HeadlessDisplay m_display;  // outlives the engine
    engine::Engine m_engine;
};

}  // namespace testsupport
