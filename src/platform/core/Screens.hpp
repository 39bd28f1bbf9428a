#pragma once
// The screens as game code sees them: the running engine, reached through the service context
// (core::Services::screens) while it runs. The engine puts itself there when it starts and takes
// itself out when it ends, so game code never asks for a global engine.
#include <string>

namespace core {

class Screens {
public:
    virtual ~Screens() = default;

    // Asks for that scene at the end of this frame (the first request of a frame wins).
    virtual void loadScene(const std::string& name) = 0;
    // The scene on screen ("" before the first load).
    virtual const std::string& activeScene() const = 0;
    // A builder of that scene is registered.
    virtual bool sceneExists(const std::string& name) const = 0;
    // The screen's size in pixels.
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
};

// Where a service context keeps the running engine's screens. Only an engine writes it; a copy of
// a context starts with none, since no engine runs on the copy yet (and assigning a context keeps
// the engine that runs on it).
class ScreensSlot {
public:
    ScreensSlot() = default;
    ScreensSlot(const ScreensSlot&) {}
    ScreensSlot& operator=(const ScreensSlot&) { return *this; }
    ScreensSlot& operator=(Screens* screens) {
        m_screens = screens;
        return *this;
    }
    operator Screens*() const { return m_screens; }
    Screens* operator->() const { return m_screens; }

private:
    Screens* m_screens = nullptr;
};

}  // namespace core
