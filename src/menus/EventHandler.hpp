#pragma once
// The handlers the menu screens bind to their buttons and fields: the buttons that open the other
// screens and the way back to the main menu, the driver-name filter, the legend, language and
// information panels, the tutorial pager of a new player, the social and store links, and the
// stage list of the boards' dropdowns. (The race scene's turbo and pack buttons are the race's own:
// race/EventHandlerRace.)
#include <string>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Dropdown.hpp"
#include "platform/engine/ui/InputField.hpp"
#include "platform/engine/ui/Text.hpp"

class EventHandler : public engine::Cloneable<EventHandler> {
public:
    using ObjectRef = engine::ObjectRef;

    EventHandler();
    void visitReferences(engine::References& refs) override;

    // ---- scene references ----
    ObjectRef pnlLegenda, pnlLanguage, pnlInformation;
    engine::Ref<engine::ui::Button> btnTutorial;
    ObjectRef buttonClickFX;

    // ---- settings (defaults in code; `klov --help` lists the flags) ----
    static inline std::string socialPageUrl = "https://www.instagram.com/klov.racing";
    static inline std::string storePageUrl = "https://play.google.com/store/apps/details?id=com.klov.racing";

    // ---- screen buttons ----
    void LoadCarShop();
    void LoadMarket();
    void LoadLeaderBoardTime();
    void LoadLeaderBoardDistance();
    void LoadWorldChamp();
    void LoadMainMenu();
    // The options screen, from the main menu's button row.
    void LoadOptions();
    // Called by name 0.3 s after the buttons above.
    void loadCarShop();
    void loadMarket();
    void loadLeaderBoard();
    void loadLeaderBoardDistance();
    void loadWorldChampionship();
    void loadOptions();

    // ---- other operations ----
    // Fills the dropdown with "SELECT STAGE" and "i) START - FINISH" for each stage of the level, using
    // the stage database component on this object; returns the number of stages.
    int loadStages(int Level, engine::ui::Dropdown& ddStages);
    // Bound to the change of a driver-name field on this object: letters, digits and blanks only, at
    // most 15 characters.
    void regexPilotName();
    static std::string filterPilotName(const std::string& text);
    void showLegenda();
    void hideLegenda();
    void showLanguage();
    void hideLanguage();
    void showPnlInformation();
    void hidePnlInformation();
    void showNextTutorial();
    void openInstagramPage();
    void goToStoreForDownload();

private:
    void click();
    void openAfter(const char* method);
};
