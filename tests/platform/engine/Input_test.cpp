// Touch phases latched for frame code and for physics steps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"

using namespace engine;

namespace {

const char* phaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began: return "Began";
        case TouchPhase::Moved: return "Moved";
        case TouchPhase::Stationary: return "Stationary";
        case TouchPhase::Ended: return "Ended";
        case TouchPhase::Canceled: return "Canceled";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn about a phase that is not handled.
    return "?";
}

// Writes the current touches as one word without spaces, such as "0:Began,1:Stationary", or "-"
// when there are none. That lets join put one word per frame or step into a line that can be
// compared.
std::string snapshot() {
    std::string s;
    for (int i = 0; i < Input::touchCount(); ++i) {
        const Touch& t = Input::getTouch(i);
        if (!s.empty()) s += ",";
        s += std::to_string(t.fingerId) + ":" + phaseName(t.phase);
    }
    return s.empty() ? "-" : s;
}

// Reads the touches the way the car does: in every frame and in every physics step.
class Reader : public Cloneable<Reader> {
public:
    std::vector<std::string> frames, physics;
    Vec2 physicsPosition;
    void update() override { frames.push_back(snapshot()); }
    void fixedUpdate() override {
        physics.push_back(snapshot());
        // The position is read inside the step, because frame code and physics steps can see
        // different touches.
        if (Input::touchCount() > 0) physicsPosition = Input::getTouch(0).position;
    }
};

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

struct TouchCase {
    const char* what;
    // Words: B<id>, M<id>, E<id>, C<id> inject a phase; F runs a frame without a physics step, S a
    // frame with one step, D a frame with two steps.
    const char* script;
    const char* frames;   // what update() saw, one word per frame
    const char* physics;  // what fixedUpdate() saw, one word per step
};

class TouchPhases : public ::testing::TestWithParam<TouchCase> {};

// Plays the script word by word: injections queue up between frames, and a frame word lets the
// reader record what it sees. Both records are compared at the end.
TEST_P(TouchPhases, EveryReaderSeesEveryPhase) {
    const TouchCase& k = GetParam();
    Engine e;
    e.addSystem(std::make_unique<InputSystem>());
    auto& reader = e.world().createObject("car").addComponent<Reader>();
    std::istringstream words(k.script);
    std::string w;
    // Grows by 10 with each injection, so no two events share a position and a move really moves.
    float x = 0;
    while (words >> w) {
        // "M3" gives finger 3. The frame words have no number and their id goes unused.
        int id = w.size() > 1 ? std::stoi(w.substr(1)) : 0;
        switch (w[0]) {
            case 'B': Input::injectTouch(id, {x += 10, 0}, TouchPhase::Began); break;
            case 'M': Input::injectTouch(id, {x += 10, 0}, TouchPhase::Moved); break;
            case 'E': Input::injectTouch(id, {x += 10, 0}, TouchPhase::Ended); break;
            case 'C': Input::injectTouch(id, {x += 10, 0}, TouchPhase::Canceled); break;
            // No time passes, so update runs without a physics step.
            case 'F': e.frame(0); break;
            case 'S': e.frame(0.02f); break;
            // 0.04 s holds two steps of 0.02 s, both run before the one update.
            case 'D': e.frame(0.04f); break;
            default: FAIL() << "bad word " << w;
        }
    }
    EXPECT_EQ(join(reader.frames), k.frames) << k.what;
    EXPECT_EQ(join(reader.physics), k.physics) << k.what;
}

// Frames and steps follow the same touches at their own pace, and a phase lasts for one reading on
// each side. With "B0 D" the frame sees Began, while the two steps see Began and then Stationary.
// In the last case four frames pass without a step; the steps then get Began and Ended, with the
// moves folded in between, so a short tap is not lost to either side.
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchPhases,
    ::testing::Values(
        TouchCase{"tap inside one frame, a step in every frame", "B0 E0 S S S", "0:Began 0:Ended -", "0:Began 0:Ended -"},
        TouchCase{"tap inside one frame, frames without steps", "B0 E0 F F S S", "0:Began 0:Ended - -", "0:Began 0:Ended"},
        TouchCase{"hold, move, release", "B0 S S M0 S E0 S S", "0:Began 0:Stationary 0:Moved 0:Ended -",
                  "0:Began 0:Stationary 0:Moved 0:Ended -"},
        TouchCase{"two steps in one frame", "B0 D E0 D", "0:Began 0:Ended", "0:Began 0:Stationary 0:Ended -"},
        TouchCase{"moves fold into the began", "B0 M0 M0 S S", "0:Began 0:Stationary", "0:Began 0:Stationary"},
        TouchCase{"a new touch right after the end waits its turn", "B0 E0 B0 S S S", "0:Began 0:Ended 0:Began",
                  "0:Began 0:Ended 0:Began"},
        TouchCase{"other fingers do not wait behind a busy one", "B0 E0 B1 S S S", "0:Began,1:Began 0:Ended,1:Stationary 1:Stationary",
                  "0:Began,1:Began 0:Ended,1:Stationary 1:Stationary"},
        TouchCase{"cancel", "B0 S C0 S S", "0:Began 0:Canceled -", "0:Began 0:Canceled -"},
        TouchCase{"an end without a beginning is dropped", "E5 S", "-", "-"},
        TouchCase{"a move without a beginning begins", "M3 S S", "3:Began 3:Stationary", "3:Began 3:Stationary"},
        TouchCase{"many frames without a step, then steps", "B0 F M0 F M0 F E0 F S S", "0:Began 0:Moved 0:Moved 0:Ended - -",
                  "0:Began 0:Ended"}));

TEST(TouchInput, MouseIsTouchZeroWithYUpAndMovesOnlyWhileDown) {
    Engine e;
    e.addSystem(std::make_unique<InputSystem>());
    auto& reader = e.world().createObject("car").addComponent<Reader>();
    // Builds the SDL event a real mouse would send. Motion and button events keep their
    // coordinates in different members of the union, so the type decides which one is filled.
    auto mouse = [](Uint32 type, int x, int y) {
        SDL_Event ev{};
        ev.type = type;
        if (type == SDL_MOUSEMOTION) {
            ev.motion.x = x;
            ev.motion.y = y;
        } else {
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.x = x;
            ev.button.y = y;
        }
        // 1920 is the window height used to turn y around: row 1919 becomes 1920 - 1 - 1919 = 0,
        // and row 0 becomes 1919.
        Input::handleSdlEvent(ev, 1920);
    };
    mouse(SDL_MOUSEMOTION, 5, 5);  // hovering is not a touch
    e.frame(0.02f);
    mouse(SDL_MOUSEBUTTONDOWN, 100, 1919);
    e.frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).fingerId, 0);
    EXPECT_EQ(Input::getTouch(0).position, (Vec2{100, 0})) << "bottom row of the window is y 0";
    mouse(SDL_MOUSEMOTION, 300, 0);
    e.frame(0.02f);
    EXPECT_EQ(Input::getTouch(0).position, (Vec2{300, 1919}));
    // The window loses focus with the button down: the touch is cancelled, not left hanging.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Input::handleSdlEvent(lost, 1920);
    mouse(SDL_MOUSEBUTTONUP, 300, 0);  // arrives later: no second end
    e.frame(0.02f);
    e.frame(0.02f);
    // One word per frame: hover, press, drag, lost focus, and nothing after the late button
    // release.
    EXPECT_EQ(join(reader.frames), "- 0:Began 0:Moved 0:Canceled -");
}

TEST(TouchInput, APausedGameKeepsOnlyTheLatestMoveForItsPhysicsSteps) {
    Engine e;
    e.addSystem(std::make_unique<InputSystem>());
    auto& reader = e.world().createObject("car").addComponent<Reader>();
    e.time().timeScale = 0;  // paused: frames run, physics steps do not
    Input::injectTouch(0, {0, 0}, TouchPhase::Began);
    e.frame(0.02f);
    // 10000 moves over 100 paused frames. If the moves were queued for physics one by one, they
    // would pile up and be replayed long after the pause.
    for (int i = 1; i <= 10000; ++i) {
        Input::injectTouch(0, {static_cast<float>(i), 0}, TouchPhase::Moved);
        if (i % 100 == 0) e.frame(0.02f);
    }
    EXPECT_TRUE(reader.physics.empty());
    e.time().timeScale = 1;
    // Each of these three frames runs one step, which gives the three words expected below.
    e.frame(0.02f);
    e.frame(0.02f);
    e.frame(0.02f);
    // The began, one move to where the finger is now, then stationary.
    EXPECT_EQ(join(reader.physics), "0:Began 0:Stationary 0:Stationary");
    // The began carries the newest position, not the one where the finger first touched.
    EXPECT_EQ(reader.physicsPosition, (Vec2{10000, 0}));
}

}  // namespace
