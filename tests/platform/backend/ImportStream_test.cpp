// An import in bounded updates: every update within its bounds, the updates together give what one
// whole import gives (children replaced, others kept), a stop at any update is described exactly,
// a back end that takes less gets smaller updates, and a refused file sends nothing.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/backend/ImportStream.hpp"
#include "platform/backend/Tree.hpp"

using nlohmann::json;

namespace {

// A file with small children, one large child of nested records and a large leaf.
json sampleFile() {
    json f = json::object();
    f["A"] = 1;
    f["Board"] = json::object();
    for (int i = 0; i < 300; ++i)
        f["Board"]["u" + std::to_string(i)] = {{"pilota", "DRIVER" + std::to_string(i)}, {"tempo", "00:01:00." + std::to_string(100 + i)},
                                               {"cars", {{"1", "pink"}, {"2", "blue"}}}};
    f["C"] = {{"x", std::string(3000, 'c')}};
    f["D"] = {{"list", json::array({1, 2, 3})}};
    f["E"] = "last";
    return f;
}

// Writes an update into a tree as the back end does: each path's value replaces what was there.
void apply(json& tree, const backend::ImportUpdate& update) {
    for (const auto& [path, value] : update) {
        backend::Path p;
        ASSERT_FALSE(backend::parsePath(path, p, false)) << path;
        json* node = &tree;
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            if (!node->is_object()) *node = json::object();
            node = &(*node)[p[i]];
        }
        if (!node->is_object()) *node = json::object();
        if (value.is_null()) node->erase(p.back());
        else (*node)[p.back()] = value;
    }
}

// Arrays are kept as objects keyed by index, as the tree stores them.
json asTree(const json& v) {
    if (v.is_array()) {
        json o = json::object();
        for (size_t i = 0; i < v.size(); ++i) o[std::to_string(i)] = asTree(v[i]);
        return o;
    }
    if (!v.is_object()) return v;
    json o = json::object();
    for (const auto& [k, c] : v.items()) o[k] = asTree(c);
    return o;
}

backend::ImportLimits smallLimits() {
    backend::ImportLimits l;
    l.updateBytes = 4096;
    l.updatePaths = 20;
    l.pieceBytes = 1024;
    return l;
}

}  // namespace

TEST(ImportStream, BoundedUpdatesTogetherReplaceTheFilesChildren) {
    const json file = sampleFile();
    std::istringstream in(file.dump());
    json tree = {{"Board", {{"old", {{"tempo", "x"}}}}}, {"Kept", 7}, {"E", {{"deep", 1}}}};
    std::vector<backend::ImportUpdate> updates;
    size_t children = 0;
    backend::ImportProgress progress;
    auto e = backend::streamImport(
        in, smallLimits(),
        [&](const backend::ImportUpdate& u) -> std::optional<backend::ImportRefusal> {
            updates.push_back(u);
            apply(tree, u);
            return std::nullopt;
        },
        children, progress);
    ASSERT_FALSE(e) << *e;
    EXPECT_EQ(children, 5u);
    EXPECT_EQ(progress.whole, 5u);
    EXPECT_GT(updates.size(), 10u) << "the large child goes in many updates";
    for (const auto& u : updates) {
        json body = json::object();
        for (const auto& [p, v] : u) body[p] = v;
        EXPECT_LE(u.size(), 20u);
        // An update stays within its bytes, unless it is one piece that cannot be split (the 3000-byte leaf).
        if (u.size() > 1) { EXPECT_LE(body.dump().size(), 4096u + 1024u) << body.dump().substr(0, 200); }
        // No update removes a child and writes below it (the back end refuses overlapping paths).
        for (const auto& [p, v] : u)
            for (const auto& [q, w] : u) EXPECT_FALSE(p != q && q.rfind(p + "/", 0) == 0) << p << " and " << q;
    }
    json expected = asTree(file);
    expected["Kept"] = 7;
    EXPECT_EQ(tree, expected);
}

// Whatever update fails, the children said to be written whole are in the tree as the file has
// them, the one in part is not whole, and none from the first not written on is there at all.
TEST(ImportStream, AStopAtAnyUpdateSaysExactlyWhatWasWritten) {
    const json file = sampleFile();
    size_t total = 0;
    {
        std::istringstream in(file.dump());
        size_t children = 0;
        backend::ImportProgress p;
        backend::streamImport(
            in, smallLimits(), [&](const backend::ImportUpdate&) -> std::optional<backend::ImportRefusal> { ++total; return std::nullopt; },
            children, p);
    }
    const std::vector<std::string> order{"A", "Board", "C", "D", "E"};
    for (size_t failAt = 0; failAt < total; ++failAt) {
        std::istringstream in(file.dump());
        json tree = json::object();
        size_t n = 0, children = 0;
        backend::ImportProgress progress;
        auto e = backend::streamImport(
            in, smallLimits(),
            [&](const backend::ImportUpdate& u) -> std::optional<backend::ImportRefusal> {
                if (n++ == failAt) return backend::ImportRefusal{"the database failed", false};
                apply(tree, u);
                return std::nullopt;
            },
            children, progress);
        ASSERT_TRUE(e) << failAt;
        EXPECT_EQ(*e, "the database failed");
        const json expected = asTree(file);
        for (size_t i = 0; i < order.size(); ++i) {
            const std::string& c = order[i];
            if (i < progress.whole) {
                EXPECT_EQ(tree.value(c, json()), expected[c]) << failAt << ": " << c << " whole";
                if (i + 1 == progress.whole) { EXPECT_EQ(progress.lastWhole, c); }
            } else if (progress.partial && *progress.partial == c) {
                EXPECT_NE(tree.value(c, json()), expected[c]) << failAt << ": " << c << " in part";
            } else {
                EXPECT_FALSE(tree.contains(c)) << failAt << ": " << c << " not written; " << progress.describe();
            }
        }
        EXPECT_FALSE(progress.describe().empty());
    }
}

TEST(ImportStream, ABackEndThatTakesLessGetsSmallerUpdates) {
    const json file = sampleFile();
    std::istringstream in(file.dump());
    json tree = json::object();
    size_t refusals = 0, children = 0;
    backend::ImportProgress progress;
    backend::ImportLimits limits;  // the defaults: larger than this back end takes
    auto e = backend::streamImport(
        in, limits,
        [&](const backend::ImportUpdate& u) -> std::optional<backend::ImportRefusal> {
            json body = json::object();
            for (const auto& [p, v] : u) body[p] = v;
            if (body.dump().size() > 6000) {
                ++refusals;
                return backend::ImportRefusal{"the request body is too large", true};
            }
            apply(tree, u);
            return std::nullopt;
        },
        children, progress);
    ASSERT_FALSE(e) << *e;
    EXPECT_GT(refusals, 0u);
    EXPECT_EQ(tree, asTree(file));
}

TEST(ImportStream, ARefusedFileIsFoundBeforeAnythingIsSent) {
    struct Case {
        std::string file, message;
    } cases[] = {
        {"[1,2]", "the file must hold a JSON object"},
        {"5", "the file must hold a JSON object"},
        {R"({"a":{"b.c":1}})", "b.c"},
        {R"({"a":{"x":1,"x":2}})", "a key appears twice in the object at a"},
        {R"({"a":)", "invalid JSON"},
        {"{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}", "nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.file);
        auto e = backend::checkImport(in, {});
        ASSERT_TRUE(e) << c.file;
        EXPECT_NE(e->find(c.message), std::string::npos) << c.file << ": " << *e;
    }
    std::istringstream fine(sampleFile().dump());
    EXPECT_FALSE(backend::checkImport(fine, {}));
}
