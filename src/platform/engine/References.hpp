#pragma once
// A component's references, described once by name. A component lists every object and component
// reference it holds in visitReferences(); the clone remap (a clone's references re-pointed at the
// copies), the check of a built scene (every reference the builder wires exists and has the right
// type) and any reset walk that one list. Adding a reference is one name in the list:
//
//   void RoadMove::visitReferences(engine::References& refs) {
//       ENGINE_REFERENCES(refs, txtKmPercorsi, txtKmTotali, Gas, btnTurbo);  // the builder wires these
//       refs.optional("StartSkylineInstance", StartSkylineInstance);        // set while the game runs
//   }
//
// Arrays and vectors are visited element by element ("Gas[3]").
#include <array>
#include <cstddef>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/core/Fields.hpp"
#include "platform/engine/Object.hpp"

namespace engine {

// The type a component reference expects.
struct ComponentType {
    const std::type_info* type;
    bool (*matches)(const Component*);  // whether a component is of that type
    std::string name() const;           // readable ("engine::ui::Text")
};

class ReferenceVisitor {
public:
    virtual ~ReferenceVisitor() = default;
    // required: the scene builder wires it; otherwise the game sets it while it runs and it may be empty.
    virtual void object(const std::string& name, ObjectRef& ref, bool required) = 0;
    virtual void component(const std::string& name, ComponentId& id, const ComponentType& type, bool required) = 0;
};

class References {
public:
    explicit References(ReferenceVisitor& visitor) : m_visitor(visitor) {}

    void operator()(const std::string& name, ObjectRef& ref) { m_visitor.object(name, ref, m_required); }
    template <class T>
    void operator()(const std::string& name, Ref<T>& ref) {
        static const ComponentType type{&typeid(T), [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }};
        m_visitor.component(name, ref.m_id, type, m_required);
    }
    template <class R, std::size_t N>
    void operator()(const std::string& name, std::array<R, N>& list) {
        for (std::size_t i = 0; i < N; ++i) (*this)(name + "[" + std::to_string(i) + "]", list[i]);
    }
    template <class R>
    void operator()(const std::string& name, std::vector<R>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) (*this)(name + "[" + std::to_string(i) + "]", list[i]);
    }
    // A reference the game sets while it runs (never required to be wired).
    template <class R>
    void optional(const std::string& name, R& ref) {
        const bool was = m_required;
        m_required = false;
        (*this)(name, ref);
        m_required = was;
    }

private:
    ReferenceVisitor& m_visitor;
    bool m_required = true;
};

// The problems of a built scene's references, one line each ("Road/RoadMove.txtSpeed: not wired",
// "... : a carController where an engine::ui::Text belongs"): every required reference of every
// component of every object (templates included) must point at a live object or component of the
// right type; an optional one may be empty but, when set, must be right too.
std::vector<std::string> checkReferences(const World& world);

}  // namespace engine

// ENGINE_REFERENCES(refs, a, b, c) visits each field under its own name: refs("a", a); refs("b", b); ...
#define ENGINE_REFERENCES(refs, ...) CORE_FIELDS(refs, __VA_ARGS__)
