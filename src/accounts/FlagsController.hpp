#pragma once
// The country picker of the login screen's sign-up panels: two dropdowns of the 249 countries, the
// chosen country's flag and name on both panels, the located country proposed, and the chosen code
// in the hidden text the sign-up reads. A country the player picked is never replaced by a located
// one that arrives later.
#include "accounts/CountriesFlags.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Dropdown.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"

class FlagsController : public engine::Component {
public:
    engine::Ref<engine::ui::Image> Flag, Flag1;
    engine::Ref<engine::ui::Text> CountryName, CountryName1;
    engine::Ref<engine::ui::Dropdown> CountryList, CountryList1;
    engine::Ref<engine::ui::Text> txtCountryCode;

    void start() override;
    void OnCountriesListChange(int flagIndex);

    // Whether the player has picked a country in a dropdown (a located one then stays out).
    bool playerPicked() const { return m_playerPicked; }

private:
    void locate(bool bothFlags);
    void showCountry(const std::string& code, bool bothFlags);
    bool m_playerPicked = false;
};
