#pragma once
// The look the accounts screens share: their colours and their buttons with a white bold label.
#include <string>

#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/engine/ui/Widgets.hpp"

namespace accounts::look {

inline const engine::Color kBackground = engine::Color::rgb(16, 24, 44);
inline const engine::Color kYellow = engine::Color::rgb(255, 210, 63);
inline const engine::Color kMuted = engine::Color::rgb(176, 188, 210);

// The label of a button made by ui::createButton.
inline engine::ui::Text* labelOf(engine::ui::Button& b) {
    for (engine::GameObject* c : b.gameObject().children())
        if (auto* t = c->getComponent<engine::ui::Text>()) return t;
    return nullptr;
}

inline engine::ui::Button& button(engine::GameObject& parent, const std::string& name, const std::string& text,
                                  engine::Color color, float fontSize) {
    auto& b = engine::ui::createButton(parent, name, text, color, fontSize);
    if (auto* t = labelOf(b)) {
        t->color = engine::Color::white();
        t->bold = true;
        t->wrap = true;
    }
    return b;
}

}  // namespace accounts::look
