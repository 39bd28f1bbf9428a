#pragma once
// A line of typed text. A tap focuses it; while focused it takes the keyboard's text (SDL text input
// events), Backspace deletes, Return ends the editing. A change handler may set the text itself: the
// handlers are not run again from inside their own run.
#include <string>

#include "platform/engine/ui/Event.hpp"
#include "platform/engine/ui/Selectable.hpp"
#include "platform/engine/ui/Text.hpp"

namespace engine::ui {

class InputField : public Cloneable<InputField, Selectable> {
public:
    Ref<Text> textComponent;  // shows the text (or one '*' per character for passwords)
    Ref<Text> placeholder;    // shown while the text is empty
    int characterLimit = 0;   // in characters; 0 = no limit
    bool password = false;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    const std::string& text() const { return m_text; }
    // Cuts to the character limit; runs the change handlers when the text changes.
    void setText(std::string t);
    void setTextWithoutNotify(std::string t);
    // Typing while focused: appends (within the limit) and deletes the last character.
    void insertText(const std::string& utf8);
    void backspace();

    bool isFocused() const;
    void activate();
    void deactivate();
    static InputField* focused();

    void updateLabel();
    void update() override { updateLabel(); }
    void onDestroy() override;
    void pointerUp(Vec2 position, bool inside) override;
    void remapReferences(const CloneMap& map) override;

private:
    std::string limited(std::string t) const;
    std::string m_text;
    bool m_notifying = false;
};

}  // namespace engine::ui
