/*
 * Serves the country table to the accounts screens as an ordered code list, a code-to-name map and
 * flag pictures, and asks where the device is. The list and the map are each built from kCountries
 * on first use and then shared, so an edit to the table reaches both. A location request runs as a
 * routine on the caller's component: it polls until the request is done, reads the body through
 * parseLocation and hands the result to the callback.
 */
#include "accounts/CountriesFlags.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "assets/AssetNames.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Routine.hpp"
#include "platform/services/Geolocation.hpp"

namespace {

// Both pointers refer to string literals, which live as long as the program, so nothing here is
// owned or freed.
struct Country {
    const char* code;
    const char* name;
};

// In the order of the English names (letter case and accents ignored; "U.S. Minor Outlying Islands"
// read as "United States ..."; the two "Congo" by code).
const Country kCountries[] = {
    {"AF", "Afghanistan"}, {"AX", "Aland Islands"}, {"AL", "Albania"}, {"DZ", "Algeria"}, {"AS", "American Samoa"},
    {"AD", "Andorra"}, {"AO", "Angola"}, {"AI", "Anguilla"}, {"AQ", "Antarctica"}, {"AG", "Antigua and Barbuda"},
    {"AR", "Argentina"}, {"AM", "Armenia"}, {"AW", "Aruba"}, {"AU", "Australia"}, {"AT", "Austria"},
    {"AZ", "Azerbaijan"}, {"BS", "Bahamas"}, {"BH", "Bahrain"}, {"BD", "Bangladesh"}, {"BB", "Barbados"},
    {"BY", "Belarus"}, {"BE", "Belgium"}, {"BZ", "Belize"}, {"BJ", "Benin"}, {"BM", "Bermuda"}, {"BT", "Bhutan"},
    {"BO", "Bolivia"}, {"BQ", "Bonaire"}, {"BA", "Bosnia and Herzegovina"}, {"BW", "Botswana"},
    {"BV", "Bouvet Island"}, {"BR", "Brazil"}, {"IO", "British Indian Ocean Territory"}, {"BN", "Brunei Darussalam"},
    {"BG", "Bulgaria"}, {"BF", "Burkina Faso"}, {"BI", "Burundi"}, {"CV", "Cabo Verde"}, {"KH", "Cambodia"},
    {"CM", "Cameroon"}, {"CA", "Canada"}, {"KY", "Cayman Islands"}, {"CF", "Central African Republic"},
    {"TD", "Chad"}, {"CL", "Chile"}, {"CN", "China"}, {"CX", "Christmas Island"}, {"CC", "Cocos (Keeling) Islands"},
    {"CO", "Colombia"}, {"KM", "Comoros"}, {"CD", "Congo"}, {"CG", "Congo"}, {"CK", "Cook Islands"},
    {"CR", "Costa Rica"}, {"CI", "Cote d'Ivoire"}, {"HR", "Croatia"}, {"CU", "Cuba"}, {"CW", "Curaçao"},
    {"CY", "Cyprus"}, {"CZ", "Czech Republic"}, {"DK", "Denmark"}, {"DJ", "Djibouti"}, {"DM", "Dominica"},
    {"DO", "Dominican Republic"}, {"EC", "Ecuador"}, {"EG", "Egypt"}, {"SV", "El Salvador"},
    {"GQ", "Equatorial Guinea"}, {"ER", "Eritrea"}, {"EE", "Estonia"}, {"ET", "Ethiopia"},
    {"FK", "Falkland Islands (Malvinas)"}, {"FO", "Faroe Islands"}, {"FJ", "Fiji"}, {"FI", "Finland"},
    {"FR", "France"}, {"GF", "French Guiana"}, {"PF", "French Polynesia"}, {"TF", "French Southern Territories"},
    {"GA", "Gabon"}, {"GM", "Gambia"}, {"GE", "Georgia"}, {"DE", "Germany"}, {"GH", "Ghana"}, {"GI", "Gibraltar"},
    {"GR", "Greece"}, {"GL", "Greenland"}, {"GD", "Grenada"}, {"GP", "Guadeloupe"}, {"GU", "Guam"},
    {"GT", "Guatemala"}, {"GG", "Guernsey"}, {"GN", "Guinea"}, {"GW", "Guinea-Bissau"}, {"GY", "Guyana"},
    {"HT", "Haiti"}, {"HM", "Heard Island and McDonald Islands"}, {"VA", "Holy See"}, {"HN", "Honduras"},
    {"HK", "Hong Kong"}, {"HU", "Hungary"}, {"IS", "Iceland"}, {"IN", "India"}, {"ID", "Indonesia"}, {"IR", "Iran"},
    {"IQ", "Iraq"}, {"IE", "Ireland"}, {"IM", "Isle of Man"}, {"IL", "Israel"}, {"IT", "Italy"}, {"JM", "Jamaica"},
    {"JP", "Japan"}, {"JE", "Jersey"}, {"JO", "Jordan"}, {"KZ", "Kazakhstan"}, {"KE", "Kenya"}, {"KI", "Kiribati"},
    {"KP", "Korea North"}, {"KR", "Korea South"}, {"KW", "Kuwait"}, {"KG", "Kyrgyzstan"},
    {"LA", "Lao People's Democratic Republic"}, {"LV", "Latvia"}, {"LB", "Lebanon"}, {"LS", "Lesotho"},
    {"LR", "Liberia"}, {"LY", "Libya"}, {"LI", "Liechtenstein"}, {"LT", "Lithuania"}, {"LU", "Luxembourg"},
    {"MO", "Macao"}, {"MK", "Macedonia"}, {"MG", "Madagascar"}, {"MW", "Malawi"}, {"MY", "Malaysia"},
    {"MV", "Maldives"}, {"ML", "Mali"}, {"MT", "Malta"}, {"MH", "Marshall Islands"}, {"MQ", "Martinique"},
    {"MR", "Mauritania"}, {"MU", "Mauritius"}, {"YT", "Mayotte"}, {"MX", "Mexico"}, {"FM", "Micronesia"},
    {"MD", "Moldova"}, {"MC", "Monaco"}, {"MN", "Mongolia"}, {"ME", "Montenegro"}, {"MS", "Montserrat"},
    {"MA", "Morocco"}, {"MZ", "Mozambique"}, {"MM", "Myanmar"}, {"NA", "Namibia"}, {"NR", "Nauru"}, {"NP", "Nepal"},
    {"NL", "Netherlands"}, {"NC", "New Caledonia"}, {"NZ", "New Zealand"}, {"NI", "Nicaragua"}, {"NE", "Niger"},
    {"NG", "Nigeria"}, {"NU", "Niue"}, {"NF", "Norfolk Island"}, {"MP", "Northern Mariana Islands"},
    {"NO", "Norway"}, {"OM", "Oman"}, {"PK", "Pakistan"}, {"PW", "Palau"}, {"PS", "Palestine"}, {"PA", "Panama"},
    {"PG", "Papua New Guinea"}, {"PY", "Paraguay"}, {"PE", "Peru"}, {"PH", "Philippines"}, {"PN", "Pitcairn"},
    {"PL", "Poland"}, {"PT", "Portugal"}, {"PR", "Puerto Rico"}, {"QA", "Qatar"}, {"RE", "Reunion"},
    {"RO", "Romania"}, {"RU", "Russian Federation"}, {"RW", "Rwanda"}, {"BL", "Saint Barthélemy"},
    {"SH", "Saint Helena"}, {"KN", "Saint Kitts and Nevis"}, {"LC", "Saint Lucia"},
    {"MF", "Saint Martin (French part)"}, {"PM", "Saint Pierre and Miquelon"},
    {"VC", "Saint Vincent and the Grenadines"}, {"WS", "Samoa"}, {"SM", "San Marino"},
    {"ST", "Sao Tome and Principe"}, {"SA", "Saudi Arabia"}, {"SN", "Senegal"}, {"RS", "Serbia"},
    {"SC", "Seychelles"}, {"SL", "Sierra Leone"}, {"SG", "Singapore"}, {"SX", "Sint Maarten (Dutch part)"},
    {"SK", "Slovakia"}, {"SI", "Slovenia"}, {"SB", "Solomon Islands"}, {"SO", "Somalia"}, {"ZA", "South Africa"},
    {"GS", "South Georgia and the South Sandwich Islands"}, {"SS", "South Sudan"}, {"ES", "Spain"},
    {"LK", "Sri Lanka"}, {"SD", "Sudan"}, {"SR", "Suriname"}, {"SJ", "Svalbard and Jan Mayen"}, {"SZ", "Swaziland"},
    {"SE", "Sweden"}, {"CH", "Switzerland"}, {"SY", "Syrian Arab Republic"}, {"TW", "Taiwan"}, {"TJ", "Tajikistan"},
    {"TZ", "Tanzania"}, {"TH", "Thailand"}, {"TL", "Timor-Leste"}, {"TG", "Togo"}, {"TK", "Tokelau"},
    {"TO", "Tonga"}, {"TT", "Trinidad and Tobago"}, {"TN", "Tunisia"}, {"TR", "Turkey"}, {"TM", "Turkmenistan"},
    {"TC", "Turks and Caicos Islands"}, {"TV", "Tuvalu"}, {"UG", "Uganda"}, {"UA", "Ukraine"},
    {"AE", "United Arab Emirates"}, {"GB", "United Kingdom of Great Britain"}, {"UM", "U.S. Minor Outlying Islands"},
    {"US", "United States of America"}, {"UY", "Uruguay"}, {"UZ", "Uzbekistan"}, {"VU", "Vanuatu"},
    {"VE", "Venezuela"}, {"VN", "Viet Nam"}, {"VG", "Virgin Islands British"}, {"VI", "Virgin Islands U.S."},
    {"WF", "Wallis and Futuna"}, {"EH", "Western Sahara"}, {"YE", "Yemen"}, {"ZM", "Zambia"}, {"ZW", "Zimbabwe"},
};

// Both parameters are taken by value because the coroutine goes on after GetLocation has returned;
// references would then point at dead objects. The shared pointer keeps the request alive between
// polls, which come a tenth of a second apart.
engine::Routine locationRoutine(std::shared_ptr<services::GeolocationRequest> request, CountriesFlags::Done done) {
    while (!request->done()) co_await engine::waitForSeconds(0.1f);
    // A failed transfer is tested before the body is read. The callback then gets no location and
    // true, which sets this case apart from an answer that arrived.
    if (request->networkError()) {
        spdlog::warn("Error While Sending: {}", request->error());
        done(std::nullopt, true);
        co_return;
    }
    auto location = CountriesFlags::parseLocation(request->body());
    if (!location) {
        spdlog::warn("Geolocation: the answer is not the expected JSON");
        co_return;
    }
    // A location here means only that the body was a JSON object. An object holding nothing but a
    // status of "fail" arrives with that status and an empty countryCode, so the receiver has to
    // test the code before using it.
    done(location, false);
}

}  // namespace

// Keeps the table's order, which the dropdown positions rely on: "AF" is member 0 and "AX" member
// 1. A row inserted in the table shifts the index of every later country. The returned reference
// stays valid until the program ends.
const std::vector<std::string>& CountriesFlags::CountriesNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& c : kCountries) v.emplace_back(c.code);
        return v;
    }();
    return names;
}

// The map sorts by code, so walking it gives AD, AE, AF and not the order of the names;
// CountriesNames is the one to use for a list. If a code stood twice in the table, emplace would
// keep the first name.
const std::map<std::string, std::string>& CountriesFlags::countryCodes_NamesMapping() {
    static const std::map<std::string, std::string> mapping = [] {
        std::map<std::string, std::string> m;
        for (const auto& c : kCountries) m.emplace(c.code, c.name);
        return m;
    }();
    return mapping;
}

// The match is exact: "IT" is found, "it" and the empty string are not.
bool CountriesFlags::isCountryCode(const std::string& code) { return countryCodes_NamesMapping().count(code) != 0; }

// Looks up with find, so an unknown code adds nothing to the shared map. A name does not lead back
// to one code: "CD" and "CG" both give "Congo".
std::string CountriesFlags::nameOf(const std::string& code) {
    auto it = countryCodes_NamesMapping().find(code);
    return it == countryCodes_NamesMapping().end() ? std::string() : it->second;
}

// The code in the text tells apart countries with equal names, as in "Congo, CD" and "Congo, CG".
// A code outside the table leaves the name part empty, so "XX" becomes ", XX".
std::string CountriesFlags::nameAndCode(const std::string& code) { return nameOf(code) + ", " + code; }

// The name is not checked against the country table, which lets pictures that belong to no country
// be loaded the same way.
std::shared_ptr<engine::Sprite> CountriesFlags::LoadFlag(const std::string& CountryShortCode) {
    return assets::loadFlag(CountryShortCode);
}

void CountriesFlags::showFlag(engine::ui::Image& image, const std::string& CountryShortCode) {
    // An empty name skips the load. The sprite has to be set before the next line, which reads it
    // back to decide whether the image is on.
    image.sprite = CountryShortCode.empty() ? nullptr : LoadFlag(CountryShortCode);
    image.setEnabled(image.sprite != nullptr);
}

void CountriesFlags::GetLocation(engine::Component& runner, Done done) {
    const auto& geolocation = runner.services().geolocation;
    // A missing client and a client that returns no request both end as null here, so the single
    // test below covers the two.
    auto request = geolocation ? geolocation->get() : nullptr;
    if (!request) return;  // no service configured: no answer
    // The counter gives every request its own routine name, GetLocation1, then GetLocation2, so
    // two requests on one runner do not share a name. It is a plain int and expects calls from one
    // thread.
    static int serial = 0;
    runner.startRoutine("GetLocation" + std::to_string(++serial), locationRoutine(std::move(request), std::move(done)));
}

std::optional<CountriesFlags::LocationData> CountriesFlags::parseLocation(const std::string& body) {
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next line tests.
    auto j = nlohmann::json::parse(body, nullptr, false);
    // Valid JSON of another shape, such as an array or a bare string, is refused too, because the
    // lookups below need an object.
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // Turns one member into text whatever its type. A string is returned as it is, since dump
    // would put quotes round it; a number such as 45.5 becomes "45.5". A missing or null member,
    // an array or a nested object gives an empty string, so one odd field does not spoil the rest.
    auto field = [&j](const char* key) -> std::string {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return {};
        if (it->is_string()) return it->get<std::string>();
        if (it->is_number() || it->is_boolean()) return it->dump();
        return {};
    };
    LocationData d;
    // The status is copied and not judged here; an answer reporting failure is still returned as a
    // location.
    d.status = field("status");
    d.country = field("country");
    d.countryCode = field("countryCode");
    d.region = field("region");
    d.regionName = field("regionName");
    d.city = field("city");
    d.zip = field("zip");
    d.lat = field("lat");
    d.lon = field("lon");
    d.timezone = field("timezone");
    d.isp = field("isp");
    d.org = field("org");
    d.query = field("query");
    return d;
}
