#pragma once
// A UTF-8 label in DejaVu Sans. "\n" starts a new line and runs of blanks are kept; wrapping inside
// the rectangle is optional; text that does not fit spills over the rectangle.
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
    TextAnchor alignment = TextAnchor::MiddleCenter;

    void setText(std::string t) { text = std::move(t); }
    // The font size in screen pixels.
    int pixelSize() const;
    // Number of lines as laid out now.
    int lineCount() const;
    // Width and height of the laid-out text in screen pixels.
    Vec2 preferredSize() const;
    // The same in canvas units (reference pixels).
    Vec2 drawnSize() const;
    void draw(SDL_Renderer* renderer, int screenHeight, Color tint) override;

private:
    // The lines of the last layout, kept while the text, size and width stay the same.
    const std::vector<TextLine>& lines(int px, float wrapWidth) const;
    mutable std::vector<TextLine> m_lines;
    mutable std::string m_linesText;
    mutable int m_linesPx = -1;
    mutable bool m_linesBold = false;
    mutable float m_linesWrap = -1;
};

}  // namespace engine::ui
