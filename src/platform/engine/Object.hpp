#pragma once
// Scene objects: GameObject, its Transform and its Components.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/MainQueue.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Math.hpp"
#include "platform/engine/Routine.hpp"

namespace engine {

class World;
class GameObject;
class Component;
class Collider2D;
struct Collision2D;
class References;

// The lifetime of an owner, as the main-thread queue knows it.
using Lifetime = core::Lifetime;

using ObjectId = std::uint64_t;
using ComponentId = std::uint64_t;

// Position, z-rotation and scale relative to the parent; world values are derived through the parents.
class Transform {
public:
    Vec3 localPosition{};
    float localRotation = 0;  // degrees about the screen axis
    Vec3 localScale{1, 1, 1};

    Vec3 position() const;
    void setPosition(Vec3 world);
    float rotation() const;
    void setRotation(float worldDegrees);
    Vec3 lossyScale() const;
    void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
    void rotateBy(float degrees) { setRotation(rotation() + degrees); }

    Vec2 transformPoint(Vec2 local) const;         // local -> world
    Vec2 inverseTransformPoint(Vec2 world) const;  // world -> local

    GameObject& gameObject() const { return *m_owner; }
    Transform* parent() const;

private:
    friend class GameObject;
    friend class World;
    GameObject* m_owner = nullptr;
};

// A safe reference to a scene object: resolves to nullptr once the object has been destroyed.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(const GameObject* object);  // NOLINT: implicit on purpose
    ObjectRef(std::nullptr_t) {}
    GameObject* get() const;
    GameObject* operator->() const { return get(); }
    GameObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return m_id; }
    bool operator==(const ObjectRef& o) const { return m_id == o.m_id; }

private:
    ObjectId m_id = 0;
};

// A safe reference to a component.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* c);  // NOLINT
    Ref(std::nullptr_t) {}
    T* get() const;
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    ComponentId id() const { return m_id; }
    bool operator==(const Ref& o) const { return m_id == o.m_id; }

private:
    friend class References;
    ComponentId m_id = 0;
};

Component* componentById(ComponentId id);

// Old object and component ids of a cloned hierarchy mapped to their copies.
class CloneMap {
public:
    std::unordered_map<ObjectId, GameObject*> objects;
    std::unordered_map<ComponentId, Component*> components;
    void remap(ObjectRef& ref) const {
        auto it = objects.find(ref.id());
        if (it != objects.end()) ref = ObjectRef(it->second);
    }
    template <class T>
    void remap(Ref<T>& ref) const;
};

namespace detail {
// Every concrete component class gets a small number the first time one of its components is looked
// up by type; per looked-up type T, a table answers "is a component of class n a T?" once it has been
// asked, so lookups by type need no dynamic_cast after the first.
inline constexpr int kComponentTypeSlots = 512;
int registerComponentType(const Component& c);
int componentTypeIndex(const Component& c);
template <class T>
struct ComponentIsA {
    // 0: not asked yet, 1: is a T, 2: is not.
    static inline std::array<std::atomic<std::uint8_t>, kComponentTypeSlots> known{};
};
}  // namespace detail

// The component as a T (a class derived from Component, or any interface it carries), or nullptr:
// what dynamic_cast<T*> answers, remembered per component class.
template <class T>
T* componentCast(Component* c);
template <class T>
const T* componentCast(const Component* c) {
    return componentCast<T>(const_cast<Component*>(c));
}

class Component {
public:
    Component();
    // Copies a component's settings for a clone: never its owner, pending calls or routines.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& gameObject() const { return *m_owner; }
    // The game's service context (database, auth, storage, reachability, clock).
    core::Services& services() const;
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    ComponentId id() const { return m_id; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    // Continuations bound to this lifetime are dropped once the component is gone.
    Lifetime lifetime() const { return m_lifetime; }

    // Lifecycle, called by the engine.
    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void onDestroy() {}
    virtual void onApplicationFocus(bool /*focused*/) {}
    virtual void onCollisionEnter2D(const Collision2D&) {}
    virtual void onCollisionStay2D(const Collision2D&) {}
    virtual void onCollisionExit2D(const Collision2D&) {}
    virtual void onTriggerEnter2D(Collider2D&) {}
    virtual void onTriggerStay2D(Collider2D&) {}
    virtual void onTriggerExit2D(Collider2D&) {}
    // Engine systems hook in here: called when the component joins an object and before it is deleted,
    // whatever the object's active state.
    virtual void onAttach() {}
    virtual void onDetach() {}

    // Make a copy for a cloned object; components that can be cloned derive from Cloneable<T>.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }
    // Every object and component reference the component holds, by name (platform/engine/References.hpp).
    virtual void visitReferences(References& /*refs*/) {}
    // After a clone: point references into the original's hierarchy at the clone's counterparts.
    // By default every reference visitReferences lists.
    virtual void remapReferences(const CloneMap& map);

    // Delayed calls by method name. Register the method once (usually in the constructor), then
    // invoke it by name. Several pending calls of one name may exist; they run in scaled time, keep
    // running while the object is hidden and are dropped with the component.
    template <class T>
    void registerMethod(const std::string& name, void (T::*method)());
    bool hasMethod(const std::string& name) const { return m_methods.count(name) != 0; }
    void callMethod(const std::string& name);
    void invoke(const std::string& name, float seconds);
    void invokeRepeating(const std::string& name, float delay, float rate);
    void cancelInvoke(const std::string& name);
    void cancelInvoke();
    bool isInvoking(const std::string& name) const;
    bool isInvoking() const;

    // Step-wise routines by name. The routine runs at once up to its first wait.
    void startRoutine(const std::string& name, Routine routine);
    void stopRoutine(const std::string& name);
    void stopAllRoutines();
    bool isRoutineRunning(const std::string& name) const;

private:
    friend class GameObject;
    friend class World;
    friend int detail::componentTypeIndex(const Component& c);
    friend int detail::registerComponentType(const Component& c);
    GameObject* m_owner = nullptr;
    ComponentId m_id = 0;
    mutable int m_typeIndex = -1;  // the concrete class's number, set at the first lookup by type
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    std::shared_ptr<const int> m_token;
    Lifetime m_lifetime;
    std::unordered_map<std::string, std::function<void(Component&)>> m_methods;
};

// Gives a component the copy used by clones: `class RoadMove : public engine::Cloneable<RoadMove> {...}`.
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

class GameObject {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    ObjectId id() const { return m_id; }
    World& world() const { return *m_world; }
    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }

    bool activeSelf() const { return m_active; }
    bool activeInHierarchy() const;
    void setActive(bool on);
    bool isTemplate() const { return m_template; }
    bool destroyRequested() const { return m_destroyRequested; }
    bool persistent() const { return m_persistent; }

    GameObject* parent() const { return m_parent; }
    const std::vector<GameObject*>& children() const { return m_children; }
    void setParent(GameObject* parent, bool keepWorldPosition = false);
    // Child by name, or by a path "a/b/c" below this object (inactive children included).
    GameObject* findChild(const std::string& path) const;

    template <class T, class... Args>
    T& addComponent(Args&&... args);
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // Calls a registered method by name on every component of this object that has it.
    void sendMessage(const std::string& method);

private:
    friend class World;
    friend class Transform;
    Component& attach(std::unique_ptr<Component> c);

    World* m_world = nullptr;
    ObjectId m_id = 0;
    bool m_active = true;
    bool m_template = false;
    bool m_destroyRequested = false;
    bool m_persistent = false;
    GameObject* m_parent = nullptr;
    std::vector<GameObject*> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    Transform m_transform;
};

// ---- templates ----

template <class T>
void Component::registerMethod(const std::string& name, void (T::*method)()) {
    static_assert(std::is_base_of_v<Component, T>);
    m_methods[name] = [method](Component& c) { (static_cast<T&>(c).*method)(); };
}

template <class T, class... Args>
T& GameObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T&>(attach(std::make_unique<T>(std::forward<Args>(args)...)));
}

inline int detail::componentTypeIndex(const Component& c) {
    return c.m_typeIndex >= 0 ? c.m_typeIndex : registerComponentType(c);
}

template <class T>
T* componentCast(Component* c) {
    if (!c) return nullptr;
    const int type = detail::componentTypeIndex(*c);
    if (type >= detail::kComponentTypeSlots) return dynamic_cast<T*>(c);
    auto& slot = detail::ComponentIsA<T>::known[static_cast<std::size_t>(type)];
    std::uint8_t known = slot.load(std::memory_order_relaxed);
    if (known == 0) {
        known = dynamic_cast<T*>(c) ? 1 : 2;
        slot.store(known, std::memory_order_relaxed);
    }
    if (known == 2) return nullptr;
    if constexpr (std::is_base_of_v<Component, T>)
        return static_cast<T*>(c);
    else
        return dynamic_cast<T*>(c);  // an interface beside Component: the cast finds where it lies
}

template <class T>
T* GameObject::getComponent() const {
    for (auto& c : m_components)
        if (auto* t = componentCast<T>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : m_components)
        if (auto* t = componentCast<T>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy() && !m_template) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto* child : m_children) {
        if (!includeInactive && !child->m_active) continue;
        if (auto* t = child->getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy() && !m_template) return out;
    for (auto* t : getComponents<T>()) out.push_back(t);
    for (auto* child : m_children) {
        if (!includeInactive && !child->m_active) continue;
        for (auto* t : child->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    }
    return out;
}

template <class T>
Ref<T>::Ref(T* c) : m_id(c ? static_cast<const Component*>(c)->id() : 0) {}

template <class T>
void CloneMap::remap(Ref<T>& ref) const {
    auto it = components.find(ref.id());
    if (it != components.end()) ref = Ref<T>(static_cast<T*>(it->second));
}

template <class T>
T* Ref<T>::get() const {
    if (m_id == 0) return nullptr;
    return static_cast<T*>(componentById(m_id));
}

}  // namespace engine
