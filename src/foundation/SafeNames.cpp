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
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return false;
        switch (c) {
            case '/': case '.': case '#': case '$': case '[': case ']': return false;
            default: break;
        }
    }
    return true;
}

}  // namespace foundation
