// A component's references described once: a clone's references point at the copies, and the scene
// check names every reference that is not wired, gone, or of the wrong type.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/Engine.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/ui/Text.hpp"

namespace {

// Holds object references and a typed component reference, singly and in a list. Only later goes
// through optional(), so it alone may stay empty without the scene check naming it.
class Wired : public engine::Cloneable<Wired> {
public:
    engine::ObjectRef child, outside;
    engine::Ref<engine::ui::Text> label;
    std::vector<engine::ObjectRef> lamps;
    engine::ObjectRef later;
    void visitReferences(engine::References& refs) override {
        ENGINE_REFERENCES(refs, child, outside, label, lamps);
        refs.optional("later", later);
    }
};

// Points one component reference, by name, at any component (a builder's slip the check must catch).
class Miswire : public engine::ReferenceVisitor {
public:
    // object() does nothing, so object references pass through untouched and only a component
    // reference whose name matches is overwritten.
    Miswire(std::string name, engine::ComponentId id) : m_name(std::move(name)), m_id(id) {}
    void object(const std::string&, engine::ObjectRef&, bool) override {}
    void component(const std::string& name, engine::ComponentId& id, const engine::ComponentType&, bool) override {
        if (name == m_name) id = m_id;
    }

private:
    std::string m_name;
    engine::ComponentId m_id;
};

// Compares the whole text, so one changed word in a message fails the test, while further problems
// in the list do not.
bool has(const std::vector<std::string>& problems, const std::string& text) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p == text; });
}

}  // namespace

TEST(References, AClonePointsAtItsOwnCopiesAndKeepsOutsideReferences) {
    engine::Engine e;
    auto& w = e.world();
    auto& outside = w.createObject("Outside");
    auto& original = w.createObject("Original");
    auto& child = w.createObject("Child", &original);
    auto& lamp = w.createObject("Lamp", &original);
    auto& wired = original.addComponent<Wired>();
    auto& label = child.addComponent<engine::ui::Text>();
    wired.child = &child;
    wired.outside = &outside;
    wired.label = &label;
    wired.lamps = {&lamp};

    auto& copy = w.instantiate(original);
    auto* c = copy.getComponent<Wired>();
    ASSERT_TRUE(c);
    // The expected objects are looked up below the copy, so a reference still pointing at the
    // original's child fails here.
    EXPECT_EQ(c->child.get(), copy.findChild("Child"));
    EXPECT_EQ(c->lamps[0].get(), copy.findChild("Lamp"));
    EXPECT_EQ(c->label.get(), copy.findChild("Child")->getComponent<engine::ui::Text>());
    // Outside is not a child of Original, so it is not copied with it and the clone keeps pointing
    // at the same object.
    EXPECT_EQ(c->outside.get(), &outside);
    EXPECT_TRUE(engine::checkReferences(w).empty());
}

TEST(References, TheSceneCheckNamesWhatIsMissingGoneOrOfTheWrongType) {
    engine::Engine e;
    auto& w = e.world();
    auto& root = w.createObject("Root");
    auto& other = w.createObject("Other");
    auto& wired = root.addComponent<Wired>();
    auto& gone = w.createObject("Gone");
    wired.child = &gone;
    // The Wired on Other supplies an id of the wrong component type, which visitReferences below
    // lets miswire write into label.
    Miswire miswire("label", other.addComponent<Wired>().id());
    engine::References refs(miswire);
    wired.visitReferences(refs);
    // A list with one empty entry: the check has to name the entry by its index, as lamps[0].
    wired.lamps = {engine::ObjectRef()};
    w.destroy(gone);
    // The destroy has to be carried out before the check runs. child was set and its object is now
    // gone, which is reported differently from outside, which was never set.
    w.flushDestroys();
    const auto problems = engine::checkReferences(w);
    EXPECT_TRUE(has(problems, "Root/(anonymous namespace)::Wired.child: points at an object that is gone")) << problems.size();
    EXPECT_TRUE(has(problems, "Root/(anonymous namespace)::Wired.outside: not wired"));
    EXPECT_TRUE(has(problems, "Root/(anonymous namespace)::Wired.label: a (anonymous namespace)::Wired where a engine::ui::Text belongs"));
    EXPECT_TRUE(has(problems, "Root/(anonymous namespace)::Wired.lamps[0]: not wired"));
    for (const auto& p : problems) EXPECT_EQ(p.find(".later"), std::string::npos) << "an optional reference may stay empty";
}
