// The fuel and health gauges' blocks: spent from the last down to the first, back in the same order.
#include <gtest/gtest.h>

#include "platform/engine/Engine.hpp"
#include "platform/engine/World.hpp"
#include "race/RaceGauge.hpp"

namespace {

struct Gauge {
    engine::Engine engine;  // headless
    race::GaugeBlocks blocks;
    explicit Gauge(int n) {
        for (int i = 0; i < n; ++i)
            blocks.emplace_back(&engine.world().createObject("block").addComponent<engine::ui::Image>());
    }
    // "W" for a white block, "B" for a black one, first block first.
    std::string picture() const {
        std::string s;
        for (const auto& b : blocks) s += b->color == engine::Color::black() ? 'B' : 'W';
        return s;
    }
};

TEST(RaceGauge, BlocksGoFromTheLastAndComeBackFromTheFirstBlack) {
    Gauge g(4);
    struct Step {
        bool spend;
        bool answer;  // empty after a spend, restored after a restore
        const char* picture;
    };
    const Step steps[] = {
        {false, false, "WWWW"},  // a full gauge stays full
        {true, false, "WWWB"}, {true, false, "WWBB"}, {false, true, "WWWB"}, {true, false, "WWBB"},
        {true, false, "WBBB"}, {true, true, "BBBB"},  // the first block: the gauge is empty
        {false, true, "WBBB"},
    };
    int n = 0;
    for (const auto& s : steps) {
        const bool got = s.spend ? race::spendGaugeBlock(g.blocks) : race::restoreGaugeBlock(g.blocks);
        EXPECT_EQ(got, s.answer) << "step " << n;
        EXPECT_EQ(g.picture(), s.picture) << "step " << n;
        ++n;
    }
}

TEST(RaceGauge, NoBlocksAndTheText) {
    race::GaugeBlocks none;
    EXPECT_FALSE(race::spendGaugeBlock(none));
    EXPECT_FALSE(race::restoreGaugeBlock(none));
    EXPECT_EQ(race::gaugeText("Fuel", 70), "Fuel: 70%");
}

}  // namespace
