#pragma once
// Touches with id, position and phase. Positions are screen pixels with the origin at the bottom
// left (y up), as the camera and the canvas expect. On desktop the left mouse button is touch 0.
//
// Phases are latched: a touch that began and ended between two reads is still seen as Began by the
// next read and as Ended by the one after. Frame code and physics steps each read their own latched
// list (touches() picks the one for where it is called), so a physics step sees every phase even
// when frames without a physics step come in between. Each finger gets at most one new phase per
// read; moves in between fold into it (only the latest position counts). A mouse touch still down
// when the window loses focus is cancelled.
#include "platform/engine/SdlTypes.hpp"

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

    // Advance the latched lists: called by the input system at the start of each frame and of each
    // physics step.
    static void advanceFrame();
    static void advancePhysics();
};

// Hooks the input into the engine's frame (install once per engine).
class InputSystem : public EngineSystem {
public:
    InputSystem() { Input::clear(); }  // each engine starts with no touches
    void beginFrame() override { Input::advanceFrame(); }
    void beforeFixedStep() override { Input::advancePhysics(); }
};

}  // namespace engine
