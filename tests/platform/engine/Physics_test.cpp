// Physics: contact and trigger events (who is told, how often, with what, the layer matrix), then bodies.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/Routine.hpp"
#include "support/SceneStandIn.hpp"

using namespace engine;

namespace {

// Writes every contact event it gets as "Kind:otherName".
class ContactRecorder : public Cloneable<ContactRecorder> {
public:
    std::vector<std::string> log;
    std::vector<std::string>* mirror = nullptr;  // outlives the object when set
    std::vector<Collision2D> hits;  // collision enters (pointers inside are stale afterwards)
    std::string lastTag;
    void onTriggerEnter2D(Collider2D& o) override { add("TriggerEnter:" + o.name()); }
    void onTriggerStay2D(Collider2D& o) override { add("TriggerStay:" + o.name()); }
    void onTriggerExit2D(Collider2D& o) override { add("TriggerExit:" + o.name()); }
    void onCollisionEnter2D(const Collision2D& c) override {
        add("CollisionEnter:" + c.name());
        lastTag = c.tag();
        // Copies the whole collision so that a test can look at contact points, normals and
        // relative velocity after the step is over.
        hits.push_back(c);
    }
    void onCollisionStay2D(const Collision2D& c) override { add("CollisionStay:" + c.name()); }
    void onCollisionExit2D(const Collision2D& c) override { add("CollisionExit:" + c.name()); }
    void add(const std::string& l) {
        log.push_back(l);
        // The same line goes to a list owned by the test, which stays readable when this recorder
        // is destroyed along with its object.
        if (mirror) mirror->push_back(l);
    }
    // Matches by prefix: rfind with start 0 can only succeed at the front. So "Collision" counts
    // enters, stays and exits together, while "CollisionEnter:Enemy(Clone)" narrows it to one kind
    // and one partner.
    int count(const std::string& prefix) const {
        int n = 0;
        for (auto& l : log) n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

struct PhysicsFixture : ::testing::Test {
    Engine e;
    PhysicsFixture() {
        Physics2D::resetLayerCollisions();
        e.addSystem(std::make_unique<PhysicsSystem>());
    }
    ~PhysicsFixture() override { Physics2D::resetLayerCollisions(); }
    PhysicsSystem& physics() { return *e.system<PhysicsSystem>(); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) e.frame(0.02f);
    }
    // A dynamic car without gravity moving at the given velocity.
    GameObject& car(Vec2 at, Vec2 velocity, int layer = 0) {
        GameObject& o = e.world().createObject("carSelected");
        o.tag = "PlayerCar";
        o.layer = layer;
        o.transform().localPosition = {at.x, at.y, -9};
        auto& rb = o.addComponent<Rigidbody2D>();
        rb.setGravityScale(0);
        rb.setVelocity(velocity);
        rb.setFreezeRotation(true);
        o.addComponent<BoxCollider2D>().size = {0.2f, 0.2f};
        o.addComponent<ContactRecorder>();
        return o;
    }
    GameObject& block(const std::string& name, const std::string& tag, Vec2 at, bool trigger, int layer = 0) {
        GameObject& o = e.world().createObject(name);
        o.tag = tag;
        o.layer = layer;
        o.transform().localPosition = {at.x, at.y, 0};
        auto& c = o.addComponent<BoxCollider2D>();
        c.size = {1, 1};
        c.isTrigger = trigger;
        o.addComponent<ContactRecorder>();
        return o;
    }
};

// The log reduced to runs: "TriggerEnter:x", "TriggerStay:x*N", "TriggerExit:x".
std::vector<std::string> runs(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    std::string last;
    int n = 0;
    // A single line is kept bare, but a stay carries its count even when there is one: Enter,
    // Stay, Stay gives "TriggerEnter:x", "TriggerStay:x*2", and one stay gives "TriggerStay:x*1".
    // With n still 0, before the first line, nothing is written.
    auto flush = [&] {
        if (n) out.push_back(n == 1 && last.find("Stay") == std::string::npos ? last : last + "*" + std::to_string(n));
    };
    for (auto& l : log) {
        if (l == last) {
            ++n;
            continue;
        }
        flush();
        last = l;
        n = 1;
    }
    // The last run has no differing line after it to push it out, so it is written here; an empty
    // log still gives an empty result.
    flush();
    return out;
}

// Components that each handle one kind of contact event and count what they get.
struct CountsTriggerEnter : Component { int n = 0; void onTriggerEnter2D(Collider2D&) override { ++n; } };
struct CountsTriggerStay : Component { int n = 0; void onTriggerStay2D(Collider2D&) override { ++n; } };
struct CountsTriggerExit : Component { int n = 0; void onTriggerExit2D(Collider2D&) override { ++n; } };
struct CountsCollisionEnter : Component { int n = 0; void onCollisionEnter2D(const Collision2D&) override { ++n; } };
struct CountsCollisionStay : Component { int n = 0; void onCollisionStay2D(const Collision2D&) override { ++n; } };
struct CountsCollisionExit : Component { int n = 0; void onCollisionExit2D(const Collision2D&) override { ++n; } };
// Handles collision stays through the class it derives from.
struct InheritsCollisionStay : CountsCollisionStay {};

TEST_F(PhysicsFixture, EachKindOfEventReachesTheComponentsThatHandleOnlyIt) {
    // Through a trigger, into a solid, then back out of it.
    GameObject& c = car({0, -3}, {0, 5});
    block("Oil", "Oil", {0, -1.5f}, true);
    block("cone", "Cones", {0, 1}, false);
    auto& te = c.addComponent<CountsTriggerEnter>();
    auto& ts = c.addComponent<CountsTriggerStay>();
    auto& tx = c.addComponent<CountsTriggerExit>();
    auto& ce = c.addComponent<CountsCollisionEnter>();
    auto& cs = c.addComponent<CountsCollisionStay>();
    auto& cx = c.addComponent<CountsCollisionExit>();
    auto& inherited = c.addComponent<InheritsCollisionStay>();
    steps(40);
    c.getComponent<Rigidbody2D>()->setVelocity({0, -5});
    steps(20);
    const auto& r = *c.getComponent<ContactRecorder>();
    struct Row {
        const char* kind;
        int got;
    };
    const Row rows[] = {{"TriggerEnter", te.n},     {"TriggerStay", ts.n},     {"TriggerExit", tx.n},
                        {"CollisionEnter", ce.n},   {"CollisionStay", cs.n},   {"CollisionExit", cx.n},
                        {"CollisionStay", inherited.n}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_GT(r.count(row.kind), 0);
        EXPECT_EQ(row.got, r.count(row.kind));
    }
}

TEST_F(PhysicsFixture, BodyThroughTriggerEntersOnceStaysEveryStepExitsOnce) {
    // 0.2-wide car from y = -2 at 5 units/s through a 1-unit trigger at 0: overlap while
    // -0.6 < y < 0.6, i.e. 1.2 units = 12 steps of 0.1.
    GameObject& c = car({0, -2}, {0, 5});
    GameObject& oil = block("Oil", "Oil", {0, 0}, true);
    steps(60);
    auto carRuns = runs(c.getComponent<ContactRecorder>()->log);
    auto oilRuns = runs(oil.getComponent<ContactRecorder>()->log);
    ASSERT_EQ(carRuns.size(), 3u) << ::testing::PrintToString(carRuns);
    EXPECT_EQ(carRuns[0], "TriggerEnter:Oil");
    EXPECT_EQ(carRuns[2], "TriggerExit:Oil");
    // Enter, then a stay in every following step while overlapping, then the exit.
    EXPECT_TRUE(carRuns[1] == "TriggerStay:Oil*10" || carRuns[1] == "TriggerStay:Oil*11" ||
                carRuns[1] == "TriggerStay:Oil*12")
        << carRuns[1];
    std::vector<std::string> expectOil = {"TriggerEnter:carSelected", "", "TriggerExit:carSelected"};
    ASSERT_EQ(oilRuns.size(), 3u);
    EXPECT_EQ(oilRuns[0], expectOil[0]);
    EXPECT_EQ(oilRuns[1], "TriggerStay:carSelected" + carRuns[1].substr(carRuns[1].find('*')));
    EXPECT_EQ(oilRuns[2], expectOil[2]);
    // A trigger does not stop the car.
    EXPECT_NEAR(c.transform().position().y, -2 + 60 * 0.1f, 1e-3);
    EXPECT_EQ(c.getComponent<ContactRecorder>()->count("Collision"), 0);
}

TEST_F(PhysicsFixture, SolidHitReportsTheOthersTagAndName) {
    GameObject& c = car({0, -1.5f}, {0, 4});
    GameObject& cone = block("cone", "Cones", {0, 0}, false);
    steps(30);
    auto& rc = *c.getComponent<ContactRecorder>();
    auto& rk = *cone.getComponent<ContactRecorder>();
    ASSERT_EQ(rc.count("CollisionEnter"), 1) << ::testing::PrintToString(rc.log);
    EXPECT_EQ(rc.log.front(), "CollisionEnter:cone");
    EXPECT_EQ(rc.lastTag, "Cones");
    EXPECT_EQ(rk.count("CollisionEnter"), 1);
    EXPECT_EQ(rk.lastTag, "PlayerCar");
    ASSERT_FALSE(rc.hits.front().contacts.empty());
    // The contact is on the cone's lower face, and the normal points from the car into the cone.
    EXPECT_NEAR(rc.hits.front().contacts[0].point.y, -0.5f, 0.05f);
    EXPECT_GT(rc.hits.front().contacts[0].normal.y, 0.9f);
    EXPECT_LT(rk.hits.front().contacts[0].normal.y, -0.9f);
    // The car was approaching at 4 units/s: seen from the car the cone comes towards it.
    EXPECT_LT(rc.hits.front().relativeVelocity.y, 0.f);
    // The solid stops the car below the cone.
    EXPECT_LT(c.transform().position().y, -0.55f);
    EXPECT_EQ(rc.count("Trigger"), 0);
}

TEST_F(PhysicsFixture, PullingAwayFromASolidEndsTheContactOnce) {
    GameObject& c = car({0, -1}, {0, 4});
    block("cone", "Cones", {0, 0}, false);
    steps(20);
    auto& rc = *c.getComponent<ContactRecorder>();
    ASSERT_EQ(rc.count("CollisionEnter"), 1);
    EXPECT_GT(rc.count("CollisionStay"), 0) << "pressed against the cone, step after step";
    rc.log.clear();
    auto& rb = *c.getComponent<Rigidbody2D>();
    rb.setVelocity({0, -4});
    c.getComponent<Rigidbody2D>()->movePosition({0, -2});
    steps(5);
    EXPECT_EQ(rc.log, (std::vector<std::string>{"CollisionExit:cone"}));
}

// One row per test run: the layers of the two objects, the pair to ignore, and whether the other
// object is a trigger or a solid.
struct LayerCase {
    const char* what;
    int carLayer, otherLayer;
    int ignoreA, ignoreB;  // -1: nothing ignored
    bool trigger;
    bool expectEvents;
};

class LayerMatrix : public PhysicsFixture, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerMatrix, IgnoredPairsSeeNothing) {
    const LayerCase& k = GetParam();
    if (k.ignoreA >= 0) Physics2D::ignoreLayerCollision(k.ignoreA, k.ignoreB);
    GameObject& c = car({0, -1.5f}, {0, 5}, k.carLayer);
    GameObject& other = block("thing", "Items", {0, 0}, k.trigger, k.otherLayer);
    steps(40);
    int seen = static_cast<int>(c.getComponent<ContactRecorder>()->log.size() + other.getComponent<ContactRecorder>()->log.size());
    EXPECT_EQ(seen > 0, k.expectEvents) << k.what;
    if (!k.expectEvents && !k.trigger) {
        // An ignored solid does not stop the car either.
        EXPECT_GT(c.transform().position().y, 1.f) << k.what;
    }
}

// The rows cover the pair given in either order, a layer paired with itself, and 31 with 0 at the
// two ends of the range. Ignoring 8 and 10 must leave 8 and 9 alone, which shows that the match
// needs both layers.
INSTANTIATE_TEST_SUITE_P(Cases, LayerMatrix,
                         ::testing::Values(LayerCase{"nothing ignored, trigger", 8, 9, -1, -1, true, true},
                                           LayerCase{"nothing ignored, solid", 8, 9, -1, -1, false, true},
                                           LayerCase{"pair ignored, trigger", 8, 9, 8, 9, true, false},
                                           LayerCase{"pair ignored, solid", 8, 9, 8, 9, false, false},
                                           LayerCase{"pair ignored the other way round", 8, 9, 9, 8, true, false},
                                           LayerCase{"a layer ignoring itself", 3, 3, 3, 3, false, false},
                                           LayerCase{"another pair ignored", 8, 9, 8, 10, true, true},
                                           LayerCase{"layer 31 and 0", 31, 0, 0, 31, false, false}));

TEST_F(PhysicsFixture, LayerMatrixQueriesAreSymmetricAndBoundsChecked) {
    Physics2D::ignoreLayerCollision(4, 7);
    EXPECT_TRUE(Physics2D::getIgnoreLayerCollision(4, 7));
    EXPECT_TRUE(Physics2D::getIgnoreLayerCollision(7, 4));
    EXPECT_FALSE(Physics2D::getIgnoreLayerCollision(4, 4));
    // Passing false as the third argument lifts the ignore, here with the layers swapped, to show
    // that setting is as symmetric as asking.
    Physics2D::ignoreLayerCollision(7, 4, false);
    EXPECT_FALSE(Physics2D::getIgnoreLayerCollision(4, 7));
    // Out-of-range layers change nothing and are never ignored.
    Physics2D::ignoreLayerCollision(-1, 40);
    EXPECT_FALSE(Physics2D::getIgnoreLayerCollision(-1, 40));
    // Sweeps the full 32 by 32 matrix, so an out-of-range call that landed on some other valid
    // pair would be caught, as would a leftover from the pair lifted above.
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b) ASSERT_FALSE(Physics2D::getIgnoreLayerCollision(a, b));
}

TEST_F(PhysicsFixture, ChangingTheMatrixAtRunTimeEndsAndRestartsContacts) {
    // The car rests inside the trigger.
    GameObject& c = car({0, 0}, {0, 0}, 8);
    GameObject& curve = block("Curve", "Untagged", {0, 0}, true, 9);
    auto& rc = *c.getComponent<ContactRecorder>();
    steps(3);
    EXPECT_EQ(runs(rc.log), (std::vector<std::string>{"TriggerEnter:Curve", "TriggerStay:Curve*2"}));
    rc.log.clear();
    Physics2D::ignoreLayerCollision(8, 9);
    steps(3);
    EXPECT_EQ(rc.log, (std::vector<std::string>{"TriggerExit:Curve"}));
    EXPECT_EQ(curve.getComponent<ContactRecorder>()->log.back(), "TriggerExit:carSelected");
    rc.log.clear();
    Physics2D::ignoreLayerCollision(8, 9, false);
    steps(3);
    // The pair is found again within a step or two.
    auto again = runs(rc.log);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "TriggerEnter:Curve");
    EXPECT_LE(again.size(), 2u);
    // Moving the car to an ignored layer works the same way.
    rc.log.clear();
    Physics2D::ignoreLayerCollision(2, 9);
    c.layer = 2;
    steps(2);
    EXPECT_EQ(rc.log, (std::vector<std::string>{"TriggerExit:Curve"}));
}

// Destroys or hides whatever it touches, or hides itself.
class Cleaner : public Cloneable<Cleaner> {
public:
    enum Mode { DestroyOther, HideOther, HideSelf, MoveOther } mode = DestroyOther;
    // Counts handled enters whatever the mode, so a repeated enter shows up even when the action
    // itself would have no further effect.
    int calls = 0;
    void onTriggerEnter2D(Collider2D& o) override { act(o.gameObject()); }
    void onCollisionEnter2D(const Collision2D& c) override { act(*c.gameObject); }
    // Both kinds of enter end up here with the other object. The action runs while the physics
    // events are still being delivered, which is the situation the tests below are about.
    void act(GameObject& other) {
        ++calls;
        switch (mode) {
            case DestroyOther: other.world().destroy(other); break;
            case HideOther: other.setActive(false); break;
            case HideSelf: gameObject().setActive(false); break;
            case MoveOther: other.transform().setPosition({100, 100, 0}); break;
        }
    }
};

// The mode is what the broom does on its first contact; trigger chooses whether the car overlaps
// it or hits it as a solid.
struct CleanCase {
    const char* what;
    Cleaner::Mode mode;
    bool trigger;
    std::vector<std::string> carLog;  // what the car sees afterwards
};

class CallbackChanges : public PhysicsFixture, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(CallbackChanges, CallbacksThatDestroyHideOrMoveAreSafe) {
    const CleanCase& k = GetParam();
    GameObject& c = car({0, -1}, {0, 5});
    GameObject& broom = block("Destroyer", "Untagged", {0, 0}, k.trigger);
    broom.addComponent<Cleaner>().mode = k.mode;
    std::vector<std::string> carLog;
    c.getComponent<ContactRecorder>()->mirror = &carLog;
    steps(40);
    EXPECT_EQ(runs(carLog), k.carLog) << k.what;
    EXPECT_EQ(broom.getComponent<Cleaner>()->calls, 1) << k.what;
}

// None of the expected logs holds a stay: whatever the callback did must have taken effect before
// the next step could report one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallbackChanges,
    ::testing::Values(
        // The car is destroyed at the end of the frame of its enter: nothing more reaches anyone.
        CleanCase{"destroy on trigger enter", Cleaner::DestroyOther, true, {"TriggerEnter:Destroyer"}},
        CleanCase{"destroy on collision enter", Cleaner::DestroyOther, false, {"CollisionEnter:Destroyer"}},
        // A hidden car is told nothing more (the broom gets the exit).
        CleanCase{"hide the other", Cleaner::HideOther, true, {"TriggerEnter:Destroyer"}},
        // The broom hides itself: the car still active gets the exit.
        CleanCase{"hide itself", Cleaner::HideSelf, true, {"TriggerEnter:Destroyer", "TriggerExit:Destroyer"}},
        // Moved away by code: the body follows the transform and the pair ends.
        CleanCase{"move the other away", Cleaner::MoveOther, true, {"TriggerEnter:Destroyer", "TriggerExit:Destroyer"}}));

TEST_F(PhysicsFixture, AnItemDestroyedOnPickUpIsPickedUpOnceEvenWithSeveralStepsInAFrame) {
    GameObject& c = car({0, -0.3f}, {0, 5});
    GameObject& turbo = block("Turbo", "Turbo", {0, 0}, true);
    (void)turbo;
    // The car picks items up: it destroys what it enters.
    c.addComponent<Cleaner>().mode = Cleaner::DestroyOther;
    e.frame(0.1f);  // five steps in one frame
    e.frame(0.1f);
    EXPECT_EQ(c.getComponent<Cleaner>()->calls, 1);
    EXPECT_EQ(c.getComponent<ContactRecorder>()->log, (std::vector<std::string>{"TriggerEnter:Turbo"}));
    EXPECT_EQ(e.world().find("Turbo"), nullptr);
}

TEST_F(PhysicsFixture, HidingAnObjectInsideATriggerDeliversOneExitToTheOtherSide) {
    GameObject& c = car({0, 0}, {0, 0});
    GameObject& curve = block("Curve", "Untagged", {0, 0}, true);
    steps(2);
    curve.getComponent<ContactRecorder>()->log.clear();
    c.setActive(false);
    steps(3);
    EXPECT_EQ(curve.getComponent<ContactRecorder>()->log, (std::vector<std::string>{"TriggerExit:carSelected"}));
    // Shown again inside: a fresh enter.
    c.setActive(true);
    steps(1);
    EXPECT_EQ(curve.getComponent<ContactRecorder>()->log.back(), "TriggerEnter:carSelected");
}

TEST_F(PhysicsFixture, StaticTriggerMovedByCodeEachFrameReachesARestingCar) {
    // Road objects scroll down the screen from code; the car sits still.
    GameObject& c = car({0, 0}, {0, 0});
    GameObject& oil = block("Oil", "Oil", {0, 3}, true);
    std::vector<std::string> seen;
    for (int i = 0; i < 60; ++i) {
        Vec3 p = oil.transform().position();
        oil.transform().setPosition({p.x, p.y - 0.1f, p.z});
        steps(1);
    }
    auto r = runs(c.getComponent<ContactRecorder>()->log);
    ASSERT_EQ(r.size(), 3u) << ::testing::PrintToString(r);
    EXPECT_EQ(r.front(), "TriggerEnter:Oil");
    EXPECT_EQ(r.back(), "TriggerExit:Oil");
}

TEST_F(PhysicsFixture, ClonedTemplatesCollideOnTheirOwn) {
    GameObject& tpl = e.world().createTemplate("Enemy");
    tpl.tag = "Enemy Car";
    auto& rb = tpl.addComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    tpl.addComponent<CircleCollider2D>().radius = 0.1f;
    GameObject& a = e.world().instantiate(tpl, Vec3{0, 2, 0});
    GameObject& b = e.world().instantiate(tpl, Vec3{5, 2, 0});
    a.getComponent<Rigidbody2D>()->setVelocity({0, -5});
    b.getComponent<Rigidbody2D>()->setVelocity({0, -5});
    GameObject& c = car({0, 0}, {0, 0});
    steps(20);
    auto& rc = *c.getComponent<ContactRecorder>();
    EXPECT_EQ(rc.count("CollisionEnter:Enemy(Clone)"), 1) << ::testing::PrintToString(rc.log);
    EXPECT_EQ(rc.lastTag, "Enemy Car");
    // The template itself never took part.
    EXPECT_EQ(tpl.getComponent<Collider2D>()->fixture(), nullptr);
    EXPECT_NEAR(tpl.transform().position().y, 0, 1e-6);
}

class SceneSwitcher : public Cloneable<SceneSwitcher> {
public:
    // Replaces the scene right inside the event, so the objects of the pair being reported, and of
    // the pairs still waiting, go away during delivery.
    void onTriggerEnter2D(Collider2D&) override { Engine::current().loadSceneNow("PhysicsTestEmpty"); }
};

TEST_F(PhysicsFixture, ALoadRunFromInsideACallbackDropsTheRestOfTheStepsEvents) {
    testsupport::SceneStandIn empty("PhysicsTestEmpty", [](World&) {});
    // Several pairs start touching in one step; the first callback replaces the whole scene.
    for (int i = 0; i < 4; ++i) {
        GameObject& t = block("Oil" + std::to_string(i), "Oil", {3.f * static_cast<float>(i), 0}, true);
        t.addComponent<SceneSwitcher>();
        car({3.f * static_cast<float>(i), 0}, {0, 0});
    }
    steps(3);
    EXPECT_EQ(e.world().find("carSelected"), nullptr);
    EXPECT_EQ(physics().bodyCount(), 0u);
}

// Bodies: velocity, gravity scale, frozen rotation and y, positions from code, routines after the step.

struct Bodies : ::testing::Test {
    Engine e;
    PhysicsSystem* physics;
    Bodies() {
        Physics2D::resetLayerCollisions();
        // The engine takes ownership of the system; the pointer is kept to ask it for its bodies
        // and is usable as long as the engine lives.
        physics = &e.addSystem(std::make_unique<PhysicsSystem>());
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) e.frame(0.02f);
    }
    GameObject& body(Vec2 at) {
        GameObject& o = e.world().createObject("body");
        o.transform().localPosition = {at.x, at.y, -9};
        o.addComponent<Rigidbody2D>();
        o.addComponent<BoxCollider2D>().size = {0.2f, 0.2f};
        return o;
    }
};

struct MotionCase {
    const char* what;
    float gravityScale;
    Vec2 velocity;
    bool freezeY;
    Vec2 expectAfterHalfSecond;  // from the origin, 25 steps
    // Wider for the gravity rows, where the result is a sum of 25 growing steps and the expected
    // value is rounded.
    float tolerance;
};

class Motion : public Bodies, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(Motion, VelocityAndGravityMoveTheBody) {
    const MotionCase& k = GetParam();
    GameObject& o = body({0, 0});
    auto& rb = *o.getComponent<Rigidbody2D>();
    rb.setGravityScale(k.gravityScale);
    rb.setVelocity(k.velocity);
    // Frozen after the velocity is set, so in the last row an upward speed of 5 is already there
    // and must still come to nothing.
    rb.setFreezePositionY(k.freezeY);
    steps(25);
    Vec3 p = o.transform().position();
    EXPECT_NEAR(p.x, k.expectAfterHalfSecond.x, k.tolerance) << k.what;
    EXPECT_NEAR(p.y, k.expectAfterHalfSecond.y, k.tolerance) << k.what;
    EXPECT_EQ(p.z, -9) << "z is never touched";
    if (k.freezeY) {
        // Compared exactly and not within the tolerance: a frozen axis may not drift even by a
        // rounding error.
        EXPECT_EQ(p.y, 0.f) << "held exactly";
        EXPECT_EQ(rb.velocity().y, 0.f);
    }
}

// Without gravity the result is velocity times 0.5 s, so {-1, 3} gives {-0.5, 1.5}. With gravity
// the steps matter: the textbook g t^2 / 2 gives -1.226, which is 0.049 away from the stepped
// -1.2753 and far outside the tolerance.
INSTANTIATE_TEST_SUITE_P(
    Cases, Motion,
    ::testing::Values(MotionCase{"no gravity, sideways", 0, {2, 0}, false, {1, 0}, 1e-3f},
                      MotionCase{"no gravity, diagonal", 0, {-1, 3}, false, {-0.5f, 1.5f}, 1e-3f},
                      // Semi-implicit Euler: y = -g dt^2 n(n+1)/2 = -9.81 * 0.0004 * 325
                      MotionCase{"full gravity", 1, {0, 0}, false, {0, -1.2753f}, 2e-3f},
                      MotionCase{"half gravity", 0.5f, {0, 0}, false, {0, -0.6377f}, 2e-3f},
                      MotionCase{"frozen y against gravity", 1, {1, 0}, true, {0.5f, 0}, 1e-3f},
                      MotionCase{"frozen y against velocity", 0, {1, 5}, true, {0.5f, 0}, 1e-3f}));

TEST_F(Bodies, VelocitySetBeforeTheFirstStepIsKeptAndReadBack) {
    GameObject& o = body({0, 0});
    auto& rb = *o.getComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    rb.setVelocity({-0.5f, 0});
    // Read back before any step has run, so the value must be held by the component from the
    // moment it is set.
    EXPECT_EQ(rb.velocity(), (Vec2{-0.5f, 0}));
    steps(1);
    EXPECT_EQ(rb.velocity(), (Vec2{-0.5f, 0}));
    rb.setVelocity({0, 0});
    steps(5);
    // The one step at -0.5 moved it by -0.5 * 0.02 = -0.01; the five steps at zero velocity must
    // add nothing.
    EXPECT_NEAR(o.transform().position().x, -0.01f, 1e-5);
}

TEST_F(Bodies, FrozenRotationStaysPutWhenHitOffCentre) {
    for (bool frozen : {true, false}) {
        // The box spans x from 0.05 to 0.25 and the corner ends at 0.1, so it lands with its
        // centre at 0.15 beyond the edge and is pushed into a turn.
        GameObject& o = body({0.15f, 1});
        auto& rb = *o.getComponent<Rigidbody2D>();
        rb.setFreezeRotation(frozen);
        GameObject& corner = e.world().createObject("corner");
        corner.transform().localPosition = {0, 0, 0};
        corner.addComponent<BoxCollider2D>().size = {0.2f, 0.2f};
        steps(60);
        // The free body is the control: it proves that this landing does turn a box, so a rotation
        // of exactly 0 means the freeze held it.
        if (frozen)
            EXPECT_EQ(o.transform().rotation(), 0.f);
        else
            EXPECT_GT(std::fabs(o.transform().rotation()), 1.f) << "a free body tips over the corner";
        e.world().destroy(o);
        e.world().destroy(corner);
        // Runs a step after the destroys, so the next round does not meet the bodies of this one.
        steps(1);
    }
}

TEST_F(Bodies, RotationSetFromCodeIsHonouredWhileFrozen) {
    GameObject& o = body({0, 0});
    auto& rb = *o.getComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    rb.setFreezeRotation(true);
    // A spin that the freeze has to suppress, so the angle still reads 0 after two steps.
    rb.setAngularVelocity(90);
    steps(2);
    EXPECT_EQ(o.transform().rotation(), 0.f);
    o.transform().localRotation = 20;  // the oil pendulum turns the car from code
    steps(2);
    EXPECT_FLOAT_EQ(o.transform().rotation(), 20.f);
    // The angle must have reached the body as well, not just stayed in the transform.
    EXPECT_NEAR(rb.rotation(), 20.f, 1e-4);
}

// Moves its object from code in every physics step, like the opponents' own track.
class Track : public Cloneable<Track> {
public:
    // Keeps its own height instead of reading it back from the transform, so whatever gravity
    // added in a step is overwritten in the next. It starts at 5, where the test places the body.
    float y = 5;
    void fixedUpdate() override {
        y -= 0.1f;
        Vec3 p = transform().position();
        transform().setPosition({p.x, y, p.z});
        // Clearing the velocity stops gravity from adding up over the steps. The check lets the
        // component run on an object without a body.
        if (auto* rb = gameObject().getComponent<Rigidbody2D>()) rb->setVelocity({0, 0});
    }
};

// Clamps its x after every physics step, like the road limit of the player's car.
class RoadLimit : public Cloneable<RoadLimit> {
public:
    std::vector<float> seen;
    void start() override { startRoutine("Limit", limit()); }
    Routine limit() {
        for (;;) {
            // Suspends until the next physics step is done, so each pass of this endless loop
            // works on the position that the step has just produced.
            co_await waitForFixedUpdate();
            Vec3 p = transform().position();
            // Records x before the clamp, which is why the values seen can lie above the limit of
            // 0.38.
            seen.push_back(p.x);
            transform().setPosition({std::clamp(p.x, -0.02f, 0.38f), p.y, p.z});
        }
    }
};

TEST_F(Bodies, DynamicBodyMovedByCodeEveryStepGoesWhereCodeSays) {
    GameObject& o = body({0, 5});
    o.getComponent<Rigidbody2D>()->setGravityScale(1);
    o.addComponent<Track>();
    steps(10);
    // Gravity has no time to build up: each step starts from the track and velocity 0.
    EXPECT_NEAR(o.transform().position().y, 4.0f - 9.81f * 0.02f * 0.02f, 1e-4);
}

TEST_F(Bodies, RoutineAfterThePhysicsStepSeesTheMovedBodyAndItsClampHolds) {
    GameObject& o = body({0, 0});
    auto& rb = *o.getComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    // The fourth step reaches 0.4 and is clamped to 0.38; the steps after it then reach 0.38 + 0.1
    // = 0.48 and are clamped back again.
    rb.setVelocity({5, 0});  // 0.1 per step
    auto& limit = o.addComponent<RoadLimit>();
    steps(8);
    ASSERT_EQ(limit.seen.size(), 8u);
    EXPECT_NEAR(limit.seen[0], 0.1f, 1e-4) << "the routine runs after the body moved";
    EXPECT_NEAR(limit.seen[1], 0.2f, 1e-4);
    EXPECT_NEAR(limit.seen[2], 0.3f, 1e-4);
    // From then on each step starts from the clamped x.
    for (std::size_t i = 4; i < limit.seen.size(); ++i) EXPECT_NEAR(limit.seen[i], 0.48f, 1e-4) << i;
    EXPECT_FLOAT_EQ(o.transform().position().x, 0.38f);
    EXPECT_EQ(rb.velocity(), (Vec2{5, 0})) << "the limit leaves the velocity alone";
}

TEST_F(Bodies, KinematicBodyMovesByVelocityAndIgnoresGravity) {
    GameObject& o = body({0, 0});
    auto& rb = *o.getComponent<Rigidbody2D>();
    rb.setBodyType(BodyType::Kinematic);
    rb.setVelocity({0, 1});
    // Ten steps at 1 unit/s give 0.2. The gravity scale is left as it was, and gravity would have
    // taken off about 0.216 and left the body near 0.
    steps(10);
    EXPECT_NEAR(o.transform().position().y, 0.2f, 1e-4);
}

TEST_F(Bodies, ChildCollidersJoinTheParentBodyAndCollidersScaleWithTheTransform) {
    GameObject& parent = e.world().createObject("car");
    auto& rb = parent.addComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    GameObject& child = e.world().createObject("bumper", &parent);
    child.transform().localPosition = {0, 1, 0};
    // The bumper has a collider but no Rigidbody2D, so its shape has to attach to the body of its
    // parent.
    child.addComponent<CircleCollider2D>().radius = 0.25f;
    GameObject& big = e.world().createObject("big");
    big.transform().localPosition = {5, 0, 0};
    big.transform().localScale = {3, 2, 1};
    auto& box = big.addComponent<BoxCollider2D>();
    steps(1);
    auto* fixture = child.getComponent<Collider2D>()->fixture();
    ASSERT_NE(fixture, nullptr);
    EXPECT_EQ(fixture->GetBody(), rb.body());
    // One body for the car together with its bumper, and one for the big box, which counts
    // although it has no Rigidbody2D.
    EXPECT_EQ(physics->bodyCount(), 2u);
    EXPECT_TRUE(child.getComponent<Collider2D>()->overlapPoint({0, 1.2f}));
    // Scaled by 3 and 2 around x = 5 the unit box spans 3.5 to 6.5 and -1 to 1, so 6.4 lies inside
    // and 6.6 just outside. Back at scale 1 it spans 4.5 to 5.5, which turns the first point into
    // a miss.
    EXPECT_TRUE(box.overlapPoint({6.4f, 0.9f}));
    EXPECT_FALSE(box.overlapPoint({6.6f, 0}));
    // Scaling later rebuilds the shape.
    big.transform().localScale = {1, 1, 1};
    // The new scale reaches the shape during a step, so one is run before the points are asked
    // again.
    steps(1);
    EXPECT_FALSE(box.overlapPoint({6.4f, 0.9f}));
    EXPECT_TRUE(box.overlapPoint({5.4f, 0.4f}));
}

TEST_F(Bodies, DestroyedObjectsLeaveTheWorld) {
    GameObject& a = body({0, 0});
    body({3, 0});
    steps(1);
    EXPECT_EQ(physics->bodyCount(), 2u);
    e.world().destroy(a);
    steps(2);
    EXPECT_EQ(physics->bodyCount(), 1u);
    // Asks the Box2D world as well as the system's own count, so a body dropped from the books but
    // left in the world would show.
    EXPECT_EQ(physics->world().GetBodyCount(), 1);
}

TEST_F(Bodies, MassIsSetOrComesFromTheColliders) {
    GameObject& a = body({0, 0});
    GameObject& b = body({3, 0});
    // Set before the first step, so the value has to survive the collider being attached, which
    // would otherwise give this box 0.04 like the other.
    b.getComponent<Rigidbody2D>()->setMass(2.5f);
    steps(1);
    EXPECT_NEAR(a.getComponent<Rigidbody2D>()->mass(), 0.2f * 0.2f, 1e-5) << "density 1 over a 0.2 square";
    EXPECT_NEAR(b.getComponent<Rigidbody2D>()->mass(), 2.5f, 1e-5);
}

// Uses a bare Engine because the fixtures add the system in their constructors. The velocity and
// gravity scale are set while no physics exists and must still count in the first step: 1 * 0.02 =
// 0.02.
TEST(PhysicsSetUp, ASystemAddedAfterTheObjectsPicksThemUp) {
    Engine e;
    GameObject& o = e.world().createObject("early");
    o.addComponent<Rigidbody2D>().setVelocity({1, 0});
    o.getComponent<Rigidbody2D>()->setGravityScale(0);
    o.addComponent<CircleCollider2D>();
    auto& physics = e.addSystem(std::make_unique<PhysicsSystem>());
    e.frame(0.02f);
    EXPECT_EQ(physics.bodyCount(), 1u);
    EXPECT_NEAR(o.transform().position().x, 0.02f, 1e-5);
}

TEST_F(Bodies, GravityIsSettable) {
    EXPECT_EQ(Physics2D::gravity(), (Vec2{0, -9.81f}));
    // The body keeps its default gravity scale, so staying at exactly 0 shows that the world's
    // gravity was changed.
    Physics2D::setGravity({0, 0});
    GameObject& o = body({0, 0});
    steps(10);
    EXPECT_EQ(o.transform().position().y, 0.f);
}

}  // namespace
