/*
 * Walks the references that components list in visitReferences() with two visitors: one rewrites
 * ids after a clone, the other collects problem lines for a built scene. In both cases the visitor
 * is wrapped in a References, which passes each named reference to object() or component(). The
 * remap edits ids in place, while the check only reads them.
 */
#include "platform/engine/References.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/engine/World.hpp"

namespace engine {

namespace {

std::string readable(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it is released with free; if demangling
    // fails, the raw type name is returned.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

class RemapVisitor : public ReferenceVisitor {
public:
    explicit RemapVisitor(const CloneMap& map) : m_map(map) {}
    void object(const std::string&, ObjectRef& ref, bool) override { m_map.remap(ref); }
    void component(const std::string&, ComponentId& id, const ComponentType&, bool) override {
        // An id that the map does not hold stays as it is, so that reference keeps its old target.
        auto it = m_map.components.find(id);
        if (it != m_map.components.end()) id = it->second->id();
    }

private:
    const CloneMap& m_map;
};

std::string pathOf(const GameObject& o) {
    std::string path = o.name;
    for (const GameObject* p = o.parent(); p; p = p->parent()) path = p->name + "/" + path;
    return path;
}

class CheckVisitor : public ReferenceVisitor {
public:
    CheckVisitor(const World& world, std::string owner, std::vector<std::string>& problems)
        : m_world(world), m_owner(std::move(owner)), m_problems(problems) {}

    void object(const std::string& name, ObjectRef& ref, bool required) override {
        // An id of 0 is a problem only when the reference is required; a nonzero id that no longer
        // resolves is reported even for an optional one.
        if (ref.id() == 0) {
            if (required) report(name, "not wired");
        } else if (!ref) {
            report(name, "points at an object that is gone");
        }
    }
    void component(const std::string& name, ComponentId& id, const ComponentType& type, bool required) override {
        if (id == 0) {
            if (required) report(name, "not wired (" + type.name() + ")");
            return;
        }
        const Component* c = m_world.componentById(id);
        if (!c)
            report(name, "points at a component that is gone");
        else if (!type.matches(c))
            report(name, "a " + readable(typeid(*c)) + " where a " + type.name() + " belongs");
    }

private:
    void report(const std::string& name, const std::string& what) { m_problems.push_back(m_owner + "." + name + ": " + what); }
    const World& m_world;
    std::string m_owner;
    std::vector<std::string>& m_problems;
};

}  // namespace

std::string ComponentType::name() const { return readable(*type); }

void Component::remapReferences(const CloneMap& map) {
    RemapVisitor visitor(map);
    References refs(visitor);
    visitReferences(refs);
}

std::vector<std::string> checkReferences(const World& world) {
    std::vector<std::string> problems;
    for (const GameObject* o : world.objects())
        for (const auto& c : o->components()) {
            // The visitor is made per component because it carries the owner prefix, such as
            // "Road/Lane/RoadMove" for a component on Lane under Road.
            CheckVisitor visitor(world, pathOf(*o) + "/" + readable(typeid(*c)), problems);
            References refs(visitor);
            c->visitReferences(refs);
        }
    return problems;
}

}  // namespace engine
