#pragma once
// Who may read and write what: a rules file in the hosted database's style.
//
//   {"rules": {".read": "true", "Player": {"$uid": {".write": "auth != null && auth.uid == $uid"}}}}
//
// A request at a path is allowed when a ".read" (or ".write") condition on the way from the root to
// that path holds; a grant above cannot be taken back below. A "$name" key matches any one key and
// binds it for the conditions below it (a literal key wins over a wildcard). Conditions are made of
// true, false, null, 'text', auth, auth.uid, auth.operator, auth.anonymous, $name, ==, !=, !, && and
// || with parentheses; anything else is refused when the file is loaded.
//
// A ".validate" condition says what a value written at its place must be, for example
// "newData.isNumber()" or "newData.isString() && newData.val().length <= 40": it may also use
// newData.isString(), .isBoolean(), .hasChildren(), .exists(), .val(), .val().length, whole
// numbers and < <= > >=. Every .validate on the way to a written place and inside the written value
// must hold; a removal is not checked.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "platform/backend/Tree.hpp"

namespace server {

struct Identity {
    std::string uid;
    bool isOperator = false;
    bool isAnonymous = false;
};

class Rules {
public:
    // Parses the rules; on a fault returns null and says why.
    static std::unique_ptr<Rules> parse(const nlohmann::json& file, std::string& error);
    static std::unique_ptr<Rules> load(const std::string& fileName, std::string& error);
    ~Rules();

    bool canRead(const backend::Path& path, const std::optional<Identity>& who) const;
    bool canWrite(const backend::Path& path, const std::optional<Identity>& who) const;
    // Why the value may not be written at the path, or nullopt when every .validate rule holds.
    std::optional<std::string> validate(const backend::Path& path, const nlohmann::json& value, const std::optional<Identity>& who) const;

    struct Node;
    struct Expr;

private:
    Rules() = default;
    bool allowed(const backend::Path& path, const std::optional<Identity>& who, bool write) const;
    std::unique_ptr<Node> m_root;
};

}  // namespace server
