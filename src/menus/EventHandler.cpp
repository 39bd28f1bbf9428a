/*
 * Turns taps on menu buttons into scene changes, panel switches and tutorial pages. Opening a
 * screen takes two steps: a capitalised method plays the click and queues a lowercase method by
 * its registered name, and that method loads the scene. The way back to the main menu skips the
 * delay and loads at once. The tutorial position and the leaderboard selection live in static
 * members of clsOptions, not in the handler, so they are shared by its instances.
 */
#include "menus/EventHandler.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/StageDatabase.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/dbManager.hpp"
#include "menus/MenuServices.hpp"
#include "platform/engine/Application.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"
#include "widgets/NullSafe.hpp"

using widgets::show;

EventHandler::EventHandler() {
    // These strings must match the ones passed to openAfter exactly; the compiler cannot notice a
    // mismatch, because the link is made by name at run time.
    registerMethod("loadCarShop", &EventHandler::loadCarShop);
    registerMethod("loadMarket", &EventHandler::loadMarket);
    registerMethod("loadLeaderBoard", &EventHandler::loadLeaderBoard);
    registerMethod("loadLeaderBoardDistance", &EventHandler::loadLeaderBoardDistance);
    registerMethod("loadWorldChampionship", &EventHandler::loadWorldChampionship);
    registerMethod("loadOptions", &EventHandler::loadOptions);
}

void EventHandler::visitReferences(engine::References& refs) {
    // Each screen wires the few its buttons use.
    refs.optional("pnlLegenda", pnlLegenda);
    refs.optional("pnlLanguage", pnlLanguage);
    refs.optional("pnlInformation", pnlInformation);
    refs.optional("btnTutorial", btnTutorial);
    refs.optional("buttonClickFX", buttonClickFX);
}

void EventHandler::click() { menus::playSound(buttonClickFX); }

void EventHandler::openAfter(const char* method) {
    click();
    invoke(method, 0.3f);
}

void EventHandler::LoadCarShop() { openAfter("loadCarShop"); }
void EventHandler::LoadMarket() { openAfter("loadMarket"); }
void EventHandler::LoadLeaderBoardTime() { openAfter("loadLeaderBoard"); }
void EventHandler::LoadLeaderBoardDistance() { openAfter("loadLeaderBoardDistance"); }
void EventHandler::LoadWorldChamp() { openAfter("loadWorldChampionship"); }
void EventHandler::LoadOptions() { openAfter("loadOptions"); }

// These run from the delayed call, so they play no sound themselves; openAfter has already done
// it.
void EventHandler::loadCarShop() { foundation::loadScene(services(), foundation::kCarShopScene); }
void EventHandler::loadMarket() { foundation::loadScene(services(), foundation::kMarketScene); }
void EventHandler::loadLeaderBoard() { foundation::loadScene(services(), foundation::kLeaderBoardScene); }
void EventHandler::loadLeaderBoardDistance() { foundation::loadScene(services(), foundation::kLeaderBoardDistanceScene); }
void EventHandler::loadWorldChampionship() { foundation::loadScene(services(), foundation::kWorldChampionshipScene); }
void EventHandler::loadOptions() { foundation::loadScene(services(), foundation::kOptionsScene); }

void EventHandler::LoadMainMenu() {
    click();
    // The board selection goes back to the player's own difficulty and level 0 on each return to
    // the main menu.
    clsOptions::leaderboardDifficulty = clsOptions::difficulty;
    clsOptions::leaderboardLevel = 0;
    foundation::loadScene(services(), foundation::kMainMenuScene);
}

// The heading takes index 0, so a dropdown index equals its stage number: two stages give three
// entries and a return value of 2. A missing component leaves the heading alone and returns 0.
int EventHandler::loadStages(int Level, engine::ui::Dropdown& ddStages) {
    int n = 0;
    std::vector<std::string> entries{Multilanguage::SelectStage()};
    if (auto* db = gameObject().getComponent<dbManager>()) {
        try {
            n = db->getNStageFromDB(Level);
            for (int i = 1; i <= n; ++i)
                entries.push_back(std::to_string(i) + ") " + db->getStartFromDB(std::to_string(Level), std::to_string(i)) +
                                  " - " + db->getEndFromDB(std::to_string(Level), std::to_string(i)));
        } catch (const foundation::StageDatabaseError& e) {
            spdlog::warn("Stage list of level {}: {}", Level, e.what());
            // The count is already set when a later row fails: with n = 8 and a throw at stage 3,
            // the list holds the heading and two stages. Resetting both keeps the returned number
            // and the list in agreement.
            n = 0;
            entries.resize(1);
        }
    } else {
        spdlog::error("loadStages: no stage database component beside the handler");
    }
    ddStages.clearOptions();
    ddStages.addOptions(entries);
    return n;
}

// Works byte by byte, so the bytes of a UTF-8 accented letter all fall outside the ranges and
// vanish together: "José 7!" becomes "Jos 7".
std::string EventHandler::filterPilotName(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
        if (keep) out += c;
    }
    // Cutting after the filter means dropped characters do not use up the 15, and with only ASCII
    // left the cut cannot split a character.
    if (out.size() > 15) out.resize(15);
    return out;
}

void EventHandler::regexPilotName() {
    auto* field = gameObject().getComponent<engine::ui::InputField>();
    if (!field) return;
    const std::string clean = filterPilotName(field->text());
    // Runs from the field's own change event, so the text is written back without raising that
    // event again, and only when the filter removed something.
    if (clean != field->text()) field->setTextWithoutNotify(clean);
}

void EventHandler::showLegenda() { show(pnlLegenda, true); }
void EventHandler::hideLegenda() { show(pnlLegenda, false); }
void EventHandler::showLanguage() { show(pnlLanguage, true); }
void EventHandler::hideLanguage() { show(pnlLanguage, false); }
void EventHandler::showPnlInformation() { show(pnlInformation, true); }
void EventHandler::hidePnlInformation() { show(pnlInformation, false); }

// The counter holds how many pages have been shown: taps one to four show pictures 1 to 4, and the
// fifth hides the button.
void EventHandler::showNextTutorial() {
    click();
    auto* button = btnTutorial.get();
    if (!button) return;
    auto* image = button->gameObject().getComponent<engine::ui::Image>();
    // Within this method the lambda hides the file-level widgets::show.
    auto show = [&](const clsOptions::Picture& picture) {
        if (image) image->sprite = picture;
        // The caption belongs to the button before the pages; a page is a picture of its own.
        if (auto* caption = button->gameObject().getComponentInChildren<engine::ui::Text>(true))
            caption->gameObject().setActive(false);
    };
    switch (clsOptions::counterTutorial) {
        case 0:
            show(clsOptions::spriteTutorial_1);
            if (image) image->color = engine::Color::white();
            clsOptions::counterTutorial = 1;
            break;
        case 1: show(clsOptions::spriteTutorial_2); clsOptions::counterTutorial = 2; break;
        case 2: show(clsOptions::spriteTutorial_3); clsOptions::counterTutorial = 3; break;
        case 3: show(clsOptions::spriteTutorial_4); clsOptions::counterTutorial = 4; break;
        case 4:
            button->gameObject().setActive(false);
            // 99 matches no case, so a further call changes no page.
            clsOptions::counterTutorial = 99;
            // Paged through: the menu does not offer it again in this session.
            clsOptions::showTutorial = false;
            break;
        default: break;
    }
    spdlog::debug("Tutorial: at {}", clsOptions::counterTutorial);
}

void EventHandler::openInstagramPage() { engine::Application::openURL(socialPageUrl); }

void EventHandler::goToStoreForDownload() {
    click();
    engine::Application::openURL(storePageUrl);
    engine::Application::quit();
}
