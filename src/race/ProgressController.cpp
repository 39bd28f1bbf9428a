/*
 * Slides its object vertically between two heights read once in start, rewriting y from
 * percentageComplete on each fixed step.
 */
#include "race/ProgressController.hpp"

#include "platform/engine/ui/RectTransform.hpp"

float ProgressController::yOf(const engine::GameObject& o) {
    if (auto* rt = o.getComponent<engine::ui::RectTransform>()) return rt->anchoredPosition.y;
    return o.transform().localPosition.y;
}

void ProgressController::setYOf(engine::GameObject& o, float y) {
    if (auto* rt = o.getComponent<engine::ui::RectTransform>())
        rt->anchoredPosition.y = y;
    else
        o.transform().localPosition.y = y;
}

void ProgressController::start() {
    startPosition = yOf(gameObject());
    // Without miniArrival both ends coincide, so the object keeps its starting height.
    endPosition = miniArrival ? yOf(*miniArrival) : startPosition;
}

void ProgressController::fixedUpdate() {
    // The share is a fraction: 0.25 between 100 and 300 gives 150.
    setYOf(gameObject(), startPosition + percentageComplete * (endPosition - startPosition));
}
