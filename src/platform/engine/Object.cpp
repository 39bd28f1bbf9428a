/*
 * Holds the out-of-line behaviour of scene objects. World poses are not stored: every call derives
 * them by walking up the parent chain. References hold only an id and look it up in the current
 * world, so a stale one resolves to null. Components pass their delayed calls and routines on to
 * the world, keyed by component id, which works only once attach has set the owner.
 */
#include "platform/engine/Object.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "platform/engine/Time.hpp"
#include "platform/engine/World.hpp"

namespace engine {

namespace {
std::atomic<ComponentId> g_nextComponentId{1};

// Turns counter-clockwise for positive degrees; zero returns the point untouched, without rounding
// from the sine and cosine.
Vec2 rotate(Vec2 p, float degrees) {
    if (degrees == 0) return p;
    float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}
}  // namespace

// Numbers follow the order of first lookup, from 0: the size is read before emplace inserts, and a
// known class keeps its old number. typeid sees the concrete class, so all components of one class
// share a number. The mutex guards the shared map.
int detail::registerComponentType(const Component& c) {
    static std::mutex mutex;
    static std::unordered_map<std::type_index, int> numbers;
    std::lock_guard lock(mutex);
    auto [it, added] = numbers.emplace(std::type_index(typeid(c)), static_cast<int>(numbers.size()));
    c.m_typeIndex = it->second;
    return c.m_typeIndex;
}

// ---- Transform ----

Transform* Transform::parent() const {
    return m_owner && m_owner->parent() ? &m_owner->parent()->transform() : nullptr;
}

// Scales, rotates, moves, then lets the parent do the same. With scale 2, rotation 90 and position
// (5, 0), the point (1, 0) becomes (2, 0), then (0, 2), then (5, 2).
Vec2 Transform::transformPoint(Vec2 local) const {
    Vec2 scaled{local.x * localScale.x, local.y * localScale.y};
    Vec2 inParent = rotate(scaled, localRotation) + localPosition.xy();
    if (auto* p = parent()) return p->transformPoint(inParent);
    return inParent;
}

// Undoes transformPoint in reverse: the outermost parent first, then this position, rotation and
// scale. An axis scaled to zero cannot be inverted and yields 0.
Vec2 Transform::inverseTransformPoint(Vec2 world) const {
    Vec2 inParent = world;
    if (auto* p = parent()) inParent = p->inverseTransformPoint(world);
    Vec2 v = rotate(inParent - localPosition.xy(), -localRotation);
    return {localScale.x != 0 ? v.x / localScale.x : 0, localScale.y != 0 ? v.y / localScale.y : 0};
}

Vec3 Transform::position() const {
    auto* p = parent();
    if (!p) return localPosition;
    Vec2 xy = p->transformPoint(localPosition.xy());
    // Depth simply adds up along the parents; their scale and rotation affect x and y only.
    return {xy.x, xy.y, p->position().z + localPosition.z};
}

void Transform::setPosition(Vec3 world) {
    auto* p = parent();
    if (!p) { localPosition = world; return; }
    Vec2 xy = p->inverseTransformPoint(world.xy());
    localPosition = {xy.x, xy.y, world.z - p->position().z};
}

float Transform::rotation() const {
    auto* p = parent();
    return p ? p->rotation() + localRotation : localRotation;
}

void Transform::setRotation(float worldDegrees) {
    auto* p = parent();
    localRotation = p ? worldDegrees - p->rotation() : worldDegrees;
}

// Multiplies the scales axis by axis and ignores rotation, so it is only approximate below
// rotated, unevenly scaled parents.
Vec3 Transform::lossyScale() const {
    auto* p = parent();
    if (!p) return localScale;
    Vec3 ps = p->lossyScale();
    return {ps.x * localScale.x, ps.y * localScale.y, ps.z * localScale.z};
}

// ---- references ----

ObjectRef::ObjectRef(const GameObject* object) : m_id(object ? object->id() : 0) {}

GameObject* ObjectRef::get() const {
    if (m_id == 0 || !hasWorld()) return nullptr;
    return world().objectById(m_id);
}

Component* componentById(ComponentId id) {
    if (id == 0 || !hasWorld()) return nullptr;
    return world().componentById(id);
}

// ---- Component ----

Component::Component()
    : m_id(g_nextComponentId++), m_token(std::make_shared<const int>(0)), m_lifetime(m_token) {}

// The copy gets its own id and token, so continuations bound to the original do not follow it.
// Registered methods can be shared because each receives the component to run on at call time.
Component::Component(const Component& other)
    : m_id(g_nextComponentId++),
      m_enabled(other.m_enabled),
      m_token(std::make_shared<const int>(0)),
      m_lifetime(m_token),
      m_methods(other.m_methods) {}

Component::~Component() = default;

Transform& Component::transform() const { return m_owner->transform(); }
core::Services& Component::services() const { return m_owner->world().services(); }
const std::string& Component::name() const { return m_owner->name; }
const std::string& Component::tag() const { return m_owner->tag; }

void Component::callMethod(const std::string& name) {
    auto it = m_methods.find(name);
    if (it == m_methods.end()) {
        spdlog::error("No method named '{}' on object '{}'", name, m_owner ? m_owner->name : "?");
        return;
    }
    it->second(*this);
}

void Component::invoke(const std::string& name, float seconds) { invokeRepeating(name, seconds, 0); }

void Component::invokeRepeating(const std::string& name, float delay, float rate) {
    if (!m_owner) return;
    if (!hasMethod(name)) {
        spdlog::error("Invoke of unknown method '{}' on object '{}'", name, m_owner->name);
        return;
    }
    // The world gets an absolute due time: a delay of 0.5 at time 12 is due at 12.5, and a
    // negative delay counts as 0. Rate 0 is what invoke passes for a single call.
    m_owner->world().scheduleInvoke(*this, name, time().time + std::max(0.f, delay), rate > 0 ? rate : 0);
}

void Component::cancelInvoke(const std::string& name) {
    // The name goes by pointer so that the overload without a name can pass null and match every
    // pending call.
    if (m_owner) m_owner->world().cancelInvokes(m_id, &name);
}

void Component::cancelInvoke() {
    if (m_owner) m_owner->world().cancelInvokes(m_id, nullptr);
}

bool Component::isInvoking(const std::string& name) const {
    return m_owner && m_owner->world().hasInvoke(m_id, &name);
}

bool Component::isInvoking() const { return m_owner && m_owner->world().hasInvoke(m_id, nullptr); }

void Component::startRoutine(const std::string& name, Routine routine) {
    if (!m_owner || !routine.valid()) return;
    m_owner->world().startRoutine(*this, name, std::move(routine));
}

void Component::stopRoutine(const std::string& name) {
    if (m_owner) m_owner->world().stopRoutines(m_id, &name);
}

void Component::stopAllRoutines() {
    if (m_owner) m_owner->world().stopRoutines(m_id, nullptr);
}

bool Component::isRoutineRunning(const std::string& name) const {
    return m_owner && m_owner->world().hasRoutine(m_id, name);
}

// ---- GameObject ----

bool GameObject::activeInHierarchy() const {
    // Templates count as inactive whatever their own flag says; otherwise one inactive ancestor is
    // enough.
    if (m_template) return false;
    for (const GameObject* o = this; o; o = o->m_parent)
        if (!o->m_active) return false;
    return true;
}

void GameObject::setActive(bool on) {
    if (m_active == on) return;
    m_active = on;
    if (m_world) m_world->activationChanged(*this);
}

void GameObject::setParent(GameObject* parent, bool keepWorldPosition) {
    if (parent == m_parent || parent == this) return;
    for (GameObject* p = parent; p; p = p->m_parent)
        if (p == this) return;  // would make a cycle
    // The world pose has to be read before relinking, since it depends on the old parent. Without
    // keepWorldPosition the local values stay and the object may jump; scale is not adjusted in
    // either case.
    Vec3 worldPos = m_transform.position();
    float worldRot = m_transform.rotation();
    if (m_parent) std::erase(m_parent->m_children, this);
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    if (keepWorldPosition) {
        m_transform.setPosition(worldPos);
        m_transform.setRotation(worldRot);
    }
}

// Matches the first path segment here and the rest below. If one child named "a" has no "b", the
// search for "a/b" goes on with the next "a".
GameObject* GameObject::findChild(const std::string& path) const {
    auto slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (auto* c : m_children) {
        if (c->name != head || c->m_destroyRequested) continue;
        if (slash == std::string::npos) return c;
        if (auto* found = c->findChild(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

void GameObject::sendMessage(const std::string& method) {
    // Goes by index and rereads the size, because a called method may add components and move the
    // vector's storage.
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        auto* c = m_components[i].get();
        if (c->hasMethod(method)) c->callMethod(method);
    }
}

Component& GameObject::attach(std::unique_ptr<Component> c) {
    // The owner must be set before the world is told, as onComponentAttached may use it. Moving
    // the unique_ptr does not move the component, so the reference stays valid.
    c->m_owner = this;
    Component& ref = *c;
    m_components.push_back(std::move(c));
    if (m_world) m_world->onComponentAttached(ref);
    return ref;
}

}  // namespace engine
