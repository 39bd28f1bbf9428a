#pragma once
// 2D physics on Box2D: bodies, colliders, contact events and the layer-pair matrix.
//
// Set-up: give an object colliders (BoxCollider2D, CircleCollider2D, PolygonCollider2D); an object
// without a Rigidbody2D gets a static body. A Rigidbody2D on the object (or on a parent) makes the
// colliders part of that body. Positions and rotations set from code are honoured: before each step
// every body that code moved is placed where its transform says; after the step dynamic and
// kinematic bodies write their position back to the transform.
//
// Events run after the Box2D step, never inside it: collision enter/stay/exit for solid colliders,
// trigger enter/stay/exit when either side is a trigger. Stay runs every step while the pair
// overlaps. Both sides are told. A callback may move, disable or destroy objects. A collider that is
// disabled or whose object goes inactive ends its contacts: the side still active gets the exit at
// the next step. An object asked to be destroyed leaves the simulation at the next step (even in
// the same frame) and its pairs end without an exit.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Math.hpp"
#include "platform/engine/Object.hpp"

class b2Body;
class b2Contact;
class b2Fixture;
class b2World;

namespace engine {

class PhysicsSystem;
class Rigidbody2D;
struct PhysicsBody;  // the system's record of one Box2D body

// A collider's outline in its body's space: what a fixture is built from, and what tells whether a
// built fixture is still right.
struct BodyShape {
    std::array<Vec2, 8> points{};
    int count = 0;  // polygon points; 0 with radius > 0 for a circle
    Vec2 centre;
    float radius = 0;
    float density = 0, friction = 0, bounciness = 0;
    bool sameAs(const BodyShape& o) const;
};

enum class BodyType { Dynamic, Kinematic, Static };

class Rigidbody2D : public Cloneable<Rigidbody2D> {
public:
    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D& other);
    ~Rigidbody2D() override;

    BodyType bodyType() const { return m_type; }
    void setBodyType(BodyType type);

    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    float angularVelocity() const;  // degrees per second
    void setAngularVelocity(float degreesPerSecond);

    float gravityScale() const { return m_gravityScale; }
    void setGravityScale(float scale);

    bool freezeRotation() const { return m_freezeRotation; }
    void setFreezeRotation(bool on);
    // Holds the body's y where it is: gravity, contacts and velocity leave it unchanged.
    bool freezePositionY() const { return m_freezeY; }
    void setFreezePositionY(bool on) { m_freezeY = on; }
    bool freezePositionX() const { return m_freezeX; }
    void setFreezePositionX(bool on) { m_freezeX = on; }

    // Mass in kg; 0 (the default) lets the colliders' areas decide with density 1.
    float mass() const;
    void setMass(float kg);

    // World position and rotation of the body (the transform's before the body exists).
    Vec2 position() const;
    float rotation() const;
    // Places the body (and its transform) at once; its velocity stays.
    void movePosition(Vec2 worldPosition);
    void moveRotation(float worldDegrees);

    void addForce(Vec2 force);
    void addImpulse(Vec2 impulse);

    b2Body* body() const { return m_body; }

    void onAttach() override;
    void onDetach() override;

private:
    friend class PhysicsSystem;
    BodyType m_type = BodyType::Dynamic;
    Vec2 m_velocity;
    float m_angularVelocity = 0;
    float m_gravityScale = 1;
    float m_mass = 0;
    bool m_freezeRotation = false;
    bool m_freezeX = false;
    bool m_freezeY = false;
    b2Body* m_body = nullptr;
    PhysicsSystem* m_system = nullptr;
};

class Collider2D : public Component {
public:
    Collider2D() = default;
    Collider2D(const Collider2D& other);
    ~Collider2D() override;

    bool isTrigger = false;
    Vec2 offset;
    float density = 1.f;
    float friction = 0.4f;
    float bounciness = 0.f;

    // The body this collider belongs to (its own object's, a parent's Rigidbody2D, or none yet).
    Rigidbody2D* attachedRigidbody() const;
    bool overlapPoint(Vec2 worldPoint) const;
    b2Fixture* fixture() const { return m_fixture; }

    void onAttach() override;
    void onDetach() override;

protected:
    friend class PhysicsSystem;
    // The shape's outline in the collider object's local space: a polygon (3 to 8 points) or, for a
    // circle, the centre with radius > 0.
    struct Outline {
        // Up to 8 points, held in place: the outline is asked for in every physics step.
        struct Points {
            std::array<Vec2, 8> items{};
            std::size_t count = 0;
            void push_back(Vec2 p) {
                if (count < items.size()) items[count++] = p;
            }
            std::size_t size() const { return count; }
            const Vec2& operator[](std::size_t i) const { return items[i]; }
            const Vec2* begin() const { return items.data(); }
            const Vec2* end() const { return items.data() + count; }
        } points;
        Vec2 centre;
        float radius = 0;
    };
    virtual Outline outline() const = 0;

    b2Fixture* m_fixture = nullptr;
    PhysicsBody* m_entry = nullptr;  // the body the fixture (or the empty shape) belongs to
    BodyShape m_shape;               // what the fixture was built from
    int m_layer = 0;
    PhysicsSystem* m_system = nullptr;
};

class BoxCollider2D : public Cloneable<BoxCollider2D, Collider2D> {
public:
    Vec2 size{1, 1};

protected:
    Outline outline() const override;
};

class CircleCollider2D : public Cloneable<CircleCollider2D, Collider2D> {
public:
    float radius = 0.5f;

protected:
    Outline outline() const override;
};

class PolygonCollider2D : public Cloneable<PolygonCollider2D, Collider2D> {
public:
    // Convex outline, 3 to 8 points in the object's local space (a longer list is cut to 8).
    std::vector<Vec2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};

protected:
    Outline outline() const override;
};

struct ContactPoint2D {
    Vec2 point;
    Vec2 normal;  // from this collider towards the other
};

// A solid contact as one side sees it. Pointers are valid during the callback only.
struct Collision2D {
    ObjectRef gameObject;              // the other object
    Collider2D* collider = nullptr;    // the other collider
    Collider2D* otherCollider = nullptr;  // this side's collider
    Rigidbody2D* rigidbody = nullptr;  // the other's body, if it has a Rigidbody2D
    std::vector<ContactPoint2D> contacts;
    Vec2 relativeVelocity;             // the other body's velocity minus this one's

    const std::string& tag() const;    // the other object's tag and name
    const std::string& name() const;
};

// Global physics settings.
class Physics2D {
public:
    static constexpr int kLayers = 32;
    // Colliders on layers a and b stop seeing each other (or again see each other). Takes effect at
    // the next step, also for pairs already touching (they end with an exit).
    static void ignoreLayerCollision(int a, int b, bool ignore = true);
    static bool getIgnoreLayerCollision(int a, int b);
    static void resetLayerCollisions();
    static std::uint64_t layerMatrixVersion();

    static Vec2 gravity();
    static void setGravity(Vec2 g);
};

// Owns the Box2D world of one engine; steps it in each physics step and delivers the events.
class PhysicsSystem : public EngineSystem {
public:
    PhysicsSystem();
    ~PhysicsSystem() override;

    // The physics system of the running engine, or nullptr.
    static PhysicsSystem* current();

    void physicsStep(float dt) override;

    Vec2 gravity() const;
    void setGravity(Vec2 g);
    b2World& world() { return *m_world; }
    std::size_t bodyCount() const;
    // Contact pairs touching after the last step.
    std::size_t touchingPairs() const { return m_pairs.size(); }

    // ---- used by the components ----
    void addRigidbody(Rigidbody2D& rb);
    void removeRigidbody(Rigidbody2D& rb);
    void addCollider(Collider2D& c);
    void removeCollider(Collider2D& c);

private:
    struct Pair {
        ComponentId a, b;  // a < b
        Collider2D* ca;    // nulled when the collider goes
        Collider2D* cb;
        bool trigger;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    struct Event {
        enum Kind { Enter, Stay, Exit } kind;
        Pair pair;
        int pointCount;
        std::array<ContactPoint2D, 2> points;  // normal from a to b
        Vec2 va, vb;                            // body velocities before the step
    };

    void syncBeforeStep();
    void syncAfterStep();
    void collectEvents();
    void deliverEvents();
    PhysicsBody& entryFor(GameObject& object);
    void destroyFixture(Collider2D& c);
    void forgetPairs(Collider2D& c);
    void buildFixture(Collider2D& c, PhysicsBody& entry);
    static BodyShape bodyShape(const Collider2D& c, const GameObject& bodyObject);
    void applyRigidbodySettings(PhysicsBody& entry);

    std::unique_ptr<b2World> m_world;
    class Filter;
    std::unique_ptr<Filter> m_filter;
    std::vector<std::unique_ptr<PhysicsBody>> m_bodies;
    std::unordered_map<ObjectId, PhysicsBody*> m_bodyByObject;
    std::vector<Collider2D*> m_colliders;
    std::vector<Rigidbody2D*> m_rigidbodies;
    std::vector<Pair> m_pairs;
    // Scratch kept between steps so a step allocates nothing once warm.
    std::vector<Pair> m_touching;
    std::vector<b2Contact*> m_touchingContacts;
    std::vector<std::size_t> m_order;
    std::vector<Event> m_events;
    Collision2D m_collision;
    std::uint64_t m_matrixVersion = 0;
    Engine* m_engine = nullptr;
};

}  // namespace engine
