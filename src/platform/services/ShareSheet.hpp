#pragma once
// The share sheet of this desktop build: the shared text goes to the clipboard and is shown over
// the running screen in a panel with a close button, so the player can paste it anywhere.
#include <string>

namespace engine {
class World;
}

namespace services {

class ShareSheet {
public:
    // Puts text on the clipboard and shows it in world (a panel named "pnlShareSheet" with the text
    // "txtShareSheet" and the button "btnCloseShareSheet").
    void share(engine::World& world, const std::string& text);
    // The text shared last (also when the clipboard is not available, as headless).
    const std::string& lastShared() const { return m_last; }

private:
    std::string m_last;
};

}  // namespace services
