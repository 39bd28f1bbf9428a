#include "race/GearController.hpp"

#include "foundation/clsOptions.hpp"
#include "platform/engine/References.hpp"
#include "race/RaceServices.hpp"
#include "widgets/NullSafe.hpp"

using widgets::show;
using widgets::interactable;

GearController::GearController() {
    registerMethod("GearUp", &GearController::GearUp);
    registerMethod("GearDown", &GearController::GearDown);
    registerMethod("ShowNextRPM", &GearController::ShowNextRPM);
    registerMethod("ShowNextKMH", &GearController::ShowNextKMH);
    registerMethod("ClearRPMItems", &GearController::ClearRPMItems);
    registerMethod("ReshowGearUp", &GearController::ReshowGearUp);
}

// Without a label the gear reads as "1" and setGear changes nothing.
std::string GearController::gear() const { return txtGear ? txtGear->text : std::string("1"); }

void GearController::setGear(const char* text) {
    if (txtGear) txtGear->text = text;
}

void GearController::click() { race::playSound(buttonClickFX); }

void GearController::GearUp() {
    if (stopRPM) return;  // racing has stopped: the gearbox no longer shifts
    clsOptions::NextKMH = 0;
    clsOptions::carStartingSpeed += 25;
    clsOptions::startingSpeed += 25;
    const std::string g = gear();
    if (g == "1") {
        click();
        ClearRPMItems();
        show(btnGearUp, false);
        show(btnGearDown, true);
        interactable(TrasparentBtnGearUp, false);
        interactable(TrasparentBtnGearDown, true);
        clsOptions::velocity += 0.17f;
        setGear("2");
    } else if (g == "2") {
        click();
        ClearRPMItems();
        show(btnGearUp, false);
        interactable(TrasparentBtnGearUp, false);
        clsOptions::velocity += 0.17f;
        setGear("MAX");
    }
}

void GearController::GearDown() {
    if (stopRPM) return;
    clsOptions::carStartingSpeed -= 25;
    clsOptions::startingSpeed -= 25;
    const std::string g = gear();
    if (g == "MAX") {
        click();
        clsOptions::velocity -= 0.17f;
        setGear("2");
    } else if (g == "2") {
        click();
        show(btnGearDown, false);
        interactable(TrasparentBtnGearDown, false);
        clsOptions::velocity -= 0.17f;
        setGear("1");
    }
}

void GearController::ShowNextRPM() {
    if (clsOptions::rpmItem > 8) {
        fullRPM = true;
        if (gear() != "MAX" && !stopRPM) ReshowGearUp();
    } else {
        fullRPM = false;
        const auto i = static_cast<std::size_t>(std::max(0, clsOptions::rpmItem));
        if (i < RPMitems.size()) show(RPMitems[i], true);
        clsOptions::rpmItem += 1;
    }
    if (!stopRPM) invoke("ShowNextRPM", kRpmInterval);
}

void GearController::ShowNextKMH() {
    // The count ends at 25, after about 5 s. The timer keeps running while stopRPM holds the
    // count, so it resumes when the flag is cleared.
    if (clsOptions::NextKMH <= 24 && !stopRPM) clsOptions::NextKMH += 1;
    invoke("ShowNextKMH", kKmhInterval);
}

void GearController::ClearRPMItems() {
    clsOptions::rpmItem = 0;
    for (auto& lamp : RPMitems) show(lamp, false);
}

void GearController::ReshowGearUp() {
    show(btnGearUp, true);
    interactable(TrasparentBtnGearUp, true);
}

void GearController::stopShifting() {
    stopRPM = true;
    show(btnGearUp, false);
    show(btnGearDown, false);
    interactable(TrasparentBtnGearUp, false);
    interactable(TrasparentBtnGearDown, false);
}

void GearController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, txtGear, btnGearUp, btnGearDown, TrasparentBtnGearUp, TrasparentBtnGearDown, buttonClickFX, RPMitems);
}
