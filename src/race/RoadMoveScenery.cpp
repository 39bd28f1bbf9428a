// RoadMove, the road's scenery: the landscape (the road's material) changing through transition
// materials at the stage's change marks, the finish material of the last 3 km, the texture's
// scroll, and near the end the finish town's skyline and the end banner coming down the road.
#include <spdlog/spdlog.h>

#include <cctype>

#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/engine/Renderer.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/Time.hpp"
#include "platform/engine/World.hpp"
#include "race/RoadMove.hpp"
#include "race/carSpawner.hpp"

using engine::Vec3;

namespace {

// The two Y values are the heights scrolling starts from; kPlacedAbove only sets where the copy is
// created, before its position is overwritten.
constexpr float kSkylineX = 0.198f, kBannerX = 0.686f;
constexpr float kPlacedAbove = 5.f, kSkylineY = 5.f, kBannerY = 20.f;
constexpr double kStopTrafficBeforeEnd = 1.5;  // km

bool isRiver(const std::string& code) {
    // Upper-casing makes the match ignore case; the cast to unsigned char is needed because
    // toupper is undefined for negative char values.
    std::string up;
    for (char c : code) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return up == "RIVER";
}

// The landscape codes of the stage in order: start, then the three changes.
const std::string& landscapeCode(int i) {
    // Change n (1 to 3) leads from code n - 1 to code n, so callers pass 0 to 3.
    switch (i) {
        case 0: return clsStages::startPanorama;
        case 1: return clsStages::panorama2;
        case 2: return clsStages::panorama3;
        default: return clsStages::panorama4;
    }
}

}  // namespace

// Swaps the road's material only once the name, the renderer and the new material have all been
// checked; on false the road keeps its present look.
bool RoadMove::setRoadMaterial(const std::string& suffix) {
    if (!foundation::isSafePictureName(suffix)) {
        spdlog::warn("Landscape name refused as a material name");
        return false;
    }
    auto* r = gameObject().getComponent<engine::MeshRenderer>();
    auto m = engine::loadMaterial("Sprites/Panorami/Materials/PanoramaRoad" + suffix);
    if (!r || !m) {
        spdlog::warn("Road material PanoramaRoad{} missing; the old one stays", suffix);
        return false;
    }
    // Tiling is carried over from the old material, and the scroll position comes from the shared
    // offset, so a caller wanting the new picture to start at its beginning must zero offset.y
    // first.
    if (r->material) m->mainTextureScale = r->material->mainTextureScale;
    m->mainTextureOffset = offset;
    r->material = m;
    return true;
}

void RoadMove::cityAndEndBanner() {
    // Negative while the car drives, so adding it moves things down: dt 0.02, velocity 0.3 and
    // percentageEngine 1 give about -0.04.
    const float s = roadTravel(engine::time().deltaTime);
    engine::World& w = gameObject().world();
    const Vec3 road = transform().position();
    // fArrange brings the placing forward: the skyline appears while that much of fCityStep is
    // still left. The flag is set even without a template, so this runs once.
    if (fCityStep - fArrange <= 0 && !bCityShow) {
        if (city && foundation::isSafePictureName(clsStages::arrivo))
            if (auto* sr = city->getComponentInChildren<engine::SpriteRenderer>(true))
                sr->sprite = engine::Resources::loadSprite("Sprites/Skyline/L" + std::to_string(clsOptions::level) + "/" +
                                                           clsStages::arrivo);
        if (city) cityInstance = &w.instantiate(*city, {kSkylineX, road.y + kPlacedAbove, kSceneryZ}, transform().rotation());
        vecCity = {cityInstance ? cityInstance->transform().position().x : kSkylineX, kSkylineY, kSceneryZ};
        bCityShow = true;
        race::raceEvent("city skyline of {}", clsStages::arrivo);
    }
    if (bCityShow && cityInstance) {
        vecCity = {cityInstance->transform().position().x, vecCity.y + s, kSceneryZ};
        cityInstance->transform().setPosition(vecCity);
    }

    carSpawner* sp = spawnerComponent();
    // Repeated on every call, not just once, because a narrow bridge passing at the same time
    // keeps calling StartSpawn.
    if (static_cast<double>(fStageStep) - kStopTrafficBeforeEnd <= 0.0)
        if (sp) sp->StopSpawn();
    if (fStageStep - fArrange <= 0 && !bStageShow) {
        if (sp) sp->StopSpawn();
        if (endStage)
            if (auto* sr = endStage->getComponentInChildren<engine::SpriteRenderer>(true)) sr->sprite = clsOptions::Endstage;
        if (endStage)
            endStageInstance = &w.instantiate(*endStage, {kBannerX, road.y + kPlacedAbove, kSceneryZ}, transform().rotation());
        vecEndStage = {kBannerX, kBannerY, kSceneryZ};
        bStageShow = true;
        race::raceEvent("end banner");
    }
    // Once bStageEnd is set, stageFinish moves the banner, continuing from the same vecEndStage;
    // without this test both would move it.
    if (bStageShow && !bStageEnd && endStageInstance) {
        vecEndStage = {endStageInstance->transform().position().x, vecEndStage.y + s, 0};
        endStageInstance->transform().setPosition(vecEndStage);
    }
}

void RoadMove::landscapes(float dt) {
    for (int& mark : kmLinkArray) {
        // A mark of 0 is used up; zeroing it below makes each change happen once.
        if (mark == 0 || fKmPercorsi < static_cast<float>(mark)) continue;
        mark = 0;
        // Four landscapes allow three changes; further marks are consumed without effect.
        if (nSwitchPanorama > 2) continue;
        const std::string& from = landscapeCode(nSwitchPanorama);
        const std::string& to = landscapeCode(nSwitchPanorama + 1);
        // completeLandscapeChange measures the transition by offset.y, so it must start from 0.
        // Bridges and curves zero it too, which prolongs a transition under way.
        offset.y = 0;
        // Codes A and B give the material suffix AB; leaving a river shows RiverLake first, and
        // the AB material follows later.
        setRoadMaterial(isRiver(from) ? std::string("RiverLake") : from + to);
        nSwitchInProg = nSwitchPanorama + 1;
        nSwitchPanorama += 1;
        race::raceEvent("landscape {} -> {}", from, to);
    }
    // For a stage of 20 km this falls due at km 17.
    if (fKmPercorsi >= fStagelength - 3.f && !bOneShotPanoramaEnd) {
        bOneShotPanoramaEnd = true;
        offset.y = 0;
        setRoadMaterial(selectedPanorama + selectedPanorama + "END");
        race::raceEvent("finish material");
    }
    scrollRoad(dt);
    completeLandscapeChange();
}

// A change has shown its transition for half a texture: the new landscape follows (after a river,
// first the transition proper).
void RoadMove::completeLandscapeChange() {
    // nSwitchInProg is the state: 0 for no change, 1 to 3 for the first transition picture of that
    // change, 92 to 94 for the second picture after a river.
    if (nSwitchInProg == 0 || offset.y < 0.5f) return;
    // Ends the change even if the material could not be set, so it is not retried every frame;
    // selectedPanorama later names the finish material.
    auto arriveIn = [this](const std::string& to) {
        setRoadMaterial(to);
        selectedPanorama = to;
        nSwitchInProg = 0;
        race::raceEvent("landscape now {}", to);
    };
    if (nSwitchInProg >= 1 && nSwitchInProg <= 3) {
        const std::string& from = landscapeCode(nSwitchInProg - 1);
        const std::string& to = landscapeCode(nSwitchInProg);
        if (isRiver(from)) {
            setRoadMaterial(from + to);
            // Example: change 2 leaving a river goes from 2 to 93, and 93 - 91 gives code 2 again
            // on arrival.
            nSwitchInProg += 91;
            // Without this reset the next call would still find at least 0.5 and end the second
            // transition at once.
            offset.y = 0;
        } else {
            arriveIn(to);
        }
    } else if (nSwitchInProg >= 92 && nSwitchInProg <= 94) {
        arriveIn(landscapeCode(nSwitchInProg - 91));
    }
}
