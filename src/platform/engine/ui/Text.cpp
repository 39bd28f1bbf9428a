#include "platform/engine/ui/Text.hpp"
#include "platform/engine/ui/SdlDraw.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/Font.hpp"

namespace engine::ui {

int Text::pixelSize() const { return std::max(1, static_cast<int>(std::lround(fontSize * Canvas::currentScale()))); }

const std::vector<TextLine>& Text::lines(int px, float wrapWidth) const {
    if (m_linesPx != px || m_linesBold != bold || m_linesWrap != wrapWidth || m_linesText != text) {
        m_lines = layoutLines(text, px, bold, wrapWidth);
        m_linesText = text;
        m_linesPx = px;
        m_linesBold = bold;
        m_linesWrap = wrapWidth;
    }
    return m_lines;
}

int Text::lineCount() const { return static_cast<int>(lines(pixelSize(), wrap ? screenRect().w : 0).size()); }

Vec2 Text::preferredSize() const {
    int px = pixelSize();
    auto& ls = lines(px, wrap ? screenRect().w : 0);
    float w = 0;
    for (auto& l : ls) w = std::max(w, l.width);
    return {w, static_cast<float>(ls.size()) * static_cast<float>(Fonts::lineSkip(px, bold))};
}

Vec2 Text::drawnSize() const {
    const float k = Canvas::currentScale();
    const Vec2 s = preferredSize();
    return k > 0 ? Vec2{s.x / k, s.y / k} : s;
}

void Text::draw(SDL_Renderer* renderer, int screenHeight, Color tint) {
    Color c = color * tint;
    if (text.empty() || c.a <= 0) return;
    const Rect r = screenRect();
    const int px = pixelSize();
    const auto& ls = lines(px, wrap ? r.w : 0);
    const int skip = Fonts::lineSkip(px, bold);
    const float total = static_cast<float>(ls.size()) * static_cast<float>(skip);
    const int a = static_cast<int>(alignment);
    const int col = a % 3, row = a / 3;  // 0 upper/left, 1 middle/centre, 2 lower/right
    // Top of the first line in renderer coordinates (y down).
    const float top = screenHeight - (r.y + r.h);
    float y = row == 0 ? top : row == 1 ? top + (r.h - total) / 2 : top + r.h - total;
    for (auto& line : ls) {
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.w - line.width) / 2 : r.x + r.w - line.width;
        x = std::floor(x);
        char32_t prev = 0;
        for (char32_t ch : line.chars) {
            x += static_cast<float>(Fonts::kerning(px, bold, prev, ch));
            const Glyph& g = Fonts::glyph(renderer, px, bold, ch);
            if (g.texture) {
                SDL_SetTextureColorMod(g.texture, to255(c.r), to255(c.g), to255(c.b));
                SDL_SetTextureAlphaMod(g.texture, to255(c.a));
                SDL_FRect dst{x + static_cast<float>(g.left), std::floor(y) + static_cast<float>(g.top), static_cast<float>(g.width),
                              static_cast<float>(g.height)};
                SDL_RenderCopyF(renderer, g.texture, nullptr, &dst);
            }
            x += static_cast<float>(g.advance);
            prev = ch;
        }
        y += static_cast<float>(skip);
    }
}

}  // namespace engine::ui
