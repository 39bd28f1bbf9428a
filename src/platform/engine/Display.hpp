#pragma once
// The surface the game draws on: an SDL window with an accelerated renderer, or (headless) an
// off-screen surface with SDL's software renderer. The rendering system draws through `renderer`.
#include "platform/engine/SdlTypes.hpp"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Display {
public:
    // Headless: an off-screen surface of the given size. Window: a resizable window of that size.
    static Display* createHeadless(int width, int height);
    static Display* createWindow(int width, int height, const std::string& title);
    static Display* current();
    static void destroy();

    bool headless() const { return m_surface != nullptr; }
    SDL_Renderer* renderer() const { return m_renderer; }
    SDL_Window* window() const { return m_window; }
    SDL_Surface* surface() const { return m_surface; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void refreshSize();

    // Raw SDL events of the window (the input system listens here).
    std::vector<std::function<void(const SDL_Event&)>> eventListeners;

    // Writes the last presented frame to a PNG file; false with a log line on failure.
    bool saveScreenshot(const std::string& path);

    ~Display();

private:
    Display() = default;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr;
    int m_width = 0, m_height = 0;
};

}  // namespace engine
