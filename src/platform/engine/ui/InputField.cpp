/*
 * Edits one line of text for the single focused field, which all fields share through g_focused.
 * Typing and Backspace build a new string and pass it to setText, which limits it, refreshes the
 * label and then runs the change handlers. Taking the focus first ends the editing of the field
 * that had it.
 */
#include "platform/engine/ui/InputField.hpp"

#include <SDL.h>

#include "platform/engine/Time.hpp"
#include "platform/engine/ui/Font.hpp"

namespace engine::ui {

namespace {
Ref<InputField> g_focused;
}

InputField* InputField::focused() { return g_focused.get(); }

bool InputField::isFocused() const { return g_focused.get() == this; }

std::string InputField::limited(std::string t) const {
    if (characterLimit > 0 && utf8Length(t) > static_cast<std::size_t>(characterLimit)) {
        // Cutting decoded characters rather than bytes cannot split a multi-byte character.
        auto cs = decodeUtf8(t);
        cs.resize(static_cast<std::size_t>(characterLimit));
        t = encodeUtf8(cs);
    }
    return t;
}

void InputField::setText(std::string t) {
    t = limited(std::move(t));
    // Typing at the limit ends here: with limit 3, "abc" plus "d" is cut back to "abc", so no
    // handler runs.
    if (t == m_text) return;
    m_text = std::move(t);
    updateLabel();
    if (m_notifying) return;  // set from a change handler: keep the text, do not run them again
    m_notifying = true;
    // Clears the flag on leaving the scope, even when a handler throws; otherwise later changes
    // would go unreported.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_notifying};
    // Handlers get a copy because one that calls setText replaces m_text while the others may
    // still be reading their argument.
    std::string copy = m_text;
    onValueChanged.invoke(copy);
}

void InputField::setTextWithoutNotify(std::string t) {
    m_text = limited(std::move(t));
    updateLabel();
}

void InputField::insertText(const std::string& utf8) {
    if (!isFocused() || !isUsable()) return;
    setText(m_text + utf8);
}

void InputField::backspace() {
    if (!isFocused() || !isUsable() || m_text.empty()) return;
    auto cs = decodeUtf8(m_text);
    cs.pop_back();
    setText(encodeUtf8(cs));
}

void InputField::activate() {
    if (isFocused() || !isUsable()) return;
    // The other field's onEndEdit handlers run here, before this field has the focus.
    if (auto* other = focused()) other->deactivate();
    g_focused = this;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
    updateLabel();
}

void InputField::deactivate() {
    if (!isFocused()) return;
    // Cleared before the label update and the handlers, so the caret goes away and handlers
    // already see the field as unfocused.
    g_focused = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    updateLabel();
    std::string copy = m_text;
    onEndEdit.invoke(copy);
}

void InputField::updateLabel() {
    std::string shown = password ? std::string(utf8Length(m_text), '*') : m_text;
    // A caret while focused, blinking twice a second.
    if (isFocused() && static_cast<long long>(time().unscaledTime * 2) % 2 == 0) shown += "|";
    if (auto* t = textComponent.get()) t->text = shown;
    if (auto* p = placeholder.get()) p->setEnabled(m_text.empty() && !isFocused());
}

void InputField::onDestroy() {
    if (isFocused()) g_focused = nullptr;
}

void InputField::pointerUp(Vec2, bool inside) {
    if (inside) activate();
}

void InputField::remapReferences(const CloneMap& map) {
    Selectable::remapReferences(map);
    map.remap(textComponent);
    map.remap(placeholder);
}

}  // namespace engine::ui
