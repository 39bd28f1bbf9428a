#pragma once
// One opponent ("Enemy Car"): driven down its own track every physics step, slower than the road
// scrolls so the player overtakes it; it falls away once the player has hit it, wobbles on oil and
// straightens after it touches cones, men at work or a bridge.
#include "platform/engine/Object.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/References.hpp"

class EnemyController : public engine::Cloneable<EnemyController> {
public:
    // The height at which every opponent's own track begins, whatever its spawn height.
    static constexpr float kTrackStartY = 5.f;
    static constexpr float kZ = -9.f;
    // Below this height the opponent's engine fades as it leaves the screen.
    static constexpr float kFadeY = -3.349f;
    static constexpr float kFadeStep = 0.003f;
    static constexpr float kCrashGravity = 0.45f;

    engine::Ref<engine::Rigidbody2D> rb;
    engine::Vec3 vec{};
    bool bCrash = false;
    float startStopEnemy = 1.f;

    EnemyController();

    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onCollisionEnter2D(const engine::Collision2D& collision) override;
    void visitReferences(engine::References& refs) override { refs.optional("rb", rb); }

    void EnemyCrashed() { bCrash = true; }
    void StopEnemy() { startStopEnemy = 0; }
    void SetVelocityZero();
    void TurnEnemyRight() { invoke("TurnEnemyRightDelayed", 0.25f); }
    void TurnEnemyLeft() { invoke("TurnEnemyLeftDelayed", 0.25f); }
    void ResetRotationAfterOil() { invoke("ResetRotationAfterOilDelayed", 0.5f); }

private:
    void TurnEnemyRightDelayed();
    void TurnEnemyLeftDelayed();
    void ResetRotationAfterOilDelayed();
    void SetFreezeRotationTrue();
    void SetFreezeRotationFalse();
};
