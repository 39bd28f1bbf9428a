// The share sheet stand-in: it says the text was copied only when the clipboard took it, and shows
// the text either way so that the link can be copied by hand.
#include "platform/services/ShareSheet.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/Engine.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Text.hpp"

namespace {

std::string textOf(engine::World& world, const char* name) {
    auto* o = world.find(name);
    auto* t = o ? o->getComponent<engine::ui::Text>() : nullptr;
    return t ? t->text : "<missing " + std::string(name) + ">";
}

TEST(ShareSheet, SaysCopiedOnlyWhenTheClipboardTookTheText) {
    const std::string invite = "KLOV FRIENDSHIP!\n\nhttps://klov.example/?link=x?id=u1 ";
    struct Case {
        const char* what;
        bool clipboard;
    };
    for (const Case c : {Case{"no clipboard (headless)", false}, Case{"a clipboard", true}}) {
        SCOPED_TRACE(c.what);
        if (c.clipboard) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        } else if (SDL_WasInit(SDL_INIT_VIDEO)) {
            continue;  // a window of an earlier test in this process holds a clipboard
        }
        engine::Engine engine;
        services::ShareSheet sheet;
        EXPECT_EQ(sheet.share(engine.world(), invite), c.clipboard);
        EXPECT_EQ(textOf(engine.world(), "txtShareTitle"),
                  c.clipboard ? services::ShareSheet::kCopiedTitle : services::ShareSheet::kNotCopiedTitle);
        EXPECT_EQ(textOf(engine.world(), "txtShareSheet"), invite);  // the link to copy by hand
        EXPECT_EQ(sheet.lastShared(), invite);
        if (c.clipboard) {
            char* held = SDL_GetClipboardText();
            EXPECT_EQ(std::string(held ? held : ""), invite);
            SDL_free(held);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
}

}  // namespace
