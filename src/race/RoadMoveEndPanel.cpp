// The end of a finished stage on screen: the end buttons turn to the replay (5 tokens), and the
// next-stage button appears once the stage end has moved the game state on to the next stage,
// with a tap hint that blinks until the scene is left.
#include <spdlog/spdlog.h>

#include "foundation/Multilanguage.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"
#include "race/Restart.hpp"
#include "race/RoadMove.hpp"

namespace {
constexpr float kNotReadyRetry = 0.5f;  // seconds between looks at a stage end still under way
}

void RoadMove::ShowPnlEnd() {
    for (auto* r : gameObject().world().findObjectsOfType<Restart>(true)) r->restartAfterDeath = false;
    if (!containerButtons) return;
    containerButtons->setActive(true);
    if (containerButtons->children().empty()) return;
    engine::GameObject& button = *containerButtons->children().front();
    const auto& parts = button.children();
    if (!parts.empty())
        if (auto* caption = parts[0]->getComponent<engine::ui::Text>()) caption->text = Multilanguage::Replay();
    if (parts.size() > 1)
        if (auto* coin = parts[1]->getComponent<engine::ui::Image>())
            if (auto sprite = engine::Resources::loadSprite("Sprites/InsertCoin5")) coin->sprite = sprite;
}

void RoadMove::ShowNextStage() {
    if (!bNextStageReady) {
        // The stage end has not moved the game state on yet (or never will: the last stage of the
        // last level, a failed step); the button waits for it.
        invoke("ShowNextStage", kNotReadyRetry);
        return;
    }
    if (!btnNextStage) return;
    btnNextStage->setActive(true);
    if (btnNextStage->children().size() > 1) btnNextStage->children()[1]->setActive(false);
    invoke("ShowTapHere", 2.f);
}

void RoadMove::ShowTapHere() {
    if (btnNextStage && btnNextStage->children().size() > 1) btnNextStage->children()[1]->setActive(true);
    invoke("HideTapHere", 0.4f);
}

void RoadMove::HideTapHere() {
    if (btnNextStage && btnNextStage->children().size() > 1) btnNextStage->children()[1]->setActive(false);
    invoke("ShowTapHere", 0.5f);
}
