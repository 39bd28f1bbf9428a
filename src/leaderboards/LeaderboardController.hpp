#pragma once
// The two detailed board screens: "LeaderBoardTime" (the times of one stage, or the level totals of
// one level) and "LeaderBoardDistance" (the kilometres driven at one difficulty). The controller
// fills the filters, reads the board of the world, a country or the friends, and draws it with the
// podium, the player's own position and one row per further place. The rows from the fourth place
// on are drawn by a RowRecycler under `canvas`: a board of 1000 places keeps a dozen row objects.
#include <functional>
#include <string>
#include <string_view>
#include <string>
#include <vector>

#include "foundation/LatestLoad.hpp"
#include "leaderboards/BoardRecords.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Ui.hpp"

class LeaderboardController : public engine::Cloneable<LeaderboardController> {
public:
    using Score = leaderboards::BoardEntry;
    template <class T>
    using R = engine::Ref<T>;
    using Obj = engine::ObjectRef;

    LeaderboardController();

    bool doAwake = false;
    bool doStart = false;
    Obj pnlLoading;
    Obj scoreRow;     // row template: "txtPosizione", "txtPilota", "imgFlag", "txtScore"
    Obj canvas;       // parent of the rows from the fourth place on (carries the RowRecycler)
    Obj myContainer;  // parent of the player's own row
    R<engine::ui::Image> imgPodio;
    R<engine::ui::Dropdown> ddDifficulty;  // set on the distance screen only
    R<engine::ui::Dropdown> ddLevel;
    R<engine::ui::Dropdown> ddStages;  // set on the time screen only
    R<engine::ui::Dropdown> ddCountry;
    Obj btnReplay;
    R<engine::ui::Text> txtCountryCode;
    R<engine::ui::Text> txtFirst, txtSecond, txtThird;
    R<engine::ui::Image> imgFirst, imgSecond, imgThird;
    Obj buttonClickFX;
    Obj noConnection;
    R<engine::ui::Text> txtMyPosition, txtFriendsOnly, txtFilterByCountry, txtMainMenu;
    R<engine::ui::Text> txtTime, txtReplay, txtBack;
    Obj btnFriendsOnly;  // the friends-only toggle (its label and colours show the mode)

    void OnCountriesListChange(int flagIndex);
    void getScoreBoardForTotal();
    void getScoreBoardForStage();
    void getScoreBoardForDistance();
    void LoadViewData(const std::vector<Score>& list);
    void switchFriendsOnly();
    void Replay();
    void playButtonClickFX();

    // The kind of board drawn now: distance without a stage dropdown, else level total or stage.
    leaderboards::BoardKind kind() const;
    // The last drawing: the entries in board order and the player's place (0: not on the board).
    const std::vector<Score>& drawnEntries() const { return m_drawn; }
    int ownPosition() const { return m_ownPosition; }
    // The display texts of board place n (1-based, from the fourth on): position, name, score.
    struct RowTexts {
        std::string position, pilota, score;
        bool own = false;
    };
    RowTexts rowTexts(int place) const;

    void awake() override;
    void start() override;
    void update() override;
    void visitReferences(engine::References& refs) override;

private:
    void checkShowReplayButton();
    void CheckConnectionToLogin();
    std::string formatViewScore(const std::string& score, bool podium) const;
    void prepareBoard();
    void clearPodium();
    void destroyRows();
    void loadBoard(leaderboards::BoardKind kind, const std::function<std::string(std::string_view area)>& node,
                   const backend::Query& query);
    void reload();
    void setLoading(bool on);
    engine::GameObject* listContainer() const;

    foundation::LatestLoad m_load;
    foundation::LatestLoad m_replayCheck;
    std::vector<Score> m_drawn;
    int m_ownPosition = 0;
    bool m_replaying = false;
    Obj m_ownRow;
};
