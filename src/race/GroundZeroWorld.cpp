// The "GroundZero" scene, its world: the camera, the scrolling road, the player's car, the opponents
// and their spawner, the templates the road places (items, hazards, bridges, curves, scenery), the
// clean-up colliders and the effects. Sizes are world units of the race camera.
#include <fmt/format.h>

#include "foundation/clsOptions.hpp"
#include "foundation/dbManager.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Material.hpp"
#include "platform/engine/ParticleSystem.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "race/Broom.hpp"
#include "race/CameraStretch.hpp"
#include "race/CurveController.hpp"
#include "race/EnemyController.hpp"
#include "race/GroundZeroBuild.hpp"
#include "race/GroundZeroScene.hpp"
#include "race/ItemsCollector.hpp"
#include "race/RoadMove.hpp"
#include "race/RoadScroll.hpp"
#include "race/TriggerController.hpp"
#include "race/carController.hpp"
#include "race/carSpawner.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace race::gz {

std::shared_ptr<engine::Sprite> picture(const std::string& path, Color fallback, int w, int h) {
    if (auto s = engine::Resources::loadSprite(path)) return s;
    if (fallback == Color::clear()) return nullptr;
    auto tex = engine::Texture::create(w, h, path);
    if (!tex || !tex->surface()) return nullptr;
    tex->fill(fallback);
    return engine::Sprite::fromTexture(tex, path);
}

engine::ObjectRef sound(engine::World& w, const std::string& name, const std::string& clip, bool loop,
                        GameObject* parent) {
    GameObject& o = w.createObject(name, parent);
    auto& src = o.addComponent<engine::AudioSource>();
    src.clip = engine::AudioClip::load("Sounds/" + clip);
    src.setLoop(loop);
    return engine::ObjectRef(&o);
}

namespace {

// Draw order of the world (higher on top).
namespace order {
constexpr int kRoad = -100, kCurve = -90, kBridge = -80, kRoadMarking = -75, kSkyline = -70, kOil = -60;
constexpr int kItems = 5, kHazards = 6, kTraffic = 19, kPlayer = 20, kSmoke = 21, kHazardTops = 25;
constexpr int kBridgeCover = 30, kHints = 28, kEffects = 40, kIcons = 45;
}  // namespace order

// A picture sized to a width in world units (and, when given, a height: stretched to it).
engine::SpriteRenderer& drawPicture(GameObject& o, std::shared_ptr<engine::Sprite> sprite, float width, int sortingOrder,
                                    float height = 0) {
    auto& sr = o.addComponent<engine::SpriteRenderer>();
    sr.sprite = std::move(sprite);
    sr.sortingOrder = sortingOrder;
    if (sr.sprite && width > 0) {
        const Vec2 size = sr.sprite->worldSize();
        const float sx = width / std::max(0.01f, size.x);
        const float sy = height > 0 ? height / std::max(0.01f, size.y) : sx;
        o.transform().localScale = {sx, sy, 1};
    }
    return sr;
}

// A world object (or template part) with a picture.
GameObject& worldSprite(engine::World& w, const std::string& name, std::shared_ptr<engine::Sprite> sprite, Vec3 at,
                        float width, int sortingOrder, GameObject* parent = nullptr, float height = 0) {
    GameObject& o = w.createObject(name, parent);
    o.transform().localPosition = at;
    drawPicture(o, std::move(sprite), width, sortingOrder, height);
    return o;
}

engine::Rigidbody2D& body(GameObject& o, float gravityScale, bool freezeRotation = true) {
    auto& rb = o.addComponent<engine::Rigidbody2D>();
    rb.setGravityScale(gravityScale);
    rb.setFreezeRotation(freezeRotation);
    return rb;
}

engine::BoxCollider2D& box(GameObject& o, Vec2 size, Vec2 offset = {}, bool trigger = false) {
    auto& c = o.addComponent<engine::BoxCollider2D>();
    c.size = size;
    c.offset = offset;
    c.isTrigger = trigger;
    return c;
}

// ---------------------------------------------------------------- layout of the world

// The pickups: a falling body (its fall rate follows the speed step) and a solid collider.
struct ItemLayout {
    const char* name;
    const char* tag;
    const char* picture;
    Color fallback;
    float width;
    engine::ObjectRef RoadMove::*field;
};
const ItemLayout kPickups[] = {
    {"tank", "Items", "Sprites/GasCan", Color::rgb(230, 57, 70), 0.45f, &RoadMove::tank},
    {"Wrench", "Fix", "Sprites/Fix", Color::rgb(245, 166, 35), 0.45f, &RoadMove::Wrench},
    {"Turbo", "Turbo", "Sprites/Turbo", Color::rgb(47, 128, 237), 0.45f, &RoadMove::Turbo},
};

// Cones and men at work are placed at the road object's height, mid-screen: their picture and
// collider sit this far above their origin, where the screen ends, so they come in from the top.
constexpr float kHazardLift = 5.5f;
struct HazardLayout {
    const char* name;
    const char* tag;
    const char* picture;
    Color fallback;
    float width;
    engine::ObjectRef RoadMove::*field;
    engine::ObjectRef RoadMove::*ghostField;
};
const HazardLayout kHazards[] = {
    {"cones", "Cones", "Sprites/trafficcone", Color::rgb(255, 140, 26), 0.42f, &RoadMove::cones, &RoadMove::conesGhost},
    {"manAtWork", "ManAtWork", "Sprites/ManAtWork", Color::rgb(255, 210, 63), 0.55f, &RoadMove::manAtWork,
     &RoadMove::manAtWorkGhost},
};

// The opponents: 4 cars, 5 special cars, 5 trucks, by picture and width.
constexpr float kTrafficCarWidth = 0.62f, kTruckWidth = 0.74f;

// Road features: width of the road's pictures and the length a bridge is drawn to.
constexpr float kRoadWidth = 5.8f;
constexpr float kBridgeLength = 9.f;
constexpr float kCurveLength = 20.1f;       // one road texture
constexpr float kBridgeDeckHalf = 1.54f;    // the road's half width
constexpr float kNarrowDeckHalf = 0.75f;    // the one lane of a narrow bridge
constexpr float kBannerOffsetX = -0.486f;   // the banner's centre over the road from its placing x

// Clean-up colliders: below the screen ("Destroyer", silent), beside the road (opponents pushed off
// it explode), and the effects collector above the screen.
struct BroomLayout {
    const char* name;
    Vec3 at;
    Vec2 size;
};
const BroomLayout kBrooms[] = {
    {"Destroyer", {0.2f, -9.6f, 0}, {9.f, 1.f}},
    {"BroomLeft", {-2.7f, -2.f, 0}, {1.f, 22.f}},
    {"BroomRight", {3.1f, -2.f, 0}, {1.f, 22.f}},
};
constexpr Vec3 kCollectorAt{0.2f, 8.6f, 0};
constexpr Vec2 kCollectorSize{9.f, 1.f};

// Roadside pictures carry a small collider in their middle: the bottom clean-up collider removes
// them once they have scrolled past (a wide one would meet the colliders beside the road).
constexpr Vec2 kSceneryCollider{0.5f, 0.5f};

// The turbo icon's way points: up from the car, then down to the turbo button.
constexpr Vec3 kTurboWayPoints[] = {{0.9f, -2.6f, 0}, {-0.9f, -4.2f, 0}, {-1.95f, -6.25f, 0}};

}  // namespace

// ---------------------------------------------------------------- camera, road, car

World buildWorld(engine::World& w) {
    GameObject& camObj = w.createObject("Main Camera");
    camObj.tag = "MainCamera";
    camObj.transform().localPosition = {kCameraX, kCameraY, -10};
    auto& cam = camObj.addComponent<engine::Camera>();
    cam.orthographicSize = kCameraSize;
    cam.backgroundColor = Color::rgb(60, 120, 60);
    camObj.addComponent<CameraStretch>();

    GameObject& road = w.createObject("Road");
    road.transform().localPosition = {0.2f, 0, 0};
    auto& roadRenderer = road.addComponent<engine::MeshRenderer>();
    roadRenderer.size = {kRoadWidth, 14.4f};
    roadRenderer.sortingOrder = order::kRoad;
    roadRenderer.material = engine::loadMaterial("Sprites/Panorami/Materials/PanoramaRoadHILLS");
    if (!roadRenderer.material) {
        roadRenderer.material = std::make_shared<engine::Material>();
        roadRenderer.material->color = Color::rgb(75, 81, 90);
    }
    // One texture height is 20.1 world units: it scrolls by a third of its height per km, as the
    // objects on the road scroll by 6.7 units per km.
    roadRenderer.material->mainTextureScale = {1, 14.4f / 20.1f};
    road.addComponent<dbManager>();
    auto& rm = road.addComponent<RoadMove>();

    GameObject& carObj = w.createObject("carSelected");
    carObj.tag = "PlayerCar";
    carObj.layer = layer::kPlayer;
    carObj.transform().localPosition = {0.2f, kCarY, -9};
    auto& carBody = body(carObj, 0);
    carBody.setFreezePositionY(true);
    auto carSprite = clsOptions::carNameSelected ? clsOptions::carNameSelected
                                                 : picture("Sprites/blue", Color::rgb(47, 128, 237), 60, 120);
    GameObject& carPicture = worldSprite(w, "CarSelected", carSprite, {0, 0, 0}, kCarWidth, order::kPlayer, &carObj);
    box(carObj, carSprite ? carSprite->worldSize() * carPicture.transform().localScale.x : Vec2{0.6f, 1.2f});
    auto& car = carObj.addComponent<carController>();
    car.cam = &cam;
    car.Road = &road;
    car.CarSelected = &carPicture;
    rm.carSelected = &carObj;

    // Steering hints of the swipe mode (world pictures, parked below the car).
    const Vec3 park{carController::kParkX, carController::kParkY, -9.6f};
    auto hint = picture("Sprites/Fingerprint", Color::rgb(255, 255, 255, 120), 32, 32);
    GameObject& fp = worldSprite(w, "fingerprints", hint, park, 0.7f, order::kHints + 2);
    GameObject& fpStart = worldSprite(w, "fingerprintsStart", hint, park, 0.4f, order::kHints + 1);
    GameObject& fpSlider = worldSprite(w, "fingerprintsSlider", picture("Sprites/BarSegment"), park, 1.9f, order::kHints);
    for (GameObject* o : {&fp, &fpStart, &fpSlider})
        if (auto* sr = o->getComponent<engine::SpriteRenderer>()) sr->color = Color::rgb(255, 255, 255, 150);
    rm.fingerprints = &fp;
    rm.fingerprintsStart = &fpStart;
    rm.fingerprintsSlider = &fpSlider;

    return World{w, cam, road, rm, carObj, car, carSprite};
}

// ---------------------------------------------------------------- traffic

void buildTraffic(const World& s) {
    engine::World& w = s.world;
    GameObject& spawnerObj = w.createObject("spawner");
    spawnerObj.transform().localPosition = {0.2f, 6.f, 0};
    auto& spawner = spawnerObj.addComponent<carSpawner>();
    s.rm.spawner = &spawnerObj;

    auto opponent = [&](const std::string& picture, float width) -> engine::ObjectRef {
        GameObject& t = w.createTemplate(picture);
        t.tag = "Enemy Car";
        t.layer = layer::kTraffic;
        auto sprite = gz::picture("Sprites/" + picture, Color::rgb(120, 120, 130), 60, 120);
        drawPicture(t, sprite, width, order::kTraffic);
        body(t, 0);
        // The collider in the object's own units (the picture's size before the scale).
        box(t, sprite ? sprite->worldSize() * 0.96f : Vec2{0.6f, 1.2f});
        auto& engineSound = t.addComponent<engine::AudioSource>();
        engineSound.clip = engine::AudioClip::load("Sounds/OpponentEngine");
        engineSound.setLoop(true);
        engineSound.setVolume(0.5f);
        t.addComponent<EnemyController>();
        return &t;
    };
    for (int i = 1; i <= 4; ++i) spawner.cars.push_back(opponent(fmt::format("TrafficCar{}", i), kTrafficCarWidth));
    for (int i = 1; i <= 5; ++i) spawner.specialCars.push_back(opponent(fmt::format("TrafficSpecial{}", i), kTrafficCarWidth));
    for (int i = 1; i <= 5; ++i) spawner.trucks.push_back(opponent(fmt::format("TrafficTruck{}", i), kTruckWidth));
}

// ---------------------------------------------------------------- the road's templates

void buildRoadTemplates(const World& s) {
    engine::World& w = s.world;
    RoadMove& rm = s.rm;

    for (const ItemLayout& it : kPickups) {
        GameObject& t = w.createTemplate(it.name);
        t.tag = it.tag;
        t.layer = layer::kItems;
        auto& sr = drawPicture(t, picture(it.picture, it.fallback), it.width, order::kItems);
        body(t, 0.067f);
        box(t, sr.sprite ? sr.sprite->worldSize() : Vec2{0.5f, 0.5f});
        rm.*it.field = &t;
    }

    // Oil lies on the asphalt and scrolls with it; cars slide when they leave it.
    GameObject& oil = w.createTemplate("oil");
    oil.tag = "Oil";
    oil.layer = layer::kHazards;
    auto& oilSr = drawPicture(oil, picture("Sprites/Oil", Color::rgb(20, 20, 20)), 0.8f, order::kOil);
    box(oil, oilSr.sprite ? oilSr.sprite->worldSize() * 0.8f : Vec2{0.6f, 0.6f}, {}, true);
    oil.addComponent<TriggerController>();
    oil.addComponent<RoadScroll>().Road = &s.road;
    auto& oilSound = oil.addComponent<engine::AudioSource>();
    oilSound.clip = engine::AudioClip::load("Sounds/Oil");
    rm.oil = &oil;

    for (const HazardLayout& hz : kHazards) {
        GameObject& t = w.createTemplate(hz.name);
        t.tag = hz.tag;
        t.layer = layer::kHazards;
        auto sprite = picture(hz.picture, hz.fallback);
        GameObject& pic = worldSprite(w, "Picture", sprite, {0, kHazardLift, 0}, hz.width, order::kHazards, &t);
        box(t, sprite ? sprite->worldSize() * pic.transform().localScale.x * 0.8f : Vec2{0.4f, 0.4f}, {0, kHazardLift});
        rm.*hz.field = &t;
        // The companion: the same sign drawn faintly over the cars that pass it.
        GameObject& ghost = w.createTemplate(std::string(hz.name) + "Ghost");
        auto& ghostPicture = worldSprite(w, "Picture", sprite, {0, kHazardLift, 0}, hz.width, order::kHazardTops, &ghost);
        ghostPicture.getComponent<engine::SpriteRenderer>()->color = Color::rgb(255, 255, 255, 90);
        rm.*hz.ghostField = &ghost;
    }

    // Bridges: the deck over the water, its companion with the rails that opponents run into, and
    // the cover (the parapets, drawn over the cars).
    GameObject& bridge = w.createTemplate("Bridge");
    bridge.tag = "bridge";
    worldSprite(w, "Picture", picture("Sprites/BridgeWood"), {}, kRoadWidth, order::kBridge, &bridge, kBridgeLength);
    rm.Bridge = &bridge;
    GameObject& ghost = w.createTemplate("BridgeGhost");
    ghost.tag = "bridge";
    ghost.layer = layer::kHazards;
    for (float side : {-1.f, 1.f}) box(ghost, {1.f, kBridgeLength}, {side * (kBridgeDeckHalf + 0.5f), 0});
    rm.BridgeGhost = &ghost;
    GameObject& cover = w.createTemplate("BridgeCover");
    worldSprite(w, "Picture", picture("Sprites/CoverBridgeWood"), {}, kRoadWidth, order::kBridgeCover, &cover, kBridgeLength);
    rm.BridgeCover = &cover;
    // The narrow bridge: one lane; a car that hits its sides ends the race, opponents explode.
    GameObject& narrow = w.createTemplate("BridgeNarrow");
    narrow.tag = "bridge";
    narrow.layer = layer::kHazards;
    worldSprite(w, "Picture", picture("Sprites/NarrowWood"), {}, kRoadWidth, order::kBridge, &narrow, kBridgeLength);
    for (float side : {-1.f, 1.f}) box(narrow, {2.f, kBridgeLength}, {side * (kNarrowDeckHalf + 1.f), 0});
    narrow.addComponent<Broom>();
    rm.BridgeNarrow = &narrow;
    auto alert = [&](const char* name) -> engine::ObjectRef {
        GameObject& t = w.createTemplate(name);
        t.tag = "Panorama";
        t.layer = layer::kScenery;
        drawPicture(t, picture(std::string("Sprites/") + name), kRoadWidth, order::kRoadMarking);
        box(t, kSceneryCollider);
        return &t;
    };
    rm.BridgeAlert = alert("BridgeAlert");
    rm.BridgeNarrowAlert = alert("BridgeNarrowAlert");
    rm.BridgeAlertAudio = sound(w, "BridgeAlertAudio", "BridgeAlert");
    rm.BridgeNarrowAlertAudio = sound(w, "BridgeNarrowAlertAudio", "BridgeNarrowAlert");

    // Curves: the bent road (its picture comes from the file storage) and its companion carrying
    // the two edges (shaped when a curve is placed, by the way it bends).
    GameObject& curve = w.createTemplate("Curve");
    auto& curvePicture = w.createObject("Picture", &curve);
    auto& curveSr = curvePicture.addComponent<engine::SpriteRenderer>();
    curveSr.sortingOrder = order::kCurve;
    // The storage pictures are 512 x 1024: drawn over one road texture.
    curvePicture.transform().localScale = {kRoadWidth / 5.12f, kCurveLength / 10.24f, 1};
    rm.Curve = &curve;
    GameObject& curveGhost = w.createTemplate("CurveGhost");
    for (const char* side : {"EdgeLeft", "EdgeRight"}) {
        GameObject& edge = w.createObject(side, &curveGhost);
        edge.layer = layer::kHazards;
        auto& poly = edge.addComponent<engine::PolygonCollider2D>();
        poly.isTrigger = true;
        edge.addComponent<CurveController>();
        auto& edgeSound = edge.addComponent<engine::AudioSource>();
        edgeSound.clip = engine::AudioClip::load("Sounds/CurveEdge");
    }
    rm.CurveGhost = &curveGhost;

    // Scenery near the finish: the finish town's skyline and the end banner.
    GameObject& city = w.createTemplate("city");
    city.tag = "Panorama";
    city.layer = layer::kScenery;
    drawPicture(city, nullptr, 0, order::kSkyline);
    city.transform().localScale = {1.1f, 1.1f, 1};
    box(city, kSceneryCollider);
    rm.city = &city;
    GameObject& banner = w.createTemplate("endStage");
    auto& bannerPicture = w.createObject("Picture", &banner);
    bannerPicture.transform().localPosition = {kBannerOffsetX, 0, 0};
    bannerPicture.transform().localScale = {0.7f, 0.7f, 1};
    bannerPicture.addComponent<engine::SpriteRenderer>().sortingOrder = order::kSkyline + 1;
    rm.endStage = &banner;

    // The start town's skyline, copied at the start just behind the car.
    GameObject& skyline = w.createTemplate("StartSkyline");
    skyline.tag = "Panorama";
    skyline.layer = layer::kScenery;
    auto& skySr = skyline.addComponent<engine::SpriteRenderer>();
    skySr.sortingOrder = order::kSkyline;
    skyline.transform().localScale = {1.1f, 1.1f, 1};
    box(skyline, kSceneryCollider);
    rm.StartSkyline = &skyline;

    // Clean-up colliders: bodies that hold still (contacts need a moving body on one side).
    for (const BroomLayout& b : kBrooms) {
        GameObject& o = w.createObject(b.name);
        o.layer = layer::kBrooms;
        o.transform().localPosition = b.at;
        auto& rb = body(o, 0);
        rb.setFreezePositionX(true);
        rb.setFreezePositionY(true);
        box(o, b.size);
        o.addComponent<Broom>();
    }
    GameObject& collector = w.createObject("ItemsCollector");
    collector.layer = layer::kCollector;
    collector.transform().localPosition = kCollectorAt;
    auto& crb = body(collector, 0);
    crb.setFreezePositionX(true);
    crb.setFreezePositionY(true);
    box(collector, kCollectorSize);
    collector.addComponent<ItemsCollector>();
}

// ---------------------------------------------------------------- effects and the car's sounds

void buildEffects(const World& s) {
    engine::World& w = s.world;
    carController& car = s.car;
    auto effect = [&](const char* name, const char* pic, float width, int sortingOrder) -> GameObject& {
        GameObject& t = w.createTemplate(name);
        t.tag = "FX";
        drawPicture(t, picture(pic), width, sortingOrder);
        return t;
    };
    GameObject& explosion = effect("explosion", "Sprites/Explosion", 1.3f, order::kEffects);
    car.explosion = &explosion;
    for (auto* b : w.findObjectsOfType<Broom>(true)) b->explosion = &explosion;
    if (auto* narrow = s.rm.BridgeNarrow.get())
        if (auto* b = narrow->getComponent<Broom>()) b->explosion = &explosion;

    GameObject& smoke = w.createTemplate("smoke");
    smoke.tag = "smoke";
    worldSprite(w, "Picture", picture("Sprites/Smoke"), {}, 0.35f, order::kSmoke, &smoke);
    // Puffs that leave the car and fall behind it down the road, thinning out.
    auto& trail = smoke.addComponent<engine::ParticleSystem>();
    trail.sprite = picture("Sprites/Smoke");
    trail.startColor = Color::rgb(190, 190, 190, 200);
    trail.startSize = 0.28f;
    trail.startSpeed = 1.8f;
    trail.speedVariation = 0.3f;
    trail.startLifetime = 0.9f;
    trail.direction = {0, -1};
    trail.spreadAngle = 28;
    trail.emissionRate = 14;
    trail.sortingOrder = order::kSmoke;
    car.smoke = &smoke;

    // Pickup icons float up from the car to the collector above the screen.
    auto icon = [&](const char* name, const char* pic) -> engine::ObjectRef {
        GameObject& t = effect(name, pic, 0.5f, order::kIcons);
        t.layer = layer::kScenery;
        body(t, -0.35f);
        box(t, {0.4f, 0.4f});
        return &t;
    };
    car.AddGas = icon("AddGas", "Sprites/GasCan");
    car.Repair = icon("Repair", "Sprites/Fix");
    car.CollectTurbo = &effect("CollectTurbo", "Sprites/Turbo", 0.55f, order::kIcons);
    engine::ObjectRef* wayPoints[] = {&car.EndCollectTurbo1, &car.EndCollectTurbo2, &car.EndCollectTurbo3};
    for (int i = 0; i < 3; ++i) {
        GameObject& p = w.createObject(fmt::format("EndCollectTurbo{}", i + 1));
        p.transform().localPosition = kTurboWayPoints[i];
        *wayPoints[i] = &p;
    }

    car.GasCanAudio = sound(w, "GasCanAudio", "GasCan");
    car.AutoRepairAudio = sound(w, "AutoRepairAudio", "AutoRepair");
    car.TurboCollectAudio = sound(w, "TurboCollectAudio", "TurboCollect");
    car.ManAtWorkAudio = sound(w, "ManAtWorkAudio", "ManAtWork");
    car.ConesAudio = sound(w, "ConesAudio", "Cones");
    car.AutoCrashAudio = sound(w, "AutoCrashAudio", "AutoCrash");
    car.AutoDeathCrashAudio = sound(w, "AutoDeathCrashAudio", "AutoDeathCrash");
    car.AutoCollisionAudio = sound(w, "AutoCollisionAudio", "AutoCollision");
    for (auto* b : w.findObjectsOfType<Broom>(true)) b->AutoCrashAudio = car.AutoCrashAudio;

    // Sounds and firework effects of the race controller.
    RoadMove& rm = s.rm;
    rm.CarSpeedAudio = sound(w, "CarSpeedAudio", "CarSpeed", true);
    rm.TrafficLightAudio = sound(w, "TrafficLightAudio", "TrafficLight");
    rm.FireworksDeath = sound(w, "FireworksDeath", "FireworksDeath");
    rm.FireworksBirth = sound(w, "FireworksBirth", "FireworksBirth");
    for (int i = 0; i < 5; ++i) rm.EndAudio[static_cast<std::size_t>(i)] = sound(w, fmt::format("EndAudio{}", i + 1), "Token");
    struct Fireworks {
        const char* name;
        Color color;
        float x;
        engine::Ref<engine::ParticleSystem> RoadMove::*field;
    };
    const Fireworks fireworks[] = {{"fireworksParticleRed", Color::rgb(230, 57, 70), -0.8f, &RoadMove::fireworksParticleRed},
                                   {"fireworksParticleBlue", Color::rgb(47, 128, 237), 0.2f, &RoadMove::fireworksParticleBlue},
                                   {"fireworksParticleYellow", Color::rgb(255, 210, 63), 1.2f, &RoadMove::fireworksParticleYellow}};
    for (const auto& f : fireworks) {
        GameObject& o = w.createObject(f.name);
        o.transform().localPosition = {f.x, 1.f, -9.8f};
        auto& ps = o.addComponent<engine::ParticleSystem>();
        ps.playOnAwake = false;
        ps.emissionRate = 0;
        // Shells bursting over the finish: sparks flying out from one point, falling and fading.
        ps.sprite = picture("Sprites/Spark");
        ps.startColor = f.color;
        ps.startSize = 0.26f;
        ps.startSpeed = 3.2f;
        ps.speedVariation = 0.55f;
        ps.startLifetime = 1.2f;
        ps.spreadAngle = 360;
        ps.gravity = {0, -1.2f};
        ps.burstInterval = 0.55f;
        ps.burstArea = {1.1f, 0.8f};
        ps.sortingOrder = order::kEffects;
        rm.*f.field = &ps;
    }
    // Confetti from both sides of the finish for a second place.
    auto confetti = [&](const char* name, float x, float towards) {
        GameObject& o = w.createObject(name);
        o.transform().localPosition = {x, -1.5f, -9.8f};
        auto& ps = o.addComponent<engine::ParticleSystem>();
        ps.playOnAwake = false;
        ps.emissionRate = 0;
        ps.sprite = picture("Sprites/Confetti");
        ps.startColor = Color::rgb(255, 255, 255);
        ps.startSpeed = 4.5f;
        ps.startSize = 0.12f;
        ps.startLifetime = 2.5f;
        ps.direction = {towards, 1.6f};
        ps.spreadAngle = 50;
        ps.gravity = {0, -2.5f};
        ps.sortingOrder = order::kEffects + 1;
        return engine::Ref<engine::ParticleSystem>(&ps);
    };
    rm.confettiDx = confetti("confettiDx", 2.2f, -1.f);
    rm.confettiSx = confetti("confettiSx", -1.8f, 1.f);
    rm.ConfettiAudio = sound(w, "ConfettiAudio", "Confetti");
}

}  // namespace race::gz
