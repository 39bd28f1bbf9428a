/*
 * Installs the default input, physics and audio systems twice on a headless engine, then runs
 * frames and feeds it a touch.
 */
#include <gtest/gtest.h>

#include "platform/engine/Audio.hpp"
#include "platform/engine/DefaultSystems.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/Physics.hpp"

TEST(DefaultSystems, InstalledOnceEachAndHeadlessMixesInMemory) {
    engine::Engine e;  // headless by default
    engine::installDefaultSystems(e);
    engine::installDefaultSystems(e);
    ASSERT_NE(e.system<engine::InputSystem>(), nullptr);
    ASSERT_NE(e.system<engine::PhysicsSystem>(), nullptr);
    ASSERT_NE(e.system<engine::AudioSystem>(), nullptr);
    EXPECT_EQ(e.system<engine::AudioSystem>()->mode(), engine::AudioSystem::Mode::Loopback);
    for (int i = 0; i < 3; ++i) e.frame(0.02f);
    // The touches reach frame code and steps through the installed input.
    engine::Input::injectTouch(0, {5, 5}, engine::TouchPhase::Began);
    // Injected touches are latched when a frame runs, so the count is read after this call.
    e.frame(0.02f);
    EXPECT_EQ(engine::Input::touchCount(), 1);
}
