/*
 * Moves a row of pictures as one strip whose offset is screenPosition. Each frame first eases that
 * offset toward the current page, then lets finger 0 drag it or flip the page, and last places
 * every picture from it. The order matters because a drag must override the eased position before
 * the layout reads it.
 */
#include "accounts/CreateProfile.hpp"

#include <cmath>

#include "foundation/Scenes.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Time.hpp"
#include "platform/engine/ui/Image.hpp"

namespace {

const engine::Touch* primaryPointer() {
    for (const auto& t : engine::Input::touches())
        if (t.fingerId == 0) return &t;
    return nullptr;
}

}  // namespace

void CreateProfile::start() {
    if (auto* w = cartoonWindow.get())
        if (auto* r = w->getComponent<engine::ui::RectTransform>()) wide = r->rect().w;
    // Page 0 keeps its own place. With a width of 300 and a gap of 10 the step is 310, so page 2
    // starts at 620.
    for (std::size_t i = 1; i < introImages.size(); ++i)
        if (auto* page = introImages[i].get()) page->anchoredPosition.x = pageStep() * static_cast<float>(i);
    startWelcomeScreen = true;
    m_page = 0;
}

void CreateProfile::update() {
    if (!startWelcomeScreen) return;
    const float dt = engine::time().deltaTime;
    const int n = static_cast<int>(introImages.size());

    // Easing from the previous frame's position toward the current page.
    lerpTimer += dt;
    if (lerpTimer < 0.333f) {
        // Covers a growing share of the distance left: at lerpTimer 0.1 it is 30%, so from -40
        // toward -310 the strip moves to -121.
        screenPosition = lastScreenPosition + (-lerpPage - lastScreenPosition) * 3.f * lerpTimer;
        lastScreenPosition = screenPosition;
    }

    const engine::Touch* pointer = primaryPointer();
    const float height = static_cast<float>(foundation::screenHeight(services()));
    // A press inside the swipe band starts a drag.
    if (pointer && pointer->phase == engine::TouchPhase::Began && pointer->position.y > 0.6173f * height &&
        pointer->position.y < 0.91f * height) {
        canSwipe = true;
        mousePositionStartX = pointer->position.x;
    }
    const bool held = pointer && pointer->phase != engine::TouchPhase::Ended && pointer->phase != engine::TouchPhase::Canceled;
    if (held && canSwipe) {
        // Measured from the press, not from the last frame, so it is added to lastScreenPosition,
        // which dragging leaves alone.
        dragAmount = pointer->position.x - mousePositionStartX;
        screenPosition = lastScreenPosition + dragAmount;
    }
    if (std::fabs(dragAmount) > static_cast<float>(swipeThrustHold) && canSwipe) {
        // Ends the drag so that one press flips one page at most. At either end the page stays and
        // the strip eases back.
        canSwipe = false;
        lastScreenPosition = screenPosition;
        if (dragAmount < 0 && m_page < n - 1) ++m_page;
        else if (dragAmount > 0 && m_page > 0) --m_page;
        lerpPage = pageStep() * static_cast<float>(m_page);
        lerpTimer = 0;
    }
    if (pointer && (pointer->phase == engine::TouchPhase::Ended || pointer->phase == engine::TouchPhase::Canceled)) {
        canSwipe = false;
        if (std::fabs(dragAmount) < static_cast<float>(swipeThrustHold)) lerpTimer = 0;
    }

    // Layout: the current page large and opaque, the others small and faded.
    for (int i = 0; i < n; ++i) {
        auto* page = introImages[static_cast<std::size_t>(i)].get();
        if (!page) continue;
        page->anchoredPosition.x = screenPosition + pageStep() * static_cast<float>(i);
        const float target = i == m_page ? 1.2f : 0.7f;
        auto& scale = page->transform().localScale;
        // Closes part of the gap each frame: from 0.7 toward 1.2 with dt 0.02 gives 0.75.
        const float s = scale.x + (target - scale.x) * 5.f * dt;
        scale = {s, s, 1};
        if (auto* img = page->gameObject().getComponent<engine::ui::Image>()) img->color.a = i == m_page ? 1.f : 0.5f;
    }
}
