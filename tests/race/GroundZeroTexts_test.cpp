// Every text of the race reads well in every language (support/TextFit.hpp): the countdown, the
// race under way with its notices, the refill card, the end panels of a lost race and of a
// finished one with its results and the next-stage button, for a driver with the longest name and
// large numbers.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <set>

#include "foundation/Multilanguage.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/ui/Button.hpp"
#include "race/StageEnd.hpp"
#include "race_fixture.hpp"
#include "support/HeadlessDisplay.hpp"
#include "support/TextFit.hpp"

namespace {

using racetest::RaceFixture;

class RaceTexts : public RaceFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        clsOptions::pilotName = std::string(15, 'W');
        clsOptions::language = GetParam();
        clsOptions::nToken = 9999999;
        clsOptions::nTurbo = 10;
        clsOptions::nMaxTurbo = 10;
        clsOptions::myWrenchPacks = clsOptions::myGasolinePacks = clsOptions::myTurboPacks = 999;
        store.set("UnderMaintenance", "0");
    }
    void TearDown() override {
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults in " << checked << " texts checked:\n" << all;
        std::printf("%d texts checked in %s\n", checked, GetParam().c_str());
        RaceFixture::TearDown();
    }

    void check(const std::string& what) {
        run(1);
        // KLOV_SCREEN_TEXTS_SHOTS=DIR keeps a picture of each moment checked.
        if (const char* dir = std::getenv("KLOV_SCREEN_TEXTS_SHOTS")) {
            if (!engine->system<engine::RenderSystem>()) {
                auto& rs = engine->addSystem(std::make_unique<engine::RenderSystem>());
                engine->system<engine::ui::UISystem>()->drawInRender = false;
                rs.addOverlay([](SDL_Renderer* r, int, int) { engine::ui::UISystem::draw(r); }, 0);
            }
            std::string file = GetParam() + what;
            for (char& c : file)
                if (c == '+' || c == '/' || c == ' ' || c == ':' || c == '!' || c == '?') c = '_';
            engine::saveScreenshot(std::string(dir) + "/race_" + file.substr(0, 40) + ".png");
        }
        auto result = testsupport::checkTexts("GroundZero" + what);
        checked += result.texts;
        for (auto& f : result.faults)
            if (seen.insert(f.substr(f.find(": ") + 2)).second) faults.push_back(GetParam() + " " + f);
    }
    void checkShown(const std::string& name) {
        auto* o = find(name.c_str());
        if (!o) {
            faults.push_back(GetParam() + ": there is no panel " + name);
            return;
        }
        const bool was = o->activeSelf();
        o->setActive(true);
        check("+" + name);
        o->setActive(was);
    }
    void click(const char* name) {
        auto* o = find(name);
        if (auto* b = o ? o->getComponent<engine::ui::Button>() : nullptr) b->onClick.invoke();
        else faults.push_back(GetParam() + ": there is no button " + name);
        run(10);
    }
    void setText(engine::GameObject& panel, std::size_t child, const std::string& text) {
        if (auto* t = panel.children()[child]->getComponent<engine::ui::Text>()) t->text = text;
    }

    testsupport::HeadlessDisplay screen{1080, 1920};
    int checked = 0;
    std::vector<std::string> faults;
    std::set<std::string> seen;
};

TEST_P(RaceTexts, EveryMomentAndPanelOfTheRaceFits) {
    startRace();
    runSeconds(1);
    check(" countdown");
    runCountdown();
    check(" racing");
    for (const char* panel : {"pnlZeroToken", "pnlInformation", "pnlBlockTokenVideo", "EmptyHealthOrGas", "noConnection",
                              "pnlChangeDifficult", "pnlRefill"})
        checkShown(panel);

    // A lost race: the end buttons and the game over, then the refill card over them.
    road().OutOfFuelEnd();
    runSeconds(3);
    check(" out of fuel");
    click("btnOpenRefill");
    check(" refill card");

    // A finished stage: its results and the level's, the end buttons and the next stage.
    engine.reset();
    racetest::fillGameState();
    SetUp();
    startRace();
    runCountdown();
    road().bRaceEnded = road().bStageEnd = true;
    road().bNextStageReady = true;
    road().ShowPnlEnd();
    road().ShowNextStage();
    runSeconds(1);
    const std::string place = Multilanguage::PositionLevel() + "999" + StageEnd::getSuffix(999);
    for (const std::string& exclamation : {Multilanguage::TimeAbovePersonal(), Multilanguage::NotQualified(), StageEnd::getExclamation(2)}) {
        for (const char* name : {"FinalStage", "FinalLevel"}) {
            auto& panel = *find(name);
            panel.setActive(true);
            setText(panel, 0, exclamation);
            setText(panel, 1, place);
        }
        check(" finished: " + exclamation);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, RaceTexts, ::testing::Values("ENG", "ITA", "CZE", "DEU", "ESP", "POR", "FRA", "RUS"),
                         [](const auto& info) { return info.param; });

}  // namespace
