#pragma once
// The game state shared by every screen. (Grows with the foundation work.)
#include <string>

struct clsOptions {
    static inline std::string language;
};
