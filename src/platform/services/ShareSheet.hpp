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
    // Puts text on the clipboard and shows it in world (a panel named "pnlShareSheet" with the title
    // "txtShareTitle", the text "txtShareSheet" and the button "btnCloseShareSheet"). The title says
    // the text was copied only when the clipboard took it; otherwise it asks the player to copy the
    // text shown by hand. Returns whether the clipboard took it.
    bool share(engine::World& world, const std::string& text);
    // The text shared last (also when the clipboard is not available, as headless).
    const std::string& lastShared() const { return m_last; }

    static constexpr const char* kCopiedTitle = "COPIED TO THE CLIPBOARD";
    static constexpr const char* kNotCopiedTitle = "NO CLIPBOARD HERE: COPY THE LINK BELOW BY HAND";

private:
    std::string m_last;
};

}  // namespace services
