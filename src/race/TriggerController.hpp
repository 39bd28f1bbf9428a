#pragma once
// An oil slick: a car that drives over it slides sideways and turns; the player's car also loses
// steering for 0.3 s and engine strength for 3 s, and fishtails for 1 s.
#include <random>

#include "platform/engine/Object.hpp"
#include "platform/engine/References.hpp"
#include "race/RaceEvents.hpp"

class carController;

class TriggerController : public engine::Cloneable<TriggerController> {
public:
    static constexpr float kSlide = 0.3f;          // world units sideways
    static constexpr float kEnginePenalty = 0.05f;
    static constexpr float kGuard = 0.1f;          // contacts ending this soon after one are ignored

    engine::Ref<carController> car;
    bool frameRateManager = false;
    std::mt19937 rng{race::nextRaceSeed()};

    TriggerController();

    void onTriggerExit2D(engine::Collider2D& other) override;
    void visitReferences(engine::References& refs) override { refs.optional("car", car); }
    void ResetFrameRateManager() { frameRateManager = false; }

    // The side a car slides to from x: true for right.
    bool slidesRight(float x);
};
