/*
 * Builds one button per stage of the level in the dropdown and locks those beyond the player's
 * progress. Each dropdown change runs getReplayItemForStage, which begins a new load, reads the
 * progress of that level and rebuilds the buttons when the answer arrives. An open button calls
 * pick with the level and stage it was built for, and pick hands them to replayStage. m_picking
 * blocks further picks until replayStage calls back.
 */
#include "leaderboards/ReplayController.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "foundation/Scenes.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "leaderboards/BoardFilters.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/References.hpp"
#include "widgets/Connection.hpp"

using engine::GameObject;
namespace ui = engine::ui;

ReplayController::ReplayController() {
    registerMethod("CheckConnectionToLogin", &ReplayController::CheckConnectionToLogin);
}

void ReplayController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, ddLevel, btnReplay, canvas, buttonClickFX, noConnection, txtMainMenu);
}

void ReplayController::awake() {
    if (doAwake && txtMainMenu) txtMainMenu->text = Multilanguage::MainMenu();
}

// An instance without a dropdown builds no list and, through the same test in update, does not
// watch the connection either.
void ReplayController::start() {
    auto* dd = ddLevel.get();
    if (!dd) return;
    dd->clearOptions();
    dd->addOptions(leaderboards::levelOptions(leaderboards::LevelSpelling::Overview));
    engine::Ref<ReplayController> self(this);
    dd->onValueChanged.addListener([self](int) {
        if (self) self->getReplayItemForStage();
    });
    // The initial pick builds the list at once (also when it is the entry already shown) and makes
    // no sound: the click is attached only afterwards.
    const int level = std::clamp(clsOptions::level, 0, static_cast<int>(dd->options.size()) - 1);
    // With the dropdown already on the wanted entry the list is built by a direct call. Otherwise
    // setValue reports the change and the listener added above builds it, so each path leads to
    // one build.
    if (dd->value() == level) getReplayItemForStage();
    else dd->setValue(level);
    dd->onValueChanged.addListener([self](int) {
        if (self) self->playButtonClickFX();
    });
}

void ReplayController::update() {
    if (ddLevel) widgets::watchConnection(*this, noConnection);
}

void ReplayController::CheckConnectionToLogin() { widgets::checkConnectionToLogin(*this); }
void ReplayController::playButtonClickFX() { leaderboards::playClick(buttonClickFX); }

void ReplayController::getReplayItemForStage() {
    const int v = ddLevel ? ddLevel->value() : 0;
    auto progress =
        services().database->root().child(foundation::personalLevelPath(clsOptions::userID, clsOptions::difficulty, v));
    const int load = m_load.begin();
    engine::Ref<ReplayController> self(this);
    m_load.request(*this, load, progress, [self, v](const backend::DataSnapshot& answer) {
        if (!self) return;
        // Progress is the number of records under the level, not their keys: with 3 records and 5
        // stages, stages 1 to 3 are open and 4 and 5 are locked.
        const int finished = static_cast<int>(answer.childrenCount());
        auto* db = self->gameObject().getComponent<dbManager>();
        // No dbManager means 0 stages, so the loop that uses db is not entered.
        const int n = db ? db->getNStageFromDB(v) : 0;
        auto& world = self->gameObject().world();
        // The old buttons stay on screen until the answer is here and are removed by their tag
        // just before the new ones are made.
        for (auto* o : world.findGameObjectsWithTag("Items")) world.destroy(o);
        if (!self->btnReplay || !self->canvas) return;
        for (int s = 1; s <= n; ++s) {
            const std::string start = db->getStartFromDB(v, s);
            const std::string finish = db->getEndFromDB(v, s);
            GameObject& b = world.instantiate(*self->btnReplay, self->canvas.get());
            const auto& parts = b.children();
            if (parts.size() > 0)
                if (auto* t = parts[0]->getComponent<ui::Text>()) t->text = Multilanguage::Stage() + " " + std::to_string(s);
            if (parts.size() > 1)
                if (auto* t = parts[1]->getComponent<ui::Text>()) t->text = start + "\n" + finish;
            auto* button = b.getComponent<ui::Button>();
            // A locked stage shows its lock picture, cannot be pressed and gets no listener,
            // because the loop moves on before one is attached.
            if (s > finished) {
                if (parts.size() > 2)
                    if (auto* lock = parts[2]->getComponent<ui::Image>()) lock->color = engine::Color::white();
                if (button) button->interactable = false;
                continue;
            }
            // The button carries its own level and stage.
            if (button)
                button->onClick.addListener([self, v, s] {
                    if (self) self->pick(v, s);
                });
        }
    });
}

// Takes the level from the dropdown as it stands now, unlike the listeners of the built buttons,
// which keep their own level.
void ReplayController::OnClick(int stage) { pick(ddLevel ? ddLevel->value() : clsOptions::level, stage); }

void ReplayController::pick(int level, int stage) {
    // A press during a running pick returns before the click sound, so it leaves no trace. The
    // flag is lowered by the callback of replayStage.
    if (m_picking) return;  // one pick at a time
    playButtonClickFX();
    m_picking = true;
    engine::Ref<ReplayController> self(this);
    leaderboards::replayStage(*this, level, stage, [self] {
        if (self) self->m_picking = false;
    });
}
