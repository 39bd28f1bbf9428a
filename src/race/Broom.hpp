#pragma once
// A clean-up collider: below the screen and beside the road it removes what has scrolled past or
// left the road; on the narrow bridge ("BridgeNarrow(Clone)") it ends the race of a car that hits
// the bridge. The one named "Destroyer" removes opponents without an explosion.
#include "platform/engine/Object.hpp"
#include "platform/engine/References.hpp"

class Broom : public engine::Cloneable<Broom> {
public:
    engine::ObjectRef explosion;       // template (scene)
    engine::ObjectRef AutoCrashAudio;  // scene; the object's own audio source plays when absent

    void onCollisionEnter2D(const engine::Collision2D& collision) override;
    void onTriggerEnter2D(engine::Collider2D& other) override;
    void visitReferences(engine::References& refs) override {
        refs("explosion", explosion);
        refs.optional("AutoCrashAudio", AutoCrashAudio);
    }
};
