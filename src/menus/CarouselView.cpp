/*
 * Turns swipes into a new centre card, and the centre card into the selected car. SetCarSelected
 * prepares the ring, its locks and the starting centre. From then on update compares current_index
 * with previousIndex: a difference recolours the two cards and hands the picture to
 * SettacarNameSelected, which stores the choice and loads the car's values into clsOptions.
 * Touches are read after that comparison, so a swipe moves the cards in the same frame while
 * colours and selection follow in the next one.
 */
#include "menus/CarouselView.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "assets/CarTable.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/MenuServices.hpp"
#include "menus/StartRoad.hpp"
#include "platform/backend/Database.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/Image.hpp"

using engine::Color;

namespace {

// Cards beside the centre get a dark grey picture, and their image and caption children are drawn
// at a third of full opacity (85 of 255).
const Color kGreyImage = Color::rgb(90, 90, 90, 255);
const Color kGreyChild = Color::rgb(255, 255, 255, 85);

engine::ui::Image* imageOf(engine::GameObject* o) { return o ? o->getComponent<engine::ui::Image>() : nullptr; }

// Gives null for a missing card or a child index past the end, so cards with fewer children need
// no special case.
engine::GameObject* childOf(engine::GameObject* card, std::size_t i) {
    if (!card || card->children().size() <= i) return nullptr;
    return card->children()[i];
}

}  // namespace

int CarouselView::ringCard(int centre, int offset, int count) {
    if (count <= 0) return 0;
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder. For centre 0, offset -2 and 5 cards: -2, then 3, so card 3.
    return ((centre + offset) % count + count) % count;
}

int CarouselView::centreAfterDrag(int centre, float drag, int threshold, int count) {
    // The drag must exceed the threshold: with 30, a drag of exactly 30 keeps the centre. A drag
    // of 45 to the right from card 0 of 6 gives card 5.
    if (count <= 0 || std::fabs(drag) <= static_cast<float>(threshold)) return centre;
    return drag > 0 ? ringCard(centre, -1, count) : ringCard(centre, 1, count);
}

bool CarouselView::frozen() const {
    return clsOptions::carNameSelected && clsOptions::carNameSelected->name == assets::kCarabinieri;
}

// A card's car is known by the name of its sprite. The result is empty for an index out of range
// or a card without a picture.
std::string CarouselView::cardCar(int index) const {
    if (index < 0 || index >= static_cast<int>(images.size())) return {};
    auto* img = imageOf(images[static_cast<std::size_t>(index)].get());
    return img && img->sprite ? img->sprite->name : std::string();
}

bool CarouselView::isLocked(int index) const {
    // The first three cards count as unlocked whatever their overlay shows. For the others, the
    // overlay's active state is itself the lock.
    if (index <= 2 || index >= static_cast<int>(images.size())) return false;
    auto* lock = childOf(images[static_cast<std::size_t>(index)].get(), 2);
    return lock && lock->activeSelf();
}

void CarouselView::layOut(int centre) {
    const int n = static_cast<int>(images.size());
    // Offsets -2 to n - 3 are n in number, so each card is placed once: with 6 cards and centre 0,
    // cards 4 and 5 stand left and 1 to 3 right. With no cards the loop does not run.
    for (int i = -2; i <= n - 3; ++i) {
        auto* card = images[static_cast<std::size_t>(ringCard(centre, i, n))].get();
        if (!card) continue;
        if (auto* rt = card->getComponent<engine::ui::RectTransform>())
            rt->anchoredPosition = {(image_width + image_gap) * static_cast<float>(i), 0};
    }
}

void CarouselView::colourCard(int index, bool centred) {
    if (index < 0 || index >= static_cast<int>(images.size())) return;
    auto* card = images[static_cast<std::size_t>(index)].get();
    if (!card) return;
    if (auto* img = imageOf(card)) img->color = centred ? Color::white() : kGreyImage;
    if (auto* child = imageOf(childOf(card, 0))) child->color = centred ? Color::white() : kGreyChild;
    if (auto* c1 = childOf(card, 1))
        if (auto* t = c1->getComponent<engine::ui::Text>()) t->color = centred ? Color::white() : kGreyChild;
}

// Leaves previousIndex alone, so the next update sees any change, dims the old card and selects
// the new car. If the index equals previousIndex, no selection follows.
void CarouselView::GoToIndexSmooth(int value) {
    current_index = value;
    colourCard(value, true);
}

void CarouselView::SetCarSelected() {
    if (frozen()) return;
    if (view_window) image_width = view_window->sizeDelta.x;
    const std::string selected = clsOptions::carNameSelected ? clsOptions::carNameSelected->name : std::string();
    // Stays the centre when no card shows the selected car.
    int c = current_index;
    const auto& owned = clsOptions::unlockedCars;
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        const std::string car = cardCar(i);
        if (!selected.empty() && car == selected) c = i;
        auto* lock = childOf(images[static_cast<std::size_t>(i)].get(), 2);
        // An empty list of owned cars leaves the overlays as they are, instead of locking every
        // card.
        if (!owned.empty() && lock) lock->setActive(std::find(owned.begin(), owned.end(), car) == owned.end());
    }
    layOut(c);
    GoToIndexSmooth(c);
}

void CarouselView::start() {
    if (doStart) SetCarSelected();
}

void CarouselView::update() {
    if (!doStart || frozen() || images.empty()) return;
    if (current_index != previousIndex) {
        // A locked card can be centred but stays grey, and SettacarNameSelected refuses it too.
        if (!isLocked(current_index)) colourCard(current_index, true);
        colourCard(previousIndex, false);
        auto* img = imageOf(images[static_cast<std::size_t>(current_index)].get());
        SettacarNameSelected(img ? img->sprite : nullptr);
        previousIndex = current_index;
    }
    if (titel) titel->text = std::to_string(current_index);

    // The pointer: touch 0 (the mouse on desktop), in canvas units so the threshold does not depend
    // on the screen's resolution.
    const float scale = std::max(0.0001f, engine::ui::Canvas::currentScale());
    for (const auto& touch : engine::Input::touches()) {
        if (touch.fingerId != 0) continue;
        const float x = touch.position.x / scale;
        if (touch.phase == engine::TouchPhase::Began) {
            canSwipe = true;
            mousePositionStartX = x;
            dragAmount = 0;
        } else if (touch.phase == engine::TouchPhase::Moved || touch.phase == engine::TouchPhase::Stationary ||
                   touch.phase == engine::TouchPhase::Ended) {
            if (canSwipe) dragAmount = x - mousePositionStartX;
        }
        if (std::fabs(dragAmount) > static_cast<float>(swipeThrustHold) && canSwipe) {
            // One touch moves the ring by one card at most: canSwipe returns only with the next
            // Began, however far the finger travels on.
            canSwipe = false;
            OnSwipeComplete();
        }
    }
    layOut(current_index);
}

void CarouselView::OnSwipeComplete() {
    current_index = centreAfterDrag(current_index, dragAmount, swipeThrustHold, static_cast<int>(images.size()));
    dragAmount = 0;
}

void CarouselView::SettacarNameSelected(const std::shared_ptr<engine::Sprite>& picture) {
    if (isLocked(current_index)) return;
    if (!picture || !assets::findCar(picture->name)) {
        spdlog::warn("Carousel: the centred card shows no car of the car table");
        return;
    }
    const std::string car = picture->name;
    clsOptions::carNameSelected = picture;
    const int d = clsOptions::difficulty;
    auto players = services().database->root().child(std::string(foundation::kPlayers));
    // Each pick takes a new number and its callback keeps a copy. The car and difficulty are
    // captured too, so the answer is read for what was picked, even if the game state has changed
    // since.
    const std::uint64_t pick = ++m_pickGeneration;
    players.orderByKey().equalTo(clsOptions::userID).getValueAsync().continueWith(
        lifetime(), [this, pick, car, d](const backend::Task<backend::DataSnapshot>& t) {
            if (pick != m_pickGeneration) return;  // a later pick is under way
            if (!t.succeeded()) return;
            for (const auto& record : t.result().children()) {
                namespace carKey = foundation::carKey;
                const auto node = record.child(foundation::record::car(d, car));
                auto nTurbo = foundation::valueToInt(node.child(std::string(carKey::kTurbo)).value());
                // Each value is checked before it is assigned. The first one missing ends the
                // callback, with the values before it already applied and the menu not refreshed.
                if (!nTurbo) return;
                clsOptions::nTurbo = *nTurbo;
                auto nMaxTurbo = foundation::valueToInt(node.child(std::string(carKey::kMaxTurbo)).value());
                if (!nMaxTurbo) return;
                clsOptions::nMaxTurbo = *nMaxTurbo;
                auto engineFactor = foundation::valueToFloat(node.child(std::string(carKey::kEngineFactor)).value());
                if (!engineFactor) return;
                clsOptions::engineFactor = *engineFactor;
                auto fuelFactor = foundation::valueToFloat(node.child(std::string(carKey::kFuelFactor)).value());
                if (!fuelFactor) return;
                clsOptions::fuelFactor = *fuelFactor;
                auto gasoline = foundation::valueToInt(node.child(std::string(carKey::kGasoline)).value());
                if (!gasoline) return;
                clsOptions::percentageGasoline = *gasoline;
                auto health = foundation::valueToInt(node.child(std::string(carKey::kHealth)).value());
                if (!health) return;
                clsOptions::percentageHealthCar = *health;
                if (objectStartRoad)
                    if (auto* menu = objectStartRoad->getComponent<StartRoad>()) menu->RefreshInfoCar();
            }
        });
    // The choice is saved without waiting for the read above. A user ID that cannot be a database
    // key skips the save.
    if (backend::isValidKey(clsOptions::userID))
        players.child(clsOptions::userID).child(foundation::record::carSelected(d)).setValueAsync(car);
}

// Points a clone's references at the cloned objects, so that it does not move the cards of its
// source. A new scene reference in the class needs a line here.
void CarouselView::remapReferences(const engine::CloneMap& map) {
    for (auto& card : images) map.remap(card);
    map.remap(view_window);
    map.remap(titel);
    map.remap(objectStartRoad);
}
