#pragma once
// A horizontal pager of intro pictures, flipped by swiping inside a band of the screen: the strip
// follows the finger, a drag past the threshold flips the page, and the strip eases to the page.
#include <vector>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/RectTransform.hpp"

class CreateProfile : public engine::Component {
public:
    std::vector<engine::Ref<engine::ui::RectTransform>> introImages;
    engine::ObjectRef cartoonWindow;
    float wide = 0;
    int spaceBetweenProfileImages = 10;
    int swipeThrustHold = 30;
    bool startWelcomeScreen = false;
    bool canSwipe = false;
    float mousePositionStartX = 0;
    float dragAmount = 0;
    float screenPosition = 0;
    float lastScreenPosition = 0;
    float lerpTimer = 0;
    float lerpPage = 0;

    void start() override;
    void update() override;

    int currentPage() const { return m_page; }

private:
    float pageStep() const { return wide + static_cast<float>(spaceBetweenProfileImages); }
    int m_page = 0;
};
