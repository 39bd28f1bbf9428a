#include "platform/engine/ui/Text.hpp"
#include "platform/engine/ui/SdlDraw.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/Font.hpp"

namespace engine::ui {

// The floor of 1 avoids a zero-size font: size 40 at scale 0.5 gives 20, while at scale 0.01 the
// 0.4 rounds to 0 and becomes 1.
int Text::pixelSize() const { return std::max(1, static_cast<int>(std::lround(fontSize * Canvas::currentScale()))); }

namespace {

// Whether lines laid out at a size fit a box: every line within the width (when it counts), all
// lines within the height (when it counts). Half a pixel is allowed for rounding.
bool fitsBox(const std::vector<TextLine>& lines, int skip, float w, float h, bool checkWidth, bool checkHeight) {
    if (checkWidth)
        for (const auto& l : lines)
            if (l.width > w + 0.5f) return false;
    return !checkHeight || static_cast<float>(lines.size()) * static_cast<float>(skip) <= h + 0.5f;
}

}  // namespace

const Text::Layout& Text::layout() const {
    const Rect r = screenRect();
    const int maxPx = pixelSize();
    const int minPx = std::min(maxPx, std::max(1, static_cast<int>(std::lround(minFontSize * Canvas::currentScale()))));
    if (m_layoutMaxPx == maxPx && m_layoutMinPx == minPx && m_layoutBold == bold && m_layoutWrap == wrap &&
        m_layoutFit == bestFit && m_layoutW == r.w && m_layoutH == r.h && m_layoutText == text)
        return m_layout;
    m_layoutText = text;
    m_layoutMaxPx = maxPx;
    m_layoutMinPx = minPx;
    m_layoutBold = bold;
    m_layoutWrap = wrap;
    m_layoutFit = bestFit;
    m_layoutW = r.w;
    m_layoutH = r.h;

    // A wrapped text keeps its words whole, so a word wider than the line makes the text smaller;
    // a best-fit text also shrinks until its lines fit the height (and, unwrapped, the width).
    const bool checkWidth = wrap || bestFit, checkHeight = bestFit;
    const float wrapWidth = wrap ? r.w : 0;
    auto at = [&](int px) {
        Layout l;
        l.px = px;
        l.skip = Fonts::lineSkip(px, bold);
        l.lines = layoutLines(text, px, bold, wrapWidth);
        return l;
    };
    Layout best = at(maxPx);
    if ((checkWidth || checkHeight) && minPx < maxPx && !fitsBox(best.lines, best.skip, r.w, r.h, checkWidth, checkHeight)) {
        // The largest size that fits, by bisection (smaller sizes fit at least as well); the smallest
        // allowed when none does.
        int lo = minPx, hi = maxPx - 1;
        best = at(minPx);
        if (fitsBox(best.lines, best.skip, r.w, r.h, checkWidth, checkHeight)) {
            while (lo < hi) {
                const int mid = (lo + hi + 1) / 2;
                Layout l = at(mid);
                if (fitsBox(l.lines, l.skip, r.w, r.h, checkWidth, checkHeight)) {
                    lo = mid;
                    best = std::move(l);
                } else {
                    hi = mid - 1;
                }
            }
            if (best.px != lo) best = at(lo);
        }
    }
    m_layout = std::move(best);
    return m_layout;
}

int Text::drawnPixelSize() const { return layout().px; }

int Text::lineCount() const { return static_cast<int>(layout().lines.size()); }

const std::vector<TextLine>& Text::laidOutLines() const { return layout().lines; }

Vec2 Text::preferredSize() const {
    const Layout& l = layout();
    float w = 0;
    for (auto& line : l.lines) w = std::max(w, line.width);
    return {w, static_cast<float>(l.lines.size()) * static_cast<float>(l.skip)};
}

Vec2 Text::drawnSize() const {
    const float k = Canvas::currentScale();
    const Vec2 s = preferredSize();
    return k > 0 ? Vec2{s.x / k, s.y / k} : s;
}

Rect Text::drawnRect() const {
    const Rect r = screenRect();
    const Vec2 s = preferredSize();
    const int a = static_cast<int>(alignment);
    const int col = a % 3, row = a / 3;  // 0 upper/left, 1 middle/centre, 2 lower/right
    const float x = col == 0 ? r.x : col == 1 ? r.x + (r.w - s.x) / 2 : r.x + r.w - s.x;
    const float y = row == 0 ? r.y + r.h - s.y : row == 1 ? r.y + (r.h - s.y) / 2 : r.y;  // y up
    return {x, y, s.x, s.y};
}

void Text::draw(SDL_Renderer* renderer, int screenHeight, Color tint) {
    Color c = color * tint;
    if (text.empty() || c.a <= 0) return;
    const Rect r = screenRect();
    const Layout& l = layout();
    const int px = l.px;
    const auto& ls = l.lines;
    const int skip = l.skip;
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
