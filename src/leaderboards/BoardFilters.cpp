/*
 * Builds the dropdown entries for level, difficulty and area, and turns a chosen area entry back
 * into the code and key that a query needs. Entry position is the only link between the two
 * directions, so areaOptions and areaCodeOfEntry must walk the same country list. A replay is
 * started here too: the shared state in clsOptions and clsStages is written first, then the stage
 * load, the background download and the scene change follow one another as continuations.
 */
#include "leaderboards/BoardFilters.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "accounts/CountriesFlags.hpp"
#include "assets/AssetNames.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/core/Services.hpp"

namespace leaderboards {

using engine::ui::OptionData;

namespace {

struct LevelEntry {
    const char* boards;
    const char* overview;
    const char* flag;
};
// Row position carries the level number: levelOptions puts the prompt at entry 0, so row 0 becomes
// entry 1. Reordering rows would make an entry stand for another level.
const LevelEntry kLevels[] = {
    {"1) ITALY", "1) ITALY", "it"},
    {"2) BRAZIL", "2) BRAZIL", "br"},
    {"3) ARABIAN PENINSULA", "3) ARABIAN PENINSULA", "L3"},
    {"4) JAPAN", "4) JAPAN", "jp"},
    {"5) ARAB MAGHEREB UNION", "5) ARAB MAGHREB UNION", "L5"},
    {"6) CANADA", "6) CANADA", "CA"},
    {"7) IBERIAN PENINSULA", "7) IBERIAN PENINSULA", "L7"},
    {"8) TRANS-TASMAN", "8) TRANS-TASMAN", "L8"},
    {"9) SOUTHEAST ASIA", "9) SOUTHEAST ASIA", "L9"},
    {"10) ARGENTINA", "10) ARGENTINA", "ar"},
};

}  // namespace

std::vector<OptionData> levelOptions(LevelSpelling spelling) {
    std::vector<OptionData> out{{Multilanguage::SelectLevel(), nullptr}};
    for (const auto& l : kLevels)
        out.push_back({spelling == LevelSpelling::Boards ? l.boards : l.overview, CountriesFlags::LoadFlag(l.flag)});
    return out;
}

std::vector<OptionData> difficultyOptions() {
    std::vector<OptionData> out{{Multilanguage::SelectDifficulty(), nullptr}};
    // Difficulty d lands at entry d because the prompt holds entry 0.
    for (int d = 1; d <= 5; ++d) out.push_back({"", engine::Resources::loadSprite(assets::difficultyPicture(d))});
    return out;
}

std::vector<OptionData> areaOptions() {
    std::vector<OptionData> out{{Multilanguage::World(), CountriesFlags::LoadFlag("world")}};
    const auto& names = CountriesFlags::countryCodes_NamesMapping();
    for (const auto& code : CountriesFlags::CountriesNames()) {
        auto it = names.find(code);
        // A code without a name in the mapping is shown as the code itself. Leaving it out would
        // shift every later entry against areaCodeOfEntry.
        out.push_back({it == names.end() ? code : it->second, CountriesFlags::LoadFlag(code)});
    }
    return out;
}

// Undoes the shift made by the world entry. With 249 countries, entry 1 gives list[0] and entry
// 249 gives list[248], while 0 and 250 give "-1".
std::string areaCodeOfEntry(int entry) {
    const auto& list = CountriesFlags::CountriesNames();
    if (entry < 1 || entry > static_cast<int>(list.size())) return "-1";
    return list[static_cast<std::size_t>(entry - 1)];
}

std::string areaKey(const std::string& countryCode) { return countryCode == "-1" ? std::string(foundation::kWorldArea) : countryCode; }

void playClick(const engine::ObjectRef& buttonClickFX) {
    if (!buttonClickFX || !clsOptions::FXAudioOn) return;
    if (auto* a = buttonClickFX->getComponent<engine::AudioSource>()) a->play();
}

void replayStage(engine::Component& owner, int level, int stage, std::function<void()> failed) {
    // Level and stage must be set before getStageFromDB, which takes no stage argument and reads
    // both from this shared state.
    clsOptions::level = level;
    clsStages::idStage = stage;
    clsOptions::showLevelPresentation = false;
    clsOptions::replayCase = true;
    engine::Ref<engine::Component> self(&owner);
    dbManager::getStageFromDB(owner.services())
        .continueWith(owner.lifetime(), [self, failed = std::move(failed)](const backend::Task<void>& loaded) {
            if (!loaded.succeeded()) {
                spdlog::warn("Replay: the stage could not be loaded: {}", loaded.errorMessage());
                if (self && failed) failed();
                return;
            }
            if (!self) return;
            // The outcome of this download is not examined: a missing picture leaves the old one
            // in place, and the replay goes on to the presentation screen.
            dbManager::DownloadBackgroundStage(self->services())
                .continueWith(self->lifetime(), [self](const backend::Task<void>&) {
                    if (self) foundation::loadScene(self->services(), foundation::kPresentationScene);
                });
        });
}

}  // namespace leaderboards

namespace leaderboards {


void showFriendsOnlyState(engine::GameObject* button, bool on) {
    if (!button) return;
    const engine::Color c = on ? engine::Color::rgb(0, 255, 42, 120) : engine::Color::rgb(255, 0, 0, 255);
    if (auto* b = button->getComponent<engine::ui::Button>()) {
        // All three button states get the same colour, so hovering or pressing does not hide
        // whether the filter is on.
        b->colors.normal = c;
        b->colors.highlighted = c;
        b->colors.pressed = c;
    }
    for (auto* t : button->getComponentsInChildren<engine::ui::Text>(true)) t->text = on ? "ON" : "OFF";
}

}  // namespace leaderboards
