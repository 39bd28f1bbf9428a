#pragma once
// Reading the records of other drivers: the stage, level and distance board records, and the
// championship rows. Records come from outside our code, so each one is checked before it is used:
// a record with a missing key, a time text of another shape or a number that is not finite is
// skipped with a log line and never stops the rest of the board.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/Database.hpp"

namespace leaderboards {

// One board entry: driver, country code and the score text (a time text, or the kilometres).
struct BoardEntry {
    std::string pilota;
    std::string country;
    std::string score;
    bool operator==(const BoardEntry&) const = default;
};

enum class BoardKind { Stage, Level, Distance };

// A stage time "00:mm:ss.ffffff": digits at 0-1, 3-4, 6-7 and 9-11, ':' at 2 and 5, '.' at 8.
bool isStageTimeText(std::string_view text);
// A level total "hh:mm:ss" or "hh:mm:ss.fffffff" (a total of a day or more has another shape).
bool isLevelTotalText(std::string_view text);

// The entry of one board record, or nothing (after a log line naming the record's key) when the
// record lacks "pilota", "country" or its score, or the score is not a time text of the board's
// shape (time boards) or a finite number (distance board).
std::optional<BoardEntry> entryOf(const backend::DataSnapshot& record, BoardKind kind);
// Every usable record of an answer, in the answer's order.
std::vector<BoardEntry> entriesOf(const backend::DataSnapshot& answer, BoardKind kind);

// Board order: time boards ascending by the score text, byte by byte; the distance board
// descending by the number. Stable: equal keys keep the order of the answer.
void orderEntries(std::vector<BoardEntry>& entries, BoardKind kind);

// The display text of a score: "1234.50 KM"; "01H:02':03\".456" for a level total;
// "01':23\".456" for a stage time, after 20 blanks off the podium.
std::string formatViewScore(const std::string& score, bool podium, BoardKind kind);

// ---- the championship ----

struct ChampRow {
    std::string pilota;
    std::string country;
    // cup1st, cup2nd, cup3rd, cup1stKm, cup2ndKm, cup3rdKm, medal1st, medal2nd, medal3rd
    std::array<int, 9> counts{};
    int totalScore = 0;
    bool operator==(const ChampRow&) const = default;
};

// The stored keys of the nine counts, in ChampRow order.
extern const std::array<const char*, 9> kChampCountKeys;

// A championship record, or nothing (after a log line) when a key is missing, a count is not a
// whole 32-bit number (an integer or a numeric text) or "points" is not a stored number: points
// held as text would sort among texts, after every number, and push real points out of the top.
std::optional<ChampRow> champRowOf(const backend::DataSnapshot& record);

}  // namespace leaderboards
