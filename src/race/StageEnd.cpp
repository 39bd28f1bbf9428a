/*
 * Turns a finished race into ranks, rewards, records and progress through a chain of asynchronous
 * reads. start() leads through the stored progress, the stage board and the player's own stage row
 * to the check of the level row. From there the chain either applies the next stage or goes on
 * through showLevelFinishItem() to the level total and its rank. Each step stores its findings in
 * members for later steps, and starts its next read before it returns, because m_open reaching
 * zero is what issues the writes gathered by put(). The functions in namespace race hold the
 * ranking and reward rules and touch no scene object.
 */
#include "race/StageEnd.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "foundation/Formatting.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"
#include "race/RaceRecord.hpp"
#include "race/RaceServices.hpp"
#include "race/RaceTimeText.hpp"
#include "race/RoadMove.hpp"
#include "race/itemLeaderboardTime.hpp"

using backend::DataSnapshot;
using backend::Task;
using foundation::TimeSpan;
using foundation::rowKey::kTime;  // the time of a board row

namespace race {

// "IT" passes; "it", "ITA" and the world area do not. The casts keep std::isupper defined for
// characters with a negative char value.
bool isCountryArea(const std::string& c) {
    return c.size() == 2 && c != foundation::kWorldArea && std::isupper(static_cast<unsigned char>(c[0])) &&
           std::isupper(static_cast<unsigned char>(c[1]));
}

// A row lacking a field or with an unreadable time yields nothing, so it takes up no position when
// the board is ranked.
std::optional<BoardRow> boardRow(const std::string& key, const nlohmann::json& value) {
    namespace rowKey = foundation::rowKey;
    auto pilota = textAt(value, rowKey::kPilota), country = textAt(value, rowKey::kCountry), tempo = textAt(value, kTime);
    if (!pilota || !country || !tempo) {
        spdlog::warn("Board row {} without pilota, country or tempo: skipped", key);
        return std::nullopt;
    }
    auto time = foundation::parseTimeSpan(*tempo);
    if (!time) {
        spdlog::warn("Board row {}: time '{}' unreadable: skipped", key, *tempo);
        return std::nullopt;
    }
    return BoardRow{Score(*pilota, *country, *tempo), *time};
}

// The row-by-row trace is built only when debug lines are wanted.
int rankStage(const std::vector<BoardRow>& rows, TimeSpan newTime, const std::string& pilotName) {
    const bool trace = spdlog::should_log(spdlog::level::debug);
    // The rows must come in ascending time order, since the first slower row ends the search. With
    // rows of 60, 62 and 65 s, a new time of 62 s gets position 3: an equal time stays ahead.
    int position = 1;
    for (const auto& row : rows) {
        if (trace)
            spdlog::debug("Giro: {} mio tempo: {} classifica: {}", position, foundation::constantText(newTime), row.score.score);
        // This test comes before the name test, so a player who beats their own row gets a
        // position. The −1 is reached only when the row with their name is at least as fast.
        if (newTime < row.time) return position;
        if (row.score.pilota == pilotName) return -1;
        ++position;
    }
    return position;
}

// Rows must be in ascending order here too, but a tie shares the place, unlike in rankStage():
// with rows of 60, 62 and 65 s, a total of 62 s gets position 2.
int rankLevel(const std::vector<BoardRow>& rows, TimeSpan total) {
    const bool trace = spdlog::should_log(spdlog::level::debug);
    int position = 1;
    for (const auto& row : rows) {
        if (trace) spdlog::debug("Giro: {} mio tempo: {} classifica: {}", position, foundation::constantText(total), row.score.score);
        if (!(row.time < total)) break;
        ++position;
    }
    return position;
}

// On the frontier stage, place 4 pays 23, and both place 11 and a missed personal best pay 10. On
// a replay any position pays 6 and a missed personal best pays 1.
int stageTokens(int position, bool frontier) {
    static constexpr std::array<int, 10> kFrontier{35, 30, 26, 23, 21, 19, 17, 15, 14, 13};
    if (position == -1) return frontier ? 10 : 1;
    if (!frontier) return 6;
    if (position >= 1 && position <= 10) return kFrontier[static_cast<std::size_t>(position - 1)];
    return 10;
}

// Places 1 to 3 have their own sound and 4 to 10 share sound 4. Sound 5 belongs to a replay that
// missed the personal best; the same result on the frontier stage is silent.
int stageSound(int position, bool frontier) {
    if (position == -1) return frontier ? 0 : 5;
    if (position >= 1 && position <= 3) return position;
    if (position >= 4 && position <= 10) return 4;
    return 0;
}

// First place pays 50, tenth pays 5, and every other position pays 3.
int levelTokens(int position) {
    static constexpr std::array<int, 10> kTokens{50, 40, 30, 20, 15, 12, 10, 9, 7, 5};
    if (position >= 1 && position <= 10) return kTokens[static_cast<std::size_t>(position - 1)];
    return 3;
}

}  // namespace race

namespace {

// The rows of a board answer in query order; malformed rows are skipped with a log line.
std::vector<race::BoardRow> rowsOf(const DataSnapshot& snap) {
    std::vector<race::BoardRow> rows;
    const auto children = snap.children();
    rows.reserve(children.size());
    for (const auto& child : children)
        if (auto row = race::boardRow(child.key(), child.value())) rows.push_back(std::move(*row));
    return rows;
}

// The one child of an equal-to query, or null.
nlohmann::json onlyChild(const DataSnapshot& snap) {
    auto children = snap.children();
    return children.empty() ? nlohmann::json() : children.front().value();
}

// Children are picked by index, so the panel's child order matters. A missing panel or too few
// children give nullptr, and callers test the pointer before use.
engine::ui::Text* textChild(const engine::ObjectRef& panel, std::size_t i) {
    if (!panel || panel->children().size() <= i) return nullptr;
    return panel->children()[i]->getComponent<engine::ui::Text>();
}
engine::ui::Image* imageChild(const engine::ObjectRef& panel, std::size_t i) {
    if (!panel || panel->children().size() <= i) return nullptr;
    return panel->children()[i]->getComponent<engine::ui::Image>();
}

// Puts the stage and level numbers of the game state at a value for the length of one call (the
// picture downloads name their file after the stage in the game state).
struct StageScope {
    // The numbers found on entry, kept for the destructor.
    int level, stage;
    StageScope(int l, int s) : level(clsOptions::level), stage(clsStages::idStage) {
        clsOptions::level = l;
        clsStages::idStage = s;
    }
    // Restoring in the destructor also covers a call that throws, as the town lookup for the
    // caption may.
    ~StageScope() {
        clsOptions::level = level;
        clsStages::idStage = stage;
    }
};

}  // namespace

// ---------------------------------------------------------------- helpers

StageEnd::StageEnd(RoadMove& road)
    : m_road(road),
      m_db(*road.services().database),
      m_uid(road.bRaceEnded ? road.raceOwner.uid : clsOptions::userID),
      m_pilot(road.bRaceEnded ? road.raceOwner.pilotName : clsOptions::pilotName),
      m_country(road.bRaceEnded ? road.raceOwner.country : clsOptions::userCountry),
      m_difficulty(road.bRaceEnded ? road.raceOwner.difficulty : clsOptions::difficulty) {}

// issue() does nothing the second time, so a chain that has already issued its update is
// unaffected.
StageEnd::~StageEnd() { issue(); }

const backend::Database& StageEnd::db() const { return m_db; }

// Built from the level and stage the race captured, not from clsOptions and clsStages, which the
// chain itself moves on before its last reads.
std::string StageEnd::stageBoard(std::string_view area) const {
    return foundation::stageBoardPath(m_difficulty, area, m_road.raceLevel, m_road.raceStage);
}
std::string StageEnd::levelBoard(std::string_view area) const {
    return foundation::levelBoardPath(m_difficulty, area, m_road.raceLevel);
}
std::string StageEnd::playerKey(const std::string& key) const { return foundation::playerPath(m_uid, key); }

// Counts the read as open before asking for it. A step that starts another read thus takes the
// count from 1 to 2, and stepDone() brings it back to 1; zero is reached when no step has started
// a further read.
void StageEnd::read(const backend::Query& query, Step step) {
    ++m_open;
    query.getValueAsync().continueWith(core::Lifetime(m_alive), [this, step](const Task<DataSnapshot>& t) {
        (this->*step)(t);
        // Must follow the step: lowering the count first could issue the update before the step
        // has gathered its writes or opened its next read.
        stepDone();
    });
}

// The prepared function runs where the answer arrives, possibly off the main thread, so it
// captures rank and adjust by value and not this. Members are touched only in the continuation.
void StageEnd::readRanked(const backend::Query& query, Rank rank, RankedStep step, Adjust adjust) {
    ++m_open;
    query
        .getPreparedAsync<std::shared_ptr<RankedBoard>>([rank = std::move(rank), adjust = std::move(adjust)](const DataSnapshot& snap) {
            std::vector<race::BoardRow> rows;
            if (adjust) {
                auto children = snap.children();
                adjust(children);
                for (const auto& child : children)
                    if (auto row = race::boardRow(child.key(), child.value())) rows.push_back(std::move(*row));
            } else {
                rows = rowsOf(snap);
            }
            // Shared ownership lets the step move the rows out of the result instead of copying up
            // to 1000 of them.
            auto board = std::make_shared<RankedBoard>();
            // Ranking needs the parsed times and the driver names, so it comes before the scores
            // are moved out of the rows.
            board->position = rank(rows);
            board->rows.reserve(rows.size());
            for (auto& row : rows) board->rows.push_back(std::move(row.score));
            return board;
        })
        .continueWith(core::Lifetime(m_alive), [this, step](const RankedRead& t) {
            (this->*step)(t);
            stepDone();
        });
}

// The count includes holds, so the end of the chain does not issue the update while a holdOpen()
// is still unreleased.
void StageEnd::stepDone() {
    if (--m_open <= 0) issue();
}

// If the chain has already finished, ending the last hold is what issues the update.
void StageEnd::release() {
    if (--m_open <= 0) issue();
}

void StageEnd::issue() {
    if (m_issued) return;
    // Set even when nothing was gathered, so that a later put() writes directly instead of adding
    // to a map that will not be sent again.
    m_issued = true;
    if (m_pending.empty()) return;
    m_db.root().updateChildrenAsync(m_pending);
    m_pending.clear();
}

namespace {
// a is b or lies below it.
bool within(const std::string& a, const std::string& b) {
    // The character after the prefix must be a slash: "a/b/c" lies below "a/b", but "a/b2" does
    // not, although it starts with the same text.
    return a.size() >= b.size() && a.compare(0, b.size(), b) == 0 && (a.size() == b.size() || a[b.size()] == '/');
}
}  // namespace

// An invalid path is logged and dropped here, so it cannot enter the gathered update and affect
// the other writes.
void StageEnd::put(const std::string& path, const nlohmann::json& value) {
    auto ref = db().reference(path);
    if (!ref.isValid()) {
        spdlog::warn("Stage end: write refused ({})", ref.error());
        return;
    }
    // Once the update has gone out there is nothing left to join, so the value is written on its
    // own.
    if (m_issued) {
        ref.setValueAsync(value);
        return;
    }
    // Removes the same node and everything gathered below it. Together with the loop that follows,
    // this keeps the rule that no gathered path lies inside another, so at most one node can
    // contain the new path.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = within(it->first, path) ? m_pending.erase(it) : std::next(it);
    for (auto& [node, gatheredValue] : m_pending)
        if (within(path, node)) {
            // Written below a gathered node: it goes into that node's value.
            nlohmann::json* at = &gatheredValue;
            // Skips the node and its slash. For node "a/b" and path "a/b/c/d" the walk starts at
            // index 4, steps into "c", then into "d", and ends when from passes the end of the
            // path.
            std::size_t from = node.size() + 1;
            while (from <= path.size()) {
                const std::size_t slash = std::min(path.find('/', from), path.size());
                // A plain value or null on the way down gives way to an object, since it cannot
                // hold the child being written.
                if (!at->is_object()) *at = nlohmann::json::object();
                at = &(*at)[path.substr(from, slash - from)];
                from = slash + 1;
            }
            *at = value;
            return;
        }
    m_pending[path] = value;
}

// Finds a value gathered at the path itself or inside a gathered parent. It does not assemble a
// parent from gathered children: after a write to a row's "tempo", asking for the whole row gives
// nothing. It also gives nothing once the update has been issued.
std::optional<nlohmann::json> StageEnd::gathered(const std::string& path) const {
    for (const auto& [node, value] : m_pending) {
        if (node == path) return value;
        if (within(path, node)) {
            const nlohmann::json* at = &value;
            std::size_t from = node.size() + 1;
            while (from <= path.size()) {
                const std::size_t slash = std::min(path.find('/', from), path.size());
                const std::string key = path.substr(from, slash - from);
                if (!at->is_object() || !at->contains(key)) return std::nullopt;
                at = &(*at)[key];
                from = slash + 1;
            }
            return *at;
        }
    }
    return std::nullopt;
}

// A step that sees true returns without a further read, so its stepDone() can close the chain and
// what was gathered up to then is still issued.
template <typename T>
bool StageEnd::failed(const Task<T>& t, const char* step) {
    if (t.succeeded()) return false;
    spdlog::warn("Stage end: read failed at {} ({}): the chain ends here", step, t.errorMessage());
    endedAt = step;
    return true;
}

// Parses without exceptions, so the value is stored as a JSON tree rather than as one long string,
// and bad text is logged and not written.
void StageEnd::writeRaw(const std::string& path, const std::string& json) {
    nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
    if (value.is_discarded()) {
        spdlog::warn("Stage end: {} not written (not JSON)", path);
        return;
    }
    put(path, value);
}

void StageEnd::writeBoth(const std::function<std::string(std::string_view area)>& path, const std::string& json) {
    writeRaw(path(foundation::kWorldArea), json);
    if (race::isCountryArea(m_country))
        writeRaw(path(m_country), json);
    else
        spdlog::warn("Country is not a country code: country copy not written");
}

// into receives this grant alone, while the record gets the new total, stored as text. With 100
// tokens, a third place on the frontier stage gathers "126"; a third place on the level then
// replaces it with "156", as both use the same path.
void StageEnd::grantTokens(int tokens, int& into) {
    into = tokens;
    clsOptions::nToken += tokens;
    put(playerKey(foundation::record::tokens(m_difficulty)), std::to_string(clsOptions::nToken));
}

// Shared by the stage and level panels, whose children 0, 1 and 2 are the exclamation, the place
// and the medal or cup. A position of −1 and a stage position above 1000 show a single message,
// with no place or picture.
void StageEnd::fillPanel(bool level, int position) {
    const engine::ObjectRef& panel = level ? m_road.FinalLevel : m_road.FinalStage;
    if (!panel) return;
    panel->setActive(true);
    auto* exclamation = textChild(panel, 0);
    auto* place = textChild(panel, 1);
    auto* medal = imageChild(panel, 2);
    std::string first, second, picture;
    if (position == -1) {
        first = Multilanguage::TimeAbovePersonal();
    } else if (!level && position > 1000) {
        first = Multilanguage::NotQualified();
    } else {
        first = getExclamation(position);
        second = (level ? Multilanguage::PositionLevel() : Multilanguage::Position()) + std::to_string(position) +
                 getSuffix(position);
        picture = level ? getCup(position) : getMedal(position);
    }
    if (exclamation) exclamation->text = first;
    if (place) place->text = second;
    if (medal) {
        // Places without a picture, and pictures that fail to load, end with a null sprite; the
        // image is then made transparent.
        auto sprite = picture.empty() ? nullptr : engine::Resources::loadSprite("Sprites/" + picture);
        medal->sprite = sprite;
        medal->color = sprite ? engine::Color::white() : engine::Color::clear();
    }
}

void StageEnd::progressApplied() {
    m_road.bNextStageReady = true;
    // Keeps a reason already recorded by a failed step.
    if (endedAt.empty()) endedAt = "done";
}

// The lookup takes no stage argument, so the caller wraps this call in a StageScope for the raced
// stage. A missing town leaves its line blank, and exceptions are left to the caller.
std::string StageEnd::nextStageCaption() {
    dbManager* db = m_road.gameObject().getComponent<dbManager>();
    dbManager local;
    if (!db) db = &local;
    auto next = db->getNextStartAndEndStageFromDB();
    return Multilanguage::NextStage() + "\n\n" + next.start.value_or("") + "\n" + next.finish.value_or("");
}

// ---------------------------------------------------------------- the chain

void StageEnd::start(std::string stageTimeText, TimeSpan stageTime) {
    // A repeated finish is ignored, so tokens and records are not granted twice for one race.
    if (m_started) return;
    m_started = true;
    sNewScoreTime = std::move(stageTimeText);
    newScoreTime = stageTime;
    read(db().reference(std::string(foundation::kPlayers)).orderByKey().equalTo(m_uid), &StageEnd::OnProgressRead);
}

void StageEnd::OnProgressRead(const Task<DataSnapshot>& t) {
    if (failed(t, "progress")) return;
    const DataSnapshot record(m_uid, onlyChild(t.result()));
    auto intAt = [&](const std::string& key) { return foundation::valueToInt(record.child(key).value()); };
    auto stage = intAt(foundation::record::currentStage(m_difficulty));
    auto level = intAt(foundation::record::currentLevel(m_difficulty));
    if (!stage || !level) spdlog::warn("ERRORE CARICAMENTO LIVELLO E STAGE");
    // A missing number counts as 0. That matches no stage or level numbered from 1, so the race is
    // then rewarded as a replay.
    cloudStage = stage.value_or(0);
    cloudLevel = level.value_or(0);
    // The time and name are captured as copies, because the ranking may run on another thread.
    // With the limit of 1000 rows, the worst position is 1001.
    readRanked(db().reference(stageBoard(foundation::kWorldArea)).orderByChild(std::string(kTime)).limitToFirst(1000),
               [time = newScoreTime, pilot = m_pilot](const std::vector<race::BoardRow>& rows) {
                   return race::rankStage(rows, time, pilot);
               },
               &StageEnd::OnStageBoardRead);
}

void StageEnd::OnStageBoardRead(const RankedRead& t) {
    if (failed(t, "stage board")) return;
    ScoreList = std::move(t.result()->rows);
    stagePosition = t.result()->position;
    fillPanel(false, stagePosition);

    // Frontier means that both numbers equal the stored progress: stage 3 of level 1 is a replay
    // when the record stands at stage 3 of level 2.
    const bool frontier = cloudStage == m_road.raceStage && cloudLevel == m_road.raceLevel;
    if (stagePosition == 1) m_road.firstPosition = true;
    if (stagePosition == 2) m_road.secondPosition = true;
    grantTokens(race::stageTokens(stagePosition, frontier), m_road.tokenWinStage);
    // Sounds are numbered from 1 and the array from 0; sound 0 skips the call.
    if (const int sound = race::stageSound(stagePosition, frontier))
        race::playSound(m_road.EndAudio[static_cast<std::size_t>(sound - 1)]);

    // The own row is asked for by key, since a player ranked behind the first 1000 is not in the
    // rows just read.
    read(db().reference(stageBoard(foundation::kWorldArea)).orderByKey().equalTo(m_uid),
         &StageEnd::OnOwnStageRecordRead);
}

void StageEnd::OnOwnStageRecordRead(const Task<DataSnapshot>& t) {
    if (failed(t, "own stage record")) return;
    // The marker stays in place when the player has no row or the row has no time.
    // OnLevelBoardRead() later compares against it to decide on the level tokens.
    sHighScoreTimeFromCloud = std::string(race::kNoOwnTime);
    const nlohmann::json own = onlyChild(t.result());
    if (auto tempo = race::textAt(own, kTime)) sHighScoreTimeFromCloud = *tempo;

    m_road.setTotKMPercorsiToCloud();

    const bool noOwnTime = sHighScoreTimeFromCloud == race::kNoOwnTime;
    auto high = foundation::parseTimeSpan(sHighScoreTimeFromCloud);
    // An own time that cannot be read is replaced by this one (the level total is then summed anew).
    if (!high) spdlog::warn("Own stage time '{}' unreadable: replaced by this race's", sHighScoreTimeFromCloud);
    HighScoreTime = high.value_or(TimeSpan{});

    // The HUD's stage leader.
    std::optional<TimeSpan> leaderTime;
    if (m_road.StageLeader) leaderTime = foundation::parseTimeSpan(m_road.StageLeader->score);
    // This race takes over the display when there is no leader with a readable time or the leader
    // is strictly slower; an equal time leaves the leader shown.
    if (!leaderTime || *leaderTime > newScoreTime) {
        if (auto hud = race::hudStageTime(sNewScoreTime); hud && m_road.txtHighScoreStage)
            m_road.txtHighScoreStage->text = *hud;
        if (auto& driver = m_road.txtDriverHighScoreStage) {
            driver->text = m_pilot;
            if (auto* flag = driver->gameObject().getComponentInChildren<engine::ui::Image>(true)) {
                flag->sprite = race::loadFlag(m_country);
                flag->color = engine::Color::white();
            }
        }
    }

    levelAlreadyComplete = false;
    // An equal time is written again; only a strictly slower one leaves the stored record alone.
    if (noOwnTime || !high || !(newScoreTime > HighScoreTime)) {
        const race::itemLeaderboardTime item(sNewScoreTime, m_pilot, m_country);
        const std::string json = item.toJson();
        writeBoth([&](std::string_view area) { return foundation::boardRowPath(stageBoard(area), m_uid); }, json);
        writeRaw(foundation::personalStagePath(m_uid, m_difficulty, m_road.raceLevel, m_road.raceStage), json);
        m_stageRecordWritten = true;
        // The stored total can be corrected only from a readable old time.
        if (high)
            read(db().reference(levelBoard(foundation::kWorldArea)).orderByKey().equalTo(m_uid),
                 &StageEnd::OnOwnLevelRecordRead);
    }
    // Started whether or not the record was written, as this read carries the chain on. With the
    // correction read also open, the count stands at 3 until the present step is done.
    read(db().reference(levelBoard(foundation::kWorldArea)).orderByKey().equalTo(m_uid),
         &StageEnd::OnLevelRecordChecked);
}

// A side branch of the chain: its failures are only logged and do not set endedAt, because
// OnLevelRecordChecked() continues independently.
void StageEnd::OnOwnLevelRecordRead(const Task<DataSnapshot>& t) {
    if (!t.succeeded()) {
        spdlog::warn("Stage end: own level record unreadable ({}): level total not corrected", t.errorMessage());
        return;
    }
    const nlohmann::json own = onlyChild(t.result());
    if (own.is_null()) return;
    auto tempo = race::textAt(own, kTime);
    auto old = tempo ? foundation::parseTimeSpan(*tempo) : std::nullopt;
    if (!old) {
        spdlog::warn("Own level total unreadable: not corrected");
        return;
    }
    // Swaps the old stage time for the new one in the total: 600 s with a stage improved from 120
    // s to 110 s becomes 590 s. dump() adds the quotes that writeRaw() needs to parse the text as
    // a JSON string.
    const std::string total = nlohmann::json(race::levelTotalText(*old - HighScoreTime + newScoreTime)).dump();
    writeBoth([&](std::string_view area) { return foundation::boardRowPath(levelBoard(area), m_uid) + "/tempo"; }, total);
    levelAlreadyComplete = true;
}

void StageEnd::OnLevelRecordChecked(const Task<DataSnapshot>& t) {
    if (failed(t, "level record check")) return;
    // A row on the level board means that the level was finished before, so a new stage time only
    // re-ranks its total.
    levelAlreadyComplete = !onlyChild(t.result()).is_null();

    dbManager* db = m_road.gameObject().getComponent<dbManager>();
    dbManager local;
    if (!db) db = &local;
    int n = 0;
    try {
        n = db->getNStageFromDB(m_road.raceLevel);
    } catch (const std::exception& e) {
        spdlog::warn("Stage end: stage database unreadable ({}): no progress", e.what());
        endedAt = "stage count";
        return;
    }

    // A count of 0, for a level the database does not know, also takes this branch.
    if (m_road.raceStage >= n) {
        // The last stage of the level: the level finish decides where the player goes next.
        {
            // The picture is requested under the number after the last stage; the scope puts the
            // game state back right after the call.
            StageScope scope(m_road.raceLevel, m_road.raceStage + 1);
            dbManager::DownloadBackgroundLevelComplete(m_road.services());
        }
        ScoreListLevel.clear();
        showLevelFinishItem(TimeSpan{}, ScoreListLevel, sHighScoreTimeFromCloud, cloudLevel, false);
        return;
    }

    const int next = m_road.raceStage + 1;
    // Stored progress only moves forward, and only within the stored level: replaying stage 2 with
    // the record at stage 5 writes nothing.
    if (cloudStage < next && cloudLevel == m_road.raceLevel)
        put(playerKey(foundation::record::currentStage(m_difficulty)), next);
    std::string caption;
    try {
        StageScope scope(m_road.raceLevel, m_road.raceStage);
        caption = nextStageCaption();
    } catch (const std::exception& e) {
        spdlog::warn("Next stage towns unreadable: {}", e.what());
        caption = Multilanguage::NextStage();
    }
    if (auto* text = m_road.nextStageText()) text->text = caption;
    // Applied after the caption is built and before progressApplied() raises the ready flag, so
    // the next stage is not offered while the game state still names the old one.
    clsOptions::level = m_road.raceLevel;
    clsStages::idStage = next;
    progressApplied();
    if (levelAlreadyComplete) {
        ScoreListLevel.clear();
        showLevelFinishItem(TimeSpan{}, ScoreListLevel, sHighScoreTimeFromCloud, cloudLevel, true);
    }
    clsOptions::showLevelPresentation = false;
    // Must follow the change of level and stage above, since the downloads go by the numbers in
    // the game state.
    dbManager::DownloadBackgroundLevel(m_road.services());
    dbManager::DownloadBackgroundStage(m_road.services());
}

// Keeps its arguments in members because the continuation receives nothing but the read's result.
// The list is held by pointer and must outlive the remaining steps; both calls in the chain pass
// the member ScoreListLevel.
void StageEnd::showLevelFinishItem(TimeSpan startingSum, std::vector<Score>& list,
                                   const std::string& highScoreTimeFromCloud, int cloudLevelRead, bool alreadyComplete) {
    sumTimeSpanPersonal = startingSum;
    m_levelList = &list;
    m_levelHighScoreTimeFromCloud = highScoreTimeFromCloud;
    m_levelCloudLevel = cloudLevelRead;
    m_levelAlreadyComplete = alreadyComplete;
    auto ref = db().reference(foundation::personalLevelPath(m_uid, m_difficulty, m_road.raceLevel));
    read(ref, &StageEnd::OnPersonalScoresRead);
}

void StageEnd::OnPersonalScoresRead(const Task<DataSnapshot>& t) {
    if (failed(t, "personal scores")) return;
    // The stored stage times, with this race's own record (gathered, not yet stored) in its place.
    nlohmann::json stages = t.result().value().is_object() ? t.result().value() : nlohmann::json::object();
    // Found only when this race set or equalled the record; otherwise the stored time of the stage
    // stays in the sum.
    if (auto mine = gathered(foundation::personalStagePath(m_uid, m_difficulty, m_road.raceLevel, m_road.raceStage)))
        stages["S" + std::to_string(m_road.raceStage)] = *mine;
    for (const auto& [key, v] : stages.items()) {
        auto tempo = race::textAt(v, kTime);
        auto time = tempo ? foundation::parseTimeSpan(*tempo) : std::nullopt;
        if (!time) {
            spdlog::warn("Own stage time {} of the level unreadable: no level total", key);
            // One unreadable stage stops the chain here, since a sum without it would rank the
            // player with too short a total.
            endedAt = "personal scores";
            return;
        }
        sumTimeSpanPersonal += *time;
    }
    // The player's own row of the level board as the chain has corrected it (gathered, not yet
    // stored), in its place among the others.
    Adjust adjust;
    // Asks for the time rather than the row, because the correction was gathered at the "tempo"
    // node itself. Without a correction adjust stays empty and the answer is ranked as it came.
    if (auto tempo = gathered(foundation::boardRowPath(levelBoard(foundation::kWorldArea), m_uid, kTime)))
        adjust = [uid = m_uid, tempo = *tempo](std::vector<DataSnapshot>& rows) {
            auto mine = std::find_if(rows.begin(), rows.end(), [&](const DataSnapshot& r) { return r.key() == uid; });
            // A player outside the rows returned has nothing to move, so the order is left as it
            // is.
            if (mine == rows.end() || !mine->value().is_object() || !tempo.is_string()) return;
            // Copied before the erase, which invalidates the iterator mine.
            nlohmann::json value = mine->value();
            value[kTime] = tempo;
            rows.erase(mine);
            const std::string text = tempo.get<std::string>();
            // Finds the first row that sorts after the corrected time, comparing as text with ties
            // broken by key. Rows without a text time are passed over, and if none sorts after it
            // the row goes to the end. rankLevel() relies on this order.
            auto after = std::find_if(rows.begin(), rows.end(), [&](const DataSnapshot& r) {
                const auto& v = r.value();
                if (!v.is_object() || !v.contains(kTime) || !v[kTime].is_string()) return false;
                const std::string other = v[kTime].get<std::string>();
                return other > text || (other == text && r.key() > uid);
            });
            rows.insert(after, DataSnapshot(uid, std::move(value)));
        };
    readRanked(db().reference(levelBoard(foundation::kWorldArea)).orderByChild(std::string(kTime)).limitToFirst(1000),
               [total = sumTimeSpanPersonal](const std::vector<race::BoardRow>& rows) { return race::rankLevel(rows, total); },
               &StageEnd::OnLevelBoardRead, std::move(adjust));
}

void StageEnd::OnLevelBoardRead(const RankedRead& t) {
    if (failed(t, "level board")) return;
    std::vector<Score>& list = m_levelList ? *m_levelList : ScoreListLevel;
    list = std::move(t.result()->rows);
    levelPosition = t.result()->position;
    // Positions 1000 and 1001 leave the level panel as it is.
    if (levelPosition >= 1 && levelPosition <= 999) fillPanel(true, levelPosition);

    const race::itemLeaderboardTime item(race::levelTotalText(sumTimeSpanPersonal), m_pilot,
                                         m_country);
    // The whole row replaces a corrected "tempo" gathered below it, so the update carries a single
    // value for the player in each area.
    writeBoth([&](std::string_view area) { return foundation::boardRowPath(levelBoard(area), m_uid); }, item.toJson());

    if (m_levelHighScoreTimeFromCloud == race::kNoOwnTime)
        grantTokens(race::levelTokens(levelPosition), m_road.tokenWinLevel);

    // OnLevelRecordChecked() has already moved the game to the next stage in this case, so no
    // level change follows.
    if (m_levelAlreadyComplete) {
        endedAt = "done";
        return;
    }

    // The next level, when the stage database has it; after the last level the player stays.
    const int nextLevel = m_road.raceLevel + 1;
    int stagesOfNext = 0;
    try {
        dbManager* db = m_road.gameObject().getComponent<dbManager>();
        dbManager local;
        stagesOfNext = (db ? db : &local)->getNStageFromDB(nextLevel);
    } catch (const std::exception& e) {
        spdlog::warn("Stage end: stage database unreadable ({}): no level change", e.what());
        endedAt = "next level";
        return;
    }
    // No stages means that the next level does not exist. The game state returns to the raced
    // stage and progressApplied() is not called, so this branch does not raise the ready flag.
    if (stagesOfNext == 0) {
        spdlog::info("Last stage of the last level: the player stays on it");
        clsOptions::level = m_road.raceLevel;
        clsStages::idStage = m_road.raceStage;
        endedAt = "done";
        return;
    }
    clsOptions::level = nextLevel;
    clsStages::idStage = 1;
    // A replay of an older level leaves the record alone: with the record at level 3, finishing
    // level 2 gives nextLevel 3 and writes nothing. Otherwise level and stage change together, so
    // the record does not pair the new level with the old stage.
    if (m_levelCloudLevel < nextLevel) {
        put(playerKey(foundation::record::currentLevel(m_difficulty)), nextLevel);
        put(playerKey(foundation::record::currentStage(m_difficulty)), 1);
    }
    clsOptions::showLevelPresentation = true;
    clsOptions::showLevelCompletePresentation = true;
    if (auto* text = m_road.nextStageText()) text->text = Multilanguage::NextLevel();
    progressApplied();
    // Pictures are fetched only for a level within the range available locally.
    if (clsOptions::maxLevelAvailableLocally >= nextLevel) {
        dbManager::DownloadBackgroundLevel(m_road.services());
        dbManager::DownloadBackgroundStage(m_road.services());
    }
}

// ---------------------------------------------------------------- position lookups

std::string StageEnd::getSuffix(int position) {
    if (position >= 1 && position <= 903) {
        const int r = position % 100;
        if (r == 1) return "st";
        if (r == 2) return "nd";
        if (r == 3) return "rd";
    }
    return "th";
}

std::string StageEnd::getExclamation(int position) {
    if (position == 1) return Multilanguage::Excellent();
    if (position == 2) return Multilanguage::Amazing();
    if (position == 3) return Multilanguage::Awesome();
    if (position >= 4 && position <= 10) return Multilanguage::Cool();
    return "";
}

// Any place from 4 on gives an empty name, which fillPanel() shows as a transparent image;
// getCup() works the same way.
std::string StageEnd::getMedal(int position) {
    static const std::array<const char*, 3> kMedals{"Medal1st", "Medal2nd", "Medal3rd"};
    return position >= 1 && position <= 3 ? kMedals[static_cast<std::size_t>(position - 1)] : "";
}

std::string StageEnd::getCup(int position) {
    static const std::array<const char*, 3> kCups{"Cup1st", "Cup2nd", "Cup3rd"};
    return position >= 1 && position <= 3 ? kCups[static_cast<std::size_t>(position - 1)] : "";
}
