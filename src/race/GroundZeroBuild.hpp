#pragma once
// The sections of the "GroundZero" scene builder and what they share: the world (camera, road, the
// player's car), the traffic, the road's templates (items, hazards, features, scenery, clean-up
// colliders, effects), and on the canvas the HUD bands, the gearbox and the panels.
#include <memory>
#include <string>

#include "platform/engine/Camera.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/World.hpp"

class RoadMove;
class carController;

namespace race::gz {

// Physics layers of the race's objects; the pairs that never meet are RoadMove's table.
namespace layer {
inline constexpr int kPlayer = 8;
inline constexpr int kItems = 9;       // fuel cans, wrenches, turbo charges
inline constexpr int kScenery = 12;    // roadside pictures and effects: met only by the clean-up colliders
inline constexpr int kBrooms = 16;
inline constexpr int kCollector = 18;  // the effects collector above the screen
inline constexpr int kHazards = 20;    // oil, cones, men at work, bridges, curve edges
inline constexpr int kTraffic = 21;
}  // namespace layer

// A picture from the resources folder, or a flat one of the given colour when it is missing.
std::shared_ptr<engine::Sprite> picture(const std::string& path, engine::Color fallback = engine::Color::clear(),
                                        int w = 64, int h = 64);

// An object with an audio source playing a clip of the resources' "Sounds/".
engine::ObjectRef sound(engine::World& w, const std::string& name, const std::string& clip, bool loop = false,
                        engine::GameObject* parent = nullptr);

// What the world section makes and the others wire.
struct World {
    engine::World& world;
    engine::Camera& camera;
    engine::GameObject& road;
    RoadMove& rm;
    engine::GameObject& carObject;
    carController& car;
    std::shared_ptr<engine::Sprite> carPicture;
};

World buildWorld(engine::World& w);
void buildTraffic(const World& s);
void buildRoadTemplates(const World& s);
void buildEffects(const World& s);
// On the canvas, after the panels: the end-of-race buttons' handlers, the refill panel's videos and
// packs, the turbo's handler and the advertising controller.
void buildEndPanel(const World& s, engine::GameObject& root);

}  // namespace race::gz
