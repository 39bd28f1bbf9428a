#include "platform/engine/Snapshot.hpp"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "platform/engine/ui/Text.hpp"

namespace engine {

namespace {

std::string inQuotes(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += {'\\', c};
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out + "\"";
}

// Two decimals, and never "-0.00".
std::string rounded(float v) {
    double r = std::round(static_cast<double>(v) * 100.0) / 100.0;
    // -0.004 rounds to -0.0, which compares equal to 0, so this assignment replaces it with
    // positive zero.
    if (r == 0) r = 0;
    return fmt::format("{:.2f}", r);
}

void dump(const GameObject& o, const std::string& parentPath, std::string& out) {
    if (o.isTemplate() || o.destroyRequested()) return;
    const std::string path = parentPath + "/" + o.name;
    // A UI object's place is its laid-out rectangle's pivot in canvas units (reference pixels from the
    // canvas's bottom-left corner), the same on every screen size; other objects show their world position.
    Vec3 p = o.transform().position();
    if (auto* rt = o.getComponent<ui::RectTransform>()) {
        const Rect r = rt->rect();
        p = {r.x + rt->pivot.x * r.w, r.y + rt->pivot.y * r.h, 0};
    }
    out += fmt::format("{} tag={} active={} pos={},{}", path, o.tag, o.activeSelf() ? 1 : 0, rounded(p.x), rounded(p.y));
    if (auto* t = o.getComponent<ui::Text>()) {
        // The text's box and the size its lines take at the size they are drawn at, both in canvas units.
        const Rect box = t->rectTransform().rect();
        const Vec2 drawn = t->drawnSize();
        out += fmt::format(" text={} box={},{} drawn={},{}", inQuotes(t->text), rounded(box.w), rounded(box.h), rounded(drawn.x),
                           rounded(drawn.y));
    }
    out += '\n';
    for (const GameObject* child : o.children()) dump(*child, path, out);
}

}  // namespace

std::string sceneSnapshot(Engine& engine) {
    std::string out;
    for (const GameObject* o : engine.world().objects())
        if (!o->parent() && !o->destroyRequested()) dump(*o, engine.activeScene(), out);
    return out;
}

bool saveSceneSnapshot(Engine& engine, const std::string& path) {
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // A file is written beside and renamed into place, so a reader never sees half a snapshot; a
    // pipe or a device is written as it is.
    const auto kind = std::filesystem::status(path, ec).type();
    if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular) {
        std::ofstream file(path, std::ios::binary);
        if (!file) return false;
        file << sceneSnapshot(engine);
        return static_cast<bool>(file.flush());
    }
    const std::string part = path + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file << sceneSnapshot(engine);
        if (!file.flush()) return false;
    }
    std::filesystem::rename(part, path, ec);
    return !ec;
}

}  // namespace engine
