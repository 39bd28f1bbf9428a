// Components found by type: through their base classes and side interfaces, on clones, and for every
// class alike however often and in whatever order the questions come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.hpp"

using namespace engine;

namespace {

class Shape : public Cloneable<Shape> {
public:
    std::string label = "shape";
};
class Box : public Cloneable<Box, Shape> {};
// Derives from a cloneable class without its own clone: its copies are plain Boxes.
class TintedBox : public Box {};
class Sound : public Cloneable<Sound> {};

// A side interface that is not a component, laid out before the Component part so that the two
// start at different addresses.
class Hittable {
public:
    virtual ~Hittable() = default;
    int hits = 0;
};
class Target : public Hittable, public Cloneable<Target> {
public:
    int score = 7;
};

}  // namespace

TEST(ComponentLookup, FindsComponentsByTheirClassAndTheirBases) {
    Engine engine;
    World& w = engine.world();
    GameObject& shapes = w.createObject("shapes");
    auto& plain = shapes.addComponent<Shape>();
    auto& box = shapes.addComponent<Box>();
    auto& tinted = shapes.addComponent<TintedBox>();
    GameObject& quiet = w.createObject("quiet");
    auto& sound = quiet.addComponent<Sound>();

    // Asked in both orders and twice, so that what one question learnt cannot answer another.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(quiet.getComponent<Box>(), nullptr);
        EXPECT_EQ(shapes.getComponent<Shape>(), &plain);
        EXPECT_EQ(shapes.getComponent<Box>(), &box);
        EXPECT_EQ(shapes.getComponent<TintedBox>(), &tinted);
        EXPECT_EQ(shapes.getComponent<Sound>(), nullptr);
        EXPECT_EQ(quiet.getComponent<Sound>(), &sound);
        EXPECT_EQ(quiet.getComponent<Shape>(), nullptr);
        EXPECT_EQ(shapes.getComponents<Shape>(), (std::vector<Shape*>{&plain, &box, &tinted}));
        EXPECT_EQ(shapes.getComponents<Box>(), (std::vector<Box*>{&box, &tinted}));
        EXPECT_EQ(shapes.getComponents<Component>().size(), 3u);
    }

    // An object holding only the base class is no Box, though Box was just found on another one.
    GameObject& only = w.createObject("only");
    auto& lone = only.addComponent<Shape>();
    EXPECT_EQ(only.getComponent<Box>(), nullptr);
    EXPECT_EQ(only.getComponent<Shape>(), &lone);
    EXPECT_EQ(w.findObjectOfType<TintedBox>(), &tinted);
    EXPECT_EQ(w.findObjectsOfType<Box>(), (std::vector<Box*>{&box, &tinted}));
}

TEST(ComponentLookup, SideInterfacesAndCastsPointAtTheRightPart) {
    Engine engine;
    World& w = engine.world();
    GameObject& o = w.createObject("target");
    auto& target = o.addComponent<Target>();
    Component* asComponent = &target;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Hittable* h = o.getComponent<Hittable>();
        ASSERT_EQ(h, static_cast<Hittable*>(&target));
        h->hits = round + 1;
        EXPECT_EQ(target.hits, round + 1);
        EXPECT_EQ(o.getComponent<Target>(), &target);
        EXPECT_EQ(componentCast<Target>(asComponent), &target);
        EXPECT_EQ(componentCast<Target>(asComponent)->score, 7);
        EXPECT_EQ(componentCast<Shape>(asComponent), nullptr);
        EXPECT_EQ(componentCast<Target>(static_cast<Component*>(nullptr)), nullptr);
    }
}

TEST(ComponentLookup, ClonesAreFoundAsTheClassTheyWereCopiedAs) {
    Engine engine;
    World& w = engine.world();
    GameObject& tpl = w.createTemplate("tpl");
    tpl.addComponent<TintedBox>().label = "tinted";
    tpl.addComponent<Target>();
    // The template is looked up first, so the question has been answered for its classes.
    ASSERT_NE(tpl.getComponent<TintedBox>(), nullptr);
    GameObject& copy = w.instantiate(tpl);
    // TintedBox has no clone of its own: the copy is a Box with the template's settings.
    ASSERT_NE(copy.getComponent<Box>(), nullptr);
    EXPECT_EQ(copy.getComponent<Box>()->label, "tinted");
    EXPECT_EQ(copy.getComponent<TintedBox>(), nullptr);
    ASSERT_NE(copy.getComponent<Hittable>(), nullptr);
    EXPECT_EQ(copy.getComponent<Hittable>(), static_cast<Hittable*>(copy.getComponent<Target>()));
    EXPECT_NE(copy.getComponent<Target>(), tpl.getComponent<Target>());
}
