// The registry of scenes is shared by the whole test process: every test leaves it as it found it,
// apart from the game's own scenes (registered with the builders the game registers), so a stand-in
// one suite registers (an empty "Login") is never what a later suite of the same process loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "app/SceneRegistry.hpp"
#include "menus/MainMenuScene.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/World.hpp"

namespace {

// What a builder is: its type, and for a plain function which one.
std::string fingerprint(const engine::SceneBuilder& builder) {
    std::string f = builder.target_type().name();
    if (const auto* fn = builder.target<void (*)(engine::World&)>())
        f += "@" + std::to_string(reinterpret_cast<std::uintptr_t>(*fn));
    return f;
}

std::map<std::string, std::string> registered() {
    std::map<std::string, std::string> out;
    for (const auto& name : engine::Scenes::names())
        if (const auto* b = engine::Scenes::builder(name)) out[name] = fingerprint(*b);
    return out;
}

class SceneRegistryCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        if (m_game.empty()) m_game = gameScenes();
        m_atStart = registered();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::string left;
        for (const auto& [name, f] : registered()) {
            const auto before = m_atStart.find(name);
            if (before != m_atStart.end() && before->second == f) continue;
            const auto game = m_game.find(name);
            if (game != m_game.end() && game->second == f) continue;
            left += " \"" + name + "\"";
        }
        EXPECT_EQ(left, "") << "the test leaves scenes registered that a later test of the process would load";
    }
    // The game's scenes as the game registers them; the registry is put back as it was (this runs
    // before the first test, when no friends panel is plugged into the main menu yet either).
    static std::map<std::string, std::string> gameScenes() {
        std::map<std::string, engine::SceneBuilder> before;
        for (const auto& name : engine::Scenes::names()) before[name] = *engine::Scenes::builder(name);
        app::registerAllScenes();
        auto game = registered();
        for (const auto& name : engine::Scenes::names())
            if (!before.count(name)) engine::Scenes::unregisterScene(name);
        for (const auto& [name, builder] : before) engine::Scenes::registerScene(name, builder);
        menus::setFriendsPanelBuilder({});
        return game;
    }
    std::map<std::string, std::string> m_game, m_atStart;
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SceneRegistryCheck);
    return true;
}();

}  // namespace
