/*
 * Fills a world with one canvas of sample controls and wires each to something visible. Input
 * raises a control's event, its listener runs, and the listener rewrites a label, so a script can
 * act on a control and read the result back by name. Handlers reach labels and controls through
 * Ref handles, and the tap count lives in the button's own listener, so nothing is kept outside
 * the scene.
 */
#include "app/UiDemoScene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "app/SceneRegistry.hpp"
#include "foundation/Scenes.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace app {

using namespace engine;
using namespace engine::ui;

// The names given to the objects are what script commands such as tap and expect-text look up, so
// renaming one breaks the scripts that use it.
void buildUiDemoScene(World& world) {
    auto& canvas = createCanvas(world, "Canvas");
    GameObject& root = canvas.gameObject();
    createPanel(root, "Background", Color::rgb(24, 40, 72));

    auto& title = createText(root, "txtTitle", "UI demo", 72, Color::white());
    title.bold = true;
    // Positions are written by hand from the top down (-60, -190, -300, -420 and so on), so a
    // control added in between means moving those below it.
    title.rectTransform().stretchWidth(1, -60, 120);

    // Accented Latin and Cyrillic letters show whether text beyond ASCII is drawn.
    auto& greeting = createText(root, "txtGreeting", "Crème  Łódź  Привет", 56, Color::rgb(255, 220, 120));
    greeting.rectTransform().stretchWidth(1, -190, 90);

    // A counter button.
    auto& count = createText(root, "txtCount", "Taps: 0", 56, Color::white());
    count.rectTransform().stretchWidth(1, -300, 90);
    auto& tap = createButton(root, "btnTap", "TAP", Color::rgb(90, 200, 120), 52);
    tap.rectTransform().place({0.5f, 1}, {0, -420}, {420, 130});
    // The listener outlives this function, so the counter cannot be a local int. The shared
    // pointer also lets the const lambda change the number.
    auto taps = std::make_shared<int>(0);
    Ref<Text> countRef(&count);
    tap.onClick.addListener([taps, countRef] {
        ++*taps;
        if (auto* t = countRef.get()) t->text = fmt::format("Taps: {}", *taps);
    });

    // An input field whose handler writes the text back in capitals.
    auto& name = createInputField(root, "inputName", "Your name", 48);
    name.rectTransform().place({0.5f, 1}, {0, -600}, {800, 120});
    name.characterLimit = 20;
    auto& hello = createText(root, "txtHello", "", 48, Color::white());
    hello.rectTransform().stretchWidth(1, -710, 80);
    Ref<InputField> nameRef(&name);
    Ref<Text> helloRef(&hello);
    name.onValueChanged.addListener([nameRef, helloRef](const std::string& t) {
        std::string upper = t;
        // toupper is undefined for negative values, and UTF-8 bytes can be negative where char is
        // signed, hence the unsigned char. Typing "ann" gives "ANN" and "Hello, ANN"; empty text
        // clears the greeting.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (auto* f = nameRef.get()) f->setText(upper);
        if (auto* h = helloRef.get()) h->text = upper.empty() ? std::string() : "Hello, " + upper;
    });

    // A dropdown.
    auto& choice = createDropdown(root, "ddChoice", 48);
    choice.rectTransform().place({0.5f, 1}, {0, -860}, {600, 120});
    choice.addOptions(std::vector<std::string>{"Red", "Green", "Blue"});
    // Written by hand to match the first option, so it must change along with the list.
    auto& chosen = createText(root, "txtChoice", "Choice: Red", 48, Color::white());
    chosen.rectTransform().stretchWidth(1, -970, 80);
    Ref<Text> chosenRef(&chosen);
    Ref<Dropdown> choiceRef(&choice);
    // The value is used as an index into options: 1 shows "Choice: Green".
    choice.onValueChanged.addListener([chosenRef, choiceRef](int v) {
        if (auto* t = chosenRef.get(); t && choiceRef)
            t->text = "Choice: " + choiceRef->options[static_cast<std::size_t>(v)].text;
    });

    // A slider.
    auto& volume = createSlider(root, "sliderVolume");
    volume.rectTransform().place({0.5f, 1}, {0, -1090}, {700, 50});
    volume.wholeNumbers = true;
    volume.maxValue = 10;
    // Sets the start value without raising the event; the label below is created with the same 5.
    volume.setValueWithoutNotify(5);
    auto& volumeText = createText(root, "txtVolume", "Volume: 5", 44, Color::white());
    volumeText.rectTransform().stretchWidth(1, -1150, 70);
    Ref<Text> volumeRef(&volumeText);
    volume.onValueChanged.addListener([volumeRef](float v) {
        if (auto* t = volumeRef.get()) t->text = fmt::format("Volume: {}", static_cast<int>(v));
    });

    // A scrolling list of rows.
    auto& list = createScrollView(root, "svRows", Color::rgb(255, 255, 255, 40));
    list.rectTransform().place({0.5f, 0}, {0, 220}, {900, 450});
    auto* rows = list.content->gameObject().getComponent<VerticalLayout>();
    rows->spacing = 8;
    rows->paddingTop = rows->paddingBottom = 8;
    rows->paddingLeft = rows->paddingRight = 8;
    // Twenty rows of 90, 19 gaps of 8 and 16 of padding make 1968, far more than the view's 450,
    // so the list has to scroll.
    for (int i = 1; i <= 20; ++i) {
        auto& row = createButton(list.content->gameObject(), fmt::format("row{}", i), fmt::format("Row {}", i), Color::rgb(230, 230, 240), 40);
        row.rectTransform().sizeDelta.y = 90;
    }

    // Leaves for the empty start scene.
    auto& leave = createButton(root, "btnBoot", "BOOT", Color::rgb(230, 120, 90), 48);
    leave.rectTransform().place({0.5f, 0}, {0, 80}, {360, 110});
    // Keeps a reference to world, which must therefore outlive the button placed in it.
    leave.onClick.addListener([&world] { foundation::loadScene(world.services(), kBootScene); });
}

}  // namespace app
