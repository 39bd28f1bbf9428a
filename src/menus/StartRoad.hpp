#pragma once
// The controller of the main menu "MainMenu". The set-up instance (the one whose ddDifficulty is
// set) shows the driver, builds the difficulty dropdown, downloads the stage database, loads the
// selected difficulty's part of the player record into the game state and draws the car's bars,
// the tokens, the progress and the championship positions; it tells once per published level that
// newer levels exist, signs the player out and watches the network. The instances on the play and
// replay buttons serve those buttons (StartRoadPlay.cpp).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/Database.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Dropdown.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"

class StartRoad : public engine::Cloneable<StartRoad> {
public:
    using TextRef = engine::Ref<engine::ui::Text>;
    using ImageRef = engine::Ref<engine::ui::Image>;
    using ButtonRef = engine::Ref<engine::ui::Button>;
    using ObjectRef = engine::ObjectRef;
    using Bar = std::vector<ImageRef>;

    StartRoad();

    // ---- values ----
    bool bLoader = true;      // the loading panel shows while true
    std::string sLevelStage;  // progress text, copied into txtLevelStage every frame

    // ---- scene references ----
    engine::Ref<engine::ui::Dropdown> ddDifficulty;  // set only on the set-up instance
    ObjectRef pnlLoading, noConnection;
    TextRef txtNomePilota;
    ImageRef imgFlagPilota;
    TextRef txtLevelStage, txtToken, txtHealth, txtGasoline, txtTurbo;
    Bar Gas, HealthCar, Turbo;  // ten segments each; Turbo holds ten slots
    TextRef txtMaxLevelLocally;
    TextRef txtRankWW, txtRankPtsWW, txtRankLocal, txtRankPtsLocal;
    ObjectRef pnlZeroToken, pnlNoHealthOrGas, pnlComingSoon, pnlDownloadNewLevels;
    ObjectRef pnlConfirmSignOut, pnlInformations, pnlBlockTokenVideo, turboMaxBonus;
    ButtonRef btnOpenFriends, btnTutorial;
    ObjectRef menuSound, buttonClickFX, TokenPayAudio;
    ObjectRef Carousel;
    // The play and replay buttons: a payment started by either blocks both.
    ButtonRef btnPlay, btnReplay;

    // Labels set on creation from the localised texts.
    struct LabelText {
        TextRef text;
        const std::string& (*getter)();
    };
    std::vector<LabelText> labels;

    // ---- operations ----
    void SettaDifficulty(int difficulty);
    void RefreshInfoCar();
    void reactivateBar(const Bar& bar);
    void reshowBar(const Bar& bar);
    void HideGasStep();
    void HideHealthCarStep();
    void HideTurbo();
    void DeactivateTurbo(int hideTurbo);
    void SignOut();
    void showConfirmSignOut();
    void closeConfirmSignOut();
    void closeZeroToken();
    void closeDownloadNewLevels();
    void HidePnlNoHealthOrGas();
    void HidePnlComingSoon();
    void playButtonClickFX();
    void CheckConnectionToLogin();
    void WorkaroundRepeatByTamberly();
    void PlayRoad();
    void Replay();

    // ---- engine ----
    void awake() override;
    void start() override;
    void update() override;
    void onApplicationFocus(bool focused) override;
    void remapReferences(const engine::CloneMap& map) override;

    bool isSetUpInstance() const { return static_cast<bool>(ddDifficulty); }

    // ---- the values the screen shows, without the scene ----
    // Engine strength from the car's health: 1 − 0.02 × ((100 − health) div 10), truncated toward zero.
    static float engineFromHealth(int health);
    // "LEVEL 1\nSTAGE 1/6", or the coming-soon text for a level beyond the build.
    static std::string progressText(int level, int stage, int stagesOfLevel, int maxLevelLocally);
    // What the new-levels check does with the marker's answer. Without the marker: tell the player
    // (and write the marker) once, for levels that are published and missing from this build. With
    // it: remind a player who has finished every level of the build (level above maxLocal) while
    // newer ones are published, every time, writing nothing.
    enum class NewLevelsNotice { None, Remind, TellOnce };
    static NewLevelsNotice newLevelsNotice(bool markerExists, int maxLocal, int available, int level, bool alreadyShown);
    // Why play is refused (the first rule that applies), or Refusal::None.
    enum class Refusal { None, DownloadNewLevels, ComingSoon, NoHealthOrGas, ZeroToken };
    static Refusal playRefusal(int level, int maxLocal, int available, int health, int gasoline, int tokens);
    static Refusal replayRefusal(int health, int gasoline, int tokens);

private:
    void startAfterLevelRead();
    void finishStart();
    void newLevelsCheck(int available);
    void readLastAvailableLevel(bool thenRepeat);
    void loadRecord(const backend::DataSnapshot& record, int difficulty);
    void requestFinished(std::uint64_t generation);
    void setPaymentButtons(bool interactable);
    void showRefusal(Refusal refusal);
    void playClick();

    std::uint64_t m_generation = 0;  // of the latest SettaDifficulty: older answers are dropped
    int m_pendingRequests = 0;        // requests of that generation still running
    bool m_recordLoaded = false;      // the player's level is known in this visit
    // A marker found before the first record load of the visit: the published level whose reminder
    // waits for the player's level.
    std::optional<int> m_remindOnceLoaded;
};
