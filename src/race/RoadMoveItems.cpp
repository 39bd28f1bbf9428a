// RoadMove, the items and hazards it places on the road: fuel cans at a fixed interval, and oil
// slicks, wrenches, turbo charges, cones and men at work at the kilometre marks drawn at race start,
// each kind with a minimum distance between two of its kind. Near bridges the lateral position is
// narrowed to the lane the bridge leaves open; cones and men at work wait around narrow bridges.
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/engine/Time.hpp"
#include "platform/engine/World.hpp"
#include "race/RaceRules.hpp"
#include "race/RoadMove.hpp"

namespace {

// Items are placed this far above the road object, where the screen ends.
constexpr float kAhead = 5.f;
constexpr float kItemZ = -8.5f;
constexpr float kRepairZ = -8.2f;  // wrenches and turbo charges lie above the other items

constexpr float kOilEvery = 5.f, kWrenchEvery = 30.f, kTurboEvery = 10.f, kConesEvery = 5.f, kMenEvery = 5.f;
constexpr float kTankEvery = 20.f;

// The first due mark (not 0, reached) of a kind, or nullptr.
float* dueMark(std::vector<float>& marks, float km) {
    for (float& m : marks)
        if (m != 0 && km >= m) return &m;
    return nullptr;
}

}  // namespace

float RoadMove::pickupX(Lane road) {
    const Lane first = narrowBridgeNear() ? kNarrowBridgeLane : road;
    float x = race::randomRange(rng, first.x1, first.x2);
    if (bridgeNear()) x = race::randomRange(rng, kBridgeLane.x1, kBridgeLane.x2);
    return x;
}

engine::GameObject* RoadMove::placeItem(const ObjectRef& templ, float x, float y, float zOffset) {
    if (!templ) return nullptr;
    const engine::Vec3 at{x, y, transform().position().z + zOffset};
    return &gameObject().world().instantiate(*templ, at, transform().rotation());
}

void RoadMove::fuelCans() {
    if (fTankStep > 0) return;
    const float x = pickupX(kFuelRoad);
    placeItem(tank, x, transform().position().y + kAhead, kItemZ);
    fTankStep = kTankEvery;
    race::raceEvent("fuel can x={:.2f}", x);
}

void RoadMove::itemsAndHazards() {
    oilSlicks();
    wrenchesOrTurbo(randomWrench, fDistanceWrench, kWrenchEvery, clsOptions::percentageHealthCar != 100, Wrench,
                    "wrench");
    wrenchesOrTurbo(randomTurbo, fDistanceTurbo, kTurboEvery, clsOptions::nTurbo != clsOptions::nMaxTurbo, Turbo,
                    "turbo");
    narrowBridgeWindow();
    conesAndMenAtWork(engine::time().deltaTime);
}

void RoadMove::oilSlicks() {
    if (fDistanceOil > 0 || narrowBridgeNear()) return;
    float* mark = dueMark(randomOilScum, fKmPercorsi);
    if (!mark) return;
    const float x = race::randomRange(rng, kItemRoad.x1, kItemRoad.x2);
    placeItem(oil, x, transform().position().y + kAhead, kItemZ);
    *mark = 0;
    fDistanceOil = kOilEvery;
    race::raceEvent("oil x={:.2f}", x);
}

// Wrenches and turbo charges: a due mark is used up whether or not the car wants one (full health,
// full turbo charges), so a mark that falls due then is dropped.
void RoadMove::wrenchesOrTurbo(std::vector<float>& marks, float& cooldown, float minDistance, bool wanted,
                               const ObjectRef& templ, const char* what) {
    if (cooldown > 0) return;
    float* mark = dueMark(marks, fKmPercorsi);
    if (!mark) return;
    if (wanted) {
        const float x = pickupX(kItemRoad);
        placeItem(templ, x, transform().position().y + kAhead, kRepairZ);
        race::raceEvent("{} x={:.2f}", what, x);
    } else {
        race::raceEvent("{} dropped (not needed)", what);
    }
    *mark = 0;
    cooldown = minDistance;
}

void RoadMove::narrowBridgeWindow() {
    if (!clsStages::kmBridgeNarrowList) return;
    for (int k : *clsStages::kmBridgeNarrowList) {
        const float K = static_cast<float>(k);
        if (fKmPercorsi < K - 1.f || fKmPercorsi > K + 4.f) {
            showItem = true;
            continue;
        }
        showItem = false;
        return;
    }
}

void RoadMove::conesAndMenAtWork(float dt) {
    const float roadY = transform().position().y;
    struct Kind {
        std::vector<float>& marks;
        float& cooldown;
        float every;
        Lane lane;
        const ObjectRef& templ;
        const ObjectRef& ghost;
        ObjectRef& instance;
        ObjectRef& ghostInstance;
        engine::Vec3& at;
        const char* what;
    };
    Kind kinds[] = {
        {randomCones, fDistanceCones, kConesEvery, kItemRoad, cones, conesGhost, conesInstance, conesGhostInstance,
         vecCones, "cones"},
        {randomManAtWork, fDistanceManAtWork, kMenEvery, kMenAtWorkLane, manAtWork, manAtWorkGhost, manAtWorkInstance,
         manAtWorkGhostInstance, vecManAtWork, "men at work"},
    };
    for (Kind& k : kinds) {
        if (k.cooldown <= 0 && showItem)
            if (float* mark = dueMark(k.marks, fKmPercorsi)) {
                const float x = race::randomRange(rng, k.lane.x1, k.lane.x2);
                // At the road object's height (the templates carry their picture where the screen ends).
                k.at = {x, roadY, transform().position().z + kItemZ};
                k.instance = placeItem(k.templ, x, roadY, kItemZ);
                k.ghostInstance = placeItem(k.ghost, x, roadY, kItemZ);
                *mark = 0;
                k.cooldown = k.every;
                race::raceEvent("{} x={:.2f}", k.what, x);
            }
        // Only the last pair placed is moved; an earlier one has left the screen by then.
        if (k.instance && k.ghostInstance) {
            k.at = {k.instance->transform().position().x, k.at.y + roadTravel(dt), 0};
            k.instance->transform().setPosition(k.at);
            k.ghostInstance->transform().setPosition(k.at);
        }
    }
}
