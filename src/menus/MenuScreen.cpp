/*
 * Creates the parts that menu screens share and leaves them in the given world, returning
 * references for the screen to connect further. screen() comes first, since its canvas and click
 * sound are what the other builders are given. Choices from clsOptions and Multilanguage are read
 * while building; the main menu label is also listed so that its text can be renewed.
 */
#include "menus/MenuScreen.hpp"

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/AdsController.hpp"
#include "menus/EventHandler.hpp"
#include "menus/MusicKeeper.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Texture.hpp"

namespace menus::look {

using namespace engine;
namespace ui = engine::ui;

Screen screen(World& world) {
    music(world);
    GameObject& click = sound(world, "buttonClickFX", "Sounds/ButtonClick");
    // The canvas has to exist before the background, which is built on it.
    GameObject& root = canvas(world).gameObject();
    background(root);
    return {root, click};
}

EventHandler& buttonHandlers(GameObject& where, GameObject& click) {
    auto& events = where.addComponent<EventHandler>();
    events.buttonClickFX = &click;
    return events;
}

ui::Button& mainMenuButton(GameObject& root, EventHandler& events, std::vector<LocalisedLabel>& labels) {
    auto& back = button(root, "btnMainMenu", Multilanguage::MainMenu(), {{0, 1}, {190, -85}, {320, 100}}, kBlue, 32);
    // Only an existing label is listed. The list keeps a pointer to the text together with the
    // function that supplies its wording.
    if (auto* t = buttonLabel(back, "txtMainMenu")) {
        t->wrap = true;
        labels.push_back({t, &Multilanguage::MainMenu});
    }
    back.onClick.addListener([ev = Ref<EventHandler>(&events)] {
        if (auto* e = ev.get()) e->LoadMainMenu();
    });
    return back;
}

AdsController& adsController(World& world, GameObject& root, const Box& at) {
    auto& anchor = ui::createRect(root, "AdsController");
    place(anchor, at);
    auto& ads = anchor.gameObject().addComponent<AdsController>();
    ads.canvas = &root;
    // Each icon is made as a template, not as an object of the scene. The picture keeps its
    // proportions within 84 by 84 and ignores presses, so an icon in flight cannot block a button
    // beneath it.
    auto icon = [&](const std::string& name, const std::string& sprite) {
        GameObject& t = world.createTemplate(name);
        auto& rt = t.addComponent<ui::RectTransform>();
        rt.sizeDelta = {84, 84};
        auto& img = t.addComponent<ui::Image>();
        img.sprite = Resources::loadSprite(sprite);
        img.preserveAspect = true;
        img.raycastTarget = false;
        return engine::ObjectRef(&t);
    };
    ads.tokenWinTemplate = icon("tokenWin", "Sprites/Coin");
    ads.tankReward = icon("tankReward", "Sprites/GasCan");
    ads.wrenchReward = icon("wrenchReward", "Sprites/Fix");
    ads.turboRewardPack = icon("turboRewardPack", "Sprites/Turbo");
    ads.TokenAudio = &sound(world, "TokenAudio", "Sounds/Token");
    ads.GasCanAudio = &sound(world, "GasCanAudio", "Sounds/GasCan");
    ads.AutoRepairAudio = &sound(world, "AutoRepairAudio", "Sounds/AutoRepair");
    ads.TurboAudio = &sound(world, "TurboAudio", "Sounds/TurboCollect");
    ads.MaxTurboAudio = &sound(world, "MaxTurboAudio", "Sounds/MaxTurbo");
    return ads;
}

GameObject& music(World& world) {
    GameObject& o = world.createObject("BackgroundMusic");
    o.tag = MusicKeeper::kTag;
    o.addComponent<MusicKeeper>();
    auto& src = o.addComponent<AudioSource>();
    src.clip = AudioClip::load("Music/Menu");
    src.setLoop(true);
    src.setVolume(0.6f);
    // Clip, loop and volume are set even when music is off; the option only decides whether the
    // source starts by itself.
    src.playOnAwake = clsOptions::MusicAudioOn;
    return o;
}

}  // namespace menus::look
