/*
 * Expands one list, MultilanguageTexts.inc, three times under different meanings of KLOV_TEXT:
 * into rows of literals, into ids and into the getters. As the order is the same each time, an id
 * is also the row number of its text. A getter hands its id to text(), which picks the column for
 * the current language and returns a reference into a table that is filled once and then only
 * read.
 */
#include "foundation/Multilanguage.hpp"

#include <cstddef>

#include "foundation/clsOptions.hpp"

namespace {

// A row stores the eight language columns and the default. A null default
// stands for "same as the ENG text".
struct Row {
    // Same order as languageCodes, since languageIndex supplies the column: "DEU" has index 3 and
    // reads the fourth text.
    std::array<const char*, Multilanguage::languageCodes.size()> byLanguage;
    const char* fallback;
};

#define AS_ENG nullptr
constexpr Row kRows[] = {
#define KLOV_TEXT(name, eng, ita, cze, deu, esp, por, fra, rus, def) \
    {{eng, ita, cze, deu, esp, por, fra, rus}, def},
#include "foundation/MultilanguageTexts.inc"
#undef KLOV_TEXT
};
#undef AS_ENG

enum class TextId : std::size_t {
#define KLOV_TEXT(name, ...) name,
#include "foundation/MultilanguageTexts.inc"
#undef KLOV_TEXT
    // Follows the last text, so its value equals the number of rows.
    count
};
static_assert(static_cast<std::size_t>(TextId::count) == std::size(kRows));

constexpr std::size_t kColumns = Multilanguage::languageCodes.size() + 1;  // + default
constexpr std::size_t kDefaultColumn = kColumns - 1;

using Strings = std::array<std::array<std::string, kColumns>, std::size(kRows)>;

// Built on first use, so a getter is safe to call from any static initialiser.
const Strings& strings() {
    static const Strings table = [] {
        Strings t;
        for (std::size_t r = 0; r < std::size(kRows); ++r) {
            for (std::size_t c = 0; c < kDefaultColumn; ++c) t[r][c] = kRows[r].byLanguage[c];
            // Column 0 is the ENG text.
            t[r][kDefaultColumn] = kRows[r].fallback ? kRows[r].fallback : kRows[r].byLanguage[0];
        }
        return t;
    }();
    return table;
}

const std::string& text(TextId id) {
    const int lang = Multilanguage::languageIndex(clsOptions::language);
    const std::size_t column = lang < 0 ? kDefaultColumn : static_cast<std::size_t>(lang);
    return strings()[static_cast<std::size_t>(id)][column];
}

}  // namespace

int Multilanguage::languageIndex(std::string_view code) {
    for (std::size_t i = 0; i < languageCodes.size(); ++i)
        if (languageCodes[i] == code) return static_cast<int>(i);
    return -1;
}

#define KLOV_TEXT(name, ...) \
    const std::string& Multilanguage::name() { return text(TextId::name); }
#include "foundation/MultilanguageTexts.inc"
#undef KLOV_TEXT
