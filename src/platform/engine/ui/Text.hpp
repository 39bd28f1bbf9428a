#pragma once
// A UTF-8 label in DejaVu Sans. "\n" starts a new line and runs of blanks are kept. Wrapping inside
// the rectangle is optional and breaks only between words: a word too long for the line is drawn
// smaller (down to minFontSize), never cut. With bestFit the text shrinks until all of it fits the
// rectangle, width and height, down to minFontSize; otherwise text that does not fit spills over it.
#include <string>
#include <vector>

#include "platform/engine/ui/Font.hpp"
#include "platform/engine/ui/Graphic.hpp"

namespace engine::ui {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Cloneable<Text, Graphic> {
public:
    Text() { raycastTarget = false; }  // labels do not catch touches unless asked to

    std::string text;
    float fontSize = 40;  // reference pixels
    bool bold = false;
    bool wrap = false;
    // Shrink to fit the rectangle (from fontSize down to minFontSize, reference pixels).
    bool bestFit = false;
    float minFontSize = 20;
    TextAnchor alignment = TextAnchor::MiddleCenter;

    void setText(std::string t) { text = std::move(t); }
    // Best fit on, down to `share` of the font size (at least 14 reference pixels, unless the font
    // size is smaller still).
    Text& fitBox(float share = 0.4f) {
        bestFit = true;
        minFontSize = fontSize < 14 ? fontSize : (fontSize * share < 14 ? 14 : fontSize * share);
        return *this;
    }
    // The font size in screen pixels (fontSize on this screen).
    int pixelSize() const;
    // The size the text is drawn at, in screen pixels: pixelSize(), or smaller where it shrinks to fit.
    int drawnPixelSize() const;
    // Number of lines as laid out now.
    int lineCount() const;
    // The lines as laid out now (at drawnPixelSize()).
    const std::vector<TextLine>& laidOutLines() const;
    // Width and height of the laid-out text in screen pixels.
    Vec2 preferredSize() const;
    // The same in canvas units (reference pixels).
    Vec2 drawnSize() const;
    // Where the laid-out text sits in screen pixels (y up): its size, placed in the rectangle by the alignment.
    Rect drawnRect() const;
    void draw(SDL_Renderer* renderer, int screenHeight, Color tint) override;

private:
    struct Layout {
        std::vector<TextLine> lines;
        int px = 0;
        int skip = 0;
    };
    // The layout for the rectangle now, kept while the text, sizes, settings and rectangle stay the same.
    const Layout& layout() const;
    mutable Layout m_layout;
    mutable std::string m_layoutText;
    mutable int m_layoutMaxPx = -1, m_layoutMinPx = -1;
    mutable bool m_layoutBold = false, m_layoutWrap = false, m_layoutFit = false;
    mutable float m_layoutW = -1, m_layoutH = -1;
};

}  // namespace engine::ui
