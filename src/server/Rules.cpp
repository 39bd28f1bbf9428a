/*
 * Turns a JSON rules file into a tree of nodes whose conditions are already parsed, then answers
 * read, write and validation questions by walking a path down that tree. A condition that doesn't
 * parse fails the load, so evaluation works on complete expression trees. Both walks step through
 * childOf and collect wildcard names in a map local to the call, which the conditions read through
 * Scope. They combine rules in opposite ways: one true .read or .write on the way grants, while
 * one .validate that isn't true refuses. The questions leave the tree unchanged.
 */
#include "server/Rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace server {

using json = nlohmann::json;

// A parsed condition.
struct Rules::Expr {
    // The kind decides which fields count: Literal reads literal, AuthField, Var and NewData read
    // name, Not uses a alone, and the binary kinds use both a and b.
    enum class Kind { Literal, Auth, AuthField, Var, NewData, Not, And, Or, Eq, Ne, Lt, Le, Gt, Ge } kind = Kind::Literal;
    // Starts as JSON null, which is also what the word null means in a condition.
    json literal;
    std::string name;  // AuthField, Var or NewData (isNumber, isString, isBoolean, hasChildren, exists, val, length)
    std::unique_ptr<Expr> a, b;
};

// One level of the rules tree, owning everything below it. A level has at most one wildcard child
// beside its literal ones.
struct Rules::Node {
    // A null pointer means no such rule here: a missing read or write grants nothing at this
    // level, a missing validate demands nothing.
    std::unique_ptr<Expr> read, write, validate;
    std::map<std::string, std::unique_ptr<Node>> children;
    std::string wildcard;  // "$uid" (with the $)
    std::unique_ptr<Node> wildcardNode;
};

namespace {

using Expr = Rules::Expr;
using Node = Rules::Node;

// A recursive descent parser for one condition. Each level calls the next tighter one: parseOr,
// parseAnd, parseCompare, parseUnary. A null result means failure and is passed straight up.
class Parser {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit Parser(const std::string& text) : m_text(text) {}

    std::unique_ptr<Expr> parse(std::string& error) {
        auto e = parseOr();
        skip();
        // Text left over is a fault too: "a == b == c" style chains stop after the first
        // comparison, and "1.5" stops after the 1 with "unexpected text at position 1".
        if (!e || m_pos != m_text.size()) {
            error = m_error.empty() ? fmt::format("unexpected text at position {}", m_pos) : m_error;
            return nullptr;
        }
        return e;
    }

private:
    // The cast matters because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    void skip() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    }
    // Moves past the token only on a match, though leading space is consumed either way. It
    // matches a bare prefix, so callers must try longer tokens before their prefixes.
    bool eat(const std::string& token) {
        skip();
        if (m_text.compare(m_pos, token.size(), token) == 0) {
            m_pos += token.size();
            return true;
        }
        return false;
    }
    static std::unique_ptr<Expr> binary(Expr::Kind kind, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->a = std::move(a);
        e->b = std::move(b);
        return e;
    }
    // Groups to the left, and since operands come from parseAnd, "a || b && c" becomes a || (b &&
    // c).
    std::unique_ptr<Expr> parseOr() {
        auto left = parseAnd();
        while (left && eat("||")) {
            auto right = parseAnd();
            if (!right) return nullptr;
            left = binary(Expr::Kind::Or, std::move(left), std::move(right));
        }
        return left;
    }
    std::unique_ptr<Expr> parseAnd() {
        auto left = parseCompare();
        while (left && eat("&&")) {
            auto right = parseCompare();
            if (!right) return nullptr;
            left = binary(Expr::Kind::And, std::move(left), std::move(right));
        }
        return left;
    }
    // Takes at most one comparison. Operands are unary, so ! binds tighter: "!a == b" reads as
    // (!a) == b.
    std::unique_ptr<Expr> parseCompare() {
        auto left = parseUnary();
        if (!left) return nullptr;
        if (eat("==")) {
            auto right = parseUnary();
            return right ? binary(Expr::Kind::Eq, std::move(left), std::move(right)) : nullptr;
        }
        if (eat("!=")) {
            auto right = parseUnary();
            return right ? binary(Expr::Kind::Ne, std::move(left), std::move(right)) : nullptr;
        }
        // The two-character tokens come first: were "<" tried first on "<= 40", it would match and
        // leave "= 40", which is no operand.
        for (auto [token, kind] : {std::pair{"<=", Expr::Kind::Le}, {">=", Expr::Kind::Ge}, {"<", Expr::Kind::Lt}, {">", Expr::Kind::Gt}}) {
            if (!eat(token)) continue;
            auto right = parseUnary();
            return right ? binary(kind, std::move(left), std::move(right)) : nullptr;
        }
        return left;
    }
    std::unique_ptr<Expr> parseUnary() {
        if (eat("!")) {
            auto inner = parseUnary();
            if (!inner) return nullptr;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Not;
            e->a = std::move(inner);
            return e;
        }
        if (eat("(")) {
            // Starts again at the loosest level, so any whole condition may stand inside
            // parentheses.
            auto inner = parseOr();
            if (!inner || !eat(")")) {
                m_error = "a ( is not closed";
                return nullptr;
            }
            return inner;
        }
        skip();
        auto e = std::make_unique<Expr>();
        if (m_pos < m_text.size() && m_text[m_pos] == '\'') {
            // There is no escape character: the text runs to the very next quote and so can't
            // contain one.
            size_t end = m_text.find('\'', m_pos + 1);
            if (end == std::string::npos) {
                m_error = "a text is not closed";
                return nullptr;
            }
            e->literal = m_text.substr(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return e;
        }
        size_t start = m_pos;
        // Whole numbers only, with a minus sign taken as part of the number.
        if (m_pos < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '-')) {
            size_t end = m_pos + 1;
            while (end < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[end]))) ++end;
            try {
                // stoll throws for a lone "-" and for a number outside the range of long long;
                // both end up as the same message.
                e->literal = std::stoll(m_text.substr(m_pos, end - m_pos));
            } catch (...) {
                m_error = fmt::format("not a whole number at position {}", m_pos);
                return nullptr;
            }
            m_pos = end;
            return e;
        }
        while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_' ||
                                         m_text[m_pos] == '$' || m_text[m_pos] == '.'))
            ++m_pos;
        // Dots belong to the word, so "auth.uid" arrives in one piece, while
        // "newData.val().length" stops at the parenthesis with the word "newData.val".
        std::string word = m_text.substr(start, m_pos - start);
        if (word == "true" || word == "false") e->literal = word == "true";
        else if (word == "null") e->literal = nullptr;
        else if (word == "auth") e->kind = Expr::Kind::Auth;
        else if (word == "auth.uid" || word == "auth.operator" || word == "auth.anonymous") {
            e->kind = Expr::Kind::AuthField;
            // Drops the five characters of "auth.", leaving the bare field name that evaluate
            // compares.
            e->name = word.substr(5);
        } else if (word.rfind("newData.", 0) == 0) {
            // newData.isNumber(), .isString(), .isBoolean(), .hasChildren(), .exists(), .val(), .val().length
            std::string method = word.substr(8);
            static const char* kMethods[] = {"isNumber", "isString", "isBoolean", "hasChildren", "exists", "val"};
            // The method name must be a listed one and be followed by "()"; otherwise the
            // condition is refused here rather than evaluated to something unexpected.
            if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods) || !eat("()")) {
                m_error = fmt::format("unknown name \"{}\"", word);
                return nullptr;
            }
            e->kind = Expr::Kind::NewData;
            e->name = method;
            // Compared directly, not through eat, so ".length" must follow the parenthesis without
            // a space. The node then becomes "length" instead of "val".
            if (method == "val" && m_text.compare(m_pos, 7, ".length") == 0) {
                m_pos += 7;
                e->name = "length";
            }
        } else if (word.size() > 1 && word[0] == '$' && word.find('.') == std::string::npos) {
            e->kind = Expr::Kind::Var;
            e->name = word;
        } else {
            m_error = word.empty() ? fmt::format("unexpected text at position {}", start) : fmt::format("unknown name \"{}\"", word);
            return nullptr;
        }
        return e;
    }

    const std::string& m_text;
    size_t m_pos = 0;
    std::string m_error;
};

// The value a condition sees; newData is the value being written at the rule's place (null when
// the condition is not a .validate one).
struct Scope {
    // References only: a Scope must not outlive the identity, variables and value it was built
    // from.
    const std::optional<Identity>& who;
    const std::map<std::string, std::string>& vars;
    const json* newData = nullptr;
};

// Missing data is treated as JSON null, so every question has an answer: the is... tests,
// hasChildren and exists give false, val and length give null.
json newDataValue(const std::string& name, const json* v) {
    static const json none;
    const json& d = v ? *v : none;
    if (name == "isNumber") return d.is_number();
    if (name == "isString") return d.is_string();
    if (name == "isBoolean") return d.is_boolean();
    if (name == "hasChildren") return d.is_object() && !d.empty();
    if (name == "exists") return !d.is_null();
    // Counts bytes of the UTF-8 text, not characters: "é" has length 2. A value that isn't a
    // string gives null, which makes an ordering such as "length <= 40" false.
    if (name == "length") return d.is_string() ? json(static_cast<int64_t>(d.get_ref<const std::string&>().size())) : json();
    return d.is_object() ? json() : d;  // val(): a leaf's value (a node is compared as nothing)
}

// Anything but two numbers compares as false, whichever way round, so "<" being false doesn't
// imply ">=" is true.
bool ordered(Expr::Kind kind, const json& a, const json& b) {
    if (!a.is_number() || !b.is_number()) return false;
    double x = a.get<double>(), y = b.get<double>();
    switch (kind) {
        case Expr::Kind::Lt: return x < y;
        case Expr::Kind::Le: return x <= y;
        case Expr::Kind::Gt: return x > y;
        default: return x >= y;
    }
}

// Returns a JSON value rather than a bool because operands may be texts, numbers or null. Callers
// must compare the result with true; other values, such as a text or 1, don't count as holding.
json evaluate(const Expr& e, const Scope& s) {
    switch (e.kind) {
        case Expr::Kind::Literal: return e.literal;
        // Signed in reads as true and signed out as null, which is what makes "auth != null" work.
        case Expr::Kind::Auth: return s.who ? json(true) : json();  // compared with null only
        case Expr::Kind::AuthField:
            // Without an identity each auth field is null, so "auth.operator == false" doesn't
            // hold for a signed-out request.
            if (!s.who) return nullptr;
            if (e.name == "uid") return s.who->uid;
            if (e.name == "operator") return s.who->isOperator;
            return s.who->isAnonymous;
        case Expr::Kind::Var: {
            auto it = s.vars.find(e.name);
            return it == s.vars.end() ? json() : json(it->second);
        }
        case Expr::Kind::NewData: return newDataValue(e.name, s.newData);
        // True for everything that isn't exactly true, so "!auth" holds when nobody is signed in,
        // null being not true.
        case Expr::Kind::Not: return !(evaluate(*e.a, s) == json(true));
        // The right side is evaluated only when the left is true; Or likewise skips it once the
        // left is true.
        case Expr::Kind::And: return evaluate(*e.a, s) == json(true) && evaluate(*e.b, s) == json(true);
        case Expr::Kind::Or: return evaluate(*e.a, s) == json(true) || evaluate(*e.b, s) == json(true);
        // JSON equality: values of different types are unequal, except that numbers compare by
        // value, so 1 equals 1.0.
        case Expr::Kind::Eq: return evaluate(*e.a, s) == evaluate(*e.b, s);
        case Expr::Kind::Ne: return evaluate(*e.a, s) != evaluate(*e.b, s);
        case Expr::Kind::Lt:
        case Expr::Kind::Le:
        case Expr::Kind::Gt:
        case Expr::Kind::Ge: return ordered(e.kind, evaluate(*e.a, s), evaluate(*e.b, s));
    }
    return false;
}

// Searches the whole expression, so a newData buried under ! or && is found as well.
bool mentionsNewData(const Expr& e) {
    return e.kind == Expr::Kind::NewData || (e.a && mentionsNewData(*e.a)) || (e.b && mentionsNewData(*e.b));
}

// A JSON boolean is turned into its word and parsed like a text, so true and "true" give the same
// rule.
std::unique_ptr<Expr> condition(const json& v, const std::string& where, std::string& error) {
    std::string text;
    if (v.is_boolean()) text = v.get<bool>() ? "true" : "false";
    else if (v.is_string()) text = v.get<std::string>();
    else {
        error = fmt::format("{}: a condition must be a text or a boolean", where);
        return nullptr;
    }
    std::string why;
    auto e = Parser(text).parse(why);
    if (!e) error = fmt::format("{}: {}", where, why);
    return e;
}

// Recurses through the file, and the first fault abandons the whole tree. The where argument grows
// with each step, giving messages that start like "rules/Player/$uid/.write: ".
std::unique_ptr<Node> parseNode(const json& v, const std::string& where, std::string& error) {
    if (!v.is_object()) {
        error = fmt::format("{}: expected an object", where);
        return nullptr;
    }
    auto node = std::make_unique<Node>();
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        std::string at = where + "/" + k;
        if (k == ".read" || k == ".write" || k == ".validate") {
            auto e = condition(it.value(), at, error);
            if (!e) return nullptr;
            // allowed evaluates .read and .write without a written value, where newData would read
            // as null, so such a rule is refused at load.
            if (k != ".validate" && mentionsNewData(*e)) {
                error = fmt::format("{}: newData belongs in a .validate rule", at);
                return nullptr;
            }
            (k == ".read" ? node->read : k == ".write" ? node->write : node->validate) = std::move(e);
        } else if (!k.empty() && k[0] == '$') {
            // childOf has a single fallback per level; with two there would be no telling which
            // one a key should take.
            if (!node->wildcard.empty()) {
                error = fmt::format("{}: two wildcards at one level", at);
                return nullptr;
            }
            node->wildcard = k;
            node->wildcardNode = parseNode(it.value(), at, error);
            if (!node->wildcardNode) return nullptr;
        } else if (k.size() > 0 && k[0] == '.') {
            // Refusing unknown dotted keys makes a misspelt ".wirte" fail the load instead of
            // being silently dropped.
            error = fmt::format("{}: unknown rule", at);
            return nullptr;
        } else {
            if (!backend::isValidKey(k)) {
                error = fmt::format("{}: not a valid key", at);
                return nullptr;
            }
            auto child = parseNode(it.value(), at, error);
            if (!child) return nullptr;
            node->children[k] = std::move(child);
        }
    }
    return node;
}

// One step down the rules from `node` by `key`: its own child of that name, else its wildcard child,
// else none.
struct Step {
    const Node* node = nullptr;
    bool wildcard = false;  // the wildcard's variable takes `key`
};
// There is no going back: with both "admin" and "$uid" at a level, the key "admin" uses only the
// literal child's rules, even when those have no matching rule and the wildcard's do.
Step childOf(const Node& node, const std::string& key) {
    if (auto c = node.children.find(key); c != node.children.end()) return {c->second.get(), false};
    return {node.wildcardNode.get(), node.wildcardNode != nullptr};
}

// The same, binding the wildcard's variable in `vars` for the rules below.
const Node* stepDown(const Node& node, const std::string& key, std::map<std::string, std::string>& vars) {
    const Step step = childOf(node, key);
    if (step.wildcard) vars[node.wildcard] = key;
    return step.node;
}

}  // namespace

// Defined here, where Node is complete; the header only declares it, and unique_ptr needs the full
// type to delete it.
Rules::~Rules() = default;

std::unique_ptr<Rules> Rules::parse(const json& file, std::string& error) {
    if (!file.is_object() || !file.contains("rules")) {
        error = "the rules file needs a \"rules\" object";
        return nullptr;
    }
    // The constructor is private, so make_unique couldn't call it.
    std::unique_ptr<Rules> r(new Rules());
    r->m_root = parseNode(file.at("rules"), "rules", error);
    if (!r->m_root) return nullptr;
    return r;
}

std::unique_ptr<Rules> Rules::load(const std::string& fileName, std::string& error) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot read the rules file {}", fileName);
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
    json j = json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) {
        error = fmt::format("the rules file {} is not valid JSON", fileName);
        return nullptr;
    }
    auto r = parse(j, error);
    if (!r) error = fmt::format("{}: {}", fileName, error);
    return r;
}

bool Rules::allowed(const backend::Path& path, const std::optional<Identity>& who, bool write) const {
    std::map<std::string, std::string> vars;
    const Node* node = m_root.get();
    // Looks at path.size() + 1 nodes, the root included. For Player/u1/name with a .write under
    // Player/$uid, i = 0 and 1 find no rule, and at i = 2 $uid is already "u1", so a grant there
    // covers name.
    for (size_t i = 0;; ++i) {
        const auto& rule = write ? node->write : node->read;
        if (rule && evaluate(*rule, Scope{who, vars}) == json(true)) return true;
        // Tested after the rule, so the node at the path itself still counts, and before path[i]
        // would run past the end.
        if (i == path.size()) return false;
        node = stepDown(*node, path[i], vars);
        // No rules exist further down, and nothing above granted, so the request is refused.
        if (!node) return false;
    }
}

namespace {

// The .validate rules at the node and below, for a value written there (null: nothing to check).
std::optional<std::string> validateBelow(const Node& node, const json& value, backend::Path& at, std::map<std::string, std::string>& vars,
                                         const std::optional<Identity>& who) {
    if (value.is_null()) return std::nullopt;
    if (node.validate && evaluate(*node.validate, Scope{who, vars, &value}) != json(true))
        return fmt::format("the value at /{} is not one its rules allow", backend::joinPath(at));
    if (!value.is_object()) return std::nullopt;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const auto [child, bound] = childOf(node, it.key());
        // Parts of the value that the rules don't mention are accepted as they are.
        if (!child) continue;
        std::optional<std::string> saved;
        if (bound) {
            // A wildcard of the same name may already be bound higher up; its value is kept so
            // that it can be put back after this child.
            if (auto v = vars.find(node.wildcard); v != vars.end()) saved = v->second;
            vars[node.wildcard] = it.key();
        }
        // Kept in step with the recursion only so that a fault names the exact place, not the
        // place of the write.
        at.push_back(it.key());
        auto fault = validateBelow(*child, it.value(), at, vars, who);
        at.pop_back();
        if (bound) {
            if (saved) vars[node.wildcard] = *saved;
            else vars.erase(node.wildcard);
        }
        // Returned after at and vars are put back, so both are as the caller left them on a fault
        // too. The first fault ends the check.
        if (fault) return fault;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Rules::validate(const backend::Path& path, const nlohmann::json& value, const std::optional<Identity>& who) const {
    if (value.is_null()) return std::nullopt;  // a removal leaves nothing to check
    std::map<std::string, std::string> vars;
    const Node* node = m_root.get();
    // Covers the nodes strictly above the written place; validateBelow takes that place and
    // everything under it.
    for (size_t i = 0; i < path.size(); ++i) {
        // A node above the written place holds at least the written value, under its path: that is
        // what its rule sees (a number written below a place that must be a number makes it a node).
        if (node->validate) {
            json above = value;
            // Wraps from the inside out. For 5 written at a/b, the root (i = 0) sees {"a": {"b":
            // 5}} and the node a (i = 1) sees {"b": 5}.
            for (size_t j = path.size(); j > i; --j) above = json{{path[j - 1], std::move(above)}};
            if (evaluate(*node->validate, Scope{who, vars, &above}) != json(true))
                return fmt::format("the value at /{} is not one its rules allow",
                                   backend::joinPath(backend::Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i))));
        }
        node = stepDown(*node, path[i], vars);
        if (!node) return std::nullopt;  // no rule says anything about this place
    }
    // A copy, because validateBelow extends and shortens it while descending.
    backend::Path at = path;
    return validateBelow(*node, value, at, vars, who);
}

bool Rules::canRead(const backend::Path& path, const std::optional<Identity>& who) const { return allowed(path, who, false); }
bool Rules::canWrite(const backend::Path& path, const std::optional<Identity>& who) const { return allowed(path, who, true); }

}  // namespace server
