/*
 * Fills two country dropdowns and shows the chosen or located country's flag, name and code. A
 * dropdown change and a geolocation answer both end in showCountry; m_playerPicked decides whether
 * an answer may still do so.
 */
#include "accounts/FlagsController.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Multilanguage.hpp"

void FlagsController::start() {
    for (auto* list : {CountryList.get(), CountryList1.get()}) {
        if (!list) continue;
        list->clearOptions();
        // The listener checks the component's lifetime before touching this, because the dropdown
        // may outlive it.
        list->onValueChanged.addListener([this, life = lifetime()](int index) {
            if (!life.expired()) OnCountriesListChange(index);
        });
    }
    locate(false);
    std::vector<engine::ui::OptionData> options;
    // The prompt takes entry 0, so entry 1 is the first code, "AF", and OnCountriesListChange
    // subtracts one.
    options.push_back({Multilanguage::selectCountry(), nullptr});
    for (const auto& code : CountriesFlags::CountriesNames())
        options.push_back({CountriesFlags::nameOf(code), CountriesFlags::LoadFlag(code)});
    if (auto* l = CountryList.get()) l->addOptions(options);
    if (auto* l = CountryList1.get()) l->addOptions(options);
    OnCountriesListChange(0);
}

void FlagsController::OnCountriesListChange(int flagIndex) {
    const auto& names = CountriesFlags::CountriesNames();
    if (flagIndex <= 0) {
        m_playerPicked = false;  // back to "select your country": a located country may fill it
        locate(true);
        return;
    }
    // An index past the last country is ignored before it can be used on the vector.
    if (static_cast<std::size_t>(flagIndex) > names.size()) return;
    m_playerPicked = true;
    showCountry(names[static_cast<std::size_t>(flagIndex) - 1], true);
}

void FlagsController::locate(bool bothFlags) {
    CountriesFlags::GetLocation(*this, [this, bothFlags](const std::optional<CountriesFlags::LocationData>& location,
                                                          bool isNetworkError) {
        if (isNetworkError || !location) {
            spdlog::error("You must be connected to internet");
            return;
        }
        // Tested when the answer arrives, not when the request starts, because the player may pick
        // a country in between.
        if (m_playerPicked) return;  // the player's own choice stays
        if (!CountriesFlags::isCountryCode(location->countryCode)) {
            spdlog::warn("Geolocation: the answer names no known country");
            return;
        }
        showCountry(location->countryCode, bothFlags);
    });
}

// Leaves the dropdowns' selection alone, so showing a located country does not count as a pick.
void FlagsController::showCountry(const std::string& code, bool bothFlags) {
    auto flag = CountriesFlags::LoadFlag(code);
    // An image without a picture shows nothing (not a blank rectangle).
    auto put = [&flag](engine::ui::Image* f) {
        if (!f) return;
        f->sprite = flag;
        f->color = flag ? engine::Color::white() : engine::Color::clear();
    };
    put(Flag.get());
    if (bothFlags) put(Flag1.get());
    const std::string text = CountriesFlags::nameAndCode(code);
    if (auto* t = CountryName.get()) t->text = text;
    if (auto* t = CountryName1.get()) t->text = text;
    if (auto* t = txtCountryCode.get()) t->text = code;
}
