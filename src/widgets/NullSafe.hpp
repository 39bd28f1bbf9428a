#pragma once
// Small edits of scene objects that may be gone (a reference left unset by a scene builder, an object
// destroyed with its scene): each does nothing when its target is missing.
#include <string>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Text.hpp"

namespace widgets {

// Shows or hides an object.
inline void show(const engine::ObjectRef& o, bool on) {
    if (auto* g = o.get()) g->setActive(on);
}
// Shows or hides the object a component is on.
template <class C>
void show(const engine::Ref<C>& c, bool on) {
    if (auto* p = c.get()) p->gameObject().setActive(on);
}
inline void setText(const engine::Ref<engine::ui::Text>& t, std::string s) {
    if (auto* p = t.get()) p->text = std::move(s);
}
inline void interactable(const engine::Ref<engine::ui::Button>& b, bool on) {
    if (auto* p = b.get()) p->interactable = on;
}

}  // namespace widgets
