/*
 * Drives the game frame by frame and keeps the scenes that can be loaded by name. Each frame
 * updates the clock, drains the main queue, runs the fixed physics steps that are due, updates the
 * world, and then handles timers, destroys and a requested scene before rendering. Systems are
 * called through eachSystem at set points in this sequence. Several engines may exist at once, and
 * g_current selects the one that time(), randomSeed() and Engine::current() use.
 */
#include "platform/engine/Engine.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "platform/core/MainQueue.hpp"

namespace engine {

namespace {
// Live engines in the order they were made; the newest is the current one, whatever order they end in.
std::vector<Engine*> g_engines;
Engine* g_current = nullptr;
// Stands in while no engine exists, so time() can always return a reference.
Time g_idleTime;

// Runs one hook of every system; a system that throws is logged and the frame goes on.
template <class F>
void eachSystem(const std::vector<std::unique_ptr<EngineSystem>>& systems, const char* hook, F&& f) {
    for (auto& s : systems) {
        try {
            f(*s);
        } catch (const std::exception& e) {
            spdlog::error("{} of an engine system failed: {}", hook, e.what());
        } catch (...) {
            spdlog::error("{} of an engine system failed", hook);
        }
    }
}

// The map is built on the first call, so scenes can be registered during static initialisation,
// whatever the order of the source files.
std::map<std::string, SceneBuilder>& registry() {
    static std::map<std::string, SceneBuilder> scenes;
    return scenes;
}
}  // namespace

Time& time() { return g_current ? g_current->time() : g_idleTime; }

// ---- scene registry ----

void Scenes::registerScene(const std::string& name, SceneBuilder builder) { registry()[name] = std::move(builder); }

void Scenes::unregisterScene(const std::string& name) { registry().erase(name); }

bool Scenes::exists(const std::string& name) { return registry().count(name) != 0; }

std::vector<std::string> Scenes::names() {
    std::vector<std::string> out;
    for (auto& [name, b] : registry()) out.push_back(name);
    return out;
}

// Map elements do not move, so the pointer stays valid while other scenes are registered, and ends
// when this one is unregistered.
const SceneBuilder* Scenes::builder(const std::string& name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

// ---- engine ----

std::uint32_t randomSeed() {
    if (Engine::hasCurrent()) {
        Engine& e = Engine::current();
        // With a configured seed of 100 the callers get 100, 101, 102 and so on: distinct, and the
        // same in each run as long as they ask in the same order.
        if (e.m_config.randomSeed) return *e.m_config.randomSeed + e.m_seedsHanded++;
    }
    return std::random_device{}();
}

Engine::Engine(EngineConfig config) : m_config(config) {
    g_engines.push_back(this);
    // Set before the world is made, so code that asks for the current engine during construction
    // gets this one.
    g_current = this;
    m_world = std::make_unique<World>();
    m_world->setServices(m_config.services);
    if (m_config.services) m_config.services->screens = this;
}

Engine::~Engine() {
    // The objects end with their own engine current, even when a newer engine exists.
    g_current = this;
    // Systems may hold on to components; the world goes first while systems still exist.
    m_world->destroyEverything();
    // The systems are destroyed while the emptied world still exists, so a system's destructor can
    // still reach it.
    m_systems.clear();
    m_world.reset();
    std::erase(g_engines, this);
    g_current = g_engines.empty() ? nullptr : g_engines.back();
    // The context's screens go back to the newest engine still running on it, or to none.
    if (m_config.services && m_config.services->screens == this) {
        core::Screens* next = nullptr;
        // The list runs from oldest to newest, so the last match is the newest engine on the same
        // services.
        for (Engine* e : g_engines)
            if (e->m_config.services == m_config.services) next = e;
        m_config.services->screens = next;
    }
}

Engine& Engine::current() {
    if (!g_current) throw std::logic_error("no engine is running");
    return *g_current;
}

bool Engine::hasCurrent() { return g_current != nullptr; }

// Runs as many whole steps as the accumulated time holds and leaves the rest for later frames:
// with 0.02 s steps, 0.05 s gives two steps and keeps 0.01.
void Engine::physicsSteps() {
    const double step = m_time.fixedDeltaTime;
    int steps = 0;
    // The cap stops slow steps from piling up ever more steps: a maximum of 0.33 s and steps of
    // 0.02 s allow 17.
    const int maxSteps = std::max(1, static_cast<int>(m_time.maximumDeltaTime / m_time.fixedDeltaTime) + 1);
    // The tiny allowance lets a step run when rounding left the accumulator just short of it.
    while (m_accumulator + 1e-9 >= step && steps < maxSteps) {
        m_accumulator -= step;
        ++steps;
        // Within a step deltaTime reads as the step's length; the frame's value is saved here and
        // put back after it.
        float frameDelta = m_time.deltaTime;
        m_time.inFixedStep = true;
        m_time.deltaTime = m_time.fixedDeltaTime;
        m_time.fixedTime += step;
        ++m_time.fixedStepCount;
        eachSystem(m_systems, "beforeFixedStep", [](EngineSystem& s) { s.beforeFixedStep(); });
        m_world->runPendingStarts();
        m_world->runFixedUpdates();
        eachSystem(m_systems, "physicsStep", [this](EngineSystem& s) { s.physicsStep(m_time.fixedDeltaTime); });
        m_world->resumeFixedStepRoutines();
        m_time.inFixedStep = false;
        m_time.deltaTime = frameDelta;
    }
    if (steps == maxSteps && m_accumulator > step) m_accumulator = 0;  // too far behind: drop the rest
}

void Engine::frame(float realDeltaSeconds) {
    realDeltaSeconds = std::max(0.f, realDeltaSeconds);
    m_time.unscaledDeltaTime = realDeltaSeconds;
    m_time.unscaledTime += realDeltaSeconds;
    // The frame time is capped first and scaled afterwards: 0.5 s with a cap of 0.1 and a scale of
    // 0.5 gives 0.05. A scale of 0 adds nothing to the accumulator, so game time stands still.
    m_time.deltaTime = std::min(realDeltaSeconds, m_time.maximumDeltaTime) * std::max(0.f, m_time.timeScale);
    m_time.time += m_time.deltaTime;
    ++m_time.frameCount;
    m_world->setClock(m_time.time, m_time.frameCount);

    eachSystem(m_systems, "beginFrame", [](EngineSystem& s) { s.beginFrame(); });

    // (1) back-end completions and service events, in the order they arrived
    if (m_config.settleBackEnd && !core::MainQueue::global().waitForExpected(std::chrono::seconds(30)))
        spdlog::warn("engine: the back end has not answered for 30 s; the frame goes on");
    core::MainQueue::global().drain();

    // (2) physics steps
    m_accumulator += m_time.deltaTime;
    physicsSteps();

    // (3) update
    m_world->runPendingStarts();
    m_world->runUpdates();
    eachSystem(m_systems, "afterUpdate", [](EngineSystem& s) { s.afterUpdate(); });

    // (4) delayed calls and timed waits
    m_world->runTimers(m_time.time, m_time.frameCount);

    // (5) deferred destroys
    m_world->flushDestroys();

    // (6) scene load
    if (!m_pendingScene.empty()) {
        // The request is taken out before loading, so a loadScene call made by the scene builder
        // is queued for the next frame instead of being dropped.
        std::string name = std::move(m_pendingScene);
        m_pendingScene.clear();
        performSceneLoad(name);
    }

    // (7) render
    eachSystem(m_systems, "render", [](EngineSystem& s) { s.render(); });

    if (afterFrame) afterFrame();
}

void Engine::loadScene(const std::string& name) {
    // The first request wins until it is carried out. An unknown name is refused below without
    // taking the slot.
    if (!m_pendingScene.empty()) {
        spdlog::debug("Scene load '{}' dropped: '{}' was asked first in this frame", name, m_pendingScene);
        return;
    }
    if (!Scenes::exists(name)) {
        spdlog::error("Unknown scene '{}'", name);
        return;
    }
    m_pendingScene = name;
}

void Engine::loadSceneNow(const std::string& name) {
    // An immediate load also cancels the waiting request, which would otherwise replace this scene
    // later.
    m_pendingScene.clear();
    performSceneLoad(name);
}

void Engine::performSceneLoad(const std::string& name) {
    const SceneBuilder* builder = Scenes::builder(name);
    // Checked before anything is unloaded, so an unknown name leaves the present scene untouched.
    if (!builder) {
        spdlog::error("Unknown scene '{}'", name);
        return;
    }
    spdlog::info("Loading scene '{}'", name);
    eachSystem(m_systems, "beforeSceneUnload", [](EngineSystem& s) { s.beforeSceneUnload(); });
    m_world->destroyAllExceptPersistent();
    // Set before the builder runs, so code that asks for the active scene while building sees the
    // new name.
    m_activeScene = name;
    m_world->beginBuild();
    try {
        (*builder)(*m_world);
    } catch (const std::exception& e) {
        spdlog::error("Building scene '{}' failed: {}", name, e.what());
    } catch (...) {
        spdlog::error("Building scene '{}' failed", name);
    }
    // Reached even when the builder threw, so beginBuild is always closed; whatever was built
    // before the failure stays in the world.
    m_world->endBuild();
    eachSystem(m_systems, "afterSceneLoad", [](EngineSystem& s) { s.afterSceneLoad(); });
}

void Engine::setFocus(bool focused) {
    // Only a real change is broadcast, so repeated reports of the same state stay silent.
    if (m_focused == focused) return;
    m_focused = focused;
    m_world->broadcastFocus(focused);
}

}  // namespace engine
