#include "menus/MusicKeeper.hpp"

#include "platform/engine/World.hpp"

void MusicKeeper::awake() {
    engine::GameObject& self = gameObject();
    if (self.world().findGameObjectsWithTag(kTag).size() >= 2) {
        // Hidden at once so its sound never starts; gone at the end of the frame.
        self.setActive(false);
        self.world().destroy(self);
    }
    self.world().dontDestroyOnLoad(self);
}

engine::GameObject* MusicKeeper::music() {
    if (!engine::hasWorld()) return nullptr;
    return engine::world().findWithTag(kTag);
}
