/*
 * Makes a car that leaves an oil slick turn 10 degrees and slide 0.3 units to a side chosen from
 * its x position. For the player's car it also sets flags in carController and starts the delayed
 * calls there that undo them. A guard flag, cleared by a delayed call after 0.1 s, drops contacts
 * that follow too closely.
 */
#include "race/TriggerController.hpp"

#include <cmath>

#include "foundation/clsOptions.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/References.hpp"
#include "race/EnemyController.hpp"
#include "race/RaceServices.hpp"
#include "race/carController.hpp"

namespace {
// Moves an object along its own (turned) x axis.
void slide(engine::GameObject& o, float distance) {
    const float a = o.transform().rotation() * 3.14159265f / 180.f;
    // Turned from 0 to -10 degrees, a distance of 0.3 gives about +0.295 in x and -0.052 in y, so
    // the turn has to come before the slide.
    o.transform().translate({std::cos(a) * distance, std::sin(a) * distance, 0});
}
}  // namespace

TriggerController::TriggerController() {
    registerMethod("ResetFrameRateManager", &TriggerController::ResetFrameRateManager);
}

void TriggerController::visitReferences(engine::References& refs) { refs.optional("car", car); }

bool TriggerController::slidesRight(float x) {
    // Near an edge the car goes back towards the middle; in between, the 50 even numbers of 0 to
    // 99 give an even chance.
    if (x <= -1.f) return true;
    if (x >= 1.4f) return false;
    return std::uniform_int_distribution<int>(0, 99)(rng) % 2 == 0;
}

void TriggerController::onTriggerExit2D(engine::Collider2D& other) {
    if (frameRateManager) return;
    engine::GameObject& o = other.gameObject();
    if (o.name == "carSelected" && tag() == "Oil") {
        race::playSound(&gameObject());
        auto* c = o.getComponent<carController>();
        car = c;
        if (c) c->oilStopMovement = true;
        auto* rb = o.getComponent<engine::Rigidbody2D>();
        if (rb) rb->setFreezeRotation(false);
        const bool right = slidesRight(o.transform().position().x);
        o.transform().rotateBy(right ? -10.f : 10.f);
        // Marks the side the car already leans to, so that steering the same way adds no second
        // turn.
        if (c) (right ? c->RightPendulumMovement : c->LeftPendulumMovement) = true;
        if (rb) rb->setFreezeRotation(true);
        slide(o, right ? kSlide : -kSlide);
        // ResetVelFromOilDelayed gives back kOilPenalty after 3 s; the two constants must stay
        // equal, or a slick would change the strength for good.
        clsOptions::percentageEngine -= kEnginePenalty;
        if (c) {
            c->ResetVelFromOil();
            c->ResetOilStopMovement();
            c->ResetRotationAfterOil();
        }
        race::raceEvent("oil: car slides {}", right ? "right" : "left");
    } else if (o.tag == "Enemy Car") {
        race::playSound(&gameObject());
        const bool right = slidesRight(o.transform().position().x);
        auto* enemy = o.getComponent<EnemyController>();
        o.transform().rotateBy(right ? 10.f : -10.f);
        if (enemy) {
            if (right)
                enemy->TurnEnemyRight();
            else
                enemy->TurnEnemyLeft();
            enemy->ResetRotationAfterOil();
        }
        slide(o, right ? kSlide : -kSlide);
    }
    frameRateManager = true;
    invoke("ResetFrameRateManager", kGuard);
}
