#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Snapshot.hpp"
#include "platform/engine/ui/Font.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "support/HeadlessDisplay.hpp"

using namespace engine;

namespace {

// The snapshot line of the object named `name` (empty when there is none).
std::string lineOf(const std::string& snapshot, const std::string& name) {
    const std::string key = "/" + name + " ";
    for (std::size_t at = 0; at < snapshot.size();) {
        std::size_t end = snapshot.find('\n', at);
        if (end == std::string::npos) end = snapshot.size();
        std::string line = snapshot.substr(at, end - at);
        if (line.find(key) != std::string::npos) return line;
        at = end + 1;
    }
    return {};
}

}  // namespace

// A text's line gives its box and the size it is drawn at, in canvas units on any screen size; a
// text longer than its box shows a drawn width beyond the box's.
TEST(Snapshot, ATextGivesItsBoxAndItsDrawnSizeInCanvasUnits) {
    for (auto [w, h] : {std::pair{1080, 1920}, std::pair{540, 960}}) {
        SCOPED_TRACE(w);
        testsupport::HeadlessDisplay screen{w, h};
        EngineConfig config;
        config.screenWidth = w;
        config.screenHeight = h;
        Engine engine(config);
        auto& canvas = ui::createCanvas(engine.world(), "Canvas");
        auto& fits = ui::createText(canvas.gameObject(), "txtFits", "HELLO", 40);
        fits.rectTransform().place({0.5f, 0.5f}, {0, 0}, {300, 80});
        auto& spills = ui::createText(canvas.gameObject(), "txtSpills", "A LABEL FAR TOO LONG FOR ITS BOX", 40);
        spills.rectTransform().place({0.5f, 0.5f}, {0, -200}, {200, 60});
        ui::createRect(canvas.gameObject(), "Empty");

        const std::string snap = sceneSnapshot(engine);
        const std::string line = lineOf(snap, "txtFits");
        float bw = 0, bh = 0, dw = 0, dh = 0;
        const auto at = line.find(" box=");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " box=%f,%f drawn=%f,%f", &bw, &bh, &dw, &dh), 4) << line;
        EXPECT_FLOAT_EQ(bw, 300);
        EXPECT_FLOAT_EQ(bh, 80);
        // "HELLO" at 40 reference pixels: about 130 wide, one line of about 47.
        EXPECT_GT(dw, 90);
        EXPECT_LT(dw, 200);
        EXPECT_NEAR(dh, ui::Fonts::lineSkip(40, false), 4);
        EXPECT_NE(line.find("text=\"HELLO\" box="), std::string::npos) << line;

        const std::string spill = lineOf(snap, "txtSpills");
        ASSERT_EQ(std::sscanf(spill.c_str() + spill.find(" box="), " box=%f,%f drawn=%f,%f", &bw, &bh, &dw, &dh), 4) << spill;
        EXPECT_FLOAT_EQ(bw, 200);
        EXPECT_GT(dw, bw);
        // An object without a text has no box.
        EXPECT_EQ(lineOf(snap, "Empty").find("box="), std::string::npos);
        ui::Fonts::clear();
    }
}
