#include "platform/engine/Input.hpp"

#include <algorithm>
#include <deque>

namespace engine {

namespace {
struct Event {
    int id;
    Vec2 pos;
    TouchPhase phase;
};
std::deque<Event> g_events;     // raw events not yet seen by any reader
std::vector<Touch> g_current;   // what readers see now
bool g_mouseDown = false;
}  // namespace

const std::vector<Touch>& Input::touches() { return g_current; }

void Input::injectTouch(int fingerId, Vec2 screenPosition, TouchPhase phase) {
    g_events.push_back({fingerId, screenPosition, phase});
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
    g_events.clear();
    g_current.clear();
    g_mouseDown = false;
}

void Input::advance() {
    // Touches that ended or were cancelled are dropped once they have been seen.
    std::erase_if(g_current, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    // Unchanged touches become stationary.
    for (auto& t : g_current) t.phase = TouchPhase::Stationary;
    // Apply raw events; a finger gets at most one new phase per advance so none is lost.
    std::vector<int> changed;
    while (!g_events.empty()) {
        const Event& e = g_events.front();
        if (std::find(changed.begin(), changed.end(), e.id) != changed.end()) {
            // This finger changed already in this advance: keep a Moved, but delay a Began/Ended.
            if (e.phase == TouchPhase::Moved) {
                for (auto& t : g_current)
                    if (t.fingerId == e.id) t.position = e.pos;
                g_events.pop_front();
                continue;
            }
            break;
        }
        auto it = std::find_if(g_current.begin(), g_current.end(), [&](const Touch& t) { return t.fingerId == e.id; });
        if (e.phase == TouchPhase::Began || it == g_current.end()) {
            if (it != g_current.end()) g_current.erase(it);
            g_current.push_back({e.id, e.pos, e.phase == TouchPhase::Began ? TouchPhase::Began : e.phase});
        } else {
            it->position = e.pos;
            it->phase = e.phase;
        }
        changed.push_back(e.id);
        g_events.pop_front();
    }
}

}  // namespace engine
