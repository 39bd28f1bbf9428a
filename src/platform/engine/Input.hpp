#pragma once
// Touches with id, position and phase. Positions are screen pixels with the origin at the bottom
// left (y up), as the camera and the canvas expect. On desktop the left mouse button is touch 0.
//
// Phases are latched: a touch that began and ended between two reads is still seen as Began by the
// next reader and as Ended by the one after. Frame code reads with touches(); physics steps read
// the same list (the list advances once per frame and once per physics step that follows a change).
#include <SDL.h>

#include <vector>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Math.hpp"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // The touches of the current frame or physics step.
    static const std::vector<Touch>& touches();
    static int touchCount() { return static_cast<int>(touches().size()); }
    static const Touch& getTouch(int index) { return touches().at(static_cast<std::size_t>(index)); }

    // Raw events from the window, a script or a test.
    static void injectTouch(int fingerId, Vec2 screenPosition, TouchPhase phase);
    static void handleSdlEvent(const SDL_Event& ev, int screenHeight);
    static void clear();

    // Advances the latched list: called by the input system once per frame and per physics step.
    static void advance();
};

// Hooks the input into the engine's frame (install once per engine).
class InputSystem : public EngineSystem {
public:
    void beginFrame() override { Input::advance(); }
    void beforeFixedStep() override { Input::advance(); }
};

}  // namespace engine
