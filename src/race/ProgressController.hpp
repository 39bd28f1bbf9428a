#pragma once
// Moves the marker along the stage's mini-map from its start point to the finish symbol.
#include "platform/engine/Object.hpp"
#include "platform/engine/References.hpp"

class ProgressController : public engine::Cloneable<ProgressController> {
public:
    engine::ObjectRef miniArrival;  // scene: the finish symbol
    float startPosition = 0;
    float endPosition = 0;
    float percentageComplete = 0;  // share of the stage driven, written by the race every frame

    void setPercentageComplete(float percentage) { percentageComplete = percentage; }

    void start() override;
    void fixedUpdate() override;
    void visitReferences(engine::References& refs) override { refs("miniArrival", miniArrival); }

    // The y of an object: its anchored position on the canvas, or its transform's.
    static float yOf(const engine::GameObject& object);
    static void setYOf(engine::GameObject& object, float y);
};
