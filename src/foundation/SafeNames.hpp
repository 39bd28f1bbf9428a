#pragma once
// Checks for names that come from outside our code (the downloaded stage database, player records,
// links) before they become part of a file path, a resource path or a database path.
#include <string_view>

namespace foundation {

// A picture name: at least one character, only A-Z, a-z, 0-9, '_', ' ' and '-', at most 100.
// Nothing that could climb out of a folder ('/', '.', '\\') or carry control characters.
bool isSafePictureName(std::string_view name);

// One segment of a database path: not empty, at most 768 bytes, none of "/ . # $ [ ]" and no control
// characters.
bool isSafeKeySegment(std::string_view key);

// Well-formed UTF-8: no stray or truncated sequences, no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace foundation
