#pragma once
// Every scene object lives in the World: creation, templates and clones, lookup, deferred destroy,
// delayed calls and routines.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Services.hpp"
#include "platform/engine/Object.hpp"

namespace engine {

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A new active object (a child of parent when given). Awake runs at once, or at the end of the
    // current build scope (scene builders wire references before anything wakes up).
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    // A prototype: never found, never updated, only cloned. Changes to it carry into later clones.
    GameObject& createTemplate(std::string name);
    // A clone of original and its children, named "<name>(Clone)", active, not a template.
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
    GameObject& instantiate(const GameObject& original, Vec3 worldPosition, float worldRotation = 0);

    // Deferred to the end of the frame; handles test as missing afterwards.
    void destroy(GameObject* object);
    void destroy(GameObject& object) { destroy(&object); }
    void destroyAfter(GameObject* object, float seconds);
    // Keeps a root object alive across scene loads.
    void dontDestroyOnLoad(GameObject& object);

    // Lookup of active, non-template objects (includeInactive also finds hidden ones).
    GameObject* find(const std::string& name, bool includeInactive = false) const;
    GameObject* findWithTag(const std::string& tag) const;
    std::vector<GameObject*> findGameObjectsWithTag(const std::string& tag) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const;

    GameObject* objectById(ObjectId id) const;
    Component* componentById(ComponentId id) const;
    // Every live object in creation order (templates included; check isTemplate()).
    const std::vector<GameObject*>& objects() const { return m_order; }
    std::size_t objectCount() const { return m_order.size(); }

    // The game's service context, as the engine was given it; throws std::logic_error when it was
    // given none (engine-only tests).
    core::Services& services() const;
    void setServices(std::shared_ptr<core::Services> services) { m_services = std::move(services); }

    // Scene build scope: awake is held back until the outermost scope ends.
    void beginBuild();
    void endBuild();

    // ---- driven by the Engine ----
    void setClock(double now, std::int64_t frame);
    void runPendingStarts();
    void runFixedUpdates();
    void runUpdates();
    void resumeFixedStepRoutines();
    void runTimers(double now, std::int64_t frame);
    void flushDestroys();
    void destroyAllExceptPersistent();
    void destroyEverything();
    void broadcastFocus(bool focused);

    // ---- used by Component ----
    void scheduleInvoke(Component& c, const std::string& name, double due, float repeat);
    void cancelInvokes(ComponentId c, const std::string* name);
    bool hasInvoke(ComponentId c, const std::string* name) const;
    void startRoutine(Component& c, const std::string& name, Routine routine);
    void stopRoutines(ComponentId c, const std::string* name);
    bool hasRoutine(ComponentId c, const std::string& name) const;

    void onComponentAttached(Component& c);
    void activationChanged(GameObject& object);

private:
    std::shared_ptr<core::Services> m_services;
    struct Timer {
        double due;
        std::uint64_t seq;
        ComponentId component;
        std::string name;
        float repeat;  // > 0 repeats
    };
    struct RoutineEntry {
        std::uint64_t seq;
        ComponentId component;
        std::string name;
        Routine::Handle handle;
        Routine::Wait wait;
        double due;
        std::int64_t frame;
    };

    GameObject& newObject(std::string name, GameObject* parent, bool isTemplate);
    GameObject& cloneTree(const GameObject& original, GameObject* parent, CloneMap& map);
    void wake(GameObject& object);
    void wakeTree(GameObject& object);
    void destroyNow(GameObject& object);
    void stepRoutine(std::size_t index);
    void eraseRoutine(std::uint64_t seq);
    void finishBuildIfOpen();

    std::unordered_map<ObjectId, std::unique_ptr<GameObject>> m_objects;
    std::unordered_map<ComponentId, Component*> m_components;
    std::vector<GameObject*> m_order;
    bool m_orderDirty = false;
    std::vector<ObjectRef> m_pendingDestroy;
    std::vector<ObjectRef> m_pendingAwake;
    std::vector<Ref<Component>> m_pendingStart;
    int m_buildDepth = 0;

    std::multimap<std::pair<double, std::uint64_t>, Timer> m_timers;
    std::vector<RoutineEntry> m_routines;
    std::uint64_t m_seq = 0;
    double m_now = 0;
    std::int64_t m_frame = 0;
    bool m_inDestroyAll = false;
};

// The world of the running engine.
World& world();
bool hasWorld();

template <class T>
T* World::findObjectOfType(bool includeInactive) const {
    for (auto* o : m_order) {
        if (o->isTemplate() || o->destroyRequested()) continue;
        if (!includeInactive && !o->activeInHierarchy()) continue;
        if (auto* t = o->getComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> World::findObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto* o : m_order) {
        if (o->isTemplate() || o->destroyRequested()) continue;
        if (!includeInactive && !o->activeInHierarchy()) continue;
        for (auto* t : o->getComponents<T>()) out.push_back(t);
    }
    return out;
}

}  // namespace engine
