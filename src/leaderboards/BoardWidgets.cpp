/*
 * Assembles the common parts of the board scenes from the engine's UI primitives and returns
 * references, so that a scene can place or wire them further. A scene starts with screen, whose
 * returned root is the parent for the header and the notices; label serves the other builders for
 * their texts. Notices and the empty-list note are created inactive and have to be switched on by
 * whoever uses them. recycledList and emptyListNote work as a pair, the second completing the
 * RowRecycler that the first returns.
 */
#include "leaderboards/BoardWidgets.hpp"

#include "foundation/Multilanguage.hpp"
#include "foundation/dbManager.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Engine.hpp"

namespace leaderboards::widgets {

namespace ui = engine::ui;

std::shared_ptr<engine::Sprite> sprite(const std::string& path) { return engine::Resources::loadSprite(path); }

GameObject& screen(engine::World& world) {
    menus::look::music(world);  // the menus' music plays on
    auto& canvas = ui::createCanvas(world, "Canvas");
    GameObject& root = canvas.gameObject();
    auto& bg = ui::createPanel(root, "Background", kBackground);
    bg.sprite = sprite("Sprites/MenuBackground");
    // The background takes no pointer hits, so it cannot catch input meant for the controls.
    bg.raycastTarget = false;
    return root;
}

ui::Text& label(GameObject& parent, const std::string& name, const std::string& text, float size, Color color,
                Vec2 anchor, Vec2 pos, Vec2 box, ui::TextAnchor align, bool bold) {
    auto& t = ui::createText(parent, name, text, size, color);
    t.rectTransform().place(anchor, pos, box);
    t.alignment = align;
    t.bold = bold;
    t.fitBox();
    return t;
}

// The given name goes to the title text, while the band is called "Header" on every screen. The
// returned text is a child of that band, so its position is relative to the band.
ui::Text& header(GameObject& root, const std::string& name, const std::string& title) {
    auto& band = ui::createImage(root, "Header", kBand);
    band.raycastTarget = false;
    band.rectTransform().stretchWidth(1, 0, 150);
    auto& t = label(band.gameObject(), name, title, 64, kYellow, {0.5f, 0.5f}, {0, 0}, {1000, 120},
                    ui::TextAnchor::MiddleCenter, true);
    return t;
}

// Icon and caption are laid out from the button's height, not its width. At a height of 100 the
// icon is 70 wide and starts at 20, ending at 90, and the caption begins at 105. A wider button
// therefore gives its extra room to the caption.
ui::Button& button(GameObject& parent, const std::string& name, const std::string& caption, Color color, Vec2 anchor,
                   Vec2 pos, Vec2 box, const std::string& icon, float fontSize) {
    auto& b = ui::createButton(parent, name, caption, color, fontSize);
    b.rectTransform().place(anchor, pos, box);
    if (auto* img = b.gameObject().getComponent<ui::Image>()) img->sprite = sprite("Sprites/Button");
    // The caption is found by its child name "Text", so renaming that child would leave it without
    // the white bold style and the shift for the icon.
    if (auto* t = b.gameObject().findChild("Text")) {
        auto* text = t->getComponent<ui::Text>();
        text->color = Color::white();
        text->bold = true;
        if (!icon.empty()) {
            t->getComponent<ui::RectTransform>()->stretch(box.y * 1.05f, 0, 8, 0);
            text->alignment = ui::TextAnchor::MiddleLeft;
        }
    }
    if (!icon.empty()) {
        auto& i = ui::createImage(b.gameObject(), "Icon", Color::white(), sprite(icon));
        // Pointer hits pass the icon by and are left to the button beneath it.
        i.raycastTarget = false;
        i.preserveAspect = true;
        i.rectTransform().place({0, 0.5f}, {box.y * 0.2f, 0}, {box.y * 0.7f, box.y * 0.7f});
    }
    return b;
}

ui::Dropdown& dropdown(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 box, bool flagAndText) {
    auto& dd = ui::createDropdown(parent, name, 34);
    dd.rectTransform().place(anchor, pos, box);
    dd.listItemHeight = 90;
    if (flagAndText) {
        // The flag on the left, the name after it.
        if (auto* pic = dd.captionImage.get()) pic->rectTransform().place({0, 0.5f}, {16, 0}, {84, 56});
        if (auto* text = dd.captionText.get()) text->rectTransform().stretch(112, 0, 64, 0);
    }
    return dd;
}

GameObject& loadingPanel(GameObject& root) {
    // Black at alpha 150 of 255 dims the screen but leaves it visible behind the box.
    auto& p = ui::createPanel(root, "pnlLoading", Color::rgb(0, 0, 0, 150));
    auto& box = ui::createImage(p.gameObject(), "Box", kBand);
    box.rectTransform().place({0.5f, 0.5f}, {0, 0}, {620, 180});
    label(box.gameObject(), "txtLoading", Multilanguage::Loading(), 56, Color::white(), {0.5f, 0.5f}, {0, 0}, {600, 160},
          ui::TextAnchor::MiddleCenter, true);
    p.gameObject().setActive(false);
    return p.gameObject();
}

// Covers only a 900 by 160 box in the middle, unlike loadingPanel, so the rest of the screen stays
// in view.
GameObject& noConnectionPanel(GameObject& root) {
    auto& p = ui::createImage(root, "noConnection", Color::rgb(200, 30, 30, 230));
    p.rectTransform().place({0.5f, 0.5f}, {0, 0}, {900, 160});
    label(p.gameObject(), "txtNoConnection", Multilanguage::NoConnection(), 48, Color::white(), {0.5f, 0.5f}, {0, 0}, {880, 140},
          ui::TextAnchor::MiddleCenter, true);
    p.gameObject().setActive(false);
    return p.gameObject();
}

GameObject& clickSound(engine::World& world) {
    GameObject& o = world.createObject("buttonClickFX");
    // The source sits directly on the returned object because playClick looks for it there, and
    // does nothing if it finds none.
    auto& src = o.addComponent<engine::AudioSource>();
    src.clip = engine::AudioClip::load("Sounds/ButtonClick");
    return o;
}

// Holds the part of screenController that does not depend on the controller type, which keeps the
// dbManager include out of the header.
GameObject& controllerObject(engine::World& world, const std::string& name, bool readsStages) {
    GameObject& object = world.createObject(name);
    if (readsStages) object.addComponent<dbManager>();
    return object;
}

// The note is a child of the container, not of the scrolling content, so it stays apart from the
// rows that the recycler places. It starts hidden, and the recycler receives both the note and the
// loading panel because its visibility depends on both.
void emptyListNote(RowRecycler& rows, GameObject& container, GameObject& loading) {
    auto& note = label(container, "txtEmptyBoard", Multilanguage::EmptyBoard(), 44, Color::rgb(170, 180, 200), {0.5f, 1},
                       {0, -140}, {900, 120}, ui::TextAnchor::MiddleCenter, true);
    note.wrap = true;
    note.gameObject().setActive(false);
    rows.emptyNote = &note.gameObject();
    rows.loading = &loading;
}

// The row template is handed over by address and not cloned here, so it has to remain available to
// the recycler after this call.
RowRecycler& recycledList(GameObject& container, const std::string& name, GameObject& rowTemplate, float rowHeight) {
    // A scroll view whose content has no layout of its own: the recycler places the rows.
    auto& viewport = ui::createImage(container, name, Color::clear());
    viewport.rectTransform().stretch();
    auto& sv = viewport.gameObject().addComponent<ui::ScrollView>();
    GameObject& content = ui::createRect(viewport.gameObject(), "Content").gameObject();
    // The content is assigned before layout() runs, so that the scroll view already has it when it
    // arranges itself.
    sv.content = content.getComponent<ui::RectTransform>();
    sv.layout();
    auto& rows = content.addComponent<RowRecycler>();
    rows.rowTemplate = &rowTemplate;
    rows.view = &sv;
    rows.rowHeight = rowHeight;
    return rows;
}

}  // namespace leaderboards::widgets
