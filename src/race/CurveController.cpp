#include "race/CurveController.hpp"

#include "foundation/clsOptions.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/Time.hpp"
#include "race/RaceEvents.hpp"
#include "race/RaceServices.hpp"
#include "race/carController.hpp"

namespace {
bool isPlayerCar(const engine::Collider2D& c) { return c.gameObject().name == "carSelected"; }
}  // namespace

CurveController::CurveController() {
    // The names must match the strings given to invoke(), which books the methods by name.
    registerMethod("shakeCarRight", &CurveController::shakeCarRight);
    registerMethod("shakeCarLeft", &CurveController::shakeCarLeft);
}

void CurveController::onTriggerEnter2D(engine::Collider2D& other) {
    if (!isPlayerCar(other)) return;
    engine::GameObject& car = other.gameObject();
    carSelected = &car;
    race::playSound(&gameObject());
    clsOptions::percentageEngine -= kEnginePenalty;
    if (auto* rb = car.getComponent<engine::Rigidbody2D>()) rb->setFreezeRotation(false);
    car.transform().rotateBy(-10.f);
    invoke("shakeCarRight", kShakeEvery);
    race::raceEvent("curve edge entered at x={:.2f}", car.transform().position().x);
}

void CurveController::shakeCarRight() {
    if (!carSelected) return;
    carSelected->transform().rotateBy(20.f);
    invoke("shakeCarLeft", kShakeEvery);
}

void CurveController::shakeCarLeft() {
    if (!carSelected) return;
    carSelected->transform().rotateBy(-20.f);
    invoke("shakeCarRight", kShakeEvery);
}

void CurveController::onTriggerStay2D(engine::Collider2D& other) {
    if (!isPlayerCar(other)) return;
    timerLoseLife += engine::time().fixedDeltaTime;
    // With a fixed step of 0.02 s this takes about 150 steps, then the count starts over.
    if (timerLoseLife >= kLoseLifeAfter) {
        if (auto* c = other.gameObject().getComponent<carController>()) c->lostLife();
        timerLoseLife = 0;
    }
}

void CurveController::onTriggerExit2D(engine::Collider2D& other) {
    if (!isPlayerCar(other)) return;
    race::playSound(&gameObject());
    release();
    race::raceEvent("curve edge left");
}

// The car leaves the edge (or the edge goes while the car is on it): the engine gets its strength
// back and the car stands straight again.
void CurveController::release() {
    // Clearing carSelected below makes a second call return here, so the engine penalty is given
    // back only once per entry.
    if (!carSelected) return;
    clsOptions::percentageEngine += kEnginePenalty;
    timerLoseLife = 0;
    engine::GameObject& car = *carSelected;
    carSelected = nullptr;
    car.transform().setRotation(0);
    if (auto* rb = car.getComponent<engine::Rigidbody2D>()) rb->setFreezeRotation(true);
}

void CurveController::onDestroy() { release(); }
