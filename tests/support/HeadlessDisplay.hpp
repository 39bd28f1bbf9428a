#pragma once
// The off-screen display of a test: created with the object (replacing any earlier one) and
// destroyed with it.
#include <stdexcept>

#include "platform/engine/Display.hpp"

namespace testsupport {

class HeadlessDisplay {
public:
    HeadlessDisplay(int width, int height) : m_display(engine::Display::createHeadless(width, height)) {
        if (!m_display) throw std::runtime_error("cannot create the off-screen display");
    }
    ~HeadlessDisplay() { engine::Display::destroy(); }
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    engine::Display* get() const { return m_display; }
    engine::Display* operator->() const { return m_display; }

private:
    engine::Display* m_display;
};

}  // namespace testsupport
