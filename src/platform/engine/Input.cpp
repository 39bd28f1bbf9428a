#include "platform/engine/Input.hpp"

#include <algorithm>
#include <deque>

#include "platform/engine/Time.hpp"

namespace engine {

namespace {
struct Event {
    int id;
    Vec2 pos;
    TouchPhase phase;
};
// Frame code and physics steps each see every phase: each has its own stream of raw events.
struct Stream {
    std::deque<Event> events;     // raw events not yet seen by this reader
    std::vector<Touch> current;   // what this reader sees now
    void advance();
};
Stream g_frame, g_physics;
bool g_mouseDown = false;

Stream& activeStream() { return time().inFixedStep ? g_physics : g_frame; }
}  // namespace

const std::vector<Touch>& Input::touches() { return activeStream().current; }

void Input::injectTouch(int fingerId, Vec2 screenPosition, TouchPhase phase) {
    g_frame.events.push_back({fingerId, screenPosition, phase});
    g_physics.events.push_back({fingerId, screenPosition, phase});
}

void Input::handleSdlEvent(const SDL_Event& ev, int screenHeight) {
    auto pos = [&](int x, int y) { return Vec2{static_cast<float>(x), static_cast<float>(screenHeight - 1 - y)}; };
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button == SDL_BUTTON_LEFT) {
                g_mouseDown = true;
                injectTouch(0, pos(ev.button.x, ev.button.y), TouchPhase::Began);
            }
            break;
        case SDL_MOUSEMOTION:
            if (g_mouseDown) injectTouch(0, pos(ev.motion.x, ev.motion.y), TouchPhase::Moved);
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT && g_mouseDown) {
                g_mouseDown = false;
                injectTouch(0, pos(ev.button.x, ev.button.y), TouchPhase::Ended);
            }
            break;
        default:
            break;
    }
}

void Input::clear() {
    g_frame = {};
    g_physics = {};
    g_mouseDown = false;
}

void Input::advanceFrame() { g_frame.advance(); }
void Input::advancePhysics() { g_physics.advance(); }

void Stream::advance() {
    // Touches that ended or were cancelled are dropped once they have been seen.
    std::erase_if(current, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    // Unchanged touches become stationary.
    for (auto& t : current) t.phase = TouchPhase::Stationary;
    // Apply raw events; a finger gets at most one new phase per advance so none is lost.
    std::vector<int> changed;
    while (!events.empty()) {
        const Event& e = events.front();
        if (std::find(changed.begin(), changed.end(), e.id) != changed.end()) {
            // This finger changed already: fold a move into it, but keep a Began/Ended for later.
            if (e.phase == TouchPhase::Moved) {
                for (auto& t : current)
                    if (t.fingerId == e.id) t.position = e.pos;
                events.pop_front();
                continue;
            }
            break;
        }
        auto it = std::find_if(current.begin(), current.end(), [&](const Touch& t) { return t.fingerId == e.id; });
        if (e.phase == TouchPhase::Began || it == current.end()) {
            if (it != current.end()) current.erase(it);
            current.push_back({e.id, e.pos, e.phase});
        } else {
            it->position = e.pos;
            it->phase = e.phase;
        }
        changed.push_back(e.id);
        events.pop_front();
    }
}

}  // namespace engine
