/*
 * Opens SDL_ttf fonts on demand, renders single characters into cached textures and breaks UTF-8
 * text into measured lines. Metric and glyph requests go through Fonts::font, which starts SDL_ttf
 * when needed and returns nullptr when no font can be had; callers then fall back to plain values.
 * The fonts, the glyphs and the renderer owning the textures are shared, unlocked state, so calls
 * belong on one thread. Line layout measures with advance and kerning and leaves the glyph cache
 * alone.
 */
#include "platform/engine/ui/Font.hpp"
#include "platform/core/Paths.hpp"

#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

namespace engine::ui {

namespace {
struct FontKey {
    int size;
    bool bold;
    auto operator<=>(const FontKey&) const = default;
};
struct GlyphKey {
    int size;
    bool bold;
    char32_t ch;
    auto operator<=>(const GlyphKey&) const = default;
};

std::map<FontKey, TTF_Font*> g_fonts;
// Map nodes do not move on insertion, so Fonts::glyph can hand out references into this map; they
// die when the glyphs are dropped.
std::map<GlyphKey, Glyph> g_glyphs;
SDL_Renderer* g_glyphRenderer = nullptr;
bool g_missingLogged = false;
const Glyph kEmpty{};
constexpr std::size_t kMaxGlyphs = 6000;

// For a font file "dir/Name.ttf" this looks for "dir/Name-Bold.ttf". An empty result means there
// is none, and the error_code overload turns a failed lookup into that same answer instead of an
// exception.
std::string boldFile() {
    std::filesystem::path p = core::Paths::fontFile();
    auto bold = p.parent_path() / (p.stem().string() + "-Bold" + p.extension().string());
    std::error_code ec;
    return std::filesystem::exists(bold, ec) ? bold.string() : std::string();
}

void closeAtExit() {
    // The renderer may be gone by now, and its textures with it: forget the glyphs, close the fonts.
    g_glyphs.clear();
    // Fonts are closed before TTF_Quit, since closing one needs the library still running.
    for (auto& [k, f] : g_fonts) TTF_CloseFont(f);
    g_fonts.clear();
    if (TTF_WasInit()) TTF_Quit();
}

// Destroying a texture needs its renderer alive, which is why closeAtExit clears the map without
// calling this.
void dropGlyphs() {
    for (auto& [k, g] : g_glyphs)
        if (g.texture) SDL_DestroyTexture(g.texture);
    g_glyphs.clear();
}
}  // namespace

TTF_Font* Fonts::font(int pixelSize, bool bold) {
    // Clamped before the key is built, so sizes 0 and 1 share one cache entry.
    pixelSize = std::clamp(pixelSize, 1, 512);
    FontKey key{pixelSize, bold};
    if (auto it = g_fonts.find(key); it != g_fonts.end()) return it->second;
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            spdlog::error("Cannot start SDL_ttf: {}", TTF_GetError());
            return nullptr;
        }
        // SDL_ttf can be started again after a shutdown, but the exit handler must be registered
        // only once.
        static bool registered = false;
        if (!registered) std::atexit(closeAtExit);
        registered = true;
    }
    std::string file = core::Paths::fontFile().string();
    bool fakeBold = false;
    if (bold) {
        std::string b = boldFile();
        if (b.empty()) fakeBold = true;
        else file = b;
    }
    TTF_Font* f = TTF_OpenFont(file.c_str(), pixelSize);
    if (!f) {
        // A failed open is not cached, so each later call tries the file again; the flag keeps
        // that from filling the log.
        if (!g_missingLogged) spdlog::error("Cannot open the font {}: {}", file, TTF_GetError());
        g_missingLogged = true;
        return nullptr;
    }
    // Without a bold file, SDL_ttf thickens the regular face.
    if (fakeBold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    g_fonts[key] = f;
    return f;
}

int Fonts::lineSkip(int pixelSize, bool bold) {
    TTF_Font* f = font(pixelSize, bold);
    return f ? TTF_FontLineSkip(f) : pixelSize;
}

int Fonts::ascent(int pixelSize, bool bold) {
    TTF_Font* f = font(pixelSize, bold);
    return f ? TTF_FontAscent(f) : pixelSize;
}

// Gives 0 when the font or the metrics are unavailable; with no font every line therefore measures
// 0 and nothing wraps.
int Fonts::advance(int pixelSize, bool bold, char32_t ch) {
    TTF_Font* f = font(pixelSize, bold);
    int minx, maxx, miny, maxy, adv = 0;
    if (!f || TTF_GlyphMetrics32(f, static_cast<Uint32>(ch), &minx, &maxx, &miny, &maxy, &adv) != 0) return 0;
    return adv;
}

// A previous character of 0 stands for the start of a line, where there is nothing to kern
// against.
int Fonts::kerning(int pixelSize, bool bold, char32_t previous, char32_t ch) {
    TTF_Font* f = font(pixelSize, bold);
    if (!f || previous == 0) return 0;
    return TTF_GetFontKerningSizeGlyphs32(f, static_cast<Uint32>(previous), static_cast<Uint32>(ch));
}

bool Fonts::hasGlyph(char32_t ch) {
    TTF_Font* f = font(32, false);
    return f && TTF_GlyphIsProvided32(f, static_cast<Uint32>(ch)) != 0;
}

// The returned reference holds until the glyphs are dropped, which a later call can do by passing
// another renderer or by finding the cache full. Copy the glyph if it must outlive the next call.
const Glyph& Fonts::glyph(SDL_Renderer* renderer, int pixelSize, bool bold, char32_t ch) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    if (renderer != g_glyphRenderer) {
        dropGlyphs();
        g_glyphRenderer = renderer;
    }
    GlyphKey key{pixelSize, bold, ch};
    if (auto it = g_glyphs.find(key); it != g_glyphs.end()) return it->second;
    // The whole cache goes at once when full. This has to happen before the insertion below, or
    // the new entry would be lost too.
    if (g_glyphs.size() >= kMaxGlyphs) dropGlyphs();
    TTF_Font* f = font(pixelSize, bold);
    if (!f) return kEmpty;
    Glyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0;
    TTF_GlyphMetrics32(f, static_cast<Uint32>(ch), &minx, &maxx, &miny, &maxy, &g.advance);
    // Blanks get an entry with an advance but no texture.
    if (ch != U' ' && ch != U'\t' && renderer) {
        SDL_Surface* s = TTF_RenderGlyph32_Blended(f, static_cast<Uint32>(ch), SDL_Color{255, 255, 255, 255});
        // In this format alpha is the top byte of each pixel, which the scan below reads with a
        // shift by 24.
        SDL_Surface* argb = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (s) SDL_FreeSurface(s);
        if (argb) {
            // Only the inked pixels are kept: blending the empty rows of the line costs as much.
            int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
            for (int y = 0; y < argb->h; ++y) {
                auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
                for (int x = 0; x < argb->w; ++x)
                    if (row[x] >> 24) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x);
                        y0 = std::min(y0, y);
                        y1 = std::max(y1, y);
                    }
            }
            // A glyph without ink leaves x1 and y1 at -1 and gets no texture.
            if (x1 >= x0 && y1 >= y0) {
                SDL_Rect crop{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
                SDL_Surface* inked = SDL_CreateRGBSurfaceWithFormat(0, crop.w, crop.h, 32, SDL_PIXELFORMAT_ARGB8888);
                if (inked) {
                    // Copies the pixels with their alpha; blending them onto the empty surface
                    // would alter the soft edges.
                    SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE);
                    SDL_BlitSurface(argb, &crop, inked, nullptr);
                    g.width = crop.w;
                    g.height = crop.h;
                    // Takes out the shift SDL_ttf gives a glyph that reaches left of the pen: minx
                    // -2 with ink from column 0 gives left -2, while minx 3 with ink from column 3
                    // gives 3.
                    g.left = x0 - std::max(0, -minx);
                    g.top = y0;
                    g.texture = SDL_CreateTextureFromSurface(renderer, inked);
                    if (g.texture) SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_BLEND);
                    SDL_FreeSurface(inked);
                }
            }
            SDL_FreeSurface(argb);
        }
    }
    return g_glyphs.emplace(key, g).first->second;
}

std::size_t Fonts::cachedGlyphs() { return g_glyphs.size(); }

void Fonts::clearGlyphs() {
    dropGlyphs();
    g_glyphRenderer = nullptr;
}

void Fonts::shutdown() {
    clear();
    if (TTF_WasInit()) TTF_Quit();
}

// Pointers obtained from font() are invalid after this. SDL_ttf itself stays started.
void Fonts::clear() {
    clearGlyphs();
    for (auto& [k, f] : g_fonts) TTF_CloseFont(f);
    g_fonts.clear();
}

std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one.
        int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            out.push_back(0xFFFD);  // a stray byte shows as a replacement mark
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits; each following byte adds six. C3 A9 gives 3, then 3
        // * 64 + 0x29 = 0xE9.
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so the rest is decoded afresh: C3 41 gives a
            // replacement mark and then "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string encodeUtf8(const std::vector<char32_t>& chars) {
    std::string out;
    for (char32_t c : chars) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// Counts the bytes that are not continuation bytes, which for well-formed text equals
// decodeUtf8(s).size() without building the vector.
std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

std::vector<TextLine> layoutLines(const std::string& text, int pixelSize, bool bold, float wrapWidth) {
    // There is at least one line, so empty text yields one empty line and "a\n" yields two.
    std::vector<TextLine> lines(1);
    auto chars = decodeUtf8(text);
    auto step = [&](char32_t prev, char32_t c) {
        return static_cast<float>(Fonts::advance(pixelSize, bold, c) + Fonts::kerning(pixelSize, bold, prev, c));
    };
    auto widthOf = [&](const std::vector<char32_t>& cs) {
        float w = 0;
        char32_t prev = 0;
        for (char32_t c : cs) {
            w += step(prev, c);
            prev = c;
        }
        return w;
    };
    float width = 0;  // of the last line so far
    for (char32_t c : chars) {
        // Dropped so that "\r\n" counts as one break.
        if (c == U'\r') continue;
        if (c == U'\n') {
            lines.back().width = width;
            lines.push_back({});
            width = 0;
            continue;
        }
        TextLine& line = lines.back();
        width += step(line.chars.empty() ? 0 : line.chars.back(), c);
        line.chars.push_back(c);
        // A blank never triggers a break, so blanks may hang over the width until the next word
        // arrives.
        if (wrapWidth > 0 && c != U' ' && width > wrapWidth && line.chars.size() > 1) {
            // Break after the last blank of the line, or after a hyphen inside a word ("REFILL-" /
            // "SHOP"). A word longer than the line is never cut: it stays whole on its line, wider
            // than the width (the text is then drawn smaller).
            auto& cs = line.chars;
            // Index of the first character that moves to the next line. At 10 units per character
            // and a wrap width of 45, "ab cd" overflows at "d" with cut 3, leaving "ab" and "cd".
            // A hyphen with a blank on either side is no break point.
            std::size_t cut = 0;
            for (std::size_t k = cs.size() - 1; k > 0; --k)
                if (cs[k - 1] == U' ' || (cs[k - 1] == U'-' && k >= 2 && cs[k - 2] != U' ' && cs[k] != U' ')) {
                    cut = k;
                    break;
                }
            // Only blanks before the word (or none at all): nothing to break at.
            bool onlyBlanksBefore = true;
            for (std::size_t k = 0; k < cut; ++k)
                if (cs[k] != U' ') onlyBlanksBefore = false;
            if (cut == 0 || onlyBlanksBefore) continue;
            TextLine next;
            next.chars.assign(cs.begin() + static_cast<std::ptrdiff_t>(cut), cs.end());
            cs.resize(cut);
            while (!cs.empty() && cs.back() == U' ') cs.pop_back();
            // Both parts are measured again: the trailing blanks are gone, and the first moved
            // character no longer has a neighbour to kern with.
            line.width = widthOf(cs);
            width = widthOf(next.chars);
            // Must come last, because growing the vector can invalidate line and cs.
            lines.push_back(std::move(next));
        }
    }
    lines.back().width = width;
    return lines;
}

}  // namespace engine::ui
