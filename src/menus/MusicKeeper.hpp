#pragma once
// On the background-music object (tag "music"): the first such object of the run lives across scene
// loads; a copy that a later scene brings removes itself, so the music never restarts.
#include "platform/engine/Object.hpp"

class MusicKeeper : public engine::Cloneable<MusicKeeper> {
public:
    static constexpr const char* kTag = "music";

    void awake() override;

    // The music object that keeps playing (the surviving one), or nullptr.
    static engine::GameObject* music();
};
