/*
 * Plays a text script against the running game, one command per line. The whole file is parsed and
 * checked first, giving a list of commands; attach then hooks the driver to the end of each frame,
 * where tick runs commands until one has to wait. Waiting is kept as a frame count, a deadline or
 * the index of the command whose condition is still open. The first failure or the end of the list
 * asks the engine to quit, and exitCode tells the two apart.
 */
#include "app/ScriptDriver.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/Settings.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/Snapshot.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace app {

namespace {

constexpr int kTapFinger = 9;  // taps use their own finger so they never mix with a scripted touch

// The carriage return counts as blank because load reads the file in binary, so lines ending in
// CRLF parse like the others.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads one token at pos (quoted or up to the next blank); false on an unterminated quote.
bool readToken(const std::string& s, std::size_t& pos, std::string& out, bool restOfLine) {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    out.clear();
    if (pos >= s.size()) return true;
    if (s[pos] == '"') {
        ++pos;
        while (pos < s.size() && s[pos] != '"') {
            // A backslash followed by n gives a line break; before any other character it gives
            // that character, so \" puts a quote into the text without ending it.
            if (s[pos] == '\\' && pos + 1 < s.size()) {
                char n = s[pos + 1];
                out += n == 'n' ? '\n' : n;
                pos += 2;
            } else {
                out += s[pos++];
            }
        }
        if (pos >= s.size()) return false;
        ++pos;
        return true;
    }
    // Unquoted text runs to the end of the line and keeps its inner blanks, but loses those at
    // both ends; text that needs them must be quoted.
    if (restOfLine) {
        std::size_t end = s.size();
        while (end > pos && isBlank(s[end - 1])) --end;
        out = s.substr(pos, end - pos);
        pos = s.size();
        return true;
    }
    while (pos < s.size() && !isBlank(s[pos])) out += s[pos++];
    return true;
}

// The whole string has to be a finite number: "1.5" passes, while "1.5s", "inf" and an empty
// string fail. On "1.5s" out already holds 1.5 when false comes back, so out counts only after
// true.
bool toFloat(const std::string& s, float& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

std::optional<engine::TouchPhase> phaseOf(const std::string& s) {
    using P = engine::TouchPhase;
    if (s == "began") return P::Began;
    if (s == "moved") return P::Moved;
    if (s == "stationary") return P::Stationary;
    if (s == "ended") return P::Ended;
    if (s == "canceled" || s == "cancelled") return P::Canceled;
    return std::nullopt;
}

// The shape of one command, which parse uses to cut up a line. The arguments land in order in
// Command::args, so the text, when there is one, sits at index tokens: for wait-text that is
// args[2], after the name and the seconds.
struct Syntax {
    const char* verb;
    int tokens;     // plain arguments before the text
    bool text;      // a final TEXT argument (may be empty)
    int optional;   // extra optional plain arguments
    const char* usage;
};
// A new verb needs an entry here, its number checks in parse and a branch in execute.
const Syntax kSyntax[] = {
    {"wait", 1, false, 0, "wait SECONDS"},
    {"tap", 1, false, 0, "tap NAME"},
    {"type", 1, true, 0, "type NAME TEXT"},
    {"select", 2, false, 0, "select NAME INDEX"},
    {"expect-scene", 1, false, 0, "expect-scene NAME"},
    {"wait-scene", 2, false, 0, "wait-scene NAME SECONDS"},
    {"wait-shown", 2, false, 0, "wait-shown NAME SECONDS"},
    {"wait-hidden", 2, false, 0, "wait-hidden NAME SECONDS"},
    {"wait-text", 2, true, 0, "wait-text NAME SECONDS TEXT"},
    {"expect-text", 1, true, 0, "expect-text NAME TEXT"},
    {"screenshot", 1, false, 0, "screenshot FILE"},
    {"snapshot", 1, false, 0, "snapshot FILE"},
    {"touch", 3, false, 1, "touch X Y PHASE [FINGER]"},
};

// Reverses the escapes readToken understands, so a value shown in a failure message can be copied
// into a script as it stands.
std::string inQuotes(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else out += c;
    }
    return out + "\"";
}

// Finds visible objects only; execute repeats the search with hidden ones included to word its
// error. Without a world the answer is null, the same as for an unknown name.
engine::GameObject* findActive(const std::string& name) {
    return engine::hasWorld() ? engine::world().find(name) : nullptr;
}

// The text of a label, an input field or a button's label; nothing when the object has none.
std::optional<std::string> textOf(engine::GameObject& obj) {
    using namespace engine::ui;
    // The object's own label comes first, then the content of an input field, and only then a
    // label among its children. An input field is thus read by its content, not by a label inside
    // it.
    if (auto* t = obj.getComponent<Text>()) return t->text;
    if (auto* f = obj.getComponent<InputField>()) return f->text();
    if (auto* t = obj.getComponentInChildren<Text>()) return t->text;
    return std::nullopt;
}

}  // namespace

// Stops at the first bad line and returns nothing, with error set to "file:line: message". A
// mistake on the last line therefore shows before the first command has run. An empty script is
// valid and gives a driver without commands.
std::optional<ScriptDriver> ScriptDriver::parse(const std::string& fileName, const std::string& text, std::string& error) {
    ScriptDriver d;
    d.m_file = fileName;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t pos = 0;
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] == '#') continue;
        auto where = [&](const std::string& m) { return fmt::format("{}:{}: {}", fileName, number, m); };
        Command c;
        c.line = number;
        readToken(line, pos, c.verb, false);
        const Syntax* syn = nullptr;
        for (auto& s : kSyntax)
            if (c.verb == s.verb) syn = &s;
        if (!syn) {
            error = where(fmt::format("unknown command '{}'", c.verb));
            return std::nullopt;
        }
        // Required and optional arguments are read in one loop. For "touch 10 20 began" it runs up
        // to four times; the fourth finds the line used up and leaves three arguments, which
        // execute takes as finger 0.
        for (int i = 0; i < syn->tokens + syn->optional; ++i) {
            std::string tok;
            if (!readToken(line, pos, tok, false)) {
                error = where(fmt::format("unterminated quote (usage: {})", syn->usage));
                return std::nullopt;
            }
            // An empty token counts as missing only at the end of the line; a quoted empty
            // argument with more behind it is kept.
            if (tok.empty() && pos >= line.size()) {
                if (i < syn->tokens) {
                    error = where(fmt::format("missing argument (usage: {})", syn->usage));
                    return std::nullopt;
                }
                break;
            }
            c.args.push_back(tok);
        }
        if (syn->text) {
            std::string tok;
            if (!readToken(line, pos, tok, true)) {
                error = where(fmt::format("unterminated quote (usage: {})", syn->usage));
                return std::nullopt;
            }
            // Pushed even when empty, so execute can read the text argument without checking the
            // size.
            c.args.push_back(tok);
        }
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        // Also catches words after the closing quote of a text, as in: type NAME "a" b.
        if (pos < line.size()) {
            error = where(fmt::format("too many arguments (usage: {})", syn->usage));
            return std::nullopt;
        }
        // Numbers and phases are checked before anything runs.
        float f;
        int n;
        // execute converts these strings again and ignores the result, so a value that fails to
        // convert has to be turned away here.
        if (c.verb == "wait" && (!toFloat(c.args[0], f) || f < 0)) {
            error = where(fmt::format("'{}' is not a number of seconds", c.args[0]));
            return std::nullopt;
        }
        if ((c.verb == "wait-scene" || c.verb == "wait-shown" || c.verb == "wait-hidden" || c.verb == "wait-text") &&
            (!toFloat(c.args[1], f) || f < 0)) {
            error = where(fmt::format("'{}' is not a number of seconds", c.args[1]));
            return std::nullopt;
        }
        if (c.verb == "select" && !toInt(c.args[1], n)) {
            error = where(fmt::format("'{}' is not an entry number", c.args[1]));
            return std::nullopt;
        }
        if (c.verb == "touch") {
            if (!toFloat(c.args[0], f) || !toFloat(c.args[1], f)) {
                error = where("touch needs X and Y in reference pixels");
                return std::nullopt;
            }
            // execute dereferences phaseOf for this argument without a test, which holds only
            // because unknown phases end the parse here.
            if (!phaseOf(c.args[2])) {
                error = where(fmt::format("unknown phase '{}' (began, moved, stationary, ended, canceled)", c.args[2]));
                return std::nullopt;
            }
            if (c.args.size() > 3 && !toInt(c.args[3], n)) {
                error = where(fmt::format("'{}' is not a finger number", c.args[3]));
                return std::nullopt;
            }
        }
        d.m_commands.push_back(std::move(c));
    }
    return d;
}

// The path doubles as the file name in later messages, both from parsing and from the run.
std::optional<ScriptDriver> ScriptDriver::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("{}: cannot read the script", path);
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(path, ss.str(), error);
}

// The hook keeps a pointer to this driver, so attach it only once it stands at its final address,
// and keep it there as long as the engine runs frames. A hook that was already set still runs,
// ahead of tick.
void ScriptDriver::attach(engine::Engine& engine) {
    m_engine = &engine;
    auto previous = engine.afterFrame;
    engine.afterFrame = [this, previous] {
        if (previous) previous();
        tick();
    };
}

// A run that ends before the script does, for instance because the game quit by itself, counts as
// a failure too.
int ScriptDriver::exitCode() const { return m_failed || !m_finished ? 1 : 0; }

// After the last command this stays on that command's line; it is 0 for a script without commands.
int ScriptDriver::currentLine() const {
    if (m_pc < m_commands.size()) return m_commands[m_pc].line;
    return m_commands.empty() ? 0 : m_commands.back().line;
}

// Setting m_finished along with m_failed makes later ticks return at once, so frames that still
// run after the quit request execute nothing more.
void ScriptDriver::fail(const Command& c, const std::string& message) {
    m_failed = true;
    m_finished = true;
    m_failure = fmt::format("{}:{}: {}", m_file, c.line, message);
    std::cerr << m_failure << "\n";
    spdlog::error("Script failed: {}", m_failure);
    if (m_engine) m_engine->requestQuit();
}

// Shared by execute, for the first look, and by tick, for the later ones. wait-hidden is also met
// when no such object exists at all. wait-text needs a visible object that has a text: one without
// any never matches, not even an empty TEXT.
bool ScriptDriver::waitOver(const Command& c) const {
    if (c.verb == "wait-scene") return m_engine->activeScene() == c.args[0];
    engine::GameObject* obj = findActive(c.args[0]);
    if (c.verb == "wait-text") return obj && textOf(*obj) == c.args[2];
    return c.verb == "wait-shown" ? obj != nullptr : obj == nullptr;
}

void ScriptDriver::tick() {
    if (m_finished || !m_engine) return;
    // A count of 1 lets the script go on at the very next tick; a count of 2 makes that tick
    // return and the one after it go on.
    if (m_waitFrames > 0 && --m_waitFrames > 0) return;
    if (m_waitScene) {
        const Command& c = m_commands[*m_waitScene];
        // The condition is looked at before the deadline, so one that comes true in the last frame
        // still passes. The small tolerance keeps rounding from costing an extra frame.
        if (!waitOver(c)) {
            if (m_engine->time().unscaledTime + 1e-6 < m_waitUntil) return;
            m_waitScene.reset();
            if (c.verb == "wait-scene")
                fail(c, fmt::format("wait-scene: expected scene {} within {} s, found {}", inQuotes(c.args[0]), c.args[1],
                                    inQuotes(m_engine->activeScene())));
            else if (c.verb == "wait-text")
                fail(c, fmt::format("wait-text {}: expected {} within {} s, found {}", inQuotes(c.args[0]), inQuotes(c.args[2]),
                                    c.args[1], inQuotes(findActive(c.args[0]) ? textOf(*findActive(c.args[0])).value_or("") : "")));
            else
                fail(c, fmt::format("{}: {} was not {} within {} s", c.verb, inQuotes(c.args[0]),
                                    c.verb == "wait-shown" ? "shown" : "hidden", c.args[1]));
            return;
        }
        m_waitScene.reset();
        // The deadline has to go as well, or the plain wait branch would hold the script until it
        // had passed.
        m_waitUntil = -1;
    } else if (m_waitUntil >= 0) {
        if (m_engine->time().unscaledTime + 1e-6 < m_waitUntil) return;
        m_waitUntil = -1;
    }
    // Commands that set no wait follow each other within the same frame, so several expect lines
    // in a row look at the same state.
    while (m_pc < m_commands.size()) {
        const Command& c = m_commands[m_pc];
        if (auto err = execute(c)) {
            fail(c, *err);
            return;
        }
        // Moves on before the wait is looked at, so the script resumes behind the waiting command;
        // this is why m_waitScene stores its own index instead of using m_pc.
        ++m_pc;
        if (m_waitFrames > 0 || m_waitUntil >= 0 || m_waitScene) return;
    }
    m_finished = true;
    spdlog::info("Script {} ran to its end", m_file);
    m_engine->requestQuit();
}

std::optional<std::string> ScriptDriver::execute(const Command& c) {
    using namespace engine;
    using namespace engine::ui;
    const std::string& verb = c.verb;
    spdlog::debug("Script line {}: {}", c.line, verb);

    if (verb == "wait") {
        float s = 0;
        toFloat(c.args[0], s);
        // Even "wait 0" gives up the rest of this frame: the deadline is already reached, but only
        // the next tick checks it.
        m_waitUntil = m_engine->time().unscaledTime + s;
        return std::nullopt;
    }
    if (verb == "wait-scene" || verb == "wait-shown" || verb == "wait-hidden" || verb == "wait-text") {
        // A condition that already holds costs no frame, and the script goes straight on.
        if (waitOver(c)) return std::nullopt;
        float s = 0;
        toFloat(c.args[1], s);
        m_waitUntil = m_engine->time().unscaledTime + s;
        // The index comes from the address of c, so execute must be given an element of
        // m_commands, not a copy.
        m_waitScene = static_cast<std::size_t>(&c - m_commands.data());
        return std::nullopt;
    }
    if (verb == "expect-scene") {
        if (m_engine->activeScene() != c.args[0])
            return fmt::format("expect-scene: expected scene {}, found {}", inQuotes(c.args[0]), inQuotes(m_engine->activeScene()));
        return std::nullopt;
    }
    if (verb == "screenshot") {
        std::error_code ec;
        auto parent = std::filesystem::path(c.args[0]).parent_path();
        // An error here is not reported by itself; if the folder is missing afterwards, writing
        // the picture fails and ends the script.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        // Renders the current frame first (headless runs do not draw every frame).
        if (!Display::current() || !engine::saveScreenshot(c.args[0])) return fmt::format("screenshot: cannot write {}", c.args[0]);
        return std::nullopt;
    }
    if (verb == "snapshot") {
        if (!engine::saveSceneSnapshot(*m_engine, c.args[0])) return fmt::format("snapshot: cannot write {}", c.args[0]);
        return std::nullopt;
    }
    if (verb == "touch") {
        float x = 0, y = 0;
        int finger = 0;
        toFloat(c.args[0], x);
        toFloat(c.args[1], y);
        if (c.args.size() > 3) toInt(c.args[3], finger);
        // Scripts give positions in reference pixels, so they are multiplied by the canvas scale:
        // at a scale of 2, "touch 100 50 began" is injected at 200, 100.
        const float k = Canvas::currentScale();
        Input::injectTouch(finger, {x * k, y * k}, *phaseOf(c.args[2]));
        // Gives each phase a frame of its own, so began, moved and ended on successive lines are
        // not injected together.
        m_waitFrames = 1;
        return std::nullopt;
    }

    // The rest name an object.
    const std::string& name = c.args[0];
    GameObject* obj = findActive(name);
    if (!obj) {
        // Tells an object that is there but hidden from a name the scene does not have, which is
        // often just a misspelling.
        if (hasWorld() && world().find(name, true))
            return fmt::format("{} {}: the object is hidden", verb, inQuotes(name));
        return fmt::format("{} {}: no object of that name in scene {}", verb, inQuotes(name), inQuotes(m_engine->activeScene()));
    }

    if (verb == "tap") {
        auto* control = obj->getComponent<Selectable>();
        if (!control) return fmt::format("tap {}: the object is not a control (button, dropdown, slider, input field)", inQuotes(name));
        // The tap goes to the middle of the control: a rectangle at 10, 20 of size 100 by 40 is
        // touched at 60, 40. If another object would take the touch there, the script fails and
        // names the front one, as a player could not press the control at that point either.
        Rect r = control->rectTransform().screenRect();
        Vec2 p{r.x + r.w / 2, r.y + r.h / 2};
        Selectable* at = controlAt(p);
        if (at != control) {
            auto hits = raycastAll(p);
            if (hits.empty()) return fmt::format("tap {}: nothing takes a touch at its centre ({:.0f}, {:.0f})", inQuotes(name), p.x, p.y);
            return fmt::format("tap {}: its centre ({:.0f}, {:.0f}) is covered by {}", inQuotes(name), p.x, p.y, inQuotes(hits.front()->name));
        }
        // Only a warning, unlike type and select, which fail on a control that cannot be used. A
        // script can thus tap a disabled button and then check that nothing happened.
        if (!control->interactable) spdlog::warn("Script line {}: {} is not interactable; the tap does nothing", c.line, name);
        Input::injectTouch(kTapFinger, p, TouchPhase::Began);
        Input::injectTouch(kTapFinger, p, TouchPhase::Ended);
        m_waitFrames = 2;
        return std::nullopt;
    }
    if (verb == "type") {
        auto* field = obj->getComponent<InputField>();
        if (!field) return fmt::format("type {}: the object is not an input field", inQuotes(name));
        if (!field->isUsable()) return fmt::format("type {}: the input field is not interactable", inQuotes(name));
        // The text is set as a whole between activate and deactivate, not key by key, and no touch
        // is involved; that is why usability is checked explicitly above.
        field->activate();
        field->setText(c.args[1]);
        field->deactivate();
        m_waitFrames = 1;
        return std::nullopt;
    }
    if (verb == "select") {
        auto* dd = obj->getComponent<Dropdown>();
        if (!dd) return fmt::format("select {}: the object is not a dropdown", inQuotes(name));
        int index = 0;
        toInt(c.args[1], index);
        const int n = static_cast<int>(dd->options.size());
        // Entries count from 0, so a dropdown with three of them takes 0 to 2. parse could not
        // check this, since the number of entries is known only while the scene runs.
        if (index < 0 || index >= n)
            return fmt::format("select {} {}: the dropdown has {} entries (0 to {})", inQuotes(name), index, n, n - 1);
        if (!dd->isUsable()) return fmt::format("select {}: the dropdown is not interactable", inQuotes(name));
        dd->setValue(index);
        m_waitFrames = 1;
        return std::nullopt;
    }
    // Compares once, in the current frame, and the whole text must match; for a text that arrives
    // later, wait-text keeps looking until its deadline.
    if (verb == "expect-text") {
        const auto text = textOf(*obj);
        if (!text) return fmt::format("expect-text {}: the object has no text", inQuotes(name));
        const std::string& found = *text;
        if (found != c.args[1])
            return fmt::format("expect-text {}: expected {}, found {}", inQuotes(name), inQuotes(c.args[1]), inQuotes(found));
        return std::nullopt;
    }
    // Reached only by a verb that kSyntax lists but no branch above handles.
    return fmt::format("unknown command '{}'", verb);
}

}  // namespace app
