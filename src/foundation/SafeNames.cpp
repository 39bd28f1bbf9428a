/*
 * Checks names and texts byte by byte, without changing them or keeping state. Lengths are
 * therefore counted in bytes, not in characters.
 */
#include "foundation/SafeNames.hpp"

namespace foundation {

bool isSafePictureName(std::string_view name) {
    if (name.empty() || name.size() > 100) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

bool isSafeKeySegment(std::string_view key) {
    if (key.empty() || key.size() > 768) return false;
    for (char c : key) {
        // Where char is signed, bytes of 0x80 and above are negative and would count as control
        // characters; the cast lets UTF-8 names through.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return false;
        switch (c) {
            case '/': case '.': case '#': case '$': case '[': case ']': return false;
            default: break;
        }
    }
    return true;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n;
        char32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // n counts the bytes after the lead byte, so i + n is the last index needed.
        if (i + n >= text.size()) return false;  // truncated
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80, while C3 A9
        // gives 0xE9 and passes. Surrogates are refused too.
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace foundation
