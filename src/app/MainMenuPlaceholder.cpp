// PLACEHOLDER until the real main menu lands: shows the loaded driver name, tokens and level, and
// signs out back to "Login".
#include "app/MainMenuPlaceholder.hpp"

#include <fmt/format.h>

#include "foundation/clsOptions.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace app {

using engine::Color;
namespace ui = engine::ui;

// The token and level texts are formatted once, while the scene is built, so a later change of
// those values shows only after the scene is built again.
void buildMainMenuPlaceholderScene(engine::World& world) {
    auto& canvas = ui::createCanvas(world, "Canvas");
    engine::GameObject& root = canvas.gameObject();
    ui::createPanel(root, "Background", Color::rgb(16, 24, 44));
    auto& notice = ui::createText(root, "txtPlaceholder", "MAIN MENU (placeholder)", 48, Color::rgb(255, 210, 63));
    notice.rectTransform().stretchWidth(1, -120, 80);
    auto& name = ui::createText(root, "txtPilotName", clsOptions::pilotName, 90, Color::white());
    name.bold = true;
    name.rectTransform().stretchWidth(1, -400, 140);
    auto& country = ui::createText(root, "txtCountry", clsOptions::userCountry, 56, Color::rgb(176, 188, 210));
    country.rectTransform().stretchWidth(1, -540, 80);
    auto& tokens = ui::createText(root, "txtTokens", fmt::format("TOKENS: {}", clsOptions::nToken), 60, Color::white());
    tokens.rectTransform().stretchWidth(1, -720, 90);
    // A level of 0 or below is shown as 1: 0 gives "LEVEL: 1", 7 gives "LEVEL: 7".
    auto& level = ui::createText(root, "txtLevel", fmt::format("LEVEL: {}", clsOptions::level > 0 ? clsOptions::level : 1), 60,
                                 Color::white());
    level.rectTransform().stretchWidth(1, -830, 90);
    auto& out = ui::createButton(root, "btnLogout", "SIGN OUT", Color::rgb(230, 57, 70), 48);
    out.rectTransform().place({0.5f, 0}, {0, 200}, {480, 140});
    // The handler captures nothing and looks up auth and the engine at the click. A null auth
    // skips only the sign-out: the flag is still set and "Login" still loads. The flag is set
    // before loadScene so that it is already true when the login scene is built.
    out.onClick.addListener([] {
        if (clsOptions::auth) clsOptions::auth->signOut();
        clsOptions::fromLogout = true;
        engine::Engine::current().loadScene("Login");
    });
}

}  // namespace app
