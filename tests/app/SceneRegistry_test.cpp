// Every registered scene builds headless with every reference its builder wires in place and of
// the right type, runs a few seconds and is left again without errors; and the panels that stop
// the player draw over, and take the taps of, everything else on their screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/ui/Graphic.hpp"
#include "platform/engine/ui/Selectable.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "support/HeadlessGame.hpp"
#include "support/LogCapture.hpp"

TEST(Scenes, EveryRegisteredSceneBuildsAndRuns) {
    testsupport::HeadlessGame game;
    testsupport::LogCapture log(testsupport::LogCapture::Alone);
    for (const auto& name : engine::Scenes::names()) {
        SCOPED_TRACE(name);
        log.clear();
        game.load(name);
        EXPECT_EQ(game.engine().activeScene(), name);
        EXPECT_GT(game.world().objectCount(), 0u);
        for (const auto& problem : engine::checkReferences(game.world())) ADD_FAILURE() << name << ": " << problem;
        game.seconds(2);
        for (auto& l : log.errors()) ADD_FAILURE() << "error logged: " << l;
    }
}

namespace {

bool isWithin(const engine::GameObject* o, const engine::GameObject* panel) {
    for (; o; o = o->parent())
        if (o == panel) return true;
    return false;
}

// The active objects that show a graphic, in the order the UI draws them.
void drawOrder(engine::GameObject& o, std::vector<engine::GameObject*>& out) {
    if (!o.activeSelf() || o.destroyRequested()) return;
    for (auto* g : o.getComponents<engine::ui::Graphic>())
        if (g->enabled()) {
            out.push_back(&o);
            break;
        }
    for (std::size_t i = 0; i < o.children().size(); ++i) drawOrder(*o.children()[i], out);
}

}  // namespace

// A panel that asks the player something or says why they cannot go on is drawn above everything
// else on its screen and takes every tap, even with the other overlays of the screen shown (the
// loading notice, the friends panel, the tutorial pages).
TEST(Scenes, PanelsThatAskOrRefuseAreDrawnAboveAndBlockEverythingElse) {
    struct Case {
        const char* scene;
        std::vector<const char*> panels;
        std::vector<const char*> alsoShown;
    };
    const Case cases[] = {
        {"Login", {"pnlDownloadNewVersion", "underConstruction"}, {"pnlLoading", "pnlChoosen", "btnBack", "noConnection"}},
        {"MainMenu",
         {"pnlConfirmSignOut", "pnlZeroToken", "pnlNoHealthOrGas", "pnlComingSoon", "pnlDownloadNewLevels",
          "pnlInformations", "pnlBlockTokenVideo", "noConnection"},
         {"pnlLoading", "pnlFriends", "btnTutorial"}},
        {"Presentation", {"pnlChoiceControl", "pnlNewItemShop", "pnlComingSoon", "pnlZeroToken", "noConnection"}, {"pnlLoading"}},
        {"CarShop", {"pnlBuyCar", "pnlUpgradeCar", "pnlCongrats"}, {}},
        {"Market", {"pnlInfo"}, {}},
    };
    clsOptions::resetForTesting();  // no service of an earlier game in the game state
    testsupport::HeadlessGame game;
    for (const Case& c : cases) {
        for (const char* name : c.panels) {
            SCOPED_TRACE(std::string(c.scene) + " " + name);
            game.load(c.scene);
            game.frames(1);  // the screen hides its panels as it starts
            for (const char* other : c.alsoShown)
                if (auto* o = game.world().find(other, true)) o->setActive(true);
            engine::GameObject* panel = game.world().find(name, true);
            ASSERT_NE(panel, nullptr);
            panel->setActive(true);
            ASSERT_TRUE(panel->activeInHierarchy());

            std::vector<engine::GameObject*> order;
            for (auto* canvas : engine::ui::canvasesInDrawOrder()) drawOrder(canvas->gameObject(), order);
            auto at = std::find(order.begin(), order.end(), panel);
            ASSERT_NE(at, order.end()) << "the panel draws nothing of its own";
            for (auto it = at; it != order.end(); ++it)
                EXPECT_TRUE(isWithin(*it, panel)) << (*it)->name << " is drawn over it";

            int leaks = 0;
            for (float x = 20; x < 1080; x += 60)
                for (float y = 20; y < 1920; y += 60)
                    if (auto* s = engine::ui::controlAt({x, y}); s && !isWithin(&s->gameObject(), panel) && leaks++ < 3)
                        ADD_FAILURE() << s->gameObject().name << " takes a tap at " << x << "," << y;
        }
    }
    game.load("Boot");
    clsOptions::resetForTesting();
}

// In Russian, which shares no word with English, no text of any scene (shown or not) reads the English
// wording of a localised text, nor one of the English captions the screens once had fixed.
TEST(Scenes, EveryCaptionFollowsThePlayersLanguage) {
    clsOptions::resetForTesting();  // nothing of an earlier test's game
    std::set<std::string> english = {"RANKING", "pts", "PTS", "LEADERBOARD", "WORLD CHAMPIONSHIP", "SEARCH"};
    clsOptions::language = "ENG";
#define KLOV_TEXT(name, ...) english.insert(Multilanguage::name());
#include "foundation/MultilanguageTexts.inc"
#undef KLOV_TEXT
    testsupport::HeadlessGame game;
    std::size_t texts = 0;
    for (const auto& name : engine::Scenes::names()) {
        SCOPED_TRACE(name);
        clsOptions::language = "RUS";
        game.load(name);
        game.seconds(1);
        for (auto* o : game.world().objects())
            for (auto* t : o->getComponents<engine::ui::Text>()) {
                ++texts;
                EXPECT_EQ(english.count(t->text), 0u) << name << ": " << o->name << " reads \"" << t->text << "\"";
            }
    }
    EXPECT_GT(texts, 500u);
    game.load("Boot");
    clsOptions::resetForTesting();
}
