#pragma once
// The overview of one level's world boards at one difficulty (scene "LeaderBoard"): a level row
// with the three fastest level totals and one row per stage with its three fastest times, each
// with a DETAILS button into the detailed board.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/LatestLoad.hpp"
#include "leaderboards/BoardRecords.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Ui.hpp"

class MainLeaderBoardController : public engine::Cloneable<MainLeaderBoardController> {
public:
    using Score = leaderboards::BoardEntry;
    template <class T>
    using R = engine::Ref<T>;
    using Obj = engine::ObjectRef;

    MainLeaderBoardController();

    bool doStart = false;
    bool doAwake = false;
    R<engine::ui::Dropdown> ddDifficulty;
    R<engine::ui::Dropdown> ddLevel;
    bool bLoader = false;
    Obj pnlLoading;
    Obj levelRow;  // templates; the parts of a row sit under its first child, by position
    Obj stageRow;
    Obj content;            // parent of the stage rows
    Obj containerTotalRow;  // parent of the level row
    Obj buttonClickFX;
    Obj noConnection;
    R<engine::ui::Text> txtLeaderboardLevel, txtLeaderboardStage, txtMainMenu, txtDistance;

    void difficultyOnChanged();
    void levelOnChanged();
    void LoadStage();
    void OnClick(int stage);
    void playButtonClickFX();

    void awake() override;
    void start() override;
    void update() override;
    void visitReferences(engine::References& refs) override;

private:
    void CheckConnectionToLogin();
    // A copy of a row template under parent, with its names and flags filled from entries.
    engine::GameObject* addRow(const Obj& tpl, const Obj& parent, const std::vector<Score>& entries, int stage);

    // Reads the first three usable records of board in time order and hands them to done, with the
    // key of the board (its answer's key); limit: the records asked for in this read.
    void readTopThree(int load, const backend::DatabaseReference& board, leaderboards::BoardKind kind,
                      std::function<void(std::vector<Score>, const std::string&)> done, std::int64_t limit = 3);

    foundation::LatestLoad m_load;
};
