/*
 * Owns the game objects and drives their life from creation to removal. New components are
 * registered and woken, at once or when the outermost beginBuild/endBuild pair closes; woken ones
 * queue for runPendingStarts, and the update passes call only started ones. destroy just marks and
 * queues an object, and flushDestroys removes it later. runTimers runs delayed calls and routines
 * in one common order. Component code called from here may change the very lists being walked, so
 * the loops work on copies, indexes or references that are checked again before use.
 */
#include "platform/engine/World.hpp"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Time.hpp"

namespace engine {

namespace {
// One counter for the whole process, so ids from two worlds differ.
std::atomic<ObjectId> g_nextObjectId{1};

template <class F>
void guarded(const char* what, const std::string& who, F&& f) {
    // Exceptions end here with a log line, so one failing component does not cut the pass short
    // for the others.
    try {
        f();
    } catch (const std::exception& e) {
        spdlog::error("{} of '{}' failed: {}", what, who, e.what());
    } catch (...) {
        spdlog::error("{} of '{}' failed", what, who);
    }
}
}  // namespace

World& world() { return Engine::current().world(); }
bool hasWorld() { return Engine::hasCurrent(); }

World::World() = default;

core::Services& World::services() const {
    if (!m_services) throw std::logic_error("this engine was given no service context (EngineConfig::services)");
    return *m_services;
}

World::~World() { destroyEverything(); }

// ---- creation ----

GameObject& World::newObject(std::string name, GameObject* parent, bool isTemplate) {
    auto object = std::make_unique<GameObject>();
    GameObject& ref = *object;
    ref.name = std::move(name);
    ref.m_world = this;
    ref.m_id = g_nextObjectId++;
    // A child of a template is a template too, whatever the caller asked for.
    ref.m_template = isTemplate || (parent && parent->m_template);
    ref.m_transform.m_owner = &ref;
    if (parent) {
        ref.m_parent = parent;
        parent->m_children.push_back(&ref);
    }
    // m_objects takes ownership, while m_order and the parent's m_children hold bare pointers to
    // the same object, so destroyNow has to clear it out of all three.
    m_objects.emplace(ref.m_id, std::move(object));
    m_order.push_back(&ref);
    return ref;
}

GameObject& World::createObject(std::string name, GameObject* parent) {
    return newObject(std::move(name), parent, false);
}

GameObject& World::createTemplate(std::string name) { return newObject(std::move(name), nullptr, true); }

void World::onComponentAttached(Component& c) {
    m_components[c.m_id] = &c;
    c.onAttach();
    GameObject& o = *c.m_owner;
    if (o.m_template) return;
    if (m_buildDepth > 0) {
        // The same object may be queued several times; wake skips components already awoken, so
        // repeats do nothing.
        m_pendingAwake.emplace_back(&o);
        return;
    }
    // On an inactive object the component stays asleep until activationChanged wakes the tree.
    if (o.activeInHierarchy() && !o.m_destroyRequested && !c.m_awoken) {
        c.m_awoken = true;
        guarded("awake", o.name, [&] { c.awake(); });
        m_pendingStart.emplace_back(&c);
    }
}

// Copies depth first and records in map which copy stands for which original id, as
// remapReferences needs later. The cloned components are neither registered nor woken here;
// instantiate does that once the whole tree exists. Children already marked for destruction are
// left out.
GameObject& World::cloneTree(const GameObject& original, GameObject* parent, CloneMap& map) {
    GameObject& copy = newObject(original.name, parent, false);
    map.objects[original.m_id] = &copy;
    copy.tag = original.tag;
    copy.layer = original.layer;
    copy.m_active = original.m_active;
    copy.m_transform.localPosition = original.m_transform.localPosition;
    copy.m_transform.localRotation = original.m_transform.localRotation;
    copy.m_transform.localScale = original.m_transform.localScale;
    for (auto& c : original.m_components) {
        auto cloned = c->clone();
        if (!cloned) {
            spdlog::warn("Component of '{}' cannot be cloned; the clone goes without it", original.name);
            continue;
        }
        cloned->m_owner = &copy;
        map.components[c->m_id] = cloned.get();
        copy.m_components.push_back(std::move(cloned));
    }
    for (auto* child : original.m_children)
        if (!child->m_destroyRequested) cloneTree(*child, &copy, map);
    return copy;
}

GameObject& World::instantiate(const GameObject& original, GameObject* parent) {
    CloneMap map;
    // Copied apart and placed under its parent afterwards: the parent may lie inside the original.
    GameObject& copy = cloneTree(original, nullptr, map);
    copy.name = original.name + "(Clone)";
    if (parent) {
        copy.m_parent = parent;
        parent->m_children.push_back(&copy);
    }
    // Walk the copy in tree order so that systems see its components in a fixed order.
    std::vector<GameObject*> created;
    std::vector<GameObject*> stack{&copy};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        created.push_back(o);
        o->m_template = copy.m_parent && copy.m_parent->m_template;  // a copy placed under a template is one
        // Pushed in reverse so that the first child is popped first: a root with children A and B,
        // where A has a child A1, comes out as root, A, A1, B.
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(*it);
    }
    // Components re-point references into the original's hierarchy at the copies.
    for (auto* o : created)
        for (auto& c : o->m_components) c->remapReferences(map);
    // A separate pass, so that onAttach runs only after remapReferences has been called on every
    // component of the copy.
    for (auto* o : created)
        for (auto& c : o->m_components) {
            m_components[c->m_id] = c.get();
            c->onAttach();
        }
    if (m_buildDepth > 0)
        m_pendingAwake.emplace_back(&copy);
    else
        wakeTree(copy);
    return copy;
}

GameObject& World::instantiate(const GameObject& original, Vec3 worldPosition, float worldRotation) {
    // Placed before anything wakes up, so awake sees the final position.
    beginBuild();
    GameObject& copy = instantiate(original, nullptr);
    copy.m_transform.setPosition(worldPosition);
    copy.m_transform.setRotation(worldRotation);
    // Inside an outer build this only lowers the depth, and waking waits for the outer endBuild.
    endBuild();
    return copy;
}

void World::beginBuild() { ++m_buildDepth; }

void World::endBuild() {
    // An endBuild without a matching beginBuild does nothing.
    if (m_buildDepth == 0) return;
    if (--m_buildDepth > 0) return;
    // Taken out of the member first, because awake may open a build of its own and queue into
    // m_pendingAwake while this loop runs.
    auto pending = std::move(m_pendingAwake);
    m_pendingAwake.clear();
    for (auto& ref : pending)
        if (auto* o = ref.get()) wakeTree(*o);
}

void World::wake(GameObject& o) {
    if (o.m_template || o.m_destroyRequested || !o.activeInHierarchy()) return;
    // By index with the size read anew each round, because awake may add components and so
    // reallocate the vector.
    for (std::size_t i = 0; i < o.m_components.size(); ++i) {
        Component* c = o.m_components[i].get();
        if (c->m_awoken) continue;
        // Set before the call, so that awake code leading back here cannot run it a second time.
        c->m_awoken = true;
        guarded("awake", o.name, [&] { c->awake(); });
        m_pendingStart.emplace_back(c);
    }
}

void World::wakeTree(GameObject& o) {
    if (!o.activeInHierarchy()) return;
    // Code in awake may remove this object or its children, so both are held through references
    // and checked before each use.
    ObjectRef self(&o);
    wake(o);
    if (!self.get()) return;
    auto children = o.m_children;
    std::vector<ObjectRef> refs(children.begin(), children.end());
    for (auto& r : refs)
        if (auto* c = r.get()) wakeTree(*c);
}

// Only activation needs work, since the passes skip inactive objects by themselves. Switching an
// object on again wakes just the components that have not been awoken before.
void World::activationChanged(GameObject& object) {
    if (m_buildDepth > 0) {
        m_pendingAwake.emplace_back(&object);
        return;
    }
    if (object.activeInHierarchy()) wakeTree(object);
}

// ---- lookup ----

GameObject* World::objectById(ObjectId id) const {
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second.get();
}

Component* World::componentById(ComponentId id) const {
    auto it = m_components.find(id);
    return it == m_components.end() ? nullptr : it->second;
}

// newObject appends to m_order, so the first match in that list wins when several objects share a
// name.
GameObject* World::find(const std::string& name, bool includeInactive) const {
    for (auto* o : m_order) {
        if (o->m_template || o->m_destroyRequested || o->name != name) continue;
        if (includeInactive || o->activeInHierarchy()) return o;
    }
    return nullptr;
}

GameObject* World::findWithTag(const std::string& tag) const {
    for (auto* o : m_order)
        if (!o->m_template && !o->m_destroyRequested && o->tag == tag && o->activeInHierarchy()) return o;
    return nullptr;
}

std::vector<GameObject*> World::findGameObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (auto* o : m_order)
        if (!o->m_template && !o->m_destroyRequested && o->tag == tag && o->activeInHierarchy()) out.push_back(o);
    return out;
}

// The mark goes on the root because destroyAllExceptPersistent looks only at roots; keeping a
// child therefore keeps its whole tree.
void World::dontDestroyOnLoad(GameObject& object) {
    GameObject* root = &object;
    while (root->m_parent) root = root->m_parent;
    root->m_persistent = true;
}

// ---- destroy ----

void World::destroy(GameObject* object) {
    if (!object || object->m_destroyRequested) return;
    // The mark hides the object from lookups and passes at once, while its memory stays valid
    // until flushDestroys. It also keeps a second request from queuing it twice. Children are not
    // marked; destroyNow takes them along.
    object->m_destroyRequested = true;
    m_pendingDestroy.emplace_back(object);
}

void World::destroyAfter(GameObject* object, float seconds) {
    if (!object) return;
    // A delayed destroy is a timer with component 0 and the object's id as its name, which
    // runTimers turns back into a destroy call. An object that is gone by then is simply not
    // found. Negative delays count as zero.
    Timer t{time().time + std::max(0.f, seconds), ++m_seq, 0, {}, 0};
    t.name = std::to_string(object->m_id);
    m_timers.emplace(std::make_pair(t.due, t.seq), std::move(t));
}

void World::destroyNow(GameObject& object) {
    // Children first, then the object itself.
    auto children = object.m_children;
    // Each call erases the child from m_children, hence the loop over a copy.
    for (auto* c : children) destroyNow(*c);
    object.m_destroyRequested = true;
    // By index: onDestroy may add components, and those go with the object too.
    for (std::size_t i = 0; i < object.m_components.size(); ++i) {
        Component* c = object.m_components[i].get();
        // onDestroy is paired with awake: a component that was never awoken does not get it.
        if (c->m_awoken) guarded("onDestroy", object.name, [&] { c->onDestroy(); });
    }
    // A second loop, so that all onDestroy calls run while the sibling components are still
    // registered.
    for (std::size_t i = 0; i < object.m_components.size(); ++i) {
        Component* c = object.m_components[i].get();
        cancelInvokes(c->m_id, nullptr);
        stopRoutines(c->m_id, nullptr);
        c->onDetach();
        m_components.erase(c->m_id);
    }
    if (object.m_parent) std::erase(object.m_parent->m_children, &object);
    // Children still listed were added by onDestroy after the copy was taken; they become roots
    // instead of keeping a pointer to a deleted parent.
    for (auto* c : object.m_children) c->m_parent = nullptr;
    m_orderDirty = true;
    auto it = m_objects.find(object.m_id);
    if (it != m_objects.end()) {
        auto owned = std::move(it->second);
        m_objects.erase(it);
        std::erase(m_order, owned.get());
        // owned is deleted here, after it has left every list.
    }
}

void World::flushDestroys() {
    // Repeats because onDestroy may request further destroys, which land in the emptied list.
    // Objects already removed along with a parent come back as null.
    while (!m_pendingDestroy.empty()) {
        auto batch = std::move(m_pendingDestroy);
        m_pendingDestroy.clear();
        for (auto& ref : batch)
            if (auto* o = ref.get()) destroyNow(*o);
    }
}

void World::destroyAllExceptPersistent() {
    // Collected first, since destroyNow takes entries out of m_order. Root templates without the
    // persistent mark go too.
    std::vector<ObjectRef> roots;
    for (auto* o : m_order)
        if (!o->m_parent && !o->m_persistent) roots.emplace_back(o);
    for (auto& r : roots)
        if (auto* o = r.get()) destroyNow(*o);
    // Requests for objects already gone are harmless; requests for kept objects stay.
    flushDestroys();
    m_pendingStart.erase(std::remove_if(m_pendingStart.begin(), m_pendingStart.end(),
                                        [](const Ref<Component>& r) { return !r.get(); }),
                         m_pendingStart.end());
}

void World::destroyEverything() {
    std::vector<ObjectRef> roots;
    for (auto* o : m_order)
        if (!o->m_parent) roots.emplace_back(o);
    for (auto& r : roots)
        if (auto* o = r.get()) destroyNow(*o);
    for (auto& e : m_routines)
        if (e.handle) e.handle.destroy();
    // Cleared after the objects are gone, because their onDestroy code may have scheduled or
    // queued more.
    m_routines.clear();
    m_timers.clear();
    m_pendingDestroy.clear();
    m_pendingStart.clear();
    m_pendingAwake.clear();
}

// ---- per-frame passes ----

void World::runPendingStarts() {
    if (m_pendingStart.empty()) return;
    // Components woken by a start() join the emptied member list and get their own start at the
    // next call.
    auto pending = std::move(m_pendingStart);
    m_pendingStart.clear();
    std::vector<Ref<Component>> keep;
    for (auto& ref : pending) {
        Component* c = ref.get();
        if (!c || c->m_started) continue;
        GameObject& o = *c->m_owner;
        if (o.m_destroyRequested) continue;
        if (!c->m_enabled || !o.activeInHierarchy()) {
            keep.push_back(ref);
            continue;
        }
        c->m_started = true;
        guarded("start", o.name, [&] { c->start(); });
    }
    // Disabled or inactive components go on waiting, behind whatever was queued during this run.
    for (auto& k : keep) m_pendingStart.push_back(k);
}

namespace {
// The snapshots of the passes, kept between frames so that a pass allocates nothing once warm. A
// pass started from inside another (a component's code) takes the next one.
thread_local std::vector<std::vector<GameObject*>> g_passSnapshots;
thread_local std::size_t g_passDepth = 0;

template <class F>
void forEachLive(const std::vector<GameObject*>& order, F&& f) {
    // A snapshot: objects created during the pass wait for the next one; destroyed ones are skipped.
    if (g_passSnapshots.size() <= g_passDepth) g_passSnapshots.resize(g_passDepth + 1);
    // Moved out to a local because a nested pass may resize g_passSnapshots, which would leave a
    // reference into it dangling.
    std::vector<GameObject*> snapshot = std::move(g_passSnapshots[g_passDepth]);
    snapshot.assign(order.begin(), order.end());
    ++g_passDepth;
    struct Release {
        std::vector<GameObject*>& snapshot;
        // Runs on an exception too, so the depth stays right. clear() keeps the capacity that goes
        // back for the next pass.
        ~Release() {
            --g_passDepth;
            snapshot.clear();
            g_passSnapshots[g_passDepth] = std::move(snapshot);
        }
    } release{snapshot};
    // The snapshot holds bare pointers, so no object may be freed while a pass runs; destroy()
    // keeps to that by only marking.
    for (auto* o : snapshot) {
        if (o->isTemplate() || o->destroyRequested() || !o->activeInHierarchy()) continue;
        const auto& comps = o->components();
        // The size is read anew, so a component added by f is reached in this same pass; the
        // update passes skip it until it has started.
        for (std::size_t i = 0; i < comps.size(); ++i) {
            Component* c = comps[i].get();
            if (c->enabled()) f(*o, *c);
            if (o->destroyRequested() || !o->activeInHierarchy()) break;  // hidden or destroyed by a component
        }
    }
}
}  // namespace

void World::runFixedUpdates() {
    forEachLive(m_order, [](GameObject& o, Component& c) {
        if (!c.m_started) return;
        guarded("fixedUpdate", o.name, [&] { c.fixedUpdate(); });
    });
}

void World::runUpdates() {
    forEachLive(m_order, [](GameObject& o, Component& c) {
        if (!c.m_started) return;
        guarded("update", o.name, [&] { c.update(); });
    });
}

void World::broadcastFocus(bool focused) {
    forEachLive(m_order, [focused](GameObject& o, Component& c) {
        // Being awoken is enough here, so focus changes can reach a component before its start.
        if (!c.m_awoken) return;
        guarded("onApplicationFocus", o.name, [&] { c.onApplicationFocus(focused); });
    });
}

// ---- delayed calls ----

void World::scheduleInvoke(Component& c, const std::string& name, double due, float repeat) {
    Timer t{due, ++m_seq, c.m_id, name, repeat};
    // The key pairs the due time with a rising number, so calls due at the same moment keep the
    // order in which they were scheduled.
    m_timers.emplace(std::make_pair(t.due, t.seq), std::move(t));
}

// A null name matches every call of the component, as it does in hasInvoke and stopRoutines.
void World::cancelInvokes(ComponentId c, const std::string* name) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second.component == c && (!name || it->second.name == *name))
            it = m_timers.erase(it);
        else
            ++it;
    }
}

bool World::hasInvoke(ComponentId c, const std::string* name) const {
    for (auto& [k, t] : m_timers)
        if (t.component == c && (!name || t.name == *name)) return true;
    return false;
}

// ---- routines ----

void World::startRoutine(Component& c, const std::string& name, Routine routine) {
    // release() hands the coroutine over, so from here on World has to destroy the handle. The
    // first step runs at once, up to the first suspension, before this method returns.
    RoutineEntry e{++m_seq, c.m_id, name, routine.release(), Routine::Wait::None, 0, m_frame};
    m_routines.push_back(e);
    stepRoutine(m_routines.size() - 1);
}

namespace {
// The routines whose bodies are running (a routine may start another, which runs at once), so that
// stopping one of them is deferred to its next suspension.
std::vector<std::uint64_t> g_runningRoutines;
std::vector<std::uint64_t> g_killedWhileRunning;

bool isRunning(std::uint64_t seq) {
    return std::find(g_runningRoutines.begin(), g_runningRoutines.end(), seq) != g_runningRoutines.end();
}
}  // namespace

void World::eraseRoutine(std::uint64_t seq) {
    for (std::size_t i = 0; i < m_routines.size(); ++i)
        if (m_routines[i].seq == seq) {
            if (m_routines[i].handle) m_routines[i].handle.destroy();
            m_routines.erase(m_routines.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void World::stepRoutine(std::size_t index) {
    // Number and handle are copied because the body may start or stop routines, which moves the
    // entries of m_routines; after resume the entry is looked up again by its number.
    std::uint64_t seq = m_routines[index].seq;
    Routine::Handle h = m_routines[index].handle;
    g_runningRoutines.push_back(seq);
    h.resume();
    g_runningRoutines.pop_back();

    auto it = std::find_if(m_routines.begin(), m_routines.end(), [&](auto& e) { return e.seq == seq; });
    if (it == m_routines.end()) return;
    // stopRoutines left the number here because the body was running; now that it is suspended or
    // finished it can be erased.
    bool killed = std::erase(g_killedWhileRunning, seq) > 0;
    if (h.done() || killed) {
        // An exception from the body waits in the promise; it is rethrown here only to read its
        // message.
        if (h.done() && h.promise().error) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& e) {
                spdlog::error("Routine '{}' failed: {}", it->name, e.what());
            } catch (...) {
                spdlog::error("Routine '{}' failed", it->name);
            }
        }
        eraseRoutine(seq);
        return;
    }
    auto& p = h.promise();
    it->wait = p.wait;
    it->frame = m_frame;
    // A wait of 0.5 s begun at time 2 is due at 2.5; negative waits count as zero, and the other
    // kinds are due at once.
    it->due = time().time + (p.wait == Routine::Wait::Seconds ? std::max(0.f, p.seconds) : 0.f);
    // Waiting order is the order in which the waits began.
    it->seq = ++m_seq;
}

void World::stopRoutines(ComponentId c, const std::string* name) {
    for (std::size_t i = 0; i < m_routines.size();) {
        auto& e = m_routines[i];
        if (e.component == c && (!name || e.name == *name)) {
            // A coroutine may be destroyed only while suspended, so a running one is just marked;
            // component 0 hides it from hasRoutine and the resume loops.
            if (isRunning(e.seq)) {
                g_killedWhileRunning.push_back(e.seq);
                e.component = 0;  // no longer listed under its owner
                ++i;
                continue;
            }
            if (e.handle) e.handle.destroy();
            // i stays put, because the next entry has moved into this place.
            m_routines.erase(m_routines.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

bool World::hasRoutine(ComponentId c, const std::string& name) const {
    for (auto& e : m_routines)
        if (e.component == c && e.name == name) return true;
    return false;
}

void World::resumeFixedStepRoutines() {
    // Numbers are collected first because stepping changes m_routines. A routine that waits for
    // another fixed step gets a new number, so it is not resumed twice in this call.
    std::vector<std::uint64_t> due;
    for (auto& e : m_routines)
        if (e.wait == Routine::Wait::FixedUpdate && e.component != 0) due.push_back(e.seq);
    for (auto seq : due) {
        auto it = std::find_if(m_routines.begin(), m_routines.end(), [&](auto& e) { return e.seq == seq; });
        if (it == m_routines.end() || it->component == 0) continue;
        stepRoutine(static_cast<std::size_t>(it - m_routines.begin()));
    }
}

// Routines are stamped with m_frame when a wait begins, and runTimers compares that stamp with its
// own frame argument without setting m_frame. The frame must therefore be set here before routines
// run in it.
void World::setClock(double now, std::int64_t frame) {
    m_now = now;
    m_frame = frame;
}

void World::runTimers(double now, std::int64_t frame) {
    m_now = now;
    // Frame times are floats: a wait of 0.1 s after five frames of 0.02 s is due.
    now += 1e-6;
    struct Due {
        double due;
        std::uint64_t seq;
        bool routine;
    };
    std::vector<Due> list;
    std::uint64_t limit = m_seq;  // what is scheduled during this pass waits for the next one
    // Sorted by due time, so the first timer that is not due ends the scan. Nothing runs yet,
    // since a call could change the map being walked.
    for (auto& [key, t] : m_timers) {
        if (t.due > now) break;
        list.push_back({t.due, t.seq, false});
    }
    // Waits for a fixed step are not listed here; resumeFixedStepRoutines handles them.
    for (auto& e : m_routines) {
        if (e.component == 0) continue;
        // A timed wait ends in a later frame than the one it began in, even when it is already due.
        if ((e.wait == Routine::Wait::Seconds && e.due <= now && e.frame < frame) ||
            (e.wait == Routine::Wait::NextFrame && e.frame < frame) ||
            e.wait == Routine::Wait::None)
            list.push_back({e.due, e.seq, true});
    }
    // Timers and routines share one order: due at 1.98 comes before due at 2.00, and at equal
    // times number 7 comes before number 9.
    std::sort(list.begin(), list.end(), [](const Due& a, const Due& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& d : list) {
        if (d.seq > limit) continue;
        if (d.routine) {
            auto it = std::find_if(m_routines.begin(), m_routines.end(), [&](auto& e) { return e.seq == d.seq; });
            if (it == m_routines.end() || it->component == 0) continue;
            stepRoutine(static_cast<std::size_t>(it - m_routines.begin()));
            continue;
        }
        auto it = m_timers.find({d.due, d.seq});
        if (it == m_timers.end()) continue;  // cancelled meanwhile
        Timer t = std::move(it->second);
        // Erased before the call, so the method can cancel or schedule the same name freely.
        m_timers.erase(it);
        if (t.component == 0) {
            // A delayed destroy.
            if (auto* o = objectById(std::stoull(t.name))) destroy(o);
            continue;
        }
        Component* c = componentById(t.component);
        if (!c || c->m_owner->m_destroyRequested) continue;
        if (t.repeat > 0) {
            // Counted from the planned time, so repeats do not drift: due at 1.00 with repeat 0.5
            // and run at 1.02, the next is due at 1.50. It is entered before the call so that the
            // method can cancel its own repetition.
            Timer again{t.due + t.repeat, ++m_seq, t.component, t.name, t.repeat};
            m_timers.emplace(std::make_pair(again.due, again.seq), again);
        }
        guarded("delayed call", t.name, [&] { c->callMethod(t.name); });
    }
}

}  // namespace engine
