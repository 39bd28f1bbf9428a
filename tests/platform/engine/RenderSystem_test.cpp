/*
 * Checks switching a whole branch of the object tree on or off, and turning a sorting layer name
 * into a number. The first test reads the enabled flags and then the drawn pixels; the second runs
 * a table of layer lists through one sprite renderer. The layer list outlives a single case, so
 * the second test sets it back at its end.
 */
#include <gtest/gtest.h>

#include "platform/engine/Material.hpp"
#include "platform/engine/ParticleSystem.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "support/RenderStage.hpp"

using namespace engine;

TEST(RenderToggle, SwitchesAnObjectAndAllItsChildren) {
    testsupport::Stage stage;
    World& w = stage.engine.world();
    auto& root = w.createObject("fingerprints");
    auto& child = w.createObject("arrow", &root);
    auto& grandchild = w.createObject("glow", &child);
    auto& hiddenChild = w.createObject("hidden", &root);
    hiddenChild.setActive(false);
    auto& sibling = w.createObject("other");

    auto red = testsupport::solid(2, 2, Color::rgb(255, 0, 0));
    auto& rootR = root.addComponent<SpriteRenderer>();
    rootR.sprite = Sprite::fromTexture(red, "r", 1);
    auto& childR = child.addComponent<MeshRenderer>();
    childR.material = std::make_shared<Material>(red);
    auto& grandR = grandchild.addComponent<ParticleSystem>();
    auto& hiddenR = hiddenChild.addComponent<SpriteRenderer>();
    auto& siblingR = sibling.addComponent<SpriteRenderer>();
    // Three units right of the centre: at 10 pixels per unit that is 50 + 30 = 80, clear of the
    // family's sprite in the middle.
    sibling.transform().localPosition = {3, 0, 0};
    siblingR.sprite = rootR.sprite;

    std::vector<Renderer*> family = {&rootR, &childR, &grandR, &hiddenR};
    // Ends on false so that the render below finds the family off.
    for (bool on : {false, true, false}) {
        setRenderersEnabled(root, on);
        for (auto* r : family) EXPECT_EQ(r->enabled(), on) << r->name();
        EXPECT_TRUE(siblingR.enabled());
    }
    stage.render.renderNow();
    EXPECT_TRUE(testsupport::near(stage.at(50, 100), Color::rgb(10, 20, 30)));  // the family is off
    EXPECT_TRUE(testsupport::near(stage.at(80, 100), Color::rgb(255, 0, 0)));   // the sibling is not
    setRenderersEnabled(child, true);
    EXPECT_FALSE(rootR.enabled());
    EXPECT_TRUE(childR.enabled());
    EXPECT_TRUE(grandR.enabled());
}

TEST(RenderToggle, NamedSortingLayersCountFromDefault) {
    struct Case {
        std::vector<std::string> layers;
        const char* name;
        int expected;
    };
    // The number is the position counted from Default: Hud is 3 − 1 = 2, Background 0 − 1 = −1.
    // Without Default the count starts at the first layer. Nowhere follows a case that left 1 in
    // the same renderer, so an unknown name has to write 0.
    const Case cases[] = {
        {{"Default"}, "Default", 0},
        {{"Background", "Default", "Cars", "Hud"}, "Background", -1},
        {{"Background", "Default", "Cars", "Hud"}, "Hud", 2},
        {{"Road", "Cars"}, "Cars", 1},
        {{"Road", "Cars"}, "Nowhere", 0},
    };
    Engine e;
    auto& r = e.world().createObject("s").addComponent<SpriteRenderer>();
    for (const auto& c : cases) {
        SortingLayers::define(c.layers);
        r.setSortingLayerName(c.name);
        EXPECT_EQ(r.sortingLayer, c.expected) << c.name;
    }
    SortingLayers::define({"Default"});
}
