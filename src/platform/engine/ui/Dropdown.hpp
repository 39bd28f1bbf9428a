#pragma once
// A choice among options, each a text and an optional picture. Tapping it opens a list of the options
// on top of the canvas; tapping an entry selects it, tapping beside the list closes it.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Event.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Selectable.hpp"
#include "platform/engine/ui/Text.hpp"

namespace engine::ui {

struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
};

class Dropdown : public Cloneable<Dropdown, Selectable> {
public:
    std::vector<OptionData> options;
    Event<int> onValueChanged;
    Ref<Text> captionText;    // shows the selected option's text
    Ref<Image> captionImage;  // shows its picture (hidden when it has none)
    float listItemHeight = 0;  // reference pixels; 0 = the dropdown's own height
    float listMaxHeight = 900;

    int value() const { return m_value; }
    // Does nothing when v equals the current value or there are no options; otherwise clamps v to the
    // options and runs the change handlers (even when the clamped value is the current one).
    void setValue(int v);
    void setValueWithoutNotify(int v);
    void addOptions(const std::vector<OptionData>& more);
    void addOptions(const std::vector<std::string>& texts);
    // Empties the options and resets the value to 0 without running the handlers.
    void clearOptions();
    void refreshShownValue();

    void show();
    void hide();
    bool isExpanded() const { return static_cast<bool>(m_list); }

    void pointerUp(Vec2 position, bool inside) override;
    void onDestroy() override { hide(); }
    void remapReferences(const CloneMap& map) override;

private:
    int m_value = 0;
    ObjectRef m_blocker;
    ObjectRef m_list;
};

}  // namespace engine::ui
