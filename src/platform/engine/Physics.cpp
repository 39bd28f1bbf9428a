/*
 * Connects scene rigidbodies and colliders to a Box2D world. Components only enlist themselves
 * when attached; bodies and fixtures are made, updated and dropped in syncBeforeStep, with one
 * body per object id. Each physicsStep copies scene changes into Box2D, steps it, writes poses
 * back to the transforms, compares touching pairs with those of the previous step, and finally
 * runs the contact callbacks. The components hold raw pointers to their system, body or fixture,
 * so every path that destroys one of these must also clear the pointers to it. Angles are degrees
 * in the scene and radians in Box2D.
 */
#include "platform/engine/Physics.hpp"

#include <box2d/box2d.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
std::array<std::uint32_t, Physics2D::kLayers> g_ignore{};  // bit b of row a: a and b ignore each other
// Grows with every change of the matrix. A system compares it with the number it last saw to learn
// that existing contacts must be filtered again.
std::uint64_t g_matrixVersion = 1;

bool validLayer(int l) { return l >= 0 && l < Physics2D::kLayers; }

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

// The pointer is the collider's address, stored by buildFixture as the fixture's user data.
Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

b2BodyType toB2(BodyType t) {
    switch (t) {
        case BodyType::Dynamic: return b2_dynamicBody;
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Static: return b2_staticBody;
    }
    return b2_staticBody;
}

// Asked to be destroyed (itself or a parent): out of the simulation from the next step on, even
// though the object lives until the end of the frame.
bool doomed(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (p->destroyRequested()) return true;
    return false;
}

// The object whose body a collider joins: the nearest object up the parents with a Rigidbody2D
// that is part of the simulation, else the collider's own object.
GameObject& bodyObjectOf(const Collider2D& c) {
    // The body's activity needs no check here: syncBeforeStep asks only for colliders whose object
    // is active and not doomed, and both tests already cover all the parents.
    for (GameObject* o = &c.gameObject(); o; o = o->parent())
        if (o->getComponent<Rigidbody2D>()) return *o;
    return c.gameObject();
}

}  // namespace

// ---- layer matrix and gravity ----

void Physics2D::ignoreLayerCollision(int a, int b, bool ignore) {
    // Checked first because a shift by a layer outside 0 to 31 would be undefined.
    if (!validLayer(a) || !validLayer(b)) {
        spdlog::warn("ignoreLayerCollision: layers {} and {} must be 0 to 31", a, b);
        return;
    }
    bool was = getIgnoreLayerCollision(a, b);
    // An unchanged setting leaves the version alone and so saves refiltering every fixture.
    if (was == ignore) return;
    // Both rows are written so that the matrix stays symmetric: ignoring 3 and 5 sets bit 5 of row
    // 3 and bit 3 of row 5. Lookups can then read a single row, whichever layer comes first.
    auto set = [&](int r, int c) {
        if (ignore)
            g_ignore[r] |= (1u << c);
        else
            g_ignore[r] &= ~(1u << c);
    };
    set(a, b);
    set(b, a);
    ++g_matrixVersion;
}

bool Physics2D::getIgnoreLayerCollision(int a, int b) {
    if (!validLayer(a) || !validLayer(b)) return false;
    return (g_ignore[a] >> b) & 1u;
}

void Physics2D::resetLayerCollisions() {
    g_ignore.fill(0);
    ++g_matrixVersion;
}

std::uint64_t Physics2D::layerMatrixVersion() { return g_matrixVersion; }

Vec2 Physics2D::gravity() {
    auto* s = PhysicsSystem::current();
    // Without a system this is the gravity a new system starts with.
    return s ? s->gravity() : Vec2{0, -9.81f};
}

void Physics2D::setGravity(Vec2 g) {
    if (auto* s = PhysicsSystem::current()) s->setGravity(g);
}

// ---- Rigidbody2D ----

Rigidbody2D::Rigidbody2D(const Rigidbody2D& other)
    : Cloneable<Rigidbody2D>(other),
      m_type(other.m_type),
      m_velocity(other.velocity()),
      m_angularVelocity(other.angularVelocity()),
      m_gravityScale(other.m_gravityScale),
      m_mass(other.m_mass),
      m_freezeRotation(other.m_freezeRotation),
      m_freezeX(other.m_freezeX),
      m_freezeY(other.m_freezeY) {}

Rigidbody2D::~Rigidbody2D() {
    // Does nothing after onDetach, which has already cleared m_system; it covers a component
    // deleted without being detached.
    if (m_system) m_system->removeRigidbody(*this);
}

void Rigidbody2D::onAttach() {
    // Without a system the component stays unlisted, and the PhysicsSystem constructor picks it up
    // later.
    if (auto* s = PhysicsSystem::current()) s->addRigidbody(*this);
}

void Rigidbody2D::onDetach() {
    if (m_system) m_system->removeRigidbody(*this);
}

void Rigidbody2D::setBodyType(BodyType type) {
    // The stored type is kept even without a body, since applyRigidbodySettings uses it when one
    // is assigned.
    m_type = type;
    if (m_body) {
        m_body->SetType(toB2(type));
        m_body->SetAwake(true);
    }
}

// The body is authoritative while there is one; the stored value serves an object that is not
// simulated, and becomes the starting velocity when it gets a body.
Vec2 Rigidbody2D::velocity() const { return m_body ? fromB2(m_body->GetLinearVelocity()) : m_velocity; }

void Rigidbody2D::setVelocity(Vec2 v) {
    m_velocity = v;
    if (m_body) m_body->SetLinearVelocity(toB2(v));
}

float Rigidbody2D::angularVelocity() const {
    return m_body ? m_body->GetAngularVelocity() / kDegToRad : m_angularVelocity;
}

void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
    m_angularVelocity = degreesPerSecond;
    // A body with frozen rotation keeps its angle whatever it is told to spin at.
    if (m_body && !m_freezeRotation) m_body->SetAngularVelocity(degreesPerSecond * kDegToRad);
}

void Rigidbody2D::setGravityScale(float scale) {
    m_gravityScale = scale;
    if (m_body) m_body->SetGravityScale(scale);
}

void Rigidbody2D::setFreezeRotation(bool on) {
    m_freezeRotation = on;
    if (m_body) {
        m_body->SetFixedRotation(on);
        // Fixing the rotation must also end a spin already under way.
        if (on) m_body->SetAngularVelocity(0);
    }
}

float Rigidbody2D::mass() const {
    if (m_body) return m_body->GetMass();
    return m_mass;
}

void Rigidbody2D::setMass(float kg) {
    // Mass 0 means that the colliders' densities decide. Negative values are raised to 0.
    m_mass = std::max(0.f, kg);
    if (m_body && m_type == BodyType::Dynamic) {
        // Resetting first brings back the mass and inertia that follow from the densities, so
        // repeated calls do not build on an earlier override.
        m_body->ResetMassData();
        if (m_mass > 0) {
            b2MassData md;
            m_body->GetMassData(&md);
            // The inertia is scaled by the same ratio as the mass, which keeps the distribution
            // given by the shapes. With a density mass of 2 and inertia 4, a set mass of 6 gives
            // inertia 12. Without any mass from shapes there is no ratio, so it is 0.
            md.I = md.mass > 0 ? md.I * (m_mass / md.mass) : 0;
            md.mass = m_mass;
            m_body->SetMassData(&md);
        }
    }
}

Vec2 Rigidbody2D::position() const {
    if (m_body) return fromB2(m_body->GetPosition());
    return transform().position().xy();
}

float Rigidbody2D::rotation() const {
    if (m_body) return m_body->GetAngle() / kDegToRad;
    return transform().rotation();
}

// Moves the transform and the body together, so code reading either before the next step sees the
// new place. Depth is kept because Box2D knows only x and y.
void Rigidbody2D::movePosition(Vec2 worldPosition) {
    Vec3 p = transform().position();
    transform().setPosition({worldPosition.x, worldPosition.y, p.z});
    if (m_body) m_body->SetTransform(toB2(worldPosition), m_body->GetAngle());
}

void Rigidbody2D::moveRotation(float worldDegrees) {
    transform().setRotation(worldDegrees);
    if (m_body) m_body->SetTransform(m_body->GetPosition(), worldDegrees * kDegToRad);
}

void Rigidbody2D::addForce(Vec2 force) {
    // A force acts over a step, so without a body there is nothing to apply it to and it is
    // dropped; an impulse is kept as stored velocity instead.
    if (m_body) m_body->ApplyForceToCenter(toB2(force), true);
}

// Without a body the velocity change is worked out here: an impulse of 6 on a mass of 2 adds 3.
// Mass 0 counts as 1 in that case, since no shapes have supplied one.
void Rigidbody2D::addImpulse(Vec2 impulse) {
    if (m_body)
        m_body->ApplyLinearImpulseToCenter(toB2(impulse), true);
    else
        m_velocity += impulse * (m_mass > 0 ? 1.f / m_mass : 1.f);
}

// ---- colliders ----

Collider2D::Collider2D(const Collider2D& other)
    : Component(other),
      isTrigger(other.isTrigger),
      offset(other.offset),
      density(other.density),
      friction(other.friction),
      bounciness(other.bounciness) {}

Collider2D::~Collider2D() {
    if (m_system) m_system->removeCollider(*this);
}

void Collider2D::onAttach() {
    if (auto* s = PhysicsSystem::current()) s->addCollider(*this);
}

void Collider2D::onDetach() {
    if (m_system) m_system->removeCollider(*this);
}

// Starts at the collider's own object, so a rigidbody there wins over one on a parent.
Rigidbody2D* Collider2D::attachedRigidbody() const {
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* rb = o->getComponent<Rigidbody2D>()) return rb;
    return nullptr;
}

bool Collider2D::overlapPoint(Vec2 worldPoint) const {
    // The fixture answers for the pose the body has now; a transform moved since the last step
    // counts only after the next sync.
    if (m_fixture) return m_fixture->TestPoint(toB2(worldPoint));
    // Not simulated (yet): test the outline directly.
    Outline o = outline();
    // Bringing the point into local space lets the unscaled, unrotated outline be tested as it is.
    Vec2 local = transform().inverseTransformPoint(worldPoint);
    if (o.radius > 0) return (local - o.centre).length() <= o.radius;
    bool inside = false;
    // Counts the edges crossed by a ray to the right; an odd number means inside. j trails i by
    // one and starts at the last point, which closes the outline. An empty outline skips the loop,
    // so the wrapped value of j is not used.
    for (std::size_t i = 0, j = o.points.size() - 1; i < o.points.size(); j = i++) {
        const Vec2 &a = o.points[i], &b = o.points[j];
        // The first test demands that the edge's ends lie on different sides of the point's
        // height. That also rules out a.y equal to b.y, so the division cannot be by zero.
        if ((a.y > local.y) != (b.y > local.y) && local.x < (b.x - a.x) * (local.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

Collider2D::Outline BoxCollider2D::outline() const {
    Vec2 h = size * 0.5f;
    Outline o;
    for (Vec2 corner : {Vec2{-h.x, -h.y}, Vec2{h.x, -h.y}, Vec2{h.x, h.y}, Vec2{-h.x, h.y}}) o.points.push_back(offset + corner);
    return o;
}

Collider2D::Outline CircleCollider2D::outline() const {
    Outline o;
    o.centre = offset;
    // A negative radius becomes 0, and radius 0 marks an outline made of points. As there are
    // none, such a circle gets no fixture and contains no point.
    o.radius = std::max(radius, 0.f);
    return o;
}

Collider2D::Outline PolygonCollider2D::outline() const {
    Outline o;
    // Box2D limits the vertices of a polygon; points past that limit are left out.
    for (std::size_t i = 0; i < points.size() && i < b2_maxPolygonVertices; ++i) o.points.push_back(points[i] + offset);
    return o;
}

const std::string& Collision2D::tag() const {
    // The result is a reference, so a vanished object needs an empty string that outlives the
    // call.
    static const std::string none;
    return gameObject ? gameObject->tag : none;
}

const std::string& Collision2D::name() const {
    static const std::string none;
    return gameObject ? gameObject->name : none;
}

// ---- the system ----

struct PhysicsBody {
    ObjectRef object;
    // Kept beside the reference so that the entry can still be removed from the map by id when the
    // object itself is gone.
    ObjectId objectId = 0;
    GameObject* raw = nullptr;  // valid while object resolves
    // Null for an object that has only colliders; its body is then static.
    Rigidbody2D* rb = nullptr;
    b2Body* body = nullptr;
    // The pose on which transform and body last agreed. If the transform differs from it before a
    // step, code has moved the object.
    Vec2 lastPos;
    float lastAngle = 0;
    float heldX = 0, heldY = 0;
    Vec2 preVelocity;  // before the step: what a contact's relative velocity is made of
    int fixtures = 0;
    bool wanted = false;  // something asked for it in this step's sync
};

bool BodyShape::sameAs(const BodyShape& o) const {
    // Shapes are recomputed from floats before every step, and for a collider on a child object
    // the result can wobble as the body moves. The tolerance stops such noise from rebuilding the
    // fixture each time. Material values are copied unchanged, so they are compared exactly.
    auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-5f; };
    if (count != o.count || !near(radius, o.radius) || density != o.density || friction != o.friction ||
        bounciness != o.bounciness)
        return false;
    if (radius > 0 && (!near(centre.x, o.centre.x) || !near(centre.y, o.centre.y))) return false;
    for (int i = 0; i < count; ++i)
        if (!near(points[i].x, o.points[i].x) || !near(points[i].y, o.points[i].y)) return false;
    return true;
}

class PhysicsSystem::Filter : public b2ContactFilter {
public:
    // The layer matrix can only forbid a contact; otherwise Box2D's own rule still decides. The
    // matrix also applies to triggers.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        Collider2D* ca = colliderOf(a);
        Collider2D* cb = colliderOf(b);
        if (ca && cb && Physics2D::getIgnoreLayerCollision(ca->gameObject().layer, cb->gameObject().layer))
            return false;
        return b2ContactFilter::ShouldCollide(a, b);
    }
};

PhysicsSystem::PhysicsSystem()
    : m_world(std::make_unique<b2World>(b2Vec2{0, -9.81f})), m_filter(std::make_unique<Filter>()) {
    m_world->SetContactFilter(m_filter.get());
    // Bodies never sleep: code moves static triggers into resting bodies every frame.
    m_world->SetAllowSleeping(false);
    m_matrixVersion = Physics2D::layerMatrixVersion();
    if (Engine::hasCurrent()) {
        m_engine = &Engine::current();
        // Pick up what exists already (a system added after the first objects).
        for (GameObject* o : m_engine->world().objects()) {
            // The m_system test in both loops keeps a component that has already enlisted from
            // being listed twice.
            for (auto* rb : o->getComponents<Rigidbody2D>())
                if (!rb->m_system) addRigidbody(*rb);
            for (auto* c : o->getComponents<Collider2D>())
                if (!c->m_system) addCollider(*c);
        }
    }
}

// Components may outlive the system. Clearing their pointers keeps their destructors from calling
// back into it, and saving the linear velocity lets velocity() go on answering without a body.
PhysicsSystem::~PhysicsSystem() {
    for (auto* c : m_colliders) {
        c->m_system = nullptr;
        c->m_fixture = nullptr;
        c->m_entry = nullptr;
    }
    for (auto* rb : m_rigidbodies) {
        if (rb->m_body) rb->m_velocity = fromB2(rb->m_body->GetLinearVelocity());
        rb->m_system = nullptr;
        rb->m_body = nullptr;
    }
    // Box2D holds only a plain pointer to the filter, so it is withdrawn before the members are
    // destroyed.
    m_world->SetContactFilter(nullptr);
}

PhysicsSystem* PhysicsSystem::current() {
    if (!Engine::hasCurrent()) return nullptr;
    return Engine::current().system<PhysicsSystem>();
}

Vec2 PhysicsSystem::gravity() const { return fromB2(m_world->GetGravity()); }
void PhysicsSystem::setGravity(Vec2 g) { m_world->SetGravity(toB2(g)); }
std::size_t PhysicsSystem::bodyCount() const { return m_bodies.size(); }

// Only lists the component. Its body comes with the next sync, when the object's pose and active
// state are looked at.
void PhysicsSystem::addRigidbody(Rigidbody2D& rb) {
    rb.m_system = this;
    m_rigidbodies.push_back(&rb);
}

void PhysicsSystem::removeRigidbody(Rigidbody2D& rb) {
    std::erase(m_rigidbodies, &rb);
    for (auto& e : m_bodies)
        if (e->rb == &rb) {
            // The entry and its body stay because colliders may still hang on them. Until the next
            // sync decides whether it is wanted, the body is static and no longer moves.
            e->rb = nullptr;
            if (e->body) e->body->SetType(b2_staticBody);
        }
    rb.m_body = nullptr;
    rb.m_system = nullptr;
}

void PhysicsSystem::addCollider(Collider2D& c) {
    c.m_system = this;
    m_colliders.push_back(&c);
}

void PhysicsSystem::removeCollider(Collider2D& c) {
    // The order matters: destroyFixture needs m_entry to correct the body's count and mass, so the
    // entry is cleared only afterwards. forgetPairs then removes the last raw pointers to a
    // collider that may be about to be deleted.
    destroyFixture(c);
    c.m_entry = nullptr;
    std::erase(m_colliders, &c);
    c.m_system = nullptr;
    forgetPairs(c);
}

void PhysicsSystem::forgetPairs(Collider2D& c) {
    // Its pairs end silently; events not yet delivered are dropped.
    auto forget = [&](Pair& p) {
        // The pointers are nulled but the element stays, because deliverEvents may be walking
        // m_events by index when a callback leads here.
        if (p.ca == &c || p.cb == &c) p.ca = p.cb = nullptr;
    };
    for (auto& p : m_pairs) forget(p);
    for (auto& ev : m_events) forget(ev.pair);
}

void PhysicsSystem::destroyFixture(Collider2D& c) {
    if (!c.m_fixture) return;
    b2Body* body = c.m_fixture->GetBody();
    body->DestroyFixture(c.m_fixture);
    c.m_fixture = nullptr;
    if (PhysicsBody* e = c.m_entry) {
        --e->fixtures;
        // Box2D can work the mass out again from the remaining densities when a fixture goes, so
        // an explicitly set mass has to be put back.
        if (e->rb && e->rb->m_mass > 0) e->rb->setMass(e->rb->m_mass);
    }
    c.m_entry = nullptr;
}

PhysicsBody& PhysicsSystem::entryFor(GameObject& object) {
    // Found by id, so all colliders that belong to one body object share a single entry.
    if (auto it = m_bodyByObject.find(object.id()); it != m_bodyByObject.end()) return *it->second;
    auto e = std::make_unique<PhysicsBody>();
    e->object = ObjectRef(&object);
    e->objectId = object.id();
    e->raw = &object;
    b2BodyDef def;
    Vec2 pos = object.transform().position().xy();
    float ang = object.transform().rotation();
    def.position = toB2(pos);
    def.angle = ang * kDegToRad;
    // Static until a rigidbody claims the entry and applyRigidbodySettings sets its own type.
    def.type = b2_staticBody;
    e->body = m_world->CreateBody(&def);
    // Recording the pose here keeps the placing pass from treating a new body as moved.
    e->lastPos = pos;
    e->lastAngle = ang;
    // The entry lives on the heap, so this pointer and each collider's m_entry stay valid when
    // m_bodies grows or shifts.
    m_bodyByObject[e->objectId] = e.get();
    m_bodies.push_back(std::move(e));
    return *m_bodies.back();
}

void PhysicsSystem::applyRigidbodySettings(PhysicsBody& e) {
    Rigidbody2D& rb = *e.rb;
    // Comes first because setMass at the end works through m_body. The type precedes the
    // velocities, since Box2D ignores a velocity given to a static body, and the mass comes last
    // because changing the type or fixing the rotation recomputes it.
    rb.m_body = e.body;
    e.body->SetType(toB2(rb.m_type));
    e.body->SetGravityScale(rb.m_gravityScale);
    e.body->SetFixedRotation(rb.m_freezeRotation);
    e.body->SetLinearVelocity(toB2(rb.m_velocity));
    e.body->SetAngularVelocity(rb.m_freezeRotation ? 0.f : rb.m_angularVelocity * kDegToRad);
    e.body->SetAwake(true);
    if (rb.m_mass > 0) rb.setMass(rb.m_mass);
}

// Expresses a collider's outline in the space of its body, which has a position and an angle but
// no scale. The result serves both to build the fixture and to notice later that it has to be
// rebuilt.
BodyShape PhysicsSystem::bodyShape(const Collider2D& c, const GameObject& bodyObject) {
    BodyShape shape;
    shape.density = c.density;
    shape.friction = c.friction;
    shape.bounciness = c.bounciness;
    Collider2D::Outline o = c.outline();
    const Transform& t = c.transform();
    const bool own = &c.gameObject() == &bodyObject;
    // Own object: the body carries position and rotation, the shape only the scale.
    const Vec3 scale = t.lossyScale();
    Vec2 bodyPos;
    float cs = 1, sn = 0;
    if (!own) {
        bodyPos = bodyObject.transform().position().xy();
        const float bodyAng = bodyObject.transform().rotation() * kDegToRad;
        // The negative angle undoes the body's rotation. For a body at (10, 0) turned by 90
        // degrees, the world point (10, 2) gives the difference (0, 2) and ends up at (2, 0) in
        // body space.
        cs = std::cos(-bodyAng);
        sn = std::sin(-bodyAng);
    }
    auto toBody = [&](Vec2 local) {
        if (own) return Vec2{local.x * scale.x, local.y * scale.y};
        // transformPoint already includes every scale up the parents, so none is applied again on
        // this route.
        Vec2 w = t.transformPoint(local) - bodyPos;
        return Vec2{w.x * cs - w.y * sn, w.x * sn + w.y * cs};
    };
    if (o.radius > 0) {
        // A circle cannot become an ellipse, so the larger axis decides, regardless of sign:
        // radius 0.5 with scale (2, -3) gives 1.5.
        shape.radius = o.radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
        shape.centre = toBody(o.centre);
    } else {
        for (Vec2 p : o.points) {
            if (shape.count == static_cast<int>(shape.points.size())) break;
            shape.points[static_cast<std::size_t>(shape.count++)] = toBody(p);
        }
    }
    return shape;
}

void PhysicsSystem::buildFixture(Collider2D& c, PhysicsBody& e) {
    // The entry's raw pointer is valid here because the caller has just obtained the entry for a
    // living object.
    BodyShape bs = bodyShape(c, *e.raw);
    b2CircleShape circle;
    b2PolygonShape poly;
    b2Shape* shape = nullptr;
    if (bs.radius > 0) {
        circle.m_p = toB2(bs.centre);
        circle.m_radius = bs.radius;
        shape = &circle;
    } else if (bs.count >= 3) {
        std::array<b2Vec2, 8> pts;
        for (int i = 0; i < bs.count; ++i) pts[static_cast<std::size_t>(i)] = toB2(bs.points[static_cast<std::size_t>(i)]);
        // Sums the cross products of neighbouring points, which is twice the signed area: a unit
        // square gives 2 or -2 depending on its winding. The sign is dropped later, so either
        // direction is accepted.
        float area = 0;
        for (int i = 0, j = bs.count - 1; i < bs.count; j = i++)
            area += pts[static_cast<std::size_t>(j)].x * pts[static_cast<std::size_t>(i)].y -
                    pts[static_cast<std::size_t>(i)].x * pts[static_cast<std::size_t>(j)].y;
        // Box2D cannot build a degenerate polygon (zero size, all points on a line).
        if (std::fabs(area) * 0.5f > 1e-6f) {
            poly.Set(pts.data(), bs.count);
            shape = &poly;
        }
    }
    c.m_shape = bs;
    c.m_entry = &e;
    c.m_layer = c.gameObject().layer;
    if (!shape) return;  // nothing to simulate (zero size); kept so it is not rebuilt every step
    b2FixtureDef def;
    def.shape = shape;
    def.density = c.density;
    def.friction = c.friction;
    def.restitution = c.bounciness;
    def.isSensor = c.isTrigger;
    // Lets the filter and collectEvents get from a fixture back to its collider. It holds because
    // removeCollider destroys the fixture before the collider goes.
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    c.m_fixture = e.body->CreateFixture(&def);
    ++e.fixtures;
    // Adding a shape with density makes Box2D recompute the mass, so a set mass is applied again
    // after each new fixture.
    if (e.rb && e.rb->m_mass > 0) e.rb->setMass(e.rb->m_mass);
}

// Brings Box2D in line with the scene in a fixed order: rigidbodies claim bodies, moved bodies are
// placed, colliders get their fixtures, unclaimed bodies go, and frozen axes are prepared. Bodies
// can be removed only after both rigidbodies and colliders have had the chance to ask for them.
void PhysicsSystem::syncBeforeStep() {
    const bool refilter = m_matrixVersion != Physics2D::layerMatrixVersion();
    m_matrixVersion = Physics2D::layerMatrixVersion();
    for (auto& e : m_bodies) {
        // Every claim has to be renewed in each step; whatever stays unwanted is destroyed further
        // down.
        e->wanted = false;
        // The id lookup shows whether the object still exists, and only then may the raw pointer
        // be followed.
        if (!e->object.get()) e->raw = nullptr;
    }

    // Rigidbodies of active objects own their object's body.
    for (auto* rb : m_rigidbodies) {
        GameObject& o = rb->gameObject();
        if (o.isTemplate()) continue;
        if (o.activeInHierarchy() && !doomed(o)) {
            PhysicsBody& e = entryFor(o);
            e.wanted = true;
            // True for a fresh entry and for a rigidbody coming back after being inactive.
            // Otherwise the settings are left alone, as applying them would overwrite the body's
            // current velocity with the stored one.
            if (e.rb != rb) {
                e.rb = rb;
                applyRigidbodySettings(e);
            }
        } else if (rb->m_body) {
            // Keeps its motion for when it comes back.
            rb->m_velocity = fromB2(rb->m_body->GetLinearVelocity());
            rb->m_angularVelocity = rb->m_body->GetAngularVelocity() / kDegToRad;
            // The body may still serve until the end of this sync, so it is only released and made
            // static here; the removal pass drops it if nothing claims it.
            for (auto& e : m_bodies)
                if (e->rb == rb) {
                    e->rb = nullptr;
                    e->body->SetType(b2_staticBody);
                }
            rb->m_body = nullptr;
        }
    }

    // Place every body that code has moved since the last step.
    for (auto& e : m_bodies) {
        GameObject* o = e->raw;
        if (!o) continue;
        Vec2 pos = o->transform().position().xy();
        float ang = o->transform().rotation();
        // Compares exactly, which works because syncAfterStep stores the values as read back from
        // the transform. World values are used, so moving a parent also moves the bodies of its
        // children.
        if (pos != e->lastPos || ang != e->lastAngle) {
            e->body->SetTransform(toB2(pos), ang * kDegToRad);
            e->lastPos = pos;
            e->lastAngle = ang;
        }
    }

    // Colliders: build, rebuild or drop fixtures.
    for (auto* c : m_colliders) {
        GameObject& o = c->gameObject();
        if (doomed(o)) {
            // Touched nothing more: no second pick-up of an item in a later step of the same frame.
            if (c->m_fixture) forgetPairs(*c);
            destroyFixture(*c);
            continue;
        }
        if (o.isTemplate() || !o.activeInHierarchy() || !c->enabled()) {
            // Unlike the doomed case, the pairs are kept. The next collectEvents finds them no
            // longer touching and creates an Exit, which the partner still receives even if this
            // object is inactive.
            destroyFixture(*c);
            continue;
        }
        GameObject& bodyObject = bodyObjectOf(*c);
        PhysicsBody& e = entryFor(bodyObject);
        e.wanted = true;
        // Rebuilt when it moved to another body, or its shape in body space (size, offset, scale...)
        // or its material changed.
        if (c->m_entry != &e || !bodyShape(*c, bodyObject).sameAs(c->m_shape)) {
            // Replacing the fixture discards its Box2D contacts, but pairs are tracked by
            // collider. One that still touches the same partner after the step therefore gets a
            // Stay, not an Exit and a new Enter.
            destroyFixture(*c);
            buildFixture(*c, e);
            continue;
        }
        if (b2Fixture* f = c->m_fixture) {
            // Box2D can switch this in place, so a trigger change needs no rebuild; collectEvents
            // turns it into an Exit and an Enter.
            if (f->IsSensor() != c->isTrigger) f->SetSensor(c->isTrigger);
            if (refilter || c->m_layer != o.layer) {
                c->m_layer = o.layer;
                // Box2D does not ask the filter again about existing contacts by itself. Without
                // this, a pair already in contact would go on colliding after its layers were set
                // to ignore each other.
                f->Refilter();
            }
        }
    }

    // Bodies nothing asked for go; so do those of destroyed objects.
    if (std::any_of(m_bodies.begin(), m_bodies.end(), [](const auto& e) { return !e->wanted; })) {
        std::erase_if(m_bodies, [&](const std::unique_ptr<PhysicsBody>& e) {
            if (e->wanted) return false;
            // The rigidbody must let go of the body before it is destroyed, or its next call would
            // use freed memory.
            if (e->rb) e->rb->m_body = nullptr;
            // DestroyBody takes the fixtures with it, so the colliders only forget theirs;
            // destroying them again later would be a double release.
            for (auto* c : m_colliders)
                if (c->m_entry == e.get()) {
                    c->m_fixture = nullptr;  // destroyed with the body
                    c->m_entry = nullptr;
                }
            m_bodyByObject.erase(e->objectId);
            m_world->DestroyBody(e->body);
            return true;
        });
    }

    // Held axes: remember where the body is, and take the motion along it away.
    for (auto& e : m_bodies) {
        // Read before the frozen axes are cleared and before the solver changes it, because
        // contacts are evaluated only after the step, when the speed of the impact is already
        // lost.
        e->preVelocity = fromB2(e->body->GetLinearVelocity());
        if (!e->rb) continue;
        if (e->rb->m_freezeRotation) e->body->SetAngularVelocity(0);
        b2Vec2 p = e->body->GetPosition();
        e->heldX = p.x;
        e->heldY = p.y;
        // Clearing the velocity stops motion carried into the step. Gravity and contacts can still
        // add some during it, which syncAfterStep undoes with the held position.
        if (e->rb->m_freezeX || e->rb->m_freezeY) {
            b2Vec2 v = e->body->GetLinearVelocity();
            if (e->rb->m_freezeX) v.x = 0;
            if (e->rb->m_freezeY) v.y = 0;
            e->body->SetLinearVelocity(v);
        }
    }
}

void PhysicsSystem::syncAfterStep() {
    for (auto& e : m_bodies) {
        // Static bodies and those without a rigidbody follow their transform and never write to
        // it; dynamic and kinematic ones are copied back.
        if (!e->rb || e->rb->m_type == BodyType::Static || !e->raw) continue;
        Rigidbody2D& rb = *e->rb;
        b2Vec2 p = e->body->GetPosition();
        if (rb.m_freezeX || rb.m_freezeY) {
            b2Vec2 v = e->body->GetLinearVelocity();
            // Puts the axis back to its place before the step and removes the speed gained on it,
            // while the other axis keeps its result.
            if (rb.m_freezeX) p.x = e->heldX, v.x = 0;
            if (rb.m_freezeY) p.y = e->heldY, v.y = 0;
            e->body->SetTransform(p, e->body->GetAngle());
            e->body->SetLinearVelocity(v);
        }
        Transform& t = e->raw->transform();
        t.setPosition({p.x, p.y, t.position().z});
        // With frozen rotation the transform keeps its own angle, free of rounding from the
        // conversion to radians and back.
        if (!rb.m_freezeRotation) t.setRotation(e->body->GetAngle() / kDegToRad);
        // Read back from the transform and not taken from p, since the way through the parents may
        // round. Storing p could make the next sync see a move that nobody made.
        e->lastPos = t.position().xy();
        e->lastAngle = t.rotation();
    }
}

// Finds what began, continued or ended by walking two sorted lists together: the pairs of the
// previous step and those touching now. With A-B and A-C before, and A-C and B-C now, the result
// is Exit for A-B, Stay for A-C and Enter for B-C.
void PhysicsSystem::collectEvents() {
    m_touching.clear();
    m_touchingContacts.clear();
    for (b2Contact* k = m_world->GetContactList(); k; k = k->GetNext()) {
        // Box2D lists a contact as soon as the bounding boxes overlap; only touching shapes count
        // here.
        if (!k->IsTouching() || !k->IsEnabled()) continue;
        Collider2D* a = colliderOf(k->GetFixtureA());
        Collider2D* b = colliderOf(k->GetFixtureB());
        if (!a || !b) continue;
        // Box2D may list the two fixtures in either order. Putting the smaller id first gives a
        // pair the same form in every step. As a collider has at most one fixture, each pair
        // appears once.
        if (a->id() > b->id()) std::swap(a, b);
        m_touching.push_back({a->id(), b->id(), a, b, k->GetFixtureA()->IsSensor() || k->GetFixtureB()->IsSensor()});
        m_touchingContacts.push_back(k);
    }
    // Sorted by pair, the contacts alongside.
    m_order.resize(m_touching.size());
    // Sorting indices instead of the pairs keeps m_touching and m_touchingContacts aligned.
    for (std::size_t i = 0; i < m_order.size(); ++i) m_order[i] = i;
    std::sort(m_order.begin(), m_order.end(), [&](std::size_t x, std::size_t y) { return m_touching[x] < m_touching[y]; });

    auto preVelocity = [](Collider2D* c) { return c && c->m_entry ? c->m_entry->preVelocity : Vec2{}; };
    auto add = [&](Event::Kind kind, const Pair& p, b2Contact* k) {
        if (!p.ca || !p.cb) return;  // a collider that went: its pairs end silently
        Event ev{kind, p, 0, {}, preVelocity(p.ca), preVelocity(p.cb)};
        // Triggers have no contact points, and an Exit passes no contact, so those events carry an
        // empty point list.
        if (k && !p.trigger) {
            b2WorldManifold wm;
            k->GetWorldManifold(&wm);
            // Box2D's normal points from fixture A to fixture B. If the pair was swapped above, it
            // is reversed, so the stored normal runs from ca to cb.
            const bool flipped = colliderOf(k->GetFixtureA()) != p.ca;
            const Vec2 n = fromB2(wm.normal) * (flipped ? -1.f : 1.f);
            ev.pointCount = std::min(k->GetManifold()->pointCount, 2);
            for (int i = 0; i < ev.pointCount; ++i) ev.points[static_cast<std::size_t>(i)] = {fromB2(wm.points[i]), n};
        }
        m_events.push_back(ev);
    };
    m_events.clear();
    std::size_t i = 0, j = 0;
    const std::size_t n = m_order.size();
    while (i < m_pairs.size() || j < n) {
        const Pair* now = j < n ? &m_touching[m_order[j]] : nullptr;
        b2Contact* contact = j < n ? m_touchingContacts[m_order[j]] : nullptr;
        // An old pair that sorts before the current one, or remains after the current ones run
        // out, no longer touches.
        if (!now || (i < m_pairs.size() && m_pairs[i] < *now)) {
            add(Event::Exit, m_pairs[i], nullptr);
            ++i;
        } else if (i == m_pairs.size() || *now < m_pairs[i]) {
            add(Event::Enter, *now, contact);
            ++j;
        } else {
            // A pair that turned from solid to trigger (or back) ends and begins again.
            if (m_pairs[i].trigger != now->trigger) {
                add(Event::Exit, m_pairs[i], nullptr);
                add(Event::Enter, *now, contact);
            } else {
                add(Event::Stay, *now, contact);
            }
            ++i;
            ++j;
        }
    }
    m_pairs.clear();
    // Stored in sorted order, because the next step's walk relies on it.
    for (std::size_t k = 0; k < n; ++k) m_pairs.push_back(m_touching[m_order[k]]);
}

namespace {

// The contact callbacks a component's class overrides. The others are Component's empty defaults:
// calling them (and building a Collision2D for them) changes nothing, so the delivery skips them.
enum ContactHook : unsigned {
    kCollisionEnter = 1u << 0,
    kCollisionStay = 1u << 1,
    kCollisionExit = 1u << 2,
    kTriggerEnter = 1u << 3,
    kTriggerStay = 1u << 4,
    kTriggerExit = 1u << 5,
    // The six hooks take up the low six bits, which leaves 0x80 free as the mark contactHooks
    // uses.
    kEveryHook = (1u << 6) - 1,
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// The function a virtual call on c would run (GCC's bound member function extraction).
template <class Method>
const void* target(Component& c, Method method) {
    return (const void*)(c.*method);  // NOLINT: the extension takes this cast only
}

unsigned overriddenHooks(Component& c) {
    struct Plain final : Component {};
    static Plain plain;  // overrides nothing: its targets are the defaults
    unsigned hooks = 0;
    auto check = [&](auto method, unsigned hook) {
        // A different target means the class, or one of its bases, overrides the callback.
        if (target(c, method) != target(plain, method)) hooks |= hook;
    };
    check(&Component::onCollisionEnter2D, kCollisionEnter);
    check(&Component::onCollisionStay2D, kCollisionStay);
    check(&Component::onCollisionExit2D, kCollisionExit);
    check(&Component::onTriggerEnter2D, kTriggerEnter);
    check(&Component::onTriggerStay2D, kTriggerStay);
    check(&Component::onTriggerExit2D, kTriggerExit);
    return hooks;
}
#pragma GCC diagnostic pop
#else
// Without the extension every callback is called.
unsigned overriddenHooks(Component&) { return kEveryHook; }
#endif

// Per component class (its lookup number), learnt at its first contact.
unsigned contactHooks(Component& c) {
    static std::vector<std::uint8_t> known;  // 0: not learnt yet, else hooks + 0x80
    const auto type = static_cast<std::size_t>(detail::componentTypeIndex(c));
    if (type >= known.size()) known.resize(type + 1, 0);
    // The extra bit tells a class that overrides nothing, stored as 0x80, from one not yet
    // examined, stored as 0. One component can answer for its whole class because overrides belong
    // to the class.
    if (known[type] == 0) known[type] = static_cast<std::uint8_t>(0x80u | overriddenHooks(c));
    return known[type] & kEveryHook;
}

unsigned hookFor(bool trigger, int kind) {
    // The kind is used as an index, so the event kinds must keep the values 0, 1 and 2 in the
    // order Enter, Stay, Exit.
    static constexpr unsigned kSolid[] = {kCollisionEnter, kCollisionStay, kCollisionExit};
    static constexpr unsigned kTrigger[] = {kTriggerEnter, kTriggerStay, kTriggerExit};
    return trigger ? kTrigger[kind] : kSolid[kind];
}

}  // namespace

void PhysicsSystem::deliverEvents() {
    // Nothing of Box2D runs from here on but through the components' own calls. A callback may
    // destroy a collider at once (a scene load): its pointers in the pending events are nulled.
    for (std::size_t n = 0; n < m_events.size(); ++n) {
        // Both colliders' objects are told, ca's side first. If a callback on the first side
        // removes either collider, the second side is skipped.
        for (int side = 0; side < 2; ++side) {
            const Event& ev = m_events[n];
            Collider2D* self = side == 0 ? ev.pair.ca : ev.pair.cb;
            if (!self || !(side == 0 ? ev.pair.cb : ev.pair.ca)) break;
            GameObject& object = self->gameObject();
            // The event, the component list and its size are read afresh on each pass, since the
            // previous callback may have changed them.
            for (std::size_t k = 0;; ++k) {
                const Event& cur = m_events[n];
                Collider2D* me = side == 0 ? cur.pair.ca : cur.pair.cb;
                Collider2D* other = side == 0 ? cur.pair.cb : cur.pair.ca;
                // Checked before the object is touched: a gone collider means a gone object.
                if (!me || !other || k >= object.components().size() || !object.activeInHierarchy()) break;
                Component* c = object.components()[k].get();
                if (!c->enabled() || !(contactHooks(*c) & hookFor(cur.pair.trigger, cur.kind))) continue;
                // A callback that throws is logged and ends only its own call; the other
                // components and events are still served.
                try {
                    if (cur.pair.trigger) {
                        if (cur.kind == Event::Enter) c->onTriggerEnter2D(*other);
                        else if (cur.kind == Event::Stay) c->onTriggerStay2D(*other);
                        else c->onTriggerExit2D(*other);
                        continue;
                    }
                    // One object is refilled for every call to save allocations, so a callback
                    // that wants to keep the data must copy it.
                    Collision2D& col = m_collision;
                    col.gameObject = ObjectRef(&other->gameObject());
                    col.collider = other;
                    col.otherCollider = me;
                    col.rigidbody = other->attachedRigidbody();
                    col.contacts.clear();
                    // Reversed for the second side, so each receiver gets a normal pointing from
                    // itself towards the other collider.
                    const float sign = side == 0 ? 1.f : -1.f;
                    for (int p = 0; p < cur.pointCount; ++p)
                        col.contacts.push_back({cur.points[static_cast<std::size_t>(p)].point,
                                                cur.points[static_cast<std::size_t>(p)].normal * sign});
                    // The other's velocity minus the receiver's: moving at (2, 0) against one at
                    // (-1, 0) gives (-3, 0).
                    col.relativeVelocity = side == 0 ? cur.vb - cur.va : cur.va - cur.vb;
                    if (cur.kind == Event::Enter) c->onCollisionEnter2D(col);
                    else if (cur.kind == Event::Stay) c->onCollisionStay2D(col);
                    else c->onCollisionExit2D(col);
                } catch (const std::exception& e) {
                    spdlog::error("Contact callback on '{}' failed: {}", object.name, e.what());
                }
            }
        }
    }
    m_events.clear();
}

void PhysicsSystem::physicsStep(float dt) {
    // The order matters. Transforms are written back before any callback runs, so callbacks see
    // the poses after the step. Contacts are turned into events first, because a callback may
    // destroy the fixtures they belong to, which Box2D would not permit during Step itself.
    syncBeforeStep();
    // The last two arguments are the solver's velocity and position iterations; more of them cost
    // time but make stacks and joints stiffer.
    m_world->Step(dt, 8, 3);
    syncAfterStep();
    collectEvents();
    deliverEvents();
}

}  // namespace engine
