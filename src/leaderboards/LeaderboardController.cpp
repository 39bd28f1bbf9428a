/*
 * Runs a detailed leaderboard screen: it turns the filters into a database query and draws the
 * answer as a podium, the player's own row and a scrolling list. A change of filter leads to one
 * of the getScoreBoardFor methods, which clears the screen and passes a path and a query to
 * loadBoard(); the answers end in LoadViewData(). The sorted entries stay in m_drawn, which the
 * list's rows read when they are filled. Filter choices live in the static fields of clsOptions,
 * so they outlast the screen. Answers arrive later, so callbacks test a reference to the
 * controller before using it.
 */
#include "leaderboards/LeaderboardController.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "accounts/CountriesFlags.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "leaderboards/BoardFilters.hpp"
#include "leaderboards/RowRecycler.hpp"
#include "menus/EventHandler.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/References.hpp"
#include "widgets/NullSafe.hpp"
#include "widgets/Connection.hpp"

using widgets::setText;

using leaderboards::BoardKind;
using engine::Color;
using engine::GameObject;
namespace ui = engine::ui;

namespace {

// Most entries asked for in one board query. The friends-only path asks for one key at a time and
// does not use it.
constexpr int kBoardLimit = 1000;
// Tint of a podium flag whose place has no entry.
const Color kDimmed = Color::rgb(101, 101, 101, 255);

// Finds the parts by child name and skips those that are absent. The same code fills the player's
// own row and the list's rows.
void fillRow(GameObject& row, const std::string& position, const LeaderboardController::Score& e,
             const std::string& score, bool own, Color normalBackground) {
    auto text = [&](const char* name, const std::string& value) {
        if (auto* o = row.findChild(name))
            if (auto* t = o->getComponent<ui::Text>()) t->text = value;
    };
    text("txtPosizione", position);
    text("txtPilota", e.pilota);
    text("txtScore", score);
    if (auto* o = row.findChild("imgFlag"))
        if (auto* img = o->getComponent<ui::Image>()) CountriesFlags::showFlag(*img, e.country);
    // The background is set in both cases, not just for the own row: a list row may be filled
    // again for another entry and would otherwise keep the highlight.
    if (auto* bg = row.getComponent<ui::Image>()) bg->color = own ? leaderboards::kOwnRow : normalBackground;
}

// Reads the normal row colour from the template, so that a row which was highlighted can be given
// it back. White stands in when there is no template or it has no image.
Color templateBackground(const engine::ObjectRef& tpl) {
    if (tpl)
        if (auto* bg = tpl->getComponent<ui::Image>()) return bg->color;
    return Color::white();
}

}  // namespace

LeaderboardController::LeaderboardController() {
    registerMethod("CheckConnectionToLogin", &LeaderboardController::CheckConnectionToLogin);
}

void LeaderboardController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, pnlLoading, scoreRow, canvas, myContainer, imgPodio, ddCountry, txtCountryCode, txtFirst,
                      txtSecond, txtThird, imgFirst, imgSecond, imgThird, buttonClickFX, noConnection, txtMyPosition,
                      txtFriendsOnly, txtFilterByCountry, txtMainMenu, btnFriendsOnly);
    // One screen has the difficulty, the other the level and stage; some labels exist on one only.
    refs.optional("ddDifficulty", ddDifficulty);
    refs.optional("ddLevel", ddLevel);
    refs.optional("ddStages", ddStages);
    refs.optional("btnReplay", btnReplay);
    refs.optional("txtTime", txtTime);
    refs.optional("txtReplay", txtReplay);
    refs.optional("txtBack", txtBack);
    // Optional because it is empty whenever the player has no entry on the drawn board.
    refs.optional("m_ownRow", m_ownRow);
}

void LeaderboardController::awake() {
    // Set before the doAwake test, so the loading panel is taken down at the end of a load even
    // when the rest of this method is skipped.
    m_load.finished = [this] { setLoading(false); };
    if (!doAwake) return;
    clsOptions::showOnlyFriends = false;
    setText(txtMyPosition, Multilanguage::MyPosition());
    setText(txtFriendsOnly, Multilanguage::FriendsOnly());
    setText(txtMainMenu, Multilanguage::MainMenu());
    setText(txtFilterByCountry, Multilanguage::FilterByCountry());
    // This label and the next two exist on one of the screens only, so setText() is also handed
    // unset references here.
    setText(txtTime, Multilanguage::Time());
    setText(txtReplay, Multilanguage::Replay());
    setText(txtBack, Multilanguage::Back());
}

// Each dropdown is filled, then set without notifying, and only then given its listener. Done in
// another order, the initial choice could start a load of its own; as it is, the single first load
// comes from the last line, when every filter is in place.
void LeaderboardController::start() {
    if (!doStart) return;
    engine::Ref<LeaderboardController> self(this);
    auto* events = gameObject().getComponent<EventHandler>();
    if (auto* dd = ddDifficulty.get()) {
        dd->clearOptions();
        dd->addOptions(leaderboards::difficultyOptions());
        // 0 means that no board difficulty has been chosen yet. The game's own difficulty is then
        // taken over, and the dropdown's resulting value is stored as the board's choice.
        if (clsOptions::leaderboardDifficulty != 0) {
            dd->setValueWithoutNotify(clsOptions::leaderboardDifficulty);
        } else {
            dd->setValueWithoutNotify(clsOptions::difficulty);
            clsOptions::leaderboardDifficulty = dd->value();
        }
        dd->onValueChanged.addListener([self](int) {
            if (!self) return;
            self->getScoreBoardForDistance();
            self->playButtonClickFX();
        });
    } else {
        if (auto* dd = ddLevel.get()) {
            dd->clearOptions();
            dd->addOptions(leaderboards::levelOptions(leaderboards::LevelSpelling::Boards));
        }
        // The stage options depend on the level and must be loaded before a stage is selected
        // below.
        if (auto* st = ddStages.get(); st && events) events->loadStages(clsOptions::leaderboardLevel, *st);
        // Stage 0 stands for the board of the whole level. With level 3 and stage 0 the level
        // dropdown is shown at 3 and the stage one is hidden; with stage 5 the stage dropdown is
        // shown at 5 and the level one is hidden.
        if (clsOptions::leaderboardStage != 0) {
            if (ddLevel) ddLevel->gameObject().setActive(false);
            if (ddStages) ddStages->setValueWithoutNotify(clsOptions::leaderboardStage);
        } else {
            if (ddStages) ddStages->gameObject().setActive(false);
            if (ddLevel) ddLevel->setValueWithoutNotify(clsOptions::leaderboardLevel);
        }
        // Reads the stage dropdown's value, so it comes after the selection above.
        checkShowReplayButton();
        if (ddLevel)
            ddLevel->onValueChanged.addListener([self](int) {
                if (!self) return;
                self->getScoreBoardForTotal();
                self->playButtonClickFX();
            });
        if (ddStages)
            ddStages->onValueChanged.addListener([self](int) {
                if (!self) return;
                self->getScoreBoardForStage();
                self->playButtonClickFX();
            });
    }
    clsOptions::showOnlyFriends = false;
    leaderboards::showFriendsOnlyState(btnFriendsOnly.get(), false);
    if (auto* dd = ddCountry.get()) {
        dd->clearOptions();
        dd->addOptions(leaderboards::areaOptions());
        dd->setValueWithoutNotify(clsOptions::flagIndex);
        dd->onValueChanged.addListener([self](int index) {
            if (!self) return;
            self->OnCountriesListChange(index);
            self->playButtonClickFX();
        });
    }
    // Starts the first load, with the area remembered from the last visit.
    OnCountriesListChange(clsOptions::flagIndex);
}

void LeaderboardController::update() {
    if (doStart) widgets::watchConnection(*this, noConnection);
}

void LeaderboardController::CheckConnectionToLogin() { widgets::checkConnectionToLogin(*this); }

void LeaderboardController::playButtonClickFX() { leaderboards::playClick(buttonClickFX); }

// Decides how entries are ordered and scores formatted while drawing. The presence of ddStages
// marks the time screen; there the stored stage separates a level board from a stage board.
BoardKind LeaderboardController::kind() const {
    if (!ddStages) return BoardKind::Distance;
    return clsOptions::leaderboardStage == 0 ? BoardKind::Level : BoardKind::Stage;
}

void LeaderboardController::OnCountriesListChange(int flagIndex) {
    // Entry 0 is applied but not remembered: after choosing 5 and then 0, flagIndex is still 5.
    if (flagIndex != 0) clsOptions::flagIndex = flagIndex;
    // Must precede reload(), because the board's path is built from this label's text.
    setText(txtCountryCode, leaderboards::areaCodeOfEntry(flagIndex));
    reload();
}

void LeaderboardController::reload() {
    if (ddDifficulty) getScoreBoardForDistance();
    else if (clsOptions::leaderboardStage != 0) getScoreBoardForStage();
    else getScoreBoardForTotal();
}

void LeaderboardController::setLoading(bool on) {
    if (auto* p = pnlLoading.get(); p && p->activeSelf() != on) p->setActive(on);
}

void LeaderboardController::clearPodium() {
    for (auto* img : {imgFirst.get(), imgSecond.get(), imgThird.get()})
        if (img) img->sprite = nullptr;
    for (auto* t : {txtFirst.get(), txtSecond.get(), txtThird.get()})
        if (t) t->text.clear();
}

// Removes the own row and empties the recycled list. It has to run before m_drawn is replaced or
// emptied, since the list's fill callback indexes m_drawn directly.
void LeaderboardController::destroyRows() {
    if (auto* row = m_ownRow.get()) gameObject().world().destroy(row);
    m_ownRow = nullptr;
    if (canvas)
        if (auto* rows = canvas->getComponent<leaderboards::RowRecycler>()) rows->clear();
}

void LeaderboardController::prepareBoard() {
    clearPodium();
    destroyRows();
    setLoading(true);
}

namespace {
// The label is the only store of the current area code; without a label, "-1" is used.
std::string area(const engine::Ref<ui::Text>& code) { return leaderboards::areaKey(code ? code->text : "-1"); }
}  // namespace

void LeaderboardController::getScoreBoardForDistance() {
    clsOptions::leaderboardDifficulty = ddDifficulty ? ddDifficulty->value() : clsOptions::leaderboardDifficulty;
    prepareBoard();
    const int d = clsOptions::leaderboardDifficulty;
    const auto node = [d](std::string_view area) { return foundation::distanceBoardPath(d, area); };
    auto board = services().database->root().child(node(area(txtCountryCode)));
    // Ordering is ascending, so the longest distances are at the end and limitToLast keeps them.
    // With distances 5, 9 and 12 and a limit of 2, the answer would hold 9 and 12.
    loadBoard(BoardKind::Distance, node, board.orderByChild(std::string(foundation::rowKey::kDistance)).limitToLast(kBoardLimit));
}

void LeaderboardController::getScoreBoardForStage() {
    checkShowReplayButton();
    if (imgPodio) imgPodio->sprite = engine::Resources::loadSprite("Sprites/podiumstages");
    prepareBoard();
    const int stage = ddStages ? ddStages->value() : 0;
    // The path is passed as a function of the area because the friends-only load needs it twice:
    // for the world board and for the chosen area. Difficulty, level and stage are captured by
    // value, so both paths agree on them.
    const auto node = [d = clsOptions::leaderboardDifficulty, level = clsOptions::leaderboardLevel, stage](std::string_view area) {
        return foundation::stageBoardPath(d, area, level, stage);
    };
    auto board = services().database->root().child(node(area(txtCountryCode)));
    // The best time is the smallest, so the first entries are kept, unlike on the distance board.
    loadBoard(BoardKind::Stage, node, board.orderByChild(std::string(foundation::rowKey::kTime)).limitToFirst(kBoardLimit));
}

void LeaderboardController::getScoreBoardForTotal() {
    if (imgPodio) imgPodio->sprite = engine::Resources::loadSprite("Sprites/Podium");
    // These steps are not left to prepareBoard() because it would also show the loading panel,
    // which is not wanted when no level is chosen.
    clearPodium();
    destroyRows();
    const int level = ddLevel ? ddLevel->value() : 0;
    if (level == 0) {
        // No level chosen: an empty board, and the answers of an earlier load are not drawn.
        m_load.begin();
        m_drawn.clear();
        m_ownPosition = 0;
        setLoading(false);
        return;
    }
    setLoading(true);
    const auto node = [d = clsOptions::leaderboardDifficulty, level](std::string_view area) {
        return foundation::levelBoardPath(d, area, level);
    };
    auto board = services().database->root().child(node(area(txtCountryCode)));
    loadBoard(BoardKind::Level, node, board.orderByChild(std::string(foundation::rowKey::kTime)).limitToFirst(kBoardLimit));
}

// node gives the board's path in an area.
void LeaderboardController::loadBoard(BoardKind kind, const std::function<std::string(std::string_view area)>& node,
                                      const backend::Query& query) {
    // Numbers this load. Each request below carries the number, including those made later from
    // inside a callback, so they all belong to the same load.
    const int load = m_load.begin();
    // Shared by the callbacks, which run after this function has returned and, in friends-only
    // mode, add to the same list.
    auto list = std::make_shared<std::vector<Score>>();
    engine::Ref<LeaderboardController> self(this);
    if (!clsOptions::showOnlyFriends) {
        m_load.request(*this, load, query, [self, list, kind](const backend::DataSnapshot& answer) {
            *list = leaderboards::entriesOf(answer, kind);
            if (self) self->LoadViewData(*list);
        });
        return;
    }
    // Friends only: the player's own world record, then each friend's record in the chosen area.
    const std::string uid = clsOptions::userID;
    // A lookup by key in the world area: it yields at most one record, whatever area is selected.
    auto own = services().database->root().child(node(foundation::kWorldArea));
    m_load.request(*this, load, own.orderByKey().equalTo(uid), [list, kind](const backend::DataSnapshot& answer) {
        auto found = leaderboards::entriesOf(answer, kind);
        list->insert(list->end(), found.begin(), found.end());
    });
    auto board = services().database->root().child(node(area(txtCountryCode)));
    m_load.request(*this, load, services().database->root().child(foundation::playerPath(uid, foundation::record::kFriends)),
                   [self, list, kind, board, load](const backend::DataSnapshot& friends) {
                       if (!self) return;
                       self->setLoading(true);
                       // With no friends there are no further requests to trigger a drawing, so it
                       // is done here.
                       if (friends.childrenCount() == 0) {
                           self->LoadViewData(*list);
                           return;
                       }
                       for (const auto& f : friends.children()) {
                           // One single-key query per friend, so a friend without a record on this
                           // board adds nothing to the list.
                           self->m_load.request(*self, load, board.orderByKey().equalTo(f.key()),
                                                [self, list, kind](const backend::DataSnapshot& answer) {
                                                    auto found = leaderboards::entriesOf(answer, kind);
                                                    list->insert(list->end(), found.begin(), found.end());
                                                    // Redraws with what has arrived so far: three
                                                    // friends give up to three drawings, each of the
                                                    // longer list. LoadViewData() sorts its own copy, so
                                                    // the shared list keeps its arrival order.
                                                    if (self) self->LoadViewData(*list);
                                                });
                       }
                   });
}

// Two levels up from canvas, matching how the scene nests the scrolling rows inside their panel.
// Gives null when either of the first two links is missing.
GameObject* LeaderboardController::listContainer() const {
    GameObject* c = canvas.get();
    if (!c || !c->parent()) return nullptr;
    return c->parent()->parent();
}

std::string LeaderboardController::formatViewScore(const std::string& score, bool podium) const {
    return leaderboards::formatViewScore(score, podium, kind());
}

// place counts from 1, so place 4 reads m_drawn[3]. Outside 1 to the number of entries the texts
// come back in their default state.
LeaderboardController::RowTexts LeaderboardController::rowTexts(int place) const {
    RowTexts r;
    if (place < 1 || place > static_cast<int>(m_drawn.size())) return r;
    const Score& e = m_drawn[static_cast<std::size_t>(place - 1)];
    r.position = std::to_string(place) + ".";
    r.pilota = e.pilota;
    r.score = formatViewScore(e.score, false);
    r.own = e.pilota == clsOptions::pilotName;
    return r;
}

// Draws the whole board from scratch, so it can be called repeatedly as a friends-only list grows.
// The order matters: old rows go first, then m_drawn is replaced and sorted, and only then are
// positions worked out from it.
void LeaderboardController::LoadViewData(const std::vector<Score>& list) {
    if (auto* c = listContainer()) c->setActive(false);
    // All three flags are dimmed first and those with an entry turn white below; with two entries
    // the third stays dimmed.
    for (auto* img : {imgFirst.get(), imgSecond.get(), imgThird.get()})
        if (img) img->color = kDimmed;
    destroyRows();

    m_drawn = list;
    leaderboards::orderEntries(m_drawn, kind());
    m_ownPosition = 0;
    for (std::size_t i = 0; i < m_drawn.size(); ++i)
        if (m_drawn[i].pilota == clsOptions::pilotName) {
            // The player is recognised by driver name, and the first match in sorted order counts.
            // Index 6 becomes position 7, which keeps 0 free to mean "not on this board".
            m_ownPosition = static_cast<int>(i) + 1;
            break;
        }

    const Color rowBackground = templateBackground(scoreRow);
    if (m_ownPosition != 0 && scoreRow && myContainer) {
        GameObject& own = gameObject().world().instantiate(*scoreRow, myContainer.get());
        // Makes the copy fill myContainer instead of keeping the template's own size.
        if (auto* rt = own.getComponent<ui::RectTransform>()) rt->stretch();
        const Score& e = m_drawn[static_cast<std::size_t>(m_ownPosition - 1)];
        fillRow(own, std::to_string(m_ownPosition) + ".", e, formatViewScore(e.score, false), true, rowBackground);
        m_ownRow = &own;
    }

    const engine::Ref<ui::Text> texts[3] = {txtFirst, txtSecond, txtThird};
    const engine::Ref<ui::Image> flags[3] = {imgFirst, imgSecond, imgThird};
    const char* separators[3] = {" \n", "\n", "\n"};
    for (std::size_t n = 0; n < 3 && n < m_drawn.size(); ++n) {
        const Score& e = m_drawn[n];
        if (auto* img = flags[n].get()) {
            // The image colour tints the flag, so the dimming has to be lifted for the flag to
            // show its true colours.
            img->color = Color::white();
            CountriesFlags::showFlag(*img, e.country);
        }
        if (auto* t = texts[n].get()) {
            t->text = e.pilota + separators[n] + formatViewScore(e.score, true);
            t->color = e.pilota == clsOptions::pilotName ? leaderboards::kOwnText : Color::white();
        }
    }
    // Up to three entries fit on the podium, and the list panel then stays hidden.
    if (m_drawn.size() > 3) {
        if (auto* c = listContainer()) c->setActive(true);
        if (canvas)
            if (auto* rows = canvas->getComponent<leaderboards::RowRecycler>()) {
                engine::Ref<LeaderboardController> self(this);
                // The list continues after the podium: index 0 is place 4, stored in m_drawn[3].
                // Ten entries give seven rows, for places 4 to 10. The callback captures by value
                // because the list keeps it beyond this call.
                rows->setRows(static_cast<int>(m_drawn.size()) - 3, [self, rowBackground](GameObject& row, int index) {
                    if (!self) return;
                    const RowTexts r = self->rowTexts(index + 4);
                    fillRow(row, r.position, self->m_drawn[static_cast<std::size_t>(index + 3)], r.score, r.own,
                            rowBackground);
                });
            }
    }
    setLoading(false);
}

void LeaderboardController::switchFriendsOnly() {
    playButtonClickFX();
    // Toggled before reload(), since loadBoard() reads this flag to choose between the full board
    // and the friends.
    clsOptions::showOnlyFriends = !clsOptions::showOnlyFriends;
    leaderboards::showFriendsOnlyState(btnFriendsOnly.get(), clsOptions::showOnlyFriends);
    reload();
}

// Shows the replay button only for a stage the player has completed. The number of children under
// the personal level path is taken as the number of stages done: with 4 children and 5 tokens,
// stage 4 shows the button and stage 5 hides it. Stage 0, no stage chosen, hides it too.
void LeaderboardController::checkShowReplayButton() {
    // Counted apart from m_load, so this check and a board load do not cancel each other.
    const int load = m_replayCheck.begin();
    auto path = services().database->root().child(
        foundation::personalLevelPath(clsOptions::userID, clsOptions::difficulty, clsOptions::leaderboardLevel));
    engine::Ref<LeaderboardController> self(this);
    m_replayCheck.request(*this, load, path, [self](const backend::DataSnapshot& done) {
        if (!self) return;
        const int nStageEffettuati = static_cast<int>(done.childrenCount());
        const int s = self->ddStages ? self->ddStages->value() : 0;
        const bool show = s != 0 && s <= nStageEffettuati && clsOptions::nToken > 4;
        if (auto* b = self->btnReplay.get()) b->setActive(show);
    });
}

void LeaderboardController::Replay() {
    playButtonClickFX();
    // The same limit as for showing the button, tested again because the token count may have
    // changed since then.
    if (clsOptions::nToken < 5 || m_replaying) return;
    m_replaying = true;  // one pick at a time
    engine::Ref<LeaderboardController> self(this);
    // The callback releases the lock set above; until it runs, further clicks play the sound and
    // do nothing else.
    leaderboards::replayStage(*this, clsOptions::leaderboardLevel, ddStages ? ddStages->value() : 0, [self] {
        if (self) self->m_replaying = false;
    });
}
