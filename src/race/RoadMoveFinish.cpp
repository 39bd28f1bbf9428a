// The finish of a stage: in every frame from the stage length on the race stays stopped; the first
// frame hands the stage time, once, to the stage end; for 4.7 s the car rolls through the finish
// while the end banner passes; then the coins fly, a first place gets fireworks and a second place
// confetti, and the end of the race is shown.
#include <spdlog/spdlog.h>

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/ui/Button.hpp"
#include "race/GearController.hpp"
#include "race/RaceServices.hpp"
#include "race/RaceTimeText.hpp"
#include "race/RoadMove.hpp"
#include "race/StageEnd.hpp"
#include "race/carController.hpp"
#include "widgets/NullSafe.hpp"

using widgets::interactable;

namespace {

constexpr double kArrivalSeconds = 4.7;
// The firework effects' emission rates are given in tenths of a hundred particles a second.
constexpr float kFireworkRateUnit = 100.f;

void startEffect(const engine::Ref<engine::ParticleSystem>& ps, float rate) {
    if (!ps) return;
    ps->emissionRate = rate;
    ps->play();
}

}  // namespace

void RoadMove::stageFinish() {
    const float dt = engine::time().deltaTime;
    carController* c = car();

    // The turbo buttons go off and the car stops answering the controls.
    interactable(btnTurbo, false);
    interactable(TrasparentBtnTurbo, false);
    if (c) c->DisableMovement();

    // The hand-over, in the first frame of the finish (unless another end came first): the time,
    // the car state written, the packs counted again and the stage end started.
    if (!bStageEnd) {
        if (!claimRaceEnd()) return;
        xArrivePosition = carSelected ? carSelected->transform().position().x : 0.f;
        if (auto* g = gearbox()) g->stopRPM = true;
        sNewScoreTime = race::stageTimeText(fTime);
        newScoreTime = foundation::parseTimeSpan(sNewScoreTime).value_or(foundation::TimeSpan{});
        spdlog::info("TIMESPAN: {}", foundation::constantText(newScoreTime));
        stageEnd = std::make_shared<StageEnd>(*this);
        writeCarState();
        refreshMyPacksHealthCar();
        refreshMyPacksGas();
        refreshMyPacksTurbo();
        stageEnd->start(sNewScoreTime, newScoreTime);
    }
    // The finish has begun; later frames skip the hand-over.
    bStageEnd = true;

    // What is left on the road goes (one of each kind per frame).
    auto& w = gameObject().world();
    for (const char* tag : {"Enemy Car", "Items", "Oil", "Fix"})
        if (auto* o = w.findWithTag(tag)) w.destroy(o);

    // The end panel offers the finished-stage choices (replay, next stage), not the restart
    // after a crash: it reads bStageEnd.

    // The turbo flame goes out.
    if (c) c->DestroyTurboFire();

    // The time since the finish.
    fTimeEndStage += dt;

    // The car's body is held: no gravity, no velocity, its height and rotation frozen.
    engine::Rigidbody2D* body = carSelected ? carSelected->getComponent<engine::Rigidbody2D>() : nullptr;
    if (body) {
        body->setGravityScale(0);
        body->setVelocity({0, 0});
        body->setFreezePositionY(true);
        body->setFreezeRotation(true);
    }

    if (static_cast<double>(fTimeEndStage) <= kArrivalSeconds) {
        // The arrival: the car rolls on at 50 km/h while the finish banner scrolls in.
        velocity = 0.3f;
        if (txtSpeed) txtSpeed->text = "50.0 KM/H";
        if (body) body->setFreezePositionY(false);
        vecEndStage = {0.686f, vecEndStage.y + dt * velocity * (-6.7f), -8.f};
        if (endStageInstance) endStageInstance->transform().setPosition(vecEndStage);
        if (carSelected) {
            const engine::Vec3 at = carSelected->transform().position();
            const float f = xArrivePosition >= 0.68f ? 2.9f : 2.28f;
            vecCarSelected = {at.x, at.y + dt * velocity * f, -9.f};
            if (body)
                body->movePosition({vecCarSelected.x, vecCarSelected.y});
            else
                carSelected->transform().setPosition(vecCarSelected);
        }
        return;
    }

    // After the arrival, once: the won tokens, the fireworks of a first place or the confetti of a
    // second, the end panel and the next-stage button; then the car stands still.
    if (!bStopEnd) {
        clsOptions::tokenWin = tokenWinLevel + tokenWinStage;
        // The won coins fly into the token label, one token each (the advertising controller).
        if (firstPosition) {
            startEffect(fireworksParticleRed, 0.42f * kFireworkRateUnit);
            startEffect(fireworksParticleBlue, 0.5f * kFireworkRateUnit);
            startEffect(fireworksParticleYellow, 0.78f * kFireworkRateUnit);
        }
        if (secondPosition) {
            startEffect(confettiDx, 300);
            startEffect(confettiSx, 300);
            if (clsOptions::FXAudioOn) {
                race::playSound(ConfettiAudio);
                invoke("ConfettiAudioPlay", 7.f);
            }
        }
        invoke("ShowPnlEnd", 1.f);
        invoke("ShowNextStage", 2.f);
    }
    bStopEnd = true;
    velocity = 0;
    if (txtSpeed) txtSpeed->text = "0.0 KM/H";
    race::setSoundPitch(CarSpeedAudio, 0);
}

void RoadMove::ConfettiAudioPlay() { race::playSound(ConfettiAudio); }

engine::ui::Text* RoadMove::nextStageText() const {
    if (!btnNextStage) return nullptr;
    if (auto* t = btnNextStage->findChild("btnTextNextStage")) return t->getComponent<engine::ui::Text>();
    return btnNextStage->getComponentInChildren<engine::ui::Text>(true);
}
