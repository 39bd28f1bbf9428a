#pragma once
// The championship table of one difficulty (scene "WorldChampionship"), read from Championship/<d>,
// which the back end computes and writes: cups, kilometre cups, medals and points of each driver,
// for the world, one country or the friends, with the player's own row repeated apart. The table's
// rows are drawn by a RowRecycler under `canvas`.
#include <string>
#include <vector>

#include "foundation/LatestLoad.hpp"
#include "leaderboards/BoardRecords.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Ui.hpp"

class WorldChampController : public engine::Cloneable<WorldChampController> {
public:
    using ScoreChampBoard = leaderboards::ChampRow;
    template <class T>
    using R = engine::Ref<T>;
    using Obj = engine::ObjectRef;

    WorldChampController();

    R<engine::ui::Dropdown> ddDifficulty;
    bool doAwake = false;
    bool doStart = false;
    Obj pnlLoading;
    R<engine::ui::Dropdown> ddCountry;
    R<engine::ui::Text> txtCountryCode;
    Obj scoreRow;     // its first child holds the background and the thirteen named parts
    Obj canvas;       // parent of the table rows (carries the RowRecycler)
    Obj myContainer;  // parent of the player's own row
    std::vector<ScoreChampBoard> ScoreChampBoardList;
    Obj buttonClickFX;
    Obj noConnection;
    Obj pnlLegenda;
    R<engine::ui::Text> txtLegend, txtUpdate, txtMyPosition, txtFriendsOnly, txtFilterByCountry, txtMainMenu, txtTime,
        txtDistance, txtPointsLegend, txtStage, txtLevel, txtDistanceCovered;
    Obj btnFriendsOnly;

    void LoadData();
    void getScoreBoardForChampionship();
    void LoadViewData(const std::vector<ScoreChampBoard>& list);
    void OnCountriesListChange(int flagIndex);
    void switchFriendsOnly();
    void playButtonClickFX();

    // The rows of the last drawing, with their positions (counted over the shown rows).
    struct Shown {
        int position;
        ScoreChampBoard row;
        bool own;
    };
    const std::vector<Shown>& shownRows() const { return m_shown; }

    void awake() override;
    void start() override;
    void update() override;
    void visitReferences(engine::References& refs) override;

private:
    void CheckConnectionToLogin();
    void setLoading(bool on);

    foundation::LatestLoad m_load;
    std::vector<Shown> m_shown;
    Obj m_ownRow;
};
