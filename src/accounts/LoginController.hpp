#pragma once
// The login screen's controller. This file holds its player-record part: the creation of a new
// record (writeNewPlayer), the registration counters Counter/<country> and Counter/WW, and the
// daily access log LastAccess. The screen itself (start-up, sign-in flows, entry gate, panels)
// grows on this class.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "foundation/Formatting.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Object.hpp"

class LoginController : public engine::Component {
public:
    // The record as first written at creation, serialised with its fields in this order.
    struct Player {
        std::string carSelected;
        std::string pilota;
        std::string country;
        int currentLevel = 0;
        int currentStage = 0;
        int currentDifficulty = 0;

        // {"carSelected":…,"pilota":…,"country":…,"currentLevel":…,"currentStage":…,"currentDifficulty":…}
        nlohmann::ordered_json toJson() const;
    };

    ~LoginController() override = default;

    // Writes the complete new record under Player/<userId> as one atomic write, then counts the
    // registration under Counter/<country> and Counter/WW. Returns at once; nothing is awaited.
    // A user id that is not a valid key writes nothing; a country that is not a two-letter code
    // is not counted under its own code.
    static void writeNewPlayer(const core::Services& services, const std::string& userId, const std::string& carSelected,
                               const std::string& pilota, const std::string& country, int currentLevel, int currentStage,
                               int currentDifficulty);

    // The daily access log of the entry gate: reads LastAccess/<today> and, with its answer, counts
    // the user once per UTC day and stores the time of this visit. The day and the time are those of
    // the call, even when the answer arrives after midnight.
    static void logAccess(const core::Services& services, const std::string& userId);

    // ---- the values written, without the database (used by the calls above) ----

    // The whole tree of a new record, exactly as the game expects to find it.
    static nlohmann::json newPlayerTree(const Player& player, const std::string& language,
                                        foundation::Clock::time_point today);
    // The count to write after reading a counter: 1 when absent, the stored count (integer or its
    // text) plus 1, nothing when the stored value is not an integer.
    static std::optional<std::int64_t> nextRegistrationCount(const nlohmann::json& storedValue);
    // The children to update under LastAccess/<day> given the day's stored node (null when the day
    // does not exist yet).
    static nlohmann::json lastAccessUpdate(const nlohmann::json& dayNode, const std::string& userId,
                                           const std::string& timeText);
    // A country code as counters and paths accept it: two ASCII capital letters, not "WW".
    static bool isCountableCountry(const std::string& country);
};
