#pragma once
// The render pass: clear to the main camera's background, draw every enabled renderer of the active
// objects ordered by sorting layer, then sorting order, then depth (farther first), then creation,
// and then the overlays (the UI canvases) before the frame is presented.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Renderer.hpp"

namespace engine {

class RenderSystem : public EngineSystem {
public:
    // Headless runs turn this off so that the simulated clock does not pay for a software render
    // every frame; renderNow() (screenshots) still draws.
    bool renderEveryFrame = true;

    // Drawn after the world in ascending order (ties: insertion order), straight on the renderer.
    using Overlay = std::function<void(SDL_Renderer*, int width, int height)>;
    // covers: whether the overlay's first drawing fills the whole output with opaque pixels; when
    // the lowest overlay does and no world renderer draws, the clear is skipped (in software it
    // costs as much as that drawing).
    using Covers = std::function<bool(int width, int height)>;
    int addOverlay(Overlay overlay, int order = 0, Covers covers = {});
    void removeOverlay(int id);

    void render() override;
    // Draws the current frame now, whatever renderEveryFrame says.
    void renderNow();

    int framesRendered() const { return m_frames; }
    int lastDrawCalls() const { return m_lastDrawCalls; }

private:
    struct Entry {
        int id;
        int order;
        Overlay overlay;
        Covers covers;
    };
    std::vector<Entry> m_overlays;
    int m_nextId = 1;
    int m_frames = 0;
    int m_lastDrawCalls = 0;
};

// Renders the current frame (when the engine has a RenderSystem) and writes the display to a PNG.
bool saveScreenshot(const std::string& path);

}  // namespace engine
