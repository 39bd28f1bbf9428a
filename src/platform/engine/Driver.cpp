/*
 * Drives Engine::frame in a loop until the frame limit or a quit request ends it. The headless
 * loop passes the same frame time on each turn. The window loop first hands pending SDL events to
 * the engine and the display's listeners, then measures the time since the previous turn, runs the
 * frame and presents it.
 */
#include "platform/engine/Driver.hpp"

#include <chrono>
#include <thread>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "platform/engine/Display.hpp"

namespace engine {

int runHeadless(Engine& engine, const DriverOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; options.frames < 0 || i < options.frames; ++i) {
        engine.frame(options.frameTime);
        if (engine.quitRequested()) break;
        // Deadlines count from start, not from the previous frame, so one slow frame does not
        // shift the later ones. With 0.5 s frames they fall at 0.5, 1.0 and 1.5 s.
        if (options.realtime)
            std::this_thread::sleep_until(start + std::chrono::duration<double>(options.frameTime * (i + 1)));
    }
    return 0;
}

int runWindow(Engine& engine, const DriverOptions& options) {
    Display* display = Display::current();
    if (!display || display->headless()) {
        spdlog::error("No window to run in");
        return 1;
    }
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    for (int i = 0; options.frames < 0 || i < options.frames; ++i) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT) engine.requestQuit();
            if (ev.type == SDL_WINDOWEVENT) {
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine.setFocus(true);
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine.setFocus(false);
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    display->refreshSize();
                    engine.setScreenSize(display->width(), display->height());
                }
            }
            for (auto& l : display->eventListeners) l(ev);
        }
        // Checked before the frame, so closing the window does not run one more; the check after
        // the present catches a quit the frame itself asked for.
        if (engine.quitRequested()) break;
        Uint64 now = SDL_GetPerformanceCounter();
        float dt = static_cast<float>((now - last) / freq);
        last = now;
        engine.frame(dt);
        SDL_RenderPresent(display->renderer());
        if (engine.quitRequested()) break;
    }
    return 0;
}

}  // namespace engine
