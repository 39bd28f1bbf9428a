#include "platform/services/ShareSheet.hpp"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace services {

namespace ui = engine::ui;
using engine::Color;

bool ShareSheet::share(engine::World& world, const std::string& text) {
    m_last = text;
    const bool copied = SDL_SetClipboardText(text.c_str()) == 0;
    if (!copied) spdlog::info("Share sheet: no clipboard here ({})", SDL_GetError());

    if (auto* old = world.find("ShareSheet")) world.destroy(old);
    auto& canvas = ui::createCanvas(world, "ShareSheet", 100);  // above the screen's own canvases
    engine::GameObject& root = canvas.gameObject();
    auto& shade = ui::createPanel(root, "pnlShareSheet", Color::rgb(0, 0, 0, 190));
    auto& box = ui::createImage(shade.gameObject(), "Box", Color::rgb(24, 36, 62, 245));
    box.rectTransform().place({0.5f, 0.5f}, {0, 0}, {940, 900});
    auto& title = ui::createText(box.gameObject(), "txtShareTitle", copied ? kCopiedTitle : kNotCopiedTitle, 44,
                                 Color::rgb(255, 210, 63));
    title.bold = true;
    title.wrap = true;
    title.rectTransform().stretchWidth(1, -30, 120, 30, 30);
    auto& body = ui::createText(box.gameObject(), "txtShareSheet", text, 34, Color::white());
    body.wrap = true;
    body.alignment = ui::TextAnchor::UpperLeft;
    body.rectTransform().stretch(40, 200, 40, 140);
    auto& close = ui::createButton(box.gameObject(), "btnCloseShareSheet", "CLOSE", Color::rgb(47, 128, 237), 40);
    close.rectTransform().place({0.5f, 0}, {0, 40}, {360, 110});
    engine::ObjectRef sheet(&root);
    close.onClick.addListener([sheet] {
        if (auto* s = sheet.get()) s->world().destroy(s);
    });
    return copied;
}

}  // namespace services
