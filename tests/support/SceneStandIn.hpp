#pragma once
// A scene registered for the length of a test: a stand-in for a screen of another subsystem (an
// empty "Login" a test expects to be sent to) or a scene of the test's own. The registry is shared
// by the whole process, so the scene is taken away again at the end (or the registration it
// replaced is put back), and no later test of the process ever sees it.
//
//   testsupport::SceneStandIn login("Login", [](engine::World& w) { w.createObject("LoginStandIn"); });
#include <optional>
#include <string>

#include "platform/engine/Engine.hpp"

namespace testsupport {

class SceneStandIn {
public:
    SceneStandIn(std::string name, engine::SceneBuilder builder) : m_name(std::move(name)) {
        if (const engine::SceneBuilder* before = engine::Scenes::builder(m_name)) m_before = *before;
        engine::Scenes::registerScene(m_name, std::move(builder));
    }
    ~SceneStandIn() {
        if (m_before) engine::Scenes::registerScene(m_name, std::move(*m_before));
        else engine::Scenes::unregisterScene(m_name);
    }
    SceneStandIn(const SceneStandIn&) = delete;
    SceneStandIn& operator=(const SceneStandIn&) = delete;

private:
    std::string m_name;
    std::optional<engine::SceneBuilder> m_before;
};

}  // namespace testsupport
