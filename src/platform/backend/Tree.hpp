#pragma once
// The tree's rules shared by the client, the store and klov-db: valid keys and paths, the order of
// keys and values, and the normal form of a written value.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace backend {

using Path = std::vector<std::string>;

// A key (one path segment) is valid when it is not empty, at most 768 bytes of valid UTF-8, and holds
// none of / . # $ [ ] and no control character.
bool isValidKey(const std::string& key);
// Why a key is invalid, or nullopt when it is valid.
std::optional<std::string> keyError(const std::string& key);

// Splits "a/b/c" into validated segments. The empty text and "/" stand for the root when allowRoot.
// Returns an error text for an empty segment or an invalid key.
std::optional<std::string> parsePath(const std::string& text, Path& out, bool allowRoot);
std::string joinPath(const Path& path);
// Splits a path as the stores keep it ("a/b/c", already valid; "" is the root) without checking it.
Path splitStoredPath(const std::string& text);
// Puts a leaf into a tree at a path below it, turning any leaf met on the way into an object.
void insertLeaf(nlohmann::json& root, const Path& path, nlohmann::json value);

// Key order: keys that read as 32-bit integers first, numerically ("007" is 7; among keys of one
// number the shorter first: "7", "07", "007"), then the others by code point.
// integerKey gives the number of a key that reads as one ("7", "007", "-5"; not "+1" or "2147483648").
std::optional<int32_t> integerKey(const std::string& key);
int compareKeys(const std::string& a, const std::string& b);
bool keyLess(const std::string& a, const std::string& b);
// Value order: null, false, true, numbers (as numbers), texts (by code point), objects. 0 when tied.
// valueRank is the first step of that order: 0 null, 1 false, 2 true, 3 number, 4 text, 5 object.
int valueRank(const nlohmann::json& value);
int compareValues(const nlohmann::json& a, const nlohmann::json& b);

// The same two orders as byte strings (compared bytewise, a prefix first), for the store's indexes:
// keyOrderBytes(a) < keyOrderBytes(b) exactly when compareKeys(a, b) < 0, and likewise for values
// (every object gives the same bytes, as objects tie).
std::string keyOrderBytes(const std::string& key);
std::string valueOrderBytes(const nlohmann::json& value);

// The text with control characters, DEL and bytes that are not UTF-8 written as \xNN, for messages
// that echo outside input to a terminal or a log.
std::string printable(const std::string& text);

// Turns a value into the form the tree keeps: arrays become objects keyed "0", "1", ...; null children
// and emptied objects disappear (an empty object is null). Fails on an invalid key, a number that is not
// finite, or nesting deeper than maxDepth.
constexpr int kMaxDepth = 64;
std::optional<std::string> normalizeValue(const nlohmann::json& in, nlohmann::json& out);

// Parses JSON text with a depth guard (deep nesting is refused instead of exhausting the stack).
std::optional<std::string> parseJsonText(const std::string& text, nlohmann::json& out);

// The keys of an object in key order.
std::vector<std::string> sortedKeys(const nlohmann::json& object);

// A copy of a value whose objects list their children in key order (for printing).
nlohmann::ordered_json toOrdered(const nlohmann::json& value);

}  // namespace backend
