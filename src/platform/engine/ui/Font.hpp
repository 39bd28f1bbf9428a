#pragma once
// DejaVu Sans through SDL2_ttf: fonts by pixel size, a cache of rendered glyph textures (white, tinted
// at draw time) and the line layout of UTF-8 texts ("\n" breaks a line, runs of blanks are kept,
// optional wrapping between words at a width).
#include "platform/engine/SdlTypes.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Math.hpp"

typedef struct _TTF_Font TTF_Font;

namespace engine::ui {

struct Glyph {
    SDL_Texture* texture = nullptr;  // nullptr for blanks and glyphs without pixels
    int width = 0, height = 0;       // texture size (cropped to the inked pixels)
    int left = 0, top = 0;           // where the texture goes from the pen position and the line top
    int advance = 0;
};

struct TextLine {
    std::vector<char32_t> chars;
    float width = 0;
};

class Fonts {
public:
    // The font at a pixel size (clamped to 1..512); nullptr with a log line when the file is missing.
    static TTF_Font* font(int pixelSize, bool bold);
    static int lineSkip(int pixelSize, bool bold);
    static int ascent(int pixelSize, bool bold);
    // A cached glyph for this renderer (the cache is dropped when the renderer changes).
    static const Glyph& glyph(SDL_Renderer* renderer, int pixelSize, bool bold, char32_t ch);
    static int advance(int pixelSize, bool bold, char32_t ch);
    static int kerning(int pixelSize, bool bold, char32_t previous, char32_t ch);
    static bool hasGlyph(char32_t ch);
    static std::size_t cachedGlyphs();
    // Drops the glyph textures (before their renderer goes), and everything with the fonts.
    static void clearGlyphs();
    static void clear();
    static void shutdown();
};

std::vector<char32_t> decodeUtf8(const std::string& s);
std::string encodeUtf8(const std::vector<char32_t>& chars);
std::size_t utf8Length(const std::string& s);

// Lines of text at a pixel size; wrapWidth <= 0 means no wrapping. Wrapping breaks only at blanks
// and after a hyphen inside a word: a word wider than wrapWidth stays whole on a line of its own,
// wider than wrapWidth.
std::vector<TextLine> layoutLines(const std::string& text, int pixelSize, bool bold, float wrapWidth);

}  // namespace engine::ui
