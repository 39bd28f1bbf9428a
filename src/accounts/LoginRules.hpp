#pragma once
// What the login screen decides without its scene objects: the player record as the sign-up creates
// it and as the entry gate loads it, the registration counters and the daily access log, the remote
// switches, and the texts a player may type. LoginController has all of it as its own
// (LoginController::Player, LoginController::newPlayerTree, ...): it is its base. The record's
// paths and keys come from foundation/PlayerPaths.hpp.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Formatting.hpp"

namespace core {
struct Services;
}

struct LoginRules {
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

    // The values the entry gate reads from a record, before they go into the game state.
    struct RecordValues {
        std::string carDefaultFromCloud;
        std::string pilotNameFromCloud;
        std::string countryFromCloud;
        int difficultyFromCloud = 0;
        int nTurboFromCloud = 0;
        int nMaxTurboFromCloud = 0;
        float EngineFactorFromCloud = 0;
        float FuelFactorFromCloud = 0;
        int nTokenFromCloud = 0;
        int nWrenchPacksFromCloud = 0;
        int nGasPacksFromCloud = 0;
        int nTurboPacksFromCloud = 0;
        bool MusicOnFromCloud = false;
        bool FXOnFromCloud = false;
        std::string controlModeFromCloud;
        std::string languageFromCloud;
    };

    // What the gate does with a remote switch's answer.
    enum class VersionGate { Stop, NewVersion, Open };
    enum class MaintenanceGate { Stop, Closed, Open };

    // Writes the complete new record under Player/<userId> as one atomic write, then counts the
    // registration under Counter/<country> and Counter/WW. Returns at once; nothing is awaited and
    // nothing is thrown. A user id that is not a valid key, or a text that is not valid UTF-8,
    // writes nothing; a country that is not a two-letter code is not counted under its own code.
    static void writeNewPlayer(const core::Services& services, const std::string& userId, const std::string& carSelected,
                               const std::string& pilota, const std::string& country, int currentLevel, int currentStage,
                               int currentDifficulty);

    // The daily access log of the entry gate: reads LastAccess/<today> and, with its answer, counts
    // the user once per UTC day and stores the time of this visit. The day and the time are those of
    // the call, even when the answer arrives after midnight.
    static void logAccess(const core::Services& services, const std::string& userId);

    // ---- decisions, without the screen or the database (used by the calls above) ----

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

    // CurrentVersion (null when absent) against the application's version.
    static VersionGate versionGate(const nlohmann::json& stored, const std::string& appVersion);
    // UnderMaintenance (null when absent).
    static MaintenanceGate maintenanceGate(const nlohmann::json& stored);
    // The text the maintenance notice shows for a stored value.
    static std::string maintenanceText(const std::string& minutes);
    // The record values of a stored record; nothing when a key the game cannot do without is
    // missing or unreadable. Keys a record may lack take the values a new record is created with.
    static std::optional<RecordValues> readRecord(const nlohmann::json& record);
    // A driver name as the sign-up field keeps it: letters a-z and A-Z, digits and blanks, at most
    // 15 characters; everything else is dropped.
    static std::string filterPilotName(const std::string& typed);
    // The texts a player may type: valid UTF-8 without control characters.
    static bool isAcceptableInput(const std::string& text);
};
