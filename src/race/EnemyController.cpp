/*
 * Slides one opponent along its track by writing its position in each physics step, until bCrash
 * leaves the body to gravity. vec carries the track height from step to step, so start has to set
 * it before fixedUpdate runs. Turns and freezes go through invoke, which finds the handlers by the
 * names registered in the constructor, so both spellings must match.
 */
#include "race/EnemyController.hpp"

#include "foundation/clsOptions.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Time.hpp"

EnemyController::EnemyController() {
    registerMethod("EnemyCrashed", &EnemyController::EnemyCrashed);
    registerMethod("StopEnemy", &EnemyController::StopEnemy);
    registerMethod("SetVelocityZero", &EnemyController::SetVelocityZero);
    registerMethod("TurnEnemyRight", &EnemyController::TurnEnemyRight);
    registerMethod("TurnEnemyLeft", &EnemyController::TurnEnemyLeft);
    registerMethod("ResetRotationAfterOil", &EnemyController::ResetRotationAfterOil);
    registerMethod("TurnEnemyRightDelayed", &EnemyController::TurnEnemyRightDelayed);
    registerMethod("TurnEnemyLeftDelayed", &EnemyController::TurnEnemyLeftDelayed);
    registerMethod("ResetRotationAfterOilDelayed", &EnemyController::ResetRotationAfterOilDelayed);
    registerMethod("SetFreezeRotationTrue", &EnemyController::SetFreezeRotationTrue);
    registerMethod("SetFreezeRotationFalse", &EnemyController::SetFreezeRotationFalse);
}

void EnemyController::awake() { rb = gameObject().getComponent<engine::Rigidbody2D>(); }

void EnemyController::start() {
    vec = {transform().position().x, kTrackStartY, kZ};
    if (clsOptions::FXAudioOn)
        if (auto* engineSound = gameObject().getComponent<engine::AudioSource>()) engineSound->play();
}

void EnemyController::fixedUpdate() {
    const float dt = engine::time().fixedDeltaTime;
    if (bCrash) {
        if (rb) rb->setGravityScale(kCrashGravity);
    } else {
        // x is read back, so a sideways push lasts, while y comes from vec alone and a push along
        // the track is undone. With deltaEnemySpeed * percentageEngine at -6 and a step of 0.02 s,
        // y changes by 0.02 * -2 = -0.04.
        vec = {transform().position().x,
               vec.y + startStopEnemy * (dt * (clsOptions::deltaEnemySpeed * clsOptions::percentageEngine / 3.f)), kZ};
        transform().setPosition(vec);
        if (rb) rb->setVelocity({0, 0});
    }
    // Tested after a crash as well; from volume 1 the fade takes about 334 steps.
    if (transform().position().y <= kFadeY)
        if (auto* engineSound = gameObject().getComponent<engine::AudioSource>())
            engineSound->setVolume(engineSound->volume() - kFadeStep);
}

void EnemyController::onCollisionEnter2D(const engine::Collision2D& collision) {
    const std::string& tag = collision.tag();
    if (tag == "ManAtWork" || tag == "Cones" || tag == "bridge") {
        // Rotation is locked from 0.3 s to 0.5 s after the touch, and the lock also straightens
        // the car.
        invoke("SetFreezeRotationTrue", 0.3f);
        invoke("SetFreezeRotationFalse", 0.5f);
    }
}

void EnemyController::SetVelocityZero() {
    if (rb) rb->setVelocity({0, 0});
}

// The turn is relative, so two right turns add up to -40, while the oil reset goes back to 0 from
// any angle.
void EnemyController::TurnEnemyRightDelayed() { transform().setRotation(transform().rotation() - 20.f); }
void EnemyController::TurnEnemyLeftDelayed() { transform().setRotation(transform().rotation() + 20.f); }
void EnemyController::ResetRotationAfterOilDelayed() { transform().setRotation(0); }

void EnemyController::SetFreezeRotationTrue() {
    if (rb) rb->setFreezeRotation(true);
    transform().setRotation(0);
}

void EnemyController::SetFreezeRotationFalse() {
    if (rb) rb->setFreezeRotation(false);
}
