/*
 * Places copies of effect templates in the template's own world, and brings up the buttons that
 * end a race. References that are not set are skipped.
 */
#include "race/RaceEffects.hpp"

#include "platform/engine/World.hpp"

namespace race {

engine::GameObject* playEffect(const engine::ObjectRef& effect, engine::Vec3 at, float seconds) {
    if (!effect) return nullptr;
    engine::World& w = effect->world();
    engine::GameObject& copy = w.instantiate(*effect, at, 0.f);
    // The timer is put on the copy, so the template remains for later effects.
    if (seconds > 0) w.destroyAfter(&copy, seconds);
    return &copy;
}

}  // namespace race

#include "platform/engine/ui/RectTransform.hpp"

namespace race {

void showEndButtons(const engine::ObjectRef& containerButtons, const engine::ObjectRef& btnGameOver) {
    if (containerButtons) {
        // A container without a RectTransform is still scaled and shown, just not moved.
        if (auto* rt = containerButtons->getComponent<engine::ui::RectTransform>()) rt->anchoredPosition = {26, 606};
        containerButtons->transform().localScale = {1.5f, 1.5f, 0.f};
        containerButtons->setActive(true);
    }
    if (btnGameOver) btnGameOver->setActive(true);
}

}  // namespace race
