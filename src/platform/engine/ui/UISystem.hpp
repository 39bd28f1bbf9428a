#pragma once
// The UI in the frame: after the updates it lays out every canvas and hands the touches of
// engine::Input to the controls; at render time it draws every canvas (lowest sorting order first)
// through the display's SDL renderer. The render pass is also callable on its own (draw), so that
// a world renderer can draw the world first and the UI on top.
#include "platform/engine/SdlTypes.hpp"

#include <map>
#include <string>
#include <vector>

#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/Selectable.hpp"

namespace engine::ui {

class UISystem : public EngineSystem {
public:
    // When false, render() does nothing and whoever renders the world calls draw() after it.
    bool drawInRender = true;

    ~UISystem() override;

    void afterUpdate() override;
    void render() override;
    void beforeSceneUnload() override { m_presses.clear(); }

    // Draws every active canvas into renderer.
    static void draw(SDL_Renderer* renderer);
    // Whether the first thing draw() draws is an opaque picture or rectangle over the whole output
    // of that size (then nothing below it shows).
    static bool coversScreen(int width, int height);
    // Lays out scroll views and vertical layouts of every active canvas.
    static void layout();
    // Pointer dispatch for one touch (what afterUpdate does for each touch of the frame).
    void handleTouch(int fingerId, Vec2 position, TouchPhase phase);
    // Keyboard text, editing keys and the mouse wheel from SDL events (window mode).
    void handleEvent(const SDL_Event& ev);

private:
    struct Press {
        Ref<Selectable> target;
        Vec2 start, last;
        bool transferred = false;
    };
    std::map<int, Press> m_presses;
    Vec2 m_mouse;
};

// Adds the UI to an engine (once): the touch input when missing, the UI system, its drawing as an
// overlay of the render system when there is one (else it draws in its own render step), and the
// keyboard and wheel events of the display (may be null). Call it after the render system is added.
UISystem& installUi(Engine& engine, Display* display);

// One graphic as draw() draws it: the clip rectangle (screen pixels, y up) of the scroll views above
// it and the tint of its button's state.
struct DrawnGraphic {
    Graphic* graphic = nullptr;
    Rect clip;
    Color tint;
};
// What draw() draws now, in its order (rows of a scroll view scrolled out of sight and pictures
// wholly off the screen left out). Lays out first.
std::vector<DrawnGraphic> drawList();

// Active canvases, lowest sorting order first (creation order among equals).
std::vector<Canvas*> canvasesInDrawOrder();
// Every active raycast target under a screen point (pixels, y up), topmost first.
std::vector<GameObject*> raycastAll(Vec2 screenPoint);
// The control that takes a touch that hits obj: the first Selectable on obj or above it.
Selectable* handlerFor(GameObject* obj);
// The control a touch at this point would go to (the topmost hit's handler), or nullptr.
Selectable* controlAt(Vec2 screenPoint);

// Lookup by object name among the active objects of the running world.
template <class T>
T* findControl(const std::string& name) {
    if (!hasWorld()) return nullptr;
    GameObject* o = world().find(name);
    return o ? o->getComponent<T>() : nullptr;
}
class Text;
class Graphic;
Text* findText(const std::string& name);

}  // namespace engine::ui
