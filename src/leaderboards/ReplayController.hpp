#pragma once
// The replay picker (scene "Replay"): a level dropdown and one button per stage of that level, the
// stages the player has not finished at the current difficulty locked. A pick marks the next race
// as a replay, loads the stage and its presentation picture and opens "Presentation", which charges
// the replay.
#include "foundation/LatestLoad.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Ui.hpp"

class ReplayController : public engine::Cloneable<ReplayController> {
public:
    using Obj = engine::ObjectRef;

    ReplayController();

    bool doAwake = false;
    engine::Ref<engine::ui::Dropdown> ddLevel;  // present on the instance that builds the list
    Obj btnReplay;  // template of a stage button: child 0 title, child 1 towns, child 2 lock picture
    Obj canvas;     // parent of the stage buttons
    Obj buttonClickFX;
    Obj noConnection;
    engine::Ref<engine::ui::Text> txtMainMenu;

    void getReplayItemForStage();
    void OnClick(int stage);
    void playButtonClickFX();

    void awake() override;
    void start() override;
    void update() override;
    void visitReferences(engine::References& refs) override;

private:
    void CheckConnectionToLogin();
    // A stage button's pick: the level and stage of the list it was built for.
    void pick(int level, int stage);

    foundation::LatestLoad m_load;
    bool m_picking = false;
};
