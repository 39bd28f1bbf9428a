#pragma once
// The gearbox: gears "1", "2" and "MAX", a bar of nine RPM lamps that fills while the car
// accelerates in a gear, and the speedometer ramp. Shifting up is offered only when the bar is full.
#include <vector>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Text.hpp"

class GearController : public engine::Cloneable<GearController> {
public:
    // scene
    engine::Ref<engine::ui::Text> txtGear;
    engine::ObjectRef btnGearUp, btnGearDown;
    engine::Ref<engine::ui::Button> TrasparentBtnGearUp, TrasparentBtnGearDown;
    std::vector<engine::ObjectRef> RPMitems;  // lamps, lit from index 0 (shown = lit)
    engine::ObjectRef buttonClickFX;

    bool stopRPM = false;
    bool fullRPM = false;

    static constexpr float kRpmInterval = 0.55f;
    static constexpr float kKmhInterval = 0.2f;

    GearController();

    void GearUp();
    void GearDown();
    void ShowNextRPM();
    void ShowNextKMH();
    void ClearRPMItems();
    void ReshowGearUp();
    // The race has ended: the bar stops, both shift buttons go and no shift acts any more (a shift
    // already offered, or one a pending lamp step would offer, included).
    void stopShifting();

    void visitReferences(engine::References& refs) override;

private:
    std::string gear() const;
    void setGear(const char* text);
    void click();
};
