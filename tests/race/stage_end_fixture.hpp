#pragma once
// A race on the real embedded store in a temporary folder, driven to its finish: a stage database
// with levels 1 to 3 (4, 4 and 3 stages), the player's record in the store, and helpers that put
// boards in place, cross the line with a chosen time and wait until the stage end has run.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "race/StageEnd.hpp"
#include "race_fixture.hpp"
#include "support/StageFixture.hpp"
#include "support/TempStore.hpp"

namespace racetest {

class StageEndFixture : public RaceFixture {
protected:
    std::vector<std::string> requests;  // every request issued from the finish on (taken by settleChain)

    void SetUp() override {
        RaceFixture::SetUp();
        testsupport::StageFixtureDb stages(folder.data() / "KLOVdb.s3db");
        const char* towns[] = {"Torino", "Milano", "Verona", "Venezia", "Trieste"};
        for (int level = 1; level <= 3; ++level) {
            stages.level(level, fmt::format("LEVEL{}", level));
            for (int s = 1; s <= (level == 3 ? 3 : 4); ++s)
                stages.stage(level, s, testsupport::StageFixtureDb::basic(towns[s - 1], towns[s], 140));
        }
    }
    void TearDown() override {
        backend::pumpAll();
        RaceFixture::TearDown();
    }

    // The player's record: the car, the progress at difficulty 1, 20 tokens.
    void player(int currentLevel, int currentStage) {
        nlohmann::json record = playerRecord();
        record["country"] = "IT";
        record["currentLevel"] = {{"1", currentLevel}};
        record["currentStage"] = {{"1", currentStage}};
        record["nToken"] = {{"1", "20"}};
        store.set(std::string("Player/") + kUid, record);
    }

    static nlohmann::json timeRecord(const std::string& tempo, const std::string& pilota, const std::string& country = "FR") {
        return {{"tempo", tempo}, {"pilota", pilota}, {"country", country}};
    }
    static std::string stageBoard(int level, int stage) { return fmt::format("Leaderboard/1/WW/LeaderboardStage/L{}S{}", level, stage); }
    static std::string levelBoard(int level) { return fmt::format("Leaderboard/1/WW/LeaderboardLevel/L{}", level); }

    // Races level/stage: the countdown, then the line crossed at raceSeconds; waits for the chain.
    void raceTo(int level, int stage, float raceSeconds) {
        startAt(level, stage);
        run(1);
        road().fTime = raceSeconds;
        road().fKmPercorsi = road().fStagelength;
        startLog();
        run(1);  // the first frame of the finish
        settleChain();
    }
    // Loads the race of level/stage and runs its countdown.
    void startAt(int level, int stage) {
        clsOptions::level = level;
        clsStages::idStage = stage;
        startRace();
        runCountdown();
        store.settle();
    }
    // The request log starts again here.
    void startLog() {
        store.settle();
        store.clearRequests();
        requests.clear();
    }
    // Lets the store answer and the continuations run, a frame at a time; the requests so far (the
    // test's own waits left out) go into requests.
    void settleChain(int frames = 8) {
        for (int i = 0; i < frames; ++i) {
            store.settle();
            run(1);
        }
        requests.clear();
        for (const auto& r : store.requests())
            if (r != "get x") requests.push_back(r);
    }

    StageEnd& chain() { return *road().stageEnd; }
    nlohmann::json at(const std::string& path) { return store.get(path); }
    std::string panelText(const char* panel, std::size_t child) {
        auto* p = find(panel);
        if (!p || p->children().size() <= child) return "<none>";
        auto* t = p->children()[child]->getComponent<engine::ui::Text>();
        return t ? t->text : "<none>";
    }
    std::string medal(const char* panel) {
        auto* p = find(panel);
        auto* img = p && p->children().size() > 2 ? p->children()[2]->getComponent<engine::ui::Image>() : nullptr;
        if (!img) return "<none>";
        if (!img->sprite || img->color == engine::Color::clear()) return "";
        return img->sprite->name;
    }
    int count(const std::string& request) const {
        return static_cast<int>(std::count(requests.begin(), requests.end(), request));
    }
    // The requests that write path: a set of it, or a multi-path update that lists it.
    int writesOf(const std::string& path) const {
        int n = 0;
        for (const auto& r : requests) {
            if (r == "set " + path) ++n;
            if (r.rfind("update ", 0) != 0) continue;
            const auto open = r.find('[');
            const std::string base = r.substr(7, open - 8);
            std::string list = r.substr(open + 1, r.size() - open - 2);
            for (std::size_t from = 0; from <= list.size();) {
                const std::size_t end = std::min(list.find(", ", from), list.size());
                if ((base.empty() ? "" : base + "/") + list.substr(from, end - from) == path) ++n;
                from = end + 2;
            }
        }
        return n;
    }
    // The multi-path updates among the requests.
    std::vector<std::string> updates() const {
        std::vector<std::string> out;
        for (const auto& r : requests)
            if (r.rfind("update ", 0) == 0) out.push_back(r);
        return out;
    }
};

}  // namespace racetest
