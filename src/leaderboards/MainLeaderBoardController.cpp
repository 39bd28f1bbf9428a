/*
 * Reads the world boards of the chosen level and shows up to three leaders for the level total and
 * for each stage. A change in either dropdown is saved in clsOptions and runs LoadStage again,
 * which removes the old rows, begins a new load in m_load and asks for the level board. That
 * answer adds the level row and then starts the stage reads; all of them go through readTopThree
 * and end in addRow. bLoader carries the loading state from LoadStage and m_load.finished to
 * update, which applies it to the panel.
 */
#include "leaderboards/MainLeaderBoardController.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "foundation/Scenes.hpp"
#include "accounts/CountriesFlags.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/dbManager.hpp"
#include "leaderboards/BoardFilters.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/References.hpp"
#include "widgets/Connection.hpp"

using engine::Color;
using engine::GameObject;
using leaderboards::BoardKind;
namespace ui = engine::ui;

namespace {

const Color kDimmedFlag = Color::rgb(96, 96, 96, 255);
// The most records one place row reads while it looks for three usable ones.
constexpr std::int64_t kOverviewReadLimit = 1000;

// Parts are addressed by their place under the row's first child, so moving a child in a template
// changes what addRow writes to. A row without children or a position past the end gives nullptr,
// and the callers then skip that part.
GameObject* part(GameObject& row, std::size_t position) {
    if (row.children().empty()) return nullptr;
    GameObject* holder = row.children().front();
    return position < holder->children().size() ? holder->children()[position] : nullptr;
}

void setPartText(GameObject& row, std::size_t position, const std::string& text) {
    if (auto* p = part(row, position)) {
        // A text on the part itself wins; otherwise the text is looked for below it, which serves
        // parts such as the details button at position 7.
        if (auto* t = p->getComponent<ui::Text>()) t->text = text;
        else if (auto* t2 = p->getComponentInChildren<ui::Text>(true)) t2->text = text;
    }
}

// The stage of an answer's key "L<l>S<s>".
int stageOfKey(const std::string& key) {
    // "L2S5" finds the S at index 2 and parses "5". A key without an S or without a number after
    // it gives 0, the value addRow treats as the level row.
    const auto s = key.find('S');
    if (s == std::string::npos) return 0;
    return foundation::parseInt(key.substr(s + 1)).value_or(0);
}

}  // namespace

MainLeaderBoardController::MainLeaderBoardController() {
    registerMethod("CheckConnectionToLogin", &MainLeaderBoardController::CheckConnectionToLogin);
}

void MainLeaderBoardController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, ddDifficulty, ddLevel, pnlLoading, levelRow, stageRow, content, containerTotalRow,
                      buttonClickFX, noConnection, txtLeaderboardLevel, txtLeaderboardStage, txtMainMenu, txtDistance);
}

void MainLeaderBoardController::awake() {
    // Set ahead of the doAwake test, so an instance that skips the texts still lowers its loading
    // flag.
    m_load.finished = [this] { bLoader = false; };
    if (!doAwake) return;
    if (txtLeaderboardLevel) txtLeaderboardLevel->text = Multilanguage::LeaderboardLevel();
    if (txtLeaderboardStage) txtLeaderboardStage->text = Multilanguage::LeaderboardStage();
    if (txtMainMenu) txtMainMenu->text = Multilanguage::MainMenu();
    if (txtDistance) txtDistance->text = Multilanguage::Distance();
}

void MainLeaderBoardController::start() {
    if (!doStart) return;
    engine::Ref<MainLeaderBoardController> self(this);
    auto* diff = ddDifficulty.get();
    auto* level = ddLevel.get();
    if (diff) {
        diff->clearOptions();
        diff->addOptions(leaderboards::difficultyOptions());
    }
    if (level) {
        level->clearOptions();
        level->addOptions(leaderboards::levelOptions(leaderboards::LevelSpelling::Overview));
    }
    // Brings a wanted index into the range of the options and returns what the dropdown then
    // holds: with four options a wanted 7 becomes 3. Without a dropdown or options the wanted
    // value comes back unchanged. The change is silent, so picking starts no load of its own.
    auto pick = [](ui::Dropdown* dd, int value) {
        if (!dd || dd->options.empty()) return value;
        dd->setValueWithoutNotify(std::clamp(value, 0, static_cast<int>(dd->options.size()) - 1));
        return dd->value();
    };
    if (clsOptions::leaderboardDifficulty != 0) pick(diff, clsOptions::leaderboardDifficulty);
    else clsOptions::leaderboardDifficulty = pick(diff, clsOptions::difficulty);
    if (diff)
        diff->onValueChanged.addListener([self](int) {
            if (!self) return;
            self->difficultyOnChanged();
            self->playButtonClickFX();
        });
    // A remembered board level of 0 counts as not chosen yet and falls back to the level of the
    // game. The clamped result is stored because LoadStage reads the level from clsOptions.
    clsOptions::leaderboardLevel =
        pick(level, clsOptions::leaderboardLevel != 0 ? clsOptions::leaderboardLevel : clsOptions::level);
    if (level)
        level->onValueChanged.addListener([self](int) {
            if (!self) return;
            self->levelOnChanged();
            self->playButtonClickFX();
        });
    // One explicit load follows both picks, since neither of them has notified a listener.
    LoadStage();
}

void MainLeaderBoardController::update() {
    if (doStart) widgets::watchConnection(*this, noConnection);
    // The panel follows bLoader once per frame and is touched only when the two differ, so code
    // that starts or ends a load just sets the flag.
    if (auto* p = pnlLoading.get(); p && p->activeSelf() != bLoader) p->setActive(bLoader);
}

void MainLeaderBoardController::CheckConnectionToLogin() { widgets::checkConnectionToLogin(*this); }
void MainLeaderBoardController::playButtonClickFX() { leaderboards::playClick(buttonClickFX); }

void MainLeaderBoardController::difficultyOnChanged() {
    if (ddDifficulty) clsOptions::leaderboardDifficulty = ddDifficulty->value();
    LoadStage();
}

void MainLeaderBoardController::levelOnChanged() {
    if (ddLevel) clsOptions::leaderboardLevel = ddLevel->value();
    spdlog::info("lvl: {}", clsOptions::leaderboardLevel);
    LoadStage();
}

// Part positions in both templates: 0 is the heading, 1, 3 and 5 the names, 2, 4 and 6 the flags,
// 7 the details button; stage rows also use 11 for the stage caption. Stage 0 means the level row.
// Gives nullptr when the template or the parent is not set.
GameObject* MainLeaderBoardController::addRow(const Obj& tpl, const Obj& parent, const std::vector<Score>& entries,
                                              int stage) {
    if (!tpl || !parent) return nullptr;
    GameObject& row = gameObject().world().instantiate(*tpl, parent.get());
    if (stage == 0) {
        setPartText(row, 0, Multilanguage::CompleteLevel());
    } else {
        setPartText(row, 0, std::to_string(stage) + ".");
        setPartText(row, 11, Multilanguage::Stage());
    }
    setPartText(row, 7, Multilanguage::Details());
    // Dims all three flags first; the loop below turns white those that have an entry. A board
    // with one record therefore keeps its second and third flags dimmed.
    for (std::size_t k = 0; k < 3; ++k)
        if (auto* f = part(row, 2 + 2 * k))
            if (auto* img = f->getComponent<ui::Image>()) img->color = kDimmedFlag;
    static const char* logs[3] = {"primo: ", "sec: ", "terz: "};
    for (std::size_t k = 0; k < 3 && k < entries.size(); ++k) {
        // Place k uses parts 1 + 2k and 2 + 2k, so the second place (k = 1) writes its name to
        // part 3 and its flag to part 4.
        setPartText(row, 1 + 2 * k, entries[k].pilota);
        if (auto* f = part(row, 2 + 2 * k))
            if (auto* img = f->getComponent<ui::Image>()) {
                img->color = Color::white();
                CountriesFlags::showFlag(*img, entries[k].country);
            }
        spdlog::info("{}{}", logs[k], entries[k].pilota);
    }
    if (auto* details = part(row, 7)) {
        details->name = "btnDetails" + std::to_string(stage);  // one name per row: "btnDetails0" is the level's
        if (auto* b = details->getComponent<ui::Button>()) {
            engine::Ref<MainLeaderBoardController> self(this);
            // The stage is captured by value, so each button reports the row it was made for.
            b->onClick.addListener([self, stage] { if (self) self->OnClick(stage); });
        }
    }
    return &row;
}

// Asks for limit records and calls itself with a larger limit while too few of them are usable.
// done runs once, after the last of these reads, and may get fewer than three entries or none.
void MainLeaderBoardController::readTopThree(int load, const backend::DatabaseReference& board, BoardKind kind,
                                             std::function<void(std::vector<Score>, const std::string&)> done,
                                             std::int64_t limit) {
    engine::Ref<MainLeaderBoardController> self(this);
    m_load.request(*this, load, board.orderByChild(std::string(foundation::rowKey::kTime)).limitToFirst(limit),
                   [self, load, board, kind, done, limit](const backend::DataSnapshot& answer) {
                       if (!self) return;
                       auto entries = leaderboards::entriesOf(answer, kind);
                       // Records skipped as malformed take no place: while the places are not filled
                       // and the board holds more records, read further.
                       const bool more = static_cast<std::int64_t>(answer.childrenCount()) >= limit;
                       // A full answer is the sign that the board may hold more. The limit grows
                       // 3, 12, 48, 192, 768 and then 1000, where the last condition ends the
                       // retries. The same load number is handed on, so the retry belongs to the
                       // load that asked first.
                       if (entries.size() < 3 && more && limit < kOverviewReadLimit) {
                           self->readTopThree(load, board, kind, done, std::min(limit * 4, kOverviewReadLimit));
                           return;
                       }
                       // The level row orders its totals; a stage row keeps the answer's order.
                       if (kind == BoardKind::Level) leaderboards::orderEntries(entries, kind);
                       // Cut after the ordering, because a wider read can bring many more than
                       // three entries and the best totals must be at the front by then.
                       if (entries.size() > 3) entries.resize(3);
                       done(std::move(entries), answer.key());
                   });
}

void MainLeaderBoardController::LoadStage() {
    const int d = clsOptions::leaderboardDifficulty;
    const int l = clsOptions::leaderboardLevel;
    if (l != 0) bLoader = true;
    // Old rows are found by their tag, not by parent, so a row has to carry "StageRow" to be
    // removed before the new ones arrive.
    for (auto* o : gameObject().world().findGameObjectsWithTag("StageRow")) gameObject().world().destroy(o);
    auto* db = gameObject().getComponent<dbManager>();
    // Without a dbManager on this object the count is 0 and only the level row is read.
    const int nStages = db ? db->getNStageFromDB(l) : 0;
    const int load = m_load.begin();
    const int levelValue = ddLevel ? ddLevel->value() : l;
    const auto root = services().database->root();
    auto levelBoard = root.child(foundation::levelBoardPath(d, foundation::kWorldArea, levelValue));
    engine::Ref<MainLeaderBoardController> self(this);
    readTopThree(load, levelBoard, BoardKind::Level,
                 [self, root, d, l, nStages, load](std::vector<Score> entries, const std::string&) {
                     if (!self) return;
                     // The level row is added before any stage is asked for. The stage reads reuse
                     // the load number of the level read.
                     self->addRow(self->levelRow, self->containerTotalRow, entries, 0);
                     for (int s = 1; s <= nStages; ++s) {
                         auto stageBoard = root.child(foundation::stageBoardPath(d, foundation::kWorldArea, l, s));
                         self->readTopThree(load, stageBoard, BoardKind::Stage,
                                            [self](std::vector<Score> top, const std::string& key) {
                                                // The stage number comes from the key of the
                                                // answered board, as this callback does not capture
                                                // the loop's s.
                                                if (self) self->addRow(self->stageRow, self->content, top, stageOfKey(key));
                                            });
                     }
                 });
}

void MainLeaderBoardController::OnClick(int stage) {
    playButtonClickFX();
    // Stored before the scene changes, since the stage travels to the detailed board through
    // clsOptions and not as an argument. 0 stands for the level total.
    clsOptions::leaderboardStage = stage;
    foundation::loadScene(services(), foundation::kLeaderBoardTimeScene);
}
