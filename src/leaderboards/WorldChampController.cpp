/*
 * Shows the championship table of one difficulty, for the world or one area, and for all players
 * or the friends. Filter changes lead to LoadData, which starts getScoreBoardForChampionship; its
 * answers are gathered in a list of their own and passed to LoadViewData. That method sorts,
 * filters by area and numbers the rows into m_shown, draws the player's own row and gives the rest
 * to the RowRecycler. The recycler's binder reads m_shown later, while scrolling, so m_shown and
 * the row count have to change together.
 */
#include "leaderboards/WorldChampController.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "accounts/CountriesFlags.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "leaderboards/BoardFilters.hpp"
#include "leaderboards/RowRecycler.hpp"

#include "platform/engine/References.hpp"
#include "widgets/NullSafe.hpp"
#include "widgets/Connection.hpp"

using widgets::setText;

using engine::Color;
using engine::GameObject;
namespace ui = engine::ui;

namespace {

// Caps both the query for all players and the sorted table in LoadViewData.
constexpr int kTableLimit = 1000;
const Color kPlaceColours[3] = {Color::rgb(191, 193, 26, 232), Color::rgb(173, 159, 159, 218),
                                Color::rgb(149, 81, 29, 255)};
// The order has to match ChampRow::counts, since fillRow pairs name i with count i.
const char* kCountParts[9] = {"txtCup1st",   "txtCup2nd",   "txtCup3rd",   "txtCup1stKm", "txtCup2ndKm",
                              "txtCup3rdKm", "txtMedal1st", "txtMedal2nd", "txtMedal3rd"};

struct RowLook {
    Color background;
    bool greenTexts;
};

// Fills one row, either the player's own or a recycled one. Parts are found by name under the
// first child, and a part that is missing is skipped.
void fillRow(GameObject& row, int position, const leaderboards::ChampRow& r, RowLook look) {
    if (row.children().empty()) return;
    GameObject& holder = *row.children().front();
    // Gathers the texts that were found, so the colour can be set on all of them at the end.
    std::vector<ui::Text*> texts;
    auto text = [&](const char* name, const std::string& value) {
        if (auto* o = holder.findChild(name))
            if (auto* t = o->getComponent<ui::Text>()) {
                t->text = value;
                texts.push_back(t);
            }
    };
    text("txtPosition", std::to_string(position) + ".");
    text("txtNomePilota", r.pilota);
    for (std::size_t i = 0; i < 9; ++i) text(kCountParts[i], std::to_string(r.counts[i]));
    text("txtTotalScore", std::to_string(r.totalScore));
    if (auto* o = holder.findChild("imgFlag"))
        if (auto* img = o->getComponent<ui::Image>()) CountriesFlags::showFlag(*img, r.country);
    if (auto* bg = holder.getComponent<ui::Image>()) bg->color = look.background;
    // The colour is written in both cases, because a recycled row still has the colour of the
    // place it showed before.
    for (auto* t : texts) t->color = look.greenTexts ? leaderboards::kOwnText : Color::white();
}

}  // namespace

WorldChampController::WorldChampController() {
    registerMethod("CheckConnectionToLogin", &WorldChampController::CheckConnectionToLogin);
}

void WorldChampController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, ddDifficulty, pnlLoading, ddCountry, txtCountryCode, scoreRow, canvas, myContainer,
                      buttonClickFX, noConnection, pnlLegenda, txtLegend, txtUpdate, txtMyPosition, txtFriendsOnly,
                      txtFilterByCountry, txtMainMenu, txtTime, txtDistance, txtPointsLegend, txtStage, txtLevel,
                      txtDistanceCovered, btnFriendsOnly);
    refs.optional("m_ownRow", m_ownRow);
}

void WorldChampController::awake() {
    // Set ahead of the doAwake test, so the end of a load hides the panel on instances that skip
    // the texts too.
    m_load.finished = [this] { setLoading(false); };
    if (!doAwake) return;
    setLoading(true);
    setText(txtLegend, Multilanguage::Legend());
    setText(txtUpdate, Multilanguage::Update());
    setText(txtMyPosition, Multilanguage::MyPosition());
    setText(txtFriendsOnly, Multilanguage::FriendsOnly());
    setText(txtMainMenu, Multilanguage::MainMenu());
    setText(txtTime, Multilanguage::Time());
    setText(txtDistance, Multilanguage::Distance());
    setText(txtFilterByCountry, Multilanguage::FilterByCountry());
    setText(txtPointsLegend, Multilanguage::PointsLegend());
    setText(txtStage, Multilanguage::Stage());
    setText(txtLevel, Multilanguage::Level());
    setText(txtDistanceCovered, Multilanguage::DistanceCovered());
}

void WorldChampController::start() {
    if (!doStart) return;
    engine::Ref<WorldChampController> self(this);
    if (auto* p = pnlLegenda.get()) p->setActive(false);
    // The friends filter lives in clsOptions and would otherwise carry over from an earlier
    // screen, so the screen opens with all players and the button is drawn to match.
    clsOptions::showOnlyFriends = false;
    leaderboards::showFriendsOnlyState(btnFriendsOnly.get(), false);
    if (auto* dd = ddDifficulty.get()) {
        dd->clearOptions();
        dd->addOptions(leaderboards::difficultyOptions());
        // Set silently, as the country call at the end of start makes the first load. A board
        // difficulty of 0 counts as not chosen and falls back to that of the game.
        dd->setValueWithoutNotify(clsOptions::leaderboardDifficulty != 0 ? clsOptions::leaderboardDifficulty
                                                                          : clsOptions::difficulty);
        dd->onValueChanged.addListener([self](int) {
            if (self) self->LoadData();
        });
    }
    if (auto* dd = ddCountry.get()) {
        dd->clearOptions();
        dd->addOptions(leaderboards::areaOptions());
        dd->setValueWithoutNotify(clsOptions::flagIndex);
        dd->onValueChanged.addListener([self](int index) {
            if (self) self->OnCountriesListChange(index);
        });
    }
    OnCountriesListChange(clsOptions::flagIndex);
    LoadViewData(ScoreChampBoardList);  // still empty: the table is drawn when the answer arrives
}

void WorldChampController::update() {
    if (doStart) widgets::watchConnection(*this, noConnection);
}

void WorldChampController::CheckConnectionToLogin() { widgets::checkConnectionToLogin(*this); }
void WorldChampController::playButtonClickFX() { leaderboards::playClick(buttonClickFX); }

void WorldChampController::setLoading(bool on) {
    if (auto* p = pnlLoading.get(); p && p->activeSelf() != on) p->setActive(on);
}

void WorldChampController::OnCountriesListChange(int flagIndex) {
    if (flagIndex != 0) clsOptions::flagIndex = flagIndex;
    // Written before the load, because LoadViewData takes its area filter from this text.
    setText(txtCountryCode, leaderboards::areaCodeOfEntry(flagIndex));
    LoadData();
}

void WorldChampController::LoadData() {
    if (ddDifficulty) clsOptions::leaderboardDifficulty = ddDifficulty->value();
    ScoreChampBoardList.clear();
    getScoreBoardForChampionship();
}

void WorldChampController::getScoreBoardForChampionship() {
    setLoading(true);
    // The old table is emptied at once, so no rows of the former filter stay while the new answer
    // is awaited.
    if (auto* row = m_ownRow.get()) gameObject().world().destroy(row);
    if (canvas)
        if (auto* rows = canvas->getComponent<leaderboards::RowRecycler>()) rows->clear();
    const int load = m_load.begin();
    // Each load gathers its own list; the screen's list shows the latest load's.
    auto list = std::make_shared<std::vector<ScoreChampBoard>>();
    engine::Ref<WorldChampController> self(this);
    // Copies the list of this load to the screen and redraws everything. In friends mode it runs
    // after each friend's answer, each time with a longer list.
    auto draw = [self, list] {
        if (!self) return;
        self->ScoreChampBoardList = *list;
        self->LoadViewData(*list);
    };
    auto append = [list](const backend::DataSnapshot& answer) {
        // A child that champRowOf cannot turn into a row is left out and takes no place.
        for (const auto& child : answer.children())
            if (auto row = leaderboards::champRowOf(child)) list->push_back(std::move(*row));
    };
    const int d = ddDifficulty ? ddDifficulty->value() : clsOptions::leaderboardDifficulty;
    auto table = services().database->reference(foundation::championshipPath(d));
    if (!clsOptions::showOnlyFriends) {
        // The query orders by rising points, so the best players are the last ones. LoadViewData
        // turns the order round.
        m_load.request(*this, load, table.orderByChild(std::string(foundation::rowKey::kPoints)).limitToLast(kTableLimit),
                       [append, draw](const backend::DataSnapshot& answer) {
                           append(answer);
                           draw();
                       });
        return;
    }
    const std::string uid = clsOptions::userID;
    // Adds the player's own row to the list without drawing; the friends' answers do the drawing.
    m_load.request(*this, load, table.orderByKey().equalTo(uid), append);
    m_load.request(*this, load, services().database->root().child(foundation::playerPath(uid, foundation::record::kFriends)),
                   [self, load, table, append, draw](const backend::DataSnapshot& friends) {
                       if (!self) return;
                       // Without friends no further read would call draw, so the table is drawn
                       // here with what has been gathered.
                       if (friends.childrenCount() == 0) {
                           draw();
                           return;
                       }
                       // One read per friend, each by key: three friends make three reads and
                       // three redraws, and the table fills up step by step. A friend without a
                       // record adds nothing.
                       for (const auto& f : friends.children())
                           self->m_load.request(*self, load, table.orderByKey().equalTo(f.key()),
                                                [append, draw](const backend::DataSnapshot& answer) {
                                                    append(answer);
                                                    draw();
                                                });
                   });
}

void WorldChampController::LoadViewData(const std::vector<ScoreChampBoard>& list) {
    if (auto* row = m_ownRow.get()) gameObject().world().destroy(row);
    m_ownRow = nullptr;
    std::vector<ScoreChampBoard> ordered = list;
    // Highest total first; players with equal totals keep the order in which they were gathered.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ScoreChampBoard& a, const ScoreChampBoard& b) { return a.totalScore > b.totalScore; });
    // The player is recognised by pilot name, and the first match in the sorted list counts.
    const auto mine = std::find_if(ordered.begin(), ordered.end(),
                                   [](const ScoreChampBoard& r) { return r.pilota == clsOptions::pilotName; });
    // Taken before the cut. An index of 1000 or more then matches no row in the loop below, and -1
    // does the same for a player who is not in the list.
    const std::ptrdiff_t ownIndex = mine == ordered.end() ? -1 : mine - ordered.begin();
    if (ordered.size() > static_cast<std::size_t>(kTableLimit)) ordered.resize(kTableLimit);

    const std::string area = txtCountryCode ? txtCountryCode->text : "-1";
    m_shown.clear();
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // Places are counted after the filter: if the chosen area holds the players ranked 2 and 5
        // overall, they are shown as 1 and 2. "-1" stands for no filter and is also used when
        // there is no code text.
        if (area != "-1" && ordered[i].country != area) continue;
        m_shown.push_back({static_cast<int>(m_shown.size()) + 1, ordered[i], static_cast<std::ptrdiff_t>(i) == ownIndex});
    }

    // The separate own row appears only when the player passed the area filter, and it shows the
    // place within that filter.
    for (const auto& s : m_shown)
        if (s.own && scoreRow && myContainer) {
            GameObject& own = gameObject().world().instantiate(*scoreRow, myContainer.get());
            if (auto* rt = own.getComponent<ui::RectTransform>()) rt->stretch();
            fillRow(own, s.position, s.row, {leaderboards::kOwnRow, false});
            m_ownRow = &own;
        }
    Color normal = Color::white();
    // The plain background is read from the template, because a recycled row may still have a
    // podium or own-row colour.
    if (scoreRow && !scoreRow->children().empty())
        if (auto* bg = scoreRow->children().front()->getComponent<ui::Image>()) normal = bg->color;
    if (canvas)
        if (auto* rows = canvas->getComponent<leaderboards::RowRecycler>()) {
            engine::Ref<WorldChampController> self(this);
            rows->setRows(static_cast<int>(m_shown.size()), [self, normal](GameObject& row, int index) {
                if (!self) return;
                // Looks the entry up at the time of drawing, so scrolling needs no copy of the
                // list. The index is valid as long as setRows follows each rebuild of m_shown.
                const Shown& s = self->m_shown[static_cast<std::size_t>(index)];
                RowLook look{normal, false};
                // The podium colour comes first: the player in second place gets kPlaceColours[1]
                // with texts in the own colour, while from the fourth place on the own background
                // is used with white texts.
                if (s.position <= 3) look = {kPlaceColours[s.position - 1], s.own};
                else if (s.own) look = {leaderboards::kOwnRow, false};
                fillRow(row, s.position, s.row, look);
            });
        }
    setLoading(false);
}

void WorldChampController::switchFriendsOnly() {
    playButtonClickFX();
    // Flipped before the button is redrawn and the data loaded, as both depend on the new value.
    clsOptions::showOnlyFriends = !clsOptions::showOnlyFriends;
    leaderboards::showFriendsOnlyState(btnFriendsOnly.get(), clsOptions::showOnlyFriends);
    LoadData();
}
