// Bodies: velocity, gravity scale, frozen rotation and y, positions from code, routines after the step.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/Routine.hpp"

using namespace engine;

namespace {

// Common set-up of the body tests: an engine with a physics system, and helpers that make a small
// box body and run a counted number of steps. The engine takes over the system, so `physics` only
// points to it and is valid as long as `e`.
struct Bodies : ::testing::Test {
    Engine e;
    PhysicsSystem* physics;
    Bodies() {
        // Layer collisions are static state that outlives an engine, so they are reset before the
        // system of the next test is made.
        Physics2D::resetLayerCollisions();
        physics = &e.addSystem(std::make_unique<PhysicsSystem>());
    }
    void steps(int n) {
        // The tests count one frame of 0.02 s as one physics step, so 25 calls make half a second.
        for (int i = 0; i < n; ++i) e.frame(0.02f);
    }
    GameObject& body(Vec2 at) {
        GameObject& o = e.world().createObject("body");
        // The z of -9 differs from the default, so a step that wrote z back as 0 would show up.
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
    float tolerance;
};

// Joins the fixture to the case table, so each case runs in its own engine and no motion carries
// over.
class Motion : public Bodies, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(Motion, VelocityAndGravityMoveTheBody) {
    const MotionCase& k = GetParam();
    GameObject& o = body({0, 0});
    auto& rb = *o.getComponent<Rigidbody2D>();
    rb.setGravityScale(k.gravityScale);
    rb.setVelocity(k.velocity);
    // The freeze comes after the velocity on purpose: with a velocity of (1, 5) it must also
    // cancel the y speed already set, while x goes on to 0.5.
    rb.setFreezePositionY(k.freezeY);
    steps(25);
    Vec3 p = o.transform().position();
    EXPECT_NEAR(p.x, k.expectAfterHalfSecond.x, k.tolerance) << k.what;
    EXPECT_NEAR(p.y, k.expectAfterHalfSecond.y, k.tolerance) << k.what;
    EXPECT_EQ(p.z, -9) << "z is never touched";
    // A frozen axis gets no tolerance. The body starts at y 0 and has to stay there to the last
    // bit, with no speed stored up behind the freeze.
    if (k.freezeY) {
        EXPECT_EQ(p.y, 0.f) << "held exactly";
        EXPECT_EQ(rb.velocity().y, 0.f);
    }
}

// Without gravity the expected point is velocity times 0.5 s: (-1, 3) gives (-0.5, 1.5). With
// gravity n is 25, so n(n+1)/2 is 325.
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
    EXPECT_EQ(rb.velocity(), (Vec2{-0.5f, 0}));
    steps(1);
    EXPECT_EQ(rb.velocity(), (Vec2{-0.5f, 0}));
    rb.setVelocity({0, 0});
    steps(5);
    // The one moving step covers -0.5 * 0.02 = -0.01. The five steps after the velocity was zeroed
    // must add nothing.
    EXPECT_NEAR(o.transform().position().x, -0.01f, 1e-5);
}

TEST_F(Bodies, FrozenRotationStaysPutWhenHitOffCentre) {
    for (bool frozen : {true, false}) {
        // The falling box spans x 0.05 to 0.25 and the one below it -0.1 to 0.1. They meet on a
        // strip 0.05 wide left of the falling box's centre, which turns it unless its rotation is
        // frozen.
        GameObject& o = body({0.15f, 1});
        auto& rb = *o.getComponent<Rigidbody2D>();
        rb.setFreezeRotation(frozen);
        GameObject& corner = e.world().createObject("corner");
        corner.transform().localPosition = {0, 0, 0};
        corner.addComponent<BoxCollider2D>().size = {0.2f, 0.2f};
        steps(60);
        if (frozen)
            EXPECT_EQ(o.transform().rotation(), 0.f);
        else
            EXPECT_GT(std::fabs(o.transform().rotation()), 1.f) << "a free body tips over the corner";
        // Both objects go before the second pass, and a step follows the removal, so the free body
        // does not land on what the frozen one left behind.
        e.world().destroy(o);
        e.world().destroy(corner);
        steps(1);
    }
}

// Freezing stops the simulation from turning the body, not the code. The angular velocity must
// show no effect, while an angle written to the transform has to reach the body and survive the
// following steps.
TEST_F(Bodies, RotationSetFromCodeIsHonouredWhileFrozen) {
    GameObject& o = body({0, 0});
    auto& rb = *o.getComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    rb.setFreezeRotation(true);
    rb.setAngularVelocity(90);
    steps(2);
    EXPECT_EQ(o.transform().rotation(), 0.f);
    o.transform().localRotation = 20;  // the oil pendulum turns the car from code
    steps(2);
    EXPECT_FLOAT_EQ(o.transform().rotation(), 20.f);
    EXPECT_NEAR(rb.rotation(), 20.f, 1e-4);
}

namespace {
// Moves its object from code in every physics step, like the opponents' own track.
class Track : public Cloneable<Track> {
public:
    float y = 5;
    // Sets an absolute height that drops by 0.1 per step, whatever the simulation did to y.
    // Zeroing the velocity discards the fall speed gained in the step before, which would
    // otherwise add up.
    void fixedUpdate() override {
        y -= 0.1f;
        Vec3 p = transform().position();
        transform().setPosition({p.x, y, p.z});
        if (auto* rb = gameObject().getComponent<Rigidbody2D>()) rb->setVelocity({0, 0});
    }
};

// Clamps its x after every physics step, like the road limit of the player's car.
class RoadLimit : public Cloneable<RoadLimit> {
public:
    std::vector<float> seen;
    void start() override { startRoutine("Limit", limit()); }
    // Endless by design: each round waits for the next physics step, so the loop hands control
    // back once per step.
    Routine limit() {
        for (;;) {
            co_await waitForFixedUpdate();
            Vec3 p = transform().position();
            // Recorded before the clamp, so the list holds what the physics step produced and not
            // what the limit made of it.
            seen.push_back(p.x);
            transform().setPosition({std::clamp(p.x, -0.02f, 0.38f), p.y, p.z});
        }
    }
};
}  // namespace

// Ten updates bring the track from 5 to 4.0. The step after the last update still adds one step of
// gravity, 9.81 * 0.02 * 0.02 = 0.0039, which the expected height includes.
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
    rb.setVelocity({5, 0});  // 0.1 per step
    auto& limit = o.addComponent<RoadLimit>();
    steps(8);
    // One entry per step. This stops the test early because the lines below index into the list.
    ASSERT_EQ(limit.seen.size(), 8u);
    EXPECT_NEAR(limit.seen[0], 0.1f, 1e-4) << "the routine runs after the body moved";
    EXPECT_NEAR(limit.seen[1], 0.2f, 1e-4);
    // The fourth value, about 0.4, is the first beyond the limit and is not checked. It is clamped
    // to 0.38, so the entries after it read 0.38 + 0.1 = 0.48.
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
    steps(10);
    // Ten steps at speed 1 give 0.2. The gravity scale is left alone here, so any pull on a
    // kinematic body would lower the result.
    EXPECT_NEAR(o.transform().position().y, 0.2f, 1e-4);
}

TEST_F(Bodies, ChildCollidersJoinTheParentBodyAndCollidersScaleWithTheTransform) {
    GameObject& parent = e.world().createObject("car");
    auto& rb = parent.addComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    GameObject& child = e.world().createObject("bumper", &parent);
    child.transform().localPosition = {0, 1, 0};
    child.addComponent<CircleCollider2D>().radius = 0.25f;
    GameObject& big = e.world().createObject("big");
    big.transform().localPosition = {5, 0, 0};
    big.transform().localScale = {3, 2, 1};
    auto& box = big.addComponent<BoxCollider2D>();
    steps(1);
    auto* fixture = child.getComponent<Collider2D>()->fixture();
    ASSERT_NE(fixture, nullptr);
    EXPECT_EQ(fixture->GetBody(), rb.body());
    // Two bodies for three objects: the car and its bumper share one, and the box without a
    // Rigidbody2D has its own.
    EXPECT_EQ(physics->bodyCount(), 2u);
    EXPECT_TRUE(child.getComponent<Collider2D>()->overlapPoint({0, 1.2f}));
    // Scaled by 3 and 2 around x 5, the unit box reaches from 3.5 to 6.5 and from -1 to 1, so 6.4
    // is inside and 6.6 outside. At scale 1 it ends at 5.5.
    EXPECT_TRUE(box.overlapPoint({6.4f, 0.9f}));
    EXPECT_FALSE(box.overlapPoint({6.6f, 0}));
    // Scaling later rebuilds the shape.
    big.transform().localScale = {1, 1, 1};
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
    // Box2D's own count is compared too, since a body forgotten by the system but left in the
    // world would still collide.
    EXPECT_EQ(physics->world().GetBodyCount(), 1);
}

TEST_F(Bodies, MassIsSetOrComesFromTheColliders) {
    GameObject& a = body({0, 0});
    GameObject& b = body({3, 0});
    b.getComponent<Rigidbody2D>()->setMass(2.5f);
    steps(1);
    EXPECT_NEAR(a.getComponent<Rigidbody2D>()->mass(), 0.2f * 0.2f, 1e-5) << "density 1 over a 0.2 square";
    EXPECT_NEAR(b.getComponent<Rigidbody2D>()->mass(), 2.5f, 1e-5);
}

// Uses its own engine instead of the fixture, because the fixture adds the physics system before
// any object exists.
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
    Physics2D::setGravity({0, 0});
    GameObject& o = body({0, 0});
    steps(10);
    // Compared exactly: with no gravity and no velocity nothing may move the body at all.
    EXPECT_EQ(o.transform().position().y, 0.f);
}

}  // namespace
