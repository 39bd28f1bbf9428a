#pragma once
// A plain page that shows the signed-in account's user id and driver name, goes on to "Start" or
// signs out back to "Login".
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Text.hpp"

class LandingController : public engine::Component {
public:
    engine::Ref<engine::ui::Text> txtUserID, txtNomePilota;

    LandingController();
    void start() override { CaricaDati(); }
    void CaricaDati();
    void GoToStart();
    void LogOut();
};
