// RoadMove, the road's features: bridges and narrow bridges (announced by an alert on the road and a
// blinking sign, placed at their kilometre, narrowing the car's and the opponents' lateral range
// while they pass) and curves (opponents come three times less often while a curve is on the road;
// its edges are the curve's own, see CurveController).
#include <spdlog/spdlog.h>

#include <cmath>

#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/Time.hpp"
#include "platform/engine/World.hpp"
#include "race/RaceServices.hpp"
#include "race/RoadMove.hpp"
#include "race/SceneHelpers.hpp"
#include "race/carController.hpp"
#include "race/carSpawner.hpp"

using engine::Vec3;
using race::show;

namespace {

// The values index the kinds table in nextOfKind, so their order and the order of its rows must
// change together.
enum Kind { kBridge = 0, kNarrow = 1, kCurve = 2 };

// Heights (world units) at which the road's features enter, act and go.
constexpr float kEnterY = 15.08f, kCurveEnterY = 30.16f, kCurveX = 0.21f;
constexpr float kAlertX = 0.198f, kAlertAbove = 6.f, kAlertY = 18.f, kSignY = -2.f;
constexpr float kSignOffY = 8.5f, kNarrowY = 6.f, kSpawnAgainY = -2.f, kWidenY = -13.f, kGoneY = -18.f;
constexpr float kCurveGoneY = -32.f;
constexpr float kCurveSpawnMultiplier = 3.f;
constexpr float kCoverZ = -9.9f;

// Changes the template, not a placed object, so it has to run before the template is instantiated
// for the new copy to carry the picture. A missing template or renderer is passed over.
void setPicture(const engine::ObjectRef& templ, const std::string& picture) {
    if (!templ) return;
    if (auto* sr = templ->getComponentInChildren<engine::SpriteRenderer>(true)) sr->sprite = engine::Resources::loadSprite(picture);
}

// The edges of a curve, on the curve's companion: two convex outlines of the ground beside the bent
// road, one on each side. The curve picture bends the road's centre by amp × sin²(π t) over its
// height (t from its bottom to its top); an edge follows the road's border over the middle half of
// the bend, where that border is straight enough for one convex outline, and lies a little outside
// it so that only a car clearly off the road touches it.
void shapeCurveEdges(engine::GameObject& ghost, bool right) {
    constexpr float kHalfWidth = 1.54f;   // half the road's width
    constexpr float kAmp = 1.09f;         // how far the bend takes the road's centre
    constexpr float kHeight = 20.1f;      // the curve picture's height
    constexpr float kMargin = 0.2f;
    constexpr float kFar = 3.5f;
    constexpr float kPi = 3.14159265f;
    const float sign = right ? 1.f : -1.f;
    // The centre is unmoved at both ends of the picture and furthest out in the middle. For a
    // right curve t = 0.25 gives 0.545 and t = 0.5 gives 1.09; a left curve gives the same values
    // negated.
    auto centre = [&](float t) { return sign * kAmp * std::pow(std::sin(kPi * t), 2.f); };
    // Puts t on the companion's own vertical axis with zero at its middle: t = 0.25 gives -5.025
    // and t = 0.75 gives 5.025.
    auto yOf = [&](float t) { return (t - 0.5f) * kHeight; };
    for (const char* side : {"EdgeLeft", "EdgeRight"}) {
        engine::GameObject* edge = ghost.findChild(side);
        if (!edge) continue;
        auto* poly = edge->getComponent<engine::PolygonCollider2D>();
        if (!poly) continue;
        // Index 4 is the first letter after "Edge", which tells the two names apart; renaming the
        // children would break this test.
        const bool left = side[4] == 'L';
        const float s = left ? -1.f : 1.f;
        auto border = [&](float t) { return centre(t) + s * (kHalfWidth + kMargin); };
        std::vector<engine::Vec2> pts;
        // The border follows the bend on the side the road leaves; on the side it bends towards, the
        // ground beside it is the chord of the border.
        const bool follows = left == right;
        if (follows) {
            // Six samples at t = 0.25, 0.35, up to 0.75. On the left edge of a right curve the
            // border runs from x = -1.195 to about -0.65 near the middle and back, bulging away
            // from the far side at -3.5, which keeps the outline convex.
            for (int i = 0; i <= 5; ++i) {
                const float t = 0.25f + 0.5f * static_cast<float>(i) / 5.f;
                pts.push_back({border(t), yOf(t)});
            }
        } else {
            pts.push_back({border(0.25f), yOf(0.25f)});
            pts.push_back({border(0.75f), yOf(0.75f)});
        }
        // The border points run from bottom to top, so the far side is added top first; the other
        // order would make the outline cross itself.
        pts.push_back({s * kFar, yOf(0.75f)});
        pts.push_back({s * kFar, yOf(0.25f)});
        poly->points = pts;
    }
}

}  // namespace

// The distance the road's features move in this frame, negative because they come down the screen.
// With dt 0.02, velocity 0.5 and percentageEngine 1 it is -0.067; at velocity 0 they stand still.
float RoadMove::roadTravel(float dt) const { return dt * velocity * clsOptions::percentageEngine * (-6.7f); }

void RoadMove::carLimits(Lane lane) {
    if (auto* c = car()) c->changeCarPositionClamp(lane.x1, lane.x2);
}

void RoadMove::spawnRange(Lane lane) {
    if (auto* s = spawnerComponent()) s->changeSpawnPosition(lane.x1, lane.x2);
}

// The next one of a kind, once one of that kind has been entered: its counter becomes the distance
// from the one just reached. A kilometre without a usable picture name is skipped.
void RoadMove::nextOfKind(int kind) {
    // The members are references, so writing through k changes the counter, index and working list
    // of the chosen kind directly.
    struct K {
        std::vector<int>& own;
        const clsStages::IntList& km;
        const clsStages::TextList& names;
        float& step;
        int& index;
    };
    K kinds[] = {{kmBridgeList, clsStages::kmBridgeList, clsStages::spriteBridgeList, fBridgeStep, indexBridge},
                 {kmBridgeNarrowList, clsStages::kmBridgeNarrowList, clsStages::spriteBridgeNarrowList,
                  fBridgeNarrowStep, indexBridgeNarrow},
                 {kmCurveList, clsStages::kmCurveList, clsStages::spriteNameCurveList, fCurveStep, indexCurve}};
    K& k = kinds[kind];
    // -1 means that none of this kind lies ahead. It stays if the loop finds no usable entry, and
    // the entry and alert tests check for it first because -1 would also pass their <=
    // comparisons.
    k.step = -1;
    // Read before the index moves on. A negative index means none has been reached, so the
    // distance below is then the kilometre itself.
    const auto reached = k.index >= 0 ? clsStages::entry(k.km, static_cast<std::size_t>(k.index)) : std::nullopt;
    for (std::size_t h = 0; h < k.own.size(); ++h) {
        // Zero in the working list marks an entry already taken. The kilometres in clsStages are
        // left as they are, since the distances are worked out from them.
        if (k.own[h] == 0) continue;
        k.own[h] = 0;
        const auto km = clsStages::entry(k.km, h);
        const auto name = clsStages::entry(k.names, h);
        // The lists may differ in length, so either entry can be absent. The skipped entry is
        // already zeroed and the index has not moved, so the next candidate is still measured from
        // the feature last reached.
        if (!km || !name || !foundation::isSafePictureName(*name)) {
            spdlog::warn("Stage data: a road feature at list position {} has no usable picture name; skipped", h);
            continue;
        }
        // With kilometres 3, 7 and 12 and index 0 reached, this gives 7 - 3 = 4 and moves the
        // index to 1; the following call gives 12 - 7 = 5.
        k.step = static_cast<float>(*km - reached.value_or(0));
        k.index = static_cast<int>(h);
        if (kind == kBridge) spriteBridge = *name;
        if (kind == kNarrow) spriteBridgeNarrow = *name;
        // Bridges only keep the name here and load their picture on entry, while a curve's picture
        // is requested now, well before the curve is placed.
        if (kind == kCurve) dbManager::DownloadCurve(services(), *name);
        return;
    }
}

// ---------------------------------------------------------------- curves

void RoadMove::curves() {
    const float dt = engine::time().deltaTime;
    carSpawner* sp = spawnerComponent();
    if (fCurveStep != -1 && fCurveStep <= 4 && !bMultiplySpawn) {
        if (sp) sp->multiplier = kCurveSpawnMultiplier;
        bMultiplySpawn = true;
    }
    if (fCurveStep != -1 && fCurveStep <= 0 && !bCurve) {
        bCurve = true;
        offset.y = 0;
        if (Curve)
            if (auto* sr = Curve->getComponentInChildren<engine::SpriteRenderer>(true)) sr->sprite = clsOptions::spriteCurve;
        engine::World& w = gameObject().world();
        const Vec3 at{kCurveX, kCurveEnterY, kSceneryZ};
        if (Curve) curveInstance = &w.instantiate(*Curve, at, transform().rotation());
        if (CurveGhost) {
            curveGhostInstance = &w.instantiate(*CurveGhost, at, transform().rotation());
            const auto name = indexCurve >= 0 ? clsStages::entry(clsStages::spriteNameCurveList, static_cast<std::size_t>(indexCurve))
                                              : std::nullopt;
            const bool right = !name || name->find("Left") == std::string::npos;
            shapeCurveEdges(*curveGhostInstance, right);
            race::raceEvent("curve {} placed", name.value_or("?"));
        }
        vecCurve = {curveInstance ? curveInstance->transform().position().x : kCurveX, kCurveEnterY, kSceneryZ};
        nextOfKind(kCurve);
    }
    if (curveInstance) {
        vecCurve = {curveInstance->transform().position().x, vecCurve.y + roadTravel(dt), kSceneryZ};
        curveInstance->transform().setPosition(vecCurve);
        if (curveGhostInstance) curveGhostInstance->transform().setPosition(vecCurve);
        if (curveInstance->transform().position().y <= kCurveGoneY) {
            engine::World& w = gameObject().world();
            w.destroy(curveInstance.get());
            if (curveGhostInstance) w.destroy(curveGhostInstance.get());
            race::raceEvent("curve gone");
        }
    } else {
        if (sp) sp->multiplier = 1;
        bCurve = false;
        bMultiplySpawn = false;
    }
}

// ---------------------------------------------------------------- bridges

void RoadMove::bridges() {
    const float dt = engine::time().deltaTime;
    // Entry runs before motion so that a new bridge, created at the road's own position, is moved
    // to its entry height in the same frame.
    bridgeEntry();
    bridgeMotion(dt);
    narrowBridgeEntry();
    narrowBridgeMotion(dt);
}

void RoadMove::bridgeEntry() {
    if (fBridgeStep == -1 || fBridgeStep > 0) return;
    // The road holds one bridge at a time: the next one waits until the previous one has gone.
    if (bBridgeShow) return;
    offset.y = 0;
    setPicture(Bridge, "Sprites/" + spriteBridge);
    setPicture(BridgeGhost, "Sprites/" + spriteBridge);
    setPicture(BridgeCover, "Sprites/Cover" + spriteBridge);
    engine::World& w = gameObject().world();
    const Vec3 p = transform().position();
    const Vec3 at{p.x, p.y, kSceneryZ};
    const float rot = transform().rotation();
    if (Bridge) bridgeInstance = &w.instantiate(*Bridge, at, rot);
    if (BridgeGhost) bridgeGhostInstance = &w.instantiate(*BridgeGhost, at, rot);
    if (BridgeCover) bridgeCoverInstance = &w.instantiate(*BridgeCover, at, rot);
    spawnRange(kOnBridge);
    const float x = bridgeInstance ? bridgeInstance->transform().position().x : p.x;
    vecBridge = {x, kEnterY, kSceneryZ};
    vecBridgeCover = {x, kEnterY, kCoverZ};
    bBridgeShow = true;
    race::raceEvent("bridge {} placed", spriteBridge);
    nextOfKind(kBridge);
}

void RoadMove::bridgeMotion(float dt) {
    const float s = roadTravel(dt);
    if (bBridgeShow && !bStageEnd) {
        if (bridgeInstance) {
            const float x = bridgeInstance->transform().position().x;
            vecBridge = {x, vecBridge.y + s, 0};
            vecBridgeCover = {x, vecBridge.y + s, kCoverZ};
            bridgeInstance->transform().setPosition(vecBridge);
            if (bridgeGhostInstance) bridgeGhostInstance->transform().setPosition(vecBridge);
            if (bridgeCoverInstance) bridgeCoverInstance->transform().setPosition(vecBridgeCover);
            const float y = vecBridge.y;
            if (y <= kNarrowY) carLimits(kOnBridge);
            if (y <= kSignOffY) {
                show(BridgeSign, false);
                race::stopSound(BridgeAlertAudio);
            }
            if (y <= kWidenY) {
                spawnRange(kOpenRoad);
                carLimits(kOpenRoad);
            }
            if (y <= kGoneY) {
                engine::World& w = gameObject().world();
                for (auto* o : {bridgeInstance.get(), bridgeCoverInstance.get(), bridgeGhostInstance.get()})
                    if (o) w.destroy(o);
                race::raceEvent("bridge gone");
            }
        } else {
            bBridgeAlertShow = false;
            bSignShowed = false;
            bBridgeShow = false;
        }
    }
    alert({fBridgeStep, BridgeAlert, bridgeAlertInstance, vecBridgeAlert, bBridgeAlertShow, bSignShowed, BridgeSign,
           BridgeAlertAudio, "bridge"},
          s);
}

void RoadMove::narrowBridgeEntry() {
    if (fBridgeNarrowStep != -1 && fBridgeNarrowStep <= 3)
        if (auto* sp = spawnerComponent()) sp->StopSpawn();
    if (fBridgeNarrowStep == -1 || fBridgeNarrowStep > 0) return;
    // One narrow bridge at a time, as for bridges.
    if (bBridgeNarrowShow) return;
    offset.y = 0;
    setPicture(BridgeNarrow, "Sprites/" + spriteBridgeNarrow);
    const Vec3 p = transform().position();
    if (BridgeNarrow)
        bridgeNarrowInstance = &gameObject().world().instantiate(*BridgeNarrow, {p.x, p.y, kSceneryZ}, transform().rotation());
    vecBridgeNarrow = {bridgeNarrowInstance ? bridgeNarrowInstance->transform().position().x : p.x, kEnterY, kSceneryZ};
    bBridgeNarrowShow = true;
    race::raceEvent("narrow bridge {} placed", spriteBridgeNarrow);
    nextOfKind(kNarrow);
}

void RoadMove::narrowBridgeMotion(float dt) {
    const float s = roadTravel(dt);
    if (bBridgeNarrowShow && !bStageEnd) {
        if (bridgeNarrowInstance) {
            vecBridgeNarrow = {bridgeNarrowInstance->transform().position().x, vecBridgeNarrow.y + s, 0};
            bridgeNarrowInstance->transform().setPosition(vecBridgeNarrow);
            const float y = vecBridgeNarrow.y;
            if (y <= kSignOffY) {
                show(BridgeNarrowSign, false);
                race::stopSound(BridgeNarrowAlertAudio);
            }
            if (y <= kNarrowY) carLimits(kOnNarrowBridge);
            if (y <= kSpawnAgainY)
                if (auto* sp = spawnerComponent()) sp->StartSpawn();
            if (y <= kWidenY) {
                spawnRange(kOpenRoad);
                carLimits(kOpenRoad);
            }
            if (y <= kGoneY) {
                gameObject().world().destroy(bridgeNarrowInstance.get());
                race::raceEvent("narrow bridge gone");
            }
        } else {
            bBridgeNarrowAlertShow = false;
            bSignNarrowShowed = false;
            bBridgeNarrowShow = false;
        }
    }
    alert({fBridgeNarrowStep, BridgeNarrowAlert, bridgeNarrowAlertInstance, vecBridgeNarrowAlert, bBridgeNarrowAlertShow,
           bSignNarrowShowed, BridgeNarrowSign, BridgeNarrowAlertAudio, "narrow bridge"},
          s);
}

void RoadMove::alert(const Alert& a, float s) {
    if (a.step != -1 && a.step <= 5 && !a.placed) {
        if (a.templ)
            a.instance = &gameObject().world().instantiate(*a.templ, {kAlertX, transform().position().y + kAlertAbove, kSceneryZ},
                                                           transform().rotation());
        a.at = {a.instance ? a.instance->transform().position().x : kAlertX, kAlertY, kSceneryZ};
        a.placed = true;
        race::raceEvent("{} alert", a.what);
    }
    if (a.placed && !bStageEnd && a.instance) {
        a.at = {a.instance->transform().position().x, a.at.y + s, 0};
        a.instance->transform().setPosition(a.at);
        if (a.at.y <= kSignY && !a.signShowed) {
            show(a.sign, true);
            a.signShowed = true;
            startFlash(5.f, 0.5f, a.sign);
            race::playSound(a.audio);
        }
    }
}
