#pragma once
// Small null-safe edits of scene objects shared by the race's controllers.
#include <string>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Text.hpp"

namespace race {

inline void setText(const engine::Ref<engine::ui::Text>& t, std::string s) {
    if (t) t->text = std::move(s);
}
inline void show(const engine::ObjectRef& o, bool on) {
    if (o) o->setActive(on);
}
inline void interactable(const engine::Ref<engine::ui::Button>& b, bool on) {
    if (b) b->interactable = on;
}

}  // namespace race
