/*
 * Turns database records into checked board entries and championship rows, then sorts and formats
 * them. Records pass through entryOf or champRowOf, which drop a bad one with a warning.
 * orderEntries and formatViewScore work on the score text alone and rely on the shape those checks
 * have established, so a change to the accepted time shapes affects sorting and display as well.
 */
#include "leaderboards/BoardRecords.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/Formatting.hpp"
#include "foundation/PlayerPaths.hpp"

namespace leaderboards {

namespace {

// The length test comes first, so the loop never indexes past the end of the text.
bool digitsAt(std::string_view t, std::size_t from, std::size_t count) {
    if (t.size() < from + count) return false;
    // The cast matters because std::isdigit is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

// Needs two characters already known to be digits: "47" gives 4 * 10 + 7 = 47.
int twoDigits(std::string_view t, std::size_t from) { return (t[from] - '0') * 10 + (t[from + 1] - '0'); }

// "hh:mm:ss" at the start of the text, every part in range. Only the characters at the fixed
// positions are read, after each one is checked: the separators, then the digits.
bool clockAtStart(std::string_view t) {
    // Callers must pass at least eight characters, since t[2] and t[5] are read without a length
    // test of their own. The range checks stand last because twoDigits needs proven digits.
    return digitsAt(t, 0, 2) && t[2] == ':' && digitsAt(t, 3, 2) && t[5] == ':' && digitsAt(t, 6, 2) &&
           twoDigits(t, 0) <= 23 && twoDigits(t, 3) <= 59 && twoDigits(t, 6) <= 59;
}

// The clock, a '.' at character 8 and fraction digits from character 9 to the end.
bool clockWithFraction(std::string_view t) {
    // Twelve characters means at least three fraction digits, the number formatViewScore displays.
    // The size test also has to precede t.size() - 9, which would wrap around on a shorter text.
    return t.size() >= 12 && clockAtStart(t) && t[8] == '.' && digitsAt(t, 9, t.size() - 9);
}

// A value of another type, such as a number, counts as absent; an empty string is accepted.
std::optional<std::string> textChild(const backend::DataSnapshot& record, std::string_view key) {
    const nlohmann::json v = record.child(std::string(key)).value();
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

}  // namespace

bool isStageTimeText(std::string_view t) { return clockWithFraction(t); }

// Length selects the form: "01:02:03" has eight characters and needs no fraction, any other length
// must carry one. "25:00:00" is refused because its hour exceeds 23.
bool isLevelTotalText(std::string_view t) { return t.size() == 8 ? clockAtStart(t) : clockWithFraction(t); }

std::optional<BoardEntry> entryOf(const backend::DataSnapshot& record, BoardKind kind) {
    auto skip = [&](const char* why) -> std::optional<BoardEntry> {
        spdlog::warn("Board record {} skipped: {}", record.key(), why);
        return std::nullopt;
    };
    if (!record.value().is_object()) return skip("not a record");
    auto pilota = textChild(record, foundation::rowKey::kPilota);
    auto country = textChild(record, foundation::rowKey::kCountry);
    if (!pilota || !country) return skip("no driver name or country");
    BoardEntry e{*pilota, *country, {}};
    if (kind == BoardKind::Distance) {
        const nlohmann::json km = record.child(std::string(foundation::rowKey::kDistance)).value();
        auto value = foundation::valueToDouble(km);
        // A NaN must not get through, as it would break the strict ordering that the sort in
        // orderEntries requires.
        if (!value || !std::isfinite(*value)) return skip("no distance");
        e.score = foundation::formatNumber(*value);
        return e;
    }
    auto tempo = textChild(record, foundation::rowKey::kTime);
    if (!tempo) return skip("no time");
    // Distance records have already returned above, so the second branch applies to level totals
    // only.
    if (kind == BoardKind::Stage ? !isStageTimeText(*tempo) : !isLevelTotalText(*tempo)) return skip("unreadable time");
    e.score = *tempo;
    return e;
}

std::vector<BoardEntry> entriesOf(const backend::DataSnapshot& answer, BoardKind kind) {
    std::vector<BoardEntry> out;
    for (const auto& child : answer.children())
        if (auto e = entryOf(child, kind)) out.push_back(std::move(*e));
    return out;
}

void orderEntries(std::vector<BoardEntry>& entries, BoardKind kind) {
    if (kind != BoardKind::Distance) {
        // Comparing text gives time order because every field is zero-padded to a fixed width:
        // "00:59:59.100" sorts before "01:00:00.000". A total without a fraction precedes the same
        // clock with one, being its prefix.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const BoardEntry& a, const BoardEntry& b) { return a.score < b.score; });
        return;
    }
    // Distances need a numeric comparison, since as text "900" would rank above "1000". A score
    // that cannot be parsed counts as 0.
    auto km = [](const BoardEntry& e) { return foundation::parseDouble(e.score).value_or(0.0); };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const BoardEntry& a, const BoardEntry& b) { return km(a) > km(b); });
}

// Cuts the score at fixed positions, so extra fraction digits are dropped, not rounded:
// "00:01:23.456789" becomes 01':23".456 on the podium.
std::string formatViewScore(const std::string& score, bool podium, BoardKind kind) {
    if (kind == BoardKind::Distance) {
        const double km = foundation::parseDouble(score).value_or(0.0);
        return foundation::formatNumber(km, "##.00") + " KM";
    }
    // The entries were checked on the way in; a short text still never reads past its end.
    auto part = [&](std::size_t from, std::size_t n) { return from < score.size() ? score.substr(from, n) : std::string(); };
    if (kind == BoardKind::Level) {
        // A level total of exactly eight characters has no fraction, so zeros fill the
        // thousandths.
        const std::string thousandths = score.size() > 8 ? part(9, 3) : std::string("000");
        return part(0, 2) + "H:" + part(3, 2) + "':" + part(6, 2) + "\"." + thousandths;
    }
    const std::string text = part(3, 2) + "':" + part(6, 2) + "\"." + part(9, 3);
    return podium ? text : std::string(20, ' ') + text;
}

// Key i fills counts[i] in champRowOf, so this order and the one in ChampRow must change together.
const std::array<const char*, 9> kChampCountKeys{"cup1st",   "cup2nd",   "cup3rd",   "cupkm1st", "cupkm2nd",
                                                 "cupkm3rd", "medal1st", "medal2nd", "medal3rd"};

std::optional<ChampRow> champRowOf(const backend::DataSnapshot& record) {
    auto skip = [&](const char* why) -> std::optional<ChampRow> {
        spdlog::warn("Championship record {} skipped: {}", record.key(), why);
        return std::nullopt;
    };
    if (!record.value().is_object()) return skip("not a record");
    auto pilota = textChild(record, foundation::rowKey::kPilota);
    auto country = textChild(record, foundation::rowKey::kCountry);
    if (!pilota || !country) return skip("no driver name or country");
    ChampRow row{*pilota, *country, {}, 0};
    // One unusable count rejects the whole record, so a row never appears with some of its counts
    // left at zero.
    for (std::size_t i = 0; i < kChampCountKeys.size(); ++i) {
        auto n = foundation::valueToInt(record.child(kChampCountKeys[i]).value());
        if (!n) return skip("a count is not a whole number");
        row.counts[i] = *n;
    }
    const nlohmann::json points = record.child(std::string(foundation::rowKey::kPoints)).value();
    // The type is tested before the conversion because valueToInt also accepts numeric text, which
    // is allowed for the counts but not for points.
    if (!points.is_number()) return skip("points are not a number");
    auto p = foundation::valueToInt(points);
    if (!p) return skip("points are not a whole number");
    row.totalScore = *p;
    return row;
}

}  // namespace leaderboards
