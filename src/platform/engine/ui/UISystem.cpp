/*
 * Walks the object trees of the active canvases for layout, hit tests and drawing, so a touch
 * meets the same order and clipping as the picture. drawList() and raycastAll() lay out first and
 * then collect from the lowest canvas up; raycastAll() reverses its result so that the topmost
 * object comes first. A touch is kept as one press per finger: Began picks the control, moves drag
 * it or pass the press to a scroll view, and the end removes it. Key and wheel events bypass the
 * presses.
 */
#include "platform/engine/ui/UISystem.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <memory>

#include <spdlog/spdlog.h>

#include "platform/engine/Display.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/ui/Font.hpp"
#include "platform/engine/ui/Graphic.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/InputField.hpp"
#include "platform/engine/ui/ScrollView.hpp"
#include "platform/engine/ui/Text.hpp"

namespace engine::ui {

namespace {

// Writes the overlap to out even when there is none, with negative sides clamped to 0. Rectangles
// that only share an edge do not count: x 0..10 and 10..20 give width 0 and false.
bool intersect(const Rect& a, const Rect& b, Rect& out) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    out = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    return x1 > x0 && y1 > y0;
}

// Visits the active objects of a canvas in draw order with the clip rectangle (screen pixels) that
// the scroll views above them impose.
template <class F>
void visit(GameObject& o, Rect clip, F&& f, bool cull = false) {
    if (!o.activeSelf() || o.destroyRequested()) return;
    if (cull && o.parent() && o.parent()->getComponent<VerticalLayout>()) {
        // A row of a scroll view's list that is scrolled out of sight, with everything on it.
        Rect visible;
        if (auto* rt = o.getComponent<RectTransform>(); rt && !intersect(rt->screenRect(), clip, visible)) return;
    }
    // The object comes before its children, so parents are drawn beneath them and a list is laid
    // out before its rows are tested above. A scroll view's own graphics still get the outer clip.
    f(o, clip);
    if (auto* sv = o.getComponent<ScrollView>(); sv && sv->enabled()) {
        Rect r = sv->rectTransform().screenRect();
        Rect c;
        intersect(clip, r, c);
        clip = c;
        cull = true;
    }
    // Children may be added while visiting (a handler opening a list): go by index.
    for (std::size_t i = 0; i < o.children().size(); ++i) visit(*o.children()[i], clip, f, cull);
}

constexpr float kSwitchedOffAlpha = 0.4f;

Rect screenBounds() {
    Vec2 s = Canvas::currentSize();
    float k = Canvas::currentScale();
    return {0, 0, s.x * k, s.y * k};
}

// Joins two effects: the colour state of the control on o that names g as its target, and the
// dimming by a switched-off control above o. The search upwards stops at the first such control,
// so two nested ones turn alpha 1 into 0.4, not 0.16.
Color tintFor(const GameObject& o, const Graphic* g) {
    Color tint = Color::white();
    for (const auto& component : o.components())
        if (auto* s = componentCast<Selectable>(component.get()); s && s->targetGraphic.get() == g) {
            tint = s->currentTint();
            break;
        }
    // What sits on a switched-off control (its caption, its icon) is dimmed with it, so the control
    // reads as off as a whole.
    for (const GameObject* p = o.parent(); p; p = p->parent())
        for (const auto& component : p->components())
            if (auto* s = componentCast<Selectable>(component.get()); s && !s->interactable) {
                tint.a *= kSwitchedOffAlpha;
                return tint;
            }
    return tint;
}

// The first graphic draw() would draw below o (o included), or nullptr.
const Graphic* firstDrawn(GameObject& o) {
    if (!o.activeSelf() || o.destroyRequested()) return nullptr;
    for (auto* g : o.getComponents<Graphic>())
        if (g->enabled()) return g;
    for (GameObject* c : o.children())
        if (const Graphic* g = firstDrawn(*c)) return g;
    return nullptr;
}

}  // namespace

std::vector<Canvas*> canvasesInDrawOrder() {
    std::vector<Canvas*> out;
    if (!hasWorld()) return out;
    for (GameObject* o : world().objects()) {
        // Only root objects are listed: a canvas below another is reached by walking that one, and
        // listing it too would draw it twice.
        if (o->parent() || o->isTemplate() || o->destroyRequested() || !o->activeSelf()) continue;
        if (auto* c = o->getComponent<Canvas>(); c && c->enabled()) out.push_back(c);
    }
    // Stability matters: canvases of equal order keep the world's object order, so which one lies
    // on top does not depend on the sort.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

void UISystem::layout() {
    // No scroll view or vertical layout anywhere (the race): nothing can move.
    if (!LayoutPresence::any()) return;
    for (Canvas* c : canvasesInDrawOrder()) {
        visit(c->gameObject(), screenBounds(), [](GameObject& o, const Rect&) {
            if (auto* sv = o.getComponent<ScrollView>()) sv->layout();
            else if (auto* v = o.getComponent<VerticalLayout>(); v && v->enabled()) v->apply();
        });
    }
}

std::vector<GameObject*> raycastAll(Vec2 p) {
    UISystem::layout();
    std::vector<GameObject*> hits;
    for (Canvas* c : canvasesInDrawOrder()) {
        visit(c->gameObject(), screenBounds(), [&](GameObject& o, const Rect& clip) {
            if (!clip.contains(p)) return;
            for (std::size_t k = 0; k < o.components().size(); ++k) {
                auto* g = componentCast<Graphic>(o.components()[k].get());
                if (!g || !g->enabled() || !g->raycastTarget) continue;
                if (g->screenRect().contains(p)) {
                    // One hit is enough, so an object with several graphics under the point is
                    // listed once.
                    hits.push_back(&o);
                    return;
                }
            }
        });
    }
    std::reverse(hits.begin(), hits.end());
    return hits;
}

// Skips disabled controls but not those with interactable off, so a switched-off button still
// takes the touch instead of passing it to a control above it in the tree.
Selectable* handlerFor(GameObject* obj) {
    for (GameObject* o = obj; o; o = o->parent())
        for (auto* s : o->getComponents<Selectable>())
            if (s->enabled()) return s;
    return nullptr;
}

// Asks the topmost hit alone: a panel with no control on or above it yields nullptr and so blocks
// the controls it covers.
Selectable* controlAt(Vec2 p) {
    auto hits = raycastAll(p);
    return hits.empty() ? nullptr : handlerFor(hits.front());
}

Text* findText(const std::string& name) { return findControl<Text>(name); }

void UISystem::draw(SDL_Renderer* renderer) {
    if (!renderer) return;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const int screenH = Engine::hasCurrent() ? Engine::current().screenHeight() : outH;
    const Rect full = screenBounds();
    Rect currentClip = full;
    SDL_RenderSetClipRect(renderer, nullptr);
    for (const DrawnGraphic& d : drawList()) {
        if (!(d.clip == currentClip)) {
            currentClip = d.clip;
            if (d.clip == full) SDL_RenderSetClipRect(renderer, nullptr);
            else {
                // Flips the clip to y down: on a screen 1000 high, y 200 and height 300 give a top
                // of 1000 - 500 = 500.
                SDL_Rect r{static_cast<int>(d.clip.x), static_cast<int>(screenH - (d.clip.y + d.clip.h)),
                           static_cast<int>(d.clip.w + 0.5f), static_cast<int>(d.clip.h + 0.5f)};
                if (r.w <= 0 || r.h <= 0) r = {0, 0, 0, 0};
                SDL_RenderSetClipRect(renderer, &r);
            }
        }
        d.graphic->draw(renderer, screenH, d.tint);
    }
    // The clip is renderer state and would otherwise cut off whatever is drawn next.
    SDL_RenderSetClipRect(renderer, nullptr);
}

std::vector<DrawnGraphic> drawList() {
    std::vector<DrawnGraphic> out;
    UISystem::layout();
    const Rect full = screenBounds();
    for (Canvas* c : canvasesInDrawOrder()) {
        visit(c->gameObject(), full, [&](GameObject& o, const Rect& clip) {
            if (clip.w <= 0 || clip.h <= 0) return;
            const bool clipped = !(clip == full);
            for (std::size_t k = 0; k < o.components().size(); ++k) {
                auto* g = componentCast<Graphic>(o.components()[k].get());
                if (!g || !g->enabled()) continue;
                // Inside a scroll view, rows scrolled out of sight are not drawn at all; nor are
                // pictures wholly off the screen (a text may spill over its rectangle, so it is drawn).
                Rect visible;
                if (clipped && !intersect(g->screenRect(), clip, visible)) continue;
                if (!clipped && componentCast<Image>(g) && !intersect(g->screenRect(), clip, visible)) continue;
                out.push_back({g, clip, tintFor(o, g)});
            }
        });
    }
    return out;
}

// Looks only at the first graphic of the lowest canvas, so false does not prove that something
// below shows. True needs full alpha after tinting, an opaque texture or no sprite at all, and a
// rectangle that reaches all four edges.
bool UISystem::coversScreen(int width, int height) {
    const auto canvases = canvasesInDrawOrder();
    if (canvases.empty()) return false;
    const Graphic* g = firstDrawn(canvases.front()->gameObject());
    const auto* img = componentCast<Image>(g);
    if (!img) return false;
    const Color c = img->color * tintFor(img->gameObject(), img);
    if (c.a < 1) return false;
    if (img->sprite && !(img->sprite->texture && img->sprite->texture->opaque())) return false;
    const Rect r = img->drawnRect();
    const int screenH = Engine::hasCurrent() ? Engine::current().screenHeight() : height;
    // In the renderer's pixels (y down), after the rounding the drawing does.
    const float top = static_cast<float>(screenH) - (r.y + r.h);
    return std::lround(r.x) <= 0 && std::lround(top) <= 0 && std::lround(r.x + r.w) >= width &&
           std::lround(top + r.h) >= height;
}

UISystem& installUi(Engine& engine, Display* display) {
    // A second call returns the system already there and ignores display, so events are not
    // delivered twice.
    if (auto* existing = engine.system<UISystem>()) return *existing;
    if (!engine.system<InputSystem>()) engine.addSystem(std::make_unique<InputSystem>());
    auto& ui = engine.addSystem(std::make_unique<UISystem>());
    if (auto* rs = engine.system<RenderSystem>()) {
        // The overlay does the drawing from now on; leaving this true would draw the UI a second
        // time in render().
        ui.drawInRender = false;
        rs->addOverlay([](SDL_Renderer* r, int, int) { UISystem::draw(r); }, 0,
                       [](int w, int h) { return UISystem::coversScreen(w, h); });
    }
    if (display) display->eventListeners.push_back([&ui](const SDL_Event& ev) { ui.handleEvent(ev); });
    return ui;
}

// The glyph textures belong to the renderer of this run: drop them while it still exists.
UISystem::~UISystem() { Fonts::clearGlyphs(); }

void UISystem::render() {
    if (!drawInRender) return;
    if (Display* d = Display::current()) draw(d->renderer());
}

void UISystem::afterUpdate() {
    layout();
    // Copy: a handler may load a scene or inject touches.
    std::vector<Touch> touches = Input::touches();
    for (const Touch& t : touches) handleTouch(t.fingerId, t.position, t.phase);
}

void UISystem::handleTouch(int fingerId, Vec2 p, TouchPhase phase) {
    const float dragThreshold = 20.f * Canvas::currentScale();
    switch (phase) {
        case TouchPhase::Began: {
            Selectable* h = controlAt(p);
            // A touch anywhere but on the focused field ends its editing.
            if (InputField* f = InputField::focused(); f && f != h) f->deactivate();
            // Drops a press left under this finger id, so its old control gets no moves of the new
            // touch when nothing is hit.
            m_presses.erase(fingerId);
            if (!h) return;
            // Recorded even for an unusable control: it gets no pointerDown(), but a drag begun on
            // it can still pass to a scroll view.
            m_presses[fingerId] = {Ref<Selectable>(h), p, p, false};
            if (h->isUsable()) {
                h->m_pressed = true;
                h->pointerDown(p);
            }
            return;
        }
        case TouchPhase::Moved:
        case TouchPhase::Stationary: {
            auto it = m_presses.find(fingerId);
            if (it == m_presses.end()) return;
            Press& press = it->second;
            Selectable* h = press.target.get();
            if (!h) {
                m_presses.erase(it);
                return;
            }
            // A control that wants drags, such as a slider, keeps the finger with no threshold and
            // does not yield to a scroll view around it.
            if (h->wantsDrag()) {
                if (h->isUsable() && !(p == press.last)) h->drag(p, p - press.last);
            } else if (!press.transferred && (p - press.start).length() > dragThreshold) {
                // A drag that starts on a row of a scroll view scrolls it instead of pressing the row.
                ScrollView* sv = nullptr;
                for (GameObject* o = h->gameObject().parent(); o && !sv; o = o->parent())
                    if (auto* s = o->getComponent<ScrollView>(); s && s->isUsable()) sv = s;
                if (sv) {
                    // With the row's pressed state cleared and the target changed, the release can
                    // no longer count as a tap on the row.
                    h->m_pressed = false;
                    h->pointerCancel();
                    press.target = sv;
                    press.transferred = true;
                    sv->m_pressed = true;
                    // Replays the touch from its start, so the distance covered before the
                    // threshold is not lost: start y 100 and now 130 give a first delta of 30.
                    sv->pointerDown(press.start);
                    sv->drag(p, p - press.start);
                }
            }
            // Kept up to date even when no drag was sent, so a control that becomes usable again
            // does not jump.
            press.last = p;
            return;
        }
        case TouchPhase::Ended:
        case TouchPhase::Canceled: {
            auto it = m_presses.find(fingerId);
            if (it == m_presses.end()) return;
            // Copied and erased before any handler runs: pointerUp() may load a scene, and
            // beforeSceneUnload() clears the map the iterator points into.
            Ref<Selectable> target = it->second.target;
            m_presses.erase(it);
            Selectable* h = target.get();
            if (!h) return;
            const bool wasPressed = h->m_pressed;
            h->m_pressed = false;
            if (!wasPressed || !h->isUsable()) return;
            if (phase == TouchPhase::Canceled) {
                h->pointerCancel();
                return;
            }
            // Hit-tested again at the release point; an icon that catches touches counts as inside
            // because handlerFor() climbs from it to its control. A release outside is reported
            // too, with inside false.
            const bool inside = controlAt(p) == h;
            if (inside) spdlog::debug("ui: tap on {}", h->gameObject().name);
            h->pointerUp(p, inside);
            return;
        }
    }
}

void UISystem::handleEvent(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_TEXTINPUT:
            if (InputField* f = InputField::focused()) f->insertText(ev.text.text);
            break;
        case SDL_KEYDOWN:
            if (InputField* f = InputField::focused()) {
                auto key = ev.key.keysym.sym;
                if (key == SDLK_BACKSPACE) f->backspace();
                else if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE) f->deactivate();
                else if (key == SDLK_v && (ev.key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
                    char* clip = SDL_GetClipboardText();
                    if (clip) {
                        f->insertText(clip);
                        SDL_free(clip);
                    }
                }
            }
            break;
        case SDL_MOUSEMOTION:
            // Rows count from 0, hence the - 1: at height 1920, row 0 becomes y 1919 and row 1919
            // becomes 0.
            if (Engine::hasCurrent())
                m_mouse = {static_cast<float>(ev.motion.x), static_cast<float>(Engine::current().screenHeight() - 1 - ev.motion.y)};
            break;
        case SDL_MOUSEWHEEL: {
            // Uses the position of the last motion event. Unlike a touch, the wheel tries each hit
            // from the top down until it finds a usable scroll view.
            auto hits = raycastAll(m_mouse);
            for (GameObject* hit : hits) {
                for (GameObject* o = hit; o; o = o->parent())
                    if (auto* sv = o->getComponent<ScrollView>(); sv && sv->isUsable()) {
                        sv->scrollBy(-static_cast<float>(ev.wheel.y) * sv->scrollSensitivity);
                        return;
                    }
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace engine::ui
