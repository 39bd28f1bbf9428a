#pragma once
// Whether the texts on screen now read well, as the player sees them: what draw() draws, in its
// order (engine::ui::drawList). A text that shows (not blank, not transparent, not scrolled out of
// sight, not wholly under an opaque picture drawn after it) is at fault when
//   - it is drawn larger than its box (the size of its lines at the size it is drawn at, the
//     `drawn` of the scene snapshot, beyond its `box`), or beyond the screen;
//   - a word of it is cut over two lines;
//   - it overlaps another showing text, with no shade (a picture at least half opaque) drawn
//     between the two over the overlap;
//   - it runs partly under a picture drawn after it that is not one of its own backgrounds (the
//     pictures it sits on), such as an icon beside it (a panel of a sixteenth of the screen or more
//     is not such a picture, and neither is one drawn above a shade over the text).
// Each fault is one line naming the object by its path, the text and the rectangles.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/Font.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/engine/ui/UISystem.hpp"

namespace testsupport {

namespace textfit {

inline bool intersect(const engine::Rect& a, const engine::Rect& b, engine::Rect& out) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    out = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    return x1 > x0 && y1 > y0;
}

// Whether a holds b, allowing `slack` pixels.
inline bool holds(const engine::Rect& a, const engine::Rect& b, float slack = 0.5f) {
    return b.x >= a.x - slack && b.y >= a.y - slack && b.x + b.w <= a.x + a.w + slack && b.y + b.h <= a.y + a.h + slack;
}

inline std::string pathOf(const engine::GameObject& o) {
    std::string p = o.name;
    for (const engine::GameObject* up = o.parent(); up; up = up->parent()) p = up->name + "/" + p;
    return p;
}

inline std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out + "\"";
}

inline std::string rectText(const engine::Rect& r) {
    return fmt::format("{:.0f},{:.0f} {:.0f}x{:.0f}", r.x, r.y, r.w, r.h);
}

// The words a reader sees, in order (a word broken after its hyphen at a line's end is one word).
inline std::vector<std::string> words(const std::vector<std::vector<char32_t>>& lines) {
    std::vector<std::string> out;
    bool joinNext = false;
    for (const auto& l : lines) {
        const bool joins = joinNext && !l.empty() && l.front() != U' ';
        joinNext = !l.empty() && l.back() == U'-';
        std::vector<char32_t> w;
        if (joins && !out.empty()) {
            w = engine::ui::decodeUtf8(out.back());
            out.pop_back();
        }
        for (char32_t c : l) {
            if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r') {
                if (!w.empty()) out.push_back(engine::ui::encodeUtf8(w));
                w.clear();
            } else {
                w.push_back(c);
            }
        }
        if (!w.empty()) out.push_back(engine::ui::encodeUtf8(w));
    }
    return out;
}

inline bool isAncestor(const engine::GameObject& maybe, const engine::GameObject& o) {
    for (const engine::GameObject* up = o.parent(); up; up = up->parent())
        if (up == &maybe) return true;
    return false;
}

}  // namespace textfit

struct TextCheck {
    int texts = 0;  // showing texts checked
    std::vector<std::string> faults;
};

// Checks every showing text of the running world's canvases. `where` starts each fault line.
inline TextCheck checkTexts(const std::string& where) {
    using namespace engine;
    using namespace engine::ui;
    using textfit::intersect;
    TextCheck out;
    const std::vector<DrawnGraphic> list = drawList();
    const float k = Canvas::currentScale();
    const Vec2 size = Canvas::currentSize();
    const Rect screen{0, 0, size.x * k, size.y * k};
    constexpr float kSlack = 1;  // pixels of rounding allowed
    // A picture at least this opaque between two things puts the first in the background (the
    // shade of a panel over the screen).
    constexpr float kShade = 0.5f;

    auto pictureRect = [&](std::size_t i, Rect& r) {
        const auto* img = componentCast<Image>(list[i].graphic);
        if (!img) return false;
        return intersect(img->drawnRect(), list[i].clip, r);
    };
    auto alphaOf = [&](std::size_t i) { return (list[i].graphic->color * list[i].tint).a; };
    // An opaque picture between draw positions a and b (exclusive) over all of r.
    auto separated = [&](std::size_t a, std::size_t b, const Rect& r, float minAlpha) {
        for (std::size_t i = a + 1; i < b; ++i) {
            Rect p;
            if (alphaOf(i) >= minAlpha && pictureRect(i, p) && textfit::holds(p, r)) return true;
        }
        return false;
    };

    struct Shown {
        std::size_t at;
        const Text* text;
        Rect rect;  // drawn and visible part
    };
    std::vector<Shown> shown;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto* t = componentCast<Text>(list[i].graphic);
        if (!t) continue;
        if (alphaOf(i) < 0.05f) continue;
        if (t->text.find_first_not_of(" \t\n\r") == std::string::npos) continue;
        const Rect drawn = t->drawnRect();
        Rect visible;
        if (!intersect(drawn, list[i].clip, visible)) continue;
        // Wholly under an opaque picture drawn later: not seen.
        if (separated(i, list.size(), visible, 0.99f)) continue;
        ++out.texts;
        shown.push_back({i, t, visible});
        const std::string name = textfit::pathOf(t->gameObject());
        const std::string head = fmt::format("{}: {} {}", where, name, textfit::quoted(t->text));
        const Rect box = t->screenRect();
        if (drawn.w > box.w + kSlack || drawn.h > box.h + kSlack)
            out.faults.push_back(fmt::format("{} is drawn {:.0f}x{:.0f}, larger than its box {:.0f}x{:.0f}", head, drawn.w, drawn.h, box.w,
                                             box.h));
        if (!textfit::holds(screen, drawn, kSlack))
            out.faults.push_back(fmt::format("{} is drawn at {}, beyond the screen", head, textfit::rectText(drawn)));
        std::vector<std::vector<char32_t>> lines;
        for (const auto& l : t->laidOutLines()) lines.push_back(l.chars);
        if (textfit::words(lines) != textfit::words({decodeUtf8(t->text)}))
            out.faults.push_back(fmt::format("{} has a word cut over two lines", head));
    }

    for (std::size_t a = 0; a < shown.size(); ++a) {
        const Shown& s = shown[a];
        const std::string head = fmt::format("{}: {} {}", where, textfit::pathOf(s.text->gameObject()), textfit::quoted(s.text->text));
        // Two texts over each other.
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            Rect both;
            if (!intersect(s.rect, shown[b].rect, both) || both.w <= kSlack || both.h <= kSlack) continue;
            if (separated(s.at, shown[b].at, both, kShade)) continue;
            out.faults.push_back(fmt::format("{} at {} overlaps {} {} at {}", head, textfit::rectText(s.rect),
                                             textfit::pathOf(shown[b].text->gameObject()), textfit::quoted(shown[b].text->text),
                                             textfit::rectText(shown[b].rect)));
        }
        // A text partly under a picture drawn after it that is not one of its backgrounds.
        for (std::size_t i = s.at + 1; i < list.size(); ++i) {
            Rect p, both;
            if (alphaOf(i) < 0.3f || !pictureRect(i, p)) continue;
            const GameObject& owner = list[i].graphic->gameObject();
            if (&owner == &s.text->gameObject() || textfit::isAncestor(owner, s.text->gameObject())) continue;
            // A picture of a sixteenth of the screen or more is a panel over part of the screen (a
            // notice, a page of the tutorial), not a picture beside the text.
            if (p.w * p.h >= screen.w * screen.h / 16) continue;
            if (!intersect(s.rect, p, both) || both.w <= 2 * kSlack || both.h <= 2 * kSlack) continue;
            if (separated(s.at, i, both, kShade)) continue;
            out.faults.push_back(fmt::format("{} at {} runs under the picture {} at {}", head, textfit::rectText(s.rect),
                                             textfit::pathOf(owner), textfit::rectText(p)));
        }
    }
    return out;
}

}  // namespace testsupport
