// The rules file: .validate conditions on the value written, checked at the written place, above it
// (where the written value makes a node) and inside it; the bundled file's rules for the counters
// and the friends lists; conditions that cannot work are refused when the file is loaded.
#include <gtest/gtest.h>

#include "platform/backend/Tree.hpp"
#include "server/Rules.hpp"
#include "server/Server.hpp"

using nlohmann::json;

namespace {

// The parser's result must test false for success, and a path that does not parse only marks the
// test as failed: EXPECT_FALSE does not stop it, so whatever was parsed so far is still returned.
// An empty text gives the root.
backend::Path path(const std::string& text) {
    backend::Path p;
    EXPECT_FALSE(backend::parsePath(text, p, true)) << text;
    return p;
}

}  // namespace

TEST(Rules, ValidateChecksTheWrittenValueAtItsPlaceAboveAndInside) {
    std::string error;
    auto rules = server::Rules::load(server::defaultRulesFile(), error);
    // The assertion ends the test here when loading fails, since the cases below dereference the
    // result.
    ASSERT_TRUE(rules) << error;
    const server::Identity ann{"annUid", false, false};
    struct Case {
        const char* path;
        // JSON text, parsed before it is written, so a string value carries its own quotes: "3" is
        // the number 3, while "\"3\"" is a text and fails under Counter/IT.
        const char* value;
        bool passes;
    } cases[] = {
        {"Counter/IT", "3", true},
        {"Counter/IT", "2.5", true},
        {"Counter/IT", "\"3\"", false},
        {"Counter/IT", "true", false},
        {"Counter/IT", R"({"a":1})", false},
        {"Counter/IT/a", "1", false},            // makes the count a node
        {"Counter", R"({"IT":3,"DE":4})", true},
        {"Counter", R"({"IT":3,"DE":"x"})", false},
        {"Counter/IT", "null", true},            // a removal
        {"", R"({"Counter":{"IT":"x"}})", false},
        {"LastPlay/2027-01-03/00000_Counter", "7", true},
        {"LastPlay/2027-01-03/00000_Counter", "\"7\"", false},
        {"LastPlay/2027-01-03", R"({"00000_Counter":"x","annUid":"1:00 PM"})", false},
        {"LastPlay/2027-01-03/annUid", "\"1:00 PM\"", true},
        {"LastAccess/2027-01-03", R"({"00000_Counter":2,"annUid":"1:00 PM"})", true},
        {"Player/bobUid/Friends/annUid", "\"\"", true},
        {"Player/bobUid/Friends/annUid", "\"a friend\"", true},
        {"Player/bobUid/Friends/annUid", "1", false},
        {"Player/bobUid/Friends", R"({"annUid":"","cyUid":{"x":1}})", false},
        {"Player/annUid", R"({"pilota":"ANN","Friends":{"bobUid":""}})", true},
        {"Player/annUid/pilota", R"({"any":"shape"})", true},  // no rule says anything here
    };
    for (const auto& c : cases) {
        // An empty result means the write passes; otherwise it holds the reason. With the path
        // Counter and {"IT":3,"DE":"x"}, IT alone would pass, but DE is a text, so the whole write
        // is refused.
        auto why = rules->validate(path(c.path), json::parse(c.value), ann);
        EXPECT_EQ(!why.has_value(), c.passes) << c.path << " = " << c.value << ": " << why.value_or("passes");
    }
    // The refusal names the place whose rule failed.
    EXPECT_EQ(rules->validate(path("Counter/IT/a"), 1, ann).value_or(""), "the value at /Counter/IT is not one its rules allow");
}

TEST(Rules, ValidateConditionsCompareAndBindTheWildcards) {
    // The delimiter J is needed because conditions such as newData.hasChildren() are followed by a
    // quote, and that pair of characters would end a plain raw string.
    const json file = json::parse(R"J({"rules": {
        "Name": {".validate": "newData.isString() && newData.val().length >= 2 && newData.val().length <= 4"},
        "Score": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() < 100"},
        "Mine": {"$uid": {".validate": "auth.uid == $uid && newData.hasChildren()"}},
        "Flag": {".validate": "newData.isBoolean() || !newData.exists()"}
    }})J");
    std::string error;
    auto rules = server::Rules::parse(file, error);
    ASSERT_TRUE(rules) << error;
    // This uid is what auth.uid is compared with: at Mine/ann the wildcard $uid binds to "ann" and
    // {"a":1} passes, while at Mine/bob it binds to "bob" and the same value fails.
    const server::Identity ann{"ann", false, false};
    // The cases sit on both sides of each bound: lengths 2 and 4 pass where 1 and 5 fail, and a
    // score of 0 or 99.5 passes where -1 and 100 fail.
    struct Case {
        const char* path;
        const char* value;
        bool passes;
    } cases[] = {
        {"Name", "\"ab\"", true},   {"Name", "\"abcd\"", true}, {"Name", "\"a\"", false},   {"Name", "\"abcde\"", false},
        {"Name", "12", false},      {"Score", "0", true},       {"Score", "99.5", true},    {"Score", "-1", false},
        {"Score", "100", false},    {"Score", "\"5\"", false},  {"Mine/ann", R"({"a":1})", true},
        {"Mine/bob", R"({"a":1})", false},                      {"Mine/ann", "1", false},   {"Flag", "false", true},
        {"Flag", "0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!rules->validate(path(c.path), json::parse(c.value), ann).has_value(), c.passes) << c.path << " = " << c.value;
}

TEST(Rules, ConditionsThatCannotWorkAreRefusedAtLoad) {
    struct Case {
        const char* rules;
        // A fragment looked for inside the error, so the full message may say more around it.
        const char* message;
    } cases[] = {
        {R"J({"a": {".write": "newData.isNumber()"}})J", "rules/a/.write: newData belongs in a .validate rule"},
        {R"J({"a": {".validate": "newData.isNumbr()"}})J", "unknown name \"newData.isNumbr\""},
        {R"({"a": {".validate": "newData.isNumber"}})", "unknown name \"newData.isNumber\""},
        {R"({"a": {".validate": "newData.val() <"}})", "rules/a/.validate"},
        {R"({"a": {".valid": "true"}})", "rules/a/.valid: unknown rule"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a message left by an earlier one cannot satisfy the search
        // below.
        std::string error;
        // The nested braces make an object with the single key "rules", the same outer shape as
        // the file parsed in the test above.
        EXPECT_FALSE(server::Rules::parse(json{{"rules", json::parse(c.rules)}}, error)) << c.rules;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.rules << ": " << error;
    }
}
