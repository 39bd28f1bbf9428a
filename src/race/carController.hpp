#pragma once
// The player's car ("carSelected", tag "PlayerCar"): sideways steering in the two control modes,
// the pendulum turns after an oil slick, the objects that travel with the car and the limit on its
// x position. The collision side (lives, health, pickups, smoke, game over) lives here too.
#include <string>
#include <vector>

#include "platform/engine/Camera.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"

class RoadMove;

class carController : public engine::Cloneable<carController> {
public:
    // Lateral limits of the open road.
    static constexpr float kRoadX1 = -1.18f;
    static constexpr float kRoadX2 = 1.576f;
    static constexpr float kDeadZone = 50.f;      // swipe dead zone in screen pixels
    static constexpr float kHintReach = 0.95f;    // finger hint distance from the swipe start
    static constexpr float kParkX = 0.21f, kParkY = -4.4f;

    // steering
    float carSpeed = 0;
    engine::Vec3 position{};
    float x1CarPos = kRoadX1;
    float x2CarPos = kRoadX2;
    bool enableMovement = false;
    bool oilStopMovement = false;
    bool didBegan = false;
    engine::Vec2 startPos{};
    bool oilPendulumMovement = false;
    bool LeftPendulumMovement = false;
    bool RightPendulumMovement = false;
    engine::Ref<engine::Rigidbody2D> rb;
    engine::Ref<engine::Camera> cam;            // scene
    engine::ObjectRef Road;                     // scene: carries RoadMove
    engine::ObjectRef instanceTurboFire;
    engine::ObjectRef smokeFront, smokeRear;
    float varXSmokeFront = 0, varYSmokeFront = 0, varXSmokeRear = 0, varYSmokeRear = 0;

    // damage side (scene)
    std::vector<engine::ObjectRef> Life;               // items 0, 1, 2 shown while that life is left
    std::vector<engine::Ref<engine::ui::Image>> HealthCar;  // one item per 10 %
    engine::Ref<engine::ui::Text> txtHealthCar;
    engine::ObjectRef CarSelected;                     // the car's body picture
    engine::ObjectRef pnlChangeDifficult;
    bool invincible = false;
    bool bHealthCarEmpty = false;
    engine::ObjectRef explosion, smoke;                 // templates (scene)
    engine::ObjectRef AddGas, Repair, CollectTurbo;     // pickup icon templates (scene)
    engine::ObjectRef turboInstance;                    // the turbo icon while it flies to the button
    engine::ObjectRef EndCollectTurbo1, EndCollectTurbo2, EndCollectTurbo3;  // its way points (scene)
    int movementCollectTurbo = 0;
    engine::Ref<engine::ui::Button> btnTurbo, TrasparentBtnTurbo;            // scene
    engine::Ref<engine::ui::Text> txtNBoost;                                 // scene
    engine::ObjectRef btnGameOver, containerButtons, GearUp;                 // scene
    engine::ObjectRef GasCanAudio, AutoRepairAudio, TurboCollectAudio, ManAtWorkAudio, ConesAudio;
    engine::ObjectRef AutoCrashAudio, AutoDeathCrashAudio, AutoCollisionAudio;

    carController();

    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void visitReferences(engine::References& refs) override;

    void EnableMovement() { enableMovement = true; }
    void DisableMovement() { enableMovement = false; }
    void changeCarPositionClamp(float x1, float x2) {
        x1CarPos = x1;
        x2CarPos = x2;
    }
    void MoveLeft();
    void MoveRight();
    void SetVelocityZero();
    void SetLeftPendulumMovement() { LeftPendulumMovement = true; }
    void SetRightPendulumMovement() { RightPendulumMovement = true; }
    void setInstanceTurbo(engine::GameObject* turboFire) { instanceTurboFire = turboFire; }

    // The road limit: x clamped to [x1CarPos, x2CarPos], the attachments placed beside the car.
    void applyRoadLimit();

    // Health bar one item down after the caller has lowered the health.
    void HideHealthCarStep();
    // Removes every item the car still carries and the turbo flame.
    void DestroyPendingItems();
    void DestroyTurboFire();

    // Collisions, lives, repairs, smoke and the two ends of the car are the damage side's; these
    // are the entry points the race and the hazards call.
    void lostLife();
    void Death();
    void ShowHealthCarStep();
    void ManageSmokeTrail(int percentageHealth);
    void onCollisionEnter2D(const engine::Collision2D& collision) override;
    // Engine recovery after a hazard and the end of the oil effects, each a delayed call.
    void ResetVelFromManAtWork() { invoke("ResetVelFromManAtWorkDelayed", 3.f); }
    void ResetVelFromCones() { invoke("ResetVelFromConesDelayed", 3.f); }
    void ResetVelFromOil() { invoke("ResetVelFromOilDelayed", 3.f); }
    void ResetOilStopMovement() { invoke("ResetOilStopMovementDelayed", 0.3f); }
    void ResetRotationAfterOil();
    // The turbo icon's flight to the turbo button, one physics step.
    void flyTurboIcon(float dt);

private:
    void registerDamageMethods();
    void ResetVelFromManAtWorkDelayed();
    void ResetVelFromConesDelayed();
    void ResetVelFromOilDelayed();
    void ResetOilStopMovementDelayed();
    void ResetRotationAfterOilDelayed();
    void healthEmptyEnd();
    void finishTurboFlight();
    engine::Routine blink(engine::ObjectRef target);
    engine::GameObject* newSmoke(float offsetX, float offsetY);
    void handleTouches();
    void beginSwipe(const engine::Touch& t);
    void parkHints();
    void deadZone(const engine::Touch& t);
    engine::Vec3 toWorld(engine::Vec2 screen) const;
    RoadMove* road() const;
    void setAttachmentsVelocity(engine::Vec2 v);
    engine::Routine roadLimitAfterStep();
};

// True when a touch at this screen point is over a control of the interface other than the
// steering overlay "btnOverlayTouch".
bool touchIsOverInterface(engine::Vec2 screenPoint);
