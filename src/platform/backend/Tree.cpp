/*
 * Checks and normalizes what enters the tree, and puts its keys and values in order. utf8At
 * underlies the text checks: keyError reaches it through validUtf8, and parsePath and normalizeAt
 * both ask keyError, so a path and a nested object obey the same key rules. Each order exists
 * twice, as a comparison (compareKeys, compareValues) and as bytes (keyOrderBytes,
 * valueOrderBytes), and a change to one form needs the same change in the other. The functions
 * share no state; those that can refuse input return the error text, and nullopt means success.
 */
#include "platform/backend/Tree.hpp"

#include <nlohmann/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace backend {

namespace {

// The length of the UTF-8 sequence at s[i] and its code point, or 0 when it is not valid UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
size_t utf8At(const std::string& s, size_t i, uint32_t& cp) {
    const size_t n = s.size();
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0xC3 starts with 110, so 2. A continuation
    // byte (10xxxxxx) matches no case and gives 0, so a sequence cannot start in its middle.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n) return 0;
    // Keeps the payload bits of the first byte; the loop then adds six bits per continuation byte.
    // C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 0x2) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Without the overlong test C0 AF would decode to 0x2F, a '/' that the byte checks in keyError
    // do not see.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isControl(uint32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

// Stricter than UTF-8 alone, since control characters fail too. That suits keys; normalizeAt
// therefore walks text values with utf8At itself, so a line break in a value is accepted.
bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        size_t len = utf8At(s, i, cp);
        if (len == 0 || isControl(cp)) return false;  // DEL and C1 controls too
        i += len;
    }
    return true;
}

// The highest byte goes first, so comparing fixed-width fields bytewise agrees with comparing the
// unsigned numbers: 258 in two bytes is 01 02.
void appendBigEndian(std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Reads a key as the hosted database does: an optional '-', any number of leading zeros, then one to
// ten digits, whose value fits in 32 bits ("7", "007", "-0" and "-12" are integers; "+1" and
// "2147483648" are not).
std::optional<int32_t> integerKey(const std::string& k) {
    size_t start = !k.empty() && k[0] == '-' ? 1 : 0;
    // Catches both the empty key and a lone "-", which have no digit to read.
    if (start == k.size()) return std::nullopt;
    for (size_t i = start; i < k.size(); ++i)
        if (k[i] < '0' || k[i] > '9') return std::nullopt;
    size_t first = start;
    while (first + 1 < k.size() && k[first] == '0') ++first;  // leading zeros (the last digit stays)
    // Ten digits at most keep v far inside 64 bits, so the loop cannot overflow; 9999999999 still
    // gets through here and is refused by the range test.
    if (k.size() - first > 10) return std::nullopt;
    int64_t v = 0;
    for (size_t i = first; i < k.size(); ++i) v = v * 10 + (k[i] - '0');
    // Negated before the range test, because -2147483648 fits in 32 bits and 2147483648 does not.
    if (start) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// The two booleans have a rank each, so they need no further comparison. The rank is also the
// first byte of valueOrderBytes, so renumbering changes the index bytes.
int valueRank(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: return 0;
        case nlohmann::json::value_t::boolean: return v.get<bool>() ? 2 : 1;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: return 3;
        case nlohmann::json::value_t::string: return 4;
        default: return 5;  // objects (and arrays, which the tree never keeps)
    }
}

namespace {

int compareNumbers(const nlohmann::json& a, const nlohmann::json& b) {
    if (!a.is_number_float() && !b.is_number_float()) {
        // 128 bits hold the signed and the unsigned 64-bit range together, so -1 stays below
        // 18446744073709551615 instead of wrapping.
        __int128 x = a.is_number_unsigned() ? static_cast<__int128>(a.get<uint64_t>()) : a.get<int64_t>();
        __int128 y = b.is_number_unsigned() ? static_cast<__int128>(b.get<uint64_t>()) : b.get<int64_t>();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Where long double has a 64-bit mantissa, both sides are exact: 9007199254740993 is above
    // 9007199254740992.0, while as doubles the two would tie.
    long double x = a.is_number_float() ? a.get<double>() : a.is_number_unsigned() ? (long double)a.get<uint64_t>() : (long double)a.get<int64_t>();
    long double y = b.is_number_float() ? b.get<double>() : b.is_number_unsigned() ? (long double)b.get<uint64_t>() : (long double)b.get<int64_t>();
    return x < y ? -1 : x > y ? 1 : 0;
}

// Recursive step of normalizeValue, with the outermost value at depth 0. It assigns out only on
// success, so a failure deep inside leaves the caller's value as it was.
std::optional<std::string> normalizeAt(const nlohmann::json& in, nlohmann::json& out, int depth) {
    if (depth > kMaxDepth) return fmt::format("the value is nested deeper than {} levels", kMaxDepth);
    switch (in.type()) {
        case nlohmann::json::value_t::object: {
            nlohmann::json obj = nlohmann::json::object();
            for (auto it = in.begin(); it != in.end(); ++it) {
                // The key is checked before its child is looked at, so {"a/b": null} is an error
                // even though the null would be dropped.
                if (auto e = keyError(it.key())) return *e;
                nlohmann::json child;
                if (auto e = normalizeAt(it.value(), child, depth + 1)) return e;
                // The child is already normalized here, so emptiness travels upwards: in {"a":
                // {"b": null}} the inner object becomes null, is dropped in turn, and the whole
                // value is null.
                if (!child.is_null()) obj[it.key()] = std::move(child);
            }
            out = obj.empty() ? nlohmann::json() : std::move(obj);
            return std::nullopt;
        }
        case nlohmann::json::value_t::array: {
            nlohmann::json obj = nlohmann::json::object();
            for (size_t i = 0; i < in.size(); ++i) {
                nlohmann::json child;
                if (auto e = normalizeAt(in[i], child, depth + 1)) return e;
                // A dropped element leaves a gap and the later ones keep their index: ["x", null,
                // "y"] becomes {"0": "x", "2": "y"}.
                if (!child.is_null()) obj[std::to_string(i)] = std::move(child);
            }
            out = obj.empty() ? nlohmann::json() : std::move(obj);
            return std::nullopt;
        }
        case nlohmann::json::value_t::number_float:
            if (!std::isfinite(in.get<double>())) return std::string("a number in the value is not finite");
            out = in;
            return std::nullopt;
        case nlohmann::json::value_t::string:
            for (size_t i = 0; i < in.get_ref<const std::string&>().size();) {
                uint32_t cp = 0;
                size_t len = utf8At(in.get_ref<const std::string&>(), i, cp);
                if (len == 0) return std::string("a text in the value is not valid UTF-8");
                i += len;
            }
            out = in;
            return std::nullopt;
        case nlohmann::json::value_t::binary: return std::string("binary values cannot be stored");
        case nlohmann::json::value_t::discarded: out = nullptr; return std::nullopt;
        default: out = in; return std::nullopt;
    }
}

}  // namespace

// Valid text passes unchanged and a line break becomes \x0A. A backslash in the input is not
// escaped, so the result is for reading and cannot be turned back into the original.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = utf8At(text, i, cp);
        if (len == 0 || isControl(cp)) {
            // One byte at a time: a C1 control is two bytes, an invalid sequence may be one.
            size_t bytes = len == 0 ? 1 : len;
            for (size_t k = 0; k < bytes; ++k) out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i + k]));
            i += bytes;
            continue;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
}

std::optional<std::string> keyError(const std::string& key) {
    if (key.empty()) return std::string("empty path segment");
    if (key.size() > 768) return std::string("key longer than 768 bytes");
    // Looking at single bytes is enough, as the bytes of a multi-byte sequence are all 0x80 or
    // above and never equal one of these characters. DEL and the C1 controls are left to validUtf8
    // below.
    for (unsigned char c : key) {
        if (c < 0x20) return fmt::format("key contains a control character");
        switch (c) {
            case '/': case '.': case '#': case '$': case '[': case ']':
                return fmt::format("key \"{}\" contains the forbidden character '{}'", printable(key), static_cast<char>(c));
            default: break;
        }
    }
    if (!validUtf8(key)) return fmt::format("key is not valid UTF-8 or contains a control character");
    return std::nullopt;
}

bool isValidKey(const std::string& key) { return !keyError(key).has_value(); }

std::optional<std::string> parsePath(const std::string& text, Path& out, bool allowRoot) {
    out.clear();
    if (text.empty() || text == "/") {
        if (allowRoot) return std::nullopt;
        return std::string("empty path");
    }
    size_t start = 0;
    while (true) {
        size_t slash = text.find('/', start);
        std::string seg = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Leading, trailing and doubled slashes ("/a", "a/", "a//b") produce an empty segment,
        // which keyError refuses. out is cleared again so that no partial path is left behind.
        if (auto e = keyError(seg)) {
            out.clear();
            return fmt::format("invalid path \"{}\": {}", printable(text), *e);
        }
        out.push_back(std::move(seg));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return std::nullopt;
}

// The root gives "", with no leading slash on other paths, which is the form splitStoredPath reads
// back.
std::string joinPath(const Path& path) {
    std::string s;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i) s += '/';
        s += path[i];
    }
    return s;
}

Path splitStoredPath(const std::string& text) {
    Path p;
    // Without this return the empty text would give one empty segment instead of the root.
    if (text.empty()) return p;
    size_t start = 0;
    while (true) {
        size_t slash = text.find('/', start);
        p.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return p;
}

// An empty path replaces the root itself. A value met on the way is lost: putting 2 at a/b into
// {"a": 1} gives {"a": {"b": 2}}.
void insertLeaf(nlohmann::json& root, const Path& path, nlohmann::json value) {
    nlohmann::json* node = &root;
    for (const auto& seg : path) {
        if (!node->is_object()) *node = nlohmann::json::object();
        // operator[] adds a missing key as null, which the next round turns into an object.
        node = &(*node)[seg];
    }
    *node = std::move(value);
}

int compareKeys(const std::string& a, const std::string& b) {
    auto ia = integerKey(a), ib = integerKey(b);
    if (ia && ib) {
        if (*ia != *ib) return *ia < *ib ? -1 : 1;
        // Keys equal in number and length, such as "-0" and "00", go on to the byte comparison, so
        // two different keys never tie.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // "7" < "07" < "007"
    } else if (ia) {
        return -1;
    } else if (ib) {
        return 1;
    }
    int c = a.compare(b);  // byte order of UTF-8 is code point order
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool keyLess(const std::string& a, const std::string& b) { return compareKeys(a, b) < 0; }

// An integer key becomes a 0 byte, its number, its length and the key itself, the same steps
// compareKeys takes. Other keys start with a 1 byte, which puts them after every integer.
std::string keyOrderBytes(const std::string& key) {
    std::string out;
    if (auto v = integerKey(key)) {
        out += '\x00';
        // Adding 2^31 moves the signed range to start at 0, so negative numbers sort first: -1
        // gives 7F FF FF FF and 7 gives 80 00 00 07. The sum is made in 64 bits because it would
        // overflow 32.
        appendBigEndian(out, static_cast<uint64_t>(static_cast<int64_t>(*v) + (int64_t{1} << 31)), 4);
        appendBigEndian(out, key.size(), 2);  // keys are at most 768 bytes
    } else {
        out += '\x01';
    }
    return out + key;
}

std::string valueOrderBytes(const nlohmann::json& v) {
    const int r = valueRank(v);
    std::string out(1, static_cast<char>(r));
    if (r == 3) {
        // The nearest double, then the exact distance of an integer from it: two numbers compare
        // as their exact values do, and 5 equals 5.0.
        double d = 0;
        __int128 rest = 0;
        if (v.is_number_float()) {
            d = v.get<double>();
        } else {
            __int128 exact = v.is_number_unsigned() ? static_cast<__int128>(v.get<uint64_t>()) : v.get<int64_t>();
            d = static_cast<double>(exact);
            // 9007199254740993 rounds to the double 9007199254740992 and leaves 1; the largest
            // unsigned value rounds up to 2^64 and leaves -1. That 2^64 is why the subtraction
            // needs 128 bits.
            rest = exact - static_cast<__int128>(d);
        }
        if (d == 0) d = 0;  // -0.0 is 0
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        // Raw double bits sort negatives after positives and in reverse. Inverting all bits of a
        // negative and setting the top bit of a positive mends both: -1.0 begins 40 0F and 1.0
        // begins BF F0.
        bits = (bits >> 63) ? ~bits : bits ^ (uint64_t{1} << 63);
        appendBigEndian(out, bits, 8);
        // Flipping the sign bit puts a negative distance before zero and zero before a positive
        // one.
        appendBigEndian(out, static_cast<uint64_t>(static_cast<int64_t>(rest)) ^ (uint64_t{1} << 63), 8);
    } else if (r == 4) {
        // The text comes last and needs no length, since a prefix sorts first, as in
        // compareValues.
        out += v.get_ref<const std::string&>();
    }
    return out;
}

int compareValues(const nlohmann::json& a, const nlohmann::json& b) {
    int ra = valueRank(a), rb = valueRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 3) return compareNumbers(a, b);
    if (ra == 4) {
        int c = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return 0;  // nulls, equal booleans and objects tie (broken by key)
}

// out can be null for an input that is not, such as {} or [null].
std::optional<std::string> normalizeValue(const nlohmann::json& in, nlohmann::json& out) {
    return normalizeAt(in, out, 0);
}

std::optional<std::string> parseJsonText(const std::string& text, nlohmann::json& out) {
    // Depth guard outside strings.
    int depth = 0;
    // Escapes are followed so that a quote written as \" does not end the string, and brackets
    // inside text are not counted.
    bool inString = false, escape = false;
    for (char c : text) {
        if (inString) {
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return fmt::format("invalid JSON: nested deeper than {} levels", kMaxDepth);
        } else if (c == '}' || c == ']') --depth;
    }
    try {
        // The out_of_range handler has to stand before the one for exception, its base class. When
        // parse throws, out keeps its old value.
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::out_of_range& e) {
        // A number too large for a double ("1e999").
        return fmt::format("invalid JSON: a number is out of range ({})", printable(e.what()));
    } catch (const nlohmann::json::exception& e) {
        return fmt::format("invalid JSON: {}", printable(e.what()));
    }
    return std::nullopt;
}

std::vector<std::string> sortedKeys(const nlohmann::json& object) {
    std::vector<std::string> keys;
    if (!object.is_object()) return keys;
    keys.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    // The json object iterates in plain byte order, where "10" comes before "9"; key order puts 9
    // first.
    std::sort(keys.begin(), keys.end(), keyLess);
    return keys;
}

nlohmann::ordered_json toOrdered(const nlohmann::json& value) {
    // Anything but an object is converted as it is, so objects inside an array would not be
    // reordered.
    if (!value.is_object()) return nlohmann::ordered_json(value);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // The keys of an object are distinct: they are appended in order, without the search for an
    // equal key that operator[] makes for each (which made a node of many children quadratic).
    auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
    const auto keys = sortedKeys(value);
    members.reserve(keys.size());
    for (const auto& k : keys) members.emplace_back(k, toOrdered(value.at(k)));
    return out;
}

}  // namespace backend
