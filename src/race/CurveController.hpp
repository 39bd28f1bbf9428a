#pragma once
// An edge trigger of a curve: while the player's car is on it the engine is weaker, the car rocks
// from side to side, and every 3 s a life is lost.
#include "platform/engine/Object.hpp"
#include "platform/engine/References.hpp"

class CurveController : public engine::Cloneable<CurveController> {
public:
    static constexpr float kLoseLifeAfter = 3.f;
    static constexpr float kEnginePenalty = 0.1f;
    static constexpr float kShakeEvery = 0.2f;

    float timerLoseLife = 0;
    engine::ObjectRef carSelected;

    CurveController();

    void onTriggerEnter2D(engine::Collider2D& other) override;
    void onTriggerStay2D(engine::Collider2D& other) override;
    void onTriggerExit2D(engine::Collider2D& other) override;
    void onDestroy() override;
    void visitReferences(engine::References& refs) override { refs.optional("carSelected", carSelected); }

    void shakeCarRight();
    void shakeCarLeft();

private:
    void release();
};
