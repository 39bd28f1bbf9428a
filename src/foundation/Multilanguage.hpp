#pragma once
// Every on-screen text that follows the player's language.
//
// One static getter per text, e.g. `label.text = Multilanguage::HealthCar();`.
// A getter reads clsOptions::language each time it is called, so a screen
// that refreshes its labels after a change of language shows the new texts.
// The codes are "ENG", "ITA", "CZE", "DEU", "ESP", "POR", "FRA" and "RUS",
// matched exactly; any other value (or none) gives the default text.
// The texts themselves live in MultilanguageTexts.inc.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class Multilanguage {
public:
    Multilanguage() = delete;

    // The language codes in column order of the text table.
    static constexpr std::array<std::string_view, 8> languageCodes{
        "ENG", "ITA", "CZE", "DEU", "ESP", "POR", "FRA", "RUS"};

    // Column of `code` in languageCodes, or -1 when it is not one of them.
    static int languageIndex(std::string_view code);

#define KLOV_TEXT(name, ...) static const std::string& name();
#include "foundation/MultilanguageTexts.inc"
#undef KLOV_TEXT
};
