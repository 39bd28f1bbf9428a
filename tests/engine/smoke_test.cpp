#include <gtest/gtest.h>

#include "platform/engine/Engine.hpp"

// Runs one frame with no systems added.
TEST(EngineSmoke, RunsFrames) {
    engine::Engine e;
    e.frame(1.f / 60);
    EXPECT_EQ(e.time().frameCount, 1);
}
