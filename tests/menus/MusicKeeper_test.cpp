// The background music: one object that lives across scene loads and never restarts.
#include <gtest/gtest.h>

#include "menus/MusicKeeper.hpp"
#include "platform/engine/Audio.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;

namespace {

// Neither test needs more than the shared menu fixture, so the class stays empty and just gives
// them a suite name.
class MusicTest : public MenuFixture {};

TEST_F(MusicTest, OneMusicObjectKeepsPlayingAcrossThreeSceneLoads) {
    open();
    game->seconds(1);
    engine::GameObject* music = MusicKeeper::music();
    ASSERT_TRUE(music);
    auto* source = music->getComponent<engine::AudioSource>();
    ASSERT_TRUE(source->isPlaying());
    // Both the id and the source pointer are taken before the loads. The loop reuses the pointer
    // without looking it up again, which holds only while the same object stays alive.
    const engine::ObjectId id = music->id();
    float last = source->time();
    for (const char* scene : {"Presentation", "CarShop", "MainMenu"}) {
        SCOPED_TRACE(scene);
        game->load(scene);
        game->seconds(0.5f);
        ASSERT_TRUE(MusicKeeper::music());
        EXPECT_EQ(MusicKeeper::music()->id(), id) << "the first music object survives";
        EXPECT_EQ(game->world().findGameObjectsWithTag(MusicKeeper::kTag).size(), 1u);
        EXPECT_TRUE(source->isPlaying());
        EXPECT_GT(source->time(), last) << "it goes on, it does not start again";
        // Moving the mark forward makes the next load add playing time of its own, instead of
        // merely staying above the first reading.
        last = source->time();
    }
    EXPECT_EQ(engine::Audio::playingCount(), 1u) << "the copies never sounded";
}

TEST_F(MusicTest, MusicSwitchedOffStaysSilent) {
    // Set before open(), so the scene starts with the music already off. The object must still
    // exist; just its source stays silent.
    clsOptions::MusicAudioOn = false;
    open();
    game->seconds(0.5f);
    ASSERT_TRUE(MusicKeeper::music());
    EXPECT_FALSE(MusicKeeper::music()->getComponent<engine::AudioSource>()->isPlaying());
}

}  // namespace
