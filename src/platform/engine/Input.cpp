#include "platform/engine/Input.hpp"

#include <SDL.h>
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
    void push(const Event& e);
    void advance();
};
Stream g_frame, g_physics;
bool g_mouseDown = false;

Stream& activeStream() { return time().inFixedStep ? g_physics : g_frame; }
}  // namespace

const std::vector<Touch>& Input::touches() { return activeStream().current; }

void Input::injectTouch(int fingerId, Vec2 screenPosition, TouchPhase phase) {
    g_frame.push({fingerId, screenPosition, phase});
    g_physics.push({fingerId, screenPosition, phase});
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
        case SDL_WINDOWEVENT:
            // The window lost the mouse while the button was down: the touch is cancelled.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST && g_mouseDown) {
                g_mouseDown = false;
                Vec2 last;
                for (auto& t : g_frame.current)
                    if (t.fingerId == 0) last = t.position;
                injectTouch(0, last, TouchPhase::Canceled);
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

void Stream::push(const Event& e) {
    // Moves queue up while no reader advances (a paused game): only the last position counts.
    if (e.phase == TouchPhase::Moved) {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->id != e.id) continue;
            if (it->phase == TouchPhase::Moved) {
                it->pos = e.pos;
                return;
            }
            break;
        }
    }
    events.push_back(e);
}

void Stream::advance() {
    // Touches that ended or were cancelled are dropped once they have been seen.
    std::erase_if(current, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    // Unchanged touches become stationary.
    for (auto& t : current) t.phase = TouchPhase::Stationary;
    // Apply raw events; a finger gets at most one new phase per advance so none is lost. Events of
    // a finger that has to wait stay queued in order; other fingers go on.
    std::vector<int> changed, waiting;
    std::deque<Event> later;
    auto has = [](const std::vector<int>& v, int id) { return std::find(v.begin(), v.end(), id) != v.end(); };
    for (const Event& e : events) {
        if (has(waiting, e.id)) {
            later.push_back(e);
            continue;
        }
        auto it = std::find_if(current.begin(), current.end(), [&](const Touch& t) { return t.fingerId == e.id; });
        if (has(changed, e.id)) {
            // A move folds into the phase this finger already got (a Began keeps its phase).
            bool over = it != current.end() && (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled);
            if (e.phase == TouchPhase::Moved && it != current.end() && !over) {
                it->position = e.pos;
                continue;
            }
            waiting.push_back(e.id);
            later.push_back(e);
            continue;
        }
        if (e.phase == TouchPhase::Began) {
            if (it != current.end()) current.erase(it);
            current.push_back({e.id, e.pos, TouchPhase::Began});
        } else if (it == current.end()) {
            // A finger never seen beginning (events lost, or cleared meanwhile): a move starts it,
            // an end of it is dropped.
            if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled) continue;
            current.push_back({e.id, e.pos, TouchPhase::Began});
        } else {
            it->position = e.pos;
            it->phase = e.phase;
        }
        changed.push_back(e.id);
    }
    events = std::move(later);
}

}  // namespace engine
