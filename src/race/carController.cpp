/*
 * Turns touches into sideways velocity for the car and keeps it on the road. Each physics step
 * reads the first touch, sets the velocity of the car and of its flame and smoke, and starts a
 * routine that clamps x once the step has moved the car. Steering runs only while movement is
 * enabled and no oil lock is set. The flags and attachments used here are shared with the
 * collision and damage code of the same class.
 */
#include "race/carController.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "foundation/Multilanguage.hpp"
#include "race/RoadMove.hpp"

using engine::TouchPhase;
using engine::Vec2;
using engine::Vec3;

bool touchIsOverInterface(Vec2 screenPoint) {
    const auto hits = engine::ui::raycastAll(screenPoint);
    if (hits.empty()) return false;
    // One hit on the overlay is enough to let the touch steer, even if other elements lie under
    // the same point.
    for (auto* hit : hits)
        if (hit && hit->name == "btnOverlayTouch") return false;
    return true;
}

carController::carController() {
    // The strings are the names for calls by name, so renaming a method means keeping its string
    // here in step with the callers.
    registerMethod("EnableMovement", &carController::EnableMovement);
    registerMethod("DisableMovement", &carController::DisableMovement);
    registerMethod("MoveLeft", &carController::MoveLeft);
    registerMethod("MoveRight", &carController::MoveRight);
    registerMethod("SetVelocityZero", &carController::SetVelocityZero);
    registerMethod("SetLeftPendulumMovement", &carController::SetLeftPendulumMovement);
    registerMethod("SetRightPendulumMovement", &carController::SetRightPendulumMovement);
    registerMethod("HideHealthCarStep", &carController::HideHealthCarStep);
    registerMethod("DestroyPendingItems", &carController::DestroyPendingItems);
    registerMethod("DestroyTurboFire", &carController::DestroyTurboFire);
    registerMethod("lostLife", &carController::lostLife);
    registerMethod("Death", &carController::Death);
    registerMethod("ShowHealthCarStep", &carController::ShowHealthCarStep);
    registerDamageMethods();
}

void carController::awake() {
    if (pnlChangeDifficult) pnlChangeDifficult->setActive(false);
    rb = gameObject().getComponent<engine::Rigidbody2D>();
}

void carController::start() {
    position = transform().position();
    // Sets the open road's limits again, so a changeCarPositionClamp made before start has no
    // effect.
    x1CarPos = kRoadX1;
    x2CarPos = kRoadX2;
}

void carController::fixedUpdate() {
    // While either flag blocks steering, the velocity is left as it was: a car that was moving
    // sideways when it met the oil is not stopped here.
    if (enableMovement && !oilStopMovement) handleTouches();
    // The limit applies once the physics engine has moved the car in this step.
    startRoutine("RoadLimit", roadLimitAfterStep());
    flyTurboIcon(engine::time().fixedDeltaTime);
}

// One run waits once, clamps once and ends, which is why fixedUpdate starts it anew in each step.
engine::Routine carController::roadLimitAfterStep() {
    co_await engine::waitForFixedUpdate();
    applyRoadLimit();
}

void carController::applyRoadLimit() {
    Vec3 p = transform().position();
    // On the open road an x of 1.7 becomes 1.576 and an x of -1.3 becomes -1.18.
    p.x = engine::clampf(p.x, x1CarPos, x2CarPos);
    // newSmoke places new plumes from this copy, so it has to hold the clamped value.
    position = p;
    transform().setPosition(p);
    // The attachments are placed from the clamped x; with their velocity alone they would run on
    // past the car at the road's edge.
    if (instanceTurboFire) instanceTurboFire->transform().setPosition({p.x, p.y - 0.6f, -9.5f});
    if (smokeRear) smokeRear->transform().setPosition({p.x + varXSmokeRear, p.y + varYSmokeRear, -9.5f});
    if (smokeFront) smokeFront->transform().setPosition({p.x + varXSmokeFront, p.y + varYSmokeFront, -9.5f});
}

RoadMove* carController::road() const { return Road ? Road->getComponent<RoadMove>() : nullptr; }

// Falls back from the assigned camera to the main one, and without either returns the screen
// numbers unchanged.
Vec3 carController::toWorld(Vec2 screen) const {
    if (cam) return cam->screenToWorldPoint({screen.x, screen.y, 0});
    if (auto* main = engine::Camera::main()) return main->screenToWorldPoint({screen.x, screen.y, 0});
    return {screen.x, screen.y, 0};
}

void carController::setAttachmentsVelocity(Vec2 v) {
    for (auto* o : {instanceTurboFire.get(), smokeRear.get(), smokeFront.get()})
        if (o)
            if (auto* body = o->getComponent<engine::Rigidbody2D>()) body->setVelocity(v);
}

void carController::MoveLeft() {
    if (rb) rb->setVelocity({-carSpeed, 0});
    // After a slick the car swings between two leans: from -10 degrees a steer left gives +10, and
    // the next steer right gives -10 again. The side flag makes the turn happen once per change of
    // side, although this method runs in every step while the finger is held.
    if (oilPendulumMovement && !LeftPendulumMovement) {
        transform().setRotation(transform().rotation() + 20.f);
        LeftPendulumMovement = true;
        RightPendulumMovement = false;
    }
    setAttachmentsVelocity({-carSpeed, 0});
    if (auto* r = road()) {
        r->HighlightLeftButton();
        r->FadeRightButton();
    }
}

void carController::MoveRight() {
    if (rb) rb->setVelocity({carSpeed, 0});
    // Mirror of MoveLeft: the same 20 degrees with the opposite sign, so that the swings cancel
    // out.
    if (oilPendulumMovement && !RightPendulumMovement) {
        transform().setRotation(transform().rotation() - 20.f);
        RightPendulumMovement = true;
        LeftPendulumMovement = false;
    }
    setAttachmentsVelocity({carSpeed, 0});
    if (auto* r = road()) {
        r->HighlightRightButton();
        r->FadeLeftButton();
    }
}

// Stops the sideways motion only; the lean from a slick stays until its own reset.
void carController::SetVelocityZero() {
    if (rb) rb->setVelocity({0, 0});
    setAttachmentsVelocity({0, 0});
    if (auto* r = road()) {
        r->FadeLeftButton();
        r->FadeRightButton();
    }
}

void carController::parkHints() {
    if (auto* r = road()) {
        r->setFingerprintPositionX(kParkX);
        r->setFingerprintPositionY(kParkY);
        r->setFingerprintStartPositionX(kParkX);
        r->setFingerprintStartPositionY(kParkY);
        r->setFingerprintSliderPositionX(kParkX);
        r->setFingerprintSliderPositionY(kParkY);
    }
}

void carController::beginSwipe(const engine::Touch& t) {
    didBegan = true;
    const Vec3 w = toWorld(t.position);
    if (auto* r = road()) {
        r->setFingerprintPositionX(w.x);
        r->setFingerprintPositionY(w.y);
        r->setFingerprintStartPositionX(w.x);
        r->setFingerprintStartPositionY(w.y);
        r->setFingerprintSliderPositionX(w.x);
        r->setFingerprintSliderPositionY(w.y);
    }
    // Kept in screen pixels for the dead zone, while the hints above are placed in world units.
    startPos = t.position;
}

void carController::deadZone(const engine::Touch& t) {
    // With a start at x 300, steering left begins below 250 and right above 350; 250 and 350
    // themselves still stop the car. The start stays put during the swipe, so holding the finger
    // out keeps steering.
    if (t.position.x < startPos.x - kDeadZone)
        MoveLeft();
    else if (t.position.x > startPos.x + kDeadZone)
        MoveRight();
    else
        SetVelocityZero();
}

void carController::handleTouches() {
    const bool swipe = clsOptions::controlMode == "Swipe";
    const auto& touches = engine::Input::touches();
    if (touches.empty()) {
        SetVelocityZero();
        if (swipe) parkHints();
        return;
    }
    // Only the first touch steers; further fingers are ignored.
    const engine::Touch& t = touches.front();
    if (touchIsOverInterface(t.position)) {
        SetVelocityZero();
        return;
    }
    if (!swipe) {
        const int screenWidth = foundation::screenWidth(services());
        // Whole-number division: a width of 1081 gives 540. A touch exactly on that value calls
        // neither method and leaves the velocity as it is.
        const float half = static_cast<float>(screenWidth / 2);
        if (t.position.x > half)
            MoveRight();
        else if (t.position.x < half)
            MoveLeft();
        return;
    }
    switch (t.phase) {
        case TouchPhase::Began:
            beginSwipe(t);
            return;
        case TouchPhase::Moved: {
            // The Began phase can pass unseen, for example while steering was disabled, so the
            // swipe then starts from the first position that is seen.
            if (!didBegan) beginSwipe(t);
            if (startPos == Vec2{0, 0}) startPos = t.position;
            const float s = toWorld(startPos).x;
            const float w = toWorld(t.position).x;
            float hint = w;
            // The hint follows the finger for at most 0.95 units: with a start at world x 0, a
            // finger at 0.5 shows the hint at 0.5, and one at -1.5 shows it at -0.95.
            if (std::fabs(s - w) > kHintReach) hint = s > w ? s - kHintReach : s + kHintReach;
            if (auto* r = road()) r->setFingerprintPositionX(hint);
            deadZone(t);
            return;
        }
        case TouchPhase::Stationary:
            if (!didBegan) beginSwipe(t);
            if (startPos == Vec2{0, 0}) startPos = t.position;
            // A resting finger goes on steering; only the hint needs no update, as the finger has
            // not moved.
            deadZone(t);
            return;
        case TouchPhase::Ended:
            // Makes the next touch set a new start, even if its Began phase is missed.
            didBegan = false;
            parkHints();
            SetVelocityZero();
            return;
        case TouchPhase::Canceled:
            return;
    }
}

void carController::DestroyPendingItems() {
    auto& w = gameObject().world();
    // Searches the whole world by tag, so items still lying on the road go as well. Objects tagged
    // ManAtWork or Cones stay.
    for (const char* tag : {"Turbo", "Fix", "Items", "Oil"})
        for (auto* o : w.findGameObjectsWithTag(tag)) w.destroy(o);
}

void carController::DestroyTurboFire() {
    // Does nothing without a flame, so both ends of the race can call it unconditionally.
    if (instanceTurboFire) gameObject().world().destroy(instanceTurboFire.get());
}

void carController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, rb, cam, Road, Life, HealthCar, txtHealthCar, CarSelected, pnlChangeDifficult);
    // References passed through optional are empty for parts of a race; a new one that comes and
    // goes belongs with them.
    refs.optional("instanceTurboFire", instanceTurboFire);  // while the turbo burns
    refs.optional("smokeFront", smokeFront);  // while the car smokes
    refs.optional("smokeRear", smokeRear);
    refs.optional("turboInstance", turboInstance);  // while the turbo icon flies
    ENGINE_REFERENCES(refs, explosion, smoke, AddGas, Repair, CollectTurbo, EndCollectTurbo1, EndCollectTurbo2,
                      EndCollectTurbo3, btnTurbo, TrasparentBtnTurbo, txtNBoost, btnGameOver, containerButtons, GearUp,
                      GasCanAudio, AutoRepairAudio, TurboCollectAudio, ManAtWorkAudio, ConesAudio, AutoCrashAudio,
                      AutoDeathCrashAudio, AutoCollisionAudio);
}
