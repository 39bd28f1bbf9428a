#include "platform/engine/Physics.hpp"

#include <box2d/box2d.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
std::array<std::uint32_t, Physics2D::kLayers> g_ignore{};  // bit b of row a: a and b ignore each other
std::uint64_t g_matrixVersion = 1;

bool validLayer(int l) { return l >= 0 && l < Physics2D::kLayers; }

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

b2BodyType toB2(BodyType t) {
    switch (t) {
        case BodyType::Dynamic: return b2_dynamicBody;
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Static: return b2_staticBody;
    }
    return b2_staticBody;
}

// The object whose body a collider joins: the nearest object up the parents with a Rigidbody2D
// that is part of the simulation, else the collider's own object.
GameObject& bodyObjectOf(const Collider2D& c) {
    for (GameObject* o = &c.gameObject(); o; o = o->parent())
        if (o->getComponent<Rigidbody2D>()) return *o;
    return c.gameObject();
}

template <class F>
void sendTo(GameObject& object, F&& f) {
    if (!object.activeInHierarchy()) return;
    std::vector<Ref<Component>> comps;
    comps.reserve(object.components().size());
    for (auto& c : object.components()) comps.emplace_back(c.get());
    for (auto& r : comps) {
        Component* c = r.get();
        if (!c || !c->enabled() || !object.activeInHierarchy()) continue;
        try {
            f(*c);
        } catch (const std::exception& e) {
            spdlog::error("Contact callback on '{}' failed: {}", object.name, e.what());
        }
    }
}
}  // namespace

// ---- layer matrix and gravity ----

void Physics2D::ignoreLayerCollision(int a, int b, bool ignore) {
    if (!validLayer(a) || !validLayer(b)) {
        spdlog::warn("ignoreLayerCollision: layers {} and {} must be 0 to 31", a, b);
        return;
    }
    bool was = getIgnoreLayerCollision(a, b);
    if (was == ignore) return;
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
    if (m_system) m_system->removeRigidbody(*this);
}

void Rigidbody2D::onAttach() {
    if (auto* s = PhysicsSystem::current()) s->addRigidbody(*this);
}

void Rigidbody2D::onDetach() {
    if (m_system) m_system->removeRigidbody(*this);
}

void Rigidbody2D::setBodyType(BodyType type) {
    m_type = type;
    if (m_body) {
        m_body->SetType(toB2(type));
        m_body->SetAwake(true);
    }
}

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
    if (m_body) m_body->SetAngularVelocity(degreesPerSecond * kDegToRad);
}

void Rigidbody2D::setGravityScale(float scale) {
    m_gravityScale = scale;
    if (m_body) m_body->SetGravityScale(scale);
}

void Rigidbody2D::setFreezeRotation(bool on) {
    m_freezeRotation = on;
    if (m_body) {
        m_body->SetFixedRotation(on);
        if (on) m_body->SetAngularVelocity(0);
    }
}

float Rigidbody2D::mass() const {
    if (m_body) return m_body->GetMass();
    return m_mass;
}

void Rigidbody2D::setMass(float kg) {
    m_mass = std::max(0.f, kg);
    if (m_body && m_type == BodyType::Dynamic) {
        m_body->ResetMassData();
        if (m_mass > 0) {
            b2MassData md;
            m_body->GetMassData(&md);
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
    if (m_body) m_body->ApplyForceToCenter(toB2(force), true);
}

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

Rigidbody2D* Collider2D::attachedRigidbody() const {
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* rb = o->getComponent<Rigidbody2D>()) return rb;
    return nullptr;
}

bool Collider2D::overlapPoint(Vec2 worldPoint) const {
    if (m_fixture) return m_fixture->TestPoint(toB2(worldPoint));
    // Not simulated (yet): test the outline directly.
    Outline o = outline();
    Vec2 local = transform().inverseTransformPoint(worldPoint);
    if (o.radius > 0) return (local - o.centre).length() <= o.radius;
    bool inside = false;
    for (std::size_t i = 0, j = o.points.size() - 1; i < o.points.size(); j = i++) {
        const Vec2 &a = o.points[i], &b = o.points[j];
        if ((a.y > local.y) != (b.y > local.y) && local.x < (b.x - a.x) * (local.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

Collider2D::Outline BoxCollider2D::outline() const {
    Vec2 h = size * 0.5f;
    Outline o;
    o.points = {offset + Vec2{-h.x, -h.y}, offset + Vec2{h.x, -h.y}, offset + Vec2{h.x, h.y}, offset + Vec2{-h.x, h.y}};
    return o;
}

Collider2D::Outline CircleCollider2D::outline() const {
    Outline o;
    o.centre = offset;
    o.radius = std::max(radius, 0.f);
    return o;
}

Collider2D::Outline PolygonCollider2D::outline() const {
    Outline o;
    for (std::size_t i = 0; i < points.size() && i < b2_maxPolygonVertices; ++i) o.points.push_back(points[i] + offset);
    return o;
}

const std::string& Collision2D::tag() const {
    static const std::string none;
    return gameObject ? gameObject->tag : none;
}

const std::string& Collision2D::name() const {
    static const std::string none;
    return gameObject ? gameObject->name : none;
}

// ---- the system ----

struct PhysicsSystem::BodyEntry {
    ObjectRef object;
    ObjectId objectId = 0;
    Rigidbody2D* rb = nullptr;
    b2Body* body = nullptr;
    Vec2 lastPos;
    float lastAngle = 0;
    float heldX = 0, heldY = 0;
    int fixtures = 0;
};

class PhysicsSystem::Filter : public b2ContactFilter {
public:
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
            for (auto* rb : o->getComponents<Rigidbody2D>())
                if (!rb->m_system) addRigidbody(*rb);
            for (auto* c : o->getComponents<Collider2D>())
                if (!c->m_system) addCollider(*c);
        }
    }
}

PhysicsSystem::~PhysicsSystem() {
    for (auto* c : m_colliders) {
        c->m_system = nullptr;
        c->m_fixture = nullptr;
    }
    for (auto* rb : m_rigidbodies) {
        if (rb->m_body) rb->m_velocity = fromB2(rb->m_body->GetLinearVelocity());
        rb->m_system = nullptr;
        rb->m_body = nullptr;
    }
    m_world->SetContactFilter(nullptr);
}

PhysicsSystem* PhysicsSystem::current() {
    if (!Engine::hasCurrent()) return nullptr;
    return Engine::current().system<PhysicsSystem>();
}

Vec2 PhysicsSystem::gravity() const { return fromB2(m_world->GetGravity()); }
void PhysicsSystem::setGravity(Vec2 g) { m_world->SetGravity(toB2(g)); }
std::size_t PhysicsSystem::bodyCount() const { return m_bodies.size(); }

void PhysicsSystem::addRigidbody(Rigidbody2D& rb) {
    rb.m_system = this;
    m_rigidbodies.push_back(&rb);
    m_topologyDirty = true;
}

void PhysicsSystem::removeRigidbody(Rigidbody2D& rb) {
    std::erase(m_rigidbodies, &rb);
    for (auto& e : m_bodies)
        if (e->rb == &rb) {
            e->rb = nullptr;
            if (e->body) e->body->SetType(b2_staticBody);
        }
    rb.m_body = nullptr;
    rb.m_system = nullptr;
    m_topologyDirty = true;
}

void PhysicsSystem::addCollider(Collider2D& c) {
    c.m_system = this;
    m_colliders.push_back(&c);
}

void PhysicsSystem::removeCollider(Collider2D& c) {
    destroyFixture(c);
    std::erase(m_colliders, &c);
    c.m_system = nullptr;
}

void PhysicsSystem::destroyFixture(Collider2D& c) {
    if (!c.m_fixture) return;
    b2Body* body = c.m_fixture->GetBody();
    body->DestroyFixture(c.m_fixture);
    c.m_fixture = nullptr;
    for (auto& e : m_bodies)
        if (e->body == body) {
            --e->fixtures;
            if (e->rb && e->rb->m_mass > 0) e->rb->setMass(e->rb->m_mass);
        }
    c.m_bodyObject = 0;
    c.m_signature.clear();
}

PhysicsSystem::BodyEntry& PhysicsSystem::entryFor(GameObject& object) {
    for (auto& e : m_bodies)
        if (e->objectId == object.id()) return *e;
    auto e = std::make_unique<BodyEntry>();
    e->object = ObjectRef(&object);
    e->objectId = object.id();
    b2BodyDef def;
    Vec2 pos = object.transform().position().xy();
    float ang = object.transform().rotation();
    def.position = toB2(pos);
    def.angle = ang * kDegToRad;
    def.type = b2_staticBody;
    e->body = m_world->CreateBody(&def);
    e->lastPos = pos;
    e->lastAngle = ang;
    m_bodies.push_back(std::move(e));
    return *m_bodies.back();
}

void PhysicsSystem::applyRigidbodySettings(BodyEntry& e) {
    Rigidbody2D& rb = *e.rb;
    rb.m_body = e.body;
    e.body->SetType(toB2(rb.m_type));
    e.body->SetGravityScale(rb.m_gravityScale);
    e.body->SetFixedRotation(rb.m_freezeRotation);
    e.body->SetLinearVelocity(toB2(rb.m_velocity));
    e.body->SetAngularVelocity(rb.m_angularVelocity * kDegToRad);
    e.body->SetAwake(true);
    if (rb.m_mass > 0) rb.setMass(rb.m_mass);
}

void PhysicsSystem::buildFixture(Collider2D& c, BodyEntry& e) {
    GameObject& bodyObject = *e.object;
    const Vec2 bodyPos = bodyObject.transform().position().xy();
    const float bodyAng = bodyObject.transform().rotation() * kDegToRad;
    const float cs = std::cos(-bodyAng), sn = std::sin(-bodyAng);
    auto toBody = [&](Vec2 local) {
        Vec2 w = c.transform().transformPoint(local) - bodyPos;
        return Vec2{w.x * cs - w.y * sn, w.x * sn + w.y * cs};
    };
    Collider2D::Outline o = c.outline();
    std::vector<float> sig;
    b2CircleShape circle;
    b2PolygonShape poly;
    b2Shape* shape = nullptr;
    if (o.radius > 0) {
        Vec3 s = c.transform().lossyScale();
        float r = o.radius * std::max(std::fabs(s.x), std::fabs(s.y));
        Vec2 centre = toBody(o.centre);
        circle.m_p = toB2(centre);
        circle.m_radius = r;
        sig = {centre.x, centre.y, r};
        if (r > 0) shape = &circle;
    } else if (o.points.size() >= 3) {
        std::vector<b2Vec2> pts;
        for (Vec2 p : o.points) {
            Vec2 b = toBody(p);
            pts.push_back(toB2(b));
            sig.push_back(b.x);
            sig.push_back(b.y);
        }
        float area = 0;
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) area += pts[j].x * pts[i].y - pts[i].x * pts[j].y;
        if (std::fabs(area) * 0.5f > 1e-6f) {
            poly.Set(pts.data(), static_cast<int32>(pts.size()));
            shape = &poly;
        }
    }
    sig.push_back(c.density);
    sig.push_back(c.friction);
    sig.push_back(c.bounciness);
    c.m_signature = std::move(sig);
    c.m_bodyObject = e.objectId;
    c.m_layer = c.gameObject().layer;
    if (!shape) {
        // Nothing to simulate (zero size); the signature still records it so it is not rebuilt each step.
        return;
    }
    b2FixtureDef def;
    def.shape = shape;
    def.density = c.density;
    def.friction = c.friction;
    def.restitution = c.bounciness;
    def.isSensor = c.isTrigger;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    c.m_fixture = e.body->CreateFixture(&def);
    ++e.fixtures;
    if (e.rb && e.rb->m_mass > 0) e.rb->setMass(e.rb->m_mass);
}

void PhysicsSystem::syncBeforeStep() {
    const bool refilter = m_matrixVersion != Physics2D::layerMatrixVersion();
    m_matrixVersion = Physics2D::layerMatrixVersion();

    // Rigidbodies of active objects own their object's body.
    for (auto* rb : m_rigidbodies) {
        GameObject& o = rb->gameObject();
        if (o.isTemplate()) continue;
        if (o.activeInHierarchy()) {
            BodyEntry& e = entryFor(o);
            if (e.rb != rb) {
                e.rb = rb;
                applyRigidbodySettings(e);
            }
        } else if (rb->m_body) {
            // Keeps its motion for when it comes back.
            rb->m_velocity = fromB2(rb->m_body->GetLinearVelocity());
            rb->m_angularVelocity = rb->m_body->GetAngularVelocity() / kDegToRad;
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
        GameObject* o = e->object.get();
        if (!o) continue;
        Vec2 pos = o->transform().position().xy();
        float ang = o->transform().rotation();
        if (pos != e->lastPos || ang != e->lastAngle) {
            e->body->SetTransform(toB2(pos), ang * kDegToRad);
            e->lastPos = pos;
            e->lastAngle = ang;
        }
    }

    // Colliders: build, rebuild or drop fixtures.
    for (auto* c : m_colliders) {
        GameObject& o = c->gameObject();
        if (o.isTemplate() || !o.activeInHierarchy() || !c->enabled()) {
            destroyFixture(*c);
            continue;
        }
        GameObject& bodyObject = bodyObjectOf(*c);
        BodyEntry& e = entryFor(bodyObject);
        if (c->m_bodyObject != e.objectId) {
            destroyFixture(*c);
            buildFixture(*c, e);
            continue;
        }
        // Cheap check first: the shape only changes when the collider's own values or transforms do.
        Collider2D::Outline outline = c->outline();
        (void)outline;
        std::vector<float> before = c->m_signature;
        b2Fixture* old = c->m_fixture;
        // Rebuild into a scratch signature to compare; keeps the fixture when nothing changed.
        {
            const Vec2 bodyPos = bodyObject.transform().position().xy();
            const float bodyAng = bodyObject.transform().rotation() * kDegToRad;
            const float cs = std::cos(-bodyAng), sn = std::sin(-bodyAng);
            auto toBody = [&](Vec2 local) {
                Vec2 w = c->transform().transformPoint(local) - bodyPos;
                return Vec2{w.x * cs - w.y * sn, w.x * sn + w.y * cs};
            };
            std::vector<float> sig;
            if (outline.radius > 0) {
                Vec3 s = c->transform().lossyScale();
                Vec2 centre = toBody(outline.centre);
                sig = {centre.x, centre.y, outline.radius * std::max(std::fabs(s.x), std::fabs(s.y))};
            } else {
                for (Vec2 p : outline.points) {
                    Vec2 b = toBody(p);
                    sig.push_back(b.x);
                    sig.push_back(b.y);
                }
            }
            sig.push_back(c->density);
            sig.push_back(c->friction);
            sig.push_back(c->bounciness);
            bool same = sig.size() == before.size();
            for (std::size_t i = 0; same && i < sig.size(); ++i) same = std::fabs(sig[i] - before[i]) <= 1e-5f;
            if (!same) {
                destroyFixture(*c);
                buildFixture(*c, e);
                continue;
            }
        }
        if (old) {
            if (old->IsSensor() != c->isTrigger) old->SetSensor(c->isTrigger);
            if (refilter || c->m_layer != o.layer) {
                c->m_layer = o.layer;
                old->Refilter();
            }
        }
    }

    // Bodies without fixtures or rigidbody go; so do those of destroyed objects.
    std::erase_if(m_bodies, [&](const std::unique_ptr<BodyEntry>& e) {
        bool dead = !e->object.get();
        if (!dead && (e->fixtures > 0 || e->rb)) return false;
        if (e->rb) e->rb->m_body = nullptr;
        for (auto* c : m_colliders)
            if (c->m_fixture && c->m_fixture->GetBody() == e->body) {
                c->m_fixture = nullptr;
                c->m_bodyObject = 0;
                c->m_signature.clear();
            }
        m_world->DestroyBody(e->body);
        return true;
    });

    // Held axes: remember where the body is, and take the motion along it away.
    for (auto& e : m_bodies) {
        if (!e->rb) continue;
        b2Vec2 p = e->body->GetPosition();
        e->heldX = p.x;
        e->heldY = p.y;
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
        if (!e->rb || e->rb->m_type == BodyType::Static) continue;
        GameObject* o = e->object.get();
        if (!o) continue;
        Rigidbody2D& rb = *e->rb;
        b2Vec2 p = e->body->GetPosition();
        if (rb.m_freezeX || rb.m_freezeY) {
            b2Vec2 v = e->body->GetLinearVelocity();
            if (rb.m_freezeX) p.x = e->heldX, v.x = 0;
            if (rb.m_freezeY) p.y = e->heldY, v.y = 0;
            e->body->SetTransform(p, e->body->GetAngle());
            e->body->SetLinearVelocity(v);
        }
        Transform& t = o->transform();
        t.setPosition({p.x, p.y, t.position().z});
        if (!rb.m_freezeRotation) t.setRotation(e->body->GetAngle() / kDegToRad);
        e->lastPos = t.position().xy();
        e->lastAngle = t.rotation();
    }
}

void PhysicsSystem::collectEvents() {
    struct Event {
        enum Kind { Enter, Stay, Exit } kind;
        Pair pair;
        std::vector<ContactPoint2D> points;  // normal from a to b
        Vec2 va, vb;
    };
    std::vector<Pair> now;
    std::vector<Event> events;
    std::vector<std::pair<std::size_t, b2Contact*>> contactOf;  // index into now
    for (b2Contact* k = m_world->GetContactList(); k; k = k->GetNext()) {
        if (!k->IsTouching() || !k->IsEnabled()) continue;
        Collider2D* a = colliderOf(k->GetFixtureA());
        Collider2D* b = colliderOf(k->GetFixtureB());
        if (!a || !b) continue;
        Pair p;
        p.trigger = k->GetFixtureA()->IsSensor() || k->GetFixtureB()->IsSensor();
        if (a->id() > b->id()) std::swap(a, b);
        p.a = a->id();
        p.b = b->id();
        p.ca = Ref<Collider2D>(a);
        p.cb = Ref<Collider2D>(b);
        contactOf.emplace_back(now.size(), k);
        now.push_back(std::move(p));
    }
    // Sort with the contacts alongside.
    std::vector<std::size_t> order(now.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return now[x] < now[y]; });
    std::vector<Pair> sorted;
    std::vector<b2Contact*> contacts;
    sorted.reserve(now.size());
    for (std::size_t i : order) {
        sorted.push_back(now[i]);
        contacts.push_back(contactOf[i].second);
    }

    auto makeEvent = [&](Event::Kind kind, const Pair& p, b2Contact* k) {
        Event ev{kind, p, {}, {}, {}};
        if (k && !p.trigger) {
            b2WorldManifold wm;
            k->GetWorldManifold(&wm);
            bool flipped = colliderOf(k->GetFixtureA())->id() != p.a;
            Vec2 n = fromB2(wm.normal) * (flipped ? -1.f : 1.f);
            for (int i = 0; i < k->GetManifold()->pointCount; ++i) ev.points.push_back({fromB2(wm.points[i]), n});
        }
        if (auto* a = p.ca.get(); a && a->m_fixture) ev.va = fromB2(a->m_fixture->GetBody()->GetLinearVelocity());
        if (auto* b = p.cb.get(); b && b->m_fixture) ev.vb = fromB2(b->m_fixture->GetBody()->GetLinearVelocity());
        return ev;
    };
    std::size_t i = 0, j = 0;
    while (i < m_pairs.size() || j < sorted.size()) {
        if (j == sorted.size() || (i < m_pairs.size() && m_pairs[i] < sorted[j])) {
            events.push_back(makeEvent(Event::Exit, m_pairs[i], nullptr));
            ++i;
        } else if (i == m_pairs.size() || sorted[j] < m_pairs[i]) {
            events.push_back(makeEvent(Event::Enter, sorted[j], contacts[j]));
            ++j;
        } else {
            // A pair that turned from solid to trigger (or back) ends and begins again.
            if (m_pairs[i].trigger != sorted[j].trigger) {
                events.push_back(makeEvent(Event::Exit, m_pairs[i], nullptr));
                events.push_back(makeEvent(Event::Enter, sorted[j], contacts[j]));
            } else {
                events.push_back(makeEvent(Event::Stay, sorted[j], contacts[j]));
            }
            ++i;
            ++j;
        }
    }
    m_pairs = std::move(sorted);

    // Deliver: nothing of Box2D is touched from here on but through the components' own calls.
    for (auto& ev : events) {
        for (int side = 0; side < 2; ++side) {
            Collider2D* self = side == 0 ? ev.pair.ca.get() : ev.pair.cb.get();
            Collider2D* other = side == 0 ? ev.pair.cb.get() : ev.pair.ca.get();
            if (!self || !other) break;  // a destroyed collider: its pairs end silently
            Ref<Collider2D> otherRef(other);
            if (ev.pair.trigger) {
                sendTo(self->gameObject(), [&](Component& c) {
                    Collider2D* o = otherRef.get();
                    if (!o) return;
                    if (ev.kind == Event::Enter) c.onTriggerEnter2D(*o);
                    else if (ev.kind == Event::Stay) c.onTriggerStay2D(*o);
                    else c.onTriggerExit2D(*o);
                });
            } else {
                Collision2D col;
                col.gameObject = ObjectRef(&other->gameObject());
                col.collider = other;
                col.otherCollider = self;
                col.rigidbody = other->attachedRigidbody();
                float sign = side == 0 ? 1.f : -1.f;
                for (auto& p : ev.points) col.contacts.push_back({p.point, p.normal * sign});
                col.relativeVelocity = side == 0 ? ev.vb - ev.va : ev.va - ev.vb;
                Ref<Collider2D> selfRef(self);
                sendTo(self->gameObject(), [&](Component& c) {
                    if (!otherRef.get() || !selfRef.get()) return;
                    col.collider = otherRef.get();
                    col.otherCollider = selfRef.get();
                    if (ev.kind == Event::Enter) c.onCollisionEnter2D(col);
                    else if (ev.kind == Event::Stay) c.onCollisionStay2D(col);
                    else c.onCollisionExit2D(col);
                });
            }
        }
    }
}

void PhysicsSystem::physicsStep(float dt) {
    syncBeforeStep();
    m_world->Step(dt, 8, 3);
    syncAfterStep();
    collectEvents();
}

}  // namespace engine
