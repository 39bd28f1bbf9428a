#pragma once
// The engine: owns the world, the clock, the scene registry and the systems (physics, rendering,
// input, audio), and runs one deterministic frame at a time.
#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Screens.hpp"
#include "platform/engine/Time.hpp"
#include "platform/engine/World.hpp"

namespace engine {

// A piece of the engine that hooks into the frame (physics, input, rendering, audio).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void beginFrame() {}                  // before the main-thread queue is drained
    virtual void beforeFixedStep() {}             // before fixedUpdate of a physics step
    virtual void physicsStep(float /*dt*/) {}     // after fixedUpdate: step and deliver contacts
    virtual void afterUpdate() {}                 // after update, before timers
    virtual void render() {}                      // last
    virtual void beforeSceneUnload() {}           // a scene load is about to destroy the scene
    virtual void afterSceneLoad() {}
};

using SceneBuilder = std::function<void(World&)>;

// Scenes by name. The registry is shared by every engine instance of the process.
class Scenes {
public:
    static void registerScene(const std::string& name, SceneBuilder builder);
    static void unregisterScene(const std::string& name);
    static bool exists(const std::string& name);
    static std::vector<std::string> names();
    static const SceneBuilder* builder(const std::string& name);
};

struct EngineConfig {
    int screenWidth = 1080;
    int screenHeight = 1920;
    bool headless = true;
    // The back end and the device, for the game's components (World::services()).
    std::shared_ptr<core::Services> services = nullptr;
    // The seed of the game's random choices (randomSeed()); none: a new one each run.
    std::optional<std::uint32_t> randomSeed = std::nullopt;
    // Each frame first waits for the answers of requests the embedded store is still working on, so a
    // headless run (tests, scripts) repeats frame for frame. A window leaves it off: its frames never
    // wait for the store.
    bool settleBackEnd = true;
};

// A seed for a random generator: from the running engine's EngineConfig::randomSeed (the n-th call
// gets seed + n, so a seeded run repeats exactly), else from the system's random device.
std::uint32_t randomSeed();

// While it runs, the engine is the screens of the service context it was given (core::Services::
// screens): it enters itself there when it is made and withdraws when it ends, handing the place
// back to the newest engine still running on that context, if any.
class Engine : public core::Screens {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool hasCurrent();

    World& world() { return *m_world; }
    core::Services& services() const { return m_world->services(); }
    Time& time() { return m_time; }
    const EngineConfig& config() const { return m_config; }

    int screenWidth() const override { return m_config.screenWidth; }
    int screenHeight() const override { return m_config.screenHeight; }
    void setScreenSize(int w, int h) { m_config.screenWidth = w; m_config.screenHeight = h; }

    // One frame: (1) main-thread queue, (2) physics steps from the accumulator, (3) update,
    // (4) due delayed calls and timed waits, (5) deferred destroys, (6) the pending scene load,
    // (7) render.
    void frame(float realDeltaSeconds);

    // Scene loads happen at the end of the frame; the first request of a frame wins.
    void loadScene(const std::string& name) override;
    // Loads at once (start-up and tests).
    void loadSceneNow(const std::string& name);
    const std::string& activeScene() const override { return m_activeScene; }
    bool sceneExists(const std::string& name) const override { return Scenes::exists(name); }
    const std::string& pendingScene() const { return m_pendingScene; }

    void setFocus(bool focused);
    bool focused() const { return m_focused; }
    void requestQuit() { m_quit = true; }
    bool quitRequested() const { return m_quit; }

    template <class T>
    T& addSystem(std::unique_ptr<T> system) {
        T& ref = *system;
        m_systems.push_back(std::move(system));
        return ref;
    }
    template <class T>
    T* system() const {
        for (auto& s : m_systems)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    // Called after every frame (the script driver and screenshots use it).
    std::function<void()> afterFrame;

private:
    void physicsSteps();
    void performSceneLoad(const std::string& name);

    EngineConfig m_config;
    Time m_time;
    std::unique_ptr<World> m_world;
    std::vector<std::unique_ptr<EngineSystem>> m_systems;
    double m_accumulator = 0;
    std::string m_activeScene;
    std::string m_pendingScene;
    bool m_focused = true;
    bool m_quit = false;
    std::uint32_t m_seedsHanded = 0;
    friend std::uint32_t randomSeed();
};

}  // namespace engine
