#pragma once
// The car picker of the main menu: a ring of car cards around the centred one, moved one card per
// horizontal swipe and wrapping at both ends. The centred card becomes the selected car of the
// current difficulty unless it is locked (a car the player does not own). While the selected car is
// the special "carabinieri" (which has no card) the carousel stays still.
#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "platform/backend/Database.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "platform/engine/ui/Text.hpp"

class CarouselView : public engine::Cloneable<CarouselView> {
public:
    using ObjectRef = engine::ObjectRef;

    // ---- scene references and values ----
    std::vector<ObjectRef> images;  // the cards in carousel order (image = car picture; child 0 image,
                                    // child 1 caption, child 2 the lock overlay)
    engine::Ref<engine::ui::RectTransform> view_window;
    float image_width = 0;
    float image_gap = 30;
    int swipeThrustHold = 30;  // screen units a swipe must exceed
    int current_index = 0;
    int previousIndex = 0;
    bool canSwipe = false;
    float mousePositionStartX = 0;
    float dragAmount = 0;
    engine::Ref<engine::ui::Text> titel;
    bool doStart = false;
    ObjectRef objectStartRoad;

    // ---- operations ----
    void SetCarSelected();
    void SettacarNameSelected(const std::shared_ptr<engine::Sprite>& picture);
    void OnSwipeComplete();
    void GoToIndexSmooth(int value);

    void start() override;
    void update() override;
    void remapReferences(const engine::CloneMap& map) override;

    // The card at ring offset i (−2 … n − 3) around centre c of n cards.
    static int ringCard(int centre, int offset, int count);
    // The centre after a drag (positive: to the right) from centre c of n cards.
    static int centreAfterDrag(int centre, float drag, int threshold, int count);

    bool frozen() const;  // the selected car is the special one
    bool isLocked(int index) const;
    // Places the cards around the centred one (the start and every frame do it; a screen may do it
    // once it has made the cards, so its first frame already shows them in their places).
    void layOut(int centre);

private:
    void colourCard(int index, bool centred);
    std::string cardCar(int index) const;

    std::uint64_t m_pickGeneration = 0;  // of the latest pick: answers of older picks are dropped
};
