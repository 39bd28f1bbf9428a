// The tree's own rules: key order, value order, their byte forms used by the store's indexes, and
// the parsing of outside JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/backend/Tree.hpp"

using nlohmann::json;

namespace {
// Both compare functions under test answer with exactly -1, 0 or 1, while std::string::compare may
// give another magnitude, so the byte result is cut down to its sign before EXPECT_EQ.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
int byteOrder(const std::string& a, const std::string& b) { return sign(a.compare(b)); }
}  // namespace

// Keys that read as the same number are told apart by length, then by bytes: "7", "07", "007" all
// mean 7 and come shortest first, and "-0" precedes "00" because '-' is a lower byte than '0'.
TEST(TreeOrder, KeyOrderPutsIntegerKeysFirstNumerically) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        std::vector<std::string> sorted;
    } cases[] = {
        {"integers numerically, before texts", {"b", "10", "a", "2", "-1", "1", "A"}, {"-1", "1", "2", "10", "A", "a", "b"}},
        {"leading zeros read as the number; the shorter key first", {"007", "8", "07", "7", "a"}, {"7", "07", "007", "8", "a"}},
        {"-0 is zero", {"1", "-0", "0", "00"}, {"0", "-0", "00", "1"}},
        {"past 32 bits is text", {"2147483648", "2147483647", "-2147483648", "-2147483649", "z"},
         {"-2147483648", "2147483647", "-2147483649", "2147483648", "z"}},
        {"many leading zeros", {"0000000000012", "3"}, {"3", "0000000000012"}},
        {"eleven significant digits is text", {"00000000001", "12345678901", "5"}, {"00000000001", "5", "12345678901"}},
        {"signs and spaces make text", {"+1", " 1", "1 ", "1"}, {"1", " 1", "+1", "1 "}},
        {"texts by code point", {"é", "z", "Z", "\xF0\x9F\x98\x80"}, {"Z", "z", "é", "\xF0\x9F\x98\x80"}},
    };
    for (const auto& c : cases) {
        // The case is const, so the sort works on a copy. std::sort is not stable, so keyLess
        // itself must separate "7" from "07" for the result to be fixed.
        auto keys = c.keys;
        std::sort(keys.begin(), keys.end(), backend::keyLess);
        EXPECT_EQ(keys, c.sorted) << c.what;
        // The byte form the store's indexes sort by agrees with the comparison, pair by pair.
        for (const auto& a : c.keys)
            for (const auto& b : c.keys)
                EXPECT_EQ(byteOrder(backend::keyOrderBytes(a), backend::keyOrderBytes(b)), backend::compareKeys(a, b))
                    << c.what << ": " << a << " vs " << b;
    }
}

TEST(TreeOrder, ValueBytesAgreeWithValueOrder) {
    // Neighbours that are easy to confuse: 9007199254740993 is 2^53 + 1, which no double can hold,
    // and 0, -0.0 and 0.0 differ only in form. The text with a zero byte is given its length,
    // since a plain literal would end at that byte.
    const std::vector<json> values = {
        nullptr, false, true, -1e300, -9223372036854775807LL - 1, -3, -0.0, 0, 0.0, 0.5, 5, 5.0, 7,
        9007199254740992LL, 9007199254740993LL, 9007199254740992.0, 9223372036854775807LL, 18446744073709551615ULL,
        1.8446744073709552e19, 1e300, "", "10", "A", "a", "ab", "é", std::string("a\0b", 3), json{{"x", 1}}, json{{"y", 2}}};
    // Each pair is tried both ways round and each value against itself, so equal values must also
    // give equal bytes. The two functions are held against each other; no expected order is
    // written out here.
    for (const auto& a : values)
        for (const auto& b : values)
            EXPECT_EQ(byteOrder(backend::valueOrderBytes(a), backend::valueOrderBytes(b)), backend::compareValues(a, b))
                << a.dump() << " vs " << b.dump();
}

TEST(TreeJson, NumbersPastADoubleAreInvalidInput) {
    // Two of the texts hide the number inside an object or array, so the range check has to reach
    // every depth.
    for (const char* text : {"1e999", "-1e400", R"({"a": {"b": [1, 2e500]}})", "[1E+99999]"}) {
        json out;
        auto error = backend::parseJsonText(text, out);
        ASSERT_TRUE(error.has_value()) << text;
        EXPECT_NE(error->find("invalid JSON"), std::string::npos) << *error;
        EXPECT_NE(error->find("out of range"), std::string::npos) << *error;
    }
    // An empty optional means success. 1.7e308 lies just below the largest double, about 1.8e308,
    // and must come through unchanged.
    json out;
    EXPECT_FALSE(backend::parseJsonText("1.7e308", out));
    EXPECT_EQ(out.get<double>(), 1.7e308);
}

TEST(TreeJson, ValuesWithNonFiniteNumbersAreRefused) {
    // A value built in code (a time divided by zero, an overflowed product) never reaches the tree.
    const double inf = std::numeric_limits<double>::infinity();
    // A json value can hold infinity or NaN even though JSON text cannot; dump() writes them as
    // null, so a failure message here shows null in their place.
    for (const json& value : {json(inf), json(-inf), json(std::numeric_limits<double>::quiet_NaN()),
                              json{{"tempo", 12.5}, {"km", inf}}, json{{"a", {{"b", -inf}}}}}) {
        json out;
        auto error = backend::normalizeValue(value, out);
        ASSERT_TRUE(error.has_value()) << value.dump();
        EXPECT_NE(error->find("not finite"), std::string::npos) << *error;
    }
    json out;
    // The same kind of object with a finite number passes, so the refusal above comes from the
    // number and not from the shape.
    EXPECT_FALSE(backend::normalizeValue(json{{"tempo", 12.5}}, out));
}

TEST(TreeJson, MessagesEscapeControlCharacters) {
    backend::Path p;
    // Error texts repeat the caller's input, and a raw escape byte followed by [2J would clear a
    // terminal that shows the message. It must appear as the visible text \x1B[2J.
    auto error = backend::parsePath(std::string("a/b\x1b[2J.c"), p, false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->find('\x1b'), std::string::npos) << *error;
    EXPECT_NE(error->find("\\x1B[2J"), std::string::npos) << *error;
    // The length 14 counts bytes, with é as two. Printable é stays, while C2 85, the UTF-8 form of
    // a control character, and FF, which is never valid UTF-8, are written out byte by byte.
    EXPECT_EQ(backend::printable(std::string("ok é \x07 \x7f \xC2\x85 \xFF", 14)), "ok é \\x07 \\x7F \\xC2\\x85 \\xFF");
    json out;
    auto bad = backend::parseJsonText(std::string("{\"a\": \x01}"), out);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->find('\x01'), std::string::npos) << *bad;
}

// The ordered output (klov-db, the server's answers) lists every level's children in key order,
// however many there are.
TEST(TreeJson, OrderedOutputListsChildrenInKeyOrderAtEveryLevel) {
    nlohmann::json tree = {{"b", 1}, {"10", {{"y", true}, {"2", "two"}, {"x", nullptr}}}, {"9", 2.5}, {"007", "seven"}, {"a", {1, 2}}};
    // Plain json keeps its keys in byte order, which would put "10" before "9". Read as numbers
    // they come out as 7, 9, 10, and the same holds inside "10", where "2" precedes "x".
    EXPECT_EQ(backend::toOrdered(tree).dump(),
              R"({"007":"seven","9":2.5,"10":{"2":"two","x":null,"y":true},"a":[1,2],"b":1})");
    nlohmann::json board = nlohmann::json::object();
    // The texts go in before the numbers, yet "0" to "4999" must fill places 0 to 4999 and "u0"
    // must follow at place 5000.
    for (int i = 0; i < 5000; ++i) board["u" + std::to_string(i)] = i;
    for (int i = 0; i < 5000; ++i) board[std::to_string(i)] = i;
    const auto ordered = backend::toOrdered(board);
    ASSERT_EQ(ordered.size(), 10000u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : ordered.items()) keys.push_back(k);
    EXPECT_EQ(keys.front(), "0");
    EXPECT_EQ(keys[4999], "4999");
    EXPECT_EQ(keys[5000], "u0");
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return backend::keyLess(a, b); }));
}
