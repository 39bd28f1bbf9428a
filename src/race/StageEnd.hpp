#pragma once
// The stage end: once a stage is finished, its time is ranked among the first 1000 world times of
// the stage, the result panels are filled, the tokens, medal and cup are granted, the stage, level
// and distance records are written, and the player's progress moves on to the next stage or level.
//
// The chain is a row of one-shot reads of the tree database, each continued on the main thread by
// the next step. What the outcome changes (the car's state, tokens, stage, level and distance
// records, progress) is gathered while the chain runs and issued as one multi-path update when no
// step is left (at its end, or at the step where a read failed), so a crash leaves all of it or
// none; the chain's later reads see what it has gathered. The player whose outcome it is (id, driver
// name, country, difficulty) is the one signed in when the race ended. The two board answers (1000 rows each) are read and
// ranked where they arrive (the client's own thread in a window), so the main thread only applies a
// position and the rows. It runs once per finished race, bound to the race
// controller's lifetime: nothing of it runs once the race scene is gone.
//
// The level and stage raced are those the race captured when it started; the next level and stage
// are applied to the game state in one step, only when they exist in the stage database (after the
// last stage of the last level the player stays on it), and only then is the next stage offered.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/Formatting.hpp"
#include "platform/backend/Database.hpp"
#include "race/Score.hpp"

class RoadMove;

namespace race {

// ---- the rules of the result, without the scene ----

// The player's country as a board area: two upper-case letters other than "WW".
bool isCountryArea(const std::string& code);

// One row of a board as read back; nothing when a key is missing or the time cannot be read.
struct BoardRow {
    Score score;               // pilota, country, tempo
    foundation::TimeSpan time;  // tempo parsed
};
std::optional<BoardRow> boardRow(const std::string& key, const nlohmann::json& value);

// The stage position of a new time: 1 + the drivers ahead that are at least as fast, −1 when the
// player's own stored time is not slower, rows + 1 after the last row (1001 behind 1000 rows).
int rankStage(const std::vector<BoardRow>& rows, foundation::TimeSpan newTime, const std::string& pilotName);
// The level position of a total: 1 + the leading rows that are faster.
int rankLevel(const std::vector<BoardRow>& rows, foundation::TimeSpan total);

// Tokens of a stage position on the player's frontier stage or on a replayed stage.
int stageTokens(int position, bool frontier);
// The end sound of a stage position: 1 to 5 (EndAudio1 … EndAudio5), 0 for none.
int stageSound(int position, bool frontier);
// Tokens of a level position (granted only for a first finish of the stage).
int levelTokens(int position);

}  // namespace race

// The chain itself, owned by the race controller.
class StageEnd {
public:
    using TimeSpan = foundation::TimeSpan;
    using Score = race::Score;

    explicit StageEnd(RoadMove& road);
    // A chain left before its end (the race scene goes) still issues what it gathered.
    ~StageEnd();
    StageEnd(const StageEnd&) = delete;
    StageEnd& operator=(const StageEnd&) = delete;

    // A write of this outcome: gathered until the update is issued (afterwards it is issued alone).
    // A later write of a node replaces what was gathered below it, as two writes in a row would.
    void put(const std::string& path, const nlohmann::json& value);
    // Keeps the update open for writes still to come from a read of the race controller (the
    // distance total); each holdOpen() is ended by one release().
    void holdOpen() { ++m_open; }
    void release();
    // Whether the update has been issued.
    bool issued() const { return m_issued; }
    // The player the outcome belongs to.
    const std::string& uid() const { return m_uid; }

    // A board answer worked out: its readable rows in query order and the position of the new time.
    struct RankedBoard {
        std::vector<Score> rows;
        int position = 0;
    };
    using RankedRead = backend::Task<std::shared_ptr<RankedBoard>>;

    // ---- state carried from step to step ----
    std::string sNewScoreTime;
    TimeSpan newScoreTime;
    int cloudStage = 0, cloudLevel = 0;
    std::vector<Score> ScoreList;
    std::string sHighScoreTimeFromCloud;
    TimeSpan HighScoreTime;
    bool levelAlreadyComplete = false;
    TimeSpan sumTimeSpanPersonal;
    std::vector<Score> ScoreListLevel;
    // Positions worked out (0 until then), for the panels and the tests.
    int stagePosition = 0, levelPosition = 0;
    // The step that ended the chain ("" while it runs; "done" when it ran to its end).
    std::string endedAt;

    // Starts the chain from the finish: reads Player ordered by key, equal to the user id.
    void start(std::string stageTimeText, TimeSpan stageTime);

    // The steps, each the continuation of one read.
    void OnProgressRead(const backend::Task<backend::DataSnapshot>& read);
    void OnStageBoardRead(const RankedRead& read);
    void OnOwnStageRecordRead(const backend::Task<backend::DataSnapshot>& read);
    void OnOwnLevelRecordRead(const backend::Task<backend::DataSnapshot>& read);
    void OnLevelRecordChecked(const backend::Task<backend::DataSnapshot>& read);
    void showLevelFinishItem(TimeSpan startingSum, std::vector<Score>& list, const std::string& highScoreTimeFromCloud,
                             int cloudLevelRead, bool alreadyComplete);
    void OnPersonalScoresRead(const backend::Task<backend::DataSnapshot>& read);
    void OnLevelBoardRead(const RankedRead& read);

    // Position lookups.
    static std::string getSuffix(int position);
    static std::string getExclamation(int position);
    static std::string getMedal(int position);
    static std::string getCup(int position);

private:
    using Step = void (StageEnd::*)(const backend::Task<backend::DataSnapshot>&);
    using RankedStep = void (StageEnd::*)(const RankedRead&);
    using Rank = std::function<int(const std::vector<race::BoardRow>&)>;
    using Adjust = std::function<void(std::vector<backend::DataSnapshot>&)>;
    // Issues the read and continues with step on the main thread while the race lives.
    void read(const backend::Query& query, Step step);
    // Issues a board read whose rows are read and ranked where the answer arrives; then as read.
    // adjust (when set) first changes the children of the answer, in query order.
    void readRanked(const backend::Query& query, Rank rank, RankedStep step, Adjust adjust = {});
    // After each step: with no read of the chain left, the gathered update is issued.
    void stepDone();
    void issue();
    // The gathered value at path, if any.
    std::optional<nlohmann::json> gathered(const std::string& path) const;
    template <typename T>
    bool failed(const backend::Task<T>& read, const char* step);
    void writeRaw(const std::string& path, const std::string& json);
    // Writes the path under the world area and, when the player's country is a country code, the same
    // path under the country.
    void writeBoth(const std::function<std::string(std::string_view area)>& path, const std::string& json);
    void grantTokens(int tokens, int& into);
    void fillPanel(bool level, int position);
    // The next stage or level is now the game's; the end panel may offer it.
    void progressApplied();
    std::string nextStageCaption();

    const backend::Database& db() const;  // the tree database of the service context
    std::string stageBoard(std::string_view area) const;  // the raced stage's board in that area
    std::string levelBoard(std::string_view area) const;  // the raced level's board in that area
    std::string playerKey(const std::string& key) const;  // a key of the racer's record

    RoadMove& m_road;
    backend::Database m_db;
    // Captured when the race ended.
    std::string m_uid, m_pilot, m_country;
    int m_difficulty;
    std::map<std::string, nlohmann::json> m_pending;
    int m_open = 0;  // reads of the chain (and holds) not answered yet
    bool m_issued = false;
    // The continuations are bound to this chain (which lives and dies with its race controller).
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
    bool m_started = false;
    bool m_stageRecordWritten = false;
    std::vector<Score>* m_levelList = nullptr;
    std::string m_levelHighScoreTimeFromCloud;
    int m_levelCloudLevel = 0;
    bool m_levelAlreadyComplete = false;
};
