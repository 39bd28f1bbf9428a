#pragma once
// The buttons of the end-of-race panel, one component on each button object: the paid restart
// (after a lost race, 1 token) or replay (after a finished stage, 5 tokens), the next stage, the
// main menu, the three video buttons (fuel, repair, tokens) and the panels they open.
//
// A paying press charges once: presses while its maintenance check is under way, and after it has
// paid, do nothing. The replay goes back to the stage raced (captured when the race started), never
// to a stage that does not exist; the next stage is offered and loaded only once the stage end has
// moved the game state on, and it is charged as a normal stage.
#include "platform/engine/Object.hpp"

class RoadMove;

class Restart : public engine::Cloneable<Restart> {
public:
    using ObjectRef = engine::ObjectRef;

    Restart();

    // ---- scene references ----
    ObjectRef spawner, carSelected, itemAds;
    ObjectRef pnlZeroToken;        // child 1 is its text
    ObjectRef pnlBlockTokenVideo;  // child 0 is its text
    ObjectRef pnlRefill;
    ObjectRef Road;  // the object holding RoadMove (the stage raced, the end of the race)
    ObjectRef buttonClickFX, TokenPayAudio;

    // The race was lost (restart for 1 token); false once a stage is finished (replay for 5).
    bool restartAfterDeath = true;

    void start() override;
    void visitReferences(engine::References& refs) override;

    // ---- button handlers ----
    void RestartGame_Click();
    void NextStage_Click();
    void MainMenu_Click();
    void ShowRewardedVideoFullGasoline();
    void ShowRewardedVideoFullHealth();
    void ShowRewardedVideoToken();
    void closeZeroToken();
    void openRefill();
    void closeRefill();
    // Called by name 0.3 s after the video buttons.
    void callShowRewardedVideoFullGasoline();
    void callShowRewardedVideoFullHealth();
    void callShowRewardedVideoToken();

    // The stage a replay goes back to when the raced one is not known: one stage before the game
    // state's (the stage end has moved it on), the last stage of the level before after a first
    // stage, never before level 1 stage 1. nStagesOf gives a level's number of stages.
    template <class NStages>
    static std::pair<int, int> stageBefore(int level, int stage, NStages nStagesOf);

    // Whether the token video is refused today (5 a day; not for a player without tokens, nor on
    // the "Bank" button).
    static bool tokenVideosUsedUp(int tokens, const std::string& dayOfCounter, int count, const std::string& today,
                                  bool bankButton);

private:
    void click();
    void paid(int tokens, bool replay);
    RoadMove* road() const;
    bool m_paying = false;  // a paying press is under way or done
};

template <class NStages>
std::pair<int, int> Restart::stageBefore(int level, int stage, NStages nStagesOf) {
    if (stage > 1) return {level, stage - 1};
    if (level <= 1) return {1, 1};
    const int n = nStagesOf(level - 1);
    return {level - 1, n > 0 ? n : 1};
}
