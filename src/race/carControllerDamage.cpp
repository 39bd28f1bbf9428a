// The player's car, its damage side: what it runs into (opponents, pickups, hazards), the lives and
// the health bar, the engine's strength, the damage smoke, the flying turbo icon and the car's two
// ends of the race (health empty, last life lost).
#include <spdlog/spdlog.h>

#include <cmath>

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/Renderer.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/Time.hpp"
#include "platform/engine/World.hpp"
#include "race/EnemyController.hpp"
#include "race/GearController.hpp"
#include "race/RaceEffects.hpp"
#include "race/RaceEvents.hpp"
#include "race/RaceGauge.hpp"
#include "race/RaceServices.hpp"
#include "race/RoadMove.hpp"
#include "race/carController.hpp"

using engine::Color;
using engine::Vec3;

namespace {

constexpr float kPickupZ = -9.5f;
// lostLife takes this and ShowHealthCarStep gives it back, so a loss and a repair cancel out.
constexpr float kLifePenalty = 0.02f;     // engine strength lost with a life, given back by a repair
// This and the cones penalty are taken on the hit and returned by a delayed call 3 s later.
constexpr float kManAtWorkPenalty = 0.1f;
constexpr float kConesPenalty = 0.05f;
// Only the giving back uses this value; the oil slick takes its own kEnginePenalty, and the two
// must match.
constexpr float kOilPenalty = 0.05f;
constexpr float kTurboIconSpeed = 5.f;    // world units per second
// Can be this small because flyTurboIcon puts the icon exactly on a way point once it is within
// one step.
constexpr float kWayPointReach = 0.001f;
constexpr float kBlinkTime = 0.35f, kBlinkInterval = 0.1f;

// Accepts null, so the ghost copies can be passed without a check by the caller.
void showPicture(engine::GameObject* o, const char* picture) {
    if (!o) return;
    if (auto* sr = o->getComponentInChildren<engine::SpriteRenderer>(true))
        sr->sprite = engine::Resources::loadSprite(picture);
}

// The damage smoke for one health value: offsets from the car, sizes and greys of the two plumes.
struct SmokeRow {
    int health;
    // When true, rearX is not used and the rear plume keeps the x offset it already had.
    bool keepRearX;
    float rearX, rearY, frontX, frontY;
    float rearScaleX, rearScaleY, frontScaleX, frontScaleY;
    int rearGrey, frontGrey;
};
// The lower the health, the larger the plumes, and the greys darken towards 80 and 90. Health of
// 80, 90 and 100 is handled in ManageSmokeTrail itself, and 0 has no row.
constexpr SmokeRow kSmoke[] = {
    {10, false, 0.105f, -1.013f, 0.163f, -0.2f, 2.4f, 1.2f, 1.5f, 1.0f, 90, 80},
    {20, false, 0.069f, -0.89f, 0.13f, -0.146f, 2.0f, 1.0f, 1.0f, 0.8f, 90, 80},
    {30, false, 0.053f, -0.771f, 0.106f, -0.091f, 1.7f, 0.8f, 0.7f, 0.7f, 120, 130},
    {40, false, 0.042f, -0.765f, 0.101f, 0.019f, 1.3f, 0.7f, 0.6f, 0.5f, 140, 150},
    {50, false, 0.04f, -0.711f, 0.094f, 0.049f, 1.1f, 0.6f, 0.5f, 0.45f, 160, 180},
    {60, true, 0.f, -0.654f, 0.0996f, 0.067f, 0.9f, 0.5f, 0.45f, 0.4f, 180, 200},
    {70, true, 0.f, -0.654f, 0.082f, 0.12f, 0.7f, 0.5f, 0.3f, 0.3f, 200, 255},
};

void styleSmoke(const engine::ObjectRef& s, float sx, float sy, int grey) {
    if (!s) return;
    s->transform().localScale = {sx, sy, 1};
    // The greys have to lie within 0 to 255, since a larger number would wrap round in this cast.
    const auto g = static_cast<std::uint8_t>(grey);
    for (auto* sr : s->getComponentsInChildren<engine::SpriteRenderer>(true)) sr->color = Color::rgb(g, g, g, 255);
}

}  // namespace

void carController::registerDamageMethods() {
    registerMethod("ResetVelFromManAtWork", &carController::ResetVelFromManAtWork);
    registerMethod("ResetVelFromCones", &carController::ResetVelFromCones);
    registerMethod("ResetVelFromOil", &carController::ResetVelFromOil);
    registerMethod("ResetOilStopMovement", &carController::ResetOilStopMovement);
    registerMethod("ResetRotationAfterOil", &carController::ResetRotationAfterOil);
    // The Delayed names have to match the strings given to invoke in the Reset methods, or the
    // effects of a hazard would not be undone.
    registerMethod("ResetVelFromManAtWorkDelayed", &carController::ResetVelFromManAtWorkDelayed);
    registerMethod("ResetVelFromConesDelayed", &carController::ResetVelFromConesDelayed);
    registerMethod("ResetVelFromOilDelayed", &carController::ResetVelFromOilDelayed);
    registerMethod("ResetOilStopMovementDelayed", &carController::ResetOilStopMovementDelayed);
    registerMethod("ResetRotationAfterOilDelayed", &carController::ResetRotationAfterOilDelayed);
}

// Adds back what the hit took: a strength of 1.0 falls to 0.9 at the men at work and returns to
// 1.0 after 3 s. A change to the amount must go through the shared constant.
void carController::ResetVelFromManAtWorkDelayed() { clsOptions::percentageEngine += kManAtWorkPenalty; }
void carController::ResetVelFromConesDelayed() { clsOptions::percentageEngine += kConesPenalty; }
void carController::ResetVelFromOilDelayed() { clsOptions::percentageEngine += kOilPenalty; }
// Steering returns only if enableMovement is set too, as fixedUpdate asks for both.
void carController::ResetOilStopMovementDelayed() { oilStopMovement = false; }
void carController::ResetRotationAfterOilDelayed() {
    // Ends the swinging and then sets the car straight, whatever lean the last steer left.
    oilPendulumMovement = false;
    transform().setRotation(0);
}

void carController::ResetRotationAfterOil() {
    // Lets MoveLeft and MoveRight swing the car for 1 s. The slick locks steering for the first
    // 0.3 s of it, so the swings fall into the remaining 0.7 s.
    oilPendulumMovement = true;
    invoke("ResetRotationAfterOilDelayed", 1.f);
}

// ---------------------------------------------------------------- what the car runs into

void carController::onCollisionEnter2D(const engine::Collision2D& collision) {
    engine::GameObject* other = collision.gameObject.get();
    if (!other) return;
    // This refers to a string inside the other object, so it must not be read again after that
    // object has been destroyed.
    const std::string& t = other->tag;
    engine::World& w = gameObject().world();
    const Vec3 p = transform().position();
    const Vec3 at{p.x, p.y, kPickupZ};
    RoadMove* r = road();
    if (t == "Enemy Car") {
        // During the protection after a crash neither a life nor health is lost and the opponent
        // is not told, but the collision sound still plays.
        if (!invincible) {
            if (auto* enemy = other->getComponent<EnemyController>()) enemy->EnemyCrashed();
            race::raceEvent("crash into {}", other->name);
            lostLife();
        }
        race::playSound(AutoCollisionAudio);
    } else if (t == "Items") {
        race::playSound(GasCanAudio);
        w.destroy(other);
        race::playEffect(AddGas, at, 0);
        race::raceEvent("pickup fuel");
        if (r) r->ShowGasStep();
    } else if (t == "Fix") {
        race::playSound(AutoRepairAudio);
        w.destroy(other);
        race::playEffect(Repair, at, 0);
        race::raceEvent("pickup wrench");
        // The wrench is used up even if the bar has no block to restore.
        ShowHealthCarStep();
    } else if (t == "Turbo") {
        race::playSound(TurboCollectAudio);
        w.destroy(other);
        // A second pickup while the first icon still flies: the first one arrives at once.
        if (turboInstance) finishTurboFlight();
        movementCollectTurbo = 0;
        turboInstance = race::playEffect(CollectTurbo, at, 0);
        race::raceEvent("pickup turbo");
        // With a full stock the pickup is still consumed and the icon still flies, but the count
        // stays at its maximum.
        if (clsOptions::nTurbo < clsOptions::nMaxTurbo) {
            clsOptions::nTurbo += 1;
            if (r) r->writeCarTurbo();
        }
    } else if (t == "ManAtWork") {
        race::playSound(ManAtWorkAudio);
        // Taken at once and returned by the delayed call started on the next line; the two belong
        // together.
        clsOptions::percentageEngine -= kManAtWorkPenalty;
        ResetVelFromManAtWork();
        showPicture(other, "Sprites/ManAtWorkDown");
        // The ghost copy gets the same picture, so that both show the knocked-down state.
        if (r) showPicture(r->manAtWorkGhostInstance.get(), "Sprites/ManAtWorkDown");
        race::raceEvent("hit men at work");
    } else if (t == "Cones") {
        race::playSound(ConesAudio);
        clsOptions::percentageEngine -= kConesPenalty;
        ResetVelFromCones();
        showPicture(other, "Sprites/trafficconedown");
        if (r) showPicture(r->conesGhostInstance.get(), "Sprites/trafficconedown");
        race::raceEvent("hit cones");
    }
}

// ---------------------------------------------------------------- lives and health

void carController::lostLife() {
    // A crash after the race has ended costs nothing.
    if (RoadMove* r = road(); r && r->bRaceEnded) return;
    int life = -1;
    // Lives go from the highest item down: the first crash hides item 2, the second item 1, and
    // the third finds item 0 and ends the race. If no item is active, the crash changes nothing.
    for (int i = 2; i >= 0; --i)
        if (static_cast<std::size_t>(i) < Life.size() && Life[static_cast<std::size_t>(i)] &&
            Life[static_cast<std::size_t>(i)]->activeSelf()) {
            life = i;
            break;
        }
    if (life < 0) return;
    clsOptions::percentageEngine -= kLifePenalty;
    // Lowered before HideHealthCarStep, which reads the new value for the text and the smoke: 100
    // becomes 90, and the first plume appears.
    clsOptions::percentageHealthCar -= 10;
    race::raceEvent("life {} lost, health {}", life, clsOptions::percentageHealthCar);
    if (life == 0) {
        // If this step also empties the bar, healthEmptyEnd asks for the race end first, and Death
        // gives up when its own claim is refused.
        HideHealthCarStep();
        Death();
        return;
    }
    race::playSound(AutoCrashAudio);
    HideHealthCarStep();
    Life[static_cast<std::size_t>(life)]->setActive(false);
    // Set before the routines start, because it is blink that clears it again.
    invincible = true;
    // Each object present gets its own routine, and all of them start together and share the one
    // invincible flag.
    for (const engine::ObjectRef& o : {CarSelected, instanceTurboFire, smokeFront, smokeRear})
        if (o) startRoutine("Blink", blink(o));
}

engine::Routine carController::blink(engine::ObjectRef target) {
    // A target destroyed mid-blink (the turbo flame, a smoke plume that clears) is no longer
    // touched, but its routine keeps the common timing: the protection ends when the blinking
    // would have, not when the first target goes.
    float elapsed = 0;
    while (elapsed < kBlinkTime) {
        if (target) engine::setRenderersEnabled(*target, false);
        // Adds the time of one frame, not the 0.1 s wait. At 60 frames per second a round adds
        // about 0.033, so 0.35 is passed after 11 rounds, which last about 2.2 s.
        elapsed += engine::time().deltaTime;
        co_await engine::waitForSeconds(kBlinkInterval);
        // Each round ends with the renderers on, so the object cannot be left hidden when the loop
        // stops.
        if (target) engine::setRenderersEnabled(*target, true);
        elapsed += engine::time().deltaTime;
        co_await engine::waitForSeconds(kBlinkInterval);
    }
    invincible = false;
}

void carController::HideHealthCarStep() {
    if (txtHealthCar) txtHealthCar->text = race::gaugeText(Multilanguage::HealthCar(), clsOptions::percentageHealthCar);
    ManageSmokeTrail(clsOptions::percentageHealthCar);
    // Comes last because it may end the race, which destroys the plumes that the line above has
    // just made or restyled.
    if (race::spendGaugeBlock(HealthCar)) healthEmptyEnd();
}

void carController::ShowHealthCarStep() {
    // If the bar restores no block, health and strength stay as they are, so repairs cannot raise
    // them beyond the bar.
    if (!race::restoreGaugeBlock(HealthCar)) return;
    clsOptions::percentageHealthCar += 10;
    if (txtHealthCar) txtHealthCar->text = race::gaugeText(Multilanguage::HealthCar(), clsOptions::percentageHealthCar);
    // Returns the strength that went with a life; the life itself does not come back.
    clsOptions::percentageEngine += kLifePenalty;
    ManageSmokeTrail(clsOptions::percentageHealthCar);
}

// ---------------------------------------------------------------- smoke

engine::GameObject* carController::newSmoke(float offsetX, float offsetY) {
    // Without a template the result is null, which styleSmoke accepts.
    if (!smoke) return nullptr;
    return &gameObject().world().instantiate(*smoke, {position.x + offsetX, position.y + offsetY, transform().position().z}, 0.f);
}

// Picks the plumes for one health value: none at 100, the rear one at 90 and 80, both from 70 down
// to 10. It sets the offsets that applyRoadLimit uses to move the plumes with the car, and it is
// called after losses and repairs alike, so it has to work in both directions.
void carController::ManageSmokeTrail(int percentageHealth) {
    engine::World& w = gameObject().world();
    // Counted once, before anything is made or destroyed: 0 means no smoke, 1 the rear plume, 2
    // both. The tests below rely on this first count.
    const std::size_t n = w.findGameObjectsWithTag("smoke").size();
    if (percentageHealth == 100) {
        for (auto* s : w.findGameObjectsWithTag("smoke")) w.destroy(s);
        return;
    }
    if (percentageHealth == 80 || percentageHealth == 90) {
        const bool eighty = percentageHealth == 80;
        varYSmokeRear = eighty ? -0.541f : -0.521f;
        // A repair from 70 to 80 finds two plumes and removes the front one.
        if (eighty && n == 2 && smokeFront) w.destroy(smokeFront.get());
        if (n == 0) smokeRear = newSmoke(varXSmokeRear, varYSmokeRear);
        if (eighty)
            styleSmoke(smokeRear, 0.5f, 0.3f, 220);
        else
            styleSmoke(smokeRear, 0.34f, 0.25f, 255);
        return;
    }
    for (const SmokeRow& row : kSmoke) {
        // The match is exact, so a value without a row, such as 0, leaves the smoke unchanged.
        if (row.health != percentageHealth) continue;
        // At 50 the offset becomes 0.04; after a repair to 60 it stays 0.04, as that row keeps it.
        if (!row.keepRearX) varXSmokeRear = row.rearX;
        varYSmokeRear = row.rearY;
        varXSmokeFront = row.frontX;
        varYSmokeFront = row.frontY;
        // The rear plume is there from 80 or 90, so only the front one is added. Making it does
        // not change n, so the next test cannot add a second pair.
        if (n == 1) smokeFront = newSmoke(varXSmokeFront, varYSmokeFront);
        if (n == 0) {
            smokeFront = newSmoke(varXSmokeFront, varYSmokeFront);
            smokeRear = newSmoke(varXSmokeRear, varYSmokeRear);
        }
        // Runs for existing plumes too, since their size and grey change with each step of health.
        styleSmoke(smokeRear, row.rearScaleX, row.rearScaleY, row.rearGrey);
        styleSmoke(smokeFront, row.frontScaleX, row.frontScaleY, row.frontGrey);
        return;
    }
}

// ---------------------------------------------------------------- the car's ends

// The health bar has run empty.
void carController::healthEmptyEnd() {
    RoadMove* r = road();
    // Only the end that gets the claim goes on, so an empty bar and a lost last life do not both
    // run their closing steps. Without a RoadMove there is nothing to ask, and the method
    // continues.
    if (r && !r->claimRaceEnd()) return;
    race::raceEvent("health empty: race over");
    DestroyPendingItems();
    if (GearUp)
        if (auto* g = GearUp->getComponent<GearController>()) g->stopRPM = true;
    race::showEndButtons(containerButtons, nullptr);
    transform().setRotation(0);
    race::playEffect(explosion, transform().position());
    engine::World& w = gameObject().world();
    for (auto* s : {smokeRear.get(), smokeFront.get()})
        if (s) w.destroy(s);
    if (CarSelected) w.destroy(CarSelected.get());
    if (btnGameOver) btnGameOver->setActive(true);
    bHealthCarEmpty = true;
    DestroyTurboFire();
    // Turned off for the end of the race; finishTurboFlight checks bRaceEnded so that an icon
    // still in flight does not turn the buttons on again.
    if (btnTurbo) btnTurbo->interactable = false;
    if (TrasparentBtnTurbo) TrasparentBtnTurbo->interactable = false;
    if (r) {
        r->setTotKMPercorsiToCloud();
        r->showEmpty("HEALTH");
        r->refreshMyPacksHealthCar();
        r->refreshMyPacksGas();
        r->refreshMyPacksTurbo();
        r->writeCarState();
    }
}

// The last life is lost (or the car hit the narrow bridge).
void carController::Death() {
    RoadMove* r = road();
    if (r && !r->claimRaceEnd()) return;
    race::raceEvent("last life lost: race over");
    // The panel is offered only on level 1, with a difficulty other than 1 and fewer than 48
    // tokens: 47 shows it, 48 does not.
    if (clsOptions::level == 1 && clsOptions::nToken < 48 && clsOptions::difficulty != 1 && pnlChangeDifficult)
        pnlChangeDifficult->setActive(true);
    // Has to come before the crash sound, which would otherwise be silenced with the rest.
    race::stopAllSounds();
    race::playSound(AutoDeathCrashAudio);
    transform().setRotation(0);
    race::playEffect(explosion, transform().position());
    // lostLife returns before hiding item 0, so the last life is taken off the display here.
    if (!Life.empty() && Life.front()) Life.front()->setActive(false);
    engine::World& w = gameObject().world();
    if (CarSelected) w.destroy(CarSelected.get());
    for (auto* s : {smokeRear.get(), smokeFront.get()})
        if (s) w.destroy(s);
    if (GearUp)
        if (auto* g = GearUp->getComponent<GearController>()) g->stopRPM = true;
    race::showEndButtons(containerButtons, btnGameOver);
    DestroyTurboFire();
    DestroyPendingItems();
    if (r) {
        r->setTotKMPercorsiToCloud();
        r->refreshMyPacksHealthCar();
        r->refreshMyPacksGas();
        r->refreshMyPacksTurbo();
    }
    if (btnTurbo) btnTurbo->interactable = false;
    if (TrasparentBtnTurbo) TrasparentBtnTurbo->interactable = false;
    if (r) r->writeCarState();
}

// ---------------------------------------------------------------- the turbo icon

void carController::flyTurboIcon(float dt) {
    if (!turboInstance) return;
    const engine::ObjectRef& target = movementCollectTurbo == 0   ? EndCollectTurbo1
                                      : movementCollectTurbo == 1 ? EndCollectTurbo2
                                                                  : EndCollectTurbo3;
    Vec3 p = turboInstance->transform().position();
    if (target) {
        const Vec3 t = target->transform().position();
        const float dx = t.x - p.x, dy = t.y - p.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float step = kTurboIconSpeed * dt;
        // With a step of 0.02 s the icon covers 0.1 units, so at 0.06 from the point it lands
        // exactly on it instead of overshooting. This case also takes a distance of 0, which would
        // otherwise be a division by zero below.
        if (d <= step) {
            p.x = t.x;
            p.y = t.y;
        } else {
            p.x += dx / d * step;
            p.y += dy / d * step;
        }
    }
    // The icon is created at kPickupZ and is brought to z 0 by its first step.
    p.z = 0;
    turboInstance->transform().setPosition(p);
    auto near = [&](const engine::ObjectRef& w) {
        // A missing way point never counts as reached.
        if (!w) return false;
        const Vec3 q = w->transform().position();
        return std::hypot(q.x - p.x, q.y - p.y) <= kWayPointReach;
    };
    if (near(EndCollectTurbo1)) movementCollectTurbo = 1;
    if (near(EndCollectTurbo2)) movementCollectTurbo = 2;
    // Stays last, because it destroys the icon and sets the stage back to 0.
    if (near(EndCollectTurbo3)) finishTurboFlight();
}

// The icon has reached the turbo button: the button counts the charge and takes touches again
// (unless the race has ended meanwhile).
void carController::finishTurboFlight() {
    // The next icon starts again from the first way point.
    movementCollectTurbo = 0;
    RoadMove* r = road();
    // Without a RoadMove the race counts as still running, and the buttons are turned on.
    if (!r || !r->bRaceEnded) {
        if (btnTurbo) btnTurbo->interactable = true;
        if (TrasparentBtnTurbo) TrasparentBtnTurbo->interactable = true;
    }
    // The count rose at the pickup, but the button shows it only on arrival. Starting from 0, a
    // second pickup during the first flight writes 1 here, then raises the count to 2, and the
    // second icon writes 2 when it lands.
    if (txtNBoost) txtNBoost->text = std::to_string(clsOptions::nTurbo);
    if (turboInstance) gameObject().world().destroy(turboInstance.get());
    // Makes flyTurboIcon return at once until the next pickup.
    turboInstance = nullptr;
}
