/*
 * Keeps a selected index into a list of options, mirrors it in a caption, and builds the pop-up
 * list on demand. A release on the dropdown calls show, which creates a blocker and a scroll view
 * of item buttons under the canvas; tapping an item closes the list and goes through setValue,
 * tapping the blocker only closes it. The two object references are the whole open state, so hide
 * must clear both.
 */
#include "platform/engine/ui/Dropdown.hpp"

#include <algorithm>

#include "platform/engine/World.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/ScrollView.hpp"
#include "platform/engine/ui/Widgets.hpp"

namespace engine::ui {

void Dropdown::setValue(int v) {
    if (v == m_value || options.empty()) return;
    m_value = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    refreshShownValue();
    onValueChanged.invoke(m_value);
}

void Dropdown::setValueWithoutNotify(int v) {
    // With no options the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (options.empty()) return;
    m_value = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    refreshShownValue();
}

void Dropdown::addOptions(const std::vector<OptionData>& more) {
    options.insert(options.end(), more.begin(), more.end());
    refreshShownValue();
}

void Dropdown::addOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) options.push_back({t, nullptr});
    refreshShownValue();
}

void Dropdown::clearOptions() {
    options.clear();
    m_value = 0;
    refreshShownValue();
}

void Dropdown::refreshShownValue() {
    // The options are public and can shrink without the value changing, so an index past the end
    // blanks the caption instead of reading out of range.
    const OptionData* o = m_value >= 0 && m_value < static_cast<int>(options.size()) ? &options[static_cast<std::size_t>(m_value)] : nullptr;
    if (auto* t = captionText.get()) t->text = o ? o->text : std::string();
    if (auto* img = captionImage.get()) {
        img->sprite = o ? o->image : nullptr;
        img->setEnabled(o && o->image);
    }
}

void Dropdown::pointerUp(Vec2, bool inside) {
    if (!inside) return;
    if (isExpanded()) hide();
    else show();
}

void Dropdown::show() {
    if (isExpanded() || options.empty() || !isUsable()) return;
    GameObject* root = &gameObject();
    while (root->parent() && !root->getComponent<Canvas>()) root = root->parent();

    // A clear blocker over the whole canvas closes the list when tapped beside it.
    Ref<Dropdown> self(this);
    auto& blocker = createButton(*root, "Blocker", "");
    blocker.rectTransform().stretch();
    if (auto* img = blocker.gameObject().getComponent<Image>()) img->color = Color::clear();
    // With equal colours, pressing the blocker gives no visible tint.
    blocker.colors.pressed = blocker.colors.normal;
    blocker.onClick.addListener([self] {
        if (auto* d = self.get()) d->hide();
    });
    m_blocker = &blocker.gameObject();

    const Rect own = rectTransform().rect();  // canvas units
    const Rect canvasRect = rectOf(*root);
    const float itemH = listItemHeight > 0 ? listItemHeight : own.h;
    const float listH = std::min(listMaxHeight, itemH * static_cast<float>(options.size()));
    auto& list = createScrollView(*root, "Dropdown List");
    // Below the dropdown when it fits, otherwise above it.
    float top = own.y;
    // With own.y 300, own.h 100, listH 900 and a canvas from 0 to 1920, 300 - 900 falls below the
    // canvas, so top becomes 300 + 100 + 900 = 1300. The cap at the canvas top can make the list
    // overlap the dropdown.
    if (top - listH < canvasRect.y) top = std::min(own.y + own.h + listH, canvasRect.y + canvasRect.h);
    auto& lrt = list.rectTransform();
    // Anchoring to the canvas's bottom left corner with a top left pivot lets the position be the
    // list's top left corner, measured from the canvas's own corner.
    lrt.anchorMin = lrt.anchorMax = {0, 0};
    lrt.pivot = {0, 1};
    lrt.anchoredPosition = {own.x - canvasRect.x, top - canvasRect.y};
    lrt.sizeDelta = {own.w, listH};
    if (auto* img = list.gameObject().getComponent<Image>()) img->color = Color::white();
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto& item = createButton(list.content->gameObject(), "Item " + std::to_string(i) + ": " + options[i].text, options[i].text);
        item.rectTransform().sizeDelta = {0, itemH};
        if (auto* img = item.gameObject().getComponent<Image>())
            img->color = static_cast<int>(i) == m_value ? Color::rgb(220, 230, 255) : Color::white();
        if (options[i].image) {
            auto& pic = createImage(item.gameObject(), "Item Image", Color::white(), options[i].image);
            pic.preserveAspect = true;
            // Touches on the picture have to reach the item button behind it.
            pic.raycastTarget = false;
            // For itemH 100 the picture spans 10 to 100 from the left, and the label below is
            // inset by 110 to clear it.
            pic.rectTransform().place({0, 0.5f}, {10, 0}, {itemH - 10, itemH - 10});
            pic.rectTransform().pivot = {0, 0.5f};
            if (auto* label = item.gameObject().findChild("Text")) {
                if (auto* rt = label->getComponent<RectTransform>()) rt->stretch(itemH + 10, 0, 10, 0);
            }
        }
        const int index = static_cast<int>(i);
        item.onClick.addListener([self, index] {
            if (auto* d = self.get()) {
                // Closing first means the change handlers already see a collapsed dropdown.
                d->hide();
                d->setValue(index);
            }
        });
    }
    // Start scrolled so that the selected entry is in view.
    list.layout();
    // Centres the entry: with itemH 100, listH 900 and value 10 the offset is 1000 - 450 + 50 =
    // 600, whose middle, 1050, is the entry's middle.
    list.setScrollOffset(itemH * static_cast<float>(m_value) - listH / 2 + itemH / 2);
    m_list = &list.gameObject();
}

void Dropdown::hide() {
    for (ObjectRef* r : {&m_list, &m_blocker}) {
        if (GameObject* o = r->get()) {
            // Destruction waits for the end of the frame, so the object is hidden at once.
            o->setActive(false);
            o->world().destroy(o);
        }
        *r = nullptr;
    }
}

void Dropdown::remapReferences(const CloneMap& map) {
    Selectable::remapReferences(map);
    map.remap(captionText);
    map.remap(captionImage);
    // A clone starts closed; keeping these would let its hide destroy the original's list.
    m_list = nullptr;
    m_blocker = nullptr;
}

}  // namespace engine::ui
